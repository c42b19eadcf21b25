/*
 * Builds the Restore Database dialog and drives one restore run from the GUI thread.
 * Btn_RestoreClick checks the file and asks for confirmation. It then closes the data module's
 * tables, creates an ArchiveJob and runs an optional recovery copy, the restore itself and, after
 * an interrupted restore, recoveryOffer. Each long step sits between beginStep and endStep, which
 * connect the job's progress to ProgressBar1 and to a window-modal progress window whose Cancel
 * reaches ArchiveJob::cancel. Every path after the tables are closed ends in cleanUp, which
 * deletes the job, reopens the tables the dialog found open and re-enables the buttons; while a
 * step runs, closeEvent and done refuse to close the dialog.
 */
#include "TFRestoreDB.h"

#include "AppSettings.h"
#include "ArchiveJob.h"
#include "CorvaneError.h"
#include "MessageService.h"
#include "TMData.h"
#include "UserGuide.h"
#include "ZipArchive.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shown each time the restore step returns MultiDiskArchive. OK goes round the restore loop again;
// Cancel leaves it with that result, which the final switch passes over without a message.
const QString MultiDiskPrompt = QStringLiteral("The archive is part of a multi-disk archive.  Please insert "
                                               "the last disk of the archive into the drive and "
                                               "then select OK.  Select Cancel to abort the operation.");

} // namespace

TFRestoreDB::TFRestoreDB(TMData *data, AppSettings *settings, QWidget *parent)
    : QDialog(parent)
    , m_data(data)
    , m_settings(settings)
{
    Q_ASSERT(data && settings);
    // Captured once, when the dialog is made, not at each run. cleanUp reopens all tables only
    // when this was true, so a caller that had its tables closed finds them still closed
    // afterwards.
    m_reportTableWasOpen = data->DSet_PropDB.isOpen();
    setWindowTitle(QStringLiteral("Restore Database"));
    setObjectName(QStringLiteral("TFRestoreDB"));

    auto *fileLabel = new QLabel(QStringLiteral("Restore From File:"), this);
    Edit_RestoreFile = new QLineEdit(this);
    Btn_Browse = new QPushButton(QStringLiteral("&Browse..."), this);
    auto *note =
        new QLabel(QStringLiteral("(Note: this could take some time if your database is large)"), this);
    auto *items = new QGroupBox(QStringLiteral("Items To Restore"), this);
    CBox_PIReportsDB = new QCheckBox(QStringLiteral("Report Database"), items);
    CBox_PIReportsDB->setToolTip(
        QStringLiteral("Reports, Realtors, Agents, Services, Service History, Misc data"));
    CBox_Comments = new QCheckBox(QStringLiteral("Prepared Comments"), items);
    CBox_Comments->setToolTip(QStringLiteral("Prepared Comments, Categories, Sections"));
    CBox_CustomDict = new QCheckBox(QStringLiteral("Custom Dictionary"), items);
    CBox_CustomDict->setToolTip(QStringLiteral("Custom spellcheck dictionary"));
    CBox_Inspectors = new QCheckBox(QStringLiteral("Inspectors"), items);
    // The first three groups start checked; Inspectors starts unchecked, so the inspector list is
    // replaced only when it is asked for.
    for (QCheckBox *box : {CBox_PIReportsDB, CBox_Comments, CBox_CustomDict})
        box->setChecked(true);
    cbBackupDB = new QCheckBox(QStringLiteral("Backup current database in case of failure"), this);
    // Starts from the saved notes setting; the choice is written back only after a successful
    // restore.
    cbBackupDB->setChecked(settings->notes().backupDBOnRestoreDatabase);
    LabelStatus = new QLabel(this);
    LabelStatus->setVisible(false);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setVisible(false);
    Btn_Restore = new QPushButton(QStringLiteral("&Restore"), this);
    Btn_Restore->setEnabled(false);
    Btn_Close = new QPushButton(QStringLiteral("&Close"), this);
    Btn_Help = new QPushButton(QStringLiteral("&Help"), this);
    connect(Btn_Help, &QPushButton::clicked, this,
            [this] { UserGuide::openTopic(this, QStringLiteral("Restore")); });

    Edit_RestoreFile->setObjectName(QStringLiteral("Edit_RestoreFile"));
    Btn_Browse->setObjectName(QStringLiteral("Btn_Browse"));
    CBox_PIReportsDB->setObjectName(QStringLiteral("CBox_PIReportsDB"));
    CBox_Comments->setObjectName(QStringLiteral("CBox_Comments"));
    CBox_CustomDict->setObjectName(QStringLiteral("CBox_CustomDict"));
    CBox_Inspectors->setObjectName(QStringLiteral("CBox_Inspectors"));
    cbBackupDB->setObjectName(QStringLiteral("cbBackupDB"));
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    Btn_Restore->setObjectName(QStringLiteral("Btn_Restore"));
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    Btn_Help->setObjectName(QStringLiteral("Btn_Help"));

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(Edit_RestoreFile, 1);
    fileRow->addWidget(Btn_Browse);
    auto *boxes = new QVBoxLayout(items);
    for (QCheckBox *box : {CBox_PIReportsDB, CBox_Comments, CBox_CustomDict, CBox_Inspectors})
        boxes->addWidget(box);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Btn_Restore);
    buttons->addWidget(Btn_Close);
    buttons->addWidget(Btn_Help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fileLabel);
    layout->addLayout(fileRow);
    layout->addWidget(note);
    layout->addWidget(items);
    layout->addWidget(cbBackupDB);
    layout->addWidget(LabelStatus);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    resize(440, 360);

    // Return in the file box starts the restore, not the browse window.
    Btn_Close->setAutoDefault(false);
    Btn_Restore->setDefault(true);
    // Every text change re-checks the path, and only an existing file enables Btn_Restore.
    connect(Edit_RestoreFile, &QLineEdit::textChanged, this, &TFRestoreDB::Edit_RestoreFileChange);
    connect(Btn_Restore, &QPushButton::clicked, this, &TFRestoreDB::Btn_RestoreClick);
    connect(Btn_Browse, &QPushButton::clicked, this, &TFRestoreDB::Btn_BrowseClick);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    // This setText fires the textChanged connection made above, so Btn_Restore is enabled at once
    // if the last backup file still exists.
    Edit_RestoreFile->setText(QDir::toNativeSeparators(settings->notes().lastBackupFile));
}

TFRestoreDB::~TFRestoreDB() = default;

bool TFRestoreDB::isRunning() const
{
    // Guards against re-entry: the job's steps run a nested event loop, so clicks and close
    // requests can arrive while a step is under way.
    return m_job && m_job->isRunning();
}

ArchiveGroups TFRestoreDB::groups() const
{
    // The values follow ArchiveGroups' field order: report database, prepared comments, custom
    // dictionary, inspectors.
    return {CBox_PIReportsDB->isChecked(), CBox_Comments->isChecked(), CBox_CustomDict->isChecked(),
            CBox_Inspectors->isChecked()};
}

void TFRestoreDB::Edit_RestoreFileChange()
{
    // Native separators are turned back into '/' and surrounding spaces are dropped first; a
    // folder or a missing path leaves the button disabled.
    Btn_Restore->setEnabled(
        QFileInfo(QDir::fromNativeSeparators(Edit_RestoreFile->text().trimmed())).isFile());
}

void TFRestoreDB::Btn_BrowseClick()
{
    const QString current = Edit_RestoreFile->text().trimmed();
    const QFileInfo info(current);
    // With an empty box the proposed name is cpi3_backup.zip; otherwise the current file name is
    // proposed inside its own folder.
    const QString proposed =
        QDir(info.path()).filePath(current.isEmpty() ? QStringLiteral("cpi3_backup.zip") : info.fileName());
    QFileDialog dialog(this, QStringLiteral("Browse For Backup File"), proposed,
                       QStringLiteral("ZIP Archives (*.zip)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("zip"));
    // ExistingFile accepts only a file that exists, which matches the check Edit_RestoreFileChange
    // makes.
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Cancel leaves the box unchanged; an accepted choice goes through setText and so re-runs the
    // enable check.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        Edit_RestoreFile->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}

void TFRestoreDB::beginStep(const QString &status)
{
    LabelStatus->setText(status);
    LabelStatus->setVisible(true);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    // A new window is made for each step and deleted in endStep, so the two calls must pair. m_job
    // must already exist, because its signals are connected here.
    m_progressWindow = new QProgressDialog(status, QStringLiteral("Cancel"), 0, 100, this);
    m_progressWindow->setObjectName(QStringLiteral("RestoreProgress"));
    m_progressWindow->setWindowTitle(windowTitle());
    m_progressWindow->setWindowModality(Qt::WindowModal);
    m_progressWindow->setMinimumDuration(0);
    // With neither auto reset nor auto close, the window stays up at 100 percent until endStep
    // removes it.
    m_progressWindow->setAutoReset(false);
    m_progressWindow->setAutoClose(false);
    connect(m_job, &ArchiveJob::progressChanged, ProgressBar1, &QProgressBar::setValue);
    connect(m_job, &ArchiveJob::progressChanged, m_progressWindow, &QProgressDialog::setValue);
    // Cancel only raises the job's flag. The worker stops when it next polls its cancel check, and
    // the caller looks at wasCancelled after the step.
    connect(m_progressWindow, &QProgressDialog::canceled, m_job, &ArchiveJob::cancel);
    // The status is on the screen before the long step begins.
    m_progressWindow->show();
    repaint();
}

void TFRestoreDB::endStep()
{
    // Drops every connection from the progress signal, to the bar and to the window alike, so the
    // next beginStep does not connect them a second time.
    disconnect(m_job, &ArchiveJob::progressChanged, nullptr, nullptr);
    // Deleting the window also removes its canceled connection to the job.
    delete m_progressWindow;
    m_progressWindow = nullptr;
    ProgressBar1->setVisible(false);
}

void TFRestoreDB::Btn_RestoreClick()
{
    // A second click that arrives through a step's nested event loop is ignored.
    if (isRunning())
        return;
    const QString fileName = QDir::fromNativeSeparators(Edit_RestoreFile->text().trimmed());
    // Checked again because the button was enabled when the text last changed, and the file may
    // have gone since then.
    if (!QFileInfo(fileName).isFile()) {
        MessageService::error(this, QStringLiteral("Backup file specified does not exist."));
        return;
    }
    if (MessageService::show(
            this, MessageService::Confirmation,
            QStringLiteral("You are about to restore selected database files from a previous "
                           "backup.  Any changes to those selected files that were made since "
                           "their last backup will be lost.  Are you sure you want to do this?"),
            MessageService::Yes | MessageService::Cancel)
        != MessageService::Yes)
        return;
    // The groups are read once and used for every step of this run.
    const ArchiveGroups chosen = groups();
    const Folders &folders = m_data->folders();
    for (QPushButton *b : {Btn_Restore, Btn_Close, Btn_Browse})
        b->setEnabled(false);
    // All of the data module's tables are closed before the job touches any file, and cleanUp
    // reopens them at the end.
    m_data->CloseAllTables();
    // The inspector table is replaced too when chosen; it is reopened
    // after the upgrade.
    m_inspectorTableWasOpen = m_data->DSet_Inspectors.isOpen();
    if (chosen.inspectors)
        m_data->DSet_Inspectors.close();
    // The wait cursor is pushed once here and popped once in cleanUp, so every path from here on
    // has to reach cleanUp.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The dialog is the job's parent, but cleanUp deletes the job itself; once it is gone,
    // isRunning turns false.
    m_job = new ArchiveJob(folders, this);

    bool recoveryCopyMade = false;
    if (cbBackupDB->isChecked()) {
        beginStep(QStringLiteral("Saving a temporary copy of selected items..."));
        const int saved = m_job->backup(DatabaseRestore::recoveryArchive(folders), chosen);
        endStep();
        // A cancelled recovery copy ends the run before anything is restored, and the dialog stays
        // open.
        if (m_job->wasCancelled()) {
            cleanUp();
            return;
        }
        // For example, saved = 3 makes this true, while 0 or the error value -1 makes it false and
        // leads to the warning below.
        recoveryCopyMade = saved > 0;
        if (!recoveryCopyMade
            && MessageService::show(this, MessageService::Warning,
                                    QStringLiteral("Error saving a temporary backup of your current data.  "
                                                   "Continue with the Restore anyway? (not recommended)"),
                                    MessageService::Yes | MessageService::No)
                != MessageService::Yes) {
            cleanUp();
            // Declining to go on without a copy also closes the dialog; done does not refuse it,
            // because cleanUp has already cleared the job.
            reject();
            return;
        }
    }

    DatabaseRestore::Result result = DatabaseRestore::NotChanged;
    // Loops only on MultiDiskArchive, each pass re-running the whole restore step; any other
    // result leaves at once.
    for (;;) {
        beginStep(QStringLiteral("Restoring items from specified backup file..."));
        // The restore goes into the data root with the OverwriteAlways policy, the same groups as
        // the recovery copy, and word of whether that copy exists.
        result = m_job->restore(fileName, folders.dataRoot(), DatabaseRestore::OverwriteAlways, chosen,
                                recoveryCopyMade);
        endStep();
        if (result != DatabaseRestore::MultiDiskArchive)
            break;
        // libzip reads no spanned set: OK looks again, in case the file
        // was joined or the last disk inserted meanwhile.
        if (MessageService::show(this, MessageService::Information, MultiDiskPrompt,
                                 MessageService::Ok | MessageService::Cancel)
            != MessageService::Ok)
            break;
        // If the file still reads as a spanned set after OK, the loop ends with this error;
        // otherwise the restore is tried again.
        if (ZipArchive::isSpannedSet(fileName)) {
            result = DatabaseRestore::NotChanged;
            MessageService::error(this,
                                  QStringLiteral("Error during restore: The archive is one part of a "
                                                 "multi-disk set, which cannot be read; join its parts "
                                                 "into one file first.  Your database was not changed."));
            break;
        }
    }

    // Each result leads to one outcome: a success message, an unchanged-database error, the offer
    // of the recovery copy, or silence after a cancel or a declined multi-disk prompt.
    switch (result) {
    case DatabaseRestore::Restored:
        // Upgrade errors are shown but do not make the restore a failure; the settings below are
        // still saved.
        if (chosen.inspectors) {
            try {
                m_data->UpgradeInspectorsTable();
                m_data->ConvertOldPulldowns();
            } catch (const CorvaneError &e) {
                MessageService::error(
                    this, QStringLiteral("The restored inspector list could not be upgraded."), e);
            }
        }
        MessageService::information(this,
                                    QStringLiteral("Restore completed.  Number of files restored: ")
                                        + QString::number(m_job->count()));
        // The file and the backup choice are remembered only after a successful restore.
        m_settings->setLastBackupFile(Edit_RestoreFile->text().trimmed());
        m_settings->setBackupDBOnRestoreDatabase(cbBackupDB->isChecked());
        break;
    case DatabaseRestore::NotChanged:
        // No message appears when the job left no error text.
        if (!m_job->errorText().isEmpty())
            MessageService::error(this,
                                  QStringLiteral("Error during restore: ") + m_job->errorText()
                                      + QStringLiteral(".  Your database was not changed."));
        break;
    case DatabaseRestore::Interrupted:
        // Interrupted is the one result that goes on to recoveryOffer, which decides whether the
        // recovery copy is used.
        recoveryOffer(recoveryCopyMade, m_job->errorText());
        break;
    case DatabaseRestore::Cancelled:
    case DatabaseRestore::MultiDiskArchive:
        break;
    }
    // Runs for every result, including after the recovery path.
    cleanUp();
}

void TFRestoreDB::recoveryOffer(bool recoveryCopyMade, const QString &reason)
{
    const QString failure = QStringLiteral("Error during restore: ") + reason;
    // Without a recovery copy, abandon is called and the user is only told; no recovery is
    // attempted.
    if (!recoveryCopyMade) {
        m_job->abandon();
        MessageService::error(this,
                              failure
                                  + QStringLiteral(".  A temporary copy of your database was not created; "
                                                   "therefore, recovery from that backup is not possible."));
        return;
    }
    // The tables are closed again before the recovery step, and cleanUp reopens them afterwards.
    m_data->CloseAllTables();
    if (MessageService::show(this, MessageService::Error,
                             failure
                                 + QStringLiteral(".  Do you want to recover using the temporary saved copy? "
                                                  "(recommended)"),
                             MessageService::Yes | MessageService::No)
        != MessageService::Yes) {
        // Declining calls abandon and leaves the live files as the interrupted restore left them.
        m_job->abandon();
        return;
    }
    beginStep(QStringLiteral("Recovering database from saved copy..."));
    // The recovery archive path comes from the same call that named it when the copy was saved.
    const DatabaseRestore::Result result =
        m_job->recover(DatabaseRestore::recoveryArchive(m_data->folders()));
    endStep();
    // Any result other than Restored counts as a failure here and is reported with the job's error
    // text.
    if (result != DatabaseRestore::Restored) {
        MessageService::error(this,
                              QStringLiteral("Error during recover: ") + m_job->errorText()
                                  + QStringLiteral(".  It is recommended that you run Microsoft Windows "
                                                   "Scandisk utility and then try to restore the database "
                                                   "from a backup."));
        return;
    }
    // This count is the one recover left in the job, not the count from the restore.
    MessageService::information(this,
                                QStringLiteral("Recover completed.  Number of files recovered: ")
                                    + QString::number(m_job->count()));
}

// Deletes the job first, so isRunning is false, and then reopens tables, restores the cursor and
// re-enables the buttons.
void TFRestoreDB::cleanUp()
{
    LabelStatus->setVisible(false);
    ProgressBar1->setVisible(false);
    delete m_job;
    m_job = nullptr;
    try {
        // All tables come back only if the report table was open when the dialog was made.
        if (m_reportTableWasOpen)
            m_data->OpenAllTables(TMData::SharedOpen);
        // The inspector table is reopened on its own when it was open at the start and
        // OpenAllTables did not already reopen it. That happens, for example, when the report
        // table was closed at construction.
        if (m_inspectorTableWasOpen && !m_data->DSet_Inspectors.isOpen())
            m_data->OpenTable(m_data->DSet_Inspectors, TMData::SharedOpen);
    } catch (const CorvaneError &e) {
        // A failure to reopen is shown, but the cursor and buttons below are still restored.
        MessageService::error(this, QStringLiteral("The database could not be opened."), e);
    }
    QApplication::restoreOverrideCursor();
    for (QPushButton *b : {Btn_Restore, Btn_Close, Btn_Browse})
        b->setEnabled(true);
    // Re-runs the file check, so Btn_Restore stays disabled if the file no longer exists.
    Edit_RestoreFileChange();
}

void TFRestoreDB::closeEvent(QCloseEvent *event)
{
    if (isRunning()) {
        // Ignoring the event keeps the window open while a step's nested event loop runs.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFRestoreDB::done(int result)
{
    // Returning here means Escape, Close or reject cannot end the dialog in the middle of a step.
    if (isRunning())
        return;
    QDialog::done(result);
}
