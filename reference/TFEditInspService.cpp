/*
 * Dialog that edits one inspection service's description, fee and taxable flag, or creates a new
 * service when none is passed in. The constructor takes its starting values from the given service
 * or from a blank one, and builds the widgets from them. It limits the description to the width of
 * the InspDesc field. Btn_OKClick writes the widgets back into m_service, turns the fee into an
 * integer scaled by 10000, and then either adds or updates the service through InspectionServices.
 * The dialog accepts only after a successful write, so code() is meaningful once exec() returns
 * Accepted.
 */
#include "TFEditInspService.h"

#include "CorvaneError.h"
#include "MessageService.h"
#include "TMData.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

TFEditInspService::TFEditInspService(TMData *data, const InspectionServices::Service *service,
                                     QWidget *parent)
    : QDialog(parent)
    , m_data(data)
    , m_adding(service == nullptr)
{
    setObjectName(QStringLiteral("FEditInspService"));
    setWindowTitle(m_adding ? QStringLiteral("Add Inspection Service")
                            : QStringLiteral("Edit Inspection Service"));
    // A new service starts out taxable; an existing one becomes m_service, and the dialog works on
    // that until OK writes it.
    if (service)
        m_service = *service;
    else
        m_service.taxable = true;
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Description of Inspection Service:"), this), 0, 0, 1, 2);
    Edit_InspDesc = new QLineEdit(m_service.description, this);
    Edit_InspDesc->setObjectName(QStringLiteral("Edit_InspDesc"));
    // 50 is the limit used when the data set cannot be opened or its InspDesc field cannot be
    // read; the CorvaneError is swallowed so the dialog still opens.
    int width = 50;
    try {
        // The guard holds the data set open while its field width is read.
        TMData::OpenGuard open(*data, data->DSet_InspServices);
        width =
            data->DSet_InspServices.definedSize(data->DSet_InspServices.field(QStringLiteral("InspDesc")));
    } catch (const CorvaneError &) {
    }
    Edit_InspDesc->setMaxLength(width);
    Edit_InspDesc->setMinimumWidth(Edit_InspDesc->fontMetrics().averageCharWidth() * 50);
    grid->addWidget(Edit_InspDesc, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Fee:"), this), 2, 0);
    CurrencyEdit_Fee = new QDoubleSpinBox(this);
    CurrencyEdit_Fee->setObjectName(QStringLiteral("CurrencyEdit_Fee"));
    CurrencyEdit_Fee->setDecimals(2);
    CurrencyEdit_Fee->setRange(-9999.99, 99999.99);
    CurrencyEdit_Fee->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The cost is stored as an integer in ten-thousandths, so a stored 1250000 shows as 125.00.
    CurrencyEdit_Fee->setValue(m_service.cost / 10000.0);
    grid->addWidget(CurrencyEdit_Fee, 2, 1, Qt::AlignLeft);
    CBox_Taxable = new QCheckBox(QStringLiteral("Taxable"), this);
    CBox_Taxable->setObjectName(QStringLiteral("CBox_Taxable"));
    CBox_Taxable->setChecked(m_service.taxable);
    grid->addWidget(CBox_Taxable, 3, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Btn_OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Btn_Cancel"));
    grid->addWidget(buttons, 4, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &TFEditInspService::Btn_OKClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TFEditInspService::Btn_OKClick()
{
    m_service.description = Edit_InspDesc->text();
    // llround rounds away binary floating-point error, so 125.00 becomes exactly 1250000 even if
    // the product comes out as 1249999.9999.
    m_service.cost = std::llround(CurrencyEdit_Fee->value() * 10000.0);
    m_service.taxable = CBox_Taxable->isChecked();
    try {
        if (m_adding) {
            // addService returns the new service's code, which code() then gives to the caller.
            m_service.code = InspectionServices::addService(*m_data, m_service.description, m_service.cost,
                                                            m_service.taxable);
        } else if (!InspectionServices::updateService(*m_data, m_service)) {
            MessageService::error(
                this,
                QStringLiteral("** Error: Inspection Service not updated because the service "
                               "could no longer be located in the Inspection Services "
                               "database."));
            reject();
            return;
        }
    } catch (const CorvaneError &e) {
        MessageService::error(this, QStringLiteral("The inspection service could not be saved."), e);
        return;
    }
    accept();
}
