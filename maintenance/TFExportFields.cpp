/*
 * Lets the user tick data items taken from DataExport::items(), choose a text file and write it
 * through DataExport, while a window-modal progress window and ProgressBar1 report progress. List
 * rows follow the order of DataExport::items(), so row i's tick is element i of the QList<bool>
 * that ticks() builds and that DataExport, tickBytes and ticksFromBytes use. The saved file name
 * and ticks are read once, on first show, and saved only after a Written result.
 * updateExportButton re-evaluates Btn_ExportData whenever a tick or the file text changes.
 */
#include "TFExportFields.h"

#include "AppSettings.h"
#include "DataExport.h"
#include "MessageService.h"
#include "TMData.h"
#include "UserGuide.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

TFExportFields::TFExportFields(TMData *data, AppSettings *settings, QWidget *parent)
    : QDialog(parent)
    , m_data(data)
    , m_settings(settings)
{
    Q_ASSERT(data);
    setObjectName(QStringLiteral("TFExportFields"));
    setWindowTitle(QStringLiteral("Export Database Data"));

    Group_FieldSelection = new QGroupBox(QStringLiteral("Data Fields To Be Exported"), this);
    CheckList_Fields = new QListWidget(Group_FieldSelection);
    for (const DataExport::Item &item : DataExport::items()) {
        auto *row = new QListWidgetItem(item.caption, CheckList_Fields);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Rows start unchecked; saved ticks are applied only on the first show.
        row->setCheckState(Qt::Unchecked);
    }
    Btn_SelectAll = new QPushButton(QStringLiteral("Select All"), Group_FieldSelection);
    Btn_SelectNone = new QPushButton(QStringLiteral("Select None"), Group_FieldSelection);
    Label2 = new QLabel(
        QStringLiteral("Path and Filename to export field data into (Example: c:\\clients.txt):"), this);
    Edit_ExportFile = new QLineEdit(this);
    Btn_Browse = new QPushButton(QStringLiteral("Browse..."), this);
    Btn_ExportData = new QPushButton(
        QStringLiteral("Click this button to Export the data to the Tab Delimited text file"), this);
    // Stays disabled until updateExportButton, driven by itemChanged and textChanged, accepts the
    // file text.
    Btn_ExportData->setEnabled(false);
    ProgressBar1 = new QProgressBar(this);
    // Shown only for the duration of an export by Btn_ExportDataClick.
    ProgressBar1->setVisible(false);
    Btn_Close = new QPushButton(QStringLiteral("&Close"), this);
    Btn_Help = new QPushButton(QStringLiteral("&Help"), this);
    connect(Btn_Help, &QPushButton::clicked, this,
            [this] { UserGuide::openTopic(this, QStringLiteral("Export")); });
    // Object names match the member names, so findChild lookups by those names work.
    for (auto [widget, name] : std::initializer_list<std::pair<QWidget *, const char *>> {
             {Group_FieldSelection, "Group_FieldSelection"},
             {CheckList_Fields, "CheckList_Fields"},
             {Btn_SelectAll, "Btn_SelectAll"},
             {Btn_SelectNone, "Btn_SelectNone"},
             {Label2, "Label2"},
             {Edit_ExportFile, "Edit_ExportFile"},
             {Btn_Browse, "Btn_Browse"},
             {Btn_ExportData, "Btn_ExportData"},
             {ProgressBar1, "ProgressBar1"},
             {Btn_Close, "Btn_Close"},
             {Btn_Help, "Btn_Help"}})
        widget->setObjectName(QLatin1String(name));

    auto *selection = new QHBoxLayout;
    selection->addWidget(Btn_SelectAll);
    selection->addWidget(Btn_SelectNone);
    selection->addStretch();
    auto *group = new QVBoxLayout(Group_FieldSelection);
    group->addWidget(CheckList_Fields, 1);
    group->addLayout(selection);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(Edit_ExportFile, 1);
    fileRow->addWidget(Btn_Browse);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Btn_Close);
    buttons->addWidget(Btn_Help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Group_FieldSelection, 1);
    layout->addWidget(Label2);
    layout->addLayout(fileRow);
    layout->addWidget(Btn_ExportData);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    resize(520, 560);

    connect(CheckList_Fields, &QListWidget::itemChanged, this, &TFExportFields::updateExportButton);
    connect(Btn_SelectAll, &QPushButton::clicked, this, &TFExportFields::Btn_SelectAllClick);
    connect(Btn_SelectNone, &QPushButton::clicked, this, &TFExportFields::Btn_SelectNoneClick);
    connect(Edit_ExportFile, &QLineEdit::textChanged, this, &TFExportFields::updateExportButton);
    connect(Btn_Browse, &QPushButton::clicked, this, &TFExportFields::Btn_BrowseClick);
    connect(Btn_ExportData, &QPushButton::clicked, this, &TFExportFields::Btn_ExportDataClick);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
}

TFExportFields::~TFExportFields() = default;

void TFExportFields::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show loads settings; a later show after a hide keeps what the user changed.
    // Without a settings object the file text stays empty and every row unticked.
    if (m_shown)
        return;
    m_shown = true;
    if (!m_settings)
        return;
    // setText emits textChanged, so updateExportButton runs and can enable Export for the restored
    // name.
    Edit_ExportFile->setText(m_settings->lastDataExportFile());
    // ticked.value(i) gives false past the saved list's end, so a shorter saved list leaves the
    // remaining rows unticked and extra saved entries are ignored; for example 3 saved ticks
    // against 63 rows can tick only rows 0 to 2.
    const QList<bool> ticked = DataExport::ticksFromBytes(m_settings->lastDataExportItems(QByteArray()));
    for (int i = 0; i < CheckList_Fields->count(); ++i)
        CheckList_Fields->item(i)->setCheckState(ticked.value(i) ? Qt::Checked : Qt::Unchecked);
}

// The returned list has one element per row, true where that row is checked.
QList<bool> TFExportFields::ticks() const
{
    QList<bool> ticked;
    for (int i = 0; i < CheckList_Fields->count(); ++i)
        ticked.append(CheckList_Fields->item(i)->checkState() == Qt::Checked);
    return ticked;
}

// Enabled when the list has rows, the trimmed text has a file-name part and its folder part is an
// existing directory. Example: "C:\data\out.txt" with C:/data present enables it; "C:\data\" has
// an empty file name and disables it; a bare "out.txt" has folder "." and enables it.
void TFExportFields::updateExportButton()
{
    const QFileInfo file(QDir::fromNativeSeparators(Edit_ExportFile->text().trimmed()));
    Btn_ExportData->setEnabled(CheckList_Fields->count() > 0 && !file.fileName().isEmpty()
                               && QFileInfo(file.path()).isDir());
}

void TFExportFields::Btn_SelectAllClick()
{
    for (int i = 0; i < CheckList_Fields->count(); ++i)
        CheckList_Fields->item(i)->setCheckState(Qt::Checked);
}

void TFExportFields::Btn_SelectNoneClick()
{
    for (int i = 0; i < CheckList_Fields->count(); ++i)
        CheckList_Fields->item(i)->setCheckState(Qt::Unchecked);
}

void TFExportFields::Btn_BrowseClick()
{
    // The dialog opens on the current text. Overwrite confirmation is left to Btn_ExportDataClick,
    // which asks before writing.
    QFileDialog dialog(this, QStringLiteral("Select File To Export To"), Edit_ExportFile->text(),
                       QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // m_saveDialog points at the stack object only while exec() runs and is cleared before that
    // object is destroyed.
    m_saveDialog = &dialog;
    const int result = dialog.exec();
    m_saveDialog = nullptr;
    if (result == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        Edit_ExportFile->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}

void TFExportFields::Btn_ExportDataClick()
{
    const QString fileName = QDir::fromNativeSeparators(Edit_ExportFile->text().trimmed());
    // Declining the overwrite question returns before the cursor, bar or progress window change,
    // so nothing needs undoing.
    if (QFileInfo::exists(fileName)
        && MessageService::show(this, MessageService::Confirmation,
                                QStringLiteral("Export file already exists, overwrite?"),
                                MessageService::Yes | MessageService::No)
            != MessageService::Yes)
        return;

    const QList<bool> ticked = ticks();
    DataExport exporter(*m_data, ticked);
    // The range starts at 0..1 and is widened by the first progress callback;
    // setMinimumDuration(0) shows the window at once rather than after Qt's default delay.
    QProgressDialog progressWindow(
        QStringLiteral("Exporting the data to %1...").arg(QDir::toNativeSeparators(fileName)),
        QStringLiteral("Cancel"), 0, 1, this);
    progressWindow.setObjectName(QStringLiteral("ExportProgress"));
    progressWindow.setWindowTitle(windowTitle());
    progressWindow.setWindowModality(Qt::WindowModal);
    progressWindow.setMinimumDuration(0);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // write() calls the lambda with done and total and receives !wasCanceled(), so a Cancel press
    // is passed back on the next call. Both maximums are clamped to at least 1 and set only when
    // they differ; for example a total of 250 sets 250 on the first call, a total of 0 sets 1.
    const DataExport::Result result = exporter.write(fileName, [&](int done, int total) {
        if (ProgressBar1->maximum() != std::max(total, 1)) {
            ProgressBar1->setMaximum(std::max(total, 1));
            progressWindow.setMaximum(std::max(total, 1));
        }
        ProgressBar1->setValue(done);
        progressWindow.setValue(done);
        // Lets the window paint and Cancel be pressed.
        QCoreApplication::processEvents();
        return !progressWindow.wasCanceled();
    });
    // The cursor, progress window and bar are restored for every result before any message box
    // appears.
    QApplication::restoreOverrideCursor();
    progressWindow.reset();
    ProgressBar1->setVisible(false);
    // Settings are written only on Written, so a failed or cancelled export keeps the previous
    // file name and ticks for the next opening.
    switch (result) {
    case DataExport::Written:
        MessageService::information(this, QStringLiteral("Export completed"));
        if (m_settings) {
            m_settings->setLastDataExportFile(fileName);
            m_settings->setLastDataExportItems(DataExport::tickBytes(ticked));
        }
        break;
    case DataExport::Failed:
        MessageService::error(this, exporter.errorText());
        break;
    case DataExport::Cancelled:
        MessageService::information(this,
                                    QStringLiteral("The export was cancelled; %1 was left as it was.")
                                        .arg(QDir::toNativeSeparators(fileName)));
        break;
    }
}
