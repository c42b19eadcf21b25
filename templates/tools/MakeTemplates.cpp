// Compiles the report templates of the seven layouts from templates/ into
// the pair of tables each layout prints from:
//
//   OUTPUT/DB_ReportSections_<code>.DBF   the folder tree (.cdx beside it)
//   OUTPUT/DB_ReportHeadings_<code>.DBF   the documents (.cdx, .fpt)
//
//   cpi_maketemplates OUTPUT SOURCES
//
// SOURCES holds manifest.txt (its format is in README.md) and the RTF files
// it names.  The category headings and section templates are not written
// one by one: each is its pattern filled with the title, the flag and
// comment fields and the detail lines of the section, taken from the report
// catalogue, so the templates follow the catalogue's section lists.
//
// Every document is loaded with our RTF reader before it is stored; one it
// cannot read without damage stops the build, as does any manifest line
// that does not fit (an unknown layout, two documents at one address, a
// detail for a section the layout does not have).  The tables are made in a
// temporary folder and copied over the old ones only when all seven are
// complete.

#include "CorvaneError.h"
#include "PdfCreation.h"
#include "PreparedFolders.h"
#include "ReportCatalogue.h"
#include "RichDocument.h"
#include "TableSchemas.h"
#include "XbRecordEdit.h"
#include "XbTable.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using ReportCatalogue::Layout;

// The reading position in the manifest, for messages.
struct Place
{
    QString file;
    int line = 0;

    // Throws a FormatError giving the manifest's path and line. Each manifest entry keeps its own
    // copy of Place, so checks made later for each layout still report the line the entry came
    // from.
    [[noreturn]] void fail(const QString &what) const
    {
        throw CorvaneError(CorvaneError::FormatError, file,
                           QStringLiteral("line %1: %2").arg(line).arg(what));
    }
};

using Path = QList<int>; // NodeIndex of each folder from the top

struct FolderLine
{
    // The path from the top, so "3/1" is folder 1 inside top folder 3; its last number is the
    // NodeIndex written to the table.
    Path path;
    QString desc; // a category folder's title is the catalogue's unless given
    // -1 for a plain folder line; a category line sets it, which makes the folder receive the
    // generated heading and section templates.
    int category = -1; // the catalogue category of a category folder
};

struct DocumentLine
{
    Place place;
    Path folder;
    // The document's NodeIndex within its folder; category folders already use 0 for the heading
    // and 1 upward for the sections, so a document placed there must avoid those numbers.
    int index = 0;
    QString desc;
    QString file;
    // An empty layout field on the line gives every layout.
    QList<Layout> layouts;
};

struct PatternLine
{
    Place place;
    QString file;
    // The layouts that use this pattern; each layout must end up with exactly one heading pattern
    // and one section pattern.
    QList<Layout> layouts;
};

struct DetailLine
{
    Place place;
    // Compared with the flag field of each catalogue section; the detail text is written into
    // every matching section's template.
    QString flagField;
    QString text;
    QList<Layout> layouts;
};

struct Manifest
{
    QString folder; // where the files it names are
    QList<FolderLine> folders;
    QList<DocumentLine> documents;
    QList<PatternLine> headings;
    QList<PatternLine> sections;
    QList<DetailLine> details;
};

QList<Layout> allLayouts()
{
    // Relies on the layouts being numbered 0 to LayoutCount - 1 and returns them in that order,
    // which is also the order main() builds them in.
    QList<Layout> all;
    for (int i = 0; i < ReportCatalogue::LayoutCount; ++i)
        all.append(Layout(i));
    return all;
}

QList<Layout> readLayouts(const Place &at, const QString &text)
{
    // A blank list means every layout; otherwise each blank-separated code must match a layout
    // code exactly, and naming the same layout twice fails.
    const QStringList codes = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (codes.isEmpty())
        return allLayouts();
    QList<Layout> layouts;
    for (const QString &code : codes) {
        bool known = false;
        for (const Layout layout : allLayouts()) {
            if (ReportCatalogue::layoutCode(layout) == code) {
                if (layouts.contains(layout))
                    at.fail(QStringLiteral("layout %1 twice").arg(code));
                layouts.append(layout);
                known = true;
            }
        }
        if (!known)
            at.fail(QStringLiteral("no layout \"%1\"").arg(code));
    }
    return layouts;
}

int readNumber(const Place &at, const QString &text)
{
    bool ok = false;
    // readManifest() has already trimmed the text; 0 to 9999 are accepted, and anything else
    // fails, the empty text included.
    const int n = text.toInt(&ok);
    if (!ok || n < 0 || n > 9999)
        at.fail(QStringLiteral("\"%1\" is not a NodeIndex").arg(text));
    return n;
}

Path readPath(const Place &at, const QString &text)
{
    Path path;
    // Each '/'-separated part must be a number, so "3/1" gives {3, 1}, while "3//1" or a trailing
    // '/' fails on the empty part.
    for (const QString &part : text.split(QLatin1Char('/')))
        path.append(readNumber(at, part));
    return path;
}

QString pathText(const Path &path)
{
    QStringList parts;
    for (const int n : path)
        parts.append(QString::number(n));
    return parts.join(QLatin1Char('/'));
}

int categoryOfCode(const Place &at, const QString &code)
{
    // Searches only the system categories, from FirstSystemCategory to LastSystemCategory, for a
    // matching macro code; no return follows the failure because fail() never returns.
    for (int c = ReportCatalogue::FirstSystemCategory; c <= ReportCatalogue::LastSystemCategory; ++c) {
        if (ReportCatalogue::categoryMacroCode(c) == code)
            return c;
    }
    at.fail(QStringLiteral("no system category \"%1\"").arg(code));
}

Manifest readManifest(const QString &folder)
{
    Manifest m;
    m.folder = folder;
    const QString path = QDir(folder).filePath(QStringLiteral("manifest.txt"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CorvaneError(CorvaneError::IoError, path, file.errorString());
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    Place at {path, 0};
    for (const QString &raw : lines) {
        ++at.line;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The line is split at '|' and every field is trimmed; the first field is split again at
        // blanks into the keyword and its arguments, so "document 3/1 2 | Cover | cover.rtf" gives
        // the keyword document, head {"3/1", "2"} and fields {"Cover", "cover.rtf"}.
        QStringList fields = line.split(QLatin1Char('|'));
        for (QString &f : fields)
            f = f.trimmed();
        QStringList head = fields.takeFirst().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString keyword = head.takeFirst();
        if (keyword == QLatin1String("folder") && head.size() == 1 && fields.size() == 1) {
            m.folders.append({readPath(at, head.at(0)), fields.at(0), -1});
        } else if (keyword == QLatin1String("category") && head.size() == 1
                   && (fields.size() == 1 || fields.size() == 2)) {
            // The first field names the system category by its macro code; the title field may be
            // left out, which leaves the description empty so that layoutFolders() takes the
            // catalogue's title for each layout's family.
            m.folders.append({readPath(at, head.at(0)), fields.value(1), categoryOfCode(at, fields.at(0))});
        } else if (keyword == QLatin1String("document") && head.size() == 2
                   && (fields.size() == 2 || fields.size() == 3)) {
            // fields.value(2) is empty when the optional layout field is missing, and
            // readLayouts() reads empty as all layouts.
            m.documents.append({at, readPath(at, head.at(0)), readNumber(at, head.at(1)), fields.at(0),
                                fields.at(1), readLayouts(at, fields.value(2))});
        } else if ((keyword == QLatin1String("heading") || keyword == QLatin1String("section"))
                   && head.size() == 1 && fields.size() <= 1) {
            (keyword == QLatin1String("heading") ? m.headings : m.sections)
                .append({at, head.at(0), readLayouts(at, fields.value(0))});
        } else if (keyword == QLatin1String("detail") && head.size() == 1
                   && (fields.size() == 1 || fields.size() == 2)) {
            m.details.append({at, head.at(0), fields.at(0), readLayouts(at, fields.value(1))});
        } else {
            at.fail(QStringLiteral("cannot read \"%1\"").arg(line));
        }
        // Every folder line must give a new path whose parent came earlier: "3/1" needs "3" above
        // it, while a one-number path has no parent to wait for. This order lets writeLayout()
        // find each parent's code already made.
        if (keyword == QLatin1String("folder") || keyword == QLatin1String("category")) {
            const Path &added = m.folders.last().path;
            bool parentSeen = added.size() == 1;
            // The condition i + 1 < size leaves out the entry just appended, which would otherwise
            // match itself.
            for (qsizetype i = 0; i + 1 < m.folders.size(); ++i) {
                if (m.folders.at(i).path == added)
                    at.fail(QStringLiteral("folder %1 twice").arg(pathText(added)));
                if (m.folders.at(i).path == added.mid(0, added.size() - 1))
                    parentSeen = true;
            }
            if (!parentSeen)
                at.fail(QStringLiteral("folder %1 comes before its parent").arg(pathText(added)));
        }
    }
    return m;
}

QByteArray readSource(const Manifest &m, const Place &at, const QString &name)
{
    const QString path = QDir(m.folder).filePath(name);
    QFile file(path);
    // A missing or unreadable file fails at the manifest line that names it.
    if (!file.open(QIODevice::ReadOnly))
        at.fail(QStringLiteral("%1: %2").arg(name, file.errorString()));
    return file.readAll();
}

// Text put into an RTF pattern: the characters RTF reserves escaped, the
// rest of Unicode as \u.
QByteArray rtfText(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u >= 32 && u < 127) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

// A catalogue title without its numbering: "C. Roof Covering" and
// "III. Heating, Ventilation, A/C Systems" lose the part before ". ".
QString withoutNumber(const QString &title)
{
    // Only a run of capitals followed by ". " at the very start is removed, so "A/C" inside a
    // title is kept and titles without a number are left as they are.
    static const QRegularExpression number(QStringLiteral("^[A-Z]+\\. "));
    return QString(title).remove(number);
}

// The pattern with each "@NAME@" replaced; a line holding "@DETAIL@" is
// written once per detail line, or left out when there is none.
QByteArray fill(const QByteArray &pattern, const QHash<QByteArray, QString> &values,
                const QStringList &details)
{
    QByteArray out;
    for (const QByteArray &line : pattern.split('\n')) {
        // A line holding @DETAIL@ gets no other replacement, so any other name on that line stays
        // in place and makes check() stop the build.
        if (line.contains("@DETAIL@")) {
            for (const QString &detail : details)
                out += QByteArray(line).replace("@DETAIL@", rtfText(detail)) + '\n';
            continue;
        }
        QByteArray filled = line;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            filled.replace(QByteArray('@' + it.key() + '@'), rtfText(it.value()));
        out += filled + '\n';
    }
    // Every line was given a '\n', and dropping the last one keeps the pattern's line structure:
    // "a\nb" stays "a\nb", and "a\n" stays "a\n".
    return out.left(out.size() - 1);
}

struct Document
{
    int index = 0;
    QString desc;
    QByteArray rtf;
    // Empty for manifest documents and headings; for section templates it comes from the catalogue
    // section and is stored in FlgField, as commentField is in CmtField.
    QString flagField;
    QString commentField;
};

struct Folder
{
    Path path;
    QString desc;
    QList<Document> documents;
};

const PatternLine &patternFor(const QList<PatternLine> &lines, Layout layout, const char *kind,
                              const QString &manifest)
{
    const PatternLine *found = nullptr;
    for (const PatternLine &line : lines) {
        if (!line.layouts.contains(layout))
            continue;
        // Exactly one pattern line of this kind may include the layout: a second one fails at its
        // own line, and none at all fails naming the sources folder.
        if (found)
            line.place.fail(QStringLiteral("a second %1 pattern for %2")
                                .arg(QLatin1String(kind), ReportCatalogue::layoutCode(layout)));
        found = &line;
    }
    if (!found)
        throw CorvaneError(CorvaneError::FormatError, manifest,
                           QStringLiteral("no %1 pattern for %2")
                               .arg(QLatin1String(kind), ReportCatalogue::layoutCode(layout)));
    return *found;
}

// Stops the build when our own reader finds damage in a document or a
// pattern left a name unfilled.
void check(const Place &at, Layout layout, const Document &document)
{
    static const QRegularExpression unfilled(QStringLiteral("@[A-Z]+@"));
    const QString what = QStringLiteral("%1 document %2 (%3)")
                             .arg(ReportCatalogue::layoutCode(layout))
                             .arg(document.index)
                             .arg(document.desc);
    // The bytes are read as Latin-1, one character per byte, so any capitals-only @NAME@ left
    // after the byte replacements in fill() is found.
    if (unfilled.match(QString::fromLatin1(document.rtf)).hasMatch())
        at.fail(what + QStringLiteral(": a pattern name is left unfilled"));
    RichDocument rich;
    // loadRtf() returns the damage it met as a list; any entry stops the build, and the message
    // joins all the entries.
    const QStringList damage = rich.loadRtf(document.rtf);
    if (!damage.isEmpty())
        at.fail(what + QStringLiteral(": ") + damage.join(QStringLiteral("; ")));
}

QList<Folder> layoutFolders(const Manifest &m, Layout layout)
{
    // The family decides which catalogue title a category folder gets when the manifest gives
    // none.
    const ReportCatalogue::Family family = ReportCatalogue::family(layout);
    QList<Folder> folders;
    // Every folder line becomes a folder of every layout, in manifest order, whether or not any of
    // this layout's documents land in it.
    for (const FolderLine &line : m.folders) {
        Folder f {line.path, line.desc, {}};
        if (line.category != -1 && f.desc.isEmpty())
            f.desc = withoutNumber(ReportCatalogue::categoryTreeText(line.category, family));
        folders.append(f);
    }
    // Finds a folder by its path; a document that addresses a path with no folder line fails at
    // the document's line.
    auto folderAt = [&](const Place &at, const Path &path) -> Folder & {
        for (Folder &f : folders) {
            if (f.path == path)
                return f;
        }
        at.fail(QStringLiteral("no folder %1").arg(pathText(path)));
    };
    auto add = [&](const Place &at, Folder &folder, const Document &document) {
        // Two documents with the same NodeIndex in one folder fail only within this layout, so two
        // manifest lines may share an address if their layout lists do not overlap; each document
        // is checked before it is kept.
        for (const Document &other : std::as_const(folder.documents)) {
            if (other.index == document.index)
                at.fail(QStringLiteral("two documents at %1 %2 for %3")
                            .arg(pathText(folder.path))
                            .arg(document.index)
                            .arg(ReportCatalogue::layoutCode(layout)));
        }
        check(at, layout, document);
        folder.documents.append(document);
    };

    for (const DocumentLine &line : m.documents) {
        if (line.layouts.contains(layout))
            add(line.place, folderAt(line.place, line.folder),
                {line.index, line.desc, readSource(m, line.place, line.file), {}, {}});
    }

    const PatternLine &heading = patternFor(m.headings, layout, "heading", m.folder);
    const PatternLine &section = patternFor(m.sections, layout, "section", m.folder);
    const QByteArray headingPattern = readSource(m, heading.place, heading.file);
    const QByteArray sectionPattern = readSource(m, section.place, section.file);
    QStringList flagsUsed;
    for (const FolderLine &line : m.folders) {
        if (line.category == -1)
            continue;
        // Heading and section documents report failures at their pattern lines, since no manifest
        // line names them.
        Folder &folder = folderAt(heading.place, line.path);
        // The PDF outline points at the bookmarks of the headings and sections.
        const int category = line.category - ReportCatalogue::FirstSystemCategory;
        const bool trec = family == ReportCatalogue::Family::Trec7A;
        // The heading goes in at NodeIndex 0, titled with the folder's description; its pattern
        // gets no detail lines, so a @DETAIL@ line in it is dropped.
        add(heading.place, folder,
            {0,
             folder.desc,
             fill(headingPattern,
                  {{"TITLE", folder.desc}, {"BOOKMARK", PdfCreation::categoryBookmark(category)}}, {}),
             {},
             {}});
        // The catalogue decides which sections this layout has in the category; section i is
        // stored at NodeIndex i + 1, so a category with three sections holds the heading at 0 and
        // the sections at 1, 2 and 3.
        const QList<ReportCatalogue::Section> sections = ReportCatalogue::sections(layout, line.category);
        for (qsizetype i = 0; i < sections.size(); ++i) {
            const ReportCatalogue::Section &s = sections.at(i);
            QStringList details;
            // Detail lines keep their manifest order and go to every section of this layout whose
            // flag field matches.
            for (const DetailLine &detail : m.details) {
                if (detail.flagField == s.flagField && detail.layouts.contains(layout))
                    details.append(detail.text);
            }
            const QString title = withoutNumber(s.text);
            // The section pattern's names are filled with the title without its numbering, the
            // flag and comment field names, and a bookmark that also depends on whether the layout
            // belongs to the Trec7A family.
            const QHash<QByteArray, QString> values = {
                {"TITLE", title},
                {"FLAG", s.flagField},
                {"COMMENT", s.commentField},
                {"BOOKMARK", PdfCreation::sectionBookmark(trec, category, int(i))}};
            add(section.place, folder,
                {int(i) + 1, title, fill(sectionPattern, values, details), s.flagField, s.commentField});
            // Collected so that the loop below can refuse a detail whose flag field no section of
            // this layout has.
            flagsUsed.append(s.flagField);
        }
    }
    for (const DetailLine &detail : m.details) {
        // A detail line that includes this layout must reach one of its sections; otherwise the
        // build stops at the detail's line.
        if (detail.layouts.contains(layout) && !flagsUsed.contains(detail.flagField))
            detail.place.fail(QStringLiteral("%1 has no section %2")
                                  .arg(ReportCatalogue::layoutCode(layout), detail.flagField));
    }
    return folders;
}

int width(const XbTable &table, const char *field)
{
    // Gives the width as defined in the newly created table, so codes are formatted to the
    // schema's widths.
    return table.definedSize(table.field(QLatin1String(field)));
}

XbTable &openNew(XbTable &table, const TableSchema &schema, const QString &folder)
{
    // The schema's files are created first and then opened exclusively; each layout's pair is made
    // fresh in the temporary folder.
    TableSchemas::create(schema, folder);
    table.setFolder(folder);
    table.setTableName(schema.fileName);
    table.setExclusive(true);
    table.open();
    return table;
}

// The two tables of one layout.  Folder and document codes count from 1 in
// manifest order; a folder's parent is found by its path.
void writeLayout(const QList<Folder> &folders, Layout layout, const QString &outputFolder)
{
    const QString code = ReportCatalogue::layoutCode(layout);
    XbTable sections;
    openNew(sections, TableSchemas::reportSections(code), outputFolder);
    XbTable headings;
    openNew(headings, TableSchemas::reportHeadings(code), outputFolder);
    const int codeWidth = width(sections, "Code");
    const int indexWidth = width(sections, "NodeIndex");
    const int documentCodeWidth = width(headings, "Code");
    const int documentIndexWidth = width(headings, "NodeIndex");
    const int heading = headings.field(QStringLiteral("Heading"));

    // Maps each folder's path to the code it was given; readManifest() puts every parent before
    // its children, so a parent's code is already here when its child is written.
    QHash<Path, QString> codes;
    qint64 nextDocument = 1;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const Folder &f = folders.at(i);
        // Folder codes are positions in manifest order counted from 1: folders "1", "1/1" and "2"
        // get codes 1, 2 and 3, and "1/1" takes ParentCode 1.
        const QString folderCode = PreparedFolders::FormatIndex(i + 1, codeWidth);
        codes.insert(f.path, folderCode);
        // A top-level folder's ParentCode is a run of zeros as wide as the Code field.
        const QString parent = f.path.size() == 1 ? QString(codeWidth, QLatin1Char('0'))
                                                  : codes.value(f.path.mid(0, f.path.size() - 1));
        XbRecordEdit record(sections, XbRecordEdit::NewRecord);
        sections.setText(QStringLiteral("ParentCode"), parent);
        // The NodeIndex is the last number of the path, the folder's place under its parent.
        sections.setText(QStringLiteral("NodeIndex"),
                         PreparedFolders::FormatIndex(f.path.last(), indexWidth));
        sections.setText(QStringLiteral("Code"), folderCode);
        sections.setText(QStringLiteral("Desc"), f.desc);
        // Template folders are read-only, take no additions and have zero margins.
        sections.setLogical(sections.field(QStringLiteral("ReadOnly")), true);
        sections.setLogical(sections.field(QStringLiteral("AllowAdds")), false);
        sections.setInteger(sections.field(QStringLiteral("LMargin")), 0);
        sections.setInteger(sections.field(QStringLiteral("RMargin")), 0);
        record.commit();

        for (const Document &d : f.documents) {
            XbRecordEdit entry(headings, XbRecordEdit::NewRecord);
            headings.setText(QStringLiteral("FolderCode"), folderCode);
            headings.setText(QStringLiteral("NodeIndex"),
                             PreparedFolders::FormatIndex(d.index, documentIndexWidth));
            // Document codes run from 1 across all folders of the layout, not per folder.
            headings.setText(QStringLiteral("Code"),
                             PreparedFolders::FormatIndex(nextDocument++, documentCodeWidth));
            headings.setText(QStringLiteral("Desc"), d.desc);
            headings.setLogical(headings.field(QStringLiteral("ReadOnly")), true);
            // The RTF stored in the Heading memo is the same byte array that check() loaded.
            headings.setMemo(heading, d.rtf);
            headings.setText(QStringLiteral("CmtField"), d.commentField);
            headings.setText(QStringLiteral("FlgField"), d.flagField);
            entry.commit();
        }
    }
    sections.close();
    headings.close();
}

// Copies the finished files over the old ones.
void install(const QString &from, const QString &to)
{
    // The output folder is created when it is missing.
    if (!QDir().mkpath(to))
        throw CorvaneError(CorvaneError::IoError, to, QStringLiteral("cannot make the folder"));
    const QStringList files = QDir(from).entryList(QDir::Files, QDir::Name);
    for (const QString &name : files) {
        const QString target = QDir(to).filePath(name);
        // An old file is removed first because QFile::copy() does not overwrite an existing file;
        // files in the output folder that the build did not make are left alone.
        if (QFile::exists(target) && !QFile::remove(target))
            throw CorvaneError(CorvaneError::IoError, target, QStringLiteral("cannot replace the file"));
        if (!QFile::copy(QDir(from).filePath(name), target))
            throw CorvaneError(CorvaneError::IoError, target, QStringLiteral("cannot write the file"));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The documents are read as rich text, which needs a GUI application;
    // the offscreen platform needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: cpi_maketemplates OUTPUT SOURCES\n");
        // Exit code 2 marks wrong usage; 1 marks a failed build.
        return 2;
    }
    // The temporary folder and the tables in it are removed when work goes out of scope.
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "cpi_maketemplates: no temporary folder\n");
        return 1;
    }
    try {
        // The manifest is read once, then each layout is built completely in the temporary folder;
        // install() runs only after every layout has succeeded, so a failure during the build
        // leaves the output folder untouched.
        const Manifest manifest = readManifest(args.at(2));
        for (const Layout layout : allLayouts())
            writeLayout(layoutFolders(manifest, layout), layout, work.path());
        install(work.path(), args.at(1));
    } catch (const CorvaneError &e) {
        std::fprintf(stderr, "cpi_maketemplates: %s\n", e.what());
        return 1;
    }
    return 0;
}
