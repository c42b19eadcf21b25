#pragma once

#include "InspectionServices.h"

#include <QObject>

class AppSettings;
class QDateEdit;
class QDoubleSpinBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QWidget;
class ReportSession;
class RichDocument;
class RichTextEdit;
class TMData;

/*
    The "Inspection (Date/Fees)" page: the inspection date, the services
    performed as a check list of the master services, their totals with the
    tax, and the payment details of the open report.

    The master list and the report's service history are held here
    (InspectionServices' value lists); ticking a service adds a history
    entry at the master price, unticking removes it, and saving the report
    makes DB_ServiceHistory match the ticks (WriteServiceHistory).  The tax
    rate of the open report is kept here too; the tax dialog also makes it
    the "CurrentTaxRate" for new reports.  While the page loads, no change
    handler marks the report changed.  GUI thread.
*/
class PaymentPageBox : public QObject
{
    Q_OBJECT
public:
    PaymentPageBox(ReportSession *session, TMData *data, AppSettings *settings, QWidget *parent);
    ~PaymentPageBox() override;

    QScrollArea *box() const { return m_box; }
    RichTextEdit *notesEditor() const { return m_notesEdit; }

    void LoadServiceList();
    // Reads the open report's history and ticks its services.  Orphaned
    // rows are warned of when the report is opened, not again when its
    // changes are thrown away.
    enum Orphans {
        WarnOfOrphans,
        Quietly,
    };
    void LoadServiceHistory(Orphans orphans);
    void TickServices();
    void WriteServiceHistory();
    void LoadPaymentPage();
    void StorePaymentPage();
    void UpdateTotals();

    double taxRate() const { return m_taxRate; }
    bool hasContent() const;

    // The tax button: with `showDialog`, the tax rate dialog first.
    void Btn_TaxRateClick(bool showDialog);
    void Btn_AddInspServiceClick();
    void Btn_EditInspServiceClick();
    void Btn_DelInspServiceClick();

Q_SIGNALS:
    void contentChanged(int page, bool hasContent);

private:
    void build();
    QList<bool> checkedFlags() const;
    void setChecks(const QList<bool> &checked);
    void serviceToggled(QListWidgetItem *item);
    void updateServiceButtons();
    void changed();

    ReportSession *m_session;
    TMData *m_data;
    AppSettings *m_settings;
    bool m_loading = false;
    double m_taxRate = 0;

    InspectionServices::TInspServiceList m_services;
    InspectionServices::TServiceHistoryList m_history;

    QScrollArea *m_box = nullptr;
    QDateEdit *m_inspectionDate = nullptr;
    QListWidget *m_checkList = nullptr;
    QPushButton *m_add = nullptr, *m_edit = nullptr, *m_delete = nullptr;
    QLabel *m_subTotal = nullptr, *m_tax = nullptr, *m_total = nullptr;
    QPushButton *m_taxButton = nullptr;
    QDoubleSpinBox *m_balance = nullptr;
    QDateEdit *m_lastPayment = nullptr;
    QComboBox *m_payType = nullptr;
    QLineEdit *m_payInfo = nullptr;
    RichDocument *m_notes = nullptr;
    RichTextEdit *m_notesEdit = nullptr;
};
