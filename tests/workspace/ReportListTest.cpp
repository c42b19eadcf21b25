// The report list of the Inspection Reports window: lookups, ordering,
// locking and deleting.

#include "ReportList.h"
#include "FreshProfile.h"
#include "GlobalSettings.h"
#include "ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ReportListTest : public ::testing::Test
{
protected:
    // Each test gets a fresh profile in its own temporary directory, plus four reports. Their
    // numbers, names, streets and cities are chosen so that prefix lookups and the orderings give
    // different rows.
    void SetUp() override
    {
        m_sources = freshProfile(m_dir);
        m_run = std::make_unique<ProgramRun>(m_sources);
        struct Report
        {
            const char *number, *last, *street, *city;
        } reports[] = {
            {"300", "Zimmer", "Maple Ave", "Austin"},
            {"100", "Adams", "mapleton Rd", "Dallas"},
            {"2000", "Brown", "Oak St", "Dallas"},
            {"200", "Adamson", "Elm St", "Plano"},
        };
        for (const Report &r : reports) {
            m_run->addReport(QLatin1String(r.number));
            // addReport leaves the new report as the current record, and the edit below changes it
            // in place.
            XbTable &t = m_run->data.DSet_PropDB;
            XbRecordEdit record(t, XbRecordEdit::CurrentRecord);
            t.setText(QStringLiteral("CLName"), QLatin1String(r.last));
            t.setText(QStringLiteral("PAdr1Name"), QLatin1String(r.street));
            t.setText(QStringLiteral("PCity"), QLatin1String(r.city));
            // The field changes take effect only on commit.
            record.commit();
        }
    }

    // Each number is trimmed, because stored report numbers carry leading blanks.
    QStringList shown(const ReportList &list) const
    {
        QStringList numbers;
        for (int i = 0; i < list.rowCount(); ++i)
            numbers << list.row(i).reportNumber.trimmed();
        return numbers;
    }

    // Members are destroyed in reverse order, so the program run ends before its temporary
    // directory is removed.
    QTemporaryDir m_dir;
    Folders::Sources m_sources;
    std::unique_ptr<ProgramRun> m_run;
};

} // namespace

TEST_F(ReportListTest, LookupsMatchTheStartOfOneCriterion)
{
    ReportList list(&m_run->data);
    const QString stored200 = m_run->padded(QStringLiteral("200"));
    struct Case
    {
        ReportList::Criteria criteria;
        QStringList expected;
    } cases[] = {
        {{}, {u"100"_s, u"200"_s, u"300"_s, u"2000"_s}}, // report-number order, right-justified
        {{{}, u"MAP"_s, {}, {}}, {u"300"_s, u"100"_s}}, // any case, by street
        {{{}, {}, u"adams"_s, {}}, {u"100"_s, u"200"_s}},
        {{{}, {}, {}, u"Dal"_s}, {u"100"_s, u"2000"_s}},
        {{stored200, {}, {}, {}}, {u"200"_s}},
        // A part of a number finds nothing: the stored form starts with blanks.
        {{u"20"_s, {}, {}, {}}, {}},
        // The report number wins over the other criteria.
        {{stored200, u"Oak"_s, {}, {}}, {u"200"_s}},
    };
    for (const Case &c : cases) {
        // Each lookup replaces the previous one rather than narrowing it.
        list.showMatching(c.criteria);
        EXPECT_EQ(shown(list), c.expected) << qPrintable(c.criteria.reportNumber + c.criteria.street);
    }
    // Ordering by last name keeps the lookup in force.
    list.showMatching({{}, {}, {}, u"Dal"_s});
    // Ordering by last name keeps the Dallas lookup in force, so only two rows remain.
    list.orderBy(ReportList::LastNameColumn);
    EXPECT_EQ(shown(list), (QStringList {u"100"_s, u"2000"_s}));
    list.showMatching({});
    // Adams, Adamson, Brown and Zimmer give the rows 100, 200, 2000 and 300.
    list.orderBy(ReportList::LastNameColumn);
    EXPECT_EQ(shown(list), (QStringList {u"100"_s, u"200"_s, u"2000"_s, u"300"_s}));
    EXPECT_EQ(list.data(list.index(0, ReportList::LastNameColumn)).toString(), u"Adams"_s);
    EXPECT_EQ(list.headerData(ReportList::AddressLine1Column, Qt::Horizontal).toString(),
              u"Address Line 1"_s);
}

TEST_F(ReportListTest, LockUnlockAndDelete)
{
    ReportList list(&m_run->data);
    list.showMatching({});
    const QString number = m_run->padded(QStringLiteral("100"));
    list.setLocked(number, true);
    EXPECT_TRUE(list.row(list.rowOf(number)).locked());
    // A locked row has a foreground-role value, so it is drawn in a distinct colour.
    EXPECT_TRUE(list.data(list.index(list.rowOf(number), 0), Qt::ForegroundRole).isValid());
    list.setLocked(number, false);
    EXPECT_FALSE(list.row(list.rowOf(number)).locked());

    // The report's service history, WDI record and pictures go with it.
    TMData &data = m_run->data;
    // Two service history rows tie themselves to the report through its padded number.
    for (const char *code : {"00001", "00002"}) {
        XbRecordEdit record(data.DSet_ServiceHistory, XbRecordEdit::NewRecord);
        data.DSet_ServiceHistory.setText(QStringLiteral("ReportNo"), number);
        data.DSet_ServiceHistory.setText(QStringLiteral("InspCode"), QLatin1String(code));
        record.commit();
    }
    m_run->open(QStringLiteral("100")); // makes its WDI record
    // A picture file is placed in the report's image folder, so the test can check it goes with
    // the report.
    const QString pictures = data.folders().EnsureImageRepository(number);
    QFile(pictures + QLatin1String("roof.jpg")).open(QIODevice::WriteOnly);
    GlobalSettings global(m_run->workspace.folders().dataRoot());
    // The flag starts unset, so its being set afterwards must come from deleteReport.
    ASSERT_FALSE(global.recommendPackAndRepair());

    // Deleting removes the row from the list and the report's related records and pictures, and it
    // sets the pack-and-repair recommendation.
    list.deleteReport(number, data.folders(), &global);
    EXPECT_EQ(list.rowOf(number), -1);
    EXPECT_EQ(list.rowCount(), 3);
    EXPECT_TRUE(global.recommendPackAndRepair());
    EXPECT_FALSE(QFileInfo::exists(pictures + QLatin1String("roof.jpg")));
    data.DSet_ServiceHistory.setIndexTag(QStringLiteral("REPORTNO"));
    EXPECT_FALSE(data.DSet_ServiceHistory.findKey(number));
    data.DSet_WDI.setIndexTag(QStringLiteral("REPORTNO"));
    EXPECT_FALSE(data.DSet_WDI.findKey(number));
    // The number stays taken until the pack.
    EXPECT_TRUE(data.DSet_PropDB.keyInIndex(QStringLiteral("REPORTNO"), number));
}
