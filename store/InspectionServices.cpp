/*
 * Reads and writes the master inspection services table and the per-report service history, and
 * does the money arithmetic for the fees page. Each function that touches a table opens it through
 * an OpenGuard and, where it changes the index tag, a TagGuard, then positions by index key.
 * Codes, and report numbers when writing, are padded to their field width to form keys. Amounts
 * travel as integer ten-thousandths, converted from and to the tables' numbers at the edges.
 * tickServices() and computeTotals() work on the lists loaded here, and writeServiceHistory()
 * stores the resulting ticks.
 */
#include "InspectionServices.h"

#include "TMData.h"
#include "XbRecordEdit.h"

#include <QLocale>

#include <cmath>

namespace InspectionServices {

namespace {

// Converts a stored currency number to ten-thousandths, rounded to the nearest unit: 12.5 becomes
// 125000.
qint64 money(const XbTable &table, const QString &field)
{
    return std::llround(table.number(table.field(field)) * 10000.0);
}

QString padded(const XbTable &table, const QString &field, const QString &value)
{
    // Pads with blanks to the field's defined width and cuts anything longer, matching the stored
    // key form: "A1" in a six-wide field becomes "A1    ".
    return value.leftJustified(table.definedSize(table.field(field)), QLatin1Char(' '), true);
}

QString withoutTrailingBlanks(const QString &text)
{
    // Only blanks are stripped, and only at the end; the leading blanks of a right-justified
    // number stay.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.left(end);
}

// Positions the services table on a code; false when it is not there.
bool findService(XbTable &services, const QString &code)
{
    // Changes the table's index tag; each caller holds a TagGuard around this.
    services.setIndexTag(QStringLiteral("INSPCODE"));
    return services.findKey(padded(services, QStringLiteral("InspCode"), code.trimmed()));
}

// a / b rounded to the nearest whole number, halves to even (b > 0).
qint64 divideHalfEven(qint64 a, qint64 b)
{
    // Integer division truncates toward zero, so a negative remainder is moved into [0, b) by
    // lowering the quotient. The remainder then decides the rounding: 25/10 gives 2, 35/10 gives 4
    // and -25/10 gives -2.
    qint64 q = a / b;
    qint64 r = a % b;
    if (r < 0) {
        r += b;
        --q;
    }
    if (2 * r > b || (2 * r == b && (q & 1)))
        ++q;
    return q;
}

} // namespace

QList<Service> loadServiceList(TMData &data)
{
    XbTable &services = data.DSet_InspServices;
    TMData::OpenGuard open(data, services);
    TMData::TagGuard guard(services);
    services.setIndexTag(QStringLiteral("DESCCODE"));
    QList<Service> list;
    // Rows come in DESCCODE order; code and description are trimmed and the cost is converted to
    // ten-thousandths.
    for (services.first(); !services.isEof(); services.next()) {
        Service service;
        service.code = services.text(QStringLiteral("InspCode")).trimmed();
        service.description = services.text(QStringLiteral("InspDesc")).trimmed();
        service.cost = money(services, QStringLiteral("InspCost"));
        service.taxable = services.logical(services.field(QStringLiteral("Taxable")));
        list.append(service);
    }
    return list;
}

QList<Charge> loadServiceHistory(TMData &data, const QString &reportNumber)
{
    XbTable &history = data.DSet_ServiceHistory;
    TMData::OpenGuard open(data, history);
    TMData::TagGuard guard(history);
    history.setIndexTag(QStringLiteral("REPORTNO"));
    // Numbers are stored right-justified: the leading blanks are part of
    // the key, the padding after it is not.
    const QString key = withoutTrailingBlanks(reportNumber.toUpper());
    QList<Charge> list;
    // A blank number returns no rows before any range is set.
    if (key.trimmed().isEmpty())
        return list;
    // Limits the scan to the key, then compares each row's full number again, so only rows whose
    // whole number matches are taken.
    history.setRange({key}, {key});
    for (history.first(); !history.isEof(); history.next()) {
        if (withoutTrailingBlanks(history.text(QStringLiteral("ReportNo")).toUpper()) != key)
            continue;
        list.append(
            {history.text(QStringLiteral("InspCode")).trimmed(), money(history, QStringLiteral("InspCost"))});
    }
    history.cancelRange();
    return list;
}

QList<Service> chargedServices(TMData &data, const QString &reportNumber)
{
    QStringList charged;
    // Duplicate history rows add a code twice, but the result follows the master list, so no
    // service appears twice.
    for (const Charge &charge : loadServiceHistory(data, reportNumber))
        charged.append(charge.code);
    QList<Service> list;
    for (const Service &service : loadServiceList(data)) {
        if (charged.contains(service.code))
            list.append(service);
    }
    return list;
}

Ticks tickServices(const QList<Service> &services, const QList<Charge> &history)
{
    Ticks ticks;
    // One flag per service, all false until a history row names the service.
    ticks.checked.fill(false, services.size());
    for (const Charge &charge : history) {
        bool found = false;
        for (qsizetype i = 0; i < services.size(); ++i) {
            // The first service with the charge's code is ticked, and repeated charges tick the
            // same box. A charge matching no code is kept as an orphan.
            if (services.at(i).code == charge.code) {
                ticks.checked[i] = true;
                found = true;
                break;
            }
        }
        if (!found)
            ticks.orphans.append(charge);
    }
    return ticks;
}

QString orphanWarning(const QString &reportNumber, const Charge &charge)
{
    return QStringLiteral("Report #%1 contains inspection code %2 for the amount of %3 that was not found in "
                          "the master inspection code database.  Since it will be ignored, cost totals shown "
                          "on the Fees/Payment Status page will not reflect this orphaned entry.")
        .arg(reportNumber.trimmed(), charge.code, currencyText(charge.cost));
}

Totals computeTotals(const QList<Service> &services, const QList<bool> &checked, double taxRate)
{
    Totals totals;
    qint64 taxable = 0;
    // Only indices within both lists count, so services past the end of checked are treated as
    // unticked.
    for (qsizetype i = 0; i < services.size() && i < checked.size(); ++i) {
        if (!checked.at(i))
            continue;
        totals.subTotal += services.at(i).cost;
        if (services.at(i).taxable)
            taxable += services.at(i).cost;
    }
    // The rate is scaled to an integer with seven decimals: 0.0775 becomes 775000. A taxable
    // 1000000 ($100) times that, divided by 10000000 with halves to even, gives 77500, that is
    // $7.75.
    constexpr qint64 RateScale = 10000000;
    const qint64 rate = std::llround(taxRate * double(RateScale));
    totals.tax = divideHalfEven(taxable * rate, RateScale);
    totals.total = totals.subTotal + totals.tax;
    return totals;
}

void writeServiceHistory(TMData &data, const QString &reportNumber, const QList<Service> &services,
                         const QList<bool> &checked)
{
    XbTable &history = data.DSet_ServiceHistory;
    TMData::OpenGuard open(data, history);
    TMData::TagGuard guard(history);
    history.setIndexTag(QStringLiteral("RPTINSP"));
    // The report number is upper-cased and padded to the field width, so with the padded code it
    // matches the RPTINSP key.
    const QString number = padded(history, QStringLiteral("ReportNo"), reportNumber.toUpper());
    for (qsizetype i = 0; i < services.size(); ++i) {
        const Service &service = services.at(i);
        const QString code = padded(history, QStringLiteral("InspCode"), service.code);
        // Looks up the pair (number, code). An unticked service with a row loses it, and a ticked
        // service without a row gets one at the master cost. Where tick and row already agree, the
        // row and its cost are left untouched.
        const bool exists = history.findKey(QVariantList {number, code});
        // A service beyond the end of checked counts as unticked, so an existing row for it is
        // deleted.
        const bool tick = i < checked.size() && checked.at(i);
        if (!tick && exists) {
            history.deleteRecord();
        } else if (tick && !exists) {
            // The new row is filled while the XbRecordEdit is open and saved by commit(); the cost
            // goes back from ten-thousandths to the table's number form.
            XbRecordEdit record(history, XbRecordEdit::NewRecord);
            history.setText(QStringLiteral("ReportNo"), number);
            history.setText(QStringLiteral("InspCode"), code);
            history.setNumber(history.field(QStringLiteral("InspCost")), service.cost / 10000.0);
            record.commit();
        }
    }
}

bool isServiceInUse(TMData &data, const QString &code)
{
    XbTable &history = data.DSet_ServiceHistory;
    TMData::OpenGuard open(data, history);
    // The code is trimmed and padded to the history field width, the form the INSPCODE key holds.
    return history.keyInIndex(QStringLiteral("INSPCODE"),
                              padded(history, QStringLiteral("InspCode"), code.trimmed()));
}

bool deleteService(TMData &data, const QString &code)
{
    XbTable &services = data.DSet_InspServices;
    TMData::OpenGuard open(data, services);
    TMData::TagGuard guard(services);
    if (!findService(services, code))
        return false;
    // Deletes the row that findService() positioned on.
    services.deleteRecord();
    return true;
}

bool updateService(TMData &data, const Service &service)
{
    XbTable &services = data.DSet_InspServices;
    TMData::OpenGuard open(data, services);
    TMData::TagGuard guard(services);
    if (!findService(services, service.code))
        return false;
    XbRecordEdit record(services, XbRecordEdit::CurrentRecord);
    // The description is stored trimmed with one trailing blank; the code is left as found.
    services.setText(QStringLiteral("InspDesc"), service.description.trimmed() + QLatin1Char(' '));
    services.setNumber(services.field(QStringLiteral("InspCost")), service.cost / 10000.0);
    services.setLogical(services.field(QStringLiteral("Taxable")), service.taxable);
    record.commit();
    return true;
}

QString addService(TMData &data, const QString &description, qint64 cost, bool taxable)
{
    XbTable &services = data.DSet_InspServices;
    TMData::OpenGuard open(data, services);
    QString code;
    // TMData::AddInspectionService fills code through its pointer argument; the cost is passed in
    // table units.
    TMData::AddInspectionService(services, description, taxable, &code, cost / 10000.0);
    return code;
}

QString currencyText(qint64 tenThousandths)
{
    // 125000 is shown as 12.5 in the default locale's currency format.
    return QLocale().toCurrencyString(tenThousandths / 10000.0);
}

QString taxRateText(double rate)
{
    // "%6.3f" gives three decimals padded to six characters, and trimmed() drops the padding:
    // 0.0775 gives "7.750%".
    return QString::asprintf("%6.3f%%", rate * 100.0).trimmed();
}

std::optional<double> parseTaxRate(const QString &text)
{
    const qsizetype percent = text.indexOf(QLatin1Char('%'));
    bool ok = false;
    // Only the text before the first "%" is parsed and anything after it is ignored, so "7.75%
    // tax" gives 7.75, then 0.0775.
    double value = (percent >= 0 ? text.left(percent) : text).trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    if (percent >= 0)
        value /= 100.0;
    // The value is rounded through float, so the result carries single precision: 0.0775 comes
    // back as the nearest float to it.
    return double(float(value));
}

const QStringList &paymentTypes()
{
    // Index 0 is blank for no selection; the last entry, index 8, is stored as "99".
    static const QStringList types = {QString(),
                                      QStringLiteral("Cash"),
                                      QStringLiteral("Check"),
                                      QStringLiteral("Money Order"),
                                      QStringLiteral("American Express"),
                                      QStringLiteral("Discover"),
                                      QStringLiteral("Mastercard"),
                                      QStringLiteral("Visa"),
                                      QStringLiteral("Other")};
    return types;
}

QString paymentTypeText(const QString &stored)
{
    bool ok = false;
    const int index = stored.trimmed().toInt(&ok);
    if (!ok || index < 0)
        return QString();
    // "99" names the last entry. Other numbers index the list directly, and an index past its end
    // gives an empty text through value().
    if (index == 99)
        return paymentTypes().constLast();
    return paymentTypes().value(index);
}

QString payTypeCode(int index, int count)
{
    // Out-of-range selections store "00"; index 0 itself gives "0".
    if (index < 0 || index >= count)
        return QStringLiteral("00");
    if (index == count - 1)
        return QStringLiteral("99");
    return QString::number(index);
}

int payTypeIndex(const QString &stored, int count)
{
    bool ok = false;
    const int index = stored.trimmed().toInt(&ok);
    if (!ok || index < 0 || count <= 0)
        return -1;
    // Numbers past the end clamp to the last item: with count 9, "99" gives 8.
    return index < count ? index : count - 1;
}

} // namespace InspectionServices
