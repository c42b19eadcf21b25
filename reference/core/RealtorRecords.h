#pragma once

#include <QList>
#include <QString>

class RichDocument;
class TMData;

/*
    The real estate companies (DB_Realtors) and agents (DB_Agents) as their
    editors and the report's realtor page use them: the list of names with
    their codes in name order, one entry read, written or deleted.

    Stored forms: text fields trimmed and followed by one blank, the state
    as its code and one blank (a single blank for none), phone, fax and
    postal code fields as their masked edits show them, notes as RTF (an
    empty notes document clears the memo).  A new entry gets the next free
    code.  Deleting leaves the reports that name the code as they are.

    The tables are opened for the call when they are closed.  Engine errors
    are thrown as CorvaneError.  GUI thread.
*/
namespace RealtorRecords {

enum Kind {
    RealtorKind,
    AgentKind,
};

struct Entry
{
    QString code; // trimmed
    QString name; // trimmed
};
// Every entry in name order (tag REALTOR or AGENT); equal names both list.
QList<Entry> entries(TMData &data, Kind kind);

struct Realtor
{
    QString code; // empty for a new company
    QString name, address1, address2, city, state, zipCode, phone, fax;
};
struct Agent
{
    QString code;
    QString name, phone, cellular, fax, pager, email;
};

// False when the code is not in the table.  The notes go into `notes`
// when it is given.
bool loadRealtor(TMData &data, const QString &code, Realtor *realtor, RichDocument *notes = nullptr);
bool loadAgent(TMData &data, const QString &code, Agent *agent, RichDocument *notes = nullptr);
// Writes the entry (a new one when its code is empty) and returns its
// code; empty when an existing code is no longer in the table.  Without
// notes the memo is left as it is.
QString saveRealtor(TMData &data, const Realtor &realtor, RichDocument *notes = nullptr);
QString saveAgent(TMData &data, const Agent &agent, RichDocument *notes = nullptr);
bool exists(TMData &data, Kind kind, const QString &code);
// False when the code is not in the table.
bool deleteEntry(TMData &data, Kind kind, const QString &code);

// The widths of the name fields and the others the editors limit.
int fieldWidth(TMData &data, Kind kind, const QString &field);

} // namespace RealtorRecords
