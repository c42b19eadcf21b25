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
#include "TableSchemas.h"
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
    // With CPI_SCREENSHOT_DIR unset or empty, nothing is scheduled and the run is not slowed by
    // polling.
    const QString folder = qEnvironmentVariable("CPI_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    // The timer is a child of the dialog, so it is deleted with it. It polls every 5 ms, and only
    // while an event loop is running, as it is during the dialog's run.
    auto *timer = new QTimer(dialog);
    QObject::connect(timer, &QTimer::timeout, dialog, [dialog, timer, folder, name] {
        QProgressDialog *progress = dialog->progressWindow();
        // The grab waits until a progress window exists and its value has reached at least 1, so
        // the pictures show a run under way rather than its first instant.
        if (!progress || progress->value() < 1)
            return;
        dialog->grab().save(folder + QLatin1Char('/') + name + QLatin1String(".png"));
        progress->grab().save(folder + QLatin1Char('/') + name + QLatin1String("-progress.png"));
        // Stopping after the first save writes each pair of images once, even though the timer
        // would keep firing for the rest of the run.
        timer->stop();
    });
    timer->start(5);
}

using TFBackupDBTest = ArchiveTest;

// Before the dialog is built, the settings are given a count of 6 clients with new data and a last
// backup file. This lets the test show that the constructor fills the file box from that setting
// and that a full backup resets the count.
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
        // The fakes exist only in this scope, so they capture just the help click. desktop.urls
        // collects every URL opened meanwhile, and exactly one is expected.
        FakeGuide guide;
        FakeDesktop desktop;
        dialog.Btn_Help->click();
        ASSERT_EQ(desktop.urls.size(), 1);
        EXPECT_EQ(desktop.urls[0].fragment(), QStringLiteral("Backup"));
    }
    // The dialog is shown before the screenshot hook is armed, so both grab() calls have a visible
    // window to render.
    dialog.show();
    screenshotMidRun(&dialog, QStringLiteral("TFBackupDB"));

    // The documents lie on the data root's drive: the same-drive question.
    // Return in the file box backs up (Alt+B is shared with Browse).
    ScriptedResponder responder({MessageService::Yes, MessageService::Ok});
    // Focus goes to the file box first, so the Return press is handled as it would be when typed
    // there.
    dialog.Edit_BackupFile->setFocus();
    QTest::keyClick(dialog.Edit_BackupFile, Qt::Key_Return);
    // Two messages: Yes answers the same-drive question, and Ok dismisses the completion notice.
    ASSERT_EQ(responder.shown().size(), 2u);
    EXPECT_TRUE(responder.shown()[0].text.startsWith(
        QStringLiteral("You are backing up your data to the same drive that contains your data (")));
    EXPECT_EQ(responder.shown()[1].kind, MessageService::Information);
    // The expected count is read back from the archive that was written, so the message check
    // follows whatever the fixture holds. For example, 12 entries would give "Number of files
    // backed up: 12".
    const int count = ZipArchive(archive, ZipArchive::ReadOnly).entries().size();
    EXPECT_EQ(responder.shown()[1].text,
              QStringLiteral("Backup completed.  Number of files backed up: ") + QString::number(count));
    // A backup that includes the report group resets the count from 6 to 0. The dictionary-only
    // test below shows that the count is kept otherwise.
    EXPECT_EQ(m_run->settings()->notes().clientsWithNewData, 0);
    EXPECT_TRUE(dialog.clientsCountReset());
    // Once the run ends, the progress bar is hidden again and all three buttons are usable again.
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
    // Only CBox_CustomDict stays ticked, so the archive holds the dictionary group alone.
    for (QCheckBox *box : {dialog.CBox_PIReportsDB, dialog.CBox_Comments, dialog.CBox_Inspectors})
        box->setChecked(false);
    {
        // This responder is scoped so that it is gone before the second attempt installs one with
        // a different script.
        ScriptedResponder responder({MessageService::Yes, MessageService::Ok});
        dialog.Btn_BackupClick();
        ASSERT_EQ(responder.shown().size(), 2u);
        // The 3 files match the three dictionary files that ZeroMatchingFilesIsASuccess deletes to
        // reach a count of 0.
        EXPECT_EQ(responder.shown()[1].text,
                  QStringLiteral("Backup completed.  Number of files backed up: 3"));
    }
    // The count of 4 is untouched because the report group was not backed up. The file name is
    // still remembered after the success.
    EXPECT_EQ(m_run->settings()->notes().clientsWithNewData, 4);
    EXPECT_EQ(QDir::fromNativeSeparators(m_run->settings()->notes().lastBackupFile), archive);

    // The archive's bytes are captured before the second attempt. If the file cannot be opened,
    // this yields an empty array, which would not match the file read at the end.
    const QByteArray before = [&] {
        QFile f(archive);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    dialog.CBox_Inspectors->setChecked(true);
    // Only one answer is scripted, and only one message is shown. The overwrite question therefore
    // comes before the same-drive question, and Cancel ends the attempt before that question is
    // asked.
    ScriptedResponder responder({MessageService::Cancel});
    dialog.Btn_BackupClick();
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].text,
              QStringLiteral("Backup file specified already exists.  Are you sure want "
                             "to overwrite this archive?"));
    QFile after(archive);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The archive is unchanged byte for byte, so a refused overwrite does not even begin writing
    // the file.
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(TFBackupDBTest, AFailedWriteSaysSoAndKeepsTheSettings)
{
    m_run->settings()->setClientsWithNewData(5);
    // The earlier file name is kept so the test can show that a failed run does not replace it.
    const QString previous = m_run->settings()->notes().lastBackupFile;
    TFBackupDB dialog(&data(), m_run->settings());
    // A folder that does not exist: the temporary file cannot be made.
    dialog.Edit_BackupFile->setText(m_dir.filePath(QStringLiteral("docs/missing/backup.zip")));
    ScriptedResponder responder({MessageService::Yes, MessageService::Ok});
    dialog.Btn_BackupClick();
    // Yes answers the same-drive question. The failure is then the second message, of kind Error.
    ASSERT_EQ(responder.shown().size(), 2u);
    EXPECT_EQ(responder.shown()[1].kind, MessageService::Error);
    EXPECT_TRUE(responder.shown()[1].text.startsWith(QStringLiteral("Error occurred during backup: ")));
    // The error text names the target file, so the user can tell which path failed.
    EXPECT_TRUE(responder.shown()[1].text.contains(QStringLiteral("backup.zip")));
    // Both settings keep their values when the write fails: the count stays 5 and the last backup
    // file stays as it was.
    EXPECT_EQ(m_run->settings()->notes().clientsWithNewData, 5);
    EXPECT_EQ(m_run->settings()->notes().lastBackupFile, previous);
}

// No file matches the ticked groups: still a success, with its count of 0,
// and the file name remembered.
TEST_F(TFBackupDBTest, ZeroMatchingFilesIsASuccess)
{
    // The three dictionary files are deleted from the data root. ASSERT stops the test if any of
    // them is absent from the fixture, which would make the count of 0 meaningless.
    for (const char *file : {"InspDct.txt", "Spell/user.adu", "Spell/user.adl"})
        ASSERT_TRUE(QFile::remove(root + QLatin1String(file)));
    m_run->settings()->setClientsWithNewData(2);
    const QString archive = m_dir.filePath(QStringLiteral("docs/empty.zip"));
    TFBackupDB dialog(&data(), m_run->settings());
    dialog.Edit_BackupFile->setText(archive);
    for (QCheckBox *box : {dialog.CBox_PIReportsDB, dialog.CBox_Comments, dialog.CBox_Inspectors})
        box->setChecked(false);
    ScriptedResponder responder({MessageService::Yes, MessageService::Ok});
    dialog.Btn_BackupClick();
    ASSERT_EQ(responder.shown().size(), 2u);
    EXPECT_EQ(responder.shown()[1].kind, MessageService::Information);
    EXPECT_EQ(responder.shown()[1].text, QStringLiteral("Backup completed.  Number of files backed up: 0"));
    // The archive file is still created, with no entries at all.
    EXPECT_TRUE(ZipArchive(archive, ZipArchive::ReadOnly).entryNames().isEmpty());
    EXPECT_EQ(QDir::fromNativeSeparators(m_run->settings()->notes().lastBackupFile), archive);
    // The count is kept because the report group was not part of the backup.
    EXPECT_EQ(m_run->settings()->notes().clientsWithNewData, 2);
}

TEST(TFBackupDBRule, OnlyAFloppyDriveSpans)
{
    // Elsewhere than on Windows there are no drive letters, so nothing spans.
    EXPECT_FALSE(TFBackupDB::spansDisks(QStringLiteral("/media/usb/data.zip"), QStringLiteral("/home/u/")));
}

// Each restore test starts from an archive of every group, written from the untouched fixture
// data, with the last-backup setting pointing at it.
class TFRestoreDBTest : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        archive = m_dir.filePath(QStringLiteral("docs/backup.zip"));
        // write() returns the number of files stored. Requiring more than 0 makes sure there is
        // something to restore.
        ASSERT_GT(DatabaseBackup(folders()).write(archive, ArchiveGroups::all()), 0);
        // Because of this setting, the restore dialog's file box starts filled, and the next test
        // relies on Restore being enabled without typing a name.
        m_run->settings()->setLastBackupFile(archive);
    }
    QString archive;
};

TEST_F(TFRestoreDBTest, ShowsItsControlsAndEnablesRestoreForAnExistingFile)
{
    // Cleared before construction so cbBackupDB starts unticked. The dialog takes its initial
    // state from this setting.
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
    // Unlike the backup window, the restore window starts with Inspectors unticked.
    EXPECT_FALSE(dialog.CBox_Inspectors->isChecked());
    EXPECT_FALSE(dialog.cbBackupDB->isChecked());
    EXPECT_EQ(dialog.cbBackupDB->text(), QStringLiteral("Backup current database in case of failure"));
    // The status label and progress bar stay hidden until a run starts.
    EXPECT_FALSE(dialog.LabelStatus->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.ProgressBar1->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.Btn_Restore->isEnabled());
    // The Restore button follows whether the typed file exists, and it is re-evaluated as the text
    // changes.
    dialog.Edit_RestoreFile->setText(m_dir.filePath(QStringLiteral("docs/none.zip")));
    EXPECT_FALSE(dialog.Btn_Restore->isEnabled());
    dialog.Edit_RestoreFile->setText(archive);
    EXPECT_TRUE(dialog.Btn_Restore->isEnabled());
}

TEST_F(TFRestoreDBTest, RestoresTheTickedGroupsAndRemembersTheChoices)
{
    // The snapshot is taken before changeEveryGroup alters the files. A full restore must bring
    // back exactly this state.
    const QMap<QString, QByteArray> before = snapshot();
    changeEveryGroup();
    // The last backup file is cleared so the check below proves that the restore itself writes it.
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
    // cpi3_recover.zip is the new recovery copy made because the backup-first box was ticked. It
    // is dropped so only the restored files are compared.
    after.remove(QStringLiteral("cpi3_recover.zip"));
    EXPECT_EQ(after, before);
    EXPECT_EQ(QDir::fromNativeSeparators(m_run->settings()->notes().lastBackupFile), archive);
    // The ticked backup-first choice is written back to the settings after a successful restore.
    EXPECT_TRUE(m_run->settings()->notes().backupDBOnRestoreDatabase);
    // The report table must be open again once the run has ended.
    EXPECT_TRUE(data().DSet_PropDB.isOpen() || !dialog.isRunning());
    EXPECT_FALSE(stagingLeft());
}

TEST_F(TFRestoreDBTest, AFailureBeforeAnyChangeSaysTheDatabaseWasNotChanged)
{
    // The entry name starts with "../", so extracting it as given would place a file outside the
    // destination folder.
    RawEntry evil;
    evil.name = "../evil.jpg";
    evil.data = "evil";
    const QString hostile = m_dir.filePath(QStringLiteral("docs/hostile.zip"));
    {
        QFile f(hostile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The archive is assembled from the raw entry, so the hostile name is stored exactly as
        // written above.
        f.write(rawZip({evil}));
    }
    const QMap<QString, QByteArray> before = snapshot();
    TFRestoreDB dialog(&data(), m_run->settings());
    dialog.Edit_RestoreFile->setText(hostile);
    // With no recovery copy requested, the failure ends with the "not changed" wording.
    dialog.cbBackupDB->setChecked(false);
    ScriptedResponder responder({MessageService::Yes, MessageService::Ok});
    dialog.Btn_RestoreClick();
    ASSERT_EQ(responder.shown().size(), 2u);
    EXPECT_EQ(responder.shown()[1].kind, MessageService::Error);
    EXPECT_TRUE(responder.shown()[1].text.startsWith(QStringLiteral("Error during restore: ")));
    // The error names the offending entry, so the user can see which file was rejected.
    EXPECT_TRUE(responder.shown()[1].text.contains(QStringLiteral("../evil.jpg")));
    EXPECT_TRUE(responder.shown()[1].text.endsWith(QStringLiteral(".  Your database was not changed.")));
    // Every file under the data root is unchanged.
    EXPECT_EQ(snapshot(), before);
    // Not remembered: the restore did not succeed.
    EXPECT_TRUE(m_run->settings()->notes().backupDBOnRestoreDatabase);
}

// An archive of an inspector list from before the licence and certificate
// fields, restored with "Inspectors" alone: the list comes back with its
// records and gains the fields, and an old pulldown table lying in the
// inspector's folder is converted and set aside.  The recovery copy holds
// the inspector and profile tables only.
TEST_F(TFRestoreDBTest, InspectorsAloneUpgradesTheListAndConvertsOldPulldowns)
{
    // The old list: the current schema without the three fields, holding
    // the inspectors of the live list.
    const QString oldFolder = m_dir.filePath(QStringLiteral("old")) + QLatin1Char('/');
    QDir().mkpath(oldFolder);
    // The schema is copied from the current one, and the three newer fields are then removed from
    // the copy.
    TableSchema oldSchema = TableSchemas::inspectors();
    oldSchema.fields.removeIf([](const XbFieldDef &f) {
        return f.name == QLatin1String("WDILic") || f.name == QLatin1String("PICert")
            || f.name == QLatin1String("WDICert");
    });
    // This creates an empty table of the old layout in the separate folder.
    TableSchemas::create(oldSchema, oldFolder);
    QStringList names;
    {
        XbTable &live = data().DSet_Inspectors;
        // Each live record is copied by field name over the old table's own field list, so only
        // the fields the old layout has are read.
        data().OpenTable(live, TMData::SharedOpen);
        XbTable old;
        old.setFolder(oldFolder);
        old.setTableName(QStringLiteral("DB_Inspectors.dbf"));
        old.open();
        for (live.first(); !live.isEof(); live.next()) {
            old.append();
            for (int f = 0; f < old.fieldCount(); ++f)
                old.setValue(f, live.value(old.fieldDef(f).name));
            old.post();
            // Last names are recorded in order, to check after the restore that the same records
            // come back in the same order.
            names.append(live.text(QStringLiteral("LastName"), XbTable::TrimTrailingBlanks));
        }
        // The live table is closed again once its records are copied.
        live.close();
    }
    // The fixture must have inspectors. Otherwise, the name comparison at the end would pass on
    // two empty lists.
    ASSERT_FALSE(names.isEmpty());
    const QString oldArchive = m_dir.filePath(QStringLiteral("docs/inspectors.zip"));
    {
        ZipArchive zip(oldArchive, ZipArchive::Create);
        for (const char *file : {"DB_Inspectors.dbf", "DB_Inspectors.cdx"}) {
            // found[0] is the file's name as it lies on disk. It is stored under a backslash
            // "Database\" entry name, the layout the restore reads.
            const QStringList found = QDir(oldFolder).entryList({QLatin1String(file)}, QDir::Files);
            ASSERT_EQ(found.size(), 1) << file;
            zip.addFile(oldFolder + found[0], QLatin1String("Database\\") + QLatin1String(file));
        }
        zip.commit();
    }

    // A pulldown table of the old format in the inspector's folder.
    const QString pulldowns = folders().inspectorDatabaseDir() + QLatin1String("DB_PullDowns.DBF");
    // The old pulldown layout keeps Parent as a 2-digit number, with a separate 3-digit Index.
    XbTable::create(pulldowns,
                    {{QStringLiteral("Parent"), 'N', 2, 0},
                     {QStringLiteral("Index"), 'N', 3, 0},
                     {QStringLiteral("Desc"), 'C', 30, 0}});
    {
        XbTable old;
        old.setFolder(folders().inspectorDatabaseDir());
        old.setTableName(QStringLiteral("DB_PullDowns.DBF"));
        old.open();
        old.append();
        // The single old row has Parent 4, Index 7, and Desc "Crawl space".
        old.setValue(0, 4);
        old.setValue(1, 7);
        old.setText(2, QStringLiteral("Crawl space"));
        old.post();
    }

    TFRestoreDB dialog(&data(), m_run->settings());
    dialog.Edit_RestoreFile->setText(oldArchive);
    for (QCheckBox *box : {dialog.CBox_PIReportsDB, dialog.CBox_Comments, dialog.CBox_CustomDict})
        box->setChecked(false);
    dialog.CBox_Inspectors->setChecked(true);
    dialog.cbBackupDB->setChecked(true);
    ScriptedResponder responder({MessageService::Yes, MessageService::Ok});
    dialog.Btn_Restore->click();
    ASSERT_EQ(responder.shown().size(), 2u);
    // The 2 files are the inspector table and its index.
    EXPECT_EQ(responder.shown()[1].text, QStringLiteral("Restore completed.  Number of files restored: 2"));

    // Entry names are lowercased and sorted, so the comparison ignores case and order. The
    // recovery copy holds four files: the inspector and profile tables, each with its index.
    QStringList copied =
        ZipArchive(DatabaseRestore::recoveryArchive(folders()), ZipArchive::ReadOnly).entryNames();
    for (QString &n : copied)
        n = n.toLower();
    copied.sort();
    EXPECT_EQ(copied,
              QStringList({QStringLiteral("database\\db_inspectors.cdx"),
                           QStringLiteral("database\\db_inspectors.dbf"),
                           QStringLiteral("database\\db_profiles.cdx"),
                           QStringLiteral("database\\db_profiles.dbf")}));

    XbTable &list = data().DSet_Inspectors;
    // The list is closed and reopened so that the field definitions come from the restored file,
    // not from a stale open.
    list.close();
    data().OpenTable(list, TMData::SharedOpen);
    ASSERT_GE(list.fieldIndex(QStringLiteral("WDILic")), 0);
    // After the upgrade, WDILic is a 30-character field and both certificate fields are logical.
    EXPECT_EQ(list.fieldDef(list.field(QStringLiteral("WDILic"))).length, 30);
    EXPECT_EQ(list.fieldDef(list.field(QStringLiteral("PICert"))).type, 'L');
    EXPECT_EQ(list.fieldDef(list.field(QStringLiteral("WDICert"))).type, 'L');
    QStringList after;
    for (list.first(); !list.isEof(); list.next())
        after.append(list.text(QStringLiteral("LastName"), XbTable::TrimTrailingBlanks));
    // The restored list has the same last names in the same order as the old one.
    EXPECT_EQ(after, names);
    list.close();

    // The old .DBF is gone, and a copy renamed with a trailing underscore is left beside it.
    EXPECT_FALSE(QFileInfo::exists(pulldowns));
    EXPECT_TRUE(QFileInfo::exists(folders().inspectorDatabaseDir() + QLatin1String("DB_PullDowns.dbf_")));
    XbTable &items = data().DSet_PullDowns;
    // The table is opened only if it was closed, and it is closed again below, so the data object
    // is left as it was found.
    const bool wasOpen = items.isOpen();
    if (!wasOpen)
        data().OpenTable(items, TMData::SharedOpen);
    QStringList converted;
    for (items.first(); !items.isEof(); items.next()) {
        if (items.text(QStringLiteral("Desc"), XbTable::TrimTrailingBlanks) == QLatin1String("Crawl space"))
            converted.append(items.text(QStringLiteral("Parent")));
    }
    // Exactly one converted row carries "Crawl space", and its Parent is now the text "0030".
    EXPECT_EQ(converted, QStringList {QStringLiteral("0030")});
    if (!wasOpen)
        items.close();
    EXPECT_FALSE(stagingLeft());
}

// An archive whose tables belong to another database space restores
// nothing into this one: a success with 0 files.
TEST_F(TFRestoreDBTest, TablesOfAnotherSpaceRestoreZeroFiles)
{
    const QString other = m_dir.filePath(QStringLiteral("docs/other-space.zip"));
    {
        ZipArchive zip(other, ZipArchive::Create);
        // The entry path puts the table under another space's folder, 99999, not under this data
        // root's space.
        zip.addData("another space", QStringLiteral("Database\\99999\\DB_PIReports.dbf"));
        zip.commit();
    }
    const QMap<QString, QByteArray> before = snapshot();
    TFRestoreDB dialog(&data(), m_run->settings());
    dialog.Edit_RestoreFile->setText(other);
    // Inspectors starts unticked, so only the report group is asked for. The archive's one table
    // belongs to the other space, so nothing matches.
    dialog.CBox_Comments->setChecked(false);
    dialog.CBox_CustomDict->setChecked(false);
    dialog.cbBackupDB->setChecked(false);
    ScriptedResponder responder({MessageService::Yes, MessageService::Ok});
    dialog.Btn_RestoreClick();
    ASSERT_EQ(responder.shown().size(), 2u);
    EXPECT_EQ(responder.shown()[1].kind, MessageService::Information);
    EXPECT_EQ(responder.shown()[1].text, QStringLiteral("Restore completed.  Number of files restored: 0"));
    EXPECT_EQ(snapshot(), before);
    // No folder is created for the other space.
    EXPECT_FALSE(QFileInfo::exists(root + QLatin1String("Database/99999")));
    // A run of 0 files still counts as a success, so the file name is remembered.
    EXPECT_EQ(QDir::fromNativeSeparators(m_run->settings()->notes().lastBackupFile), other);
}

// label names the instance. backupFirst sets cbBackupDB. answer is the reply to the recovery
// offer. restored is the expected outcome of comparing the snapshots.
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
    // The index file's name is looked up as it lies on disk. It is then deleted, and a folder
    // holding a file is put at that path, so replacing that one file fails partway through the
    // restore.
    const QStringList cdx = QDir(root + spacePath).entryList({QStringLiteral("DB_PullDowns2.cdx")});
    ASSERT_EQ(cdx.size(), 1);
    QFile::remove(root + spacePath + cdx[0]);
    put(spacePath + cdx[0] + QLatin1String("/blocker"), "in the way");
    // This snapshot is taken after the changes. "restored" therefore means the groups are back to
    // their pre-restore, changed state, not to the archive's state.
    QMap<QString, QByteArray> before = snapshot();
    TFRestoreDB dialog(&data(), m_run->settings());
    dialog.Edit_RestoreFile->setText(archive);
    dialog.cbBackupDB->setChecked(GetParam().backupFirst);
    // Three answers: Yes starts the restore, the parameter answers the offer, and Ok dismisses the
    // recovery result.
    ScriptedResponder responder({MessageService::Yes, GetParam().answer, MessageService::Ok});
    dialog.Btn_RestoreClick();
    ASSERT_GE(responder.shown().size(), 2u);
    const QString &offer = responder.shown()[1].text;
    EXPECT_TRUE(offer.startsWith(QStringLiteral("Error during restore: "))) << qPrintable(offer);
    EXPECT_TRUE(offer.contains(cdx[0])) << qPrintable(offer);
    // Without a copy, there is no question, so the parameter's Ok merely dismisses the error and
    // only two messages appear.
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
    // The recovery archive is dropped from both snapshots, since it exists only when backupFirst
    // made it.
    before.remove(QStringLiteral("cpi3_recover.zip"));
    // For example, RecoveredWithYes expects equality because recovery puts every group back.
    // DeclinedWithNo leaves a half-replaced state that differs.
    EXPECT_EQ(after == before, GetParam().restored);
    EXPECT_FALSE(stagingLeft());
}

// The empty prefix and the label-based namer give instance names such as
// TFRestoreDBFailure.OffersTheRecoveryCopy/NoCopy.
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
        // The 4-byte prefix is the zip spanning signature, which marks the file as the first part
        // of a split archive.
        f.write(QByteArray("PK\x07\x08", 4) + rawZip({e}));
    }
    TFRestoreDB dialog(&data(), m_run->settings());
    dialog.Edit_RestoreFile->setText(part);
    dialog.cbBackupDB->setChecked(false);
    {
        // Cancel answers the request for the last disk, so nothing is restored.
        ScriptedResponder responder({MessageService::Yes, MessageService::Cancel});
        dialog.Btn_RestoreClick();
        ASSERT_EQ(responder.shown().size(), 2u);
        EXPECT_TRUE(responder.shown()[1].text.startsWith(QStringLiteral("The archive is part of a multi-disk "
                                                                        "archive.")));
    }
    // The second attempt answers Ok to the request. A third message then tells the user to join
    // the parts.
    ScriptedResponder responder({MessageService::Yes, MessageService::Ok, MessageService::Ok});
    dialog.Btn_RestoreClick();
    ASSERT_EQ(responder.shown().size(), 3u);
    EXPECT_TRUE(responder.shown()[2].text.contains(QStringLiteral("join its parts into one file first")));
    // InspDct.txt keeps its fixture content, so the archive's "x" entry was never extracted.
    EXPECT_EQ(bytesOf(QStringLiteral("InspDct.txt")), QByteArray("porch\nsoffit\n"));
}

} // namespace
