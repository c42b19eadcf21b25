/*
 * Keeps the prepared folders and prepared comments tables of the data module behind one interface
 * that reads and changes them. refreshFolders() rebuilds a cached folder tree (m_folderItems by
 * code, m_subfolders by parent code, the root under the empty code). Each folder's comments are
 * read on demand into m_loadedComments. Every change clears m_error, writes through XbRecordEdit
 * under a TMData::TagGuard, then rebuilds the tree or drops the touched folders' comment lists so
 * the next read goes to the table. Refusals and failures return a Result and leave their text in
 * m_error. The constructor reads nothing, so folder queries see an empty tree until reload() has
 * run.
 */
#include "PreparedLibrary.h"

#include "CorvaneError.h"
#include "PreparedFolders.h"
#include "TMData.h"
#include "XbCodec.h"
#include "XbRecordEdit.h"
#include "XbTable.h"

#include <QSet>

#include <algorithm>

namespace {

// Index tags. CODE finds one record by its code. The folder-order and comment-order tags are
// ranged by parent or folder code and give each folder's children in stored order. The description
// tag is ranged by folder code and then description.
const QString CodeTag = QStringLiteral("CODE");
const QString FolderOrderTag = QStringLiteral("PARINDESC");
const QString CommentOrderTag = QStringLiteral("FLDINDESC");
const QString CommentDescTag = QStringLiteral("FLDDESC");

// Field names. FolderCode appears only in the comments table; ParentCode, AllowAdds and the
// margins appear only in the folders table.
const QString CodeField = QStringLiteral("Code");
const QString ParentField = QStringLiteral("ParentCode");
const QString FolderField = QStringLiteral("FolderCode");
const QString NodeIndexField = QStringLiteral("NodeIndex");
const QString DescField = QStringLiteral("Desc");
const QString ReadOnlyField = QStringLiteral("ReadOnly");
const QString AllowAddsField = QStringLiteral("AllowAdds");
const QString LeftField = QStringLiteral("LMargin");
const QString RightField = QStringLiteral("RMargin");
const QString BodyField = QStringLiteral("Comment");

// The declared width is used to build the all-zero parent code of top-level folders and to format
// NodeIndex values.
int fieldWidth(const XbTable &table, const QString &field)
{
    return table.definedSize(table.field(field));
}

// Stored texts are padded in the table, so every comparison of codes and descriptions in this file
// uses this trimmed read.
QString trimmedText(const XbTable &table, const QString &field)
{
    return table.text(field, XbTable::TrimTrailingBlanks);
}

// A stored position read as a number; 0 when it is none.
int position(const QString &nodeIndex)
{
    // Blank or non-numeric text gives 0: "  " gives 0 and " 12" gives 12.
    bool ok = false;
    const int n = nodeIndex.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Ties between descriptions that differ only in case fall back to the code, compared as text, so a
// sort always gives the same order. "apple" with code "7" and "Apple" with code "3" sort as "3"
// first.
bool lessByDescription(const PreparedLibrary::Item &a, const PreparedLibrary::Item &b)
{
    const int c = a.description.compare(b.description, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.code < b.code;
}

// Whether a tag compares its descriptions upper-cased: tables made by other
// versions may index DESC as it is written.
bool indexesUpperDescription(const XbTable &table, const QString &tagName)
{
    // The first tag whose name matches decides. "upper(FolderCode + Desc)" becomes
    // "UPPER(FOLDERCODE+DESC)", which has DESC after UPPER( and gives true. An unknown tag gives
    // false.
    const QList<XbTagDef> tags = table.tagDefs();
    for (const XbTagDef &tag : tags) {
        if (tag.name.compare(tagName, Qt::CaseInsensitive) != 0)
            continue;
        QString expression = tag.expression.toUpper();
        expression.remove(QLatin1Char(' '));
        const qsizetype upper = expression.indexOf(QLatin1String("UPPER("));
        return tag.caseInsensitive
            || (upper >= 0 && expression.indexOf(QLatin1String("DESC"), upper) > upper);
    }
    return false;
}

// An empty text counts as ASCII.
bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

// Only binds the two tables; the tree is filled by reload().
PreparedLibrary::PreparedLibrary(TMData &data)
    : m_data(data)
    , m_folders(data.DSet_PrepFolders)
    , m_comments(data.DSet_PrepComments)
{ }

PreparedLibrary::~PreparedLibrary() = default;

// --- reading ---------------------------------------------------------------

PreparedLibrary::Item PreparedLibrary::root()
{
    // The root has an empty code, and the rest of the class uses the empty code to mean the top
    // level.
    return Item();
}

// Reads whichever folder record is current; the caller positions the table.
PreparedLibrary::Item PreparedLibrary::readFolder() const
{
    Item item;
    item.kind = FolderItem;
    item.code = trimmedText(m_folders, CodeField);
    item.parentCode = trimmedText(m_folders, ParentField);
    item.nodeIndex = trimmedText(m_folders, NodeIndexField);
    item.description = trimmedText(m_folders, DescField);
    item.readOnly = m_folders.logical(m_folders.field(ReadOnlyField));
    item.allowAdds = m_folders.logical(m_folders.field(AllowAddsField));
    item.leftMargin = int(m_folders.integer(m_folders.field(LeftField)));
    item.rightMargin = int(m_folders.integer(m_folders.field(RightField)));
    // The editors of the cover and summary templates get narrow margins
    // except in the additional information folder (code 2), and the wide
    // left margin of the section folders leaves room for the check boxes.
    bool ok = false;
    const bool underAdditionalInfo = item.parentCode.toInt(&ok) == 2 && ok;
    // Parent "0005" with left margin 1440 gives margins of 360 and 360. Parent "0002" keeps 1440.
    // A left margin of 3600 becomes 3240 whatever the parent is, and its right margin stays as
    // stored.
    if (item.leftMargin == 1440 && !underAdditionalInfo) {
        item.leftMargin = 360;
        item.rightMargin = 360;
    } else if (item.leftMargin == 3600) {
        item.leftMargin = 3240;
    }
    return item;
}

PreparedLibrary::Item PreparedLibrary::readComment(const Item &folder) const
{
    // The comments table has no margin fields, so a comment takes the margins of the folder handed
    // in.
    Item item;
    item.kind = CommentItem;
    item.code = trimmedText(m_comments, CodeField);
    item.parentCode = trimmedText(m_comments, FolderField);
    item.nodeIndex = trimmedText(m_comments, NodeIndexField);
    item.description = trimmedText(m_comments, DescField);
    item.readOnly = m_comments.logical(m_comments.field(ReadOnlyField));
    item.leftMargin = folder.leftMargin;
    item.rightMargin = folder.rightMargin;
    return item;
}

void PreparedLibrary::reload()
{
    // Cached comment lists are dropped wholesale and read again on demand; only the folder tree is
    // read at once.
    m_loadedComments.clear();
    refreshFolders();
}

void PreparedLibrary::refreshFolders()
{
    // All folder records are read first, in folder-order, so the order in byParent and then in
    // m_subfolders is the stored order of siblings.
    QList<Item> all;
    {
        TMData::TagGuard guard(m_folders);
        m_folders.setIndexTag(FolderOrderTag);
        for (m_folders.first(); !m_folders.isEof(); m_folders.next())
            all.append(readFolder());
    }
    // A field width of 4 gives "0000", the parent code that newFolder() stores for a top-level
    // folder.
    const QString topLevel(fieldWidth(m_folders, CodeField), QLatin1Char('0'));
    m_folderItems.clear();
    m_subfolders.clear();
    QHash<QString, QStringList> byParent;
    for (const Item &item : std::as_const(all)) {
        if (m_folderItems.contains(item.code))
            continue; // a second record with a used code stays out of the tree
        m_folderItems.insert(item.code, item);
        byParent[item.parentCode].append(item.code);
    }
    // Breadth first from the root, each folder once, so a loop of parents
    // cannot hang a reader of the tree.
    QSet<QString> placed;
    QStringList queue;
    // place() records a folder under its parent and queues it, so that drain() later expands its
    // own children.
    auto place = [&](const QString &parent, const QString &code) {
        placed.insert(code);
        m_subfolders[parent].append(code);
        queue.append(code);
    };
    auto drain = [&] {
        while (!queue.isEmpty()) {
            const QString parent = queue.takeFirst();
            for (const QString &code : byParent.value(parent))
                if (!placed.contains(code))
                    place(parent, code);
        }
    };
    // Folders whose stored parent is the all-zero code become children of the root, under the
    // empty code.
    for (const QString &code : byParent.value(topLevel))
        place(QString(), code);
    drain();
    // Folders not reached from the root are hung under the root one by one, each with its own
    // unplaced descendants. These are folders with a missing parent or a loop of parents. If A has
    // parent B and B has parent A, A goes to the root, B goes under A, and the loop stops because
    // A is already placed.
    for (const Item &item : std::as_const(all)) {
        if (!placed.contains(item.code)) {
            place(QString(), item.code);
            drain();
        }
    }
}

// Returns a reference into the cache, which stays usable only until the cache changes again. A
// miss reads the folder's comments in comment order. An unknown folder is cached as an empty list.
const QList<PreparedLibrary::Item> &PreparedLibrary::loadedComments(const QString &folderCode) const
{
    const auto found = m_loadedComments.constFind(folderCode);
    if (found != m_loadedComments.constEnd())
        return *found;
    QList<Item> list;
    const auto folderItem = m_folderItems.constFind(folderCode);
    if (folderItem != m_folderItems.constEnd()) {
        TMData::TagGuard guard(m_comments);
        m_comments.setIndexTag(CommentOrderTag);
        // Ranging on the folder code limits the walk to this folder's comments.
        m_comments.setRange({folderCode}, {folderCode});
        for (m_comments.first(); !m_comments.isEof(); m_comments.next())
            list.append(readComment(*folderItem));
    }
    return *m_loadedComments.insert(folderCode, list);
}

// The next read of this folder goes back to the table.
void PreparedLibrary::forgetComments(const QString &folderCode) const
{
    m_loadedComments.remove(folderCode);
}

// The caller holds the tag guard. A successful findKey is not taken as a match on its own: the
// trimmed code of the found record must equal code. An empty code is never found.
bool PreparedLibrary::findFolderRecord(const QString &code) const
{
    m_folders.setIndexTag(CodeTag);
    return !code.isEmpty() && m_folders.findKey(code) && trimmedText(m_folders, CodeField) == code;
}

bool PreparedLibrary::findCommentRecord(const QString &code) const
{
    m_comments.setIndexTag(CodeTag);
    return !code.isEmpty() && m_comments.findKey(code) && trimmedText(m_comments, CodeField) == code;
}

bool PreparedLibrary::findRecord(ItemKind kind, const QString &code) const
{
    return kind == FolderItem ? findFolderRecord(code) : findCommentRecord(code);
}

// Makes the record of an item that may change current: ItemGone or
// ReadOnlyRefused when it may not, else Done with a comment's folder in
// folderCode.  The caller holds the table's tag guard.
PreparedLibrary::Result PreparedLibrary::findChangeable(ItemKind kind, const QString &code,
                                                        QString *folderCode)
{
    // On Done the found record is left current so the caller can edit it at once.
    XbTable &table = kind == FolderItem ? m_folders : m_comments;
    if (!findRecord(kind, code))
        return refuse(ItemGone, kind);
    if (table.logical(table.field(ReadOnlyField)))
        return refuse(ReadOnlyRefused, kind);
    if (kind == CommentItem)
        *folderCode = trimmedText(table, FolderField);
    return Done;
}

std::optional<PreparedLibrary::Item> PreparedLibrary::folder(const QString &code) const
{
    // Answers from the cached tree only, without touching the table.
    const auto found = m_folderItems.constFind(code);
    if (found == m_folderItems.constEnd())
        return std::nullopt;
    return *found;
}

// Cached lists are tried first, then the table. A comment whose folder is not in the tree takes
// the root's margins.
std::optional<PreparedLibrary::Item> PreparedLibrary::comment(const QString &code) const
{
    for (const QList<Item> &list : std::as_const(m_loadedComments)) {
        for (const Item &item : list)
            if (item.code == code)
                return item;
    }
    TMData::TagGuard guard(m_comments);
    if (!findCommentRecord(code))
        return std::nullopt;
    const QString folderCode = trimmedText(m_comments, FolderField);
    return readComment(m_folderItems.value(folderCode, root()));
}

// Children appear in the order placed by refreshFolders(); the empty code gives the top-level
// folders.
QList<PreparedLibrary::Item> PreparedLibrary::subfolders(const QString &folderCode) const
{
    QList<Item> list;
    for (const QString &code : m_subfolders.value(folderCode))
        list.append(m_folderItems.value(code));
    return list;
}

QList<PreparedLibrary::Item> PreparedLibrary::comments(const QString &folderCode) const
{
    // The root holds folders only, never comments.
    if (folderCode.isEmpty())
        return {};
    return loadedComments(folderCode);
}

QList<PreparedLibrary::Item> PreparedLibrary::children(const QString &folderCode) const
{
    // Folders come first, then comments.
    return subfolders(folderCode) + comments(folderCode);
}

bool PreparedLibrary::hasChildren(const QString &folderCode) const
{
    // Only the root is answered from the cache. Any other folder is asked of both tables, so
    // comments not yet read count, and so do folder records left out of the tree.
    if (folderCode.isEmpty())
        return !m_subfolders.value(QString()).isEmpty();
    {
        TMData::TagGuard guard(m_folders);
        m_folders.setIndexTag(FolderOrderTag);
        m_folders.setRange({folderCode}, {folderCode});
        if (!m_folders.isEof())
            return true;
    }
    TMData::TagGuard guard(m_comments);
    m_comments.setIndexTag(CommentOrderTag);
    m_comments.setRange({folderCode}, {folderCode});
    return !m_comments.isEof();
}

// Returns nullopt only when the comment is not found; an empty body comes back as an empty array.
std::optional<QByteArray> PreparedLibrary::body(const QString &commentCode) const
{
    TMData::TagGuard guard(m_comments);
    if (!findCommentRecord(commentCode))
        return std::nullopt;
    QByteArray rtf;
    TMData::LoadRichText(&rtf, m_comments, BodyField);
    return rtf;
}

// The list grows while it is walked. A with subfolders B and C, where B holds D, gives [A, B, C,
// D]. An unknown code gives an empty list.
QStringList PreparedLibrary::descendantFolders(const QString &pageFolderCode) const
{
    if (!m_folderItems.contains(pageFolderCode))
        return {};
    // The tree holds each folder once, so the walk ends.
    QStringList list {pageFolderCode};
    for (qsizetype i = 0; i < list.size(); ++i)
        list += m_subfolders.value(list.at(i));
    return list;
}

QList<PreparedLibrary::Match> PreparedLibrary::commentsWithPrefix(const QString &folderCode,
                                                                  const QString &key) const
{
    // Searches a single folder.
    return commentsWithPrefix(QStringList {folderCode}, key);
}

QList<PreparedLibrary::Match> PreparedLibrary::commentsWithPrefix(const QStringList &folderCodes,
                                                                  const QString &key) const
{
    QList<Match> matches;
    TMData::TagGuard guard(m_comments);
    m_comments.setIndexTag(CommentDescTag);
    // Narrow each folder's range as far as the index allows.  An index of
    // upper-cased descriptions takes the whole key upper-cased.  An index of
    // descriptions as written keeps "apple" and "Apple" apart, so it is
    // read from each case of the first letter and compared one by one; any
    // other first character reads the whole folder.
    QStringList starts;
    // A whole-key range needs both an ASCII key and an index of upper-cased descriptions.
    const bool wholeKey = isAscii(key) && indexesUpperDescription(m_comments, CommentDescTag);
    // Key "ap" on an index as written gives starts "A" and "a". On an upper-cased index it gives
    // "AP". Key "3b" gives only "3", because "3" has no case. An empty or non-ASCII key reads the
    // whole folder.
    if (key.isEmpty() || !isAscii(key)) {
        starts.append(QString());
    } else if (wholeKey) {
        starts.append(XbCodec::upperAscii(key));
    } else {
        starts.append(QString(key.at(0).toUpper()));
        if (key.at(0).toLower() != key.at(0).toUpper())
            starts.append(QString(key.at(0).toLower()));
    }
    const int descField = m_comments.field(DescField);
    const int codeField = m_comments.field(CodeField);
    for (const QString &folderCode : folderCodes) {
        if (folderCode.isEmpty())
            continue;
        const qsizetype folderStart = matches.size();
        for (const QString &start : std::as_const(starts)) {
            const QVariantList range =
                start.isEmpty() ? QVariantList {folderCode} : QVariantList {folderCode, start};
            m_comments.setRange(range, range);
            for (; !m_comments.isEof(); m_comments.next()) {
                const QString description = m_comments.text(descField, XbTable::TrimTrailingBlanks);
                // A range read from a first letter also returns descriptions that go on
                // differently ("A" also gives "Axe"), so each description is checked against the
                // whole key.
                if (description.startsWith(key, Qt::CaseInsensitive))
                    matches.append({m_comments.text(codeField, XbTable::TrimTrailingBlanks), description});
            }
        }
        // Only this folder's matches are sorted, which merges the "A" and "a" reads. The result
        // stays grouped by folder in the order of folderCodes, and ties keep their index order.
        std::stable_sort(matches.begin() + folderStart, matches.end(), [](const Match &a, const Match &b) {
            return a.description.compare(b.description, Qt::CaseInsensitive) < 0;
        });
    }
    return matches;
}

// --- changing --------------------------------------------------------------

QString PreparedLibrary::message(Result result, ItemKind kind)
{
    // Done gives an empty text; kind picks the comment or folder wording where the two differ.
    switch (result) {
    case Done:
        return QString();
    case RootRefused:
        return QStringLiteral("The top level cannot be deleted.");
    case ReadOnlyRefused:
        return kind == CommentItem
            ? QStringLiteral("This comment is read-only: it cannot be renamed, deleted "
                             "or moved.")
            : QStringLiteral("This folder is required by the program: it cannot be "
                             "renamed, deleted or moved.");
    case FolderNotEmptyRefused:
        return QStringLiteral(
            "As a safety precaution, you cannot delete a folder that is not empty.  You must "
            "delete all documents and folders within this folder before it can be deleted.");
    case AddsRefused:
        return QStringLiteral("This folder does not take new comments or folders.");
    case MoveIntoItselfRefused:
        return QStringLiteral("A folder cannot be moved into itself or into one of its own folders.");
    case ItemGone:
        return kind == CommentItem
            ? QStringLiteral("Comment no longer available.  It may have been deleted by "
                             "another application since this dialog was last loaded.")
            : QStringLiteral("Folder no longer available.  It may have been deleted by "
                             "another application since this dialog was last loaded.");
    case TableFailed:
        return QStringLiteral("The prepared comments could not be changed.");
    }
    return QString();
}

// Keeps the text for the caller in m_error and passes the result through.
PreparedLibrary::Result PreparedLibrary::refuse(Result result, ItemKind kind)
{
    m_error = message(result, kind);
    return result;
}

// The error's full message follows the first text after a blank line; the result is always
// TableFailed.
PreparedLibrary::Result PreparedLibrary::fail(const QString &what, const CorvaneError &error)
{
    m_error = what + QLatin1String("\n\n") + error.fullMessage();
    return TableFailed;
}

// "  Roof  " is stored as "Roof ": trimmed, cut to DescriptionLength, then one space is added.
QString PreparedLibrary::storedDescription(const QString &text) const
{
    return text.trimmed().left(DescriptionLength) + QLatin1Char(' ');
}

// Bodies are not cached, so no comment list needs forgetting after a save.
PreparedLibrary::Result PreparedLibrary::setBody(const QString &commentCode, const QByteArray &rtf)
{
    m_error.clear();
    try {
        TMData::TagGuard guard(m_comments);
        if (!findCommentRecord(commentCode))
            return refuse(ItemGone, CommentItem);
        XbRecordEdit record(m_comments, XbRecordEdit::CurrentRecord);
        TMData::SaveRichText(rtf, m_comments, BodyField);
        record.commit();
    } catch (const CorvaneError &e) {
        return fail(QStringLiteral("The comment could not be saved."), e);
    }
    return Done;
}

// The root always takes new folders, with margins of 360 and 360. Any other parent must exist in
// the tree and allow adds. The new folder copies its parent's margins, gets position 0, is not
// read-only and allows adds.
PreparedLibrary::Result PreparedLibrary::newFolder(const QString &parentCode, const QString &description,
                                                   QString *code)
{
    m_error.clear();
    Item parent = root();
    parent.leftMargin = 360;
    parent.rightMargin = 360;
    if (!parentCode.isEmpty()) {
        const std::optional<Item> found = folder(parentCode);
        if (!found)
            return refuse(ItemGone);
        if (!found->allowAdds)
            return refuse(AddsRefused);
        parent = *found;
    }
    try {
        // A top-level folder stores the all-zero code so that refreshFolders() finds it under the
        // root.
        const QString storedParent =
            parentCode.isEmpty() ? QString(fieldWidth(m_folders, CodeField), QLatin1Char('0')) : parentCode;
        const QString newCode = m_data.NextPreparedFolderCode();
        {
            TMData::TagGuard guard(m_folders);
            XbRecordEdit record(m_folders, XbRecordEdit::NewRecord);
            m_folders.setText(ParentField, storedParent);
            m_folders.setText(NodeIndexField,
                              PreparedFolders::FormatIndex(0, fieldWidth(m_folders, NodeIndexField)));
            m_folders.setText(CodeField, newCode);
            m_folders.setText(DescField, storedDescription(description));
            m_folders.setLogical(m_folders.field(ReadOnlyField), false);
            m_folders.setLogical(m_folders.field(AllowAddsField), true);
            m_folders.setInteger(m_folders.field(LeftField), parent.leftMargin);
            m_folders.setInteger(m_folders.field(RightField), parent.rightMargin);
            record.commit();
        }
        // The new code is handed out only after the record is committed.
        if (code)
            *code = newCode;
        refreshFolders();
    } catch (const CorvaneError &e) {
        return fail(QStringLiteral("The folder could not be created."), e);
    }
    return Done;
}

// The root and folders that refuse adds take no comments. The new comment goes last: it gets the
// position after the last one in comment order, so a last NodeIndex of "0004" gives 5, and an
// empty folder gives 0.
PreparedLibrary::Result PreparedLibrary::newComment(const QString &folderCode, const QString &description,
                                                    const QByteArray &rtf, QString *code)
{
    m_error.clear();
    if (folderCode.isEmpty())
        return refuse(AddsRefused);
    const std::optional<Item> target = folder(folderCode);
    if (!target)
        return refuse(ItemGone);
    if (!target->allowAdds)
        return refuse(AddsRefused);
    try {
        // Forgetting the cached list first makes the last position come from the table rather than
        // from a stale list.
        forgetComments(folderCode);
        const QList<Item> &present = loadedComments(folderCode);
        const int next = present.isEmpty() ? 0 : position(present.last().nodeIndex) + 1;
        const QString newCode = m_data.NextPreparedCommentCode();
        {
            TMData::TagGuard guard(m_comments);
            XbRecordEdit record(m_comments, XbRecordEdit::NewRecord);
            m_comments.setText(FolderField, folderCode);
            m_comments.setText(NodeIndexField,
                               PreparedFolders::FormatIndex(next, fieldWidth(m_comments, NodeIndexField)));
            m_comments.setText(CodeField, newCode);
            m_comments.setText(DescField, storedDescription(description));
            m_comments.setLogical(m_comments.field(ReadOnlyField), false);
            TMData::SaveRichText(rtf, m_comments, BodyField);
            record.commit();
        }
        // Forgotten again, so the new comment shows up on the next read.
        forgetComments(folderCode);
        if (code)
            *code = newCode;
    } catch (const CorvaneError &e) {
        forgetComments(folderCode);
        return fail(QStringLiteral("The comment could not be created."), e);
    }
    return Done;
}

// The root is refused, and read-only or vanished items are refused by findChangeable(). A folder
// rename rebuilds the tree; a comment rename drops only its folder's cached list.
PreparedLibrary::Result PreparedLibrary::rename(ItemKind kind, const QString &code, const QString &text)
{
    m_error.clear();
    if (kind == RootItem)
        return refuse(RootRefused);
    XbTable &table = kind == FolderItem ? m_folders : m_comments;
    try {
        QString folderCode;
        {
            TMData::TagGuard guard(table);
            if (const Result found = findChangeable(kind, code, &folderCode); found != Done)
                return found;
            XbRecordEdit record(table, XbRecordEdit::CurrentRecord);
            table.setText(DescField, storedDescription(text));
            record.commit();
        }
        if (kind == FolderItem)
            refreshFolders();
        else
            forgetComments(folderCode);
    } catch (const CorvaneError &e) {
        return fail(QStringLiteral("The description could not be changed."), e);
    }
    return Done;
}

// The item is checked, then a folder is tested for children, then the record is found again before
// deleting. hasChildren() repositions the tables under its own guards, and a record that vanished
// in between gives ItemGone.
PreparedLibrary::Result PreparedLibrary::remove(ItemKind kind, const QString &code)
{
    m_error.clear();
    if (kind == RootItem)
        return refuse(RootRefused);
    XbTable &table = kind == FolderItem ? m_folders : m_comments;
    try {
        QString folderCode;
        {
            TMData::TagGuard guard(table);
            if (const Result found = findChangeable(kind, code, &folderCode); found != Done)
                return found;
        }
        // Asked of the table, so comments not read yet keep a folder too.
        if (kind == FolderItem && hasChildren(code))
            return refuse(FolderNotEmptyRefused, kind);
        {
            TMData::TagGuard guard(table);
            if (!findRecord(kind, code))
                return refuse(ItemGone, kind);
            table.deleteRecord();
        }
        if (kind == FolderItem) {
            // The deleted folder's cached comment list is dropped with it.
            forgetComments(code);
            refreshFolders();
        } else {
            forgetComments(folderCode);
        }
    } catch (const CorvaneError &e) {
        return fail(QStringLiteral("The selection could not be deleted."), e);
    }
    return Done;
}

// Writes each placement's folder and position, skipping records that already hold exactly those.
// For each record it does change, the old folder and position and the untrimmed NodeIndex text are
// kept, so an undo writes back the very text that was stored. A missing comment throws
// NotFoundError, which starts the undo.
void PreparedLibrary::placeComments(const QList<Placement> &placements)
{
    TMData::TagGuard guard(m_comments);
    const int width = fieldWidth(m_comments, NodeIndexField);
    QList<Placement> previous;
    try {
        for (const Placement &p : placements) {
            if (!findCommentRecord(p.code))
                throw CorvaneError(CorvaneError::NotFoundError, m_comments.filePath(),
                                   QStringLiteral("The comment %1 no longer exists.").arg(p.code));
            const QString nodeIndex = PreparedFolders::FormatIndex(p.position, width);
            const Placement was {p.code, trimmedText(m_comments, FolderField),
                                 position(trimmedText(m_comments, NodeIndexField)),
                                 m_comments.text(NodeIndexField)};
            if (was.folderCode == p.folderCode && was.stored == nodeIndex)
                continue;
            XbRecordEdit record(m_comments, XbRecordEdit::CurrentRecord);
            m_comments.setText(FolderField, p.folderCode);
            m_comments.setText(NodeIndexField, nodeIndex);
            record.commit();
            previous.append(was);
        }
    } catch (const CorvaneError &) {
        // Every record changed so far gets its folder and position back; a
        // record that cannot be written back either stays as the failure
        // left it, which reload() shows.
        for (auto p = previous.crbegin(); p != previous.crend(); ++p) {
            try {
                if (!findCommentRecord(p->code))
                    continue;
                XbRecordEdit record(m_comments, XbRecordEdit::CurrentRecord);
                m_comments.setText(FolderField, p->folderCode);
                m_comments.setText(NodeIndexField, p->stored);
                record.commit();
            } catch (const CorvaneError &) {
            }
        }
        // The original error goes on to the caller after the undo.
        throw;
    }
}

// The target folder's comments, without the moved one, are renumbered from 0 with the moved
// comment put before beforeCode, or at the end when beforeCode is empty. With [c1, c2, c3], moving
// c9 before c2 gives c1 0, c9 1, c2 2, c3 3.
PreparedLibrary::Result PreparedLibrary::moveComment(const QString &commentCode, const QString &folderCode,
                                                     const QString &beforeCode)
{
    m_error.clear();
    if (folderCode.isEmpty())
        return refuse(AddsRefused, CommentItem);
    if (commentCode == beforeCode)
        return refuse(MoveIntoItselfRefused, CommentItem);
    QString sourceFolder;
    try {
        const std::optional<Item> moved = comment(commentCode);
        if (!moved)
            return refuse(ItemGone, CommentItem);
        if (moved->readOnly)
            return refuse(ReadOnlyRefused, CommentItem);
        const std::optional<Item> target = folder(folderCode);
        if (!target)
            return refuse(ItemGone, FolderItem);
        sourceFolder = moved->parentCode;
        // Reordering inside the same folder is allowed even when that folder refuses adds.
        if (sourceFolder != folderCode && !target->allowAdds)
            return refuse(AddsRefused, CommentItem);

        // The order is read fresh from the table, not from a stale cache.
        forgetComments(folderCode);
        QStringList order;
        for (const Item &item : loadedComments(folderCode))
            if (item.code != commentCode)
                order.append(item.code);
        qsizetype at = order.size();
        if (!beforeCode.isEmpty()) {
            at = order.indexOf(beforeCode);
            if (at < 0)
                return refuse(ItemGone, CommentItem);
        }
        order.insert(at, commentCode);
        QList<Placement> placements;
        for (int i = 0; i < order.size(); ++i)
            placements.append({order.at(i), folderCode, i, QString()});
        placeComments(placements);
    } catch (const CorvaneError &e) {
        // Both folders' lists are dropped on success and on failure, since placeComments() may
        // have written and undone records.
        forgetComments(sourceFolder);
        forgetComments(folderCode);
        return fail(QStringLiteral("The comment could not be moved and stays where it was."), e);
    }
    forgetComments(sourceFolder);
    forgetComments(folderCode);
    return Done;
}

// A folder counts as inside its own subtree.
bool PreparedLibrary::isInSubtree(const QString &code, const QString &folderCode) const
{
    return descendantFolders(folderCode).contains(code);
}

// The checks run in order: the target is not the root, the moved folder exists and is not
// read-only, the target exists, the target is outside the moved folder's subtree, and the target
// allows adds. The moved folder always goes last among its new siblings.
PreparedLibrary::Result PreparedLibrary::moveFolder(const QString &folderCode, const QString &parentCode)
{
    m_error.clear();
    // The position of a top-level folder is its report category, so none
    // is added there by a move.
    if (parentCode.isEmpty())
        return refuse(AddsRefused);
    const std::optional<Item> moved = folder(folderCode);
    if (!moved)
        return refuse(ItemGone);
    if (moved->readOnly)
        return refuse(ReadOnlyRefused);
    const std::optional<Item> target = folder(parentCode);
    if (!target)
        return refuse(ItemGone);
    if (isInSubtree(parentCode, folderCode))
        return refuse(MoveIntoItselfRefused);
    if (!target->allowAdds)
        return refuse(AddsRefused);
    // Already the last child of that parent: nothing is written.
    if (moved->parentCode == parentCode && m_subfolders.value(parentCode).constLast() == folderCode)
        return Done;
    // The position is one past the highest among the other siblings, so siblings at 0, 3 and 1
    // give 4.
    int next = 0;
    for (const QString &sibling : m_subfolders.value(parentCode))
        if (sibling != folderCode)
            next = std::max(next, position(m_folderItems.value(sibling).nodeIndex) + 1);
    try {
        TMData::TagGuard guard(m_folders);
        if (!findFolderRecord(folderCode))
            return refuse(ItemGone);
        XbRecordEdit record(m_folders, XbRecordEdit::CurrentRecord);
        m_folders.setText(ParentField, parentCode);
        m_folders.setText(NodeIndexField,
                          PreparedFolders::FormatIndex(next, fieldWidth(m_folders, NodeIndexField)));
        record.commit();
    } catch (const CorvaneError &e) {
        // One record is written, so a failure leaves the folder where it was.
        return fail(QStringLiteral("The folder could not be moved and stays where it was."), e);
    }
    // The record is already written here, so only the reread can fail.
    try {
        refreshFolders();
    } catch (const CorvaneError &e) {
        return fail(QStringLiteral("The folders could not be read again."), e);
    }
    return Done;
}

// Sorts by description, ignoring case, then by code, and renumbers from 0. placeComments() writes
// only the records whose position changes.
PreparedLibrary::Result PreparedLibrary::sortFolder(const QString &folderCode)
{
    m_error.clear();
    if (!folder(folderCode))
        return refuse(ItemGone);
    try {
        forgetComments(folderCode);
        QList<Item> sorted = loadedComments(folderCode);
        std::stable_sort(sorted.begin(), sorted.end(), lessByDescription);
        QList<Placement> placements;
        for (int i = 0; i < sorted.size(); ++i)
            placements.append({sorted.at(i).code, folderCode, i, QString()});
        placeComments(placements);
    } catch (const CorvaneError &e) {
        forgetComments(folderCode);
        return fail(QStringLiteral("The folder could not be sorted."), e);
    }
    forgetComments(folderCode);
    return Done;
}

// Remembers whether each of the four tables was open, whether it was exclusive, and its tag, then
// closes all four. It packs the two prepared tables exclusively, reopens the tables that were open
// as they were, and reloads. The first failure's text stays in m_error, and later failures add
// text only when none is there yet.
PreparedLibrary::Result PreparedLibrary::pack()
{
    m_error.clear();
    struct Cursor
    {
        XbTable *table;
        bool wasOpen;
        bool wasExclusive;
        QString tag;
    };
    QList<Cursor> cursors;
    for (XbTable *t : {&m_data.DSet_PrepFolders, &m_data.DSet_PrepComments, &m_data.DSet_MPrepFolders,
                       &m_data.DSet_MPrepComments}) {
        // The tag is read only from an open table.
        cursors.append({t, t->isOpen(), t->isExclusive(), t->isOpen() ? t->indexTag() : QString()});
        t->close();
    }
    // An exclusive open is refused while anyone else has the table, so a
    // table is packed by us alone or not at all; the engine packs through
    // new files renamed into place, so a failure part-way keeps the records.
    for (XbTable *t : {&m_data.DSet_PrepFolders, &m_data.DSet_PrepComments}) {
        try {
            t->setExclusive(true);
            t->open();
            t->pack();
            t->close();
        } catch (const CorvaneError &e) {
            t->close();
            fail(QStringLiteral("The prepared comments could not be packed; no record was lost."), e);
            // A failure on the folders table leaves the comments table unpacked.
            break;
        }
    }
    for (const Cursor &c : std::as_const(cursors)) {
        // The exclusive flag is restored even on tables left closed.
        c.table->setExclusive(c.wasExclusive);
        if (!c.wasOpen)
            continue;
        try {
            m_data.OpenTable(*c.table, c.wasExclusive ? TMData::ExclusiveOpen : TMData::SharedOpen);
            if (!c.tag.isEmpty())
                c.table->setIndexTag(c.tag);
        } catch (const CorvaneError &e) {
            if (m_error.isEmpty())
                fail(QStringLiteral("The prepared comments were packed but could not be opened again."), e);
        }
    }
    try {
        reload();
    } catch (const CorvaneError &e) {
        if (m_error.isEmpty())
            fail(QStringLiteral("The prepared comments could not be read again."), e);
    }
    // Any text left in m_error turns the whole pack into TableFailed.
    return m_error.isEmpty() ? Done : TableFailed;
}
