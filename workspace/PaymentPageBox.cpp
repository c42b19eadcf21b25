/*
 * Runs the report's fees page: a check list of the master inspection services, their sub total,
 * tax and total, and the payment fields of the open report's working record. LoadServiceList fills
 * the list from the master services, LoadServiceHistory then ticks the open report's services, and
 * each tick or untick edits the held history and recomputes the totals. LoadPaymentPage and
 * StorePaymentPage move the dates, balance, tax rate, payment fields and notes between the
 * controls and the first working record. Every change handler checks m_loading, which each load
 * raises for its duration, so filling the controls never marks the report modified.
 */
#include "PaymentPageBox.h"

#include "AppSettings.h"
#include "CorvaneError.h"
#include "MessageService.h"
#include "PaymentPage.h"
#include "ReportSession.h"
#include "RichDocument.h"
#include "RichTextEdit.h"
#include "TFEditInspService.h"
#include "TFTaxRate.h"
#include "TMData.h"
#include "XbRecordEdit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace InspectionServices;

namespace {

const QString InUseQuestion = QStringLiteral(
    "The selected Inspection Service is in use by at least one inspection report.  If you delete it, that "
    "report, and possibly others, will no longer be able to display a description of this inspection "
    "service.  Are you sure you want to delete the selected inspection service?");
const QString NotInUseQuestion = QStringLiteral(
    "The selected Inspection Service is not in use and can be safely deleted.  Are you sure you "
    "want to delete the selected inspection service?");
const QString NotDeletedWarning =
    QStringLiteral("** Warning: The selected Inspection Service could not be deleted because it could no "
                   "longer be located in the Inspection Services database.");

// The last payment box shows its lowest date as empty: that is "no date".
const QDate NoDate(1752, 9, 14);

QLabel *label(const QString &text, QWidget *parent)
{
    // A right-aligned caption for the grid's label column.
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QLabel *amountPanel(const char *name, QWidget *parent)
{
    // A sunken, right-aligned read-only panel that shows one computed amount as currency text.
    auto *panel = new QLabel(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    panel->setMinimumWidth(110);
    panel->setMargin(2);
    return panel;
}

QDateEdit *dateEdit(const char *name, QWidget *parent)
{
    // Every date on this page is shown month/day/year and picked from a popup calendar.
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    return edit;
}

} // namespace

PaymentPageBox::PaymentPageBox(ReportSession *session, TMData *data, AppSettings *settings, QWidget *parent)
    : QObject(parent)
    , m_session(session)
    , m_data(data)
    , m_settings(settings)
    , m_taxRate(settings->notes().currentTaxRate)
{
    // Builds every control now, so the load methods can always reach them.
    build();
}

PaymentPageBox::~PaymentPageBox()
{
    // The notes document is this object's child, but the editor belongs to the page widget and can
    // outlive it, so the editor is detached before the document goes.
    if (m_notesEdit)
        m_notesEdit->setRichDocument(nullptr);
}

void PaymentPageBox::build()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    // Column 3 takes all spare width; the service commands sit in column 4 beside the check list.
    grid->setColumnStretch(3, 1);
    int row = 0;
    grid->addWidget(label(QStringLiteral("Inspection Date:"), page), row, 0);
    m_inspectionDate = dateEdit("DateEdit_PSInspDate", page);
    grid->addWidget(m_inspectionDate, row++, 1);

    auto *servicesLabel =
        new QLabel(QStringLiteral("Inspection Services Performed:\n(Check all that apply)"), page);
    servicesLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(servicesLabel, row, 0);
    m_checkList = new QListWidget(page);
    m_checkList->setObjectName(QStringLiteral("CheckList_PSInspections"));
    m_checkList->setMinimumHeight(150);
    grid->addWidget(m_checkList, row, 1, 1, 3);
    auto *commands = new QVBoxLayout;
    m_add = new QPushButton(QStringLiteral("Add..."), page);
    m_add->setObjectName(QStringLiteral("Btn_AddInspService"));
    m_edit = new QPushButton(QStringLiteral("Edit..."), page);
    m_edit->setObjectName(QStringLiteral("Btn_EditInspService"));
    m_delete = new QPushButton(QStringLiteral("Delete"), page);
    m_delete->setObjectName(QStringLiteral("Btn_DelInspService"));
    for (QPushButton *b : {m_add, m_edit, m_delete})
        commands->addWidget(b);
    commands->addStretch(1);
    grid->addLayout(commands, row++, 4);

    grid->addWidget(label(QStringLiteral("Sub Total:"), page), row, 0);
    m_subTotal = amountPanel("Panel_PSSubTotal", page);
    grid->addWidget(m_subTotal, row++, 1);
    m_taxButton = new QPushButton(QStringLiteral("Tax (x.xx%)..."), page);
    m_taxButton->setObjectName(QStringLiteral("Btn_TaxRate"));
    grid->addWidget(m_taxButton, row, 0, Qt::AlignRight);
    m_tax = amountPanel("Panel_PSTax", page);
    grid->addWidget(m_tax, row++, 1);
    grid->addWidget(label(QStringLiteral("Total:"), page), row, 0);
    m_total = amountPanel("Panel_PSTotal", page);
    grid->addWidget(m_total, row++, 1);

    grid->addWidget(label(QStringLiteral("Balance:"), page), row, 0);
    m_balance = new QDoubleSpinBox(page);
    m_balance->setObjectName(QStringLiteral("CurrencyEdit_Balance"));
    m_balance->setDecimals(2);
    // The balance is typed without spin buttons, two decimals, at most 99,999,999.99 either way.
    m_balance->setRange(-99999999.99, 99999999.99);
    m_balance->setButtonSymbols(QAbstractSpinBox::NoButtons);
    grid->addWidget(m_balance, row, 1);
    grid->addWidget(label(QStringLiteral("Last Payment\nReceived:"), page), row, 2);
    m_lastPayment = dateEdit("DateEdit_PSLastPay", page);
    // Setting the minimum to NoDate makes that date the special value, which is shown as a blank,
    // so "no last payment" reads as an empty box.
    m_lastPayment->setMinimumDate(NoDate);
    m_lastPayment->setSpecialValueText(QStringLiteral(" "));
    grid->addWidget(m_lastPayment, row++, 3, Qt::AlignLeft);

    grid->addWidget(label(QStringLiteral("Payment Type:"), page), row, 0);
    m_payType = new QComboBox(page);
    m_payType->setObjectName(QStringLiteral("Combo_PayType"));
    // The combo's item order is the pay type index that LoadPaymentPage and StorePaymentPage read
    // and write.
    m_payType->addItems(paymentTypes());
    grid->addWidget(m_payType, row, 1);
    grid->addWidget(label(QStringLiteral("Payment\nInfo:"), page), row, 2);
    m_payInfo = new QLineEdit(page);
    m_payInfo->setObjectName(QStringLiteral("Edit_PayInfo"));
    grid->addWidget(m_payInfo, row++, 3);

    auto *notesLabel = new QLabel(QStringLiteral("Notes:"), page);
    notesLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(notesLabel, row, 0);
    m_notes = new RichDocument(this);
    m_notesEdit = new RichTextEdit(page);
    m_notesEdit->setObjectName(QStringLiteral("Memo_PSNotes"));
    // The editor shows m_notes; the load and store methods work on the document, not on the
    // editor.
    m_notesEdit->setRichDocument(m_notes);
    m_notesEdit->setMinimumHeight(120);
    grid->addWidget(m_notesEdit, row, 1, 1, 4);
    grid->setRowStretch(row, 1);

    // The scroll area is parented to this object's parent widget; it starts hidden.
    m_box = new QScrollArea(qobject_cast<QWidget *>(parent()));
    m_box->setObjectName(QStringLiteral("ScrollBox_GIPayment"));
    m_box->setWidgetResizable(true);
    m_box->setFrameShape(QFrame::NoFrame);
    m_box->setWidget(page);
    m_box->hide();

    // itemChanged fires for every check state change, including those made by setChecks, so
    // serviceToggled must tell loading ticks from the user's.
    connect(m_checkList, &QListWidget::itemChanged, this, &PaymentPageBox::serviceToggled);
    connect(m_checkList, &QListWidget::currentRowChanged, this, &PaymentPageBox::updateServiceButtons);
    connect(m_add, &QPushButton::clicked, this, &PaymentPageBox::Btn_AddInspServiceClick);
    connect(m_edit, &QPushButton::clicked, this, &PaymentPageBox::Btn_EditInspServiceClick);
    connect(m_delete, &QPushButton::clicked, this, &PaymentPageBox::Btn_DelInspServiceClick);
    // The button always opens the dialog; loading calls Btn_TaxRateClick(false) to refresh the
    // button and totals without it.
    connect(m_taxButton, &QPushButton::clicked, this, [this] { Btn_TaxRateClick(true); });
    connect(m_inspectionDate, &QDateEdit::dateChanged, this, &PaymentPageBox::changed);
    connect(m_lastPayment, &QDateEdit::dateChanged, this, &PaymentPageBox::changed);
    connect(m_balance, &QDoubleSpinBox::valueChanged, this, &PaymentPageBox::changed);
    connect(m_payType, &QComboBox::currentIndexChanged, this, &PaymentPageBox::changed);
    connect(m_payInfo, &QLineEdit::textChanged, this, &PaymentPageBox::changed);
    // Only the change to modified marks the report, so LoadPaymentPage resets the editor's flag
    // after loading to make the next edit signal again.
    connect(m_notesEdit, &RichTextEdit::modifiedChanged, this, [this](bool modified) {
        if (modified)
            changed();
    });
    // No row is current yet, so Edit and Delete start disabled.
    updateServiceButtons();
}

void PaymentPageBox::changed()
{
    // Ticks, dates, balance, pay fields and notes all come here; during a load nothing is marked.
    if (!m_loading)
        m_session->SetModified(true);
}

// --- the services --------------------------------------------------------------

QList<bool> PaymentPageBox::checkedFlags() const
{
    // One flag per list row, in row order; rows are built from m_services in the same order, so
    // flag i belongs to m_services[i].
    QList<bool> checked;
    for (int i = 0; i < m_checkList->count(); ++i)
        checked.append(m_checkList->item(i)->checkState() == Qt::Checked);
    return checked;
}

void PaymentPageBox::setChecks(const QList<bool> &checked)
{
    // Raises m_loading so each itemChanged this causes updates the totals but touches neither the
    // history nor the modified flag.
    const QScopedValueRollback<bool> loading(m_loading, true);
    for (int i = 0; i < m_checkList->count(); ++i)
        m_checkList->item(i)->setCheckState(checked.value(i) ? Qt::Checked : Qt::Unchecked);
}

void PaymentPageBox::LoadServiceList()
{
    const QScopedValueRollback<bool> loading(m_loading, true);
    m_checkList->clear();
    // On a read error the message is shown and the list stays empty, so no services can be ticked
    // and the totals come to zero.
    m_services.clear();
    try {
        m_services = loadServiceList(*m_data);
    } catch (const CorvaneError &e) {
        MessageService::error(m_box, QStringLiteral("The inspection services could not be read."), e);
    }
    for (const TInspService &service : std::as_const(m_services)) {
        // Each row reads as the description followed by its cost in parentheses.
        auto *item = new QListWidgetItem(service.description + QStringLiteral(" (")
                                         + currencyText(service.cost) + QStringLiteral(")"));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // The state is set before the item joins the list, so no itemChanged is sent for it.
        item->setCheckState(Qt::Unchecked);
        m_checkList->addItem(item);
    }
    // clear() dropped the current row, so Edit and Delete follow.
    updateServiceButtons();
}

void PaymentPageBox::LoadServiceHistory(Orphans orphans)
{
    // Without an open report the history stays empty and every row ends up unticked.
    m_history.clear();
    if (m_session->isReportOpen()) {
        try {
            m_history = loadServiceHistory(*m_data, m_session->currentReportNumber());
        } catch (const CorvaneError &e) {
            MessageService::error(m_box, QStringLiteral("The services of the report could not be read."), e);
        }
    }
    // The ticks come from matching the history against the master list; history rows with no
    // master service are the orphans returned alongside.
    const Ticks ticks = tickServices(m_services, m_history);
    setChecks(ticks.checked);
    UpdateTotals();
    if (orphans == Quietly)
        return;
    // One warning per orphaned history row, naming the open report.
    for (const TServiceHistory &orphan : ticks.orphans)
        MessageService::show(m_box, MessageService::Warning,
                             orphanWarning(m_session->currentReportNumber(), orphan));
}

// The history's orphans were shown when the report was opened; a service
// deleted since is one more, and silently so.
void PaymentPageBox::TickServices()
{
    // Used after the master list was reloaded: the ticks are recomputed from the held history
    // against the new list, so they follow the services and not the old row numbers.
    setChecks(tickServices(m_services, m_history).checked);
}

void PaymentPageBox::UpdateTotals()
{
    // Only ticked services count; the tax is taken at the report's own rate, not the settings'
    // current one.
    const Totals totals = computeTotals(m_services, checkedFlags(), m_taxRate);
    m_subTotal->setText(currencyText(totals.subTotal));
    m_tax->setText(currencyText(totals.tax));
    m_total->setText(currencyText(totals.total));
}

void PaymentPageBox::serviceToggled(QListWidgetItem *item)
{
    // Totals are recomputed even while loading, so they stay right during setChecks, which toggles
    // one row at a time.
    UpdateTotals();
    if (m_loading || !item)
        return;
    const int row = m_checkList->row(item);
    // Guards against rows with no matching service, which would misindex m_services.
    if (row < 0 || row >= m_services.size())
        return;
    const TInspService &service = m_services.at(row);
    if (item->checkState() == Qt::Checked) {
        // A tick records the service at its current master price.
        m_history.append({service.code, service.cost});
    } else {
        // An untick removes only the first history entry with that code, so a code recorded twice
        // keeps one entry.
        for (qsizetype i = 0; i < m_history.size(); ++i) {
            if (m_history.at(i).code == service.code) {
                m_history.removeAt(i);
                break;
            }
        }
    }
    m_session->SetModified(true);
    Q_EMIT contentChanged(ReportSession::FeesPage, hasContent());
}

void PaymentPageBox::WriteServiceHistory()
{
    // The stored history is rebuilt from the master list and the current ticks, not from
    // m_history.
    writeServiceHistory(*m_data, m_session->currentReportNumber(), m_services, checkedFlags());
}

void PaymentPageBox::updateServiceButtons()
{
    // Edit and Delete act on the current row, so they need one.
    const bool selected = m_checkList->currentRow() >= 0;
    m_edit->setEnabled(selected);
    m_delete->setEnabled(selected);
}

void PaymentPageBox::Btn_AddInspServiceClick()
{
    // The selection is cleared for the dialog and put back only if it is cancelled; on accept the
    // list is rebuilt.
    const int remembered = m_checkList->currentRow();
    m_checkList->setCurrentRow(-1);
    // Passing no service asks the dialog for a new one.
    TFEditInspService dialog(m_data, nullptr, m_box);
    if (dialog.exec() == QDialog::Accepted) {
        LoadServiceList();
        // The history is ticked again against the reloaded list, and the totals follow the new
        // prices.
        TickServices();
        UpdateTotals();
    } else {
        m_checkList->setCurrentRow(remembered);
    }
    updateServiceButtons();
}

void PaymentPageBox::Btn_EditInspServiceClick()
{
    const int row = m_checkList->currentRow();
    if (row < 0 || row >= m_services.size())
        return;
    // Copied before the dialog, since LoadServiceList replaces m_services and a reference would
    // dangle.
    const TInspService service = m_services.at(row);
    TFEditInspService dialog(m_data, &service, m_box);
    if (dialog.exec() == QDialog::Accepted) {
        LoadServiceList();
        TickServices();
        UpdateTotals();
        // The edited service stays selected wherever its description put it.
        for (int i = 0; i < m_services.size(); ++i) {
            // There is no break, so if several services share the code the last of them ends up
            // current.
            if (m_services.at(i).code == service.code)
                m_checkList->setCurrentRow(i);
        }
    }
    updateServiceButtons();
}

void PaymentPageBox::Btn_DelInspServiceClick()
{
    const int row = m_checkList->currentRow();
    if (row < 0 || row >= m_services.size())
        return;
    const QString code = m_services.at(row).code;
    try {
        // Whether a report uses the service only chooses the wording and severity of the question;
        // both end in the same delete.
        const bool inUse = isServiceInUse(*m_data, code);
        if (MessageService::show(m_box, inUse ? MessageService::Warning : MessageService::Confirmation,
                                 inUse ? InUseQuestion : NotInUseQuestion,
                                 MessageService::Yes | MessageService::No)
            != MessageService::Yes)
            return;
        // False means the service was already gone from the database.
        if (!deleteService(*m_data, code))
            MessageService::show(m_box, MessageService::Warning, NotDeletedWarning);
    } catch (const CorvaneError &e) {
        MessageService::error(m_box, QStringLiteral("The inspection service could not be deleted."), e);
    }
    // The list is reloaded after a success, a vanished service or an error alike, so it always
    // shows what the database holds.
    LoadServiceList();
    TickServices();
    // A ticked service that is gone no longer counts.
    UpdateTotals();
    Q_EMIT contentChanged(ReportSession::FeesPage, hasContent());
}

// --- tax --------------------------------------------------------------------------

void PaymentPageBox::Btn_TaxRateClick(bool showDialog)
{
    if (showDialog) {
        // Starts from the report's current rate; cancelling returns before the rate, the button,
        // the totals or the modified flag change.
        TFTaxRate dialog(m_taxRate, m_settings, m_box);
        if (dialog.exec() != QDialog::Accepted)
            return;
        m_taxRate = dialog.rate();
    }
    // Called with false during a load, this only refreshes the caption and the totals; the
    // m_loading check below keeps that from marking the report.
    m_taxButton->setText(QStringLiteral("Tax (") + taxRateText(m_taxRate) + QStringLiteral(")..."));
    UpdateTotals();
    if (!m_loading) {
        m_session->SetModified(true);
        Q_EMIT contentChanged(ReportSession::FeesPage, hasContent());
    }
}

// --- load and store --------------------------------------------------------------------

bool PaymentPageBox::hasContent() const
{
    // Only the tax rate and the payment fields are set here; the dates and balance stay at their
    // defaults, and the ticks and notes are passed as two flags.
    PaymentPage::Values v;
    v.taxRate = m_taxRate;
    v.payType = m_payType->currentIndex();
    v.payInfo = m_payInfo->text();
    return PaymentPage::hasContent(v, checkedFlags().contains(true), m_notes->isEmpty());
}

void PaymentPageBox::LoadPaymentPage()
{
    // The page's fields live on the working table's first record; an empty table loads the
    // defaults.
    XbTable &work = m_session->work();
    {
        const QScopedValueRollback<bool> loading(m_loading, true);
        try {
            work.first();
            // The length limit is set before the text, so the loaded payment info is cut to the
            // field's width.
            m_payInfo->setMaxLength(PaymentPage::payInfoLimit(work));
            const PaymentPage::Values v =
                work.isEof() ? PaymentPage::Values() : PaymentPage::load(work, m_payType->count());
            // A missing inspection date shows today; a missing last payment shows NoDate, which
            // reads as blank.
            m_inspectionDate->setDate(v.inspectionDate.isValid() ? v.inspectionDate : QDate::currentDate());
            m_lastPayment->setDate(v.lastPayment.isValid() ? v.lastPayment : NoDate);
            // The balance is stored in ten-thousandths: a stored 1234500 shows as 123.45.
            m_balance->setValue(v.balance / 10000.0);
            if (work.isEof())
                m_notes->clear();
            else
                TMData::LoadRichText(m_notes, work, QStringLiteral("FeeNotes"));
            // Loading the notes set the editor's modified flag; clearing it lets the user's first
            // edit signal again.
            m_notesEdit->setModified(false);
            m_taxRate = v.taxRate;
            m_payType->setCurrentIndex(v.payType);
            m_payInfo->setText(v.payInfo);
        } catch (const CorvaneError &e) {
            MessageService::error(m_box, QStringLiteral("The fees and payment could not be read."), e);
        }
        // Still inside the loading scope, so the tax caption and totals are refreshed without
        // marking the report.
        Btn_TaxRateClick(false);
        // The page counts as loaded even when reading failed.
        m_session->setPageLoaded(ReportSession::FeesPage, true);
    }
    // A locked report can be viewed but not edited.
    m_box->setEnabled(!m_session->isLocked());
    Q_EMIT contentChanged(ReportSession::FeesPage, hasContent());
}

void PaymentPageBox::StorePaymentPage()
{
    XbTable &work = m_session->work();
    try {
        work.first();
        // With no record there is nothing to write, and no contentChanged is sent either.
        if (work.isEof())
            return;
        PaymentPage::Values v;
        v.inspectionDate = m_inspectionDate->date();
        // NoDate, the blank last payment, is stored as a null date, the inverse of the load.
        v.lastPayment = m_lastPayment->date() == NoDate ? QDate() : m_lastPayment->date();
        // Back to ten-thousandths, rounded: 123.45 becomes 1234500.
        v.balance = qRound64(m_balance->value() * 10000.0);
        v.taxRate = m_taxRate;
        v.payType = m_payType->currentIndex();
        v.payInfo = m_payInfo->text();
        // The fields and the notes are written into one edit of the current record, committed only
        // after both are written.
        XbRecordEdit record(work, XbRecordEdit::CurrentRecord);
        PaymentPage::store(work, v, m_payType->count());
        TMData::SaveRichText(m_notes, work, QStringLiteral("FeeNotes"));
        record.commit();
    } catch (const CorvaneError &e) {
        MessageService::error(m_box, QStringLiteral("The fees and payment could not be kept."), e);
    }
    // Sent after a store attempt, even when it failed, so the page's tree icon follows the
    // controls.
    Q_EMIT contentChanged(ReportSession::FeesPage, hasContent());
}
