/*
 * Shared text codecs for dates, fixed-decimal numbers, STR()-style fields and ASCII upper-casing.
 * The record setters and the key builder both call them, so a stored value and the key made from
 * it come out byte for byte alike.
 */
#include "XbCodec.h"

namespace XbCodec {

QByteArray dateText(const QDate &date)
{
    // A year the four-digit format cannot hold is treated like an invalid date.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return QByteArray(8, ' ');
    return date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

QDate dateFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QDate compact = QDate::fromString(trimmed, QStringLiteral("yyyyMMdd"));
    return compact.isValid() ? compact : QDate::fromString(trimmed, QStringLiteral("MM/dd/yyyy"));
}

QByteArray numberText(double value, int decimals)
{
    QByteArray text = QByteArray::number(value, 'f', decimals);
    // Example: -0.004 with 2 decimals prints "-0.00", which reads back as 0, so it becomes "0.00";
    // "-0.01" keeps its sign.
    if (text.startsWith("-0") && text.toDouble() == 0.0)
        text.remove(0, 1);
    return text;
}

QByteArray strText(double value, int length, int decimals)
{
    const QByteArray text = numberText(value, decimals);
    // Example: 1234.5 with length 5 and 1 decimal gives "1234.5", 6 bytes, so "*****"; with length
    // 8 it gives "  1234.5".
    if (text.size() > length)
        return QByteArray(length, '*');
    return QByteArray(length - text.size(), ' ') + text;
}

void upperAscii(char *text, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i)
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = char(text[i] - 32);
}

QString upperAscii(QString text)
{
    for (QChar &ch : text)
        if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'))
            ch = QChar(ch.unicode() - 32);
    return text;
}

} // namespace XbCodec
