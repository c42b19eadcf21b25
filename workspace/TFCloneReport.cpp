#include "TFCloneReport.h"

#include "ReportCreation.h"
#include "Workspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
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
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("Edit_ReportNo"));
    m_number->setMaxLength(m_creation->numberWidth());
    fields->addRow(QStringLiteral("New Report Number:"), m_number);
    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("DateEdit_InspDate"));
    m_date->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    m_date->setCalendarPopup(true);
    // A date typed digit by digit is numbered once, when it is complete.
    m_date->setKeyboardTracking(false);
    fields->addRow(QStringLiteral("Inspection Date:"), m_date);
    layout->addLayout(fields);

    auto *source = new QGroupBox(QStringLiteral("Report To Use For Clone Operation"), this);
    source->setObjectName(QStringLiteral("GroupBox_CloneSource"));
    auto *sourceLayout = new QGridLayout(source);
    m_previous = new QRadioButton(QStringLiteral("Previously Used Report #:"), source);
    m_previous->setObjectName(QStringLiteral("RBtn_Previous"));
    m_recent = new QComboBox(source);
    m_recent->setObjectName(QStringLiteral("Combo_CloneMRU"));
    m_recent->setMinimumContentsLength(m_creation->numberWidth());
    m_selected = new QRadioButton(QStringLiteral("Currently Selected Report #:"), source);
    m_selected->setObjectName(QStringLiteral("RBtn_Selected"));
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

    auto *buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Btn_OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Btn_Cancel"));
    QPushButton *help = buttons->button(QDialogButtonBox::Help);
    help->setObjectName(QStringLiteral("Btn_Help"));
    // The help topics come with the help system.
    help->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &TFCloneReport::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The recent sources that still exist; without any, only the selected
    // report can be the source.
    for (const QString &number : m_creation->recentCloneSources())
        m_recent->addItem(number.trimmed(), number);
    int selection = m_creation->cloneSelection();
    if (m_recent->count() == 0) {
        m_previous->setEnabled(false);
        selection = 1;
    } else {
        m_recent->setCurrentIndex(0);
        recentSourceChanged();
    }
    (selection == 1 ? m_selected : m_previous)->setChecked(true);
    sourceChoiceChanged();
    connect(m_previous, &QRadioButton::toggled, this, &TFCloneReport::sourceChoiceChanged);
    connect(m_recent, &QComboBox::currentIndexChanged, this, &TFCloneReport::recentSourceChanged);

    connect(m_date, &QDateEdit::dateChanged, this, &TFCloneReport::numberForDate);
    {
        const QSignalBlocker quiet(m_date);
        m_date->setDate(QDate::currentDate());
    }
    numberForDate();
}

TFCloneReport::~TFCloneReport() = default;

void TFCloneReport::numberForDate()
{
    const ReportCreation::AutoNumber number =
        m_creation->nextAutoNumber(m_date->date(), ReportNumbers::CloneReportDialog);
    if (number.enabled)
        m_number->setText(number.number.trimmed());
}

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
    auto busy = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    ReportCreation::Clone clone;
    clone.typedNumber = m_number->text();
    clone.date = m_date->date();
    clone.fromRecentList = m_previous->isChecked();
    clone.sourceNumber = clone.fromRecentList ? m_recent->currentData().toString() : m_sourceNumber;
    clone.convertTo72 = m_convertTo72->isChecked();
    switch (m_creation->cloneReport(clone)) {
    case ReportCreation::Created:
        QDialog::accept();
        break;
    case ReportCreation::NumberRefused:
        m_number->setFocus();
        break;
    case ReportCreation::SourceMissing:
    case ReportCreation::Failed:
        break;
    }
}
