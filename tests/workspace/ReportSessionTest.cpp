// The life of the open report: opening, changes, saving, discarding, the
// locked report, and the edits of a crashed run offered back.

#include "ReportSession.h"
#include "AppSettings.h"
#include "FreshProfile.h"
#include "GlobalSettings.h"
#include "ProgramRun.h"
#include "ReportNumbers.h"
#include "ScriptedResponder.h"
#include "TMData.h"
#include "Workspace.h"
#include "XbRecordEdit.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// Fixture for the session tests: each test gets its own temporary directory, and the profile
// sources built in it are handed to every ProgramRun the test starts.
class ReportSessionTest : public ::testing::Test
{
protected:
    // freshProfile fills m_dir before any test body runs, so no test sees another test's reports
    // or settings.
    void SetUp() override { m_sources = freshProfile(m_dir); }

    // QTemporaryDir removes its directory when the fixture is destroyed, which drops the profile
    // with it.
    QTemporaryDir m_dir;
    Folders::Sources m_sources;
};

} // namespace

TEST_F(ReportSessionTest, OpenChangeSaveAndReopen)
{
    ProgramRun run(m_sources);
    EXPECT_FALSE(run.session()->isReportOpen());
    run.addReport(QStringLiteral("r-1"));
    // The spies are attached after addReport, so they count only what the open and the later edits
    // emit.
    QSignalSpy opened(run.session(), &ReportSession::reportOpened);
    QSignalSpy modified(run.session(), &ReportSession::modifiedChanged);
    // The report was added as "r-1"; opening "R-1" still finds it.
    run.open(QStringLiteral("R-1")); // look-ups ignore case
    ASSERT_TRUE(run.session()->isReportOpen());
    EXPECT_EQ(opened.size(), 1);
    // The session and the settings keep the padded form of the number, while the header below
    // shows the number as stored.
    EXPECT_EQ(run.session()->currentReportNumber(), run.padded(QStringLiteral("r-1")));
    EXPECT_EQ(run.settings()->notes().lastReportNumberAccessed, run.padded(QStringLiteral("r-1")));
    const ReportSession::Header &header = run.session()->header();
    EXPECT_EQ(header.number, QStringLiteral("r-1"));
    EXPECT_EQ(header.numberHint, QStringLiteral("Report Number r-1"));
    EXPECT_EQ(header.clientText, QStringLiteral("John Smith"));
    EXPECT_EQ(header.propertyText, QStringLiteral("1234 Elm St, Dallas, TX"));
    EXPECT_EQ(run.session()->layout(), ReportCatalogue::Layout::TX);
    EXPECT_EQ(run.working("CLName"), QStringLiteral("Smith"));
    // Opening the report reloads the pages once; the discard test expects a second reload from
    // DiscardChanges.
    EXPECT_EQ(run.pages->reloads, 1);

    run.pages->type(QStringLiteral("Jones"));
    EXPECT_TRUE(run.session()->isModified());
    EXPECT_TRUE(run.settings()->notes().savePending);
    // The first change emits modifiedChanged once; the spy is not checked again after the saves.
    EXPECT_EQ(modified.size(), 1);
    // Saving the same report three times counts once for the backup.
    for (const char *name : {"Jones", "Brown", "Green"}) {
        run.pages->type(QLatin1String(name));
        ASSERT_TRUE(run.session()->SaveReport());
        EXPECT_EQ(run.stored("CLName"), QLatin1String(name));
    }
    EXPECT_FALSE(run.session()->isModified());
    EXPECT_FALSE(run.settings()->notes().savePending);
    EXPECT_EQ(run.settings()->notes().clientsWithNewData, 1);
    // Field 0 is never copied: the stored number keeps its case.
    EXPECT_EQ(run.stored("ReportNo"), QStringLiteral("r-1"));

    // A number not in the table leaves no report open, without a message.
    ScriptedResponder answers;
    run.open(QStringLiteral("nowhere"));
    EXPECT_FALSE(run.session()->isReportOpen());
    EXPECT_TRUE(answers.shown().empty());
    // A failed open clears the last report accessed, as well as the header number.
    EXPECT_TRUE(run.settings()->notes().lastReportNumberAccessed.isEmpty());
    EXPECT_TRUE(run.session()->header().number.isEmpty());
}

TEST_F(ReportSessionTest, DiscardRestoresTheStoredValues)
{
    ProgramRun run(m_sources);
    run.addReport(QStringLiteral("7"));
    run.open(QStringLiteral("7"));
    run.pages->type(QStringLiteral("Jones"));
    // CommitCurrentPage copies the page into the working record and clears the page's dirty flag,
    // so the discard below must undo a committed change, not just a typed one.
    run.session()->CommitCurrentPage();
    EXPECT_EQ(run.working("CLName"), QStringLiteral("Jones"));
    EXPECT_FALSE(run.session()->isPageDirty());
    // Marking the client page loaded lets the test see that DiscardChanges(true) clears the flag
    // again.
    run.session()->setPageLoaded(ReportSession::ClientDetailsPage, true);
    run.session()->DiscardChanges(true);
    EXPECT_EQ(run.working("CLName"), QStringLiteral("Smith"));
    EXPECT_EQ(run.stored("CLName"), QStringLiteral("Smith"));
    EXPECT_FALSE(run.session()->isModified());
    EXPECT_FALSE(run.session()->isPageLoaded(ReportSession::ClientDetailsPage));
    // One reload came from the open and one from the discard.
    EXPECT_EQ(run.pages->reloads, 2);
}

TEST_F(ReportSessionTest, CommandsAskToSaveOrDiscard)
{
    // One row per answer to the save-or-discard question: whether the command may go on, the
    // stored and working client names afterwards, and whether the report is still modified.
    struct Case
    {
        MessageService::Button answer;
        bool goesOn;
        const char *stored;
        const char *working;
        bool stillModified;
    } cases[] = {
        {MessageService::Yes, true, "Jones", "Jones", false},
        {MessageService::No, true, "Smith", "Smith", false},
        {MessageService::Cancel, false, "Smith", "Smith", true}, // the page keeps the change
    };
    ProgramRun run(m_sources);
    run.addReport(QStringLiteral("7"));
    run.open(QStringLiteral("7"));
    {
        ScriptedResponder answers;
        // With nothing changed, the command goes on without asking.
        EXPECT_TRUE(run.session()->AskSaveOrDiscard(ReportSession::OpenReportsCommand));
        EXPECT_TRUE(answers.shown().empty());
    }
    for (const Case &c : cases) {
        run.pages->type(QStringLiteral("Jones"));
        ScriptedResponder answers({c.answer});
        // Each case first types "Jones", so the question is always asked, and it names the command
        // it was asked for.
        EXPECT_EQ(run.session()->AskSaveOrDiscard(ReportSession::InspectorManagementCommand), c.goesOn);
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown().front().kind, MessageService::Warning);
        EXPECT_EQ(
            answers.shown().front().text,
            QStringLiteral("You have made changes to your data.  These changes must be saved or discarded "
                           "before entering Inspector Management.  Do you want to save your changes?"));
        EXPECT_EQ(run.stored("CLName"), QLatin1String(c.stored));
        EXPECT_EQ(run.working("CLName"), QLatin1String(c.working));
        EXPECT_EQ(run.session()->isModified(), c.stillModified);
        // Cancel leaves the report modified; discarding here puts the next case back on unchanged
        // data.
        if (c.stillModified)
            run.session()->DiscardChanges(false);
        // Yes stored "Jones"; typing and saving "Smith" restores the stored name the next cases
        // expect.
        if (c.answer == MessageService::Yes) {
            // Back to the stored values for the next case.
            run.pages->type(QStringLiteral("Smith"));
            ASSERT_TRUE(run.session()->SaveReport());
        }
    }
    // The close-program command uses a shorter question than the other commands.
    EXPECT_EQ(ReportSession::saveOrDiscardQuestion(ReportSession::CloseProgramCommand),
              QStringLiteral("Data has been modified, save changes?"));
}

// A locked report warns at the 1st change and every 26th after it, and
// never becomes modified.
TEST_F(ReportSessionTest, LockedReportRefusesChanges)
{
    ProgramRun run(m_sources);
    // Both flags are set; the layout check shows the 7A-1 flag choosing TX7A1.
    run.addReport(QStringLiteral("L1"), ReportCatalogue::ReportLocked | ReportCatalogue::TrecRei7A1);
    run.open(QStringLiteral("L1"));
    EXPECT_TRUE(run.session()->isLocked());
    EXPECT_EQ(run.session()->layout(), ReportCatalogue::Layout::TX7A1);
    EXPECT_EQ(run.session()->header().numberHint, QStringLiteral("Report Number L1 is locked"));
    // Opening a locked report asks the page host to explain the lock once, for "L1".
    EXPECT_EQ(run.pages->explained, QStringList {QStringLiteral("L1")});

    ScriptedResponder answers;
    std::vector<int> warnedAt;
    // Sixty changes are typed; the loop records each change that added a message, which gives 1,
    // 27 and 53, that is 26 changes apart.
    for (int change = 1; change <= 60; ++change) {
        const size_t before = answers.shown().size();
        run.pages->type(QStringLiteral("Jones"));
        if (answers.shown().size() > before)
            warnedAt.push_back(change);
    }
    EXPECT_EQ(warnedAt, (std::vector<int> {1, 27, 53}));
    EXPECT_EQ(answers.shown().front().text,
              QStringLiteral("This report is locked.  Modifications will not be saved."));
    EXPECT_FALSE(run.session()->isModified());
    EXPECT_FALSE(run.settings()->notes().savePending);

    // Opened again: the counter starts over, the explanation is not repeated.
    run.open(QStringLiteral("L1"));
    run.pages->type(QStringLiteral("Jones"));
    // Three warnings came from the loop; the fourth is the first change after the reopen, so the
    // counter restarted.
    EXPECT_EQ(answers.shown().size(), 4u);
    EXPECT_EQ(run.pages->explained.size(), 1);
}

// Unsaved edits of a crashed run are offered back only when the run ended
// abnormally, its working table exists, changes were pending, and the
// working record is the last report opened.
TEST_F(ReportSessionTest, RecoveryOfferedOnlyWhenEveryConditionHolds)
{
    // Each value but Nothing spoils exactly one of the conditions for offering the edits back.
    enum Spoil { Nothing, CleanEnd, NoWorkFile, NothingPending, OtherReport };
    struct Case
    {
        Spoil spoil;
        MessageService::Button answer;
        bool asked;
        const char *working;
        bool modified;
    } cases[] = {
        {Nothing, MessageService::Yes, true, "Jones", true},
        {Nothing, MessageService::No, true, "Smith", false},
        {CleanEnd, MessageService::Yes, false, "Smith", false},
        {NoWorkFile, MessageService::Yes, false, "Smith", false},
        {NothingPending, MessageService::Yes, false, "Smith", false},
        {OtherReport, MessageService::Yes, false, "Smith", false},
    };
    for (const Case &c : cases) {
        // The spoil number appears in any failure message, naming the failing case.
        SCOPED_TRACE(int(c.spoil));
        // Every case gets a new directory and profile, so the crashed state of one case cannot
        // reach the next.
        QTemporaryDir dir;
        const Folders::Sources sources = freshProfile(dir);
        // The folders are read from the first run inside its scope, and used by the spoils before
        // that run is destroyed.
        QString dataRoot, workDir;
        {
            ProgramRun first(sources);
            first.addReport(QStringLiteral("7"));
            first.addReport(QStringLiteral("8"));
            first.open(QStringLiteral("7"));
            first.pages->type(QStringLiteral("Jones"));
            first.session()->CommitCurrentPage();
            // After the crash the first run has the edit committed to the working record, but not
            // saved; each spoil then undoes one condition before the run goes out of scope.
            first.crash();
            dataRoot = first.workspace.folders().dataRoot();
            workDir = first.data.folders().workDir();
            switch (c.spoil) {
            case Nothing:
                break;
            case CleanEnd:
                GlobalSettings(dataRoot).setAbnormalEnd(false);
                break;
            case NoWorkFile:
                // Every file whose name matches dbwork_pireports.* is removed from the work
                // directory, so no working table remains.
                for (const QString &f : QDir(workDir).entryList({QStringLiteral("dbwork_pireports.*")}))
                    QFile::remove(QDir(workDir).filePath(f));
                break;
            case NothingPending:
                first.settings()->setSavePending(false);
                break;
            case OtherReport:
                // Naming report 8 as the last accessed makes the working record, which belongs to
                // report 7, not the last report opened.
                first.settings()->setLastReportNumberAccessed(first.padded(QStringLiteral("8")));
                break;
            }
        }
        ScriptedResponder answers({c.answer});
        // Beyond the one scripted answer, every other message the next run shows is answered No.
        answers.setDefaultAnswer(MessageService::No);
        ProgramRun next(sources);
        // Only the recovery question for report 7 is counted, so other start-up messages do not
        // change the count.
        const auto asked =
            std::count_if(answers.shown().begin(), answers.shown().end(), [](const auto &shown) {
                return shown.text.startsWith(QLatin1String("You had made modifications to report number 7 "));
            });
        EXPECT_EQ(asked, c.asked ? 1 : 0);
        EXPECT_EQ(next.working("CLName"), QLatin1String(c.working));
        // Recovery never writes the stored table: the stored name stays "Smith" in every case.
        EXPECT_EQ(next.stored("CLName"), QStringLiteral("Smith"));
        EXPECT_EQ(next.session()->isModified(), c.modified);
        if (c.modified) {
            // Kept edits count as a change of the page on screen.
            EXPECT_TRUE(next.session()->isPageDirty());
            EXPECT_TRUE(next.settings()->notes().savePending);
        }
    }
}

// The same with a real second process, killed after an edit: Yes brings the
// edit back as an unsaved change, No (in another run) the stored values.
TEST_F(ReportSessionTest, RecoveryAfterAKilledProcess)
{
    // Both passes share the fixture's profile, so the Yes pass adds report 7 and the No pass finds
    // it already there.
    for (const MessageService::Button answer : {MessageService::Yes, MessageService::No}) {
        {
            // The first run only opens report 7 so that it is the last report opened; any message
            // it shows is answered No.
            ScriptedResponder quiet({MessageService::No});
            ProgramRun first(m_sources);
            if (answer == MessageService::Yes)
                first.addReport(QStringLiteral("7"));
            first.open(QStringLiteral("7"));
        }
        QProcess child;
        // The child gets the profile directory through CPI_CRASH_PROFILE and runs only the
        // disabled child test in this same executable.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CPI_CRASH_PROFILE"), m_dir.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ReportSessionChild.*"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        QByteArray out;
        // Output is collected until the child prints "edited", or until 60 seconds pass without
        // new output.
        while (!out.contains("edited\n") && child.waitForReadyRead(60000))
            out += child.readAllStandardOutput();
        ASSERT_TRUE(out.contains("edited\n")) << out.constData();
        // Killing the child leaves its run unfinished with the edit committed but unsaved, which
        // the next run detects.
        child.kill();
        child.waitForFinished();

        ScriptedResponder answers({answer});
        answers.setDefaultAnswer(MessageService::No);
        ProgramRun next(m_sources);
        // Exactly one message is shown, and it is the recovery question.
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_TRUE(answers.shown().front().text.startsWith(QLatin1String("You had made modifications")));
        EXPECT_EQ(next.working("CLName"),
                  answer == MessageService::Yes ? QStringLiteral("Killed") : QStringLiteral("Smith"));
        EXPECT_EQ(next.stored("CLName"), QStringLiteral("Smith"));
        EXPECT_EQ(next.session()->isModified(), answer == MessageService::Yes);
        // The recovered edit is discarded so the next pass starts from the stored values.
        next.session()->DiscardChanges(false);
    }
}

// The second process of the test above: opens the last report, changes the
// client's name and waits to be killed.
TEST(ReportSessionChild, DISABLED_EditAndWaitToBeKilled)
{
    // Run only as the child of the killed-process test, which sets this variable to the profile
    // directory.
    const QString dir = qEnvironmentVariable("CPI_CRASH_PROFILE");
    ASSERT_FALSE(dir.isEmpty());
    TMData data;
    Workspace workspace(&data, nullptr);
    workspace.setFolderSources(profileSources(dir));
    // The inspector callback returns false for every call.
    const auto refuse = [](Inspectors *, const QString &, CurrentInspector *) { return false; };
    // Preparing the workspace must end in Started for the child to go on.
    ASSERT_EQ(workspace.prepare(refuse, 96), Workspace::Started);
    FakePages pages(workspace.session());
    workspace.session()->setPageHost(&pages);
    // The run start is recorded before loadAfterStart, which must reopen the last report for the
    // edit to apply.
    workspace.recordRunStart();
    ASSERT_TRUE(workspace.loadAfterStart());
    ASSERT_TRUE(workspace.session()->isReportOpen());
    pages.type(QStringLiteral("Killed"));
    workspace.session()->CommitCurrentPage();
    // std::endl flushes stdout, so the parent sees "edited" only once the edit has been committed.
    std::cout << "edited" << std::endl;
    // The child never returns; it sleeps until the parent kills it.
    for (;;)
        QThread::sleep(1);
}
