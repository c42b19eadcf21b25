/*
 * Dialog that clones an existing report into a new one. The constructor lays out the shared number
 * and date rows, a choice between a recent clone source and the currently selected report, and the
 * 7-2 conversion box. accept() gathers these into a ReportCreation::Clone and closes the dialog
 * only when cloneReport() returns Created. The dialog owns its ReportCreation, which also supplies
 * the number width, report hints, recent sources and the last source choice.
 */
#include "TFCloneReport.h"

#include "DialogButtons.h"
#include "ReportCreation.h"
#include "ReportNumberFields.h"
#include "Workspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

TFCloneReport::TFCloneReport(Workspace *workspace, const QString &sourceNumber, QWidget *parent)
    : QDialog(parent)
    , m_workspace(workspace)
    , m_creation(std::make_unique<ReportCreation>(workspace, this))
    , m_sourceNumber(sourceNumber)
{
    setObjectName(QStringLiteral("FCloneReport"));
    setWindowTitle(QStringLiteral("Clone Report Properties"));
    auto *layout = new QVBoxLayout(this);

    auto *fields = new QFormLayout;
    // The numbering fields hold a raw pointer to m_creation; both belong to the dialog, so neither
    // outlives it.
    auto *numbering = new ReportNumberFields(m_creation.get(), ReportNumbers::CloneReportDialog,
                                             QStringLiteral("New Report Number:"), fields, this);
    m_number = numbering->number();
    m_date = numbering->date();
    layout->addLayout(fields);

    auto *source = new QGroupBox(QStringLiteral("Report To Use For Clone Operation"), this);
    source->setObjectName(QStringLiteral("GroupBox_CloneSource"));
    auto *sourceLayout = new QGridLayout(source);
    m_previous = new QRadioButton(QStringLiteral("Previously Used Report #:"), source);
    m_previous->setObjectName(QStringLiteral("RBtn_Previous"));
    m_recent = new QComboBox(source);
    m_recent->setObjectName(QStringLiteral("Combo_CloneMRU"));
    // The combo is sized to hold a full-width report number.
    m_recent->setMinimumContentsLength(m_creation->numberWidth());
    m_selected = new QRadioButton(QStringLiteral("Currently Selected Report #:"), source);
    m_selected->setObjectName(QStringLiteral("RBtn_Selected"));
    // Only the displayed text is trimmed; accept() clones from the untrimmed m_sourceNumber.
    m_selectedPanel = new QLabel(sourceNumber.trimmed(), source);
    m_selectedPanel->setObjectName(QStringLiteral("Panel_SelectedRpt"));
    m_selectedPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_selectedPanel->setToolTip(m_creation->reportHint(sourceNumber));
    sourceLayout->addWidget(m_previous, 0, 0);
    sourceLayout->addWidget(m_recent, 0, 1);
    sourceLayout->addWidget(m_selected, 1, 0);
    sourceLayout->addWidget(m_selectedPanel, 1, 1);
    layout->addWidget(source);

    m_convertTo72 =
        new QCheckBox(QStringLiteral("Force the cloned report to use the Texas 7-2 Report View"), this);
    m_convertTo72->setObjectName(QStringLiteral("cbConvertTo72"));
    layout->addWidget(m_convertTo72);
    auto *convertNote = new QLabel(
        QStringLiteral("(Useful if converting an older 7A-0/7A-1 based template to the new 7-2 layout)"),
        this);
    convertNote->setObjectName(QStringLiteral("Label_ConvertTo72"));
    convertNote->setIndent(20);
    layout->addWidget(convertNote);

    auto *note = new QLabel(
        QStringLiteral(
            "Note: Only the data from the PI and WDI Report sections will be copied.  Data from the "
            "General Information sections (client info, services performed, property location, and "
            "realtor info) will not be copied."),
        this);
    note->setObjectName(QStringLiteral("Label_Note"));
    note->setWordWrap(true);
    layout->addWidget(note);

    QDialogButtonBox *buttons = okCancelHelpButtons(this, QStringLiteral("CloneReport"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TFCloneReport::accept);
    layout->addWidget(buttons);

    // The recent sources that still exist; without any, only the selected
    // report can be the source.
    for (const QString &number : m_creation->recentCloneSources())
        m_recent->addItem(number.trimmed(), number);
    // A stored choice of 1 picks the selected report; any other value picks the recent list.
    int selection = m_creation->cloneSelection();
    if (m_recent->count() == 0) {
        m_previous->setEnabled(false);
        selection = 1;
    } else {
        m_recent->setCurrentIndex(0);
        // Called directly because currentIndexChanged is connected only afterwards.
        recentSourceChanged();
    }
    (selection == 1 ? m_selected : m_previous)->setChecked(true);
    // The combo's enabled state is matched to the checked button before the signals are connected,
    // so setup triggers no handlers.
    sourceChoiceChanged();
    // Only m_previous is connected: the two radio buttons share a parent and are auto-exclusive,
    // so checking either one toggles m_previous.
    connect(m_previous, &QRadioButton::toggled, this, &TFCloneReport::sourceChoiceChanged);
    connect(m_recent, &QComboBox::currentIndexChanged, this, &TFCloneReport::recentSourceChanged);

    // Runs last, so today's number is filled in once the dialog is fully built.
    numbering->start();
}

TFCloneReport::~TFCloneReport() = default;

void TFCloneReport::sourceChoiceChanged()
{
    m_recent->setEnabled(m_previous->isChecked());
}

void TFCloneReport::recentSourceChanged()
{
    m_recent->setToolTip(m_creation->reportHint(m_recent->currentData().toString()));
}

void TFCloneReport::accept()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on every way out, including when the dialog stays open.
    auto busy = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    ReportCreation::Clone clone;
    clone.typedNumber = m_number->text();
    clone.date = m_date->date();
    clone.fromRecentList = m_previous->isChecked();
    // The recent combo's data is the untrimmed number, matching how m_sourceNumber is passed.
    clone.sourceNumber = clone.fromRecentList ? m_recent->currentData().toString() : m_sourceNumber;
    clone.convertTo72 = m_convertTo72->isChecked();
    switch (m_creation->cloneReport(clone)) {
    case ReportCreation::Created:
        QDialog::accept();
        break;
    case ReportCreation::NumberRefused:
        // The dialog stays open with focus on the number, so it can be corrected and accepted
        // again.
        m_number->setFocus();
        break;
    case ReportCreation::SourceMissing:
    // The dialog stays open with its fields unchanged.
    case ReportCreation::Failed:
        break;
    }
}
