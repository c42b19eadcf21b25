/*
 * Runs a PackAndRepairJob over the data module's folders and mirrors its signals in the window:
 * maximum and value on ProgressBar1, status and record-count text in two labels, log lines in the
 * repair history. Btn_StartClick closes all tables before creating the job, runEnded restores the
 * controls and cursor when the job's finished signal arrives, and done() reopens the tables in
 * shared mode if the report table was open at construction. closeEvent and done() refuse to close
 * while the job runs, so the reopen never overlaps a run. With m_autoStart set, the first show
 * starts a run and its end accepts the dialog.
 */
#include "TFPackDB.h"

#include "AppSettings.h"
#include "CorvaneError.h"
#include "MessageService.h"
#include "PackAndRepairJob.h"
#include "TMData.h"
#include "UserGuide.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString RewriteMemosInformation = QStringLiteral(
    "Using this option adds considerable processing time to the pack and repair operation.  Normally this "
    "option is not needed unless you are experiencing font related problems, or you have been instructed to "
    "select this option by Corvane support.");

} // namespace

TFPackDB::TFPackDB(TMData *data, AppSettings *settings, GlobalSettings *global, QWidget *parent)
    : QDialog(parent)
    , m_data(data)
    , m_settings(settings)
    , m_global(global)
{
    Q_ASSERT(data);
    // Sampled once, before any run closes the tables; done() uses it to decide whether to reopen
    // them.
    m_reportTableWasOpen = data->DSet_PropDB.isOpen();
    setWindowTitle(QStringLiteral("Pack and Repair Database Tables"));
    setObjectName(QStringLiteral("TFPackDB"));

    Label1 =
        new QLabel(QStringLiteral("This function permanently removes any previously deleted records and "
                                  "unused space, and repairs any corrupted comment fields that may exist"),
                   this);
    Label1->setWordWrap(true);
    Label_Table = new QLabel(this);
    ProgressBar1 = new QProgressBar(this);
    // Range 0..1 until the job emits progressMaximumChanged.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Label_RecCount = new QLabel(this);
    auto *historyLabel = new QLabel(QStringLiteral("Repair History:"), this);
    Memo_RepairHistory = new QPlainTextEdit(this);
    Memo_RepairHistory->setReadOnly(true);
    Memo_RepairHistory->setLineWrapMode(QPlainTextEdit::NoWrap);
    CBox_RewriteMemos = new QCheckBox(QStringLiteral("Rebuild Comment Headers"), this);
    CBox_DeleteUnusedImages = new QCheckBox(QStringLiteral("Delete Unused Report Images"), this);
    Btn_Abort = new QPushButton(QStringLiteral("Abort"), this);
    Btn_Abort->setEnabled(false);
    Btn_Start = new QPushButton(QStringLiteral("&Start"), this);
    Btn_Close = new QPushButton(QStringLiteral("&Close"), this);
    Btn_Help = new QPushButton(QStringLiteral("&Help"), this);
    connect(Btn_Help, &QPushButton::clicked, this,
            [this] { UserGuide::openTopic(this, QStringLiteral("PackRepair")); });
    Label1->setObjectName(QStringLiteral("Label1"));
    Label_Table->setObjectName(QStringLiteral("Label_Table"));
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    Label_RecCount->setObjectName(QStringLiteral("Label_RecCount"));
    Memo_RepairHistory->setObjectName(QStringLiteral("Memo_RepairHistory"));
    CBox_RewriteMemos->setObjectName(QStringLiteral("CBox_RewriteMemos"));
    CBox_DeleteUnusedImages->setObjectName(QStringLiteral("CBox_DeleteUnusedImages"));
    Btn_Abort->setObjectName(QStringLiteral("Btn_Abort"));
    Btn_Start->setObjectName(QStringLiteral("Btn_Start"));
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    Btn_Help->setObjectName(QStringLiteral("Btn_Help"));

    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(ProgressBar1, 1);
    progressRow->addWidget(Label_RecCount);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(CBox_RewriteMemos);
    boxes->addWidget(CBox_DeleteUnusedImages);
    boxes->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Btn_Abort);
    buttons->addStretch();
    buttons->addWidget(Btn_Start);
    buttons->addWidget(Btn_Close);
    buttons->addWidget(Btn_Help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label_Table);
    layout->addLayout(progressRow);
    layout->addWidget(historyLabel);
    layout->addWidget(Memo_RepairHistory, 1);
    layout->addLayout(boxes);
    layout->addLayout(buttons);
    resize(520, 420);

    connect(Btn_Start, &QPushButton::clicked, this, &TFPackDB::Btn_StartClick);
    connect(Btn_Abort, &QPushButton::clicked, this, &TFPackDB::Btn_AbortClick);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    connect(CBox_RewriteMemos, &QCheckBox::clicked, this, &TFPackDB::CBox_RewriteMemosClick);
}

TFPackDB::~TFPackDB()
{
    // Covers destruction while the busy cursor is still pushed, keeping QApplication's
    // override-cursor stack balanced.
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
}

bool TFPackDB::completed() const
{
    // False before the first Start and while a job runs; true only once the job has stopped and
    // reports completion.
    return m_job && !m_job->isRunning() && m_job->completed();
}

bool TFPackDB::isRunning() const
{
    return m_job && m_job->isRunning();
}

void TFPackDB::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The zero-delay timer starts the run once control returns to the event loop after the show;
    // m_shown keeps later shows from starting another run.
    if (!m_shown && m_autoStart)
        QTimer::singleShot(0, this, &TFPackDB::Btn_StartClick);
    m_shown = true;
}

void TFPackDB::CBox_RewriteMemosClick()
{
    // Any click re-enables Start, including one that unticks the box; the information appears only
    // when the click leaves it ticked.
    Btn_Start->setEnabled(true);
    if (CBox_RewriteMemos->isChecked())
        MessageService::information(this, RewriteMemosInformation);
}

void TFPackDB::Btn_StartClick()
{
    // A click while a job runs is ignored.
    if (isRunning())
        return;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Records that this dialog pushed an override cursor, so exactly one restoreOverrideCursor
    // follows, in runEnded or the destructor.
    m_busyCursor = true;
    Memo_RepairHistory->clear();
    // Close, Start and the rewrite box stay disabled for the run; runEnded enables them again.
    Btn_Close->setEnabled(false);
    Btn_Start->setEnabled(false);
    CBox_RewriteMemos->setEnabled(false);
    Btn_Abort->setEnabled(true);
    Label_RecCount->clear();
    ProgressBar1->setValue(0);

    // The job opens every table exclusively with its own objects.
    m_data->CloseAllTables();
    // Tells done() that this dialog closed the tables and may have to reopen them.
    m_closedTables = true;

    // Any earlier job has already stopped because isRunning() returned false, so deleting it also
    // drops its connections before the new one is wired.
    delete m_job;
    m_job = new PackAndRepairJob(m_data->folders(), m_global, this);
    m_job->setCommentRebuild(CBox_RewriteMemos->isChecked() ? PackAndRepair::RebuildComments
                                                            : PackAndRepair::KeepComments);
    m_job->setImageTidying(CBox_DeleteUnusedImages->isChecked() ? PackAndRepair::DeleteUnusedReportImages
                                                                : PackAndRepair::KeepReportImages);
    // Without settings no comment font is passed to the job.
    if (m_settings) {
        const PreferenceSettings &preferences = m_settings->preferences();
        m_job->setCommentFont(
            {preferences.commentFont, preferences.commentFontSize, preferences.commentFontStyle});
    }
    // A maximum of 0 is raised to 1 so the bar keeps a non-empty range; using ProgressBar1 as
    // context ends the connection if the bar is destroyed.
    connect(m_job, &PackAndRepairJob::progressMaximumChanged, ProgressBar1,
            [this](int maximum) { ProgressBar1->setMaximum(std::max(maximum, 1)); });
    connect(m_job, &PackAndRepairJob::progressChanged, ProgressBar1, &QProgressBar::setValue);
    connect(m_job, &PackAndRepairJob::statusChanged, Label_Table, &QLabel::setText);
    connect(m_job, &PackAndRepairJob::recordCountTextChanged, Label_RecCount, &QLabel::setText);
    connect(m_job, &PackAndRepairJob::logged, Memo_RepairHistory, &QPlainTextEdit::appendPlainText);
    connect(m_job, &PackAndRepairJob::finished, this, &TFPackDB::runEnded);
    m_job->start();
}

void TFPackDB::Btn_AbortClick()
{
    if (m_job)
        m_job->abort();
}

// Every result re-enables Abort's counterparts, the rewrite box and Close and moves focus to
// Close; only Failed shows the job's error text. Under auto-start the dialog then accepts itself,
// which passes through done() and its table reopen.
void TFPackDB::runEnded(PackAndRepair::Result result)
{
    if (m_busyCursor) {
        QApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
    if (result == PackAndRepair::Failed)
        MessageService::error(this, m_job->errorText());
    // After a completed run Start waits for a click on the rewrite box.
    if (result != PackAndRepair::Completed)
        Btn_Start->setEnabled(true);
    Btn_Abort->setEnabled(false);
    CBox_RewriteMemos->setEnabled(true);
    Btn_Close->setEnabled(true);
    Btn_Close->setFocus();
    if (m_autoStart)
        accept();
}

void TFPackDB::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window, and therefore the closed tables, in place until the job
    // ends.
    if (isRunning()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFPackDB::done(int result)
{
    // Returning without QDialog::done keeps the dialog open when accept, reject or Escape arrive
    // during a run.
    if (isRunning())
        return;
    // Reopens only when this dialog closed the tables and the report table was open at
    // construction; clearing m_closedTables first stops a second done() from reopening again. An
    // open failure is reported and the dialog still closes.
    if (m_reportTableWasOpen && m_closedTables) {
        m_closedTables = false;
        try {
            m_data->OpenAllTables(TMData::SharedOpen);
        } catch (const CorvaneError &e) {
            MessageService::error(this,
                                  QStringLiteral("The database could not be opened.\n\n") + e.fullMessage());
        }
    }
    QDialog::done(result);
}
