/*
 * Builds the tax-rate dialog: a wrapped explanation, a line edit prefilled with the current rate
 * as InspectionServices::taxRateText formats it, and OK and Cancel buttons. OK runs Btn_OKClick,
 * which either keeps the dialog open with an error or stores the parsed fraction and accepts.
 * Cancel rejects and leaves m_rate at the value the constructor received, so rate() returns the
 * old rate.
 */
#include "TFTaxRate.h"

#include "AppSettings.h"
#include "InspectionServices.h"
#include "MessageService.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFTaxRate::TFTaxRate(double rate, AppSettings *settings, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_rate(rate)
{
    setObjectName(QStringLiteral("FTaxRate"));
    setWindowTitle(QStringLiteral("Tax Rate"));
    auto *layout = new QVBoxLayout(this);
    auto *text =
        new QLabel(QStringLiteral("Enter the tax rate for this report.  You can enter it either as a "
                                  "decimal number (i.e. 0.0775) or as a percentage (i.e. 7.75%):"),
                   this);
    text->setWordWrap(true);
    layout->addWidget(text);
    Edit_TaxRate = new QLineEdit(InspectionServices::taxRateText(rate), this);
    Edit_TaxRate->setObjectName(QStringLiteral("Edit_TaxRate"));
    layout->addWidget(Edit_TaxRate);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Btn_OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Btn_Cancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TFTaxRate::Btn_OKClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TFTaxRate::Btn_OKClick()
{
    const std::optional<double> rate = InspectionServices::parseTaxRate(Edit_TaxRate->text());
    // An empty optional means the text could not be read. The message quotes the trimmed text, and
    // focus goes back to the edit so the entry can be corrected without reopening the dialog.
    if (!rate) {
        MessageService::show(this, MessageService::Error,
                             QStringLiteral("\"%1\" is not a tax rate.  Enter it as a decimal number (i.e. "
                                            "0.0775) or as a percentage (i.e. 7.75%).")
                                 .arg(Edit_TaxRate->text().trimmed()));
        Edit_TaxRate->setFocus();
        return;
    }
    m_rate = *rate;
    // m_settings may be null; the new rate is then kept only in m_rate for rate() to return.
    if (m_settings)
        m_settings->setCurrentTaxRate(m_rate);
    accept();
}
