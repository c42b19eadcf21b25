// The user's guide as the build installs it: every help topic the windows
// open has its anchor, the PDF shows every heading in order (read back by
// pdftotext) and the RTF reads back through our reader with the same
// headings and bookmarks.  Below, the conversion's own rules on small
// guides.

#include "CorvaneError.h"
#include "GuideBuilder.h"
#include "RichDocument.h"
#include "RichTextFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// GuideSource is the guide's HTML source, which is read for ids, links, headings and picture
// names. InstalledDir is the folder where the tests look for the installed PDF, RTF and pictures.
// Both paths come from build macros.
const QString GuideSource = QStringLiteral(CPI_GUIDE_SOURCE);
const QString InstalledDir = QStringLiteral(CPI_BIN_DIR);

// The topics the Help buttons and commands open: one per window, named
// after its form, and the older topic names kept as aliases.
const char *const HelpTopics[] = {
    "Contents",
    "CompanyInformation",
    "CompanyInfo",
    "Splash",
    "InspManage",
    "InspectorInfo",
    "InspectorInformation",
    "PropInspMain",
    "ReportFolders",
    "InspectionReports",
    "NewReport",
    "CreatingYourFirstReport",
    "CloneReport",
    "CloningAReport",
    "ReportLockedPrompt",
    "EditInspService",
    "TaxRate",
    "EditRealtor",
    "EditAgent",
    "PreparedComments",
    "PrintComments",
    "QRMain",
    "Printing",
    "PropInspRptPreview",
    "PrintOptions",
    "Print___",
    "CreatePDF",
    "PDFAdvanced",
    "Preferences",
    "PulldownManager",
    "PromptPulldownItem",
    "DatabaseManager",
    "PackDB",
    "PackRepair",
    "BackupDB",
    "Backup",
    "RestoreDB",
    "Restore",
    "MergeDB",
    "Merge",
    "MergeV2DB",
    "Duplicate",
    "DupComment",
    "DupImage",
    "DupWDIReport",
    "ExportFields",
    "Export",
    "ExportDB",
    "ExportCurrentReport___",
    "ConfirmExport",
    "ImportDB",
    "ImportExportedReports___",
    "LoadWDIPrompt",
    "ImagesReminder",
    "HelpMenu",
};

// A file that cannot be opened gives an empty string rather than an error, so a missing guide
// shows up as empty text. The first test asserts on exactly that. The bytes are decoded as UTF-8.
QString readText(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Collects capture group 1 of every non-overlapping match, in order and with duplicates kept, so
// the caller can count repeats. For example, the id pattern run on `<h2 id="A"><a id="B">` gives
// ["A", "B"].
QStringList matches(const QString &text, const QString &pattern)
{
    QStringList found;
    auto it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        found.append(it.next().captured(1));
    return found;
}

// The headings as Qt's own HTML reader sees the source, apart from the
// conversion under test.
QStringList sourceHeadings()
{
    // Only heading levels 1 to 3 count. Each heading's text is simplified so that runs of
    // whitespace compare equal to the simplified pdftotext output and to the RTF paragraphs.
    QTextDocument document;
    document.setHtml(readText(GuideSource));
    QStringList headings;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() >= 1 && block.blockFormat().headingLevel() <= 3)
            headings.append(block.text().simplified());
    }
    return headings;
}

// Where each text stands in `in`, each looked for after the one before;
// -1 for a text not found in that order.
QList<qsizetype> positionsInOrder(const QString &in, const QStringList &texts)
{
    // A text that is not found does not move `from`, so later texts are still searched after the
    // last one found. For example, in "abcab", the list ["b", "a", "b"] gives 1, 3 and 4, while
    // ["b", "a", "a"] gives 1, 3 and -1.
    QList<qsizetype> positions;
    qsizetype from = 0;
    for (const QString &text : texts) {
        const qsizetype at = in.indexOf(text, from);
        positions.append(at);
        if (at >= 0)
            from = at + text.size();
    }
    return positions;
}

// A bookmark can sit on the block format or on any fragment's character format. Both places are
// gathered, the block's own bookmarks first.
QStringList blockBookmarks(const QTextBlock &block)
{
    QStringList names = block.blockFormat().property(RichText::BlockBookmarks).toStringList();
    for (auto it = block.begin(); !it.atEnd(); ++it)
        names += it.fragment().charFormat().property(RichText::BookmarkNames).toStringList();
    return names;
}

// Returns the first block in document order that carries the name. If none does, it returns an
// invalid block whose text() is empty, so the callers' comparisons fail instead of crashing.
QTextBlock blockWithBookmark(const QTextDocument *document, const QString &name)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (blockBookmarks(block).contains(name))
            return block;
    }
    return {};
}

} // namespace

TEST(UserGuide, EveryHelpTopicHasItsAnchorAndEveryLinkAndPictureResolves)
{
    const QString html = readText(GuideSource);
    ASSERT_FALSE(html.isEmpty()) << GuideSource.toStdString();
    // The leading `\s` keeps attributes such as data-id out of the match, and `+` leaves empty ids
    // uncaptured. A set smaller than the list means some id appears twice.
    const QStringList ids = matches(html, QStringLiteral(R"re(\sid="([^"]+)")re"));
    const QSet<QString> idSet(ids.begin(), ids.end());
    EXPECT_EQ(idSet.size(), ids.size()) << "an id is given twice";
    for (const char *topic : HelpTopics)
        EXPECT_TRUE(idSet.contains(QLatin1String(topic))) << topic;

    // Because `*` accepts an empty fragment and no id is empty, a bare href="#" fails this check.
    for (const QString &target : matches(html, QStringLiteral(R"re(href="#([^"]*)")re")))
        EXPECT_TRUE(idSet.contains(target)) << "link to #" << target.toStdString();

    // The pictures are installed beside the guide and kept small.
    const QStringList pictures = matches(html, QStringLiteral(R"re(<img\s[^>]*src="([^"]+)")re"));
    EXPECT_FALSE(pictures.isEmpty());
    for (const QString &picture : pictures) {
        // The installed copy must exist and decode as an image. The size limit of 100 KiB is
        // checked on the copy beside the source.
        const QFileInfo installed(QDir(InstalledDir).filePath(picture));
        EXPECT_TRUE(installed.isFile()) << installed.filePath().toStdString();
        EXPECT_FALSE(QImage(installed.filePath()).isNull()) << installed.filePath().toStdString();
        EXPECT_LT(QFileInfo(QFileInfo(GuideSource).dir().filePath(picture)).size(), 100 * 1024)
            << picture.toStdString();
    }
}

TEST(UserGuide, PdfShowsEveryHeadingInOrder)
{
    // findExecutable searches the PATH and returns an empty string when pdftotext is absent, which
    // CPI_REQUIRE checks.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    CPI_REQUIRE(!pdftotext.isEmpty(), "pdftotext");
    const QString pdf = QDir(InstalledDir).filePath(QStringLiteral("CorvanePI3UG.PDF"));
    ASSERT_TRUE(QFileInfo(pdf).isFile()) << pdf.toStdString();

    QProcess reader;
    // Passing "-" as the output file sends the text to standard output. The test waits at most 60
    // seconds for it.
    reader.start(pdftotext, {pdf, QStringLiteral("-")});
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    // Simplifying turns line breaks into single spaces, so a heading wrapped over two lines of the
    // PDF still matches as one run.
    const QString text = QString::fromUtf8(reader.readAllStandardOutput()).simplified();

    const QStringList headings = sourceHeadings();
    // Requiring more than 40 headings keeps an empty or unparsed source from passing the order
    // check with nothing to check.
    ASSERT_GT(headings.size(), 40);
    const QList<qsizetype> found = positionsInOrder(text, headings);
    for (qsizetype i = 0; i < headings.size(); ++i)
        EXPECT_GE(found[i], 0) << "heading not found in order: " << headings[i].toStdString();
    // This checks one body sentence in addition to the headings, so the PDF's running text is
    // looked at too.
    EXPECT_TRUE(text.contains(QStringLiteral("PDF file creation has completed successfully.")));
}

TEST(UserGuide, RtfReadsBackWithTheHeadingsAndBookmarks)
{
    RichDocument document;
    const QStringList problems =
        document.loadRtfFile(QDir(InstalledDir).filePath(QStringLiteral("CorvanePI3UG.rtf")));
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();

    // Whole paragraphs are compared rather than substrings, so a heading must be a paragraph of
    // its own. Because `from` becomes at + 1, two equal headings need two such paragraphs.
    QStringList paragraphs;
    for (QTextBlock block = document.body()->begin(); block.isValid(); block = block.next())
        paragraphs.append(block.text().simplified());
    QStringList inOrder;
    const QStringList headings = sourceHeadings();
    qsizetype from = 0;
    for (const QString &heading : headings) {
        const qsizetype at = paragraphs.indexOf(heading, from);
        EXPECT_GE(at, 0) << "heading not a paragraph in order: " << heading.toStdString();
        if (at >= 0) {
            inOrder.append(heading);
            from = at + 1;
        }
    }
    // This repeats the per-heading result as a single list comparison that fails if any heading
    // was skipped.
    EXPECT_EQ(inOrder, headings);

    // A help topic lands on its heading (or the paragraph it names), and
    // the pictures came along.
    const QStringList bookmarks = document.bookmarks();
    for (const char *topic : HelpTopics)
        EXPECT_TRUE(bookmarks.contains(QLatin1String(topic))) << topic;
    // Each topic's bookmark must sit on the block holding that heading's text. PackDB and
    // PackRepair both land on the same heading.
    const struct
    {
        const char *topic;
        const char *heading;
    } atHeadings[] = {
        {"CompanyInformation", "Company Information"},  {"PackRepair", "Pack and Repair Database Tables"},
        {"PackDB", "Pack and Repair Database Tables"},  {"QRMain", "9. Producing the report"},
        {"CreatePDF", "Create Adobe Acrobat PDF File"}, {"DatabaseManager", "12. The Database Manager"},
    };
    for (const auto &row : atHeadings) {
        const QTextBlock block = blockWithBookmark(document.body(), QLatin1String(row.topic));
        EXPECT_EQ(block.text().simplified(), QLatin1String(row.heading)) << row.topic;
    }
    // The number of fragments carrying picture data must equal the number of "<img" tags in the
    // source, so each picture is embedded exactly once.
    int pictures = 0;
    for (QTextBlock block = document.body()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            pictures += it.fragment().charFormat().hasProperty(RichText::PictureData) ? 1 : 0;
    }
    EXPECT_EQ(pictures, matches(readText(GuideSource), QStringLiteral("(<img)")).size());
}

// The conversion's rules on guides of a few lines.
class GuideConversion : public ::testing::Test
{
protected:
    // An ASSERT failing here stops the test before its body runs. The wide PNG, at 1600 px, is
    // made wider than the text, while the 120 px JPEG is not.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QImage wide(1600, 100, QImage::Format_RGB32);
        wide.fill(Qt::darkBlue);
        ASSERT_TRUE(wide.save(folder.filePath(QStringLiteral("wide.png"))));
        QImage small(120, 60, QImage::Format_RGB32);
        small.fill(Qt::darkGreen);
        ASSERT_TRUE(small.save(folder.filePath(QStringLiteral("small.jpg")), "JPEG"));
    }

    // The temporary folder is the base for resolving picture paths. "test.html" is the file name
    // that load errors are expected to mention.
    QList<GuideBuilder::Heading> load(const QString &html)
    {
        return GuideBuilder::load(&document, html, folder.path(), QStringLiteral("test.html"));
    }

    QTemporaryDir folder;
    RichDocument document;
};

TEST_F(GuideConversion, IdsBecomeBookmarksWhereTheirElementsStart)
{
    const auto headings =
        load(QStringLiteral("<h1>Title</h1>"
                            "<h2 id=\"PackDB\"><a id=\"PackRepair\"></a>Pack and Repair</h2>"
                            "<p>Some <span id=\"Inner\">inner</span> text.</p>"
                            "<h3>Options</h3><p>Last<a id=\"AtTheEnd\"></a></p>"));
    ASSERT_EQ(headings.size(), 3);
    EXPECT_EQ(headings[0].text, QStringLiteral("Title"));
    EXPECT_EQ(headings[1].bookmark, QStringLiteral("PackDB"));
    EXPECT_EQ(headings[1].level, 2);
    EXPECT_EQ(headings[2].level, 3);
    // Headings without an id get a name of their own, for the outline.
    EXPECT_FALSE(headings[0].bookmark.isEmpty());
    EXPECT_NE(headings[0].bookmark, headings[2].bookmark);

    const QTextDocument *body = document.body();
    EXPECT_EQ(blockWithBookmark(body, QStringLiteral("PackRepair")).text(),
              QStringLiteral("Pack and Repair"));
    EXPECT_EQ(blockWithBookmark(body, QStringLiteral("PackDB")).text(), QStringLiteral("Pack and Repair"));
    EXPECT_EQ(blockWithBookmark(body, QStringLiteral("AtTheEnd")).text(), QStringLiteral("Last"));
    // No U+E000 character may be left behind in the plain text, and the span's text must read on
    // without a break.
    EXPECT_FALSE(document.plainText().contains(QChar(0xE000)));
    EXPECT_TRUE(document.plainText().contains(QStringLiteral("Some inner text.")));

    // Headings keep with what follows them.
    EXPECT_TRUE(RichText::keepWithNext(blockWithBookmark(body, QStringLiteral("PackDB")).blockFormat()));
}

TEST_F(GuideConversion, PicturesAreEmbeddedAndFitTheText)
{
    load(QStringLiteral("<p><img src=\"wide.png\"></p><p><img src=\"small.jpg\"></p>"));
    QList<QTextImageFormat> pictures;
    for (QTextBlock block = document.body()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                pictures.append(it.fragment().charFormat().toImageFormat());
        }
    }
    ASSERT_EQ(pictures.size(), 2);
    // Goal widths are pixels times 15: 1600 × 15 = 24000 and 120 × 15 = 1800. The shown width is
    // goal × scale / 100, using integer division, and must not exceed the paper width less two
    // margins. A scale below 100 is expected only for the wide picture.
    const int textWidth = GuideBuilder::PaperWidth - 2 * GuideBuilder::Margin;
    const struct
    {
        int type;
        int goalWidth;
        bool scaled;
    } expected[] = {{RichText::PngPicture, 1600 * 15, true}, {RichText::JpegPicture, 120 * 15, false}};
    for (int i = 0; i < 2; ++i) {
        const QTextImageFormat &format = pictures[i];
        EXPECT_FALSE(format.property(RichText::PictureData).toByteArray().isEmpty()) << i;
        EXPECT_EQ(format.intProperty(RichText::PictureType), expected[i].type) << i;
        EXPECT_EQ(format.intProperty(RichText::PictureWidthTwips), expected[i].goalWidth) << i;
        const int shown = format.intProperty(RichText::PictureWidthTwips)
            * format.intProperty(RichText::PictureScaleX) / 100;
        EXPECT_LE(shown, textWidth) << i;
        EXPECT_EQ(format.intProperty(RichText::PictureScaleX) < 100, expected[i].scaled) << i;
    }

    // The pictures survive our RTF writer and reader.
    RichDocument again;
    // Writes the document to RTF and reads it into a fresh document, then counts the fragments
    // with picture data again.
    again.loadRtf(document.toRtf());
    int read = 0;
    for (QTextBlock block = again.body()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            read += it.fragment().charFormat().hasProperty(RichText::PictureData) ? 1 : 0;
    }
    EXPECT_EQ(read, 2);
}

TEST_F(GuideConversion, RefusesWhatWouldShipABrokenGuide)
{
    // Each case must throw a CorvaneError whose full message names both the cause and test.html.
    // If load returns normally, ADD_FAILURE records the case and the loop goes on to the next one.
    const struct
    {
        const char *html;
        const char *why;
    } cases[] = {
        {"<p><img src=\"missing.png\"></p>", "missing.png"},
        {"<h2 id=\"Twice\">One</h2><h2 id=\"Twice\">Two</h2>", "Twice"},
        {"<p id=\"\">empty id</p>", "empty"},
    };
    for (const auto &row : cases) {
        try {
            load(QLatin1String(row.html));
            ADD_FAILURE() << "accepted: " << row.html;
        } catch (const CorvaneError &error) {
            EXPECT_TRUE(error.fullMessage().contains(QLatin1String(row.why)))
                << error.fullMessage().toStdString();
            EXPECT_TRUE(error.fullMessage().contains(QStringLiteral("test.html"))) << row.html;
        }
    }
}
