// The template tables the build puts into Templates/ beside the executable,
// one pair per layout, read the way report assembly reads them: folders by
// parent code and NodeIndex through PARINDESC, documents by folder code and
// NodeIndex through FLDINDESC.  A missing address would leave a part of
// every printed report blank without any message, so each one is walked.

#include "PreparedFolders.h"
#include "ReportCatalogue.h"
#include "RichDocument.h"
#include "RichTextFormat.h"
#include "TableSchemas.h"
#include "TestSupport.h"
#include "XbTable.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

using ReportCatalogue::Layout;

const QString TemplatesDir = QStringLiteral(CPI_BIN_DIR "/Templates");

// What the systems pages of a layout print above the check-box rows: the
// legend and column heads must name the boxes of the layout's row, in order.
struct LayoutCase
{
    Layout layout;
    QStringList legend;
    QStringList columns;
};

const QStringList TrecLegend = {QStringLiteral("I=Inspected"), QStringLiteral("NI=Not Inspected"),
                                QStringLiteral("NP=Not Present"), QStringLiteral("D=Deficient")};
const QStringList FiveBoxLegend = {QStringLiteral("I=Inspected"), QStringLiteral("NI=Not Inspected"),
                                   QStringLiteral("NP=Not Present"), QStringLiteral("M=Monitor"),
                                   QStringLiteral("D=Deficient")};
const QStringList TrecColumns = {QStringLiteral("I"), QStringLiteral("NI"), QStringLiteral("NP"),
                                 QStringLiteral("D")};
const QStringList FiveBoxColumns = {QStringLiteral("I"), QStringLiteral("NI"), QStringLiteral("NP"),
                                    QStringLiteral("M"), QStringLiteral("D")};

const LayoutCase Layouts[] = {
    {Layout::XX, FiveBoxLegend, FiveBoxColumns},
    {Layout::TX, TrecLegend, TrecColumns},
    {Layout::OK, FiveBoxLegend, FiveBoxColumns},
    {Layout::AZ, FiveBoxLegend, FiveBoxColumns},
    {Layout::CAN,
     {QStringLiteral("I=Inspected"), QStringLiteral("NP=Not Present"),
      QStringLiteral("AF=Appears Functional"), QStringLiteral("M=Monitor"),
      QStringLiteral("MIN=Minor Repair"), QStringLiteral("MAJ=Major Repair")},
     {QStringLiteral("I"), QStringLiteral("NP"), QStringLiteral("AF"), QStringLiteral("M"),
      QStringLiteral("MIN"), QStringLiteral("MAJ")}},
    {Layout::TX7A1, TrecLegend, TrecColumns},
    {Layout::TX72, TrecLegend, TrecColumns},
};

std::ostream &operator<<(std::ostream &os, const LayoutCase &c)
{
    return os << ReportCatalogue::layoutCode(c.layout).toStdString();
}

// The documents of the template root and the tokens each must and must not
// hold.  202 and 203 serve inspectors without a supervising inspector.
struct RootDocument
{
    int index;
    QStringList tokens;
    QStringList absent;
};

const RootDocument RootDocuments[] = {
    {0,
     {QStringLiteral("<$CLIENT>"), QStringLiteral("<$PROPADDR>"), QStringLiteral("<$INSPNAME>"),
      QStringLiteral("<$INSPECTIONDETAILS>"), QStringLiteral("<$DISCLAIMER>"),
      QStringLiteral("<!AddInfoCmt>")},
     {}},
    {100, {}, {QStringLiteral("<")}},
    {200, {QStringLiteral("<$INSPNAME>"), QStringLiteral("<$SPINSPNAME>")}, {}},
    {201, {QStringLiteral("<$INSPNAME>"), QStringLiteral("<$SPINSPNAME>")}, {}},
    {202, {QStringLiteral("<$INSPNAME>")}, {QStringLiteral("$SPINSP"), QStringLiteral("$SPILICORCERT")}},
    {203, {QStringLiteral("<$INSPNAME>")}, {QStringLiteral("$SPINSP"), QStringLiteral("$SPILICORCERT")}},
    {1000, {QStringLiteral("<!CoverPage>")}, {}},
    {1001, {QStringLiteral("<!CoverPage>")}, {}},
    {9000, {QStringLiteral("<!AddPages>")}, {}},
};

// The instructions of the fields in a part ("PAGE", "NUMPAGES").
QStringList fieldInstructions(const QTextDocument *part)
{
    QStringList out;
    for (QTextBlock b = part->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.intProperty(RichText::FieldMarker) == RichText::FieldStart)
                out.append(f.stringProperty(RichText::FieldInstruction));
        }
    }
    return out;
}

class ReportTemplates : public ::testing::TestWithParam<LayoutCase>
{
protected:
    void SetUp() override
    {
        const QString code = ReportCatalogue::layoutCode(GetParam().layout);
        for (XbTable *t : {&folders, &documents}) {
            t->setFolder(TemplatesDir);
            t->setExclusive(false);
        }
        folders.setTableName(TableSchemas::reportSections(code).fileName);
        documents.setTableName(TableSchemas::reportHeadings(code).fileName);
        folders.open();
        documents.open();
        folders.setIndexTag(QStringLiteral("PARINDESC"));
        documents.setIndexTag(QStringLiteral("FLDINDESC"));
        codeWidth = folders.definedSize(folders.field(QStringLiteral("Code")));
    }

    QString index(XbTable &t, int n) const
    {
        return PreparedFolders::FormatIndex(n, t.definedSize(t.field(QStringLiteral("NodeIndex"))));
    }

    // The code of child `n` of `parent`; empty when there is none.
    QString child(const QString &parent, int n)
    {
        if (!folders.findKey(QVariantList {parent, index(folders, n)}))
            return QString();
        return folders.text(QStringLiteral("Code"), XbTable::TrimTrailingBlanks);
    }

    // Positions the document table on document `n` of `folder`.
    bool findDocument(const QString &folder, int n)
    {
        return documents.findKey(QVariantList {folder, index(documents, n)});
    }

    // Loads the current document, failing the test on any damage.
    void load(RichDocument *into)
    {
        const QByteArray rtf = documents.memo(documents.field(QStringLiteral("Heading")));
        ASSERT_FALSE(rtf.isEmpty());
        const QStringList damage = into->loadRtf(rtf);
        ASSERT_TRUE(damage.isEmpty()) << qPrintable(damage.join(QLatin1Char('\n')));
    }

    XbTable folders;
    XbTable documents;
    int codeWidth = 0;
};

// Both tables are sound by our check and by the other engine's, with the
// companions named as other engines look for them.
TEST_P(ReportTemplates, TablesAreSoundForBothEngines)
{
    EXPECT_EQ(folders.verify(), QStringList());
    EXPECT_EQ(documents.verify(), QStringList());
    folders.close();
    documents.close();
    CPI_REQUIRE(!TestSupport::peerTool(QStringLiteral("dumpfx")).isEmpty(),
                "the other engine's checker in ../shared/peer/xbase");
    const QString code = ReportCatalogue::layoutCode(GetParam().layout);
    for (const TableSchema &schema :
         {TableSchemas::reportSections(code), TableSchemas::reportHeadings(code)}) {
        const TestSupport::PeerCheck check =
            TestSupport::peerCheck(QDir(TemplatesDir).filePath(schema.fileName));
        EXPECT_EQ(check.exitCode, 0) << qPrintable(check.output);
    }
}

// Every document assembly looks for is where it looks, holds the tokens it
// is there for, and reads without damage; the systems pages' header names
// the property and the layout's boxes, their footer counts the pages.
TEST_P(ReportTemplates, EveryAddressOfAssemblyHoldsItsDocument)
{
    const QString top = child(QString(codeWidth, QLatin1Char('0')), 10);
    ASSERT_FALSE(top.isEmpty());
    const QString root = child(top, 0);
    ASSERT_FALSE(root.isEmpty());
    for (const RootDocument &expected : RootDocuments) {
        SCOPED_TRACE(expected.index);
        ASSERT_TRUE(findDocument(root, expected.index));
        RichDocument document;
        ASSERT_NO_FATAL_FAILURE(load(&document));
        const QString text = document.plainText();
        for (const QString &token : expected.tokens)
            EXPECT_TRUE(text.contains(token)) << qPrintable(token);
        for (const QString &token : expected.absent)
            EXPECT_FALSE(text.contains(token)) << qPrintable(token);
    }

    const QString systems = child(root, 0);
    ASSERT_FALSE(systems.isEmpty());
    ASSERT_TRUE(findDocument(systems, 0));
    RichDocument page;
    ASSERT_NO_FATAL_FAILURE(load(&page));
    const QString header = page.plainText(RichDocument::Header);
    EXPECT_TRUE(header.contains(QStringLiteral("<$PROPADDR>")));
    // The legend's entries stand apart by runs of blanks; the column heads
    // are the header's last line, one per tab.
    const QStringList lines = header.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.at(lines.size() - 2).trimmed().split(QRegularExpression(QStringLiteral("\\s{2,}"))),
              GetParam().legend);
    EXPECT_EQ(lines.last().simplified().split(QLatin1Char(' ')), GetParam().columns);
    EXPECT_EQ(fieldInstructions(page.part(RichDocument::Footer)),
              QStringList({QStringLiteral("PAGE"), QStringLiteral("NUMPAGES")}));
}

// Each category folder holds its heading and one template per section of
// the layout's list, in order, naming the section's flag and comment; a
// heading keeps with what follows it.
TEST_P(ReportTemplates, EverySectionHasItsTemplateInOrder)
{
    const Layout layout = GetParam().layout;
    const QString systems = child(child(child(QString(codeWidth, QLatin1Char('0')), 10), 0), 0);
    ASSERT_FALSE(systems.isEmpty());
    for (int c = 0; c < 6; ++c) {
        const int category = ReportCatalogue::FirstSystemCategory + c;
        SCOPED_TRACE(category);
        const QString folder = child(systems, c);
        ASSERT_FALSE(folder.isEmpty());
        ASSERT_TRUE(findDocument(folder, 0));
        RichDocument heading;
        ASSERT_NO_FATAL_FAILURE(load(&heading));
        EXPECT_TRUE(heading.plainText().startsWith(QStringLiteral("<$NEXTCAT>. ")));
        const QTextBlockFormat first = heading.body()->begin().blockFormat();
        EXPECT_TRUE(first.boolProperty(RichText::KeepWithNext));
        EXPECT_TRUE(first.boolProperty(RichText::KeepLinesTogether));

        const QList<ReportCatalogue::Section> sections = ReportCatalogue::sections(layout, category);
        for (qsizetype i = 0; i < sections.size(); ++i) {
            const ReportCatalogue::Section &s = sections.at(i);
            SCOPED_TRACE(s.flagField.toStdString());
            ASSERT_TRUE(findDocument(folder, int(i) + 1));
            EXPECT_EQ(documents.text(QStringLiteral("FlgField"), XbTable::TrimTrailingBlanks), s.flagField);
            EXPECT_EQ(documents.text(QStringLiteral("CmtField"), XbTable::TrimTrailingBlanks),
                      s.commentField);
            RichDocument section;
            ASSERT_NO_FATAL_FAILURE(load(&section));
            const QString text = section.plainText();
            const QString title = s.text.mid(s.text.indexOf(QLatin1String(". ")) + 2);
            EXPECT_TRUE(text.contains(QLatin1Char('<') + s.flagField + QLatin1Char('>')));
            EXPECT_TRUE(text.contains(QStringLiteral("<$NEXTSECT>. ") + title)) << qPrintable(text);
            EXPECT_TRUE(text.contains(QStringLiteral("<!") + s.commentField + QLatin1Char('>')));
        }
        EXPECT_FALSE(findDocument(folder, int(sections.size()) + 1)) << "a template beyond the section list";
    }
    EXPECT_TRUE(child(systems, 6).isEmpty());
}

// No document anywhere in the table is damaged: the walk above reaches
// only the documents assembly asks for.
TEST_P(ReportTemplates, EveryStoredDocumentReadsWithoutDamage)
{
    documents.setIndexTag(QString());
    int count = 0;
    for (documents.first(); !documents.isEof(); documents.next()) {
        SCOPED_TRACE(documents.text(QStringLiteral("Desc")).toStdString());
        RichDocument document;
        ASSERT_NO_FATAL_FAILURE(load(&document));
        ++count;
    }
    EXPECT_GT(count, 0);
}

std::string caseName(const ::testing::TestParamInfo<LayoutCase> &param)
{
    return ReportCatalogue::layoutCode(param.param.layout).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReportTemplates, ::testing::ValuesIn(Layouts), caseName);

// The picture shown for a missing image file sits beside the executable
// and decodes.
TEST(BrokenLinkPicture, IsInstalledAndReadable)
{
    const QImage picture(QStringLiteral(CPI_BIN_DIR "/BrokenLink.bmp"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 16);
    EXPECT_GE(picture.height(), 16);
}

} // namespace

namespace {

// A mistake in the template sources must stop the build with a message
// that names it, and leave the output folder as it was, instead of
// installing tables in which a part of every report is silently blank.
struct SourceMistake
{
    const char *name;
    const char *replace; // a manifest line to change, empty to append
    const char *with;
    const char *message;
};

const SourceMistake SourceMistakes[] = {
    {"TwoDocumentsAtOneAddress", "", "document 10/0 0 | Again | rtf/cover.rtf | XX",
     "two documents at 10/0 0 for XX"},
    {"UnknownLayout", "", "document 10/0 5 | Extra | rtf/cover.rtf | NY", "no layout \"NY\""},
    {"DetailOfAMissingSection", "", "detail FireFlg | Extinguishers: | TX7A1",
     "TX7A1 has no section FireFlg"},
    {"FolderBeforeItsParent", "", "folder 10/3/1 | Orphan", "folder 10/3/1 comes before its parent"},
    {"DamagedDocument", "", "document 10/0 5 | Broken | rtf/broken.rtf", "open group"},
    {"UnfilledPatternName", "section rtf/section.rtf", "section rtf/misspelt.rtf", "left unfilled"},
    {"LayoutWithoutHeading", "heading rtf/heading.rtf", "heading rtf/heading.rtf | XX",
     "no heading pattern for TX"},
};

std::ostream &operator<<(std::ostream &os, const SourceMistake &m)
{
    return os << m.name;
}

bool copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TemplateSourceMistakes : public ::testing::TestWithParam<SourceMistake>
{
};

TEST_P(TemplateSourceMistakes, StopTheBuildAndInstallNothing)
{
    const SourceMistake &m = GetParam();
    QTemporaryDir dir;
    const QString sources = dir.filePath(QStringLiteral("sources"));
    const QString output = dir.filePath(QStringLiteral("Templates"));
    ASSERT_TRUE(copyFolder(QStringLiteral(CPI_TEMPLATE_SOURCES), sources));
    ASSERT_NO_FATAL_FAILURE(
        writeFile(sources + QStringLiteral("/rtf/broken.rtf"), "{\\rtf1\\ansi \\pard text\\par"));
    QFile section(sources + QStringLiteral("/rtf/section.rtf"));
    ASSERT_TRUE(section.open(QIODevice::ReadOnly));
    ASSERT_NO_FATAL_FAILURE(writeFile(sources + QStringLiteral("/rtf/misspelt.rtf"),
                                      section.readAll().replace("@TITLE@", "@TITEL@")));

    QFile manifest(sources + QStringLiteral("/manifest.txt"));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    QByteArray text = manifest.readAll();
    manifest.close();
    if (*m.replace) {
        ASSERT_TRUE(text.contains(m.replace));
        text.replace(m.replace, m.with);
    } else {
        text += QByteArray(m.with) + '\n';
    }
    ASSERT_NO_FATAL_FAILURE(writeFile(manifest.fileName(), text));

    QProcess compiler;
    compiler.setProcessChannelMode(QProcess::MergedChannels);
    compiler.start(QStringLiteral(CPI_MAKETEMPLATES), {output, sources});
    ASSERT_TRUE(compiler.waitForFinished(120000));
    const QString said = QString::fromLocal8Bit(compiler.readAll());
    EXPECT_EQ(compiler.exitCode(), 1) << qPrintable(said);
    EXPECT_TRUE(said.contains(QLatin1String(m.message))) << qPrintable(said);
    EXPECT_FALSE(QFileInfo::exists(output));
}

std::string mistakeName(const ::testing::TestParamInfo<SourceMistake> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Sources, TemplateSourceMistakes, ::testing::ValuesIn(SourceMistakes), mistakeName);
