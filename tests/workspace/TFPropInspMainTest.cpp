/*
 * Drives the main window through its menus, its start-up questions and its ends, using the
 * MainWindowTest fixture's startWindow(), data root and user settings. ScriptedResponder supplies
 * queued answers to message boxes and records each one shown, so tests check both the text and how
 * many were asked. Modal dialogs are found by timers that poll QApplication::activeModalWidget()
 * while the start runs its own event loop. The tests cover the abnormal-end flag, the crash repair
 * offer, the backup question on exit, moving an old Database folder and a first start that creates
 * the inspector and company.
 */
#include "TFPropInspMain.h"

#include "AppSettings.h"
#include "FreshProfile.h"
#include "GlobalSettings.h"
#include "MainWindowFixture.h"
#include "MessageService.h"
#include "ScriptedResponder.h"
#include "TMData.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds "caption<Tab>shortcut" for each non-separator action in menu order. Actions without a
// shortcut give the caption alone.
QStringList menuTexts(const QMenu *menu)
{
    QStringList out;
    const auto actions = menu->actions();
    for (const QAction *a : actions) {
        if (a->isSeparator())
            continue;
        QString text = a->text();
        if (!a->shortcut().isEmpty())
            text += QLatin1Char('\t') + a->shortcut().toString();
        out.append(text);
    }
    return out;
}

} // namespace

// The menus are what users learned over the years: their order, captions
// and shortcuts must not drift.
TEST_F(MainWindowTest, MenusInOrderWithCaptionsAndShortcuts)
{
    // Constructed without startWindow(), so no start-up runs; the menus come from the constructor
    // alone.
    TFPropInspMain w;
    QStringList titles;
    const auto top = w.menuBar()->actions();
    for (const QAction *a : top)
        titles.append(a->text());
    EXPECT_EQ(titles,
              QStringList({u"&File"_s, u"&Edit"_s, u"&Goto"_s, u"&Setup"_s, u"&Tools"_s, u"&Help"_s}));

    // top is in the order just checked, so index 0 is File, 3 is Setup and 4 is Tools.
    const QMenu *file = top.at(0)->menu();
    EXPECT_EQ(
        menuTexts(file),
        QStringList({u"Inspection Reports (&Open, Create, Search)..."_s, u"&Save Changes To Current Report"_s,
                     u"&Export Current Report..."_s, u"&Import Exported Reports..."_s,
                     u"Merge Exported Report With Current Report..."_s, u"&Database Manager..."_s,
                     u"Printer Se&tup..."_s, u"&Print/Create Report..."_s, u"E&xit"_s}));
    // Edit is checked by its first item and by membership only, so new items and reordering there
    // do not fail the test.
    const QStringList edit = menuTexts(top.at(1)->menu());
    EXPECT_EQ(edit.first(), QStringLiteral("&Undo\tCtrl+Z"));
    for (const char *item :
         {"&Lock Selected Text\tCtrl+L", "&Unlock Selected Text\tCtrl+U", "Table Cell Align",
          "C&opy To Summary Page\tShift+F4", "Insert/Toggle Comment Check&box\tF8",
          "Toggle Tab Key &Mode\tF12", "Sa&ve As Prepared Comment...\tCtrl+F4", "Insert &Image...\tF9",
          "&Edit Image\tShift+F9", "&Delete\tCtrl+Del"})
        EXPECT_TRUE(edit.contains(QLatin1String(item))) << item;
    EXPECT_EQ(menuTexts(top.at(3)->menu()),
              QStringList({u"C&ompany Information..."_s, u"&Inspector"_s, u"&Preferences..."_s,
                           u"&Spellcheck Options..."_s, u"Pulldown Items..."_s,
                           u"Linked To Summary Line Color..."_s}));
    EXPECT_EQ(menuTexts(top.at(4)->menu()),
              QStringList({u"&Browse Prepared Comments/Templates...\tF4"_s,
                           u"Auto&Paste Prepared Comment\tF2"_s, u"&Use Related Comment Item"_s,
                           u"&Spellcheck This Entry\tF5"_s, u"Spellcheck &All\tF6"_s}));
    EXPECT_EQ(menuTexts(top.at(5)->menu()).last(), QStringLiteral("&About..."));

    // Commands not built yet are disabled; Exit and Printer Setup work.
    EXPECT_TRUE(w.action(QStringLiteral("Menu_Exit"))->isEnabled());
    EXPECT_TRUE(w.action(QStringLiteral("Menu_PrinterSetup"))->isEnabled());
    EXPECT_FALSE(w.action(QStringLiteral("Menu_ClientInfo"))->isEnabled());
    EXPECT_FALSE(w.action(QStringLiteral("Menu_Print"))->isEnabled());
    // Goto is disabled as a whole menu, not item by item.
    EXPECT_FALSE(top.at(2)->menu()->isEnabled());
}

// From the first paint until a clean end the abnormal-end flag is set, so a
// crash in between is seen at the next start; a clean end restores it.
TEST_F(MainWindowTest, AbnormalEndIsSetWhileRunningAndClearedOnCleanExit)
{
    // An existing current inspector keeps the start from opening Inspector Management.
    addCurrentInspector();
    // No answers queued; the shown() check after Exit proves nothing was asked.
    ScriptedResponder answers;
    auto w = startWindow();
    ASSERT_TRUE(w->isStartupFinished());
    EXPECT_FALSE(w->previousRunAbnormal());
    // Set during the run; only the clean exit below clears it.
    EXPECT_TRUE(GlobalSettings(dataRoot()).abnormalEnd());
    EXPECT_TRUE(w->findChild<QLabel *>(QStringLiteral("Label_NoReportOpen"))->isVisible());
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("Corvane Property Inspection Version ")));
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" - Jane Q Doe")));
    EXPECT_TRUE(m_data.DSet_PropDB.isOpen());
    EXPECT_TRUE(m_data.DSet_PropDBWork.isOpen());

    // Exit closes the window, clears the flag, stores the tree width and closes the tables.
    w->action(QStringLiteral("Menu_Exit"))->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(GlobalSettings(dataRoot()).abnormalEnd());
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_TRUE(userSettings().contains(QStringLiteral("Notes/TreeViewWidth")));
    EXPECT_FALSE(m_data.DSet_PropDB.isOpen());
}

// After a crash the start offers a pack and repair: No keeps the crash on
// record for the next start, Yes runs the repair, whose completion clears it.
TEST_F(MainWindowTest, AfterACrashTheRepairIsOffered)
{
    addCurrentInspector();
    // Two passes share one data folder, No first. Each pass sets the flag again, so the Yes pass
    // does not depend on the No pass having left it set.
    for (const MessageService::Button answer : {MessageService::No, MessageService::Yes}) {
        GlobalSettings(dataRoot()).setAbnormalEnd(true);
        ScriptedResponder answers({answer});
        // Any further question in the start is answered No, so only the first one depends on the
        // scripted answer.
        answers.setDefaultAnswer(MessageService::No);
        auto w = startWindow();
        ASSERT_FALSE(answers.shown().empty());
        EXPECT_TRUE(answers.shown().front().text.startsWith(QLatin1String(
            "This application ended abnormally or had a database error the last time it was used.")));
        // Only declining the repair keeps the previous run marked abnormal.
        EXPECT_EQ(w->previousRunAbnormal(), answer == MessageService::No);
        EXPECT_TRUE(w->isStartupFinished());
        EXPECT_TRUE(m_data.DSet_PropDB.isOpen()); // the load after the repair opened the tables
        w->close();
        EXPECT_EQ(GlobalSettings(dataRoot()).abnormalEnd(), answer == MessageService::No);
    }
}

struct BackupCase
{
    // Stored as Notes/ClientsWithNewData before the start.
    int reportsSaved;
    bool asked;
};

class BackupQuestion : public MainWindowTest, public ::testing::WithParamInterface<BackupCase>
{
};

// Only multiples of three ask; No keeps the program open.
TEST_P(BackupQuestion, AskedOnMultiplesOfThree)
{
    addCurrentInspector();
    userSettings().setValue(QStringLiteral("Notes/ClientsWithNewData"), GetParam().reportsSaved);
    // The first close is answered No. Yes is queued next in case the question comes again.
    ScriptedResponder answers({MessageService::No, MessageService::Yes});
    auto w = startWindow();
    w->close();
    if (!GetParam().asked) {
        EXPECT_TRUE(answers.shown().empty());
        EXPECT_FALSE(w->isVisible());
        return;
    }
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].kind, MessageService::Confirmation);
    EXPECT_EQ(
        answers.shown()[0].text,
        QStringLiteral("You have modified client records %1 times since your last backup.  Are you sure you "
                       "want to exit without backing up your database?")
            .arg(GetParam().reportsSaved));
    EXPECT_TRUE(w->isVisible());
    w->close();
    EXPECT_FALSE(w->isVisible());
}

// 0 is a multiple of three but never asks, so the count must also be above zero.
INSTANTIATE_TEST_SUITE_P(, BackupQuestion,
                         ::testing::Values(BackupCase {0, false}, BackupCase {1, false}, BackupCase {3, true},
                                           BackupCase {5, false}, BackupCase {6, true}));

// Abort at the old-database question ends the program without touching the
// user's settings.
TEST_F(MainWindowTest, AbortAtRelocationTerminatesWithoutWritingSettings)
{
    // An old Database folder next to the executable is what brings up the relocation question.
    QDir().mkpath(m_sources.executableDir + QLatin1String("/Database"));
    ScriptedResponder answers({MessageService::Abort});
    auto w = startWindow();
    // Gives the queued termination time to run before its result is checked.
    QTest::qWait(50);
    EXPECT_TRUE(w->isTerminationRequested());
    EXPECT_FALSE(w->isVisible());
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_TRUE(
        answers.shown()[0].text.startsWith(QStringLiteral("It appears you have upgraded from CorvanePI")));
    EXPECT_FALSE(userSettings().contains(QStringLiteral("Notes/TreeViewWidth")));
    // Abort leaves the old folder where it was.
    EXPECT_TRUE(QFileInfo(m_sources.executableDir + QLatin1String("/Database")).isDir());
}

TEST_F(MainWindowTest, YesAtRelocationMovesTheDatabase)
{
    // Folder 00001 inside the old folder must come out under the data root after Yes.
    QDir().mkpath(m_sources.executableDir + QLatin1String("/Database/00001"));
    addCurrentInspector();
    ScriptedResponder answers({MessageService::Yes});
    auto w = startWindow();
    EXPECT_TRUE(QFileInfo(dataRoot() + QLatin1String("Database/00001")).isDir());
    w->close();
}

namespace {

// Runs `step` on the next modal dialog that appears.
void onNextModal(std::function<void(QDialog *)> step)
{
    // Deferred by a zero timer so it runs inside the dialog's own event loop. It then polls every
    // 10 ms, up to 200 times, for an active modal QDialog, runs step once, and fails the test if
    // none appears.
    QTimer::singleShot(0, [step] {
        for (int i = 0; i < 200; ++i) {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                step(dialog);
                return;
            }
            QTest::qWait(10);
        }
        ADD_FAILURE() << "no dialog appeared";
    });
}

} // namespace

// A first start: no inspector yet, so Inspector Management asks; a new
// inspector gets the database folder 00001 with every table, and the
// caption shows the name.
TEST_F(MainWindowTest, FirstStartCreatesTheInspectorAndTheDatabase)
{
    ScriptedResponder answers;
    onNextModal([](QDialog *manage) {
        EXPECT_EQ(manage->windowTitle(), QStringLiteral("Inspector Management"));
        // OK stays disabled while no inspector exists to choose.
        EXPECT_FALSE(manage->findChild<QPushButton *>(QStringLiteral("Btn_OK"))->isEnabled());
        // Scheduled before Btn_New is clicked, because the click opens Inspector Details and only
        // returns once that dialog closes.
        onNextModal([](QDialog *details) {
            EXPECT_EQ(details->windowTitle(), QStringLiteral("Inspector Details"));
            QTest::keyClicks(details->findChild<QLineEdit *>(QStringLiteral("Edit_IFirstName")),
                             QStringLiteral("John"));
            QTest::keyClicks(details->findChild<QLineEdit *>(QStringLiteral("Edit_IMI")),
                             QStringLiteral("q"));
            QTest::keyClicks(details->findChild<QLineEdit *>(QStringLiteral("Edit_ILastName")),
                             QStringLiteral("Public"));
            details->findChild<QPushButton *>(QStringLiteral("Btn_OK"))->click();
        });
        manage->findChild<QPushButton *>(QStringLiteral("Btn_New"))->click();
        auto *combo = manage->findChild<QComboBox *>(QStringLiteral("Combo_Inspector"));
        // The lower-case middle initial "q" is shown as "Q".
        EXPECT_EQ(combo->currentText(), QStringLiteral("John Q Public"));
        manage->findChild<QPushButton *>(QStringLiteral("Btn_OK"))->click();
    });
    auto w = startWindow();
    ASSERT_TRUE(w->isStartupFinished());
    EXPECT_TRUE(answers.shown().empty()) << answers.shown().front().text.toStdString();
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" - John Q Public")));
    // The first inspector gets code 00001, and that code is stored as the current inspector.
    EXPECT_EQ(w->currentInspector().dbCode, QStringLiteral("00001"));
    EXPECT_EQ(userSettings().value(QStringLiteral("Notes/Current Inspector")).toString(),
              QStringLiteral("00001"));
    const QString db = dataRoot() + QLatin1String("Database/00001/");
    for (const char *table : {"DB_PIReports.DBF", "DB_WDIReports.DBF", "DB_Agents.dbf", "DB_Realtors.dbf",
                              "DB_InspectionServices.dbf", "DB_ServiceHistory.dbf", "DB_PullDowns2.DBF",
                              "DB_PreparedFolders.DBF", "DB_PreparedComments.DBF"})
        EXPECT_TRUE(QFile::exists(db + QLatin1String(table))) << table;
    // The working copy of the reports table is created in Temp, apart from the inspector's folder.
    EXPECT_TRUE(QFile::exists(dataRoot() + QLatin1String("Temp/DBWork_PIReports.DBF")));
    w->close();
    EXPECT_FALSE(GlobalSettings(dataRoot()).abnormalEnd());
}

// Cancelling the choice of inspector ends the program without touching the
// settings.
TEST_F(MainWindowTest, NoInspectorChosenEndsTheProgram)
{
    ScriptedResponder answers;
    // Rejecting the management dialog leaves no inspector, and the program ends.
    onNextModal([](QDialog *manage) { manage->reject(); });
    auto w = startWindow();
    QTest::qWait(50);
    EXPECT_TRUE(w->isTerminationRequested());
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(userSettings().contains(QStringLiteral("Notes/TreeViewWidth")));
}

// A start without a company name first says so, then opens Company
// Information; what is stored there is in use at once and the next start
// does not ask again.
TEST_F(MainWindowTest, FirstStartAsksForTheCompanyAfterItsNote)
{
    addCurrentInspector();
    userSettings().remove(QStringLiteral("Company Information/Name"));
    ScriptedResponder answers;
    // 99 can only survive if the dialog never showed, which the check against 1 then catches.
    std::size_t messagesBeforeDialog = 99;
    QTimer fill;
    QObject::connect(&fill, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // Polls every 10 ms until Company Information is the active modal.
        if (!modal || modal->objectName() != QLatin1String("FCompanyInfo"))
            return;
        fill.stop();
        messagesBeforeDialog = answers.shown().size();
        auto *name = modal->findChild<QLineEdit *>(QStringLiteral("Edit_PICompany"));
        ASSERT_TRUE(name);
        QTest::keyClicks(name, QStringLiteral("Public Home Inspections"));
        QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("Btn_OK")), Qt::LeftButton);
    });
    fill.start(10);
    auto w = startWindow();
    ASSERT_TRUE(w->isStartupFinished());
    ASSERT_GE(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown().front().kind, MessageService::Information);
    EXPECT_EQ(answers.shown().front().text,
              QStringLiteral("Company name has not been set which may be due to this package being a new or "
                             "updated installation."));
    // Exactly one message came before the dialog, the note checked above.
    EXPECT_EQ(messagesBeforeDialog, 1u);
    // The name is in use without a restart and is also in the user settings.
    EXPECT_EQ(w->settings()->company().name, QStringLiteral("Public Home Inspections"));
    EXPECT_EQ(userSettings().value(QStringLiteral("Company Information/Name")).toString(),
              QStringLiteral("Public Home Inspections"));
    EXPECT_TRUE(w->action(QStringLiteral("Menu_CompanyInfo"))->isEnabled());
    EXPECT_TRUE(w->action(QStringLiteral("Menu_PulldownItems"))->isEnabled());
    w->close();

    ScriptedResponder second;
    // A second window with its own data module and the same folders, standing in for the next
    // start.
    TMData data;
    auto again = std::make_unique<TFPropInspMain>();
    again->setDataModule(&data);
    again->setFolderSources(m_sources);
    QTimer dismiss;
    // Rejects any modal that appears, so the second start cannot block. The empty shown() check
    // then proves nothing asked again.
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            static_cast<QDialog *>(modal)->reject();
    });
    dismiss.start(10);
    again->show();
    // Waits up to about 2 seconds for the second start to finish.
    for (int i = 0; i < 200 && !again->isStartupFinished(); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(second.shown().empty());
}
