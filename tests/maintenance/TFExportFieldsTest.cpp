// "Export Database Data", offscreen: the list, the export button's rule, the
// overwrite question, the remembered choices.

#include "TFExportFields.h"
#include "AppSettings.h"
#include "DataExport.h"
#include "FakeDesktop.h"
#include "MaintenanceFixture.h"
#include "ScriptedResponder.h"
#include "SecretStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

// Fixture over MaintenanceTest that gives each test the dialog helpers below; the data, settings
// and temporary folder come from the base fixture.
class TFExportFieldsTest : public MaintenanceTest
{
protected:
    // Shows the dialog and lets the event loop run briefly, so events queued by showing are
    // handled before the test reads the widgets.
    void show(TFExportFields &dialog)
    {
        dialog.show();
        QTest::qWait(1);
    }
    // Gives "<missing>" when the file cannot be opened, so a missing file fails a comparison
    // instead of matching an empty expected value.
    static QByteArray fileBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Items are counted from 1 here, so tick(dialog, 6) checks list index 5.
    static void tick(TFExportFields &dialog, int item)
    {
        dialog.CheckList_Fields->item(item - 1)->setCheckState(Qt::Checked);
    }
};

// A fresh dialog lists every export item unchecked, opens help at the "Export" fragment, and
// enables export only for a file name in a folder that exists.
TEST_F(TFExportFieldsTest, ShowsTheItemsAndEnablesExportForANameInAnExistingFolder)
{
    TFExportFields dialog(&data(), m_run->settings());
    show(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Export Database Data"));
    {
        // The fake guide and desktop live only in this block, so the help click is captured
        // without leaving anything installed for the rest of the test.
        FakeGuide guide;
        FakeDesktop desktop;
        dialog.Btn_Help->click();
        ASSERT_EQ(desktop.urls.size(), 1);
        EXPECT_EQ(desktop.urls[0].fragment(), QStringLiteral("Export"));
    }
    // The list must match DataExport::items() one to one, in order and by caption.
    ASSERT_EQ(dialog.CheckList_Fields->count(), 63);
    for (int i = 0; i < 63; ++i) {
        EXPECT_EQ(dialog.CheckList_Fields->item(i)->text(), DataExport::items().at(i).caption);
        EXPECT_EQ(dialog.CheckList_Fields->item(i)->checkState(), Qt::Unchecked) << i;
    }
    EXPECT_EQ(dialog.Label2->text(),
              QStringLiteral("Path and Filename to export field data into (Example: c:\\clients.txt):"));
    EXPECT_EQ(dialog.Btn_ExportData->text(),
              QStringLiteral("Click this button to Export the data to the Tab Delimited text file"));
    EXPECT_FALSE(dialog.Btn_ExportData->isEnabled());
    EXPECT_FALSE(dialog.ProgressBar1->isVisible());
    EXPECT_TRUE(dialog.Edit_ExportFile->text().isEmpty());

    const QString folder = m_dir.path();
    // Each name is paired with whether export should then be enabled: a file in the temporary
    // folder, written with either separator, passes; a bare folder, a file in a folder that does
    // not exist, or nothing at all does not.
    const std::pair<QString, bool> names[] = {
        {folder + QStringLiteral("/clients.txt"), true},
        {QDir::toNativeSeparators(folder + QStringLiteral("/clients.txt")), true},
        {folder + QStringLiteral("/"), false},
        {folder + QStringLiteral("/missing/clients.txt"), false},
        {QString(), false},
    };
    for (const auto &[name, enabled] : names) {
        // Clearing before typing makes each case start from an empty field, and keyClicks changes
        // the text key by key as a user would.
        dialog.Edit_ExportFile->clear();
        QTest::keyClicks(dialog.Edit_ExportFile, name);
        EXPECT_EQ(dialog.Btn_ExportData->isEnabled(), enabled) << qPrintable(name);
    }

    dialog.Btn_SelectAll->click();
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(dialog.CheckList_Fields->item(i)->checkState(), Qt::Checked) << i;
    dialog.Btn_SelectNone->click();
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(dialog.CheckList_Fields->item(i)->checkState(), Qt::Unchecked) << i;
}

// Answering No to the overwrite question leaves the file and the settings alone; Yes writes the
// ticked fields and remembers the choices; a later failed export keeps what was remembered.
TEST_F(TFExportFieldsTest, OverwritingAsksAndTheChoicesAreRememberedOnlyAfterSuccess)
{
    m_run->addReport(QStringLiteral("7"));
    const QString path = m_dir.filePath(QStringLiteral("clients.txt"));
    {
        // A file already at the target path is what makes the dialog ask before overwriting.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
    }
    {
        TFExportFields dialog(&data(), m_run->settings());
        show(dialog);
        tick(dialog, 1);
        tick(dialog, 6);
        QTest::keyClicks(dialog.Edit_ExportFile, path);

        ScriptedResponder no({MessageService::No});
        dialog.Btn_ExportData->click();
        ASSERT_EQ(no.shown().size(), 1u);
        EXPECT_EQ(no.shown()[0].kind, MessageService::Confirmation);
        EXPECT_EQ(no.shown()[0].text, QStringLiteral("Export file already exists, overwrite?"));
        EXPECT_EQ(fileBytes(path), QByteArray("old\r\n"));
        EXPECT_TRUE(m_run->settings()->lastDataExportFile().isEmpty());

        // Yes answers the overwrite question and Ok dismisses the completion message, so two
        // messages are expected.
        ScriptedResponder yes({MessageService::Yes, MessageService::Ok});
        dialog.Btn_ExportData->click();
        ASSERT_EQ(yes.shown().size(), 2u);
        EXPECT_EQ(yes.shown()[1].kind, MessageService::Information);
        EXPECT_EQ(yes.shown()[1].text, QStringLiteral("Export completed"));
        // With items 1 and 6 ticked, the record gives one tab-separated line, ended by CRLF.
        EXPECT_EQ(fileBytes(path), QByteArray("7\tSmith\r\n"));
        EXPECT_FALSE(dialog.ProgressBar1->isVisible());
        EXPECT_EQ(m_run->settings()->lastDataExportFile(), path);
        keepScreenshot(&dialog, QStringLiteral("TFExportFields"));
    }

    // A failed export keeps what was remembered.
    {
        // A new dialog on the same settings starts with the remembered path in the field.
        TFExportFields dialog(&data(), m_run->settings());
        show(dialog);
        EXPECT_EQ(dialog.Edit_ExportFile->text(), path);
        tick(dialog, 2);
        const QString folder = m_dir.filePath(QStringLiteral("locked"));
        // mkpath makes "out.txt" a folder, so the path exists and prompts the overwrite question,
        // but no file can be written there, so the export fails.
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/out.txt")));
        dialog.Edit_ExportFile->setText(folder + QStringLiteral("/out.txt"));
        ScriptedResponder answers({MessageService::Yes, MessageService::Ok});
        dialog.Btn_ExportData->click();
        ASSERT_EQ(answers.shown().size(), 2u);
        EXPECT_EQ(answers.shown()[1].kind, MessageService::Error);
        EXPECT_TRUE(answers.shown()[1].text.contains(QStringLiteral("out.txt")))
            << qPrintable(answers.shown()[1].text);
        // The remembered path is unchanged, and the tick of item 2 is not stored either, as the
        // final check of ticks 0 and 5 shows.
        EXPECT_EQ(m_run->settings()->lastDataExportFile(), path);
    }

    // The next showing, as after a restart, has the file and the ticks.
    SecretStore secrets;
    // A new AppSettings over the same workspace store reads the choices back as a restart would.
    AppSettings again(m_run->workspace.store(), &secrets, AppSettings::Environment());
    TFExportFields dialog(&data(), &again);
    show(dialog);
    EXPECT_EQ(dialog.Edit_ExportFile->text(), path);
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(dialog.CheckList_Fields->item(i)->checkState() == Qt::Checked, i == 0 || i == 5) << i;
}

} // namespace
