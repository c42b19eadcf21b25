#include "AppSettings.h"
#include "GlobalSettings.h"
#include "MessageService.h"
#include "TFPropInspMain.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each case starts from an empty profile.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Corvane Computer Solutions, Inc."),
                  QStringLiteral("CorvanePI3"))
            .clear();
        m_sources.executableDir = m_dir.filePath(QStringLiteral("program"));
        m_sources.shellAppData = m_dir.filePath(QStringLiteral("appdata"));
        m_sources.personalFolder = m_dir.filePath(QStringLiteral("docs"));
        QDir().mkpath(m_sources.executableDir);
    }

    QString dataRoot() const { return m_dir.filePath(QStringLiteral("appdata/CorvanePI/")); }

    std::unique_ptr<TFPropInspMain> startWindow()
    {
        auto w = std::make_unique<TFPropInspMain>();
        w->setFolderSources(m_sources);
        w->show();
        for (int i = 0; i < 200 && !w->isStartupFinished() && !w->isTerminationRequested(); ++i)
            QTest::qWait(10);
        return w;
    }

    QSettings userSettings() const
    {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                         QStringLiteral("Corvane Computer Solutions, Inc."), QStringLiteral("CorvanePI3"));
    }

    QTemporaryDir m_dir;
    Folders::Sources m_sources;
};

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
    TFPropInspMain w;
    QStringList titles;
    const auto top = w.menuBar()->actions();
    for (const QAction *a : top)
        titles.append(a->text());
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&Goto", "&Setup", "&Tools", "&Help"}));

    const QMenu *file = top.at(0)->menu();
    EXPECT_EQ(menuTexts(file),
              QStringList({"Inspection Reports (&Open, Create, Search)...", "&Save Changes To Current Report",
                           "&Export Current Report...", "&Import Exported Reports...",
                           "Merge Exported Report With Current Report...", "&Database Manager...",
                           "Printer Se&tup...", "&Print/Create Report...", "E&xit"}));
    const QStringList edit = menuTexts(top.at(1)->menu());
    EXPECT_EQ(edit.first(), QStringLiteral("&Undo\tCtrl+Z"));
    for (const char *item : {"&Lock Selected Text\tCtrl+L", "&Unlock Selected Text\tCtrl+U", "Table Cell Align",
                             "C&opy To Summary Page\tShift+F4", "Insert/Toggle Comment Check&box\tF8",
                             "Toggle Tab Key &Mode\tF12", "Sa&ve As Prepared Comment...\tCtrl+F4",
                             "Insert &Image...\tF9", "&Edit Image\tShift+F9", "&Delete\tCtrl+Del"})
        EXPECT_TRUE(edit.contains(QLatin1String(item))) << item;
    EXPECT_EQ(menuTexts(top.at(3)->menu()),
              QStringList({"C&ompany Information...", "&Inspector", "&Preferences...", "&Spellcheck Options...",
                           "Pulldown Items...", "Linked To Summary Line Color..."}));
    EXPECT_EQ(menuTexts(top.at(4)->menu()),
              QStringList({"&Browse Prepared Comments/Templates...\tF4", "Auto&Paste Prepared Comment\tF2",
                           "&Use Related Comment Item", "&Spellcheck This Entry\tF5", "Spellcheck &All\tF6"}));
    EXPECT_EQ(menuTexts(top.at(5)->menu()).last(), QStringLiteral("&About..."));

    // Commands not built yet are disabled; Exit works.
    EXPECT_TRUE(w.action(QStringLiteral("Menu_Exit"))->isEnabled());
    EXPECT_FALSE(w.action(QStringLiteral("Menu_ClientInfo"))->isEnabled());
    EXPECT_FALSE(w.action(QStringLiteral("Menu_Print"))->isEnabled());
    EXPECT_FALSE(top.at(2)->menu()->isEnabled());
}

// From the first paint until a clean end the abnormal-end flag is set, so a
// crash in between is seen at the next start; a clean end restores it.
TEST_F(MainWindowTest, AbnormalEndIsSetWhileRunningAndClearedOnCleanExit)
{
    ScriptedResponder answers;
    auto w = startWindow();
    ASSERT_TRUE(w->isStartupFinished());
    EXPECT_FALSE(w->previousRunAbnormal());
    EXPECT_TRUE(GlobalSettings(dataRoot()).abnormalEnd());
    EXPECT_TRUE(w->findChild<QLabel *>(QStringLiteral("Label_NoReportOpen"))->isVisible());
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("Corvane Property Inspection Version ")));

    w->action(QStringLiteral("Menu_Exit"))->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(GlobalSettings(dataRoot()).abnormalEnd());
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_TRUE(userSettings().contains(QStringLiteral("Notes/TreeViewWidth")));
}

TEST_F(MainWindowTest, AfterACrashTheFlagStaysSet)
{
    GlobalSettings(dataRoot()).setAbnormalEnd(true);
    ScriptedResponder answers;
    auto w = startWindow();
    EXPECT_TRUE(w->previousRunAbnormal());
    w->close();
    EXPECT_TRUE(GlobalSettings(dataRoot()).abnormalEnd());
}

struct BackupCase
{
    int reportsSaved;
    bool asked;
};

class BackupQuestion : public MainWindowTest, public ::testing::WithParamInterface<BackupCase>
{
};

// Only multiples of three ask; No keeps the program open.
TEST_P(BackupQuestion, AskedOnMultiplesOfThree)
{
    userSettings().setValue(QStringLiteral("Notes/ClientsWithNewData"), GetParam().reportsSaved);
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
    EXPECT_EQ(answers.shown()[0].text,
              QStringLiteral("You have modified client records %1 times since your last backup.  Are you sure you "
                             "want to exit without backing up your database?")
                  .arg(GetParam().reportsSaved));
    EXPECT_TRUE(w->isVisible());
    w->close();
    EXPECT_FALSE(w->isVisible());
}

INSTANTIATE_TEST_SUITE_P(, BackupQuestion,
                         ::testing::Values(BackupCase{0, false}, BackupCase{1, false}, BackupCase{3, true},
                                           BackupCase{5, false}, BackupCase{6, true}));

// Abort at the old-database question ends the program without touching the
// user's settings.
TEST_F(MainWindowTest, AbortAtRelocationTerminatesWithoutWritingSettings)
{
    QDir().mkpath(m_sources.executableDir + QLatin1String("/Database"));
    ScriptedResponder answers({MessageService::Abort});
    auto w = startWindow();
    QTest::qWait(50);
    EXPECT_TRUE(w->isTerminationRequested());
    EXPECT_FALSE(w->isVisible());
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_TRUE(answers.shown()[0].text.startsWith(QStringLiteral("It appears you have upgraded from CorvanePI")));
    EXPECT_FALSE(userSettings().contains(QStringLiteral("Notes/TreeViewWidth")));
    EXPECT_TRUE(QFileInfo(m_sources.executableDir + QLatin1String("/Database")).isDir());
}

TEST_F(MainWindowTest, YesAtRelocationMovesTheDatabase)
{
    QDir().mkpath(m_sources.executableDir + QLatin1String("/Database/00001"));
    ScriptedResponder answers({MessageService::Yes});
    auto w = startWindow();
    EXPECT_TRUE(QFileInfo(dataRoot() + QLatin1String("Database/00001")).isDir());
    w->close();
}
