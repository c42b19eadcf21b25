/*
 * Builds the lines of the tab-delimited data export and writes them to a file. write() walks the
 * report table in REPORTNO order, and for each record line() asks value() for every ticked item.
 * value() sends fee items to fees(), realtor and agent items to lookedUp(), the payment type to
 * paymentTypeText() and the rest to fieldText(). Per-line caches passed down from line() compute
 * fees and each lookup group at most once per record, while the catalogue and looked-up codes stay
 * cached on the object for the whole export.
 */
#include "DataExport.h"

#include "CorvaneError.h"
#include "Cp1252.h"
#include "InspectionServices.h"
#include "TMData.h"

#include <QDir>
#include <QLocale>
#include <QSaveFile>

#include <cmath>
#include <iterator>

namespace {

// Where the "$" codes of the realty companies and agents come from: the
// report field holding the code and the first and last item of the group.
struct LookupGroup
{
    const char *reportField;
    bool agent;
    int first;
    int last;
};

// Each range indexes items(). For example, 35-42 are the eight realtor columns in the order
// readLookup() returns a realtor's values, and 43-48 are the six agent columns. Item minus first
// picks the value, so these ranges and those lists must stay in step.
const LookupGroup LookupGroups[] = {
    {"BRealtor", false, 35, 42},
    {"BAgent", true, 43, 48},
    {"SRealtor", false, 49, 56},
    {"SAgent", true, 57, 62},
};

// A linear search of the four ranges. For example, item 40 falls in 35-42 and gives group 0, while
// item 30 ($FeeTotal) is in none and gives -1.
int lookupGroupOf(int item)
{
    for (int g = 0; g < int(std::size(LookupGroups)); ++g) {
        if (item >= LookupGroups[g].first && item <= LookupGroups[g].last)
            return g;
    }
    return -1;
}

} // namespace

const QList<DataExport::Item> &DataExport::items()
{
    // Built once, on the first call. The row index is the item number used by the ticks,
    // LookupGroups and value(), so rows cannot be reordered or inserted without updating those.
    static const QList<Item> list = [] {
        const char *const table[][2] = {
            {"Report Number", "ReportNo"},
            {"Report Date", "ReportDate"},
            {"Client Company Name", "CCompany"},
            {"Primary Client First Name", "CFname"},
            {"Primary Client Middle Initial", "CMI"},
            {"Primary Client Last Name", "CLName"},
            {"Secondary Client First Name", "CFname2"},
            {"Secondary Client Middle Initial", "CMI2"},
            {"Secondary Client Last Name", "CLName2"},
            {"Client Address Street number", "CAdr1No"},
            {"Client Address Street Name", "CAdr1Name"},
            {"Client Address Line 2", "CAdr2"},
            {"Client City", "CCity"},
            {"Client State", "CState"},
            {"Client Zipcode", "CZip"},
            {"Client Phone: Day", "CPhone"},
            {"Client Phone: Evening", "CPhoneE"},
            {"Client Phone: Cellular", "CPhoneC"},
            {"Client Phone: Pager", "CPhoneP"},
            {"Client Phone: Fax", "CPhoneF"},
            {"Client EMail", "CEmail"},
            {"Property Address Street Number", "PAdr1No"},
            {"Property Address Street Name", "PAdr1Name"},
            {"Property Address Line 2", "PAdr2"},
            {"Property City", "PCity"},
            {"Property State", "PState"},
            {"Property Zipcode", "PZip"},
            {"Fee Subtotal", "$SubTotal"},
            {"Fee Tax Rate", "FeeTaxRate"},
            {"Fee Tax", "$FeeTax"},
            {"Fee Total", "$FeeTotal"},
            {"Fee Last Payment Date", "FeeLastPay"},
            {"Fee Balance", "FeeBal"},
            {"Fee Payment Type", "FeePayType"},
            {"Fee Payment Info", "FeePayInfo"},
            {"Buyer Realty Company Name", "$BRealtor"},
            {"Buyer Realty Company Address Line 1", "$BRAddr1"},
            {"Buyer Realty Company Address Line 2", "$BRAddr2"},
            {"Buyer Realty Company City", "$BRCity"},
            {"Buyer Realty Company State", "$BRState"},
            {"Buyer Realty Company Zipcode", "$BRZip"},
            {"Buyer Realty Company Phone", "$BRPhone"},
            {"Buyer Realty Company Fax", "$BRFax"},
            {"Buyer Real Estate Agent Name", "$BAgent"},
            {"Buyer Real Estate Agent Phone: Main", "$BAPhone"},
            {"Buyer Real Estate Agent Phone: Cellular", "$BACell"},
            {"Buyer Real Estate Agent Phone: Pager", "$BAPager"},
            {"Buyer Real Estate Agent Phone: Fax", "$BAFax"},
            {"Buyer Real Estate Agent EMail", "$BAEMail"},
            {"Seller Realty Company Name", "$SRealtor"},
            {"Seller Realty Company Address Line 1", "$SRAddr1"},
            {"Seller Realty Company Address Line 2", "$SRAddr2"},
            {"Seller Realty Company City", "$SRCity"},
            {"Seller Realty Company State", "$SRState"},
            {"Seller Realty Company Zipcode", "$SRZip"},
            {"Seller Realty Company Phone", "$SRPhone"},
            {"Seller Realty Company Fax", "$SRFax"},
            {"Seller Real Estate Agent Name", "$SAgent"},
            {"Seller Real Estate Agent Phone: Main", "$SAPhone"},
            {"Seller Real Estate Agent Phone: Cellular", "$SACell"},
            {"Seller Real Estate Agent Phone: Pager", "$SAPager"},
            {"Seller Real Estate Agent Phone: Fax", "$SAFax"},
            {"Seller Real Estate Agent EMail", "$SAEMail"},
        };
        QList<Item> result;
        for (const auto &row : table)
            result.append({QLatin1String(row[0]), QLatin1String(row[1])});
        return result;
    }();
    return list;
}

QByteArray DataExport::tickBytes(const QList<bool> &ticked)
{
    // (63 + 7) / 8 = 8 bytes, all cleared first. For example, item 10 sets bit 2 of byte 1.
    // Entries beyond item 62 are ignored, and a shorter list leaves the rest unticked.
    QByteArray bytes((ItemCount + 7) / 8, '\0');
    for (int i = 0; i < ItemCount && i < ticked.size(); ++i) {
        if (ticked.at(i))
            bytes[i / 8] = char(uchar(bytes.at(i / 8)) | (1u << (i % 8)));
    }
    return bytes;
}

QList<bool> DataExport::ticksFromBytes(const QByteArray &bytes)
{
    QList<bool> ticked(ItemCount, false);
    for (int i = 0; i < ItemCount && i / 8 < bytes.size(); ++i)
        ticked[i] = (uchar(bytes.at(i / 8)) >> (i % 8)) & 1u;
    return ticked;
}

DataExport::DataExport(TMData &data, const QList<bool> &ticked)
    : m_data(data)
    , m_ticked(ticked)
{
    // Padding or truncating to 63 entries lets line() call m_ticked.at(i) for every item; padded
    // items are unticked.
    m_ticked.resize(ItemCount);
}

QString DataExport::currencyText(qint64 tenThousandths)
{
    // Divides back to currency units, so 125000 gives 12.5, then formats it with the default
    // QLocale's currency symbol and digits.
    return QLocale().toCurrencyString(double(tenThousandths) / 10000.0);
}

float DataExport::effectiveTaxRate(double stored)
{
    float rate = float(stored);
    // The value is converted to float before the comparison, so both the test and the result are
    // single precision. For example, 0.6 becomes 0.06 while 0.06 stays as it is.
    if (rate > 0.1f)
        rate = rate / 10.0f;
    return rate;
}

// The float rate widens to double before the multiply. For example, cost 5 at rate 0.5 gives 2.5,
// which becomes 2, while cost 7 gives 3.5, which becomes 4.
qint64 DataExport::serviceTax(qint64 costTenThousandths, float rate)
{
    // The default rounding mode rounds halves to even.
    return qint64(std::nearbyint(double(costTenThousandths) * double(rate)));
}

QString DataExport::paymentTypeText(const QString &stored)
{
    bool ok = false;
    // Surrounding whitespace is dropped before parsing. A blank, non-numeric or negative value
    // yields a single space, not empty text.
    const int index = stored.trimmed().toInt(&ok);
    if (!ok || index < 0)
        return QStringLiteral(" ");
    const QStringList &types = InspectionServices::paymentTypes();
    // The fees page stores "Other", its last entry, as 99.
    if (index < types.size() || index == 99)
        return InspectionServices::paymentTypeText(stored);
    // A number past the list, other than 99, is written as the bare number: stored "12" with a
    // shorter list gives "12".
    return QString::number(index);
}

QString DataExport::cleanValue(QString value)
{
    for (QChar &c : value) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return value;
}

QByteArray DataExport::encode(const QString &text)
{
#ifdef Q_OS_WIN
    // The active ANSI code page.
    return text.toLocal8Bit();
#else
    return Cp1252::fromUnicode(text);
#endif
}

DataExport::Fees DataExport::fees()
{
    // The catalogue is read only on this object's first fees() call and then reused for every
    // report. A code listed twice keeps the taxable flag of its last entry.
    if (!m_catalogueRead) {
        for (const InspectionServices::Service &service : InspectionServices::loadServiceList(m_data))
            m_taxable.insert(service.code, service.taxable);
        m_catalogueRead = true;
    }
    XbTable &reports = m_data.DSet_PropDB;
    // The rate comes from the current report record, so the table must already be positioned on
    // the report being written.
    const float rate = effectiveTaxRate(reports.number(reports.field(QStringLiteral("FeeTaxRate"))));
    Fees result;
    const QString number = reports.text(QStringLiteral("ReportNo"));
    // Tax is the sum of separately rounded amounts, one per taxable charge, not the tax of the
    // subtotal.
    for (const Charge &charge : charges(number)) {
        result.subtotal += charge.cost;
        if (charge.taxable)
            result.tax += serviceTax(charge.cost, rate);
    }
    return result;
}

// The report's rows of DB_ServiceHistory, found as the fees page finds
// them; a code missing from the catalogue is not taxable.
QList<DataExport::Charge> DataExport::charges(const QString &storedNumber)
{
    QList<Charge> result;
    for (const InspectionServices::Charge &charge :
         InspectionServices::loadServiceHistory(m_data, storedNumber))
        result.append({charge.cost, m_taxable.value(charge.code, false)});
    return result;
}

QString DataExport::fieldText(const QString &name) const
{
    const XbTable &reports = m_data.DSet_PropDB;
    const int field = reports.field(name);
    const QVariant v = reports.value(field);
    // The value's runtime type picks the format. Dates become MM/dd/yyyy (invalid ones give empty
    // text), and date-times keep only their date. Doubles take the shortest form with '.' whatever
    // the locale, booleans become T or F, and raw bytes are decoded from Windows-1252 and trimmed.
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().isValid() ? v.toDate().toString(QStringLiteral("MM/dd/yyyy")) : QString();
    case QMetaType::QDateTime:
        return v.toDateTime().isValid() ? v.toDateTime().date().toString(QStringLiteral("MM/dd/yyyy"))
                                        : QString();
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    case QMetaType::QByteArray:
        return Cp1252::toUnicode(v.toByteArray()).trimmed();
    default:
        // A null value gives empty text when the field's type is not 'C'; otherwise the variant's
        // own text is trimmed and used.
        if (v.isNull() && reports.fieldDef(field).type != 'C')
            return QString();
        return v.toString().trimmed();
    }
}

QStringList DataExport::lookedUp(int group)
{
    const LookupGroup &g = LookupGroups[group];
    // The code is read from the current report record. A blank code returns an empty list without
    // touching the cache, so value() writes every column of that group empty.
    const QString code = m_data.DSet_PropDB.text(QLatin1String(g.reportField)).trimmed();
    if (code.isEmpty())
        return {};
    // The tables do not change during an export, so each code is read once.
    QHash<QString, QStringList> &cache = g.agent ? m_agents : m_realtors;
    const auto cached = cache.constFind(code);
    if (cached != cache.constEnd())
        return *cached;
    const QStringList values = readLookup(g.agent, code);
    cache.insert(code, values);
    return values;
}

QStringList DataExport::readLookup(bool agent, const QString &code)
{
    if (agent) {
        TMData::AgentDetails details;
        m_data.LoadAgentDetails(details, code);
        if (!details.loaded)
            return {};
        return {details.name, details.phone, details.cellular, details.pager, details.fax, details.email};
    }
    TMData::RealtorDetails details;
    m_data.LoadRealtorDetails(details, code);
    if (!details.loaded)
        return {};
    return {details.name,  details.address1, details.address2, details.city,
            details.state, details.zipCode,  details.phone,    details.fax};
}

QString DataExport::value(int item, std::optional<Fees> *fees, QHash<int, QStringList> *looked)
{
    // fees and looked belong to the line being built. Fees are computed on the first fee item
    // asked for, so ticking both $SubTotal and $FeeTotal reads the service history once.
    const QString &code = items().at(item).code;
    if (code.compare(QLatin1String("$SubTotal"), Qt::CaseInsensitive) == 0
        || code.compare(QLatin1String("$FeeTax"), Qt::CaseInsensitive) == 0
        || code.compare(QLatin1String("$FeeTotal"), Qt::CaseInsensitive) == 0) {
        if (!*fees)
            *fees = this->fees();
        const Fees &f = **fees;
        if (code.compare(QLatin1String("$SubTotal"), Qt::CaseInsensitive) == 0)
            return currencyText(f.subtotal);
        if (code.compare(QLatin1String("$FeeTax"), Qt::CaseInsensitive) == 0)
            return currencyText(f.tax);
        // The total adds subtotal and tax in ten-thousandths and formats the sum once.
        return currencyText(f.subtotal + f.tax);
    }
    const int group = lookupGroupOf(item);
    if (group >= 0) {
        if (!looked->contains(group))
            looked->insert(group, lookedUp(group));
        // For example, item 40 in group 0 takes index 5 of the realtor list, the zip code. An
        // empty list makes QList::value() return an empty string.
        return looked->value(group).value(item - LookupGroups[group].first);
    }
    if (code.compare(QLatin1String("FeePayType"), Qt::CaseInsensitive) == 0)
        return paymentTypeText(m_data.DSet_PropDB.text(code));
    return fieldText(code);
}

QString DataExport::line()
{
    std::optional<Fees> fees;
    QHash<int, QStringList> looked;
    QStringList values;
    for (int i = 0; i < ItemCount; ++i) {
        // Unticked items leave no column at all, so the column layout depends on the tick set. The
        // caches start empty on every call.
        if (m_ticked.at(i))
            values.append(cleanValue(value(i, &fees, &looked)));
    }
    return values.join(QLatin1Char('\t'));
}

int DataExport::reportCount()
{
    TMData::OpenGuard open(m_data, m_data.DSet_PropDB);
    XbTable &reports = m_data.DSet_PropDB;
    TMData::TagGuard guard(reports);
    reports.setIndexTag(QStringLiteral("REPORTNO"));
    int count = 0;
    for (reports.first(); !reports.isEof(); reports.next())
        ++count;
    return count;
}

DataExport::Result DataExport::write(const QString &fileName, const Progress &progress)
{
    m_errorText.clear();
    QSaveFile file(fileName);
    auto failed = [&](const QString &reason) {
        file.cancelWriting();
        m_errorText = QStringLiteral("The data could not be exported to %1.\n\n%2")
                          .arg(QDir::toNativeSeparators(fileName), reason);
        return Failed;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    try {
        // Counting is a whole extra pass, so it is skipped when there is no callback. It runs and
        // finishes before this loop's guards are set up.
        const int total = progress ? reportCount() : 0;
        TMData::OpenGuard open(m_data, m_data.DSet_PropDB);
        XbTable &reports = m_data.DSet_PropDB;
        TMData::TagGuard guard(reports);
        reports.setIndexTag(QStringLiteral("REPORTNO"));
        int done = 0;
        for (reports.first(); !reports.isEof(); reports.next()) {
            // Each call passes the number already written, so the first call is (0, total). A
            // false return discards the temporary file and leaves any old file untouched.
            if (progress && !progress(done, total)) {
                file.cancelWriting();
                return Cancelled;
            }
            // line() reads the current record, so it must run inside this loop. A short write
            // counts as a failure.
            const QByteArray bytes = encode(line()) + "\r\n";
            if (file.write(bytes) != bytes.size())
                return failed(file.errorString());
            ++done;
        }
        // A final call reports the finished count; its return value is ignored.
        if (progress)
            progress(done, total);
    } catch (const CorvaneError &e) {
        return failed(e.fullMessage());
    }
    // A failing flush inside commit() is not always reported by it (a full
    // disk then gives a short file), so the last bytes are flushed here.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return failed(file.errorString());
    if (!file.commit())
        return failed(file.errorString());
    return Written;
}
