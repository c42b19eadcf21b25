#pragma once

#include <QDate>
#include <QString>

class XbTable;

/*
    The values of the "Inspection (Date/Fees)" page as the report's working
    record keeps them.  The services ticked on the page and their amounts
    are InspectionServices'; this is the rest: the dates, the balance, the
    tax rate, the payment type and text.

    Stored forms: FeeTaxRate through ReportCatalogue::storedTaxRate(),
    FeePayType through InspectionServices::payTypeCode(), FeePayInfo
    followed by one blank, a last payment that is no date as the empty
    date.  Reading and storing throw CorvaneError for a missing field;
    storing needs the record in Edit or Insert state.
*/
namespace PaymentPage {

struct Values
{
    QDate inspectionDate; // null when the report holds none
    QDate lastPayment; // null for none
    qint64 balance = 0; // ten-thousandths
    double taxRate = 0; // a fraction
    int payType = -1; // the combo index, -1 for none
    QString payInfo; // trimmed
};

Values load(const XbTable &record, int payTypeCount);
void store(XbTable &record, const Values &values, int payTypeCount);
// The longest payment text the record takes.
int payInfoLimit(const XbTable &record);

// Whether the page's tree icon shows content: a tax rate above 0, a
// payment type past the blank item, payment text, notes, or any service ticked.
bool hasContent(const Values &values, bool anyServiceTicked, bool notesEmpty);

} // namespace PaymentPage
