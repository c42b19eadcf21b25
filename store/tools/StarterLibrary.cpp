/*
 * Turns the starter text sources into the prepared folder and comment records of an empty library.
 * read() parses every source file in name order through readFile(), which checks each line as it
 * goes and fails with the file and line. It then sorts the folders so that each category's
 * top-level folder comes before its sections, and checks that categories 0 to 9 each have exactly
 * one. write() opens the two library tables exclusively and appends one record per folder,
 * followed by one per comment of that folder, turning each comment's paragraphs into an RTF memo
 * through bodyRtf(). write() gives each section the code of the last top-level folder it passed,
 * so it needs the list in the order read() returns it.
 */
#include "StarterLibrary.h"

#include "CorvaneError.h"
#include "PreparedFolders.h"
#include "RichDocument.h"
#include "RichTextFormat.h"
#include "XbRecordEdit.h"
#include "XbTable.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QTextCursor>

#include <algorithm>

namespace StarterLibrary {

namespace {

// Descriptions longer than this are refused; because description() also requires plain ASCII, its
// length check counts one QChar per character.
constexpr int MaxDescription = 50;
// Categories run from 0 to 9 and their top-level folders take codes 1 to 10, so write() starts
// subfolder codes at CategoryCount + 1.
constexpr int CategoryCount = 10;

// The reading position, for messages.
struct Place
{
    QString file;
    // readFile() counts this up before it examines each line, so it is 1-based and names the line
    // that failed.
    int line = 0;

    // Throws a FormatError naming the file and the line being read; because it is [[noreturn]],
    // the checking helpers can end on a failed test without returning a value.
    [[noreturn]] void fail(const QString &what) const
    {
        throw CorvaneError(CorvaneError::FormatError, file,
                           QStringLiteral("line %1: %2").arg(line).arg(what));
    }
};

// The word a user types to complete the comment: the description's leading
// letters and digits, upper-cased as completion compares them.
QString firstWord(const QString &desc)
{
    // Stops at the first character that is neither a letter nor a digit: "Roof-covering worn"
    // gives "ROOF", while a description starting with a symbol such as "(" gives an empty word,
    // which readFile() refuses.
    qsizetype end = 0;
    while (end < desc.size() && desc.at(end).isLetterOrNumber())
        ++end;
    return desc.left(end).toUpper();
}

int number(const Place &at, const QString &text)
{
    bool ok = false;
    // Surrounding blanks are trimmed first, so " 12 " reads as 12; anything that is not a whole
    // number from 0 to 9999 fails, the empty string included.
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 0 || n > 9999)
        at.fail(QStringLiteral("\"%1\" is not a position").arg(text.trimmed()));
    return n;
}

void readMargins(const Place &at, const QString &text, StarterFolder *folder)
{
    // Exactly one '/' is allowed: "360/720" sets left 360 and right 720, while "360" or "1/2/3"
    // fails.
    const QStringList parts = text.trimmed().split(QLatin1Char('/'));
    if (parts.size() != 2)
        at.fail(QStringLiteral("margins are written left/right in twips"));
    folder->leftMargin = number(at, parts.at(0));
    folder->rightMargin = number(at, parts.at(1));
}

QString description(const Place &at, const QString &text)
{
    const QString desc = text.trimmed();
    // The text is trimmed before it is measured, so blanks around the '|' neither count toward the
    // 50 characters nor reach the table.
    if (desc.isEmpty() || desc.size() > MaxDescription)
        at.fail(QStringLiteral("a description has 1 to %1 characters").arg(MaxDescription));
    for (const QChar c : desc) {
        // Each character must be printable ASCII, codes 32 to 126; tabs, accented letters and any
        // other Unicode fail.
        if (c.unicode() < 32 || c.unicode() > 126)
            at.fail(QStringLiteral("a description is plain ASCII"));
    }
    return desc;
}

// One "@..." line split at '|' into its keyword and fields.
QStringList directive(const QString &line)
{
    // The text after '@' is split at every '|'. The first piece holds the keyword and any number
    // and is split at blanks, while the later pieces keep their blanks for the helpers to trim:
    // "@section 3 | Roof | 360/720" yields "section", "3", " Roof " and " 360/720", four entries.
    QStringList parts = line.mid(1).split(QLatin1Char('|'));
    const QStringList head = parts.takeFirst().trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return head + parts;
}

void readFile(const QString &path, QList<StarterFolder> *out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CorvaneError(CorvaneError::IoError, path, file.errorString());
    // The whole file is decoded as UTF-8 and split at '\n' only; the trimming of each line removes
    // a '\r' left by CRLF line ends.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    Place at {path, 0};
    // Stays -1 until the file's @folder line; a section or comment before that line fails, and so
    // does a second @folder.
    int top = -1; // index in *out of the file's top folder
    // Points into the last folder's comment list while the body lines are read. It is reset before
    // every '@' line, ahead of any append, so it never outlives a change to the lists it points
    // into.
    StarterComment *comment = nullptr;
    QString paragraph;
    // Closes the paragraph being gathered. A blank line, the next '@' line and the end of the file
    // all call it, and several blank lines in a row add no empty paragraphs.
    auto endParagraph = [&] {
        if (comment && !paragraph.isEmpty())
            comment->paragraphs.append(paragraph);
        paragraph.clear();
    };
    for (const QString &raw : lines) {
        ++at.line;
        const QString line = raw.trimmed();
        // Remark lines are skipped without ending a paragraph, so a remark inside a body neither
        // splits nor ends it.
        if (line.startsWith(QLatin1Char('#')))
            continue;
        if (!line.startsWith(QLatin1Char('@'))) {
            if (line.isEmpty()) {
                endParagraph();
            } else if (!comment) {
                at.fail(QStringLiteral("text outside a comment"));
            } else {
                // The lines of one paragraph are joined with single spaces, so the source's own
                // line breaks within a paragraph are not kept.
                paragraph += (paragraph.isEmpty() ? QString() : QStringLiteral(" ")) + line;
            }
            continue;
        }
        endParagraph();
        comment = nullptr;
        const QStringList d = directive(line);
        const QString keyword = d.value(0);
        // A @folder line needs exactly a number, a description and margins; any other count falls
        // through to the unknown-line failure.
        if (keyword == QLatin1String("folder") && d.size() == 4) {
            if (top != -1)
                at.fail(QStringLiteral("one top-level folder per file"));
            StarterFolder f;
            // A top-level folder's NodeIndex is its category, and write() derives its code from
            // the same number.
            f.nodeIndex = f.category = number(at, d.at(1));
            if (f.category >= CategoryCount)
                at.fail(QStringLiteral("the categories are 0 to 9"));
            f.desc = description(at, d.at(2));
            readMargins(at, d.at(3), &f);
            out->append(f);
            top = int(out->size()) - 1;
        } else if (keyword == QLatin1String("section") && (d.size() == 3 || d.size() == 4)) {
            if (top == -1)
                at.fail(QStringLiteral("a section before its top-level folder"));
            // A section starts as a copy of the top folder, so it inherits the category and, when
            // it gives none, the margins; its comments are then cleared and it is marked as not
            // top-level.
            StarterFolder f = out->at(top);
            f.comments.clear();
            f.topLevel = false;
            f.nodeIndex = number(at, d.at(1));
            f.desc = description(at, d.at(2));
            if (d.size() == 4)
                readMargins(at, d.at(3), &f);
            // Only the folders from this file's top folder onward are searched, so the same
            // section number may appear in other categories' files but not twice in one file.
            for (qsizetype i = top + 1; i < out->size(); ++i) {
                if (out->at(i).nodeIndex == f.nodeIndex)
                    at.fail(QStringLiteral("section %1 twice").arg(f.nodeIndex));
            }
            out->append(f);
        } else if (keyword == QLatin1String("comment") && d.size() == 2) {
            if (top == -1)
                at.fail(QStringLiteral("a comment before its folder"));
            // A comment belongs to the folder appended last, which is either the top folder or the
            // latest section.
            StarterFolder &f = out->last();
            StarterComment c;
            c.desc = description(at, d.at(1));
            // Completion needs the whole word to match one description only.
            const QString word = firstWord(c.desc);
            if (word.isEmpty())
                at.fail(QStringLiteral("a description starts with its keyword"));
            // Two keywords clash when one is a prefix of the other: "ROOF" and "ROOFING" fail,
            // "ROOF" and "ROT" pass, and equal words fail too.
            for (const StarterComment &other : std::as_const(f.comments)) {
                const QString otherWord = firstWord(other.desc);
                if (otherWord.startsWith(word) || word.startsWith(otherWord))
                    at.fail(QStringLiteral("the keywords \"%1\" and \"%2\" overlap").arg(word, otherWord));
            }
            f.comments.append(c);
            comment = &f.comments.last();
        } else {
            at.fail(QStringLiteral("unknown line \"%1\"").arg(line));
        }
    }
    endParagraph();
    // Every comment of this file's folders must have at least one paragraph. The loop starts at
    // this file's top folder, so earlier files are not checked again, and a file with no @folder
    // line is skipped.
    for (qsizetype i = top; top != -1 && i < out->size(); ++i) {
        const StarterFolder &f = out->at(i);
        for (const StarterComment &c : f.comments) {
            if (c.paragraphs.isEmpty())
                throw CorvaneError(CorvaneError::FormatError, path,
                                   QStringLiteral("the comment \"%1\" has no text").arg(c.desc));
        }
    }
}

// The body as the comment editor writes it: Courier New 10 pt, one block
// per paragraph, a Wingdings box where the paragraph starts with one.
QByteArray bodyRtf(const StarterComment &comment)
{
    RichDocument document;
    const QFont font(QStringLiteral("Courier New"), 10);
    // The font is set as the document default and also on every run through text, so each run
    // carries Courier New 10 pt itself.
    document.setDefaultFont(font);
    QTextCharFormat text;
    text.setFontFamilies({font.family()});
    text.setFontPointSize(10);
    QTextCursor cursor(document.body());
    bool first = true;
    for (QString paragraph : comment.paragraphs) {
        // A new block is opened before every paragraph except the first, giving one block per
        // paragraph and no empty block at the start.
        if (!first)
            cursor.insertBlock();
        first = false;
        int box = -1;
        // Only the exact prefixes "[ ] " and "[x] " count; "[X] " or a box without a following
        // space stays plain text.
        if (paragraph.startsWith(QLatin1String("[ ] ")))
            box = RichText::UncheckedBoxCode;
        else if (paragraph.startsWith(QLatin1String("[x] ")))
            box = RichText::DefaultCheckedBoxCode;
        if (box != -1) {
            QTextCharFormat symbol = text;
            RichText::setSymbol(symbol, QStringLiteral("Wingdings"), box);
            cursor.insertText(QString(RichText::symbolCharacter(QStringLiteral("Wingdings"), box)), symbol);
            // Drops the three-character mark but keeps the blank after it, so "[x] Roof" prints
            // the box followed by " Roof".
            paragraph = paragraph.mid(3);
        }
        cursor.insertText(paragraph, text);
    }
    // The RTF that toRtf() produces here is what write() stores as the comment's memo.
    return document.toRtf();
}

int width(const XbTable &table, const char *field)
{
    // Gives the field's width as the open table defines it, so the codes are made to fit the
    // actual table.
    return table.definedSize(table.field(QLatin1String(field)));
}

} // namespace

QList<StarterFolder> read(const QString &folder)
{
    QList<StarterFolder> out;
    const QDir dir(folder);
    // Only files ending in .txt are read, in name order, which sets the order of folders before
    // the sort.
    const QStringList files = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        throw CorvaneError(CorvaneError::NotFoundError, folder, QStringLiteral("no starter sources"));
    for (const QString &file : files)
        readFile(dir.filePath(file), &out);
    // Top-level folders first, in category order; each keeps its sections.
    std::stable_sort(out.begin(), out.end(), [](const StarterFolder &a, const StarterFolder &b) {
        // Within a category the top-level folder sorts first, since true compares greater than
        // false; the sort is stable, so sections keep their reading order.
        return a.category != b.category ? a.category < b.category : a.topLevel > b.topLevel;
    });
    for (int c = 0; c < CategoryCount; ++c) {
        const int tops = int(std::count_if(
            out.cbegin(), out.cend(), [c](const StarterFolder &f) { return f.topLevel && f.category == c; }));
        // Each category from 0 to 9 needs exactly one top-level folder: a missing category counts
        // 0, and two files claiming the same category count 2.
        if (tops != 1)
            throw CorvaneError(CorvaneError::FormatError, folder,
                               QStringLiteral("category %1 has %2 top-level folders").arg(c).arg(tops));
    }
    return out;
}

void write(const QList<StarterFolder> &folders, const QString &databaseFolder)
{
    XbTable folderTable;
    folderTable.setFolder(databaseFolder);
    folderTable.setTableName(QStringLiteral("DB_PreparedFolders.DBF"));
    folderTable.setExclusive(true);
    folderTable.open();
    XbTable commentTable;
    commentTable.setFolder(databaseFolder);
    commentTable.setTableName(QStringLiteral("DB_PreparedComments.DBF"));
    commentTable.setExclusive(true);
    commentTable.open();
    // A table that already holds any record stops the write, so codes counted from 1 cannot meet
    // existing ones.
    if (folderTable.recordCount() != 0 || commentTable.recordCount() != 0)
        throw CorvaneError(CorvaneError::UsageError, databaseFolder,
                           QStringLiteral("the library is not empty"));

    const int codeWidth = width(folderTable, "Code");
    const int indexWidth = width(folderTable, "NodeIndex");
    const int commentCodeWidth = width(commentTable, "Code");
    const int commentIndexWidth = width(commentTable, "NodeIndex");
    const int body = commentTable.field(QStringLiteral("Comment"));
    // Subfolder codes follow the ten top-level codes, so the first section written gets 11, the
    // next 12, in list order; comment codes count separately from 1 across the whole library.
    qint64 nextFolder = CategoryCount + 1;
    qint64 nextComment = 1;
    QString topCode;
    for (const StarterFolder &f : folders) {
        // A top-level folder takes category + 1, so category 2 gets code 3; only subfolders
        // advance nextFolder.
        const QString code =
            PreparedFolders::FormatIndex(f.topLevel ? f.category + 1 : nextFolder++, codeWidth);
        // Kept for the sections that follow in the sorted list; a section's ParentCode is the code
        // of the last top-level folder written before it.
        if (f.topLevel)
            topCode = code;
        XbRecordEdit record(folderTable, XbRecordEdit::NewRecord);
        // A top-level folder's parent is a code of zeros as wide as the Code field.
        folderTable.setText(QStringLiteral("ParentCode"),
                            f.topLevel ? QString(codeWidth, QLatin1Char('0')) : topCode);
        folderTable.setText(QStringLiteral("NodeIndex"),
                            PreparedFolders::FormatIndex(f.nodeIndex, indexWidth));
        folderTable.setText(QStringLiteral("Code"), code);
        folderTable.setText(QStringLiteral("Desc"), f.desc);
        folderTable.setLogical(folderTable.field(QStringLiteral("ReadOnly")), true);
        folderTable.setLogical(folderTable.field(QStringLiteral("AllowAdds")), true);
        folderTable.setInteger(folderTable.field(QStringLiteral("LMargin")), f.leftMargin);
        folderTable.setInteger(folderTable.field(QStringLiteral("RMargin")), f.rightMargin);
        record.commit();

        // A comment's NodeIndex is its position within its folder, counted from 0 again for each
        // folder.
        int position = 0;
        for (const StarterComment &c : f.comments) {
            XbRecordEdit entry(commentTable, XbRecordEdit::NewRecord);
            commentTable.setText(QStringLiteral("FolderCode"), code);
            commentTable.setText(QStringLiteral("NodeIndex"),
                                 PreparedFolders::FormatIndex(position++, commentIndexWidth));
            commentTable.setText(QStringLiteral("Code"),
                                 PreparedFolders::FormatIndex(nextComment++, commentCodeWidth));
            commentTable.setText(QStringLiteral("Desc"), c.desc);
            commentTable.setLogical(commentTable.field(QStringLiteral("ReadOnly")), false);
            // The memo holds the RTF that bodyRtf() builds from the comment's paragraphs.
            commentTable.setMemo(body, bodyRtf(c));
            entry.commit();
        }
    }
    folderTable.close();
    commentTable.close();
}

} // namespace StarterLibrary
