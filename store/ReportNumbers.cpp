/*
 * Builds, pads and checks report numbers. FormatReportNumber puts the counter into the format's
 * trailing "#"/"0" run, replaces the initials and date tokens, and pads the result with
 * PadReportNumber. NextAutoReportNumber keeps formatting with higher counters until the key
 * look-up reports the upper-cased candidate free. CheckNewReportNumber pads a typed number the
 * same way and uses a second look-up to tell a live holder from a deleted one. The message
 * functions give the text for each outcome.
 */
#include "ReportNumbers.h"
#include "XbCodec.h"

#include <limits>

namespace ReportNumbers {

namespace {

// An empty part gives an empty string, so a missing name adds nothing to the initials.
QString firstOf(const QString &text)
{
    return XbCodec::upperAscii(text.left(1));
}

// The values passed here are upper-case initials or digits, so none of them holds a lower-case
// token of its own.
void replaceAll(QString &text, QLatin1String token, const QString &value)
{
    // Scans from the left each time: a value may itself form a new token
    // with the text around it, and is replaced in turn like any other.
    for (qsizetype at = text.indexOf(token); at >= 0; at = text.indexOf(token))
        text.replace(at, token.size(), value);
}

} // namespace

QString PadReportNumber(const QString &text, int width)
{
    // A width of 0 or less returns the text unchanged. NextAutoReportNumber relies on this to
    // measure a candidate before it is cut.
    if (width <= 0)
        return text;
    // A text too long for the field keeps its first characters: "12345" at width 3 gives "123".
    if (text.size() >= width)
        return text.left(width);
    // The number is right-justified with blanks: "42" at width 6 gives "    42".
    return QString(width - text.size(), QLatin1Char(' ')) + text;
}

// The counter with at least as many digits as the run it replaces; false
// when the format has no counter.
static bool insertCounter(QString &format, int counter)
{
    // Counts the trailing run of '#' and '0' from the end: "R-00##" has a run of 4, and "R-" has
    // none.
    qsizetype run = 0;
    while (run < format.size()) {
        const QChar ch = format.at(format.size() - 1 - run);
        if (ch != QLatin1Char('#') && ch != QLatin1Char('0'))
            break;
        ++run;
    }
    if (run == 0)
        return false;
    format.chop(run);
    // The run becomes the minimum field width: "R-00##" with counter 7 gives "R-0007", and with
    // 12345 gives "R-12345", which is longer than the run.
    format += QStringLiteral("%1").arg(counter, int(run), 10, QLatin1Char('0'));
    return true;
}

QString FormatReportNumber(const QString &format, int counter, const QDate &date, const InspectorNames &names,
                           int width)
{
    // With no format, the report number is the counter alone, padded to the field width.
    if (format.isEmpty())
        return PadReportNumber(QString::number(counter), width);

    const QString i1 = firstOf(names.lastName);
    const QString i2 = firstOf(names.firstName) + firstOf(names.lastName);
    const QString i3 = firstOf(names.firstName) + firstOf(names.middleInitial) + firstOf(names.lastName);
    // An invalid date yields zeros, so every date token becomes "0000" or "00".
    const QString digits =
        date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("00000000");

    QString text = format;
    // The counter goes in before the tokens are replaced, and its digits can never form a token.
    // If the format has no counter, every counter gives the same text.
    insertCounter(text, counter);
    // Longest token first, so "iii" is not read as three "i" tokens and "yyyy" not as two "yy".
    // Here "mm" takes the month digits.
    replaceAll(text, QLatin1String("iii"), i3);
    replaceAll(text, QLatin1String("ii"), i2);
    replaceAll(text, QLatin1String("i"), i1);
    replaceAll(text, QLatin1String("yyyy"), digits.mid(0, 4));
    replaceAll(text, QLatin1String("yy"), digits.mid(2, 2));
    replaceAll(text, QLatin1String("mm"), digits.mid(4, 2));
    replaceAll(text, QLatin1String("dd"), digits.mid(6, 2));
    return PadReportNumber(text, width);
}

AutoNumber NextAutoReportNumber(const QString &format, const QDate &date, const InspectorNames &names,
                                int width, int lastCounter, const KeyLookup &keyInIndex)
{
    AutoNumber result;
    if (format.isEmpty())
        return result;
    // A format ending in "#" continues from the last counter saved, so 41 gives a first try of 42.
    // Any other format restarts at 1 for each new number.
    int counter = format.endsWith(QLatin1Char('#')) ? lastCounter + 1 : 1;
    const QString first = FormatReportNumber(format, counter, date, names, width);
    QString candidate = first;
    // The index holds keys upper-cased, so the candidate is compared in that form.
    while (keyInIndex(XbCodec::upperAscii(candidate))) {
        if (counter == std::numeric_limits<int>::max())
            return result;
        ++counter;
        candidate = FormatReportNumber(format, counter, date, names, width);
        // Without a counter every candidate is the first; once the counter
        // no longer fits, cutting would give numbers already tried.
        if (candidate == first)
            return result;
        // If the uncut number is wider than the field, PadReportNumber would cut it back to a
        // number already tried, so the search stops.
        if (FormatReportNumber(format, counter, date, names, 0).trimmed().size() > width)
            return result;
    }
    result.found = true;
    result.number = candidate;
    result.counter = counter;
    return result;
}

CheckResult CheckNewReportNumber(const QString &typed, int width, const KeyLookup &keyInIndex,
                                 const KeyLookup &liveReportExists, QString *stored)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty())
        return NumberRequired;
    const QString padded = PadReportNumber(trimmed, width);
    const QString key = XbCodec::upperAscii(padded);
    // The index also holds keys of reports marked for deletion. The live seek decides which of the
    // two messages the user sees.
    if (keyInIndex(key))
        return liveReportExists(key) ? NumberInUse : NumberHeldByDeletedReport;
    // The stored form keeps the letter case as typed; only the look-up key is upper-cased.
    if (stored)
        *stored = padded;
    return NumberAccepted;
}

QString checkMessage(CheckResult result)
{
    switch (result) {
    case NumberAccepted:
        return QString();
    case NumberRequired:
        return QStringLiteral("\"Report Number\" is a required field");
    case NumberInUse:
        return QStringLiteral("The report number specified is already in use.");
    case NumberHeldByDeletedReport:
        return QStringLiteral(
            "The report number specified is in use by a report that has been marked for deletion.  In order "
            "to "
            "use this report number again, you must perform a Pack and Repair operation to permanently erase "
            "deleted reports (see \"File > Database Manager > Pack/Repair).");
    }
    return QString();
}

// The clone dialog's wording also suggests '#', which makes the counter continue from the last one
// saved.
QString autoNumberFailedMessage(const QString &format, AutoNumberDialog dialog)
{
    return QStringLiteral(
               "Auto-Increment of Report Number failed to find an available report number based on the "
               "specified format of: ")
        + format
        + (dialog == NewReportDialog
               ? QStringLiteral(".  You may want to try appending additional zeros to the format")
               : QStringLiteral(".  You may want to try appending additional zeros or #'s to "
                                "the format"))
        + QStringLiteral(
               " to allow for more increments, or include date formatting with trailing zeros if you have "
               "not done so already.");
}

} // namespace ReportNumbers
