/*
 * Reads, lists, writes and deletes realtor and agent rows through one set of table and field names
 * chosen by Kind. Each public function builds a TableNames for the kind, holds an OpenGuard for
 * the call and a TagGuard while find() or entries() switch the index tag, and uses find() to
 * position the table before reading or writing the current record. Saves go through beginWrite(),
 * which either draws a fresh code for a new row or requires the given code to still be in the
 * table, then set the fields inside an XbRecordEdit that is committed last.
 */
#include "RealtorRecords.h"

#include "RichDocument.h"
#include "TMData.h"
#include "XbRecordEdit.h"

namespace RealtorRecords {

namespace {

// The table of one Kind and the names of its code and name fields and their index tags: codes are
// searched through the code tag and the list is read through the name tag.
struct TableNames
{
    // Points into the TMData given to tableOf(), so it is usable only while that object lives.
    XbTable *table;
    QString codeField, codeTag, nameField, nameTag;
};

// Any kind other than RealtorKind maps to the agents' table.
TableNames tableOf(TMData &data, Kind kind)
{
    if (kind == RealtorKind)
        return {&data.DSet_Realtors, QStringLiteral("RCode"), QStringLiteral("RCODE"),
                QStringLiteral("Realtor"), QStringLiteral("REALTOR")};
    return {&data.DSet_Agents, QStringLiteral("ACode"), QStringLiteral("ACODE"), QStringLiteral("Agent"),
            QStringLiteral("AGENT")};
}

// Positions the table on the record with this code; a blank or empty code is never searched and
// gives false.
bool find(const TableNames &t, const QString &code)
{
    const QString key = code.trimmed();
    if (key.isEmpty())
        return false;
    // Switches the table's index tag; every caller holds a TagGuard around this call.
    t.table->setIndexTag(t.codeTag);
    // The key is padded with blanks to the field's defined width, or cut to it when longer (the
    // third argument of leftJustified), e.g. code "7" in a width-4 field is searched as "7   ".
    const int width = t.table->definedSize(t.table->field(t.codeField));
    return t.table->findKey(key.leftJustified(width, QLatin1Char(' '), true));
}

// The stored text form: the value trimmed and one blank added, so an empty value is stored as a
// single blank.
QString storedText(const QString &value)
{
    return value.trimmed() + QLatin1Char(' ');
}

// The code to write: the next free one for a new entry, else the given
// one with the table positioned on it.  False when the code is gone.
bool beginWrite(const TableNames &t, const QString &code, QString *written)
{
    // A blank code means a new entry: NextFreeCode supplies the code and the table is not
    // positioned.
    if (code.trimmed().isEmpty()) {
        *written = TMData::NextFreeCode(*t.table, t.codeField, t.codeTag);
        return true;
    }
    *written = code.trimmed();
    // *written is set even when find() fails; the callers then return an empty string instead of
    // using it.
    return find(t, code);
}

} // namespace

QList<Entry> entries(TMData &data, Kind kind)
{
    const TableNames t = tableOf(data, kind);
    TMData::OpenGuard open(data, *t.table);
    TMData::TagGuard guard(*t.table);
    // Walking the records under the name tag yields the entries in name order, each code and name
    // trimmed of its padding.
    t.table->setIndexTag(t.nameTag);
    const int code = t.table->field(t.codeField);
    const int name = t.table->field(t.nameField);
    QList<Entry> list;
    for (t.table->first(); !t.table->isEof(); t.table->next())
        list.append({t.table->text(code).trimmed(), t.table->text(name).trimmed()});
    return list;
}

bool loadRealtor(TMData &data, const QString &code, Realtor *r, RichDocument *notes)
{
    const TableNames t = tableOf(data, RealtorKind);
    TMData::OpenGuard open(data, *t.table);
    TMData::TagGuard guard(*t.table);
    // *r and notes are filled only after the code is found; on false they are left untouched.
    if (!find(t, code))
        return false;
    XbTable &table = *t.table;
    const auto text = [&table](const char *field) { return table.text(QLatin1String(field)).trimmed(); };
    r->code = text("RCode");
    r->name = text("Realtor");
    r->address1 = text("Address1");
    r->address2 = text("Address2");
    r->city = text("City");
    r->state = text("State");
    // Masked values keep their inner blanks; only the field's padding goes.
    r->zipCode = table.text(QStringLiteral("Zipcode"));
    r->phone = table.text(QStringLiteral("Phone"));
    r->fax = table.text(QStringLiteral("Fax"));
    // Notes are read only when a document is given.
    if (notes)
        TMData::LoadRichText(notes, table, QStringLiteral("Notes"));
    return true;
}

bool loadAgent(TMData &data, const QString &code, Agent *a, RichDocument *notes)
{
    const TableNames t = tableOf(data, AgentKind);
    TMData::OpenGuard open(data, *t.table);
    TMData::TagGuard guard(*t.table);
    if (!find(t, code))
        return false;
    XbTable &table = *t.table;
    a->code = table.text(QStringLiteral("ACode")).trimmed();
    a->name = table.text(QStringLiteral("Agent")).trimmed();
    // As in loadRealtor, the phone, cellular, fax and pager values are taken untrimmed; only code,
    // name and email are trimmed.
    a->phone = table.text(QStringLiteral("Phone"));
    a->cellular = table.text(QStringLiteral("Cellular"));
    a->fax = table.text(QStringLiteral("Fax"));
    a->pager = table.text(QStringLiteral("Pager"));
    a->email = table.text(QStringLiteral("email")).trimmed();
    if (notes)
        TMData::LoadRichText(notes, table, QStringLiteral("Notes"));
    return true;
}

// Returns the written code, or an empty string when an existing code has vanished; in that case
// nothing is written.
QString saveRealtor(TMData &data, const Realtor &r, RichDocument *notes)
{
    const TableNames t = tableOf(data, RealtorKind);
    TMData::OpenGuard open(data, *t.table);
    TMData::TagGuard guard(*t.table);
    QString code;
    if (!beginWrite(t, r.code, &code))
        return QString();
    XbTable &table = *t.table;
    // NewRecord exactly when the incoming code was blank, the same test beginWrite() used to draw
    // a new code; otherwise the record find() positioned on is edited.
    XbRecordEdit record(table,
                        r.code.trimmed().isEmpty() ? XbRecordEdit::NewRecord : XbRecordEdit::CurrentRecord);
    // The code goes in as drawn or trimmed, text fields in stored form, and the masked fields as
    // given.
    table.setText(QStringLiteral("RCode"), code);
    table.setText(QStringLiteral("Realtor"), storedText(r.name));
    table.setText(QStringLiteral("Address1"), storedText(r.address1));
    table.setText(QStringLiteral("Address2"), storedText(r.address2));
    table.setText(QStringLiteral("City"), storedText(r.city));
    table.setText(QStringLiteral("State"), storedText(r.state));
    table.setText(QStringLiteral("Zipcode"), r.zipCode);
    table.setText(QStringLiteral("Phone"), r.phone);
    table.setText(QStringLiteral("Fax"), r.fax);
    if (notes)
        TMData::SaveRichText(notes, table, QStringLiteral("Notes"));
    // Committed only after every field, notes included, has been set.
    record.commit();
    return code;
}

// Same steps as saveRealtor; email is written in the stored text form with its trailing blank,
// which loadAgent trims off again.
QString saveAgent(TMData &data, const Agent &a, RichDocument *notes)
{
    const TableNames t = tableOf(data, AgentKind);
    TMData::OpenGuard open(data, *t.table);
    TMData::TagGuard guard(*t.table);
    QString code;
    if (!beginWrite(t, a.code, &code))
        return QString();
    XbTable &table = *t.table;
    XbRecordEdit record(table,
                        a.code.trimmed().isEmpty() ? XbRecordEdit::NewRecord : XbRecordEdit::CurrentRecord);
    table.setText(QStringLiteral("ACode"), code);
    table.setText(QStringLiteral("Agent"), storedText(a.name));
    table.setText(QStringLiteral("Phone"), a.phone);
    table.setText(QStringLiteral("Cellular"), a.cellular);
    table.setText(QStringLiteral("Fax"), a.fax);
    table.setText(QStringLiteral("Pager"), a.pager);
    table.setText(QStringLiteral("email"), storedText(a.email));
    if (notes)
        TMData::SaveRichText(notes, table, QStringLiteral("Notes"));
    record.commit();
    return code;
}

// True only when find() locates the code; a blank code gives false.
bool exists(TMData &data, Kind kind, const QString &code)
{
    const TableNames t = tableOf(data, kind);
    TMData::OpenGuard open(data, *t.table);
    TMData::TagGuard guard(*t.table);
    return find(t, code);
}

// Deletes the record find() positioned on; a blank or unknown code deletes nothing and gives
// false.
bool deleteEntry(TMData &data, Kind kind, const QString &code)
{
    const TableNames t = tableOf(data, kind);
    TMData::OpenGuard open(data, *t.table);
    TMData::TagGuard guard(*t.table);
    if (!find(t, code))
        return false;
    t.table->deleteRecord();
    return true;
}

// Returns the defined size of the named field; no index tag is changed, so no TagGuard is held.
int fieldWidth(TMData &data, Kind kind, const QString &field)
{
    const TableNames t = tableOf(data, kind);
    TMData::OpenGuard open(data, *t.table);
    return t.table->definedSize(t.table->field(field));
}

} // namespace RealtorRecords
