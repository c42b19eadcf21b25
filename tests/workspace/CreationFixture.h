/*
 * A test fixture that runs a windowless workspace on a fresh profile inside a temporary folder.
 * Before each test it signs in a newly saved inspector and sets the company state and tax rate.
 * Tests write report and WDI records straight into the data tables, then read them back by report
 * number. Every lookup pads the number to the data's report-number width and compares it
 * upper-cased, so numbers that differ only in case match. The workspace is built from &m_data, so
 * m_data must stay declared before m_workspace.
 */
#pragma once

#include "AppSettings.h"
#include "FreshProfile.h"
#include "GlobalSettings.h"
#include "ReportNumbers.h"
#include "ReportSession.h"
#include "TMData.h"
#include "Workspace.h"
#include "XbRecordEdit.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

// A run of the program without windows on a fresh profile, working as the
// inspector Ann B Lee, whose company is in Texas and charges 8.25 % tax.
class CreationTest : public ::testing::Test
{
protected:
    using Fields = QList<std::pair<const char *, QString>>;

    void SetUp() override
    {
        m_workspace.setFolderSources(freshProfile(m_dir));
        // A fatal failure here ends SetUp early, and gtest then skips the test body.
        ASSERT_EQ(m_workspace.prepare(&CreationTest::newInspector, 96), Workspace::Started);
        m_workspace.recordRunStart();
        m_workspace.loadAfterStart();
        CompanyInformation company;
        company.name = QStringLiteral("Lee Inspections");
        company.state = QStringLiteral("TX");
        settings()->setCompanyInformation(company, company);
        settings()->setCurrentTaxRate(0.0825);
    }
    void TearDown() override { m_workspace.recordEnd({}); }

    // Saving with an empty code stores Ann as a new inspector and returns her code. That code then
    // loads her as the current inspector, and the load's result decides whether startup goes on.
    static bool newInspector(Inspectors *inspectors, const QString &, CurrentInspector *chosen)
    {
        InspectorDetails ann;
        ann.firstName = QStringLiteral("Ann");
        ann.middleInitial = QStringLiteral("B");
        ann.lastName = QStringLiteral("Lee");
        const QString code = inspectors->saveInspector(QString(), ann, Inspectors::WriteCertifications);
        return inspectors->LoadCurrentInspector(code, chosen);
    }

    AppSettings *settings() const { return m_workspace.settings(); }
    ReportSession *session() const { return m_workspace.session(); }
    QString padded(const QString &number) const
    {
        return ReportNumbers::PadReportNumber(number, m_data.ReportNumberWidth());
    }

    void setFormat(const QString &format)
    {
        // The whole preference set is copied, changed and written back, so every other preference
        // keeps its value.
        PreferenceSettings preferences = settings()->preferences();
        preferences.reportNumberFormat = format;
        settings()->setPreferences(preferences);
    }

    // A report with a client and a property in Dallas; `fields` add to them
    // or replace them (memo fields take their text as it is).
    void addReport(const QString &number, const Fields &fields = {}, int flags = 0)
    {
        XbTable &t = m_data.DSet_PropDB;
        XbRecordEdit record(t, XbRecordEdit::NewRecord);
        t.setText(QStringLiteral("ReportNo"), padded(number));
        const Fields defaults = {{"CFName", QStringLiteral("John")},  {"CLName", QStringLiteral("Smith")},
                                 {"PAdr1No", QStringLiteral("1234")}, {"PAdr1Name", QStringLiteral("Elm St")},
                                 {"PCity", QStringLiteral("Dallas")}, {"PState", QStringLiteral("TX")}};
        // Defaults are written first and the caller's fields second, so a name in both lists ends
        // with the caller's value.
        for (const Fields *list : {&defaults, &fields}) {
            for (const auto &[name, value] : *list) {
                const int field = t.field(QLatin1String(name));
                // Memo fields store Latin-1 bytes, so characters outside Latin-1 do not survive.
                if (t.fieldDef(field).type == 'M')
                    t.setMemo(field, value.toLatin1());
                else
                    t.setText(field, value);
            }
        }
        // With flags 0, FeeCharged keeps whatever the new record starts with.
        if (flags)
            t.setInteger(t.field(QStringLiteral("FeeCharged")), flags);
        // The record is saved only here, after every field has been set.
        record.commit();
    }
    void addWdi(const QString &number, const QByteArray &report, bool readOnly)
    {
        XbTable &t = m_data.DSet_WDI;
        XbRecordEdit record(t, XbRecordEdit::NewRecord);
        // Field 0 holds the report number, the same field that find compares.
        t.setText(0, padded(number));
        t.setLogical(t.field(QStringLiteral("ReadOnly")), readOnly);
        t.setMemo(t.field(QStringLiteral("Report")), report);
        record.commit();
    }
    void deleteReport(const QString &number)
    {
        XbTable &t = m_data.DSet_PropDB;
        // Inside a void helper, this assert returns only from the helper, so a missing report
        // deletes nothing.
        ASSERT_TRUE(find(t, number));
        t.deleteRecord();
    }

    // Positions on the live record of a number.
    bool find(XbTable &table, const QString &number)
    {
        table.setIndexTag(QStringLiteral("REPORTNO"));
        const QString key = padded(number).toUpper();
        // The key match alone is not trusted: the found record's own number must also equal the
        // padded, upper-cased key.
        return table.findKey(key) && table.text(0).toUpper() == key;
    }
    // A field of a stored report, trimmed; "<none>" without the report.
    QString stored(const QString &number, const char *field)
    {
        XbTable &t = m_data.DSet_PropDB;
        return find(t, number) ? t.text(QLatin1String(field)).trimmed() : QStringLiteral("<none>");
    }
    int storedInteger(const QString &number, const char *field)
    {
        XbTable &t = m_data.DSet_PropDB;
        // Returns -1 when the report is missing.
        return find(t, number) ? int(t.integer(t.field(QLatin1String(field)))) : -1;
    }
    int sectionFlags(const QString &number, const QString &field)
    {
        XbTable &t = m_data.DSet_PropDB;
        // Trailing blanks are trimmed before parsing; a missing report gives -1.
        return find(t, number) ? ReportCatalogue::readSectionFlags(t.text(field, XbTable::TrimTrailingBlanks))
                               : -1;
    }

    QTemporaryDir m_dir;
    TMData m_data;
    Workspace m_workspace {&m_data, nullptr};
};
