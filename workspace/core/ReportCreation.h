#pragma once

#include "ReportNumbers.h"

#include <QDate>
#include <QString>
#include <QStringList>

class QObject;
class XbTable;
class Workspace;

/*
    Making a report: a blank one, or a copy of an existing one without its
    client, property, fee and realtor data.  The rules behind the "New
    Report Properties" and "Clone Report Properties" dialogs, without the
    dialogs: automatic numbering, the check of the typed number, the records
    written, the pictures of a clone, and the list of recent clone sources.

    A report is made whole or not at all: when any write fails, the records
    this call appended are deleted again (they stay marked until pack and
    repair, like any deleted report), the unexpected-error message is shown
    and the current report number keeps its value.  Only on success does
    the new number become the session's current report number, for the
    main window to open.

    Works on the stored tables DSet_PropDB and DSet_WDI, which must be open.
    Look-ups use the REPORTNO tag; the tag a table had before a call is set
    again afterwards (which cancels any range set on it).  Messages go
    through MessageService as messages of `window`.  GUI thread.
*/
class ReportCreation
{
public:
    // The "PIReportView" values.
    enum ReportView {
        LegacyView = 0,
        Trec7A1View = 1,
        Trec72View = 2,
    };
    // The "PreCheckOption" values.
    enum PreCheckOption {
        AllNotPresent = 0,
        OptionalNotPresent = 1,
        PreCheckInspected = 2,
    };

    ReportCreation(Workspace *workspace, QObject *window);

    int numberWidth() const;

    // Automatic numbering for a date.  Disabled when the number format is
    // empty (the number box keeps what it holds).  On success the counter
    // is kept in the global settings at once; on failure the dialog's
    // warning has been shown and the box is to be emptied.
    struct AutoNumber
    {
        bool enabled = false;
        bool found = false;
        QString number; // stored form
    };
    AutoNumber nextAutoNumber(const QDate &date, ReportNumbers::AutoNumberDialog dialog);

    // The typed number's check, without messages.
    ReportNumbers::CheckResult checkNumber(const QString &typed, QString *stored);

    enum Result {
        Created,
        NumberRefused, // the number's message was shown: focus back to its box
        SourceMissing, // the clone source is gone (message shown)
        Failed, // the error was shown and nothing is left of the new report
    };

    struct NewReport
    {
        QString typedNumber;
        QDate date;
        int preCheckOption = PreCheckInspected;
        ReportView view = LegacyView;
    };
    // Checks the number, remembers the choices, writes the PI and WDI
    // records.
    Result createReport(const NewReport &report);

    struct Clone
    {
        QString typedNumber;
        QDate date;
        QString sourceNumber; // any form; trimmed and padded here
        // The source came from the recent list rather than the selection.
        bool fromRecentList = false;
        bool convertTo72 = false;
    };
    // Checks the number, copies the source's PI record (client, property,
    // fee and realtor fields cleared, lock and completion marks dropped),
    // its pictures and its WDI record, and puts the source at the top of
    // the recent clone sources.
    Result cloneReport(const Clone &clone);

    // The recent clone sources as stored, without empty entries, duplicates
    // and numbers no live report holds any more; most recent first.
    QStringList recentCloneSources();
    int cloneSelection();
    // The stored list after a clone from `source`: it moves (or comes) to
    // the top, at most ten entries are kept.
    static QStringList promoted(const QStringList &recent, const QString &source, int width);

    // The tooltip describing a report: the client, then the property's
    // street and city; empty when no live report has the number.
    QString reportHint(const QString &number);
    static QString reportHint(const XbTable &record);

    // The flag fields of the sections of categories I to VI of a layout
    // family, by category.
    static QStringList systemFlagFields(bool trecFamily, int category);
    // The file names (without folder) of the linked pictures of an RTF
    // memo, each once, in the order they appear.
    static QStringList pictureFileNames(const QByteArray &memo);

    static QString unexpectedErrorMessage(const QString &errorText);

private:
    Workspace *m_workspace;
    QObject *m_window;
};
