/*
 * Writes a table out as JSON text built by hand, so that the number format and the indentation are
 * fixed. dumpTable writes the header and field list, then reads every record by number with
 * deleted records shown and no tag set, then sets each tag in turn and walks it from first() to
 * end of file, collecting record numbers and decoded keys. pyFloat, jsonString and list do the
 * formatting. The table is left showing deleted records and set to the last tag walked, or to no
 * tag when it has none.
 */
#include "XbDump.h"

#include "XbTable.h"

#include <QFileInfo>

#include <charconv>
#include <cmath>

namespace {

// A double the way Python's repr() writes it, which is what other tools'
// JSON of the same tables holds.
QByteArray pyFloat(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    // With no precision given, to_chars writes the shortest text that reads back as the same
    // double, e.g. 1234.5 gives "1.2345e+03": mantissa "1.2345", exponent 3, digits "12345".
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const QByteArray sci(buf, int(res.ptr - buf));
    const qsizetype e = sci.indexOf('e');
    QByteArray mantissa = sci.left(e);
    const int exponent = sci.mid(e + 1).toInt();
    const bool negative = mantissa.startsWith('-');
    if (negative)
        mantissa.remove(0, 1);
    QByteArray digits = mantissa;
    digits.replace(".", "");
    QByteArray out;
    // Within this exponent range the number is written in plain notation; outside it, in
    // scientific notation.
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            // Example: 0.00012 is "1.2e-04", exponent -4, so this gives "0." + "000" + "12" =
            // "0.00012".
            out = "0." + QByteArray(-exponent - 1, '0') + digits;
        } else if (digits.size() > exponent + 1) {
            // Example: "12345" with exponent 3 puts the point after four digits, giving "1234.5".
            out = digits.left(exponent + 1) + "." + digits.mid(exponent + 1);
        } else {
            // Example: 100.0 is "1e+02", digits "1", exponent 2, so two zeros are added before
            // ".0", giving "100.0".
            out = digits + QByteArray(exponent + 1 - digits.size(), '0') + ".0";
        }
    } else {
        out = digits.left(1);
        if (digits.size() > 1)
            out += "." + digits.mid(1);
        out += exponent < 0 ? "e-" : "e+";
        const QByteArray ex = QByteArray::number(std::abs(exponent));
        // The exponent has at least two digits, e.g. 1.5e-5 becomes "1.5e-05" and 1e16 becomes
        // "1e+16".
        out += ex.size() < 2 ? "0" + ex : ex;
    }
    return negative ? QByteArray("-") + out : out;
}

QByteArray jsonString(const QString &s)
{
    QByteArray out = "\"";
    for (const QChar c : s) {
        const ushort u = c.unicode();
        if (u == '"')
            out += "\\\"";
        else if (u == '\\')
            out += "\\\\";
        else if (u == '\n')
            out += "\\n";
        else if (u == '\r')
            out += "\\r";
        else if (u == '\t')
            out += "\\t";
        else if (u < 0x20 || u > 0x7E)
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
        else
            out += char(u);
    }
    return out + "\"";
}

QByteArray quoted(const QByteArray &text)
{
    return QByteArray("\"") + text + QByteArray("\"");
}

QByteArray indent(int level)
{
    return QByteArray(level, ' ');
}

// A list of scalar items, one per line, or "[]".
QByteArray list(const QList<QByteArray> &items, int level)
{
    if (items.isEmpty())
        return "[]";
    QByteArray out = "[\n";
    for (int i = 0; i < items.size(); ++i) {
        out += indent(level + 1) + items.at(i);
        out += i + 1 < items.size() ? ",\n" : "\n";
    }
    return out + indent(level) + "]";
}

QByteArray number(const XbFieldDef &f, const QVariant &v)
{
    if (f.type == 'I')
        return QByteArray::number(v.toLongLong());
    if ((f.type == 'N' || f.type == 'F') && f.decimals == 0)
        return QByteArray::number(v.toLongLong());
    return pyFloat(v.toDouble());
}

QByteArray fieldValue(XbTable &t, int i)
{
    const XbFieldDef f = t.fieldDef(i);
    switch (f.type) {
    case 'C':
    case 'M':
        // Text and memo values are base64 of the stored bytes, so padding and any encoding pass
        // through unchanged.
        return "\"" + t.bytes(i).toBase64() + "\"";
    case 'D': {
        const QDate d = t.date(i);
        // A blank or invalid date is written as eight blanks, which XbLoad's setValue trims back
        // to empty and clears.
        return d.isValid() ? quoted(d.toString(QStringLiteral("yyyyMMdd")).toLatin1()) : quoted("        ");
    }
    case 'T': {
        const QDateTime dt = t.dateTime(i);
        return dt.isValid() ? quoted(dt.toString(QStringLiteral("yyyyMMddHHmmsszzz")).toLatin1())
                            : quoted("");
    }
    case 'L':
        return t.logical(i) ? "true" : "false";
    case 'I':
    case 'N':
    case 'F':
    case 'B':
    case 'Y':
        // A null numeric field is written as 0.
        return number(f, t.isNull(i) ? QVariant(0) : QVariant(t.number(i)));
    default:
        return "\"" + t.bytes(i).toBase64() + "\"";
    }
}

} // namespace

QByteArray dumpTable(XbTable &table, const QString &fileName)
{
    QByteArray out = "{\n";
    out += indent(1) + "\"file\": " + jsonString(fileName) + ",\n";
    out += indent(1) + "\"version_byte\": " + QByteArray::number(table.versionByte()) + ",\n";
    QList<QByteArray> fields;
    for (const XbFieldDef &f : table.fieldDefs()) {
        QByteArray o = "{\n";
        o += indent(3) + "\"name\": " + jsonString(f.name) + ",\n";
        o += indent(3) + "\"type\": " + jsonString(QString(QChar::fromLatin1(f.type))) + ",\n";
        o += indent(3) + "\"len\": " + QByteArray::number(f.length) + ",\n";
        o += indent(3) + "\"dec\": " + QByteArray::number(f.decimals) + "\n";
        o += indent(2) + "}";
        fields.append(o);
    }
    out += indent(1) + "\"fields\": " + list(fields, 1) + ",\n";

    // Deleted records shown and no tag set, so that goTo(n) reaches each record 1..count in record
    // order.
    table.setShowDeleted(true);
    table.setIndexTag(QString());
    QList<QByteArray> records;
    const quint32 count = table.recordCount();
    for (quint32 n = 1; n <= count; ++n) {
        table.goTo(n);
        QList<QByteArray> values;
        for (int i = 0; i < table.fieldCount(); ++i)
            values.append(fieldValue(table, i));
        QByteArray o = "{\n";
        o += indent(3) + "\"recno\": " + QByteArray::number(n) + ",\n";
        o += indent(3) + "\"deleted\": " + (table.isDeleted() ? "true" : "false") + ",\n";
        o += indent(3) + "\"values\": " + list(values, 3) + "\n";
        o += indent(2) + "}";
        records.append(o);
    }
    out += indent(1) + "\"records\": " + list(records, 1) + ",\n";

    QList<QByteArray> tags;
    for (const XbTagDef &def : table.tagDefs()) {
        // Deleted records are still shown here, so each tag's order includes deleted records too.
        table.setIndexTag(def.name);
        QList<QByteArray> order, keys;
        const XbTable::KeyKind kind = table.keyKind(def.name);
        for (table.first(); !table.isEof(); table.next()) {
            order.append(QByteArray::number(table.recordNumber()));
            const QByteArray key = table.currentKey();
            switch (kind) {
            case XbTable::CharacterKey:
                keys.append("\"" + key.toBase64() + "\"");
                break;
            case XbTable::NumericKey:
                keys.append(pyFloat(XbTable::numericKeyValue(key)));
                break;
            case XbTable::IntegerKey:
                // Integer keys are stored as numeric key values and rounded to the nearest whole
                // number here.
                keys.append(QByteArray::number(qint64(std::llround(XbTable::numericKeyValue(key)))));
                break;
            case XbTable::DateKey: {
                const double julian = XbTable::numericKeyValue(key);
                keys.append(
                    julian > 0 ? quoted(
                        QDate::fromJulianDay(qint64(julian)).toString(QStringLiteral("yyyyMMdd")).toLatin1())
                               : quoted("        "));
                break;
            }
            case XbTable::LogicalKey:
                // A logical key is true only when its bytes are exactly "T".
                keys.append(key == "T" ? "true" : "false");
                break;
            }
        }
        QByteArray o = "{\n";
        o += indent(3) + "\"name\": " + jsonString(def.name) + ",\n";
        o += indent(3) + "\"expression\": " + jsonString(def.expression) + ",\n";
        o += indent(3) + "\"descending\": " + (def.descending ? "true" : "false") + ",\n";
        o += indent(3) + "\"order\": " + list(order, 3) + ",\n";
        o += indent(3) + "\"keys\": " + list(keys, 3) + "\n";
        o += indent(2) + "}";
        tags.append(o);
    }
    out += indent(1) + "\"tags\": " + list(tags, 1) + "\n";
    out += "}";
    return out;
}
