/*
 * Packs and repairs each table of a fixed list, one after the other. run() sizes the progress bar
 * from the tables' record counts and then calls processTable() for each table. processTable()
 * opens the table exclusively and walks every record: unreadable memo fields are handled by the
 * question's answer, rich-text comments may be rebuilt and, when asked, unreferenced report
 * pictures are deleted. The table is then reopened by packTable(), which packs it (renumbering
 * prepared comment codes on the way), reindexes it and verifies it. Table errors become
 * RunFailure, which ends run() with Failed and the error text. m_abort is shared by the question,
 * the record loop and the renumbering hook.
 */
#include "PackAndRepair.h"

#include "CorvaneError.h"
#include "RichDocument.h"
#include "RichTextFormat.h"
#include "TMData.h"
#include "XbTable.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QSet>
#include <QTextBlock>
#include <QTextFragment>

namespace {

const QString ReportTable = QStringLiteral("DB_PIReports.DBF");
const QString CommentTable = QStringLiteral("DB_PreparedComments.DBF");
const QString InspectorTable = QStringLiteral("DB_Inspectors.dbf");

bool isRtf(const QByteArray &bytes)
{
    return bytes.startsWith("{\\rtf");
}

// The file name a stored reference ends with, whichever separator it uses.
QString referencedFileName(const QString &reference)
{
    // lastIndexOf() gives -1 when there is no separator, so `cut + 1` is 0 and the whole reference
    // is kept. "C:\Pics\a.jpg" gives "a.jpg".
    const qsizetype cut =
        std::max(reference.lastIndexOf(QLatin1Char('\\')), reference.lastIndexOf(QLatin1Char('/')));
    return reference.mid(cut + 1).trimmed();
}

// Closes a table however the scope is left.
class CloseGuard
{
public:
    explicit CloseGuard(XbTable &table)
        : m_table(table)
    { }
    ~CloseGuard() { m_table.close(); }

private:
    XbTable &m_table;
    Q_DISABLE_COPY(CloseGuard)
};

// Thrown inside a table's processing to end the run; the text names the
// table and the cause.
struct RunFailure
{
    QString text;
};

// Thrown by the renumbering hook when the run is aborted: the pack stops
// and leaves the table as it was.
struct RenumberingAborted
{
};

QString failureText(const QString &what, const QString &table, const CorvaneError &error)
{
    // Gives, for example, "Could not pack the table DB_Agents.dbf." followed by a blank line and
    // the error's full message.
    return what + QLatin1Char(' ') + table + QStringLiteral(".\n\n") + error.fullMessage();
}

} // namespace

PackAndRepair::PackAndRepair(const Folders &folders, QObject *parent)
    : QObject(parent)
    , m_folders(folders)
{ }

PackAndRepair::~PackAndRepair() = default;

QStringList PackAndRepair::tableNames()
{
    // The list order is the processing order.
    return {ReportTable,
            QStringLiteral("DB_WDIReports.DBF"),
            QStringLiteral("DB_PreparedFolders.DBF"),
            CommentTable,
            QStringLiteral("DB_Agents.dbf"),
            QStringLiteral("DB_Realtors.dbf"),
            QStringLiteral("DB_InspectionServices.dbf"),
            QStringLiteral("DB_ServiceHistory.dbf"),
            InspectorTable,
            QStringLiteral("DB_PullDowns2.DBF")};
}

QList<PackAndRepair::Step> PackAndRepair::steps() const
{
    // DB_Inspectors.dbf alone lives in the shared database folder; every other table is in the
    // inspector's folder.
    QList<Step> result;
    const QStringList names = tableNames();
    for (const QString &name : names) {
        result.append(
            {name,
             name == InspectorTable ? m_folders.sharedDatabaseDir() : m_folders.inspectorDatabaseDir()});
    }
    return result;
}

QString PackAndRepair::damagedFieldQuestion(const QString &description)
{
    return description
        + QStringLiteral(
               " is corrupted and it's data cannot be recovered.  Repair this field's structure now?");
}

void PackAndRepair::addLog(const QString &line)
{
    // Lines are kept for the caller and also emitted as they come.
    m_log.append(line);
    Q_EMIT logged(line);
}

int PackAndRepair::countRecords()
{
    // The total record count of all tables is the progress maximum. When a table cannot be opened
    // for counting, the catch sets PerTableMaximum, which run() treats as the sign to step the bar
    // once per table.
    int maximum = 0;
    for (const Step &step : steps()) {
        XbTable table;
        table.setFolder(step.folder);
        table.setTableName(step.name);
        table.setIndexCheck(XbTable::KeepIndexAsFound);
        try {
            table.open();
            maximum += int(table.recordCount());
        } catch (const CorvaneError &) {
            maximum = PerTableMaximum;
        }
        table.close();
    }
    return maximum;
}

PackAndRepair::Result PackAndRepair::run()
{
    // m_abort is cleared only after counting, so an abort left over from an earlier run does not
    // stop this one.
    m_log.clear();
    m_errorText.clear();
    const int maximum = countRecords();
    m_perTable = maximum == PerTableMaximum;
    m_abort = false;
    m_position = 0;
    Q_EMIT progressMaximumChanged(maximum);
    Q_EMIT progressChanged(0);
    Q_EMIT recordCountTextChanged(QString());

    const QList<Step> all = steps();
    try {
        for (qsizetype i = 0; i < all.size(); ++i) {
            // An abort raised while a table is processed ends the loop before the next table.
            if (i > 0 && m_abort)
                break;
            processTable(all[i]);
            if (m_perTable)
                advance();
        }
    } catch (const RunFailure &failure) {
        // Failed ends the run without logging completion; the tables already processed keep their
        // changes.
        m_errorText = failure.text;
        return Failed;
    }
    if (m_abort) {
        addLog(QStringLiteral("** Process aborted **"));
        Q_EMIT statusChanged(QStringLiteral("** Process Aborted **"));
        return Aborted;
    }
    // In per-table mode the bar is filled to its maximum, since the last table's step may fall
    // short of it.
    if (m_perTable)
        Q_EMIT progressChanged(PerTableMaximum);
    addLog(QStringLiteral("Process Completed"));
    Q_EMIT statusChanged(QStringLiteral("Process Completed"));
    return Completed;
}

void PackAndRepair::advance()
{
    // In per-record mode the running count is shown as text too.
    ++m_position;
    Q_EMIT progressChanged(m_position);
    if (!m_perTable)
        Q_EMIT recordCountTextChanged(QString::number(m_position));
}

void PackAndRepair::processTable(const Step &step)
{
    // m_keptDamaged is reset for each table, so fields kept in one table never stop the pack of
    // another. The inner scope closes the table before packTable() reopens it.
    addLog(step.name);
    addLog(QStringLiteral("---> Repairing"));
    Q_EMIT statusChanged(QStringLiteral("Repairing: ") + step.name);

    XbTable table;
    table.setFolder(step.folder);
    table.setTableName(step.name);
    table.setExclusive(true);
    // Records are rewritten one after the other; one flush at the end of
    // the check instead of one per post.
    table.setFlushPolicy(XbTable::FlushOnRequest);
    m_keptDamaged = 0;
    {
        CloseGuard closing(table);
        try {
            table.open();
            table.setIndexTag(QString());
            checkTable(table, step);
            // One flush writes every record changed by the check.
            table.flush();
        } catch (const CorvaneError &e) {
            throw RunFailure {failureText(QStringLiteral("Could not repair the table"), step.name, e)};
        }
    }

    // After an abort no pack runs, and repairs already posted stay.
    if (m_abort)
        return;
    if (m_keptDamaged > 0) {
        // A pack copies each memo into a new file and cannot copy one that
        // cannot be read; the user chose to keep those bytes, so the table
        // keeps its files (and its comment codes) and only gets its
        // indexes rebuilt and checked.
        addLog(QStringLiteral("---> Not packed: %1 damaged field(s) kept as they are").arg(m_keptDamaged));
        packTable(table, step, NoPack);
        return;
    }
    // Only the prepared comment table gets its codes renumbered during the pack.
    if (step.name == CommentTable) {
        addLog(QStringLiteral("---> Resequencing"));
        Q_EMIT statusChanged(QStringLiteral("Resequencing: ") + step.name);
        packTable(table, step, PackRenumbered);
    } else {
        packTable(table, step, PackOnly);
    }
}

void PackAndRepair::checkTable(XbTable &table, const Step &step)
{
    // The record loop stops as soon as m_abort is set.
    for (table.first(); !table.isEof() && !m_abort; table.next()) {
        checkRecord(table, step);
        // Pictures are tidied only on the report table and only for records with a non-empty
        // report number in field 0, each against its own record's references.
        if (!m_abort && m_tidying == DeleteUnusedReportImages && step.name == ReportTable) {
            const QString number = table.text(0).trimmed();
            if (!number.isEmpty())
                TidyReportImages(m_folders.ImageRepositoryDir(number), pictureReferences(table));
        }
        if (!m_perTable)
            advance();
    }
}

QString PackAndRepair::describe(XbTable &table, const Step &step, int field) const
{
    // For the report table this gives, for example, "Table: DB_PIReports.DBF, Record: 12, Report
    // #: 42, Field:Notes". A comment table with more than three fields shows field 3 as the
    // comment instead of the field name.
    const QString start = QStringLiteral("Table: ") + step.name + QStringLiteral(", ")
        + QStringLiteral("Record: ") + QString::number(table.recordNumber()) + QStringLiteral(", ");
    if (step.name == ReportTable)
        return start + QStringLiteral("Report #: ") + table.text(0, XbTable::TrimTrailingBlanks)
            + QStringLiteral(", ") + QStringLiteral("Field:") + table.fieldDef(field).name;
    if (step.name == CommentTable && table.fieldCount() > 3)
        return start + QStringLiteral("Comment: \"") + table.text(3, XbTable::TrimTrailingBlanks)
            + QLatin1Char('"');
    return start + QStringLiteral("Field:") + table.fieldDef(field).name;
}

void PackAndRepair::checkRecord(XbTable &table, const Step &step)
{
    // Only memo fields are read. A read that throws marks the field as damaged, and with no
    // question installed the answer is KeepField.
    const int fields = table.fieldCount();
    for (int field = 0; field < fields; ++field) {
        if (!table.fieldDef(field).isMemo())
            continue;
        QByteArray stored;
        bool damaged = false;
        try {
            stored = table.memo(field);
        } catch (const CorvaneError &) {
            damaged = true;
        }
        if (damaged) {
            const QString description = describe(table, step, field);
            const Answer answer = m_question ? m_question(damagedFieldQuestion(description)) : KeepField;
            if (answer == AbortRun) {
                m_abort = true;
                // An abort also skips the record's remaining fields.
                break;
            }
            if (answer == RepairField) {
                // A field that cannot even be cleared stays for the pack
                // and the check after it to report.
                try {
                    table.edit();
                    table.clear(field);
                    table.post();
                } catch (const CorvaneError &) {
                    // A failed clear cancels the edit so the table returns to browsing before the
                    // next record.
                    if (table.state() != XbTable::BrowseState)
                        table.cancel();
                }
                addLog(description + QStringLiteral(" >> Repaired."));
            } else {
                addLog(description + QStringLiteral(" >> Not repaired."));
                // A kept field stops this table's pack; processTable() then only reindexes the
                // table.
                ++m_keptDamaged;
            }
            continue;
        }
        // Rebuilding runs only under RebuildComments and only for non-empty text memos.
        if (m_rebuild != RebuildComments || stored.isEmpty() || table.memoKind(field) != XbTable::TextMemo)
            continue;
        // Only rich text is rebuilt; anything else in a memo (the TREC
        // layouts' line store in FireCmt, old plain-text notes) keeps its
        // bytes.
        if (!isRtf(stored))
            addLog(describe(table, step, field)
                   + QStringLiteral(" >> Not rebuilt (not a rich-text comment), kept as it was."));
        else if (!rebuildComment(table, field, stored))
            addLog(describe(table, step, field)
                   + QStringLiteral(" >> Not rebuilt (could not be read whole), kept as it was."));
    }
}

// The comment is read into a document whose default font is the comment
// font and written again, so its font and list tables are made afresh.  A
// comment the reader could not read whole keeps its bytes: writing what was
// read would drop what it skipped.
bool PackAndRepair::rebuildComment(XbTable &table, int field, const QByteArray &stored)
{
    // A point size of 0 or below falls back to 10. Style 1 is italic, 2 is bold and 3 is both.
    QFont font(m_font.family);
    font.setPointSize(m_font.pointSize > 0 ? m_font.pointSize : 10);
    font.setItalic(m_font.style == 1 || m_font.style == 3);
    font.setBold(m_font.style == 2 || m_font.style == 3);
    QByteArray rebuilt;
    try {
        RichDocument document;
        document.setDefaultFont(font);
        // A non-empty result from loadRtf() counts as not read whole.
        if (!document.loadRtf(stored).isEmpty())
            return false;
        rebuilt = document.toRtf();
    } catch (const CorvaneError &) {
        return false;
    }
    // Identical bytes are not written back, which saves a post per comment that is already clean.
    if (rebuilt == stored)
        return true;
    try {
        table.edit();
        table.setMemo(field, rebuilt);
        table.post();
    } catch (const CorvaneError &) {
        if (table.state() != XbTable::BrowseState)
            table.cancel();
        return false;
    }
    return true;
}

// Prepared comment codes are written into the copy the pack makes, in
// physical order of the records it keeps, so the new codes arrive in the
// same rename as the pack: a kill leaves the old codes or the new ones,
// never a mixture with duplicates.
XbTable::PackRecordHook PackAndRepair::renumbering(XbTable &table)
{
    // The counter starts at 0 for each pack, and each kept record gets the next code, made to the
    // Code field's width. An abort throws out of the pack, which packTable() catches.
    const int code = table.field(QStringLiteral("Code"));
    const int width = table.fieldDef(code).length;
    return [this, code, width, counter = qint64(0)](XbPackedRecord &record) mutable {
        if (m_abort)
            throw RenumberingAborted {};
        record.setText(code, TMData::NextCode(counter, width));
    };
}

void PackAndRepair::packTable(XbTable &table, const Step &step, PackKind kind)
{
    // The table is reopened here because processTable() closed it after the check.
    CloseGuard closing(table);
    try {
        table.open();
    } catch (const CorvaneError &e) {
        throw RunFailure {failureText(QStringLiteral("Could not open the table"), step.name, e)};
    }
    QString failure;
    if (kind != NoPack) {
        addLog(QStringLiteral("---> Packing (this might take a few minutes)"));
        Q_EMIT statusChanged(QStringLiteral("Packing: ") + step.name);
        try {
            table.pack(kind == PackRenumbered ? renumbering(table) : XbTable::PackRecordHook());
        } catch (const RenumberingAborted &) {
            return;
        } catch (const CorvaneError &e) {
            // A pack failure is recorded but the reindex is still attempted; the first failure is
            // the one reported.
            failure = failureText(QStringLiteral("Could not pack the table"), step.name, e);
        }
    }
    try {
        table.reindex();
    } catch (const CorvaneError &e) {
        if (failure.isEmpty())
            failure = failureText(QStringLiteral("Could not rebuild the indexes of"), step.name, e);
    }
    // Verification runs only when packing and reindexing succeeded. Problems it finds are logged
    // but do not fail the run.
    if (failure.isEmpty()) {
        try {
            const QStringList problems = table.verify();
            for (const QString &problem : problems)
                addLog(QStringLiteral("---> Problem found: ") + problem);
        } catch (const CorvaneError &e) {
            addLog(QStringLiteral("---> Problem found: ") + e.fullMessage());
        }
    }
    // The table is closed and "Completed" is logged before a failure is thrown, so the log shows
    // where the table ended.
    table.close();
    addLog(QStringLiteral("---> Completed"));
    if (!failure.isEmpty())
        throw RunFailure {failure};
}

QStringList PackAndRepair::pictureReferences(XbTable &table)
{
    // Only 'M' fields are searched. Memos that cannot be read, are not rich text, hold no "%" or
    // fail to load are passed over. Each part of the document is walked fragment by fragment,
    // collecting the picture file names of image formats.
    QStringList references;
    const int fields = table.fieldCount();
    for (int field = 0; field < fields; ++field) {
        if (table.fieldDef(field).type != 'M')
            continue;
        QByteArray stored;
        try {
            stored = table.memo(field);
        } catch (const CorvaneError &) {
            continue;
        }
        if (!isRtf(stored) || !stored.contains("%"))
            continue;
        RichDocument document;
        try {
            document.loadRtf(stored);
        } catch (const CorvaneError &) {
            continue;
        }
        for (int part = 0; part < RichDocument::PartCount; ++part) {
            const RichTextPart *text = document.part(RichDocument::Part(part));
            for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat format = it.fragment().charFormat();
                    if (!format.isImageFormat())
                        continue;
                    const QString name = format.stringProperty(RichText::PictureFileName);
                    if (!name.isEmpty())
                        references.append(name);
                }
            }
        }
    }
    return references;
}

QStringList PackAndRepair::TidyReportImages(const QString &folder, const QStringList &references)
{
    // References are reduced to lower-case file names, so folders and case do not count. Only .jpg
    // and .bmp files are considered, and names starting "wdi_" are always kept. With no
    // references, every other picture in the folder is deleted. Files that cannot be removed are
    // left out of the returned list.
    QSet<QString> named;
    for (const QString &reference : references)
        named.insert(referencedFileName(reference).toLower());
    QStringList deleted;
    const QDir dir(folder);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString &entry : entries) {
        const QString lower = entry.toLower();
        if (!lower.endsWith(QLatin1String(".jpg")) && !lower.endsWith(QLatin1String(".bmp")))
            continue;
        if (lower.startsWith(QLatin1String("wdi_")) || named.contains(lower))
            continue;
        if (QFile::remove(dir.filePath(entry)))
            deleted.append(entry);
    }
    return deleted;
}
