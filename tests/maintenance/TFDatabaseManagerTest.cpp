// The Database Manager, offscreen: its buttons and explanations, and the
// File menu's command around it in the real main window (the save
// question, the reload of the lists, the report opened again, the message
// when it is gone).

#include "TFDatabaseManager.h"
#include "FakeDesktop.h"
#include "ReportWindowFixture.h"
#include "ScriptedResponder.h"
#include "TFPackDB.h"
#include "TMData.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

#include <deque>
#include <functional>

namespace {

// Acts on modal windows as they come up, each step when the window of that
// object name is the active modal one.
class ModalScript
{
public:
    using Step = std::pair<QString, std::function<void(QWidget *)>>;
    // A 10 ms timer polls the active modal window. It runs inside any modal exec loop, so it can
    // drive nested windows. Steps are taken strictly in order, and only when the front step's name
    // matches the active window.
    explicit ModalScript(std::initializer_list<Step> steps)
        : m_steps(steps)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            // m_last skips the window whose step is still running, in case the timer fires again
            // inside a nested loop that the step opened.
            if (!modal || m_steps.empty() || modal->objectName() != m_steps.front().first || modal == m_last)
                return;
            m_last = modal;
            // The step is copied before pop_front destroys the deque's element.
            Step step = m_steps.front();
            m_steps.pop_front();
            // The names seen are kept for the failure message when a script does not finish.
            m_seen << step.first;
            step.second(modal);
            // The guard is reset so the same window can match a later step. The manager, for
            // example, becomes active again after each inner window closes.
            m_last = nullptr;
        });
        m_timer.start(10);
    }
    QStringList seen() const { return m_seen; }
    bool done() const { return m_steps.empty(); }

private:
    std::deque<Step> m_steps;
    QTimer m_timer;
    QWidget *m_last = nullptr;
    QStringList m_seen;
};

void clickButton(QWidget *window, const char *name)
{
    // ASSERT_TRUE in a void function returns early, so a missing button fails the test without a
    // null call.
    auto *button = window->findChild<QPushButton *>(QLatin1String(name));
    ASSERT_TRUE(button) << name;
    // The click is queued rather than made directly, so the step returns before the button's
    // handler opens its own modal loop.
    QTimer::singleShot(0, button, &QPushButton::click);
}

void reject(QWidget *window)
{
    // The cast requires every window passed here to be a QDialog.
    static_cast<QDialog *>(window)->reject();
}

class DatabaseManagerTest : public ReportWindowTest
{
protected:
    // Records which lists were rebuilt, in order (the pulldown step is the
    // window's own).
    void recordReloads(TFPropInspMain &w)
    {
        // The pulldown step is left as the window's own, so pulldown changes really reload. The
        // values recorded are int(step) of these four, in this order.
        for (ListReload::Step step : {ListReload::ServiceCatalogue, ListReload::ServiceTicks,
                                      ListReload::RealtorList, ListReload::AgentList})
            w.listReload().setStep(step, [this, step] { m_reloads << int(step); });
    }

    // A restore that only shows its window; `change` is what it does to the
    // database before the user closes it.
    void installRestore(TFPropInspMain &w, const std::function<void()> &change = {})
    {
        // The hook receives each manager as it is made and swaps its backup and restore windows
        // for bare dialogs. These carry the object names that ModalScript waits for.
        w.setDatabaseOperations([this, change](TFDatabaseManager &manager) {
            manager.setRestoreDialog([this, change](QWidget *parent) {
                QDialog restore(parent);
                restore.setObjectName(QStringLiteral("TFRestoreDB"));
                // The change runs before exec, standing for what a real restore would have done to
                // the database.
                if (change)
                    change();
                // The counter is raised each time a restore window is opened, for the tests to
                // check afterwards.
                ++m_restores;
                restore.exec();
            });
            manager.setBackupDialog([this](QWidget *parent) {
                QDialog backup(parent);
                backup.setObjectName(QStringLiteral("TFBackupDB"));
                ++m_backups;
                backup.exec();
            });
        });
    }

    QList<int> m_reloads;
    int m_restores = 0;
    int m_backups = 0;
};

TEST_F(DatabaseManagerTest, ShowsEveryOperationWithItsExplanation)
{
    TFDatabaseManager manager(&m_data, nullptr, nullptr);
    EXPECT_EQ(manager.windowTitle(), QStringLiteral("Database Manager"));
    EXPECT_EQ(manager.Label1->text(),
              QStringLiteral("Welcome to the Database Manager\nPlease select the "
                             "database operation you want to perform"));
    EXPECT_TRUE(manager.Label1->font().bold());
    // Each row pairs a button and its caption with the label and its text, plus whether the button
    // starts enabled. Only Pack/Repair and Export start enabled.
    const std::tuple<QPushButton *, QString, QLabel *, QString, bool> rows[] = {
        {manager.Btn_PackRepair, QStringLiteral("&Pack/Repair"), manager.Label_Packup,
         QStringLiteral("Cleans up your database and check for errors.  Any previously deleted records will "
                        "be purged, saving disk space."),
         true},
        {manager.Btn_Backup, QStringLiteral("&Backup"), manager.Label_Backup,
         QStringLiteral("Saves your database files for installation of your data onto another computer, or "
                        "for recovery in case of catastrophic database or disk failure."),
         false},
        {manager.Btn_Restore, QStringLiteral("&Restore"), manager.Label_Restore,
         QStringLiteral("Replaces your database with a database from a backup.  Use to install a database "
                        "from another computer or to recover from a catastrophic database or disk failure."),
         false},
        {manager.Btn_Merge, QStringLiteral("&Merge"), manager.Label_Merge,
         QStringLiteral("Merges records from another database into your database.  This will preserve any "
                        "existing records you might already have."),
         false},
        {manager.Btn_MergeV2, QStringLiteral("Merge V&2"), manager.Label_MergeV2,
         QStringLiteral("Converts and merges records from a database backup that was made with CorvanePI "
                        "Version 2.x.  Existing database records will be preserved."),
         false},
        {manager.Btn_Export, QStringLiteral("E&xport"), manager.Label2,
         QStringLiteral("Allows selection of various database fields to be exported to a tab delimited text "
                        "file that can then be imported into other applications."),
         true},
    };
    for (const auto &[button, caption, label, explanation, enabled] : rows) {
        EXPECT_EQ(button->text(), caption);
        EXPECT_EQ(label->text(), explanation);
        EXPECT_EQ(button->isEnabled(), enabled) << qPrintable(caption);
    }
    {
        FakeGuide guide;
        FakeDesktop desktop;
        manager.Btn_Help->click();
        ASSERT_EQ(desktop.urls.size(), 1);
        EXPECT_EQ(desktop.urls[0].fragment(), QStringLiteral("DatabaseManager"));
    }
    // reloadNeeded starts false and becomes true once Merge has run.
    EXPECT_FALSE(manager.reloadNeeded());
    manager.show();
    // The short wait lets the shown window lay out before it is grabbed.
    QTest::qWait(1);
    if (!qEnvironmentVariableIsEmpty("CPI_SCREENSHOT_DIR"))
        manager.grab().save(qEnvironmentVariable("CPI_SCREENSHOT_DIR")
                            + QStringLiteral("/TFDatabaseManager.png"));
    // Installing a merge dialog is what enables the Merge button.
    manager.setMergeDialog([](QWidget *) {});
    EXPECT_TRUE(manager.Btn_Merge->isEnabled());
    manager.Btn_Merge->click();
    EXPECT_TRUE(manager.reloadNeeded());
}

TEST_F(DatabaseManagerTest, PackRepairAndExportOpenTheirWindows)
{
    auto w = startWithReport(QStringLiteral("100"), smith);
    QAction *command = w->action(QStringLiteral("Menu_DatabaseManager"));
    ASSERT_TRUE(command->isEnabled());
    EXPECT_EQ(command->statusTip(), QStringLiteral("Database functions: Backup, Restore, Pack, etc."));
    ScriptedResponder responder;
    // The manager reappears after each inner window closes, so it is named once per return:
    // export, then pack, then close.
    ModalScript script({
        {QStringLiteral("TFDatabaseManager"), [](QWidget *m) { clickButton(m, "Btn_Export"); }},
        {QStringLiteral("TFExportFields"), reject},
        {QStringLiteral("TFDatabaseManager"), [](QWidget *m) { clickButton(m, "Btn_PackRepair"); }},
        {QStringLiteral("TFPackDB"),
         [](QWidget *window) {
             // Started, then closed once the run has ended.
             auto *pack = static_cast<TFPackDB *>(window);
             clickButton(pack, "Btn_Start");
             // The watch timer belongs to the pack window and polls every 20 ms. It clicks Close
             // only once the run has stopped and reports completion.
             auto *watch = new QTimer(pack);
             QObject::connect(watch, &QTimer::timeout, pack, [pack] {
                 if (!pack->isRunning() && pack->completed())
                     pack->Btn_Close->click();
             });
             watch->start(20);
         }},
        {QStringLiteral("TFDatabaseManager"), reject},
    });
    // trigger() returns only after the manager's modal loop ends, so the script has already played
    // out by the next line.
    command->trigger();
    EXPECT_TRUE(script.done()) << qPrintable(script.seen().join(u' '));
    EXPECT_TRUE(responder.shown().empty());
    EXPECT_EQ(w->workspace()->session()->currentReportNumber().trimmed(), QStringLiteral("100"));
    EXPECT_TRUE(m_data.DSet_PropDB.isOpen());
}

// The Part's cases: a backup asks nothing and reloads nothing; a restore
// window opened and cancelled reloads every list in order.
TEST_F(DatabaseManagerTest, OnlyRestoreAndMergeReloadTheLists)
{
    auto w = startWithReport(QStringLiteral("100"), smith);
    recordReloads(*w);
    installRestore(*w, [this] {
        XbTable &pulldowns = m_data.DSet_PullDowns;
        // The guard keeps the pulldown table open for the scope while the new row is added.
        TMData::OpenGuard open(m_data, pulldowns);
        // The new Cities row "Zanzibar" is committed inside the restore hook.
        XbRecordEdit record(pulldowns, XbRecordEdit::NewRecord);
        pulldowns.setText(QStringLiteral("Parent"), PulldownLists::Cities);
        pulldowns.setText(QStringLiteral("Desc"), QStringLiteral("Zanzibar"));
        record.commit();
    });
    ScriptedResponder responder;
    {
        ModalScript script({
            {QStringLiteral("TFDatabaseManager"), [](QWidget *m) { clickButton(m, "Btn_Backup"); }},
            {QStringLiteral("TFBackupDB"), reject},
            {QStringLiteral("TFDatabaseManager"), reject},
        });
        w->Menu_DatabaseManagerClick();
        EXPECT_TRUE(script.done());
    }
    EXPECT_EQ(m_backups, 1);
    // A backup triggers no reload at all.
    EXPECT_TRUE(m_reloads.isEmpty());
    EXPECT_TRUE(responder.shown().empty());
    EXPECT_EQ(w->workspace()->session()->currentReportNumber().trimmed(), QStringLiteral("100"));

    {
        ModalScript script({
            {QStringLiteral("TFDatabaseManager"), [](QWidget *m) { clickButton(m, "Btn_Restore"); }},
            {QStringLiteral("TFRestoreDB"), reject},
            {QStringLiteral("TFDatabaseManager"), reject},
        });
        w->Menu_DatabaseManagerClick();
        EXPECT_TRUE(script.done());
    }
    EXPECT_EQ(m_restores, 1);
    // A restore reloads the four lists in order. The real pulldown step makes the new city visible
    // in the workspace.
    EXPECT_EQ(m_reloads, QList<int>({0, 1, 2, 3}));
    EXPECT_TRUE(
        w->workspace()->pulldowns().items(PulldownLists::Cities).contains(QStringLiteral("Zanzibar")));
    EXPECT_TRUE(responder.shown().empty());
    EXPECT_EQ(w->workspace()->session()->currentReportNumber().trimmed(), QStringLiteral("100"));
}

TEST_F(DatabaseManagerTest, AReportGoneAfterARestoreIsNamedAndTheReportsWindowOpens)
{
    auto w = startWithReport(QStringLiteral("100"), smith);
    installRestore(*w, [this] {
        XbTable &t = m_data.DSet_PropDB;
        t.setIndexTag(QStringLiteral("REPORTNO"));
        // The key is padded and uppercased to match the REPORTNO index before report 100 is
        // deleted.
        ASSERT_TRUE(t.findKey(padded(QStringLiteral("100")).toUpper()));
        t.deleteRecord();
    });
    ScriptedResponder responder;
    // After the manager closes, the reports window FReportFolders opens because the current report
    // is gone.
    ModalScript script({
        {QStringLiteral("TFDatabaseManager"), [](QWidget *m) { clickButton(m, "Btn_Restore"); }},
        {QStringLiteral("TFRestoreDB"), reject},
        {QStringLiteral("TFDatabaseManager"), reject},
        {QStringLiteral("FReportFolders"), reject},
    });
    w->Menu_DatabaseManagerClick();
    EXPECT_TRUE(script.done());
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].kind, MessageService::Information);
    EXPECT_EQ(
        responder.shown()[0].text,
        QStringLiteral("The report you last accessed, 100, cannot be located.  You will need to select or "
                       "create a new report."));
    EXPECT_FALSE(w->workspace()->session()->isReportOpen());
}

TEST_F(DatabaseManagerTest, WithoutAReportNoMessageButTheReportsWindowOpens)
{
    auto w = startWindow();
    ASSERT_FALSE(w->workspace()->session()->isReportOpen());
    ScriptedResponder responder;
    // Closing the manager with no report open still leads to the reports window, but without the
    // message.
    ModalScript script({
        {QStringLiteral("TFDatabaseManager"), reject},
        {QStringLiteral("FReportFolders"), reject},
    });
    w->Menu_DatabaseManagerClick();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(responder.shown().empty());
}

TEST_F(DatabaseManagerTest, CancelAtTheSaveQuestionShowsNoManager)
{
    auto w = startWithReport(QStringLiteral("100"), smith);
    w->workspace()->session()->SetModified(true);
    ScriptedResponder responder({MessageService::Cancel});
    // The manager is never shown after Cancel, so this lone step stays pending and done() is
    // false.
    ModalScript script({{QStringLiteral("TFDatabaseManager"), reject}});
    w->Menu_DatabaseManagerClick();
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].kind, MessageService::Warning);
    EXPECT_EQ(responder.shown()[0].text,
              QStringLiteral("You have made changes to your data.  These changes must be saved or discarded "
                             "before performing any database operation.  Do you want to save your changes?"));
    EXPECT_FALSE(script.done());
    // The report stays modified and open, since neither saving nor discarding happened.
    EXPECT_TRUE(w->workspace()->session()->isModified());
    EXPECT_EQ(w->workspace()->session()->currentReportNumber().trimmed(), QStringLiteral("100"));
}

} // namespace
