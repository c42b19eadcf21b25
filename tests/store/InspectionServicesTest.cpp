// The inspection services of a report: the master list and a report's
// history in the tables, the ticks, the totals and their tax, the stored
// forms of the tax rate and the payment type.

#include "InspectionServices.h"
#include "Inspectors.h"
#include "ReportCatalogue.h"
#include "TMData.h"
#include "XbRecordEdit.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace InspectionServices;

namespace {

// --- stored forms and rules without tables ----------------------------------------

struct PayTypeCase
{
    const char *stored;
    int index; // in the nine items of the combo
};

class PayTypeTest : public ::testing::TestWithParam<PayTypeCase>
{
};

TEST_P(PayTypeTest, StoredFormGivesItsItem)
{
    EXPECT_EQ(payTypeIndex(QLatin1String(GetParam().stored), int(paymentTypes().size())), GetParam().index);
}

// "-3" is no selection: a negative number names no item.
INSTANTIATE_TEST_SUITE_P(FeePayType, PayTypeTest,
                         ::testing::Values(PayTypeCase {"00", 0}, PayTypeCase {"0", 0}, PayTypeCase {"7", 7},
                                           PayTypeCase {"99", 8}, PayTypeCase {"abc", -1},
                                           PayTypeCase {"-3", -1}, PayTypeCase {" 3 ", 3},
                                           PayTypeCase {"", -1}));

TEST(PayTypeCode, SelectionGivesStoredForm)
{
    const int count = int(paymentTypes().size());
    EXPECT_EQ(payTypeCode(-1, count), QStringLiteral("00"));
    EXPECT_EQ(payTypeCode(0, count), QStringLiteral("0"));
    EXPECT_EQ(payTypeCode(7, count), QStringLiteral("7"));
    EXPECT_EQ(payTypeCode(8, count), QStringLiteral("99"));
    for (int index = -1; index < count; ++index)
        EXPECT_EQ(payTypeIndex(payTypeCode(index, count), count), index < 0 ? 0 : index) << index;
}

// FeeTaxRate round trips.  A rate of 1 % or less times ten would land at
// or below 0.1, where the reading rule takes the stored value as the plain
// fraction: such rates are stored plain.
TEST(FeeTaxRate, RatesComeBackFromTheirStoredForm)
{
    for (double rate : {0.0775, 0.0825, 0.01, 0.005, 0.0101, 0.0, 7.75}) {
        EXPECT_DOUBLE_EQ(ReportCatalogue::readTaxRate(ReportCatalogue::storedTaxRate(rate)), rate) << rate;
        // A rate read from the tax dialog is single precision.
        const double single = double(float(rate));
        EXPECT_DOUBLE_EQ(ReportCatalogue::readTaxRate(ReportCatalogue::storedTaxRate(single)), single)
            << rate;
    }
    EXPECT_DOUBLE_EQ(ReportCatalogue::storedTaxRate(0.0775), 0.775);
    EXPECT_DOUBLE_EQ(ReportCatalogue::storedTaxRate(0.005), 0.005);
    // Written before the rule was times ten: 5 % stored as 0.05.
    EXPECT_DOUBLE_EQ(ReportCatalogue::readTaxRate(0.05), 0.05);
}

struct TaxEntryCase
{
    const char *text;
    double rate; // < 0: not a rate
};

class TaxEntryTest : public ::testing::TestWithParam<TaxEntryCase>
{
};

TEST_P(TaxEntryTest, TextGivesRate)
{
    const std::optional<double> rate = parseTaxRate(QString::fromUtf8(GetParam().text));
    if (GetParam().rate < 0) {
        EXPECT_FALSE(rate.has_value());
        return;
    }
    ASSERT_TRUE(rate.has_value());
    EXPECT_DOUBLE_EQ(*rate, double(float(GetParam().rate)));
}

// Without "%" the text is the fraction itself: "7.75" is 775 %.
INSTANTIATE_TEST_SUITE_P(TaxRateDialog, TaxEntryTest,
                         ::testing::Values(TaxEntryCase {"7.75%", 0.0775}, TaxEntryCase {"0.0775", 0.0775},
                                           TaxEntryCase {"7.75", 7.75}, TaxEntryCase {" 7.75 % ", 0.0775},
                                           TaxEntryCase {"abc", -1}, TaxEntryCase {"", -1},
                                           TaxEntryCase {"8%%", 0.08}));

TEST(TaxRateText, PercentWithThreeDecimals)
{
    EXPECT_EQ(taxRateText(0.0775), QStringLiteral("7.750%"));
    EXPECT_EQ(taxRateText(double(float(0.0775))), QStringLiteral("7.750%"));
    EXPECT_EQ(taxRateText(7.75), QStringLiteral("775.000%"));
    EXPECT_EQ(taxRateText(0), QStringLiteral("0.000%"));
}

Service service(const char *code, qint64 cost, bool taxable)
{
    return {QLatin1String(code), QStringLiteral("Service ") + QLatin1String(code), cost, taxable};
}

TEST(Totals, TaxableAndNonTaxableServices)
{
    const QList<Service> services = {service("00001", 3000000, true), service("00002", 500000, false),
                                     service("00003", 100000, true)};
    const Totals t = computeTotals(services, {true, true, false}, 0.0825);
    EXPECT_EQ(t.subTotal, 3500000);
    EXPECT_EQ(t.tax, 247500);
    EXPECT_EQ(t.total, 3747500);
    // The rate as the dialog leaves it, in single precision.
    EXPECT_EQ(computeTotals(services, {true, true, false}, double(float(0.0825))).tax, 247500);
    // A non-taxable service adds to the sub total only.
    const Totals plain = computeTotals(services, {false, true, false}, 0.0825);
    EXPECT_EQ(plain.subTotal, 500000);
    EXPECT_EQ(plain.tax, 0);
    EXPECT_EQ(computeTotals(services, {false, false, false}, 0.0825).total, 0);
}

// Tax is rounded to the ten-thousandth, halves to even.
TEST(Totals, TaxRoundsHalfToEven)
{
    const QList<Service> one = {service("00001", 10000, true)}; // 1.0000
    EXPECT_EQ(computeTotals(one, {true}, 0.00125).tax, 12); // 12.5 -> 12
    EXPECT_EQ(computeTotals(one, {true}, 0.00135).tax, 14); // 13.5 -> 14
    EXPECT_EQ(computeTotals(one, {true}, 0.00126).tax, 13);
    const QList<Service> negative = {service("00001", -10000, true)};
    EXPECT_EQ(computeTotals(negative, {true}, 0.00125).tax, -12);
}

TEST(TickServices, OrphansAreLeftOut)
{
    const QList<Service> services = {service("00001", 3000000, true), service("00002", 500000, false)};
    const Ticks ticks =
        tickServices(services, {{QStringLiteral("00002"), 450000}, {QStringLiteral("00009"), 120000}});
    EXPECT_EQ(ticks.checked, (QList<bool> {false, true}));
    ASSERT_EQ(ticks.orphans.size(), 1);
    EXPECT_EQ(ticks.orphans.front().code, QStringLiteral("00009"));
    EXPECT_EQ(
        orphanWarning(QStringLiteral("abc            "), ticks.orphans.front()),
        QStringLiteral("Report #abc contains inspection code 00009 for the amount of ")
            + QLocale().toCurrencyString(12.0)
            + QStringLiteral(" that was not found in the master inspection code database.  Since it will "
                             "be ignored, cost totals shown on the Fees/Payment Status page will not "
                             "reflect this orphaned entry."));
}

// --- the tables ---------------------------------------------------------------------------

class ServiceTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Folders::Sources s;
        s.executableDir = m_dir.filePath(QStringLiteral("program"));
        s.shellAppData = m_dir.filePath(QStringLiteral("appdata"));
        QDir().mkpath(s.executableDir);
        QFile::copy(QStringLiteral(CPI_BIN_DIR "/VirginDatabase.zip"),
                    s.executableDir + QLatin1String("/VirginDatabase.zip"));
        Folders folders = Folders::resolve(s);
        QString problem;
        ASSERT_EQ(Inspectors::PrepareSharedDatabase(folders, &problem), Inspectors::SpaceReady);
        ASSERT_EQ(Inspectors::PrepareDatabaseSpace(&folders, QStringLiteral("00001"), &problem),
                  Inspectors::SpaceReady)
            << problem.toStdString();
        m_data.setFolders(folders);
        m_data.PointTablesAtInspector();
    }

    // The rows of DB_ServiceHistory as "REPORTNO/CODE/cost", in table order.
    QStringList historyRows()
    {
        XbTable &h = m_data.DSet_ServiceHistory;
        TMData::OpenGuard open(m_data, h);
        TMData::TagGuard guard(h);
        h.setIndexTag(QString());
        QStringList rows;
        for (h.first(); !h.isEof(); h.next())
            rows << h.text(QStringLiteral("ReportNo")).trimmed() + QLatin1Char('/')
                    + h.text(QStringLiteral("InspCode")).trimmed() + QLatin1Char('/')
                    + QString::number(h.number(h.field(QStringLiteral("InspCost"))));
        return rows;
    }

    QTemporaryDir m_dir;
    TMData m_data;
};

TEST_F(ServiceTablesTest, NewServicesGetCodesAndStoredDescriptions)
{
    EXPECT_EQ(addService(m_data, QStringLiteral("  Home inspection "), 3000000, true),
              QStringLiteral("00001"));
    EXPECT_EQ(addService(m_data, QStringLiteral("Radon"), 500000, false), QStringLiteral("00002"));
    {
        XbTable &t = m_data.DSet_InspServices;
        TMData::OpenGuard open(m_data, t);
        t.setIndexTag(QStringLiteral("INSPCODE"));
        t.first();
        EXPECT_EQ(t.text(QStringLiteral("InspDesc"), XbTable::TrimTrailingBlanks) + QLatin1Char('|'),
                  QStringLiteral("Home inspection|"));
        EXPECT_EQ(t.text(QStringLiteral("InspDesc")).left(16), QStringLiteral("Home inspection "));
    }
    const QList<Service> list = loadServiceList(m_data);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).description, QStringLiteral("Home inspection"));
    EXPECT_EQ(list.at(0).cost, 3000000);
    EXPECT_TRUE(list.at(0).taxable);
    EXPECT_FALSE(list.at(1).taxable);

    Service radon = list.at(1);
    radon.description = QStringLiteral("A radon test");
    radon.cost = 550000;
    ASSERT_TRUE(updateService(m_data, radon));
    EXPECT_EQ(loadServiceList(m_data).front().description, QStringLiteral("A radon test"));
    EXPECT_EQ(loadServiceList(m_data).front().cost, 550000);

    // A service that is gone is neither updated nor deleted.
    ASSERT_TRUE(deleteService(m_data, QStringLiteral("00002")));
    EXPECT_FALSE(deleteService(m_data, QStringLiteral("00002")));
    EXPECT_FALSE(updateService(m_data, radon));
    EXPECT_EQ(loadServiceList(m_data).size(), 1);
}

// The history of a report follows its ticks; a lower-case report number
// finds its rows (they are keyed upper-cased).
TEST_F(ServiceTablesTest, HistoryFollowsTheTicks)
{
    addService(m_data, QStringLiteral("Home inspection"), 3000000, true);
    addService(m_data, QStringLiteral("Radon"), 500000, false);
    QList<Service> services = loadServiceList(m_data);
    const QString number = QStringLiteral("abc");

    writeServiceHistory(m_data, number, services, {true, true});
    EXPECT_EQ(historyRows(), (QStringList {QStringLiteral("ABC/00001/300"), QStringLiteral("ABC/00002/50")}));
    const QList<Charge> charged = loadServiceHistory(m_data, number);
    ASSERT_EQ(charged.size(), 2);
    EXPECT_EQ(tickServices(services, charged).checked, (QList<bool> {true, true}));
    EXPECT_TRUE(isServiceInUse(m_data, QStringLiteral("00002")));

    // Unticked: its row goes.  A master price change leaves the kept row's
    // cost alone; ticked again, the row comes back at the new price.
    writeServiceHistory(m_data, number, services, {true, false});
    EXPECT_EQ(historyRows(), (QStringList {QStringLiteral("ABC/00001/300")}));
    services[0].cost = 3250000;
    services[1].cost = 600000;
    ASSERT_TRUE(updateService(m_data, services[0]));
    ASSERT_TRUE(updateService(m_data, services[1]));
    writeServiceHistory(m_data, number, services, {true, true});
    EXPECT_EQ(historyRows(), (QStringList {QStringLiteral("ABC/00001/300"), QStringLiteral("ABC/00002/60")}));
    EXPECT_EQ(computeTotals(services, {true, true}, 0).subTotal, 3850000);

    // Deleted history rows still count as a use of the service.
    writeServiceHistory(m_data, number, services, {true, false});
    EXPECT_TRUE(isServiceInUse(m_data, QStringLiteral("00002")));
    EXPECT_FALSE(isServiceInUse(m_data, QStringLiteral("00003")));
    // A number as reports store it, right-justified.
    const QString padded = QStringLiteral("abc").rightJustified(15, QLatin1Char(' '));
    writeServiceHistory(m_data, padded, services, {true, false});
    EXPECT_EQ(loadServiceHistory(m_data, padded).size(), 1);
    EXPECT_EQ(loadServiceHistory(m_data, padded.toUpper()).size(), 1);
    EXPECT_EQ(loadServiceHistory(m_data, number).size(), 1);
    // Other reports' rows are not touched.
    writeServiceHistory(m_data, QStringLiteral("abd"), services, {false, true});
    EXPECT_EQ(loadServiceHistory(m_data, number).size(), 1);
    EXPECT_EQ(loadServiceHistory(m_data, QStringLiteral("ABD")).size(), 1);
}

// A history row whose service was deleted stays in the table and is left
// out of the ticks.
TEST_F(ServiceTablesTest, DeletedServiceLeavesAnOrphan)
{
    addService(m_data, QStringLiteral("Home inspection"), 3000000, true);
    addService(m_data, QStringLiteral("Radon"), 500000, false);
    const QList<Service> services = loadServiceList(m_data);
    writeServiceHistory(m_data, QStringLiteral("100"), services, {true, true});
    ASSERT_TRUE(deleteService(m_data, QStringLiteral("00002")));
    const QList<Service> remaining = loadServiceList(m_data);
    const Ticks ticks = tickServices(remaining, loadServiceHistory(m_data, QStringLiteral("100")));
    EXPECT_EQ(ticks.checked, (QList<bool> {true}));
    ASSERT_EQ(ticks.orphans.size(), 1);
    EXPECT_EQ(ticks.orphans.front().cost, 500000);
    EXPECT_EQ(computeTotals(remaining, ticks.checked, 0).total, 3000000);
    // Saving with the remaining list keeps the orphan's row.
    writeServiceHistory(m_data, QStringLiteral("100"), remaining, ticks.checked);
    EXPECT_EQ(loadServiceHistory(m_data, QStringLiteral("100")).size(), 2);
}

} // namespace
