/*
 * Moves the payment page's values between a report record and Values. load reads dates, balance,
 * tax rate, pay type and pay information; store writes them back in the same fields, and
 * hasContent decides whether the page counts as filled in.
 */
#include "PaymentPage.h"

#include "InspectionServices.h"
#include "ReportCatalogue.h"
#include "XbTable.h"

#include <cmath>

namespace PaymentPage {

Values load(const XbTable &record, int payTypeCount)
{
    Values v;
    v.inspectionDate = record.date(record.field(QStringLiteral("ReportDate")));
    v.lastPayment = record.date(record.field(QStringLiteral("FeeLastPay")));
    // The balance is held as whole ten-thousandths: 12.345 becomes 123450, and store divides by
    // 10000 again.
    v.balance = std::llround(record.number(record.field(QStringLiteral("FeeBal"))) * 10000.0);
    v.taxRate = ReportCatalogue::readTaxRate(record.number(record.field(QStringLiteral("FeeTaxRate"))));
    v.payType = InspectionServices::payTypeIndex(record.text(QStringLiteral("FeePayType")), payTypeCount);
    v.payInfo = record.text(QStringLiteral("FeePayInfo")).trimmed();
    return v;
}

void store(XbTable &record, const Values &v, int payTypeCount)
{
    // An invalid date clears the field instead of writing a date.
    const auto setDate = [&record](const char *field, const QDate &date) {
        if (date.isValid())
            record.setDate(record.field(QLatin1String(field)), date);
        else
            record.clear(record.field(QLatin1String(field)));
    };
    setDate("ReportDate", v.inspectionDate);
    setDate("FeeLastPay", v.lastPayment);
    record.setNumber(record.field(QStringLiteral("FeeBal")), v.balance / 10000.0);
    record.setNumber(record.field(QStringLiteral("FeeTaxRate")), ReportCatalogue::storedTaxRate(v.taxRate));
    record.setText(QStringLiteral("FeePayType"), InspectionServices::payTypeCode(v.payType, payTypeCount));
    // The pay information is written with one trailing blank added; load trims it off again.
    record.setText(QStringLiteral("FeePayInfo"), v.payInfo + QLatin1Char(' '));
}

int payInfoLimit(const XbTable &record)
{
    // The field's defined size, used as the longest pay information the page accepts.
    return record.definedSize(record.field(QStringLiteral("FeePayInfo")));
}

bool hasContent(const Values &v, bool anyServiceTicked, bool notesEmpty)
{
    // Any one of these is enough: a positive tax rate or pay type index, non-blank pay
    // information, notes, or a ticked service.
    return v.taxRate > 0 || v.payType > 0 || !v.payInfo.trimmed().isEmpty() || !notesEmpty
        || anyServiceTicked;
}

} // namespace PaymentPage
