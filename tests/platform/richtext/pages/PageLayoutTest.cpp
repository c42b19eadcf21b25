#include "PageLayout.h"
#include "PageTool.h"
#include "RichDocument.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

/*
    The small documents here have pages that hold exactly twelve lines: the
    paper is 3 inches high with half-inch margins (2880 twips of body) and
    every line is set to exactly 240 twips.  So the page each paragraph
    lands on can be worked out by hand.
*/

namespace {

// tests/data/<relative>
QString testData(const QString &relative)
{
    return QStringLiteral(CPI_TEST_DATA "/") + relative;
}

QByteArray rtf(const QByteArray &body, const QByteArray &extra = QByteArray())
{
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 "
           "Arial;}}\\paperw4320\\paperh4320\\margl720\\margr720\\margt720"
           "\\margb720"
        + extra + "\\pard\\sl-240\\slmult0\\fs20 " + body + "}";
}

QByteArray lines(int from, int to)
{
    QByteArray out;
    for (int i = from; i <= to; ++i)
        out += "\\pard\\sl-240\\slmult0 L" + QByteArray::number(i) + "\\par\n";
    return out;
}

std::unique_ptr<RichDocument> load(const QByteArray &bytes)
{
    auto document = std::make_unique<RichDocument>();
    document->loadRtf(bytes);
    return document;
}

// The first body line of each page.
QStringList firstLines(const PageLayout &layout)
{
    QStringList firsts;
    for (int p = 0; p < layout.pageCount(); ++p)
        firsts += layout.pageText(p).section(QLatin1Char('\n'), 0, 0);
    return firsts;
}

struct KeepCase
{
    const char *name;
    QByteArray body;
    bool tablesMayNotSplit;
    QStringList firstLines;
};

QByteArray table(int rows, const QByteArray &rowMarks = QByteArray())
{
    QByteArray out;
    for (int r = 1; r <= rows; ++r)
        out += "\\trowd" + rowMarks + "\\cellx1000\\cellx2000\\pard\\intbl\\sl-240\\slmult0 R"
            + QByteArray::number(r) + "\\cell B\\cell\\row\n";
    return out;
}

class KeepRules : public ::testing::TestWithParam<KeepCase>
{
};

TEST_P(KeepRules, PagesStartWhereCountedByHand)
{
    const KeepCase &c = GetParam();
    auto document = load(rtf(c.body));
    document->setTablesMayNotSplit(c.tablesMayNotSplit);
    const PageLayout layout(*document);
    QStringList all;
    for (int p = 0; p < layout.pageCount(); ++p)
        all += layout.pageText(p);
    EXPECT_EQ(firstLines(layout), c.firstLines)
        << c.name << ": " << all.join(QStringLiteral(" | ")).toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pages, KeepRules, ::testing::Values(
    KeepCase{"twelve lines fill one page", lines(1, 12), false, {u"L1"_s}},
    KeepCase{"the thirteenth line starts page two", lines(1, 13), false, {u"L1"_s, u"L13"_s}},
    KeepCase{"manual page break", lines(1, 3) + "\\page " + lines(4, 5), false, {u"L1"_s, u"L4"_s}},
    KeepCase{"a section break starts a page", lines(1, 3) + "\\sect " + lines(4, 5), false, {u"L1"_s, u"L4"_s}},
    // The kind of break comes after \sect, with the next section.
    KeepCase{"a continuous section break does not", lines(1, 3) + "\\sect\\sectd\\sbknone " + lines(4, 5), false,
             {u"L1"_s}},
    KeepCase{"page break before", lines(1, 3) + "\\pard\\pagebb\\sl-240\\slmult0 L4\\par " + lines(5, 6), false,
             {u"L1"_s, u"L4"_s}},
    KeepCase{"a paragraph split between lines without keep",
             lines(1, 10) + "\\pard\\sl-240\\slmult0 K1\\line K2\\line K3\\line K4\\par ", false, {u"L1"_s, u"K3"_s}},
    KeepCase{"keep lines together moves the paragraph",
             lines(1, 10) + "\\pard\\keep\\sl-240\\slmult0 K1\\line K2\\line K3\\line K4\\par ", false, {u"L1"_s, u"K1"_s}},
    KeepCase{"keep with next chain moves as a whole",
             lines(1, 10) + "\\pard\\keepn\\sl-240\\slmult0 N1\\par\\pard\\keepn\\sl-240\\slmult0 N2\\par " + lines(13, 14),
             false, {u"L1"_s, u"N1"_s}},
    KeepCase{"keep with next at the end of a page that fits stays",
             lines(1, 9) + "\\pard\\keepn\\sl-240\\slmult0 N1\\par " + lines(11, 14), false, {u"L1"_s, u"L13"_s}},
    KeepCase{"a chain longer than a page is cut",
             [] { QByteArray b; for (int i = 1; i <= 14; ++i) b += "\\pard\\keepn\\sl-240\\slmult0 N" + QByteArray::number(i) + "\\par "; return b; }(),
             false, {u"N1"_s, u"N13"_s}},
    KeepCase{"table rows split across pages", lines(1, 8) + table(6) + "\\pard L\\par ", false, {u"L1"_s, u"R5"_s}},
    KeepCase{"a table that may not split moves whole", lines(1, 8) + table(6) + "\\pard L\\par ", true,
             {u"L1"_s, u"R1"_s}},
    KeepCase{"a table taller than a page splits anyway", table(16), true, {u"R1"_s, u"R13"_s}}));
// clang-format on

TEST(PageLayout, EmptyDocumentHasOnePage)
{
    RichDocument document;
    EXPECT_EQ(PageLayout(document).pageCount(), 1);
}

TEST(PageLayout, PageCountIsStable)
{
    auto document = load(rtf(lines(1, 40)));
    const PageLayout layout(*document);
    EXPECT_EQ(layout.pageCount(), 4);
    EXPECT_EQ(layout.pageCount(), 4);
}

TEST(PageLayout, TallHeaderPushesTheBody)
{
    // A header of four lines at 360 twips from the top reaches below the
    // 720-twip margin: the body gets fewer lines per page.
    const QByteArray header = "{\\header \\pard\\sl-240\\slmult0 H1\\line H2\\line H3\\line H4\\par}";
    auto plain = load(rtf(lines(1, 24)));
    auto withHeader = load(rtf(header + lines(1, 24), "\\headery360"));
    EXPECT_EQ(PageLayout(*plain).pageCount(), 2);
    EXPECT_GT(PageLayout(*withHeader).pageCount(), 2);
}

TEST(PageLayout, FieldsAreFilledPerPage)
{
    const QByteArray footer =
        "{\\footer \\pard P{\\field{\\*\\fldinst PAGE}{\\fldrslt 0}} of "
        "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 0}} W{\\field{\\*\\fldinst MERGEFIELD "
        "WDIPAGES}{\\fldrslt 0}}\\par}";
    auto document = load(rtf(footer + lines(1, 20)));
    document->setPageNumberOffset(2);
    PageLayout layout(*document);
    ASSERT_EQ(layout.pageCount(), 2);
    PageFieldValues values;
    values.numPages = 9;
    values.wdiPages = 4;
    layout.setFieldValues(values);
    EXPECT_TRUE(layout.marginText(0).contains(QStringLiteral("P3 of 9 W4")))
        << layout.marginText(0).toStdString();
    EXPECT_TRUE(layout.marginText(1).contains(QStringLiteral("P4 of 9 W4")))
        << layout.marginText(1).toStdString();
}

TEST(PageLayout, BodyFieldsGetTheirPage)
{
    const QByteArray field = "\\pard\\sl-240\\slmult0 At {\\field{\\*\\fldinst PAGE}{\\fldrslt 0}} of "
                             "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 0}}\\par ";
    auto document = load(rtf(lines(1, 14) + field));
    PageLayout layout(*document);
    ASSERT_EQ(layout.pageCount(), 2);
    EXPECT_TRUE(layout.pageText(1).contains(QStringLiteral("At 2 of 2"))) << layout.pageText(1).toStdString();
    PageFieldValues values;
    values.numPages = 7;
    layout.setFieldValues(values);
    EXPECT_TRUE(layout.pageText(1).contains(QStringLiteral("At 2 of 7"))) << layout.pageText(1).toStdString();
}

TEST(PageLayout, TitlePageUsesTheFirstPageHeader)
{
    const QByteArray parts = "\\titlepg{\\headerf \\pard FIRST\\par}{\\header \\pard OTHER\\par}";
    auto document = load(rtf(parts + lines(1, 20)));
    const PageLayout layout(*document);
    ASSERT_EQ(layout.pageCount(), 2);
    EXPECT_TRUE(layout.marginText(0).contains(QStringLiteral("FIRST")));
    EXPECT_TRUE(layout.marginText(1).contains(QStringLiteral("OTHER")));
}

TEST(PageLayout, BookmarksAreFoundOnTheirPage)
{
    auto document = load(
        rtf(lines(1, 14) + "\\pard {\\*\\bkmkstart SS}{\\*\\bkmkend SS}Structural\\par " + lines(16, 30)));
    const PageLayout layout(*document);
    EXPECT_EQ(layout.bookmarkPage(QStringLiteral("SS")), 1);
    EXPECT_EQ(layout.bookmarkPage(QStringLiteral("none")), -1);
}

TEST(PageLayout, PicturesComeFromTheProvider)
{
    // A linked picture of 1 x 1 inch; the provider answers with a red image.
    const QByteArray picture =
        "{\\field{\\*\\fldinst INCLUDEPICTURE \"%irPath%\\\\\\\\red.png\" \\\\d}{\\fldrslt "
        "{\\pict\\pngblip\\picw10\\pich10\\picwgoal1440\\pichgoal1440 00}}}";
    auto document = load(rtf("\\pard " + picture + "\\par"));
    QStringList asked;
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    const PageLayout layout(*document, [&](const QString &stored) {
        asked += stored;
        return PagePicture {QString(), red};
    });
    const QImage page = layout.renderPage(0, QSize(288, 288));
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.first().endsWith(QStringLiteral("red.png"))) << asked.first().toStdString();
    int redPixels = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            redPixels += page.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_GT(redPixels, 500);
}

TEST(PageLayout, LinkedMarksShowOnlyWhenAsked)
{
    const QByteArray linked =
        "\\pard {\\field{\\*\\fldinst HYPERLINK \"summary\"}{\\fldrslt Linked text}}\\par";
    auto document = load(rtf(linked));
    auto silver = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == QColor(0xC0, 0xC0, 0xC0);
        return count;
    };
    const PageLayout hidden(*document, {}, PageLayout::HideLinkedMarks);
    const PageLayout shown(*document, {}, PageLayout::ShowLinkedMarks);
    EXPECT_EQ(silver(hidden.renderPage(0, QSize(600, 600))), 0);
    EXPECT_GT(silver(shown.renderPage(0, QSize(600, 600))), 0);
}

TEST(PageLayout, CheckBoxesDrawWithoutWingdings)
{
    // The stored Wingdings box draws as a glyph that has ink.
    auto document = load(rtf("\\pard {\\fonttbl{\\f1\\fcharset2 Wingdings;}}{\\f1\\fs48 \\'a8}\\par"));
    const PageLayout layout(*document);
    const QImage page = layout.renderPage(0, QSize(300, 300));
    int ink = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            ink += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(ink, 20);
}

// Page counts of plain documents, checked by hand against LibreOffice Writer
// (soffice --headless --convert-to pdf, then pdfinfo).
struct CountCase
{
    const char *file;
    int pages;
};

class OfficeCounts : public ::testing::TestWithParam<CountCase>
{
};

TEST_P(OfficeCounts, AgreeWithAnOfficeSuite)
{
    RichDocument document;
    document.loadRtfFile(testData(QString::fromLatin1(GetParam().file)));
    EXPECT_EQ(PageLayout(document).pageCount(), GetParam().pages) << GetParam().file;
}

INSTANTIATE_TEST_SUITE_P(Pages, OfficeCounts,
                         ::testing::Values(CountCase {"pages/plain.rtf", 4},
                                           CountCase {"pages/breaks.rtf", 4},
                                           CountCase {"pages/table.rtf", 2},
                                           CountCase {"richtext/inspection.rtf", 2},
                                           CountCase {"richtext/marks.rtf", 3}));

TEST(PageTool, CountsAndWritesPdf)
{
    QTemporaryDir dir;
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    EXPECT_EQ(PageTool::runPages(testData(QStringLiteral("pages/breaks.rtf")), outStream, errStream), 0);
    outStream.flush();
    EXPECT_EQ(out.trimmed(), QStringLiteral("4"));
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    EXPECT_EQ(PageTool::runPdf(testData(QStringLiteral("pages/breaks.rtf")), pdf, errStream), 0);
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);
    EXPECT_EQ(PageTool::runPages(dir.filePath(QStringLiteral("missing.rtf")), outStream, errStream), 1);
}

} // namespace

namespace {

// List labels as a word processor numbers them.  Each case is the body of
// a document with the list table below and the page text expected.
struct ListCase
{
    const char *name;
    QByteArray body;
    QStringList lines;
};

// \ls1: decimal "1." then level 2 as "1.1." (the numbers of both levels);
// \ls2: the same list starting at 7.
const QByteArray ListTables =
    "{\\*\\listtable{\\list{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}}"
    "{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'04\\'00.\\'01.;}}\\listid10}"
    "{\\list{\\listlevel\\levelnfc0\\levelstartat7{\\leveltext\\'02\\'00.;}}\\listid20}}"
    "{\\*\\listoverridetable{\\listoverride\\listid10\\ls1}{\\listoverride\\listid20\\ls2}}";

class ListLabels : public ::testing::TestWithParam<ListCase>
{
};

TEST_P(ListLabels, NumberAsAWordProcessor)
{
    auto document = load(rtf(GetParam().body, ListTables));
    const PageLayout layout(*document);
    QString text = layout.pageText(0);
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    EXPECT_EQ(text.split(QLatin1Char('\n')), GetParam().lines);
    // Saved and read again, the labels stay: levels are written as one
    // list, with their start numbers and label texts.
    RichDocument again;
    again.loadRtf(document->toRtf());
    EXPECT_EQ(PageLayout(again).pageText(0), layout.pageText(0));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ListLabels,
    ::testing::Values(
        // The first item once lost its number, the copy of its paragraph
        // format naming a list of another document.
        ListCase {"first_item_keeps_its_number",
                  "\\pard\\ls1\\li720\\fi-360 One\\par\\pard\\ls1\\li720\\fi-360 Two\\par",
                  {u"1. One"_s, u"2. Two"_s}},
        ListCase {"start_number",
                  "\\pard\\ls2\\li720\\fi-360 Seven\\par\\pard\\ls2\\li720\\fi-360 Eight\\par",
                  {u"7. Seven"_s, u"8. Eight"_s}},
        ListCase {"levels_count_together",
                  "\\pard\\ls1\\li720\\fi-360 A\\par\\pard\\ls1\\ilvl1\\li1080\\fi-360 B\\par"
                  "\\pard\\ls1\\ilvl1\\li1080\\fi-360 C\\par\\pard\\ls1\\li720\\fi-360 D\\par"
                  "\\pard\\ls1\\ilvl1\\li1080\\fi-360 E\\par",
                  {u"1. A"_s, u"1.1. B"_s, u"1.2. C"_s, u"2. D"_s, u"2.1. E"_s}},
        ListCase {"numbering_goes_on_after_other_text",
                  "\\pard\\ls1\\li720\\fi-360 A\\par\\pard Between\\par\\pard\\ls1\\li720\\fi-360 B\\par",
                  {u"1. A"_s, u"Between"_s, u"2. B"_s}},
        ListCase {"legacy_numbers_with_start_and_text",
                  "\\pard{\\pn\\pnlvlbody\\pnlcltr\\pnstart3{\\pntxtb (}{\\pntxta )}}\\li720\\fi-360 C\\par"
                  "\\pard{\\pn\\pnlvlbody\\pnlcltr\\pnstart3{\\pntxtb (}{\\pntxta )}}\\li720\\fi-360 D\\par",
                  {u"(c) C"_s, u"(d) D"_s}}),
    [](const ::testing::TestParamInfo<ListCase> &param) { return std::string(param.param.name); });

TEST(ListIndent, EndsWithTheList)
{
    // The paragraph after a list starts at the margin again.
    auto document = load(rtf("\\pard\\ls1\\li720\\fi-360 One\\par\\pard After\\par", ListTables));
    const PageLayout layout(*document);
    const QImage page = layout.renderPage(0, QSize(432, 432));
    // 144 pixels an inch: the margin is at 72, the label at 108, text of
    // the list at 144; the second line must start at the margin.
    int firstInk = page.width();
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (qGray(page.pixel(x, y)) < 128 && y > 80)
                firstInk = qMin(firstInk, x);
        }
    }
    EXPECT_LT(firstInk, 86);
}

// Rows of a table with a height of their own (\trrh, a minimum): rows of
// 1440 twips fill a page of 2880 twips two at a time, though their text is
// one line.
TEST(RowHeights, RowsAreAtLeastTheirHeight)
{
    QByteArray body;
    for (int i = 1; i <= 3; ++i)
        body += "\\trowd\\trrh1440\\cellx2000\\pard\\intbl\\sl-240\\slmult0 R" + QByteArray::number(i)
            + "\\cell\\row\n";
    auto document = load(rtf(body));
    const PageLayout layout(*document);
    EXPECT_EQ(firstLines(layout), QStringList({u"R1"_s, u"R3"_s}));
}

// A negative \trrh is an exact height: three rows of two lines' height
// hold the first two of their four lines, and the table leaves room for
// five more lines on the page (of six, less the table's frame).  A positive one is a minimum: the rows grow
// to their four lines and the last lines go to a second page.
struct RowHeightCase
{
    const char *height;
    int pages;
    bool thirdLineShown;
};

class ExactRows : public ::testing::TestWithParam<RowHeightCase>
{
};

TEST_P(ExactRows, CutOrGrowTheirText)
{
    const RowHeightCase &c = GetParam();
    QByteArray body;
    for (int i = 1; i <= 3; ++i) {
        const QByteArray row = "R" + QByteArray::number(i);
        body += "\\trowd\\trrh" + QByteArray(c.height) + "\\cellx2000\\pard\\intbl\\sl-240\\slmult0 " + row
            + "a\\line " + row + "b\\line " + row + "c\\line " + row + "d\\cell\\row\n";
    }
    auto document = load(rtf(body + lines(1, 5)));
    const PageLayout layout(*document);
    EXPECT_EQ(layout.pageCount(), c.pages)
        << layout.pageText(0).toStdString() << "/" << layout.pageText(1).toStdString();
    const QString first = layout.pageText(0);
    EXPECT_TRUE(first.contains(QLatin1String("R3b"))) << first.toStdString();
    EXPECT_EQ(first.contains(QLatin1String("R1c")), c.thirdLineShown) << first.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Heights, ExactRows,
                         ::testing::Values(RowHeightCase {"-480", 1, false}, RowHeightCase {"480", 2, true}));

// A tab on the second line of a paragraph with a hanging indent goes to
// the stop measured from the left indent, as on the first line: with
// \li720\fi-720 and a stop at 1440 twips, "B" and "D" both start 96
// pixels from the margin (a pixel a unit, 48 pixels of margin), and the
// dot leader fills the space after "C" on the second line.
TEST(TabStops, LaterLinesUseTheSameStops)
{
    auto document =
        load(rtf("\\pard\\li720\\fi-720\\sl-240\\slmult0\\tldot\\tx1440 A\\tab B\\line C\\tab D\\par"));
    const PageLayout layout(*document);
    const QImage page = layout.renderPage(0, QSize(288, 288));
    ASSERT_EQ(page.width(), 288);
    // Columns with ink in a band of rows.
    auto inkIn = [&](int top, int bottom, int left, int right) {
        for (int x = left; x < right; ++x) {
            for (int y = top; y < bottom; ++y) {
                if (qGray(page.pixel(x, y)) < 160)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(inkIn(48, 64, 144, 152)) << "B at the stop";
    EXPECT_TRUE(inkIn(64, 80, 144, 152)) << "D at the stop";
    EXPECT_FALSE(inkIn(64, 80, 160, 240)) << "nothing beyond D";
    EXPECT_TRUE(inkIn(64, 80, 112, 140)) << "leader dots before D";
}

// A word breaks inside a cell only when it is wider than the cell's text:
// "$450.00" (39 points of Arial 10) fits the 44 points between the paddings.
TEST(TableCells, KeepWordsThatFitWhole)
{
    auto document = load(rtf("\\trowd\\trgaph108\\trleft-108\\cellx600\\cellx1700"
                             "\\pard\\intbl NI\\cell $450.00\\cell\\row\n"));
    const PageLayout layout(*document);
    EXPECT_EQ(layout.pageText(0).split(QLatin1Char('\n')), QStringList({u"NI"_s, u"$450.00"_s}));
}

} // namespace

namespace {

// The longest run of dark pixels down one column of a page image.
int inkRun(const QImage &page, int x)
{
    int longest = 0, run = 0;
    for (int y = 0; y < page.height(); ++y) {
        run = qGray(page.pixel(x, y)) < 128 ? run + 1 : 0;
        longest = qMax(longest, run);
    }
    return longest;
}

// The darkest column near x: borders fall on a pixel or its neighbour.
int inkRunNear(const QImage &page, int x)
{
    return qMax(inkRun(page, x - 1), qMax(inkRun(page, x), inkRun(page, x + 1)));
}

} // namespace

// A boxed paragraph (\box, with 80 twips between line and text) cut by the
// page break shows its left and right lines on both pages, as a word
// processor draws a box that continues.  The image is 144 pixels an inch:
// text from 144 (margin and left indent) to 288 (right indent), lines 8
// pixels outside.
TEST(ParagraphBorders, BoxContinuesOnTheNextPage)
{
    QByteArray words;
    for (int i = 1; i <= 30; ++i)
        words += "W" + QByteArray::number(i) + "\\line ";
    auto document =
        load(rtf(lines(1, 6) + "\\pard\\box\\brdrs\\brdrw20\\brsp80\\li720\\ri720\\sl-240\\slmult0 " + words
                 + "\\par"));
    const PageLayout layout(*document);
    ASSERT_GE(layout.pageCount(), 2);
    for (int page = 0; page < 2; ++page) {
        const QImage image = layout.renderPage(page, QSize(432, 432));
        EXPECT_GT(inkRunNear(image, 136), 60) << "left line, page " << page + 1;
        EXPECT_GT(inkRunNear(image, 296), 60) << "right line, page " << page + 1;
    }
    // Without the box no line is there.
    auto plain = load(rtf(lines(1, 6) + "\\pard\\li720\\ri720\\sl-240\\slmult0 " + words + "\\par"));
    const PageLayout plainLayout(*plain);
    EXPECT_LT(inkRunNear(plainLayout.renderPage(0, QSize(432, 432)), 136), 10);
}

// Row heights and paddings are written back, so a saved report prints as
// it was read.
TEST(RowHeights, AreWrittenBack)
{
    auto document = load(
        rtf("\\trowd\\trgaph108\\trrh1440\\trpaddl60\\trpaddfl3\\cellx2000\\pard\\intbl R1\\cell\\row\n"));
    const QByteArray written = document->toRtf();
    EXPECT_TRUE(written.contains("\\trrh1440")) << written.toStdString();
    EXPECT_TRUE(written.contains("\\trpaddl60\\trpaddfl3")) << written.toStdString();
}

// A footnote is printed at the foot of the page of its mark, and the lines
// it takes are not given to the body: a page of twelve lines holds eleven
// with a one-line note.
TEST(Footnotes, SitAtTheFootOfTheirPage)
{
    auto document = load(rtf(lines(1, 3)
                             + "\\pard\\sl-240\\slmult0 M{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} "
                               "The note.}\\par "
                             + lines(5, 14)));
    const PageLayout layout(*document);
    const QStringList firsts = firstLines(layout);
    ASSERT_EQ(firsts.size(), 2);
    EXPECT_NE(firsts.at(1), QLatin1String("L13")) << "the note took no room";
    EXPECT_FALSE(layout.pageText(0).contains(QLatin1String("The note"))) << "the note is not body text";
    // Written back, the note is read again.
    RichDocument again;
    again.loadRtf(document->toRtf());
    EXPECT_EQ(PageLayout(again).pageCount(), layout.pageCount());
    EXPECT_TRUE(again.toRtf().contains("{\\footnote")) << again.toRtf().toStdString();
}

// Paper smaller than its margins leaves the body no room: each line then
// takes a page, also a line after a page break (which once looped
// forever, putting no line on page after page).
TEST(PageRoom, NoRoomStillEnds)
{
    auto document =
        load("{\\rtf1\\ansi\\paperw12240\\paperh720\\margt1440\\margb1440 A\\page B\\page C\\par}");
    const PageLayout layout(*document);
    EXPECT_EQ(layout.pageCount(), 3);
}
