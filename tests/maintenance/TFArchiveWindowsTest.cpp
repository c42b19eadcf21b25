// Backup Database and Restore Database, offscreen, on the fixture data
// root: what they show, the questions they ask and the settings they
// write.  With CPI_SCREENSHOT_DIR set, each window is saved there mid-run.

#include "ArchiveFixture.h"
#include "DatabaseBackup.h"
#include "DatabaseRestore.h"
#include "FakeDesktop.h"
#include "RawZip.h"
#include "ScriptedResponder.h"
#include "TFBackupDB.h"
#include "TFRestoreDB.h"
#include "ZipArchive.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Saves the window and its progress window the first time both show.
template<typename Dialog>
void screenshotMidRun(Dialog *dialog, const QString &name)
{
    const QString folder = qEnvironmentVariable("CPI_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    auto *timer = new QTimer(dialog);
    QObject::connect(timer, &QTimer::timeout, dialog, [dialog, timer, folder, name] {
        QProgressDialog *progress = dialog->progressWindow();
        if (!progress || progress->value() < 1)
            return;
        dialog->grab().save(folder + QLatin1Char('/') + name + QLatin1String(".png"));
        progress->grab().save(folder + QLatin1Char('/') + name + QLatin1String("-progress.png"));
        timer->stop();
    });
    timer->start(5);
}

using TFBackupDBTest = ArchiveTest;

TEST_F(TFBackupDBTest, ShowsItsControlsAsTheyStartAndBacksUpTheTickedGroups)
{
    m_run->settings()->setClientsWithNewData(6);
    const QString archive = m_dir.filePath(QStringLiteral("docs/backup.zip"));
    m_run->settings()->setLastBackupFile(archive);
    TFBackupDB dialog(&data(), m_run->settings());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Backup Database"));
    EXPECT_EQ(QDir::fromNativeSeparators(dialog.Edit_BackupFile->text()), archive);
    for (QCheckBox *box :
         {dialog.CBox_PIReportsDB, dialog.CBox_Comments, dialog.CBox_CustomDict, dialog.CBox_Inspectors})
        EXPECT_TRUE(box->isChecked()) << qPrintable(box->text());
    EXPECT_EQ(dialog.CBox_PIReportsDB->toolTip(),
              QStringLiteral("Reports, Realtors, Agents, Services, Service History, Misc data"));
    EXPECT_EQ(dialog.CBox_Comments->toolTip(), QStringLiteral("Prepared Comments, Categories, Sections"));
    EXPECT_EQ(dialog.CBox_CustomDict->toolTip(), QStringLiteral("Custom spellcheck dictionary"));
    EXPECT_FALSE(dialog.ProgressBar1->isVisibleTo(&dialog));
    {
        FakeGuide guide;
        FakeDesktop desktop;
        dialog.Btn_Help->click();
        ASSERT_EQ(desktop.urls.size(), 1);
        EXPECT_EQ(desktop.urls[0].fragment(), QStringLiteral("Backup"));
    }
    dialog.show();
    screenshotMidRun(&dialog, QStringLiteral("TFBackupDB"));

    // The documents lie on the data root's drive: the same-drive question.
    // Return in the file box backs up (Alt+B is shared with Browse).
    ScriptedResponder responder({MessageService::Yes, MessageService::Ok});
    dialog.Edit_BackupFile->setFocus();
    QTest::keyClick(dialog.Edit_BackupFile, Qt::Key_Return);
    ASSERT_EQ(responder.shown().size(), 2u);
    EXPECT_TRUE(responder.shown()[0].text.startsWith(
        QStringLiteral("You are backing up your data to the same drive that contains your data (")));
    EXPECT_EQ(responder.shown()[1].kind, MessageService::Information);
    const int count = ZipArchive(archive, ZipArchive::ReadOnly).entries().size();
    EXPECT_EQ(responder.shown()[1].text,
              QStringLiteral("Backup completed.  Number of files backed up: ") + QString::number(count));
    EXPECT_EQ(m_run->settings()->notes().clientsWithNewData, 0);
    EXPECT_TRUE(dialog.clientsCountReset());
    EXPECT_FALSE(dialog.ProgressBar1->isVisibleTo(&dialog));
    for (QPushButton *b : {dialog.Btn_Backup, dialog.Btn_Close, dialog.Btn_Browse})
        EXPECT_TRUE(b->isEnabled());
}

TEST_F(TFBackupDBTest, DictionaryAloneLeavesTheCountAndAnOverwriteRefusedKeepsTheArchive)
{
    m_run->settings()->setClientsWithNewData(4);
    const QString archive = m_dir.filePath(QStringLiteral("docs/dictionary.zip"));
    TFBackupDB dialog(&data(), m_run->settings());
    dialog.Edit_BackupFile->setText(archive);
    for (QCheckBox *box : {dialog.CBox_PIReportsDB, dialog.CBox_Comments, dialog.CBox_Inspectors})
        box->setChecked(false);
    {
        ScriptedResponder responder({MessageService::Yes, MessageService::Ok});
        dialog.Btn_BackupClick();
        ASSERT_EQ(responder.shown().size(), 2u);
        EXPECT_EQ(responder.shown()[1].text,
                  QStringLiteral("Backup completed.  Number of files backed up: 3"));
    }
    EXPECT_EQ(m_run->settings()->notes().clientsWithNewData, 4);
    EXPECT_EQ(QDir::fromNativeSeparators(m_run->settings()->notes().lastBackupFile), archive);

    const QByteArray before = [&] {
        QFile f(archive);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    dialog.CBox_Inspectors->setChecked(true);
    ScriptedResponder responder({MessageService::Cancel});
    dialog.Btn_BackupClick();
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].text,
              QStringLiteral("Backup file specified already exists.  Are you sure want "
                             "to overwrite this archive?"));
    QFile after(archive);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(TFBackupDBTest, AFailedWriteSaysSoAndKeepsTheSettings)
{
    m_run->settings()->setClientsWithNewData(5);
    const QString previous = m_run->settings()->notes().lastBackupFile;
    TFBackupDB dialog(&data(), m_run->settings());
    // A folder that does not exist: the temporary file cannot be made.
    dialog.Edit_BackupFile->setText(m_dir.filePath(QStringLiteral("docs/missing/backup.zip")));
    ScriptedResponder responder({MessageService::Yes, MessageService::Ok});
    dialog.Btn_BackupClick();
    ASSERT_EQ(responder.shown().size(), 2u);
    EXPECT_EQ(responder.shown()[1].kind, MessageService::Error);
    EXPECT_TRUE(responder.shown()[1].text.startsWith(QStringLiteral("Error occurred during backup: ")));
    EXPECT_TRUE(responder.shown()[1].text.contains(QStringLiteral("backup.zip")));
    EXPECT_EQ(m_run->settings()->notes().clientsWithNewData, 5);
    EXPECT_EQ(m_run->settings()->notes().lastBackupFile, previous);
}

TEST(TFBackupDBRule, OnlyAFloppyDriveSpans)
{
    // Elsewhere than on Windows there are no drive letters, so nothing spans.
    EXPECT_FALSE(TFBackupDB::spansDisks(QStringLiteral("/media/usb/data.zip"), QStringLiteral("/home/u/")));
}

class TFRestoreDBTest : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        archive = m_dir.filePath(QStringLiteral("docs/backup.zip"));
        ASSERT_GT(DatabaseBackup(folders()).write(archive, ArchiveGroups::all()), 0);
        m_run->settings()->setLastBackupFile(archive);
    }
    QString archive;
};

TEST_F(TFRestoreDBTest, ShowsItsControlsAndEnablesRestoreForAnExistingFile)
{
    m_run->settings()->setBackupDBOnRestoreDatabase(false);
    TFRestoreDB dialog(&data(), m_run->settings());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Restore Database"));
    {
        FakeGuide guide;
        FakeDesktop desktop;
        dialog.Btn_Help->click();
        ASSERT_EQ(desktop.urls.size(), 1);
        EXPECT_EQ(desktop.urls[0].fragment(), QStringLiteral("Restore"));
    }
    EXPECT_TRUE(dialog.CBox_PIReportsDB->isChecked());
    EXPECT_TRUE(dialog.CBox_Comments->isChecked());
    EXPECT_TRUE(dialog.CBox_CustomDict->isChecked());
    EXPECT_FALSE(dialog.CBox_Inspectors->isChecked());
    EXPECT_FALSE(dialog.cbBackupDB->isChecked());
    EXPECT_EQ(dialog.cbBackupDB->text(), QStringLiteral("Backup current database in case of failure"));
    EXPECT_FALSE(dialog.LabelStatus->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.ProgressBar1->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.Btn_Restore->isEnabled());
    dialog.Edit_RestoreFile->setText(m_dir.filePath(QStringLiteral("docs/none.zip")));
    EXPECT_FALSE(dialog.Btn_Restore->isEnabled());
    dialog.Edit_RestoreFile->setText(archive);
    EXPECT_TRUE(dialog.Btn_Restore->isEnabled());
}

TEST_F(TFRestoreDBTest, RestoresTheTickedGroupsAndRemembersTheChoices)
{
    const QMap<QString, QByteArray> before = snapshot();
    changeEveryGroup();
    m_run->settings()->setLastBackupFile(QString());
    TFRestoreDB dialog(&data(), m_run->settings());
    dialog.Edit_RestoreFile->setText(archive);
    dialog.show();
    screenshotMidRun(&dialog, QStringLiteral("TFRestoreDB"));
    ScriptedResponder responder({MessageService::Yes, MessageService::Ok});
    dialog.Btn_Restore->click();
    ASSERT_EQ(responder.shown().size(), 2u);
    EXPECT_TRUE(responder.shown()[0].text.startsWith(
        QStringLiteral("You are about to restore selected database files from a previous backup.")));
    EXPECT_TRUE(responder.shown()[1].text.startsWith(QStringLiteral("Restore completed.  Number of files "
                                                                    "restored: ")));
    QMap<QString, QByteArray> after = snapshot();
    after.remove(QStringLiteral("cpi3_recover.zip"));
    EXPECT_EQ(after, before);
    EXPECT_EQ(QDir::fromNativeSeparators(m_run->settings()->notes().lastBackupFile), archive);
    EXPECT_TRUE(m_run->settings()->notes().backupDBOnRestoreDatabase);
    EXPECT_TRUE(data().DSet_PropDB.isOpen() || !dialog.isRunning());
    EXPECT_FALSE(stagingLeft());
}

TEST_F(TFRestoreDBTest, AFailureBeforeAnyChangeSaysTheDatabaseWasNotChanged)
{
    RawEntry evil;
    evil.name = "../evil.jpg";
    evil.data = "evil";
    const QString hostile = m_dir.filePath(QStringLiteral("docs/hostile.zip"));
    {
        QFile f(hostile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rawZip({evil}));
    }
    const QMap<QString, QByteArray> before = snapshot();
    TFRestoreDB dialog(&data(), m_run->settings());
    dialog.Edit_RestoreFile->setText(hostile);
    dialog.cbBackupDB->setChecked(false);
    ScriptedResponder responder({MessageService::Yes, MessageService::Ok});
    dialog.Btn_RestoreClick();
    ASSERT_EQ(responder.shown().size(), 2u);
    EXPECT_EQ(responder.shown()[1].kind, MessageService::Error);
    EXPECT_TRUE(responder.shown()[1].text.startsWith(QStringLiteral("Error during restore: ")));
    EXPECT_TRUE(responder.shown()[1].text.contains(QStringLiteral("../evil.jpg")));
    EXPECT_TRUE(responder.shown()[1].text.endsWith(QStringLiteral(".  Your database was not changed.")));
    EXPECT_EQ(snapshot(), before);
    // Not remembered: the restore did not succeed.
    EXPECT_TRUE(m_run->settings()->notes().backupDBOnRestoreDatabase);
}

struct ReplaceFailure
{
    const char *label;
    bool backupFirst;
    MessageService::Button answer;
    bool restored; // the groups are as before the restore
};

class TFRestoreDBFailure : public TFRestoreDBTest, public ::testing::WithParamInterface<ReplaceFailure>
{
};

// A failure while files are replaced: the recovery offer, as the recovery
// copy allows.
TEST_P(TFRestoreDBFailure, OffersTheRecoveryCopy)
{
    changeEveryGroup();
    const QStringList cdx = QDir(root + spacePath).entryList({QStringLiteral("DB_PullDowns2.cdx")});
    ASSERT_EQ(cdx.size(), 1);
    QFile::remove(root + spacePath + cdx[0]);
    put(spacePath + cdx[0] + QLatin1String("/blocker"), "in the way");
    QMap<QString, QByteArray> before = snapshot();
    TFRestoreDB dialog(&data(), m_run->settings());
    dialog.Edit_RestoreFile->setText(archive);
    dialog.cbBackupDB->setChecked(GetParam().backupFirst);
    ScriptedResponder responder({MessageService::Yes, GetParam().answer, MessageService::Ok});
    dialog.Btn_RestoreClick();
    ASSERT_GE(responder.shown().size(), 2u);
    const QString &offer = responder.shown()[1].text;
    EXPECT_TRUE(offer.startsWith(QStringLiteral("Error during restore: "))) << qPrintable(offer);
    EXPECT_TRUE(offer.contains(cdx[0])) << qPrintable(offer);
    if (!GetParam().backupFirst) {
        EXPECT_TRUE(offer.endsWith(QStringLiteral(".  A temporary copy of your database was not created; "
                                                  "therefore, recovery from that backup is not possible.")));
        EXPECT_EQ(responder.shown().size(), 2u);
    } else {
        EXPECT_TRUE(offer.endsWith(
            QStringLiteral(".  Do you want to recover using the temporary saved copy? (recommended)")));
        if (GetParam().answer == MessageService::Yes) {
            ASSERT_EQ(responder.shown().size(), 3u);
            EXPECT_TRUE(
                responder.shown()[2].text.startsWith(QStringLiteral("Recover completed.  Number of files "
                                                                    "recovered: ")));
        }
    }
    QMap<QString, QByteArray> after = snapshot();
    after.remove(QStringLiteral("cpi3_recover.zip"));
    before.remove(QStringLiteral("cpi3_recover.zip"));
    EXPECT_EQ(after == before, GetParam().restored);
    EXPECT_FALSE(stagingLeft());
}

INSTANTIATE_TEST_SUITE_P(
    , TFRestoreDBFailure,
    ::testing::Values(ReplaceFailure {"RecoveredWithYes", true, MessageService::Yes, true},
                      ReplaceFailure {"DeclinedWithNo", true, MessageService::No, false},
                      ReplaceFailure {"NoCopy", false, MessageService::Ok, false}),
    [](const ::testing::TestParamInfo<ReplaceFailure> &param) { return std::string(param.param.label); });

TEST_F(TFRestoreDBTest, AMultiDiskArchiveAsksForTheLastDiskThenSaysToJoinIt)
{
    const QString part = m_dir.filePath(QStringLiteral("docs/part.zip"));
    {
        QFile f(part);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        RawEntry e;
        e.name = "InspDct.txt";
        e.data = "x";
        f.write(QByteArray("PK\x07\x08", 4) + rawZip({e}));
    }
    TFRestoreDB dialog(&data(), m_run->settings());
    dialog.Edit_RestoreFile->setText(part);
    dialog.cbBackupDB->setChecked(false);
    {
        ScriptedResponder responder({MessageService::Yes, MessageService::Cancel});
        dialog.Btn_RestoreClick();
        ASSERT_EQ(responder.shown().size(), 2u);
        EXPECT_TRUE(responder.shown()[1].text.startsWith(QStringLiteral("The archive is part of a multi-disk "
                                                                        "archive.")));
    }
    ScriptedResponder responder({MessageService::Yes, MessageService::Ok, MessageService::Ok});
    dialog.Btn_RestoreClick();
    ASSERT_EQ(responder.shown().size(), 3u);
    EXPECT_TRUE(responder.shown()[2].text.contains(QStringLiteral("join its parts into one file first")));
    EXPECT_EQ(bytesOf(QStringLiteral("InspDct.txt")), QByteArray("porch\nsoffit\n"));
}

} // namespace
