/*
 * A modal notice that the opened report is locked, with a "don't show again" check box and one OK
 * button. The caption ends with the report number trimmed of blanks. neverAgain reports the check
 * box only when OK closed the dialog.
 */
#include "TFReportLockedPrompt.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Public so the same wording can be shown or compared elsewhere.
const QString TFReportLockedPrompt::Explanation =
    QStringLiteral("Note: The selected report is locked and therefore no modifications can be made.\n\n"
                   "This report might have been locked to prevent accidental modification to a report layout "
                   "template, or the "
                   "report might have been locked to indicate a completed report.\n\n"
                   "If you would like to make changes to this report, we suggest you either unlock this "
                   "report or Clone a new "
                   "report from this report.");

TFReportLockedPrompt::TFReportLockedPrompt(const QString &reportNumber, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FReportLockedPrompt"));
    setWindowTitle(QStringLiteral("Report Locked") + QStringLiteral(": ") + reportNumber.trimmed());
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(Explanation, this);
    text->setObjectName(QStringLiteral("Label_Explanation"));
    text->setWordWrap(true);
    text->setMinimumWidth(420);
    layout->addWidget(text);
    m_neverAgain = new QCheckBox(QStringLiteral("Don't show this message again"), this);
    m_neverAgain->setObjectName(QStringLiteral("CBox_NeverAgain"));
    layout->addWidget(m_neverAgain);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Btn_OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

bool TFReportLockedPrompt::neverAgain() const
{
    // Closing with Escape or the window's close button rejects the dialog, so a ticked box then
    // still gives false.
    return result() == QDialog::Accepted && m_neverAgain->isChecked();
}
