/*
 * Holds the program's table objects. It names them, points them at the inspector, working, shared
 * and template folders, and opens them with fresh indexes and a default index tag for each.
 * OpenAllTables opens the report, WDI, prepared, service and realtor tables from the folders set
 * by PointTablesAtInspector, reads the field widths used elsewhere, and builds fresh working
 * copies of the report tables. Around that sit record helpers: free code numbering, copying
 * records and service history between table sets with code mapping, rich-text memos, pulldown
 * items and realtor and agent look-ups. TagGuard and OpenGuard put a table's index tag and open
 * state back at scope exit.
 */
#include "TMData.h"

#include "ReportNumbers.h"
#include "XbCodec.h"
#include "XbRecordEdit.h"

#include "CorvaneError.h"
#include "Cp1252.h"
#include "PreparedFolders.h"
#include "RichDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

// A key value padded (or cut) to the width of the field it searches, so a
// look-up finds that exact value and not every value beginning with it.
QString exactKey(const XbTable &table, const QString &field, const QString &value)
{
    // The third argument cuts a value longer than the field. At width 10, "AB" becomes "AB" plus
    // eight blanks, so "ABC" does not match.
    const int width = table.definedSize(table.field(field));
    return value.leftJustified(width, QLatin1Char(' '), true);
}

// The file of that name in the folder, whatever the case of its letters
// (tables made on Windows keep names like "DB_PullDowns.DBF" or ".dbf").
QString findFileNoCase(const QString &folder, const QString &name)
{
    // The exact name is tried first. Otherwise every file is compared without case, hidden ones
    // included. An empty result means no such file.
    const QDir dir(folder);
    if (dir.exists(name))
        return dir.filePath(name);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return QString();
}

bool isMemo(const XbTable &table, int field)
{
    return table.fieldDef(field).isMemo();
}

} // namespace

// Every table starts with an empty working table built by createEmptyWorkTable, until
// setWorkTablePreparation installs another preparation.
TMData::TMData()
    : m_prepareWork(&TMData::createEmptyWorkTable)
{
    DSet_PropDB.setTableName(QStringLiteral("DB_PIReports.DBF"));
    DSet_PropDBWork.setTableName(QStringLiteral("DBWork_PIReports.DBF"));
    DSet_WDI.setTableName(QStringLiteral("DB_WDIReports.DBF"));
    DSet_WDIWork.setTableName(QStringLiteral("DBWork_WDIReports.DBF"));
    DSet_PrepFolders.setTableName(QStringLiteral("DB_PreparedFolders.DBF"));
    DSet_PrepComments.setTableName(QStringLiteral("DB_PreparedComments.DBF"));
    DSet_MPrepFolders.setTableName(QStringLiteral("DB_PreparedFolders.DBF"));
    DSet_MPrepComments.setTableName(QStringLiteral("DB_PreparedComments.DBF"));
    DSet_InspServices.setTableName(QStringLiteral("DB_InspectionServices.dbf"));
    DSet_ServiceHistory.setTableName(QStringLiteral("DB_ServiceHistory.dbf"));
    DSet_Realtors.setTableName(QStringLiteral("DB_Realtors.dbf"));
    DSet_Agents.setTableName(QStringLiteral("DB_Agents.dbf"));
    DSet_PullDowns.setTableName(QStringLiteral("DB_PullDowns2.DBF"));
    DSet_Inspectors.setTableName(QStringLiteral("DB_Inspectors.dbf"));
    DSet_Profiles.setTableName(QStringLiteral("DB_Profiles.dbf"));
    DSet_Temp.setTableName(QStringLiteral("DB_PIReports.DBF"));
    // The working copies and DSet_Temp are opened exclusive. DSet_Temp is later renamed and
    // pointed elsewhere by ConvertOldPulldowns.
    DSet_PropDBWork.setExclusive(true);
    DSet_WDIWork.setExclusive(true);
    DSet_Temp.setExclusive(true);

    // Only recorded here. applyDefaultTag sets each tag after an open, and only when the table has
    // that tag.
    setDefaultTag(DSet_PropDB, QStringLiteral("REPORTNO"));
    setDefaultTag(DSet_WDI, QStringLiteral("REPORTNO"));
    setDefaultTag(DSet_PrepFolders, QStringLiteral("CODE"));
    setDefaultTag(DSet_PrepComments, QStringLiteral("CODE"));
    setDefaultTag(DSet_MPrepFolders, QStringLiteral("CODE"));
    setDefaultTag(DSet_MPrepComments, QStringLiteral("CODE"));
    setDefaultTag(DSet_InspServices, QStringLiteral("DESCCODE"));
    setDefaultTag(DSet_ServiceHistory, QStringLiteral("REPORTNO"));
    setDefaultTag(DSet_Realtors, QStringLiteral("RCODE"));
    setDefaultTag(DSet_Agents, QStringLiteral("ACODE"));
    setDefaultTag(DSet_Inspectors, QStringLiteral("INSPCODE"));
    setDefaultTag(DSet_Profiles, QStringLiteral("PROFILE"));
    setDefaultTag(DSet_ReportSections, QStringLiteral("CODE"));
    setDefaultTag(DSet_ReportHeadings, QStringLiteral("CODE"));
    setDefaultTag(DSet_XPropDB, QStringLiteral("REPORTNO"));
    setDefaultTag(DSet_XWDI, QStringLiteral("REPORTNO"));
    setDefaultTag(DSet_XInspServices, QStringLiteral("DESCCODE"));
    setDefaultTag(DSet_XServiceHistory, QStringLiteral("REPORTNO"));
    setDefaultTag(DSet_XRealtors, QStringLiteral("RCODE"));
    setDefaultTag(DSet_XAgents, QStringLiteral("ACODE"));
}

TMData::~TMData()
{
    // Closes every table listed by allTables, open or not.
    const QList<XbTable *> tables = allTables();
    for (XbTable *t : tables)
        t->close();
}

QList<XbTable *> TMData::allTables()
{
    // The list the destructor and setFlushSuppressed walk; a table left out of it is neither
    // closed on destruction nor switched between flush policies.
    return {&DSet_PropDB,          &DSet_PropDBWork,     &DSet_WDI,          &DSet_WDIWork,
            &DSet_PrepFolders,     &DSet_PrepComments,   &DSet_MPrepFolders, &DSet_MPrepComments,
            &DSet_InspServices,    &DSet_ServiceHistory, &DSet_Realtors,     &DSet_Agents,
            &DSet_PullDowns,       &DSet_Inspectors,     &DSet_Profiles,     &DSet_ReportSections,
            &DSet_ReportHeadings,  &DSet_XPropDB,        &DSet_XWDI,         &DSet_XInspServices,
            &DSet_XServiceHistory, &DSet_XRealtors,      &DSet_XAgents,      &DSet_Temp};
}

void TMData::setDefaultTag(XbTable &table, const QString &tag)
{
    m_defaultTags.insert(&table, tag);
}

void TMData::applyDefaultTag(XbTable &table)
{
    const QString tag = m_defaultTags.value(&table);
    // A table without its default tag keeps its current order. The tag name is compared without
    // case.
    if (!tag.isEmpty() && table.tags().contains(tag, Qt::CaseInsensitive))
        table.setIndexTag(tag);
}

void TMData::setFlushSuppressed(bool suppressed)
{
    m_flushSuppressed = suppressed;
    const QList<XbTable *> tables = allTables();
    // While suppressed, tables write only when asked to flush.
    for (XbTable *t : tables)
        t->setFlushPolicy(suppressed ? XbTable::FlushOnRequest : XbTable::FlushEveryWrite);
    // On resuming, every open table is flushed at once, so writes made during suppression reach
    // disk.
    if (!suppressed) {
        for (XbTable *t : tables) {
            if (t->isOpen())
                t->flush();
        }
    }
}

void TMData::PointTablesAtInspector()
{
    const QString inspector = m_folders.inspectorDatabaseDir();
    // The inspector's own tables; the working copies, the shared inspectors table and the
    // templates each get their own folder below.
    for (XbTable *t : {&DSet_PropDB, &DSet_WDI, &DSet_PrepFolders, &DSet_PrepComments, &DSet_InspServices,
                       &DSet_ServiceHistory, &DSet_Realtors, &DSet_Agents, &DSet_PullDowns})
        t->setFolder(inspector);
    DSet_PropDBWork.setFolder(m_folders.workDir());
    DSet_WDIWork.setFolder(m_folders.workDir());
    DSet_Inspectors.setFolder(m_folders.sharedDatabaseDir());
    DSet_ReportSections.setFolder(m_folders.templatesDir());
    DSet_ReportHeadings.setFolder(m_folders.templatesDir());
}

void TMData::OpenTable(XbTable &table, OpenMode mode)
{
    const bool exclusive = mode == ExclusiveOpen;
    // The engine gives a ".pck" data file its name back when it opens.
    if (table.isOpen() && table.isExclusive() != exclusive)
        table.close();
    if (table.isOpen())
        return;
    // An exclusive open that fails throws to the caller. Only the shared path tolerates a refusal.
    if (exclusive) {
        table.setExclusive(true);
        table.open();
        table.reindex();
    } else {
        // Rebuild the indexes whenever no other program has the table open;
        // a refused exclusive open just means someone else has it.
        table.setExclusive(true);
        try {
            table.open();
            table.reindex();
            table.close();
        } catch (const CorvaneError &) {
            // The refused exclusive open is closed, and the table then opens shared with its
            // indexes as they were.
            table.close();
        }
        table.setExclusive(false);
        table.open();
    }
    // Runs after every successful open, so a table never keeps the order of an earlier use.
    applyDefaultTag(table);
}

// A closed table records an empty tag. Its destructor does nothing while the table is still
// closed.
TMData::TagGuard::TagGuard(XbTable &table)
    : m_table(table)
    , m_tag(table.isOpen() ? table.indexTag() : QString())
{ }

TMData::TagGuard::~TagGuard()
{
    // Pending edits or inserts are cancelled, not posted. Errors are swallowed because a
    // destructor must not throw.
    if (!m_table.isOpen())
        return;
    try {
        if (m_table.state() != XbTable::BrowseState)
            m_table.cancel();
        m_table.setIndexTag(m_tag);
    } catch (const CorvaneError &) {
    }
}

TMData::OpenGuard::OpenGuard(TMData &data, XbTable &table)
    : m_table(table)
    , m_wasOpen(table.isOpen())
{
    // Opens only a closed table, shared, and remembers this so the destructor closes only what it
    // opened.
    if (!m_wasOpen)
        data.OpenTable(table, TMData::SharedOpen);
}

TMData::OpenGuard::~OpenGuard()
{
    if (!m_wasOpen)
        m_table.close();
}

bool TMData::FindReport(XbTable &table, const QString &number)
{
    // Leaves REPORTNO as the table's tag; callers that need their old order restore it themselves,
    // for example with a TagGuard.
    table.setIndexTag(QStringLiteral("REPORTNO"));
    // The number is put in stored form with the width read by OpenAllTables: " 42" at width 8
    // becomes "      42".
    const QString key =
        XbCodec::upperAscii(ReportNumbers::PadReportNumber(number.trimmed(), m_reportNumberWidth));
    // The record landed on counts only if its first field, upper-cased, is the key itself.
    return table.findKey(key) && XbCodec::upperAscii(table.text(0)) == key;
}

void TMData::setWorkTablePreparation(WorkTablePreparation preparation)
{
    // An empty function restores the default preparation, so m_prepareWork is always callable.
    m_prepareWork =
        preparation ? std::move(preparation) : WorkTablePreparation(&TMData::createEmptyWorkTable);
}

// Replaces the working table with an empty one that has the stored table's structure. Every
// failure throws CorvaneError.
void TMData::createEmptyWorkTable(TMData &data, XbTable &stored, XbTable &work)
{
    work.close();
    // Where the working table was pointed (the working folder, or a run's
    // own folder that must leave the user's working copy alone).
    const QString folder = work.folder().isEmpty() ? data.folders().workDir() : work.folder();
    if (!QDir().mkpath(folder))
        throw CorvaneError(CorvaneError::IoError, folder,
                           QStringLiteral("The working folder could not be created."));
    // "DBWork_PIReports.DBF" gives "DBWork_PIReports". Data, memo and index files are removed in
    // both letter cases before the new ones are made.
    const QString base = QFileInfo(work.tableName()).completeBaseName();
    for (const char *ext : {".dbf", ".DBF", ".fpt", ".FPT", ".cdx", ".CDX"}) {
        const QString path = QDir(folder).filePath(base + QLatin1String(ext));
        if (QFile::exists(path) && !QFile::remove(path))
            throw CorvaneError(CorvaneError::IoError, path,
                               QStringLiteral("The working table could not be replaced."));
    }
    // The copied structure takes the working table's own name in that folder, so the exclusive
    // open below finds it.
    stored.copyStructure(QDir(folder).filePath(work.tableName()));
    data.OpenTable(work, ExclusiveOpen);
}

void TMData::OpenAllTables(OpenMode mode)
{
    // Opened first because the report-number width and the working copy both come from this table.
    OpenTable(DSet_PropDB, mode);
    if (!DSet_PropDB.tags().contains(QStringLiteral("PropStrNo"), Qt::CaseInsensitive)) {
        // Databases of older versions lack the two street tags.  Failing to
        // add them costs only a sort order, so it is not worth an error.
        try {
            DSet_PropDB.close();
            // Adding a tag needs exclusive use, whatever the mode asked for.
            DSet_PropDB.setExclusive(true);
            DSet_PropDB.open();
            DSet_PropDB.addTag({QStringLiteral("PropStrNo"), QStringLiteral("UPPER(PADR1NO)"), false, false});
            DSet_PropDB.addTag({QStringLiteral("PropStr2"), QStringLiteral("UPPER(PADR2)"), false, false});
        } catch (const CorvaneError &) {
        }
        // Closed in every case, so the exclusive open is dropped and the table is reopened in the
        // mode asked for.
        DSet_PropDB.close();
        OpenTable(DSet_PropDB, mode);
    }
    // FindReport pads keys to this width, so it must be read before any report is looked up.
    m_reportNumberWidth = DSet_PropDB.definedSize(DSet_PropDB.field(QStringLiteral("ReportNo")));
    m_prepareWork(*this, DSet_PropDB, DSet_PropDBWork);

    OpenTable(DSet_WDI, mode);
    m_prepareWork(*this, DSet_WDI, DSet_WDIWork);

    OpenTable(DSet_PrepFolders, mode);
    // The field widths of the prepared folders table, kept for the code that builds prepared node
    // keys.
    m_preparedNodeIndexWidth =
        DSet_PrepFolders.definedSize(DSet_PrepFolders.field(QStringLiteral("NodeIndex")));
    m_preparedCodeWidth = DSet_PrepFolders.definedSize(DSet_PrepFolders.field(QStringLiteral("Code")));
    // Adds any required folder the table lacks; its result is kept in m_customFolders.
    m_customFolders = PreparedFolders::EnsureRequiredFolders(DSet_PrepFolders);

    OpenTable(DSet_PrepComments, mode);
    OpenTable(DSet_InspServices, mode);
    OpenTable(DSet_ServiceHistory, mode);
    OpenTable(DSet_Realtors, mode);
}

void TMData::CloseAllTables()
{
    // Leaves the inspectors, profiles, temporary and foreign tables open.
    for (XbTable *t : {&DSet_PropDB, &DSet_PropDBWork, &DSet_WDI, &DSet_WDIWork, &DSet_PrepFolders,
                       &DSet_PrepComments, &DSet_InspServices, &DSet_ServiceHistory, &DSet_Realtors,
                       &DSet_Agents, &DSet_ReportSections, &DSet_ReportHeadings, &DSet_PullDowns}) {
        if (t->isOpen())
            t->close();
    }
}

void TMData::OpenForeignSet(const QString &folder, ForeignSetKind kind, OpenMode mode)
{
    struct Foreign
    {
        XbTable *table;
        const char *name;
    };
    // Each foreign table pairs with the file name after its prefix: "DBX_" for an export set,
    // "DB_" otherwise.
    const Foreign set[] = {
        {&DSet_XPropDB, "PIReports.dbf"},
        {&DSet_XWDI, "WDIReports.dbf"},
        {&DSet_XInspServices, "InspectionServices.dbf"},
        {&DSet_XServiceHistory, "ServiceHistory.dbf"},
        {&DSet_XRealtors, "Realtors.dbf"},
        {&DSet_XAgents, "Agents.dbf"},
    };
    const QString prefix = kind == ExportSet ? QStringLiteral("DBX_") : QStringLiteral("DB_");
    for (const Foreign &f : set) {
        f.table->close();
        const QString wanted = prefix + QLatin1String(f.name);
        const QString found = findFileNoCase(folder, wanted);
        // The actual file name is used when the file is found under any letter case. Otherwise the
        // expected name is kept and the open below fails with it.
        f.table->setTableName(found.isEmpty() ? wanted : QFileInfo(found).fileName());
        f.table->setFolder(folder);
        f.table->setExclusive(mode == ExclusiveOpen);
        // A set without a WDI table still opens. That table alone is left closed on failure, while
        // every other table's failure throws.
        if (f.table == &DSet_XWDI) {
            try {
                f.table->open();
                applyDefaultTag(*f.table);
            } catch (const CorvaneError &) {
                f.table->close();
            }
            continue;
        }
        f.table->open();
        applyDefaultTag(*f.table);
    }
}

void TMData::CloseForeignSet()
{
    for (XbTable *t : {&DSet_XPropDB, &DSet_XWDI, &DSet_XInspServices, &DSet_XServiceHistory, &DSet_XRealtors,
                       &DSet_XAgents})
        t->close();
}

void TMData::UpgradeInspectorsTable()
{
    DSet_Inspectors.close();
    // A shared open also rebuilds the indexes when no other program holds the table.
    OpenTable(DSet_Inspectors, SharedOpen);
    QStringList added;
    if (DSet_Inspectors.fieldIndex(QStringLiteral("WDILic")) < 0)
        added.append(QStringLiteral("WDILic,c,30"));
    // Both certificate fields are added together, keyed on PICert alone.
    if (DSet_Inspectors.fieldIndex(QStringLiteral("PICert")) < 0) {
        added.append(QStringLiteral("PICert,logical,1"));
        added.append(QStringLiteral("WDICert,logical,1"));
    }
    DSet_Inspectors.close();
    // The field specifications, each "name,type,length", are joined with ';' into one restructure.
    // The table stays closed afterwards.
    if (!added.isEmpty())
        DSet_Inspectors.restructure(added.join(QLatin1Char(';')));
}

void TMData::ConvertOldPulldowns()
{
    const QString folder = m_folders.inspectorDatabaseDir();
    const QString oldFile = findFileNoCase(folder, QStringLiteral("DB_PullDowns.DBF"));
    // Without the old table there is nothing to convert.
    if (oldFile.isEmpty())
        return;
    DSet_Temp.close();
    DSet_Temp.setFolder(folder);
    DSet_Temp.setTableName(QFileInfo(oldFile).fileName());
    DSet_Temp.setExclusive(true);
    try {
        DSet_Temp.open();
        // An empty tag reads the old records in their natural order.
        DSet_Temp.setIndexTag(QString());
    } catch (const CorvaneError &) {
        DSet_Temp.close();
        // A table that cannot be opened is left in place, so the conversion is tried again on the
        // next call.
        return;
    }

    // The old Parent value 1 to 9 picks the list code at that position.
    static const char *const ListCodes[] = {"0010", "0060", "0050", "0030", "0020",
                                            "0070", "0170", "0180", "0160"};
    const bool wasOpen = DSet_PullDowns.isOpen();
    try {
        OpenTable(DSet_PullDowns, SharedOpen);
        TagGuard tag(DSet_PullDowns);
        DSet_PullDowns.setIndexTag(QStringLiteral("PD"));
        const int parentField = DSet_Temp.field(QStringLiteral("Parent"));
        const int indexField = DSet_Temp.field(QStringLiteral("Index"));
        const int descField = DSet_Temp.field(QStringLiteral("Desc"));
        for (DSet_Temp.first(); !DSet_Temp.isEof(); DSet_Temp.next()) {
            bool ok = false;
            const int parent = DSet_Temp.value(parentField).toString().trimmed().toInt(&ok);
            // Records whose Parent is unreadable or outside 1 to 9 are skipped.
            if (!ok || parent < 1 || parent > 9)
                continue;
            const QString list = QLatin1String(ListCodes[parent - 1]);
            const QString desc = DSet_Temp.text(descField, XbTable::TrimTrailingBlanks);
            // Searched by list code and by Desc padded to its field width, so an item already in
            // that list is not added twice.
            if (DSet_PullDowns.findKey(
                    QVariantList {list, exactKey(DSet_PullDowns, QStringLiteral("Desc"), desc)}))
                continue;
            const int index = DSet_Temp.value(indexField).toString().trimmed().toInt(&ok);
            DSet_PullDowns.append();
            DSet_PullDowns.setText(QStringLiteral("Type"), QStringLiteral("1"));
            DSet_PullDowns.setText(QStringLiteral("Parent"), list);
            // The old index is raised by 100 and written as four digits: 5 gives "0105", and an
            // unreadable index gives "0100".
            DSet_PullDowns.setText(QStringLiteral("Index"),
                                   QStringLiteral("%1").arg((ok ? index : 0) + 100, 4, 10, QLatin1Char('0')));
            DSet_PullDowns.setText(QStringLiteral("Desc"), desc);
            DSet_PullDowns.post();
        }
    } catch (const CorvaneError &) {
        DSet_Temp.close();
        if (!wasOpen)
            DSet_PullDowns.close();
        throw;
    }
    DSet_Temp.close();
    if (!wasOpen)
        DSet_PullDowns.close();

    // Set the old table aside so the conversion never runs again.
    const QString base = QFileInfo(oldFile).path() + QLatin1Char('/') + QFileInfo(oldFile).completeBaseName();
    // "DB_PullDowns.DBF" becomes "DB_PullDowns.dbf_", and its index gets ".cdx_". The results of
    // the renames are not checked.
    QFile::rename(oldFile, base + QLatin1String(".dbf_"));
    const QString oldIndex =
        findFileNoCase(folder, QFileInfo(oldFile).completeBaseName() + QLatin1String(".cdx"));
    if (!oldIndex.isEmpty())
        QFile::rename(oldIndex, base + QLatin1String(".cdx_"));
}

// Copies the source's current record into a new target record by field position. Field 0 gets
// `number` when one is given; otherwise it is left as the new record starts.
void TMData::CopyRecordInto(XbTable &source, XbTable &target, const QString &number)
{
    const int count = source.fieldCount();
    QList<QVariant> values;
    values.reserve(count);
    // All values are read before the new record begins, so they come from the source record as it
    // stood.
    for (int i = 1; i < count; ++i)
        values.append(isMemo(source, i) ? QVariant(source.memo(i)) : source.value(i));
    XbRecordEdit record(target, XbRecordEdit::NewRecord);
    if (!number.isEmpty())
        target.setText(0, number);
    // Only positions both tables have are copied. Empty memos and null values clear the target
    // field, so no stale value is left.
    for (int i = 1; i < count && i < target.fieldCount(); ++i) {
        const QVariant &v = values.at(i - 1);
        if (isMemo(target, i)) {
            const QByteArray bytes = v.toByteArray();
            if (bytes.isEmpty())
                target.clear(i);
            else
                target.setMemo(i, bytes);
        } else if (v.isNull()) {
            target.clear(i);
        } else {
            target.setValue(i, v);
        }
    }
    record.commit();
}

// Counts on from the last code and zero-pads it. On overflow it wraps to zero: at width 3, 999
// gives "000".
QString TMData::NextCode(qint64 &counter, int width)
{
    ++counter;
    QString code = QStringLiteral("%1").arg(counter, width, 10, QLatin1Char('0'));
    if (code.size() > width) {
        counter = 0;
        code = QStringLiteral("%1").arg(counter, width, 10, QLatin1Char('0'));
    }
    return code;
}

QString TMData::NextFreeCode(XbTable &table, const QString &codeField, const QString &codeTag)
{
    TagGuard guard(table);
    table.setIndexTag(codeTag);
    const int field = table.field(codeField);
    const int width = table.definedSize(field);
    qint64 counter = 0;
    // The highest code under the code tag is the starting point. An empty table or a non-numeric
    // last code starts from 0, so the first try is "...01".
    table.last();
    if (!table.isEof()) {
        bool ok = false;
        counter = table.text(field).trimmed().toLongLong(&ok);
        if (!ok)
            counter = 0;
    }
    // Every code of the width, at most once: a full table ends the search.
    const qint64 limit = width >= 18 ? std::numeric_limits<qint64>::max() : qint64(std::pow(10.0, width)) + 1;
    for (qint64 tried = 0; tried < limit; ++tried) {
        const QString code = NextCode(counter, width);
        // Codes taken anywhere in the range are skipped. With "0041" last, "0042" comes next
        // unless it is in use.
        if (!table.keyInIndex(codeTag, code))
            return code;
    }
    throw CorvaneError(CorvaneError::UsageError, table.filePath(),
                       QStringLiteral("Every code of the field %1 is in use.").arg(codeField));
}

QString TMData::NextInspectorCode()
{
    // The inspectors table is not opened by OpenAllTables, so it is opened here only for the
    // look-up.
    OpenGuard open(*this, DSet_Inspectors);
    return NextFreeCode(DSet_Inspectors, QStringLiteral("InspCode"), QStringLiteral("INSPCODE"));
}

QString TMData::NextPreparedFolderCode()
{
    // The prepared, realtor and service tables are opened by OpenAllTables, so these callers need
    // no OpenGuard.
    return NextFreeCode(DSet_PrepFolders, QStringLiteral("Code"), QStringLiteral("CODE"));
}

QString TMData::NextPreparedCommentCode()
{
    return NextFreeCode(DSet_PrepComments, QStringLiteral("Code"), QStringLiteral("CODE"));
}

QString TMData::NextRealtorCode()
{
    return NextFreeCode(DSet_Realtors, QStringLiteral("RCode"), QStringLiteral("RCODE"));
}

QString TMData::NextAgentCode()
{
    // Agents are not opened by OpenAllTables either.
    OpenGuard open(*this, DSet_Agents);
    return NextFreeCode(DSet_Agents, QStringLiteral("ACode"), QStringLiteral("ACODE"));
}

QString TMData::NextServiceCode()
{
    return NextFreeCode(DSet_InspServices, QStringLiteral("InspCode"), QStringLiteral("INSPCODE"));
}

void TMData::AddInspectionService(XbTable &services, const QString &description, bool taxable, QString *code,
                                  double cost)
{
    // The code is taken before the new record begins, so the look-up does not see the half-built
    // record.
    const QString newCode = NextFreeCode(services, QStringLiteral("InspCode"), QStringLiteral("INSPCODE"));
    XbRecordEdit record(services, XbRecordEdit::NewRecord);
    services.setText(QStringLiteral("InspCode"), newCode);
    // The description is stored trimmed, with a single blank after it.
    services.setText(QStringLiteral("InspDesc"), description.trimmed() + QLatin1Char(' '));
    services.setValue(QStringLiteral("InspCost"), cost);
    services.setValue(QStringLiteral("Taxable"), taxable);
    record.commit();
    // The out parameter is optional. When it is given, it receives the code committed here.
    if (code)
        *code = newCode;
}

QString TMData::mapNamedCode(const QString &code, XbTable &source, XbTable &target, const QString &codeField,
                             const QString &codeTag, const QString &nameField, const QString &nameTag)
{
    // A blank code maps to a single blank with no look-up or new record.
    QString result = code.trimmed() + QLatin1Char(' ');
    if (result.size() == 1)
        return result;
    TagGuard sourceTag(source);
    TagGuard targetTag(target);
    source.setIndexTag(codeTag);
    // The code's record in the source gives the name. The same name in the target returns the
    // target's existing code, so repeated imports reuse one record.
    const bool inSource = source.findKey(exactKey(source, codeField, code.trimmed()));
    if (inSource) {
        const QString name = source.text(nameField, XbTable::TrimTrailingBlanks);
        target.setIndexTag(nameTag);
        if (target.findKey(exactKey(target, nameField, name)))
            return target.text(codeField);
    }
    // Otherwise the target gains a record with a fresh code. When the source had the code, its
    // fields from position 1 on are copied by position, skipping null values and empty memos.
    const QString newCode = NextFreeCode(target, codeField, codeTag);
    XbRecordEdit record(target, XbRecordEdit::NewRecord);
    target.setText(codeField, newCode);
    if (inSource) {
        for (int i = 1; i < source.fieldCount() && i < target.fieldCount(); ++i) {
            if (isMemo(source, i)) {
                const QByteArray m = source.memo(i);
                if (!m.isEmpty())
                    target.setMemo(i, m);
            } else if (!source.isNull(i)) {
                target.setValue(i, source.value(i));
            }
        }
    }
    record.commit();
    return newCode;
}

QString TMData::MapRealtorCode(const QString &code, XbTable &source, XbTable &target)
{
    return mapNamedCode(code, source, target, QStringLiteral("RCode"), QStringLiteral("RCODE"),
                        QStringLiteral("Realtor"), QStringLiteral("REALTOR"));
}

QString TMData::MapAgentCode(const QString &code, XbTable &source, XbTable &target)
{
    return mapNamedCode(code, source, target, QStringLiteral("ACode"), QStringLiteral("ACODE"),
                        QStringLiteral("Agent"), QStringLiteral("AGENT"));
}

QString TMData::MapServiceCode(const QString &code, XbTable &sourceServices, XbTable &targetServices)
{
    // An unknown code keeps what the source's current record says about
    // cost and tax; read it before the look-up moves the cursor.
    const bool positioned = sourceServices.isOpen() && !sourceServices.isEof() && !sourceServices.isBof();
    const double cost =
        positioned ? sourceServices.number(sourceServices.field(QStringLiteral("InspCost"))) : 0.0;
    const bool taxable =
        positioned && sourceServices.logical(sourceServices.field(QStringLiteral("Taxable")));
    TagGuard sourceTag(sourceServices);
    TagGuard targetTag(targetServices);
    sourceServices.setIndexTag(QStringLiteral("INSPCODE"));
    QString newCode;
    // A known code is matched by its description. A new target service takes that record's own
    // cost and tax flag.
    if (sourceServices.findKey(exactKey(sourceServices, QStringLiteral("InspCode"), code.trimmed()))) {
        const QString desc = sourceServices.text(QStringLiteral("InspDesc"), XbTable::TrimTrailingBlanks);
        targetServices.setIndexTag(QStringLiteral("INSPDESC"));
        if (targetServices.findKey(exactKey(targetServices, QStringLiteral("InspDesc"), desc)))
            return targetServices.text(QStringLiteral("InspCode"));
        AddInspectionService(
            targetServices, desc, sourceServices.logical(sourceServices.field(QStringLiteral("Taxable"))),
            &newCode, sourceServices.number(sourceServices.field(QStringLiteral("InspCost"))));
        return newCode;
    }
    // An unknown code becomes a "<unknown>" service, with the cost and tax flag read before the
    // look-up.
    AddInspectionService(targetServices, QStringLiteral("<unknown>"), taxable, &newCode, cost);
    return newCode;
}

void TMData::CopyServiceHistory(const QString &reportNumber, XbTable &sourceHistory, XbTable &sourceServices,
                                XbTable &targetServices, XbTable &targetHistory)
{
    // Upper-cased because REPORTNO keys are held in upper case.
    const QString key = XbCodec::upperAscii(reportNumber);
    {
        TagGuard guard(targetHistory);
        targetHistory.setIndexTag(QStringLiteral("REPORTNO"));
        targetHistory.setRange({key}, {key});
        // Each deletion hides the record, so the range's first is the next.
        for (quint32 left = targetHistory.recordCount() + 1; left > 0; --left) {
            targetHistory.first();
            if (targetHistory.isEof())
                break;
            targetHistory.deleteRecord();
        }
    }
    // The first block's guard has already restored the target's tag, so this guard records the tag
    // the caller had.
    TagGuard guard(sourceHistory);
    TagGuard targetGuard(targetHistory);
    sourceHistory.setIndexTag(QStringLiteral("REPORTNO"));
    sourceHistory.setRange({key}, {key});
    const int codeField = targetHistory.field(QStringLiteral("InspCode"));
    for (sourceHistory.first(); !sourceHistory.isEof(); sourceHistory.next()) {
        XbRecordEdit record(targetHistory, XbRecordEdit::NewRecord);
        // Fields are copied by position. Then InspCode is replaced with the target's code for the
        // same service, which may add that service to the target.
        for (int i = 0; i < sourceHistory.fieldCount() && i < targetHistory.fieldCount(); ++i) {
            try {
                targetHistory.setValue(i, sourceHistory.value(i));
            } catch (const CorvaneError &) {
                // A field the target cannot hold is left empty.
            }
        }
        const QString sourceCode = sourceHistory.text(QStringLiteral("InspCode"));
        targetHistory.setText(codeField, MapServiceCode(sourceCode, sourceServices, targetServices));
        record.commit();
    }
}

bool TMData::LoadRichText(QByteArray *rtf, XbTable &table, const QString &field)
{
    const int index = table.fieldIndex(field);
    // False for a field that is missing or not a memo. The output is then left untouched.
    if (index < 0 || !isMemo(table, index))
        return false;
    *rtf = table.memo(index);
    return true;
}

bool TMData::SaveRichText(const QByteArray &rtf, XbTable &table, const QString &field)
{
    const int index = table.fieldIndex(field);
    if (index < 0 || !isMemo(table, index))
        return false;
    // An empty text clears the memo rather than storing zero bytes.
    if (rtf.isEmpty())
        table.clear(index);
    else
        table.setMemo(index, rtf);
    return true;
}

bool TMData::LoadRichText(RichDocument *document, XbTable &table, const QString &field)
{
    QByteArray bytes;
    if (!LoadRichText(&bytes, table, field))
        return false;
    // Cleared first, so an empty memo yields an empty document and still counts as loaded.
    document->clear();
    if (bytes.isEmpty())
        return true;
    // Leading whitespace is ignored when telling RTF from plain text. Plain text is read as
    // Windows-1252.
    if (bytes.trimmed().startsWith("{\\rtf")) {
        document->loadRtf(bytes);
    } else {
        // Memos written before comments were rich text hold plain text.
        document->body()->setPlainText(Cp1252::toUnicode(bytes));
    }
    // A freshly loaded document is not marked as edited.
    document->body()->setModified(false);
    return true;
}

bool TMData::SaveRichText(RichDocument *document, XbTable &table, const QString &field)
{
    // An empty document clears the memo. The modified mark is reset only when the save succeeded.
    if (!SaveRichText(document->isEmpty() ? QByteArray() : document->toRtf(), table, field))
        return false;
    document->body()->setModified(false);
    return true;
}

bool TMData::AddPulldownItem(const QString &listCode, const QString &text, QString *error)
{
    if (error)
        error->clear();
    // Blank text is refused with no error message.
    if (text.trimmed().isEmpty())
        return false;
    try {
        OpenGuard open(*this, DSet_PullDowns);
        TagGuard guard(DSet_PullDowns);
        DSet_PullDowns.setIndexTag(QStringLiteral("PI"));
        // The range limits the PI order to one list, so the last record holds that list's highest
        // Index.
        DSet_PullDowns.setRange({listCode}, {listCode});
        int index = 0;
        DSet_PullDowns.last();
        if (!DSet_PullDowns.isEof()) {
            bool ok = false;
            const int last = DSet_PullDowns.text(QStringLiteral("Index")).trimmed().toInt(&ok);
            // The new index is one above the last: "0104" gives "0105". An empty list or an
            // unreadable last index gives "0000".
            index = (ok ? last : -1) + 1;
        }
        // The range is lifted before the append, so the new record is not held to the range.
        DSet_PullDowns.cancelRange();
        XbRecordEdit record(DSet_PullDowns, XbRecordEdit::NewRecord);
        DSet_PullDowns.setText(QStringLiteral("Type"), QStringLiteral("1"));
        DSet_PullDowns.setText(QStringLiteral("Parent"), listCode);
        DSet_PullDowns.setText(QStringLiteral("Index"),
                               QStringLiteral("%1").arg(index, 4, 10, QLatin1Char('0')));
        DSet_PullDowns.setText(QStringLiteral("Desc"), text);
        record.commit();
    } catch (const CorvaneError &e) {
        // The record begun was cancelled; the list gains nothing.
        if (error)
            *error = e.fullMessage();
        return false;
    }
    return true;
}

void TMData::LoadRealtorDetails(RealtorDetails &entry, const QString &code)
{
    // Details are read once per entry. A code that is not found leaves `loaded` false, so a later
    // call tries again.
    if (entry.loaded)
        return;
    OpenGuard open(*this, DSet_Realtors);
    TagGuard guard(DSet_Realtors);
    DSet_Realtors.setIndexTag(QStringLiteral("RCODE"));
    if (!DSet_Realtors.findKey(exactKey(DSet_Realtors, QStringLiteral("RCode"), code.trimmed())))
        return;
    // Every field is trimmed of surrounding blanks.
    auto t = [this](const char *f) { return DSet_Realtors.text(QLatin1String(f)).trimmed(); };
    entry.name = t("Realtor");
    entry.address1 = t("Address1");
    entry.address2 = t("Address2");
    entry.city = t("City");
    entry.state = t("State");
    entry.zipCode = t("Zipcode");
    entry.phone = t("Phone");
    entry.fax = t("Fax");
    entry.loaded = true;
}

void TMData::LoadAgentDetails(AgentDetails &entry, const QString &code)
{
    // Same caching as the realtor details: read once, and retried while the code is not found.
    if (entry.loaded)
        return;
    OpenGuard open(*this, DSet_Agents);
    TagGuard guard(DSet_Agents);
    DSet_Agents.setIndexTag(QStringLiteral("ACODE"));
    if (!DSet_Agents.findKey(exactKey(DSet_Agents, QStringLiteral("ACode"), code.trimmed())))
        return;
    auto t = [this](const char *f) { return DSet_Agents.text(QLatin1String(f)).trimmed(); };
    entry.name = t("Agent");
    entry.phone = t("Phone");
    entry.cellular = t("Cellular");
    entry.fax = t("Fax");
    entry.pager = t("Pager");
    entry.email = t("email");
    entry.loaded = true;
}
