// The Pack and Repair window in auto-start mode, offscreen.

#include "TFPackDB.h"
#include "FakeDesktop.h"
#include "MaintenanceFixture.h"
#include "ScriptedResponder.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

using TFPackDBTest = MaintenanceTest;

// With auto-start, exec() runs the pack and repair and ends Accepted; the table that was open
// beforehand is open again afterwards, the recommendation flag is cleared, and no message is
// shown.
TEST_F(TFPackDBTest, AutoStartRunsClosesWithOkAndReopensTheTablesItFoundOpen)
{
    m_run->addReport(QStringLiteral("100"));
    ASSERT_TRUE(data().DSet_PropDB.isOpen());
    ScriptedResponder responder;
    TFPackDB dialog(&data(), m_run->settings(), m_run->workspace.globalSettings());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Pack and Repair Database Tables"));
    // Abort stays disabled until a run has begun.
    EXPECT_FALSE(dialog.Btn_Abort->isEnabled());
    {
        FakeGuide guide;
        FakeDesktop desktop;
        dialog.Btn_Help->click();
        ASSERT_EQ(desktop.urls.size(), 1);
        EXPECT_EQ(desktop.urls[0].fragment(), QStringLiteral("PackRepair"));
    }
    EXPECT_FALSE(dialog.CBox_RewriteMemos->isChecked());
    EXPECT_FALSE(dialog.CBox_DeleteUnusedImages->isChecked());
    dialog.setAutoStart(true);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);

    EXPECT_TRUE(dialog.completed());
    EXPECT_TRUE(dialog.Memo_RepairHistory->toPlainText().endsWith(QStringLiteral("Process Completed")));
    EXPECT_EQ(dialog.Label_Table->text(), QStringLiteral("Process Completed"));
    EXPECT_FALSE(dialog.Btn_Start->isEnabled());
    EXPECT_TRUE(dialog.Btn_Close->isEnabled());
    // DSet_PropDB was open when the dialog was built, so the run reopens it.
    EXPECT_TRUE(data().DSet_PropDB.isOpen());
    EXPECT_FALSE(m_run->workspace.globalSettings()->recommendPackAndRepair());
    EXPECT_TRUE(responder.shown().empty());
}

// A memo damaged on disk makes the run ask once whether to repair; the answer Yes is logged as "
// >> Repaired." and the run still completes.
TEST_F(TFPackDBTest, ARepairIsAskedAndLogged)
{
    m_run->addReport(QStringLiteral("100"));
    const int memo = firstMemo(data().DSet_PropDB);
    // The memo text is set to the same marker that damageMemo then looks for in the closed DBF
    // file.
    setReportMemo(QStringLiteral("100"), memo, "DAMAGED-IN-WINDOW");
    // Closing every table first means the file is damaged only while nothing holds it open.
    data().CloseAllTables();
    damageMemo(folders().inspectorDatabaseDir(), QStringLiteral("DB_PIReports.DBF"), "DAMAGED-IN-WINDOW");

    ScriptedResponder responder({MessageService::Yes});
    TFPackDB dialog(&data(), m_run->settings(), m_run->workspace.globalSettings());
    dialog.show();
    // The start handler is called directly and the run is then polled, up to 3000 waits of 10 ms
    // (30 seconds), until completed() reports true.
    dialog.Btn_StartClick();
    for (int i = 0; i < 3000 && !dialog.completed(); ++i)
        QTest::qWait(10);
    ASSERT_TRUE(dialog.completed());
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].kind, MessageService::Confirmation);
    const QString log = dialog.Memo_RepairHistory->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral(" >> Repaired.\n"))) << qPrintable(log);
    EXPECT_TRUE(log.endsWith(QStringLiteral("Process Completed")));
    EXPECT_FALSE(dialog.Btn_Start->isEnabled());
    EXPECT_TRUE(dialog.Btn_Close->isEnabled());
    EXPECT_FALSE(dialog.Btn_Abort->isEnabled());
    keepScreenshot(&dialog, QStringLiteral("TFPackDB"));
    dialog.Btn_Close->click();
    // The tables were closed when the dialog started, so closing it leaves DSet_PropDB closed.
    EXPECT_FALSE(data().DSet_PropDB.isOpen());
}

// Tables the caller had closed are not reopened after an auto-started run.
TEST_F(TFPackDBTest, TablesClosedByTheCallerStayClosed)
{
    data().CloseAllTables();
    ScriptedResponder responder;
    TFPackDB dialog(&data(), m_run->settings(), m_run->workspace.globalSettings());
    dialog.setAutoStart(true);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(dialog.completed());
    EXPECT_FALSE(data().DSet_PropDB.isOpen());
}

// Ticking the rebuild box shows one information message; unticking it shows none, so the count
// stays at 1.
TEST_F(TFPackDBTest, TickingRebuildWarnsOfTheTimeItTakes)
{
    ScriptedResponder responder({MessageService::Ok});
    TFPackDB dialog(&data(), m_run->settings(), m_run->workspace.globalSettings());
    dialog.CBox_RewriteMemos->click();
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].kind, MessageService::Information);
    EXPECT_TRUE(responder.shown()[0].text.startsWith(QStringLiteral(
        "Using this option adds considerable processing time to the pack and repair operation.")));
    dialog.CBox_RewriteMemos->click();
    EXPECT_EQ(responder.shown().size(), 1u);
}

} // namespace
