#pragma once

#include <QDate>
#include <QString>

#include <functional>

/*
    Report numbers: their stored form, the report-number format with its
    initials, date and counter tokens, automatic numbering and the check of
    a number typed for a new report.

    Stored form: right-justified in the width of the REPORTNO field, blanks
    on the left, a longer text cut to its first `width` characters; letter
    case as typed.  Look-ups use the stored form upper-cased.

    Format tokens, replaced in this order, each until none is left:
        iii ii i     the inspector's initials (first+middle+last, first+last,
                     last), upper-cased; a missing part adds nothing
        yyyy yy mm dd  the date
    and a trailing run of "#" and "0" characters, the counter with at least
    as many digits as the run.  Only lower-case letters are tokens.
*/
namespace ReportNumbers {

struct InspectorNames
{
    QString firstName;
    QString middleInitial;
    QString lastName;
};

QString PadReportNumber(const QString &text, int width);
QString FormatReportNumber(const QString &format, int counter, const QDate &date, const InspectorNames &names,
                           int width);

// Whether the REPORTNO index holds a key, records marked for deletion included.
using KeyLookup = std::function<bool(const QString &upperCaseKey)>;

struct AutoNumber
{
    bool found = false;
    QString number; // stored form
    int counter = 0; // the counter of `number`, for the global settings
};

// The first free number for the format, starting from 1, or from
// lastCounter + 1 when the format ends in "#".  An empty format gives
// nothing (found false, empty number) and is not a failure: check
// format.isEmpty() to tell.
AutoNumber NextAutoReportNumber(const QString &format, const QDate &date, const InspectorNames &names,
                                int width, int lastCounter, const KeyLookup &keyInIndex);

enum CheckResult {
    NumberAccepted,
    NumberRequired, // nothing typed
    NumberInUse, // a live report holds it
    NumberHeldByDeletedReport, // only a report marked for deletion holds it
};

// `liveReportExists` is the ordinary seek, which does not see deleted reports.
CheckResult CheckNewReportNumber(const QString &typed, int width, const KeyLookup &keyInIndex,
                                 const KeyLookup &liveReportExists, QString *stored);

QString checkMessage(CheckResult result);
// The warning when automatic numbering finds no free number; the clone
// dialog also suggests "#".
enum AutoNumberDialog { NewReportDialog, CloneReportDialog };
QString autoNumberFailedMessage(const QString &format, AutoNumberDialog dialog);

} // namespace ReportNumbers
