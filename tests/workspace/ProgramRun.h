/*
 * Helpers that run the program's non-window side on a profile. ProgramRun builds a Workspace over
 * its own TMData, starts it with an inspector created on first start, and attaches FakePages as
 * the session's page host. Tests then add rows to the report table, open reports through the
 * session, and read values back either from the stored table or from the session's working copy.
 * The destructor records a normal end unless crash() marked the run; in that case the tables are
 * only closed.
 */
#pragma once

#include "AppSettings.h"
#include "Inspectors.h"
#include "ReportNumbers.h"
#include "ReportSession.h"
#include "TMData.h"
#include "Workspace.h"
#include "XbRecordEdit.h"

#include <gtest/gtest.h>

#include <memory>

// Runs of the program without windows for tests of the open report and the
// report list: a fake page host, an inspector made at the first start.

// What the window does for the session: the client page stores the last
// name it holds.
class FakePages : public ReportSession::PageHost
{
public:
    explicit FakePages(ReportSession *session)
        : m_session(session)
    { }
    // Counts every store. Only the client details page writes: it puts lastName into CLName of the
    // session's working record and commits it.
    void storePage(int page, int) override
    {
        ++stores;
        if (page != ReportSession::ClientDetailsPage)
            return;
        XbTable &work = m_session->work();
        XbRecordEdit record(work, XbRecordEdit::CurrentRecord);
        work.setText(QStringLiteral("CLName"), lastName);
        record.commit();
    }
    void reloadPage(int, int) override { ++reloads; }
    // Keeps each report number the session asks to explain, so tests can check that a locked
    // report was reported.
    void explainLockedReport(const QString &number) override { explained << number; }

    // A change typed into the client page.
    void type(const QString &name)
    {
        lastName = name;
        // Keeps the name for the next storePage and marks the session modified, so there is a
        // change to store.
        m_session->SetModified(true);
    }

    QString lastName;
    int stores = 0;
    int reloads = 0;
    QStringList explained;

private:
    ReportSession *m_session;
};

// Inspector callback for prepare: saves a new inspector and loads it as the current one. The
// result is whatever LoadCurrentInspector returns.
inline bool newInspector(Inspectors *inspectors, const QString &, CurrentInspector *chosen)
{
    InspectorDetails ann;
    ann.firstName = QStringLiteral("Ann");
    ann.lastName = QStringLiteral("Lee");
    const QString code = inspectors->saveInspector(QString(), ann, Inspectors::WriteCertifications);
    return inspectors->LoadCurrentInspector(code, chosen);
}

// One run of the program on a profile, without windows.
struct ProgramRun
{
    // The page host is created from the session that prepare set up and attached before
    // loadAfterStart, so any store or reload during loading reaches FakePages.
    explicit ProgramRun(const Folders::Sources &sources)
        : workspace(&data, nullptr)
    {
        workspace.setFolderSources(sources);
        EXPECT_EQ(workspace.prepare(&newInspector, 96), Workspace::Started);
        pages = std::make_unique<FakePages>(workspace.session());
        session()->setPageHost(pages.get());
        workspace.recordRunStart();
        workspace.loadAfterStart();
    }
    ~ProgramRun()
    {
        // A crashed run skips recordEnd, leaving the profile as an interrupted program would.
        if (!crashed)
            workspace.recordEnd({});
    }
    ReportSession *session() const { return workspace.session(); }
    AppSettings *settings() const { return workspace.settings(); }
    // Report numbers are stored padded to the data's report number width. Tests pass short numbers
    // and go through this function before comparing.
    QString padded(const QString &number) const
    {
        return ReportNumbers::PadReportNumber(number, data.ReportNumberWidth());
    }

    // Adds a committed row with fixed client and property values. flags goes into FeeCharged, and
    // the state defaults to TX.
    void addReport(const QString &number, int flags = 0, const QString &state = QStringLiteral("TX"))
    {
        XbTable &t = data.DSet_PropDB;
        XbRecordEdit record(t, XbRecordEdit::NewRecord);
        t.setText(QStringLiteral("ReportNo"), padded(number));
        t.setText(QStringLiteral("CFName"), QStringLiteral("John"));
        t.setText(QStringLiteral("CLName"), QStringLiteral("Smith"));
        t.setText(QStringLiteral("PAdr1No"), QStringLiteral("1234"));
        t.setText(QStringLiteral("PAdr1Name"), QStringLiteral("Elm St"));
        t.setText(QStringLiteral("PCity"), QStringLiteral("Dallas"));
        t.setText(QStringLiteral("PState"), state);
        t.setInteger(t.field(QStringLiteral("FeeCharged")), flags);
        record.commit();
    }
    void open(const QString &number)
    {
        session()->setCurrentReportNumber(padded(number));
        session()->OpenReport();
    }
    QString stored(const char *field)
    {
        XbTable &t = data.DSet_PropDB;
        t.setIndexTag(QStringLiteral("REPORTNO"));
        if (!t.findKey(session()->currentReportNumber().toUpper()))
            return QStringLiteral("<none>");
        return t.text(QLatin1String(field)).trimmed();
    }
    QString working(const char *field)
    {
        XbTable &w = session()->work();
        w.first();
        return w.isEof() ? QStringLiteral("<none>") : w.text(QLatin1String(field)).trimmed();
    }
    // The program ends without its close handlers.
    void crash()
    {
        crashed = true;
        // Closes the tables directly, bypassing the workspace's end handling.
        data.CloseAllTables();
    }

    TMData data;
    Workspace workspace;
    std::unique_ptr<FakePages> pages;
    bool crashed = false;
};
