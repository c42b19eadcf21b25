/*
 * A dialog that backs up chosen groups of data files into one ZIP archive. The constructor builds
 * the form, puts the last backup file from the settings in the file box and ticks all four groups.
 * Btn_BackupClick asks before overwriting an archive or writing to the data's own drive, closes
 * every table of the data module and runs an ArchiveJob behind a progress window. It then reports
 * the file count or the error, and reopens the tables if the report table was open when the dialog
 * was built. While a job exists, closing the dialog and done() are ignored.
 */
#include "TFBackupDB.h"

#include "AppSettings.h"
#include "ArchiveJob.h"
#include "CorvaneError.h"
#include "DriveInfo.h"
#include "MessageService.h"
#include "TMData.h"
#include "UserGuide.h"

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

// The question asked before writing the archive to the drive that holds the data; the drive is
// inserted in brackets as given.
QString sameDriveQuestion(const QString &drive)
{
    return QStringLiteral("You are backing up your data to the same drive that contains your data (") + drive
        + QStringLiteral(").  If this drive should become corrupted, your backup will likely be corrupted as "
                         "well since it would have resided on the same drive.  Are you sure you want to do "
                         "this?");
}

} // namespace

TFBackupDB::TFBackupDB(TMData *data, AppSettings *settings, QWidget *parent)
    : QDialog(parent)
    , m_data(data)
    , m_settings(settings)
{
    Q_ASSERT(data && settings);
    // Read only here, at construction: after a backup the tables are reopened only if the report
    // table was open when the dialog appeared, whatever happened to it later.
    m_reportTableWasOpen = data->DSet_PropDB.isOpen();
    setWindowTitle(QStringLiteral("Backup Database"));
    setObjectName(QStringLiteral("TFBackupDB"));

    auto *fileLabel = new QLabel(QStringLiteral("Backup To File:"), this);
    Edit_BackupFile = new QLineEdit(QDir::toNativeSeparators(settings->notes().lastBackupFile), this);
    Btn_Browse = new QPushButton(QStringLiteral("&Browse..."), this);
    auto *items = new QGroupBox(QStringLiteral("Items To Backup"), this);
    CBox_PIReportsDB = new QCheckBox(QStringLiteral("Report Database"), items);
    CBox_PIReportsDB->setToolTip(
        QStringLiteral("Reports, Realtors, Agents, Services, Service History, Misc data"));
    CBox_Comments = new QCheckBox(QStringLiteral("Prepared Comments"), items);
    CBox_Comments->setToolTip(QStringLiteral("Prepared Comments, Categories, Sections"));
    CBox_CustomDict = new QCheckBox(QStringLiteral("Custom Dictionary"), items);
    CBox_CustomDict->setToolTip(QStringLiteral("Custom spellcheck dictionary"));
    CBox_Inspectors = new QCheckBox(QStringLiteral("Inspectors"), items);
    // Every group is checked by default; groups() reads these four boxes when a backup starts.
    for (QCheckBox *box : {CBox_PIReportsDB, CBox_Comments, CBox_CustomDict, CBox_Inspectors})
        box->setChecked(true);
    Btn_Backup = new QPushButton(QStringLiteral("&Backup"), this);
    Btn_Close = new QPushButton(QStringLiteral("&Close"), this);
    Btn_Help = new QPushButton(QStringLiteral("&Help"), this);
    connect(Btn_Help, &QPushButton::clicked, this,
            [this] { UserGuide::openTopic(this, QStringLiteral("Backup")); });
    ProgressBar1 = new QProgressBar(this);
    // The same 0 to 100 range as the progress window, since both are fed by the job's
    // progressChanged; the bar stays hidden until a backup starts.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setVisible(false);

    Edit_BackupFile->setObjectName(QStringLiteral("Edit_BackupFile"));
    Btn_Browse->setObjectName(QStringLiteral("Btn_Browse"));
    CBox_PIReportsDB->setObjectName(QStringLiteral("CBox_PIReportsDB"));
    CBox_Comments->setObjectName(QStringLiteral("CBox_Comments"));
    CBox_CustomDict->setObjectName(QStringLiteral("CBox_CustomDict"));
    CBox_Inspectors->setObjectName(QStringLiteral("CBox_Inspectors"));
    Btn_Backup->setObjectName(QStringLiteral("Btn_Backup"));
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    Btn_Help->setObjectName(QStringLiteral("Btn_Help"));
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(Edit_BackupFile, 1);
    fileRow->addWidget(Btn_Browse);
    auto *boxes = new QVBoxLayout(items);
    for (QCheckBox *box : {CBox_PIReportsDB, CBox_Comments, CBox_CustomDict, CBox_Inspectors})
        boxes->addWidget(box);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Btn_Backup);
    buttons->addWidget(Btn_Close);
    buttons->addWidget(Btn_Help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fileLabel);
    layout->addLayout(fileRow);
    layout->addWidget(items);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    resize(440, 300);

    // Return in the file box starts the backup: Alt+B is shared with
    // Browse and only moves the focus between the two.
    Btn_Close->setAutoDefault(false);
    Btn_Backup->setDefault(true);
    connect(Btn_Backup, &QPushButton::clicked, this, &TFBackupDB::Btn_BackupClick);
    connect(Btn_Browse, &QPushButton::clicked, this, &TFBackupDB::Btn_BrowseClick);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::reject);
}

TFBackupDB::~TFBackupDB() = default;

bool TFBackupDB::isRunning() const
{
    // m_job is non-null only between its creation and deletion inside Btn_BackupClick, so this is
    // false before and after a backup.
    return m_job && m_job->isRunning();
}

ArchiveGroups TFBackupDB::groups() const
{
    // Brace initialisation fills ArchiveGroups' members in declaration order, so the order of
    // these four checks must match that struct.
    return {CBox_PIReportsDB->isChecked(), CBox_Comments->isChecked(), CBox_CustomDict->isChecked(),
            CBox_Inspectors->isChecked()};
}

// True only for a file on drive A: or B: that is removable. The drive comes from the file name, or
// from the data root when the name has none, and gets a trailing backslash: "a:" becomes "a:\",
// three characters with letter A and a colon, so the result rests on driveType. "C:\" gives false,
// and an empty drive becomes "\", which is too short.
bool TFBackupDB::spansDisks(const QString &fileName, const QString &dataRoot)
{
    QString drive = DriveInfo::driveOf(fileName);
    if (drive.isEmpty())
        drive = DriveInfo::driveOf(dataRoot);
    if (!drive.endsWith(QLatin1Char('\\')) && !drive.endsWith(QLatin1Char('/')))
        drive += QLatin1Char('\\');
    const QChar letter = drive.isEmpty() ? QChar() : drive.at(0).toUpper();
    return drive.size() == 3 && (letter == QLatin1Char('A') || letter == QLatin1Char('B'))
        && drive.at(1) == QLatin1Char(':') && DriveInfo::driveType(drive) == DriveInfo::RemovableDrive;
}

void TFBackupDB::Btn_BrowseClick()
{
    const QString current = Edit_BackupFile->text().trimmed();
    const QFileInfo info(current);
    // Keeps the folder and name typed so far, or proposes the default name; for an empty box
    // info.path() is ".", the current directory.
    const QString proposed =
        QDir(info.path()).filePath(current.isEmpty() ? QStringLiteral("cpi3_backup.zip") : info.fileName());
    QFileDialog dialog(this, QStringLiteral("Select File To Backup To"), proposed,
                       QStringLiteral("ZIP Archives (*.zip)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("zip"));
    // The dialog itself does not ask about overwriting, because Btn_BackupClick asks before
    // writing.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        Edit_BackupFile->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}

void TFBackupDB::Btn_BackupClick()
{
    // Guards against a second backup started while one runs, for example by Return in the file
    // box.
    if (isRunning())
        return;
    // With forward slashes, so that QFileInfo and the drive checks below see one form whatever
    // separators were typed.
    const QString fileName = QDir::fromNativeSeparators(Edit_BackupFile->text().trimmed());
    if (fileName.isEmpty())
        return;
    if (QFileInfo::exists(fileName)
        && MessageService::show(this, MessageService::Confirmation,
                                QStringLiteral("Backup file specified already exists.  Are you sure want to "
                                               "overwrite this archive?"),
                                MessageService::Yes | MessageService::Cancel)
            != MessageService::Yes)
        return;
    const QString dataRoot = m_data->folders().dataRoot();
    const QString rootDrive = DriveInfo::driveOf(dataRoot);
    // A name with no drive (a relative path) is taken to be on the data root's drive, so the
    // same-drive question is asked for it.
    QString drive = DriveInfo::driveOf(fileName);
    if (drive.isEmpty())
        drive = rootDrive;
    if (DriveInfo::sameDrive(drive, rootDrive)
        && MessageService::show(this, MessageService::Confirmation,
                                sameDriveQuestion(QDir::toNativeSeparators(rootDrive)),
                                MessageService::Yes | MessageService::Cancel)
            != MessageService::Yes)
        return;
    // A floppy drive would have asked for a spanned archive; libzip writes
    // one file, which the drive must hold.
    Q_UNUSED(spansDisks(fileName, dataRoot));

    const ArchiveGroups chosen = groups();
    for (QPushButton *b : {Btn_Backup, Btn_Close, Btn_Browse})
        b->setEnabled(false);
    // Every table is closed before archiving; only those of a dialog built with the report table
    // open are reopened at the end.
    m_data->CloseAllTables();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);

    m_job = new ArchiveJob(m_data->folders(), this);
    m_progressWindow =
        new QProgressDialog(QStringLiteral("Backing up to %1...").arg(QDir::toNativeSeparators(fileName)),
                            QStringLiteral("Cancel"), 0, 100, this);
    m_progressWindow->setObjectName(QStringLiteral("BackupProgress"));
    m_progressWindow->setWindowTitle(windowTitle());
    m_progressWindow->setWindowModality(Qt::WindowModal);
    m_progressWindow->setMinimumDuration(0);
    // Neither reset nor closed at 100: the window stays until it is deleted right after backup()
    // returns.
    m_progressWindow->setAutoReset(false);
    m_progressWindow->setAutoClose(false);
    connect(m_job, &ArchiveJob::progressChanged, ProgressBar1, &QProgressBar::setValue);
    connect(m_job, &ArchiveJob::progressChanged, m_progressWindow, &QProgressDialog::setValue);
    // Cancel only asks the job to stop; a cancelled run gives a negative count and wasCancelled(),
    // so no error is shown for it.
    connect(m_progressWindow, &QProgressDialog::canceled, m_job, &ArchiveJob::cancel);
    m_progressWindow->show();

    // A negative count means failure or cancellation; otherwise it is the number of files written.
    const int count = m_job->backup(fileName, chosen);
    ProgressBar1->setValue(100);
    delete m_progressWindow;
    m_progressWindow = nullptr;
    QApplication::restoreOverrideCursor();

    if (count >= 0) {
        MessageService::information(
            this, QStringLiteral("Backup completed.  Number of files backed up: ") + QString::number(count));
        // Stored as typed, with native separators, as the constructor shows it next time.
        m_settings->setLastBackupFile(Edit_BackupFile->text().trimmed());
        // Only a backup that includes the report database sets the count of clients with new data
        // back to 0 and records this in m_clientsCountReset.
        if (chosen.reportDatabase) {
            m_settings->setClientsWithNewData(0);
            m_clientsCountReset = true;
        }
    } else if (!m_job->wasCancelled()) {
        MessageService::error(this, QStringLiteral("Error occurred during backup: ") + m_job->errorText());
    }
    delete m_job;
    m_job = nullptr;

    ProgressBar1->setVisible(false);
    if (m_reportTableWasOpen) {
        try {
            // A failure to reopen is reported, and the buttons are still enabled again below.
            m_data->OpenAllTables(TMData::SharedOpen);
        } catch (const CorvaneError &e) {
            MessageService::error(this, QStringLiteral("The database could not be opened."), e);
        }
    }
    for (QPushButton *b : {Btn_Backup, Btn_Close, Btn_Browse})
        b->setEnabled(true);
}

void TFBackupDB::closeEvent(QCloseEvent *event)
{
    // A close request is refused while a backup runs; done() below does the same, so Close, Escape
    // and reject() do nothing then either.
    if (isRunning()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFBackupDB::done(int result)
{
    if (isRunning())
        return;
    QDialog::done(result);
}
