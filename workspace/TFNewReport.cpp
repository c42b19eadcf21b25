/*
 * Builds the "New Report Properties" dialog and turns its choices into one ReportCreation request.
 * The number and date rows come from ReportNumberFields, which is bound to a ReportCreation the
 * dialog owns. Two radio groups cover the layout and the starting flags, and both are preset from
 * the stored preferences before numbering starts. On OK, accept gathers the fields into a
 * ReportCreation::NewReport and passes it to createReport, and the result decides whether the
 * dialog closes.
 */
#include "TFNewReport.h"

#include "AppSettings.h"
#include "DialogButtons.h"
#include "ReportCreation.h"
#include "ReportNumberFields.h"
#include "Workspace.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

// Builds an indented, word-wrapped label that sits under a radio button and spells out what that
// option does; the caller supplies the object name.
QLabel *explanation(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setIndent(20);
    return label;
}

} // namespace

TFNewReport::TFNewReport(Workspace *workspace, QWidget *parent)
    : QDialog(parent)
    , m_workspace(workspace)
    , m_creation(std::make_unique<ReportCreation>(workspace, this))
{
    setObjectName(QStringLiteral("FNewReport"));
    setWindowTitle(QStringLiteral("New Report Properties"));
    auto *layout = new QVBoxLayout(this);

    auto *fields = new QFormLayout;
    // ReportNumberFields adds the number and date rows to `fields` and is parented to the dialog;
    // the dialog keeps only the two widgets that accept reads back.
    auto *numbering = new ReportNumberFields(m_creation.get(), ReportNumbers::NewReportDialog,
                                             QStringLiteral("Report Number:"), fields, this);
    m_number = numbering->number();
    m_date = numbering->date();
    layout->addLayout(fields);

    auto *view = new QGroupBox(QStringLiteral("PI Report View"), this);
    view->setObjectName(QStringLiteral("GroupBox_ReportView"));
    auto *viewLayout = new QVBoxLayout(view);
    // The three view buttons share one group box, so Qt's auto-exclusive radio buttons let only
    // one of them be checked; the option buttons below work the same way, and accept relies on
    // this.
    m_view72 = new QRadioButton(QStringLiteral("TREC REI 7-2 Report Layout"), view);
    m_view72->setObjectName(QStringLiteral("rbReportView72"));
    m_view7A1 = new QRadioButton(QStringLiteral("TREC REI 7A-1 Report Layout"), view);
    m_view7A1->setObjectName(QStringLiteral("rbReportView7A1"));
    m_viewLegacy = new QRadioButton(QStringLiteral("Legacy PI Report Layout (e.g. Non-Texas)"), view);
    m_viewLegacy->setObjectName(QStringLiteral("rbReportViewLegacy"));
    viewLayout->addWidget(m_view72);
    viewLayout->addWidget(m_view7A1);
    viewLayout->addWidget(m_viewLegacy);
    layout->addWidget(view);

    auto *options = new QGroupBox(QStringLiteral("New Blank PI Report Options"), this);
    options->setObjectName(QStringLiteral("GroupBox_Options"));
    auto *optionsLayout = new QVBoxLayout(options);
    m_allNotPresent =
        new QRadioButton(QStringLiteral("Clear all fields (All Systems set to Not Present)"), options);
    m_allNotPresent->setObjectName(QStringLiteral("RBtn_PreCheckNP"));
    optionsLayout->addWidget(m_allNotPresent);
    optionsLayout->addWidget(
        explanation(QStringLiteral("All fields are blank.  All Systems are checkmarked as \"Not Present.\""),
                    "Label_PreCheckNP", options));
    m_clearAll = new QRadioButton(
        QStringLiteral("Clear all fields (Only Optional Systems set to Not Present)"), options);
    m_clearAll->setObjectName(QStringLiteral("RBtn_ClearAllFields"));
    optionsLayout->addWidget(m_clearAll);
    optionsLayout->addWidget(explanation(
        QStringLiteral("All fields are blank.  Optional Systems are checkmarked as \"Not Present.\"  "
                       "All other systems are not checkmarked (i.e. considered present but not "
                       "inspected).  "),
        "Label_ClearAllFields", options));
    m_preCheck = new QRadioButton(
        QStringLiteral("Pre-Check \"Inspected\" fields only (Optional set to Not Present)"), options);
    m_preCheck->setObjectName(QStringLiteral("RBtn_PreCheckI"));
    optionsLayout->addWidget(m_preCheck);
    optionsLayout->addWidget(explanation(
        QStringLiteral("All fields are blank.  Optional Systems are checkmarked as \"Not Present.\"  "
                       "All other systems are checkmarked as \"Inspected.\"  "),
        "Label_PreCheckI", options));
    layout->addWidget(options);

    auto *note = new QLabel(
        QStringLiteral(
            "Note: The WDI report is not affected by either the Report View selection or the PI Report "
            "Options"),
        this);
    note->setObjectName(QStringLiteral("Label_Note"));
    note->setWordWrap(true);
    layout->addWidget(note);

    // The accepted signal goes to the accept override, so OK closes the dialog only after
    // createReport reports success.
    QDialogButtonBox *buttons = okCancelHelpButtons(this, QStringLiteral("NewReport"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TFNewReport::accept);
    layout->addWidget(buttons);

    // Any stored pre-check value other than the first two cases checks the Pre-Check "Inspected"
    // button, and any view other than 7A-1 or 7-2 checks Legacy, so each group always starts with
    // one button checked.
    const PreferenceSettings &preferences = workspace->settings()->preferences();
    switch (preferences.preCheckOption) {
    case ReportCreation::AllNotPresent:
        m_allNotPresent->setChecked(true);
        break;
    case ReportCreation::OptionalNotPresent:
        m_clearAll->setChecked(true);
        break;
    default:
        m_preCheck->setChecked(true);
        break;
    }
    switch (preferences.piReportView) {
    case ReportCreation::Trec7A1View:
        m_view7A1->setChecked(true);
        break;
    case ReportCreation::Trec72View:
        m_view72->setChecked(true);
        break;
    default:
        m_viewLegacy->setChecked(true);
        break;
    }

    // Numbering starts only after every widget and preset is in place.
    numbering->start();
}

TFNewReport::~TFNewReport() = default;

void TFNewReport::accept()
{
    // The scope guard restores the cursor on every way out of accept, including an exception
    // thrown out of createReport.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    auto busy = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    ReportCreation::NewReport report;
    report.typedNumber = m_number->text();
    report.date = m_date->date();
    // Because exactly one button per group is checked, the nested tests fall through to
    // PreCheckInspected or LegacyView when neither of the first two is checked, the same defaults
    // the presets use.
    report.preCheckOption = m_allNotPresent->isChecked()
        ? ReportCreation::AllNotPresent
        : (m_clearAll->isChecked() ? ReportCreation::OptionalNotPresent : ReportCreation::PreCheckInspected);
    report.view = m_view7A1->isChecked()
        ? ReportCreation::Trec7A1View
        : (m_view72->isChecked() ? ReportCreation::Trec72View : ReportCreation::LegacyView);
    // Only Created closes the dialog, and it calls QDialog::accept directly because calling accept
    // here would recurse. NumberRefused puts the focus back on the number so it can be corrected.
    // SourceMissing and Failed leave the dialog open as it is.
    switch (m_creation->createReport(report)) {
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
