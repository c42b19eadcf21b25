/*
 * Checks that single RTF features come through a read and a write-then-read unchanged: protection,
 * linked marks, check boxes, empty documents, headers and page setup, paragraph marks, pictures,
 * form fields, tables, code pages, formatting, copying and inserted fields. Most tests load
 * marks.rtf or an inline RTF string into one RichDocument. roundTrip fills a second one from its
 * RTF output, and the same checks then run on both through a loop over the pair. The helpers in
 * the anonymous namespace find a character's format or a block by its text, and list the field
 * starts of a part as pairs of instruction and shown text.
 */
#include "RichDocument.h"
#include "RichTextFormat.h"
#include "RtfTestSupport.h"
#include "TestSupport.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

using RtfTestSupport::fileBytes;

namespace {

// The format of the character at the start of the first occurrence of text
// in the body.
QTextCharFormat formatAt(const RichDocument &document, const QString &text, int offset = 0)
{
    // Only the first match in the body is used. A later occurrence of the same text is never
    // looked at.
    const QTextCursor found = document.body()->find(text);
    if (found.isNull())
        return QTextCharFormat();
    QTextCursor cursor(document.body());
    // QTextCursor::charFormat reports the character before the cursor, so the +1 selects the
    // character at offset within the match. With offset 0, this is its first character.
    cursor.setPosition(found.selectionStart() + offset + 1);
    return cursor.charFormat();
}

QTextBlock blockWith(const RichDocument &document, const QString &text)
{
    // Searches only the body part, and returns the block that holds the first match.
    return document.body()->find(text).block();
}

// The document after writing it and reading it back.
void roundTrip(const RichDocument &from, RichDocument &to)
{
    // Both documents share nothing afterwards. to holds only what the written RTF carries.
    to.loadRtf(from.toRtf());
}

void loadMarks(RichDocument &document)
{
    document.loadRtf(fileBytes(RtfTestSupport::dataFile(QStringLiteral("richtext/marks.rtf"))));
}

// Field start markers of a part, as (instruction, shown result).
std::vector<std::pair<QString, QString>> fields(const QTextDocument *document)
{
    std::vector<std::pair<QString, QString>> out;
    bool inside = false;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // A marker of 0 means ordinary text. Any other value is some field marker.
            const int marker = format.intProperty(RichText::FieldMarker);
            // Each field start opens a new pair with its instruction taken from the format and an
            // empty shown text.
            if (marker == RichText::FieldStart)
                out.emplace_back(format.stringProperty(RichText::FieldInstruction), QString());
            else if (inside && marker == 0)
                out.back().second += it.fragment().text();
            if (marker != 0)
                inside = marker == RichText::FieldStart;
        }
    }
    return out;
}

} // namespace

// Locked text stays locked through a save, and only it.
TEST(RtfMarks, ProtectedTextSurvivesRoundTrip)
{
    RichDocument read, again;
    loadMarks(read);
    roundTrip(read, again);
    for (const RichDocument *document : {&read, &again}) {
        // The first character of the sentence must be protected.
        EXPECT_TRUE(formatAt(*document, QStringLiteral("This sentence is locked"))
                        .boolProperty(RichText::ProtectedText));
        EXPECT_TRUE(
            formatAt(*document, QStringLiteral("locked text."), 11).boolProperty(RichText::ProtectedText));
        EXPECT_FALSE(
            formatAt(*document, QStringLiteral("This is not")).boolProperty(RichText::ProtectedText));
    }
}

// The linked-to-summary mark (a HYPERLINK field) survives; removing the
// marks keeps the text and its other formatting.
TEST(RtfMarks, LinkedTextSurvivesAndCanBeRemoved)
{
    RichDocument read, again;
    loadMarks(read);
    roundTrip(read, again);
    const QString linked = QStringLiteral("the foundation shows signs of movement");
    for (const RichDocument *document : {&read, &again}) {
        // Offset 5 lands on the 'o' of "foundation", inside the linked run rather than on its
        // first character.
        const QTextCharFormat format = formatAt(*document, linked, 5);
        EXPECT_TRUE(format.boolProperty(RichText::LinkedText));
        EXPECT_EQ(format.stringProperty(RichText::LinkTarget), QStringLiteral("summary"));
        // The label before the link must not pick up the mark, so the link starts exactly at its
        // text.
        EXPECT_FALSE(formatAt(*document, QStringLiteral("Linked: ")).boolProperty(RichText::LinkedText));
    }
    // Only the round-tripped copy is stripped, which shows the marks can be removed after a save
    // and reload.
    again.removeLinkedMarks();
    EXPECT_FALSE(formatAt(again, linked, 5).boolProperty(RichText::LinkedText));
    // The double underline is separate formatting and must outlive the removed link mark.
    EXPECT_TRUE(formatAt(again, linked, 5).boolProperty(RichText::DoubleUnderline));
    EXPECT_TRUE(again.plainText().contains(linked));
    EXPECT_FALSE(again.toRtf().contains("HYPERLINK"));
}

// Check boxes are Wingdings codes on disk and boxes on screen; the codes
// come back unchanged whether written as \'xx or, as office suites do, as
// private-use characters.
TEST(RtfMarks, CheckBoxesKeepTheirWingdingsCodes)
{
    struct Case
    {
        const char *rtf;
        int code;
        RichText::CheckBoxState state;
    };
    const Case cases[] = {
        {"{\\rtf1{\\fonttbl{\\f1\\fcharset2 Wingdings;}}{\\f1\\'a8}}", 168, RichText::UncheckedBox},
        {"{\\rtf1{\\fonttbl{\\f1\\fcharset2 Wingdings;}}{\\f1\\'fe}}", 254, RichText::CheckedBox},
        {"{\\rtf1{\\fonttbl{\\f1\\fcharset2 Wingdings;}}{\\f1\\'fd}}", 253, RichText::CheckedBox},
        {"{\\rtf1{\\fonttbl{\\f1\\fcharset2 Wingdings;}}{\\f1 x}}", 120, RichText::CheckedBox},
        {"{\\rtf1{\\fonttbl{\\f1\\fcharset2 Wingdings;}}{\\f1 o}}", 111, RichText::UncheckedBox},
        {"{\\rtf1{\\fonttbl{\\f5\\fcharset0 Wingdings;}}{\\f5\\u61608\\'3f}}", 168, RichText::UncheckedBox},
        {"{\\rtf1{\\fonttbl{\\f5\\fcharset0 Wingdings;}}{\\f5\\u254\\'fe}}", 254, RichText::CheckedBox},
        {"{\\rtf1{\\fonttbl{\\f1\\fcharset2 Wingdings;}}{\\f1\\'4a}}", 74, RichText::NoCheckBox},
        {"{\\rtf1{\\fonttbl{\\f1\\fcharset0 Arial;}}{\\f1\\'fe}}", -1, RichText::NoCheckBox},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rtf);
        RichDocument read, again;
        read.loadRtf(c.rtf);
        roundTrip(read, again);
        for (const RichDocument *document : {&read, &again}) {
            QTextCursor cursor(document->body());
            // Moving past the first character makes charFormat report that character's format.
            cursor.movePosition(QTextCursor::NextCharacter);
            const QChar ch = document->body()->characterAt(0);
            EXPECT_EQ(RichText::symbolCode(cursor.charFormat(), ch), c.code);
            EXPECT_EQ(RichText::checkBoxState(cursor.charFormat(), ch), c.state);
        }
        if (c.code >= 0) {
            // The code is written as lowercase hex without padding. For example, 168 becomes "a8"
            // and is sought as \'a8.
            const QByteArray hex = QByteArray::number(c.code, 16);
            EXPECT_TRUE(read.toRtf().contains(QByteArray(QByteArray("\\'") + hex)))
                << read.toRtf().constData();
            // The font table is always written with \fcharset2 for Wingdings, even when the input
            // declared \fcharset0.
            EXPECT_TRUE(read.toRtf().contains("\\fcharset2 Wingdings;"));
        }
    }
    // Boxes are drawn with the Unicode look-alikes.
    EXPECT_EQ(RichText::symbolCharacter(QStringLiteral("Wingdings"), 168), QChar(0x2610));
    // The font name is matched regardless of case.
    EXPECT_EQ(RichText::symbolCharacter(QStringLiteral("wingdings"), 254), QChar(0x2611));
    EXPECT_EQ(RichText::symbolCharacter(QStringLiteral("Wingdings"), 253), QChar(0x2612));
}

// A document with one empty paragraph is empty (it is stored as a null
// memo), whether new, loaded from nothing or from RTF of one paragraph.
TEST(RtfMarks, EmptyDocumentSavesAsEmpty)
{
    RichDocument fresh;
    EXPECT_TRUE(fresh.isEmpty());
    RichDocument again;
    roundTrip(fresh, again);
    EXPECT_TRUE(again.isEmpty());
    // An empty string and one paragraph without text count as empty. A second paragraph, header
    // text or a bookmark each make the document non-empty.
    const std::pair<const char *, bool> cases[] = {
        {"", true},
        {"{\\rtf1\\ansi }", true},
        {"{\\rtf1\\ansi \\pard\\par}", true},
        {"{\\rtf1\\ansi x\\par}", false},
        {"{\\rtf1\\ansi \\par\\par}", false},
        {"{\\rtf1\\ansi {\\header H\\par}\\pard\\par}", false},
        {"{\\rtf1\\ansi {\\*\\bkmkstart CP}{\\*\\bkmkend CP}\\par}", false},
    };
    for (const auto &[rtf, empty] : cases) {
        RichDocument document;
        document.loadRtf(rtf);
        EXPECT_EQ(document.isEmpty(), empty) << rtf;
    }
}

// Parts, page setup, fields and bookmarks the report build relies on.
TEST(RtfMarks, HeadersFootersAndPageSetupSurvive)
{
    RichDocument read, again;
    loadMarks(read);
    // The offset and the bookmark are set before the save, so the copy must carry them and not
    // only what marks.rtf held.
    read.setPageNumberOffset(4);
    read.insertBookmark(QStringLiteral("CP"));
    roundTrip(read, again);
    for (const RichDocument *document : {&read, &again}) {
        const RichPageSetup setup = document->pageSetup();
        // Page setup values are in twips. For example, paper width 12240 is 8.5 inches at 1440
        // twips per inch.
        EXPECT_EQ(setup.marginLeft, 360);
        EXPECT_EQ(setup.marginBottom, 810);
        EXPECT_EQ(setup.headerDistance, 360);
        EXPECT_EQ(setup.paperWidth, 12240);
        EXPECT_TRUE(setup.titlePage);
        EXPECT_EQ(setup.pageNumberOffset, 4);
        EXPECT_EQ(document->plainText(RichDocument::FirstPageHeader),
                  QStringLiteral("First page header: 1 of 9\n"));
        EXPECT_EQ(document->plainText(RichDocument::Header), QStringLiteral("Report <$REPORTNO> - page 2\n"));
        EXPECT_EQ(document->plainText(RichDocument::Footer), QStringLiteral("Printed 1/1/2024\n"));
        const auto headerFields = fields(document->part(RichDocument::FirstPageHeader));
        // The fields helper pairs each field's instruction with the text shown after its start,
        // here PAGE showing 1 and NUMPAGES showing 9.
        ASSERT_EQ(headerFields.size(), 2u);
        EXPECT_EQ(headerFields[0], std::make_pair(QStringLiteral("PAGE"), QStringLiteral("1")));
        EXPECT_EQ(headerFields[1], std::make_pair(QStringLiteral("NUMPAGES"), QStringLiteral("9")));
        // The date field's instruction keeps its picture switch with its quotes unchanged.
        EXPECT_EQ(fields(document->part(RichDocument::Footer)).at(0).first,
                  QStringLiteral("DATE \\@ \"M/d/yyyy\""));
        // The bookmark inserted by code and the one from the file are both listed, in this order.
        EXPECT_EQ(document->bookmarks(),
                  (QStringList {QStringLiteral("CP"), QStringLiteral("SSFoundations")}));
    }
}

// Keep marks, page break before and the manual page break.
TEST(RtfMarks, ParagraphMarksSurvive)
{
    RichDocument read, again;
    loadMarks(read);
    roundTrip(read, again);
    for (const RichDocument *document : {&read, &again}) {
        EXPECT_TRUE(
            RichText::keepWithNext(blockWith(*document, QStringLiteral("Keep with next")).blockFormat()));
        // Kept together, yet still wrapped: Qt's nonBreakableLines would
        // put the whole paragraph on one line.
        const QTextBlock together = blockWith(*document, QStringLiteral("Keep lines"));
        EXPECT_TRUE(RichText::keepLinesTogether(together.blockFormat()));
        EXPECT_FALSE(together.blockFormat().nonBreakableLines());
        const QTextBlockFormat before =
            blockWith(*document, QStringLiteral("Page break before")).blockFormat();
        // Both a page break before and a manual page break set PageBreak_AlwaysBefore. Only
        // ManualPageBreak tells them apart.
        EXPECT_TRUE(before.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
        EXPECT_FALSE(before.boolProperty(RichText::ManualPageBreak));
        const QTextBlockFormat manual = blockWith(*document, QStringLiteral("After manual")).blockFormat();
        EXPECT_TRUE(manual.boolProperty(RichText::ManualPageBreak));
        EXPECT_TRUE(manual.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
        // Keep-with-next must stay on its own paragraph and not spread to the following paragraph.
        EXPECT_FALSE(
            RichText::keepWithNext(blockWith(*document, QStringLiteral("Keep lines")).blockFormat()));
        const QTextBlock tabs = blockWith(*document, QStringLiteral("Tab"));
        ASSERT_EQ(tabs.blockFormat().tabPositions().size(), 2);
        // Tab positions are kept in layout units, so they are converted back to twips: 2880 is two
        // inches.
        EXPECT_EQ(RichText::unitsToTwips(tabs.blockFormat().tabPositions().at(1).position), 2880);
        // An old-style bullet paragraph must become part of a Qt list.
        EXPECT_TRUE(blockWith(*document, QStringLiteral("Legacy bullet")).textList());
    }
}

// Embedded pictures keep their bytes; linked pictures keep the stored
// name with its path macro and are shown through the resolver.
TEST(RtfMarks, PicturesKeepBytesAndStoredNames)
{
    const QByteArray jpeg = fileBytes(RtfTestSupport::dataFile(QStringLiteral("richtext/photo.jpg")));
    ASSERT_FALSE(jpeg.isEmpty());
    // The body is "A", an embedded JPEG, "B", an INCLUDEPICTURE field and "C", so the pictures sit
    // at positions 1 and 3. The backslashes are escaped twice, once for RTF and once inside the
    // field's quoted path, which leaves one backslash in the stored name.
    const QByteArray rtf = "{\\rtf1\\ansi A{\\pict\\jpegblip\\picw320\\pich240\\picwgoal4800\\pichgoal3600 "
        + jpeg.toHex()
        + "}B{\\field{\\*\\fldinst INCLUDEPICTURE \"%irPath%\\\\\\\\sub\\\\\\\\a.jpg\" \\\\d}{\\fldrslt "
          "}}C\\par}";
    RichDocument read, again;
    read.loadRtf(rtf);
    roundTrip(read, again);
    for (RichDocument *document : {&read, &again}) {
        QTextCursor cursor(document->body());
        // Position 2 reports the character at 1, the embedded picture.
        cursor.setPosition(2);
        const QTextImageFormat embedded = cursor.charFormat().toImageFormat();
        ASSERT_TRUE(embedded.isValid());
        EXPECT_EQ(embedded.property(RichText::PictureData).toByteArray(), jpeg);
        EXPECT_EQ(embedded.intProperty(RichText::PictureType), RichText::JpegPicture);
        // The picwgoal size in twips is kept as a property, while the shown width follows picw,
        // 320.
        EXPECT_EQ(embedded.intProperty(RichText::PictureWidthTwips), 4800);
        EXPECT_DOUBLE_EQ(embedded.width(), 320.0);
        // The picture must be registered as a document resource under the format's name, and
        // decode to its pixel size.
        const QImage shown =
            document->body()->resource(QTextDocument::ImageResource, QUrl(embedded.name())).value<QImage>();
        EXPECT_EQ(shown.size(), QSize(320, 240));

        // Position 4 reports the character at 3, the linked picture from the field.
        cursor.setPosition(4);
        const QTextImageFormat linked = cursor.charFormat().toImageFormat();
        ASSERT_TRUE(linked.isValid());
        EXPECT_EQ(linked.stringProperty(RichText::PictureFileName), QStringLiteral("%irPath%\\sub\\a.jpg"));
        QString asked;
        // The resolver is handed the stored name, path macro and all, and its image is what the
        // resource lookup returns.
        document->setPictureResolver([&asked](const QString &name) {
            asked = name;
            return QImage(7, 5, QImage::Format_RGB32);
        });
        const QImage resolved =
            document->body()->resource(QTextDocument::ImageResource, QUrl(linked.name())).value<QImage>();
        EXPECT_EQ(asked, QStringLiteral("%irPath%\\sub\\a.jpg"));
        EXPECT_EQ(resolved.size(), QSize(7, 5));
    }
    // Pictures add nothing to the plain text.
    EXPECT_EQ(read.plainText(), QStringLiteral("ABC\n"));
}

// Form fields keep their names and content; Word's check-box fields
// become Wingdings boxes.
TEST(RtfMarks, FormFieldsKeepNames)
{
    RichDocument read, again;
    // Three form fields: a text field with a result, a check box with \ffres1 and an empty result,
    // and a text field with no \fftype and an empty result.
    read.loadRtf(
        "{\\rtf1\\ansi Name: {\\field{\\*\\fldinst {FORMTEXT {\\*\\formfield{\\fftype0{\\*\\ffname WDI1}}}}}"
        "{\\fldrslt John}} Box: {\\field{\\*\\fldinst {FORMCHECKBOX "
        "{\\*\\formfield{\\fftype1\\ffres1{\\*\\ffname "
        "WDICBox}}}}}{\\fldrslt }} Empty: {\\field{\\*\\fldinst {FORMTEXT {\\*\\formfield{{\\*\\ffname "
        "WDI2}}}}}{\\fldrslt }}\\par}");
    roundTrip(read, again);
    for (const RichDocument *document : {&read, &again}) {
        QStringList names;
        for (auto it = document->body()->firstBlock().begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.intProperty(RichText::FieldMarker) == RichText::FieldStart)
                names += format.stringProperty(RichText::FieldName);
        }
        EXPECT_EQ(names,
                  (QStringList {QStringLiteral("WDI1"), QStringLiteral("WDICBox"), QStringLiteral("WDI2")}));
        // The checked form check box shows as the Unicode checked box. The empty text field adds
        // nothing after "Empty: ".
        EXPECT_EQ(document->plainText(), QString::fromUtf8("Name: John Box: \u2611 Empty: \n"));
    }
}

// Merged cells (across and down) and cell alignment come back.
TEST(RtfMarks, TablesKeepMergedCells)
{
    RichDocument read, again;
    read.loadRtf(fileBytes(RtfTestSupport::dataFile(QStringLiteral("richtext/inspection.rtf"))));
    roundTrip(read, again);
    for (const RichDocument *document : {&read, &again}) {
        QTextCursor cursor = document->body()->find(QStringLiteral("Merged cell across"));
        QTextTable *table = cursor.currentTable();
        ASSERT_TRUE(table);
        // The cell found by its text spans two columns, and the "Two rows" cell spans two rows
        // with middle alignment.
        EXPECT_EQ(table->cellAt(cursor).columnSpan(), 2);
        cursor = document->body()->find(QStringLiteral("Two rows"));
        EXPECT_EQ(table->cellAt(cursor).rowSpan(), 2);
        EXPECT_EQ(table->cellAt(cursor).format().verticalAlignment(), QTextCharFormat::AlignMiddle);
        // Merging must not change the grid of 5 rows by 3 columns.
        EXPECT_EQ(table->rows(), 5);
        EXPECT_EQ(table->columns(), 3);
    }
}

// Text that sits in cells merged into others is kept, not dropped.
TEST(RtfMarks, MergedCellsKeepTheirText)
{
    RichDocument document;
    // Row one starts a vertical merge in cell one and a horizontal merge from cell two over cell
    // three. Row two continues the vertical merge and spans the other two columns with one cell.
    document.loadRtf("{\\rtf1 \\trowd\\clvmgf\\cellx1000\\clmgf\\cellx2000\\clmrg\\cellx3000"
                     "\\pard\\intbl a\\cell b\\cell c\\cell\\row"
                     "\\trowd\\clvmrg\\cellx1000\\cellx3000\\pard\\intbl e\\cell d\\cell\\row}");
    // Text of a merged-away cell joins its master cell after a space: "a e" and "b c". The covered
    // first cell of row two prints empty before "d".
    EXPECT_EQ(document.plainText(), QStringLiteral("a e\tb c\n\td\n"));
}

// Text in other code pages and Unicode escapes with their fallbacks.
TEST(RtfMarks, ReadsCodePagesAndUnicode)
{
    const std::pair<const char *, const char *> cases[] = {
        {"{\\rtf1\\ansi\\ansicpg1251 \\'e0\\'e1}", "\u0430\u0431"},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset161 Arial;}}\\f0 \\'e1}", "\u03B1"},
        {"{\\rtf1\\ansi \\'93q\\'94 \\'80}", "\u201Cq\u201D \u20AC"},
        {"{\\rtf1\\ansi\\uc2 \\u8364\\'80\\'80x}", "\u20ACx"},
        {"{\\rtf1\\ansi \\uc0\\u-10179\\u-8704 x}", "\U0001F600x"},
        {"{\\rtf1\\ansi {\\u937 ?}\\'e9}", "\u03A9\u00E9"},
        {"{\\rtf1\\ansi a\\tab b\\line c\\~d\\emdash}", "a\tb\nc d\u2014"},
    };
    for (const auto &[rtf, text] : cases) {
        RichDocument document;
        document.loadRtf(rtf);
        // Every document's plain text ends with one newline for its single paragraph.
        EXPECT_EQ(document.plainText(), QString::fromUtf8(text) + QLatin1Char('\n')) << rtf;
        RichDocument again;
        roundTrip(document, again);
        EXPECT_EQ(again.plainText(), document.plainText()) << rtf;
    }
}

// Character formatting, paragraph layout and lists come back as read.
TEST(RtfMarks, FormattingSurvives)
{
    RichDocument read, again;
    // One paragraph sets centring, indents, spacing, 1.5 line spacing and a dotted right tab, with
    // one run per character property. Two list paragraphs use list 7, whose lowercase-letter
    // numbering (\levelnfc4) starts at 3.
    read.loadRtf(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}{\\colortbl;\\red255\\green0\\blue0;}"
        "\\pard\\qc\\li720\\ri360\\fi-360\\sb120\\sa240\\sl360\\slmult1\\tqr\\tldot\\tx5000 "
        "{\\f1\\fs28\\b\\i B}{\\ul U}{\\uldb D}{\\strike S}{\\super P}{\\sub Q}{\\cf1 R}{\\highlight1 H}"
        "{\\v V}{\\caps C}\\par"
        "{\\*\\listtable{\\list{\\listlevel\\levelnfc4\\levelstartat3{\\leveltext\\'02\\'00);}}\\listid7}}"
        "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}"
        "\\pard\\ls1\\ilvl0 one\\par\\pard\\ls1\\ilvl0 two\\par}");
    roundTrip(read, again);
    for (const RichDocument *document : {&read, &again}) {
        const QTextBlockFormat block = document->body()->firstBlock().blockFormat();
        EXPECT_EQ(block.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        EXPECT_EQ(RichText::unitsToTwips(block.leftMargin()), 720);
        // The negative first-line indent (\fi-360) is kept as a negative text indent.
        EXPECT_EQ(RichText::unitsToTwips(block.textIndent()), -360);
        EXPECT_EQ(RichText::unitsToTwips(block.bottomMargin()), 240);
        // \sl360 with \slmult1 means 360/240 of single spacing, kept as a line height of 150
        // percent.
        EXPECT_DOUBLE_EQ(block.lineHeight(), 150.0);
        EXPECT_EQ(block.tabPositions().at(0).type, QTextOption::RightTab);
        EXPECT_EQ(block.property(RichText::TabLeaders).value<QList<int>>(), QList<int> {RichText::DotLeader});
        const QTextCharFormat b = formatAt(*document, QStringLiteral("B"));
        EXPECT_EQ(b.fontFamilies().toStringList().value(0), QStringLiteral("Times New Roman"));
        // \fs28 is in half points, so 28 gives 14 points.
        EXPECT_EQ(b.fontPointSize(), 14.0);
        EXPECT_TRUE(b.fontWeight() >= QFont::Bold && b.fontItalic());
        EXPECT_TRUE(formatAt(*document, QStringLiteral("U")).fontUnderline());
        EXPECT_TRUE(formatAt(*document, QStringLiteral("D")).boolProperty(RichText::DoubleUnderline));
        EXPECT_TRUE(formatAt(*document, QStringLiteral("S")).fontStrikeOut());
        EXPECT_EQ(formatAt(*document, QStringLiteral("P")).verticalAlignment(),
                  QTextCharFormat::AlignSuperScript);
        EXPECT_EQ(formatAt(*document, QStringLiteral("Q")).verticalAlignment(),
                  QTextCharFormat::AlignSubScript);
        EXPECT_EQ(formatAt(*document, QStringLiteral("R")).foreground().color(), QColor(Qt::red));
        // \highlight1 picks colour table entry 1, the same red as \cf1.
        EXPECT_EQ(formatAt(*document, QStringLiteral("H")).background().color(), QColor(Qt::red));
        EXPECT_TRUE(formatAt(*document, QStringLiteral("V")).boolProperty(RichText::HiddenText));
        EXPECT_EQ(formatAt(*document, QStringLiteral("C")).fontCapitalization(), QFont::AllUppercase);
        // Hidden and all-caps text still appear in plain text as stored, and the list numbers
        // start at c) because of \levelstartat3.
        EXPECT_EQ(document->plainText(), QStringLiteral("BUDSPQRHVC\nc) one\nd) two\n"));
    }
}

// Copying a document brings its parts and setup; appending brings the body.
TEST(RtfMarks, CopyAndAppend)
{
    RichDocument marks, copy;
    loadMarks(marks);
    copy.copyFrom(marks);
    // A copy must write the same RTF bytes as its source.
    EXPECT_EQ(copy.toRtf(), marks.toRtf());
    RichDocument target;
    target.loadRtf("{\\rtf1\\ansi First\\par}");
    target.appendBody(marks);
    // appendBody adds the appended body's paragraphs after the target's own text.
    EXPECT_TRUE(target.plainText().startsWith(QStringLiteral("First\nA. Foundations\n")));
    EXPECT_TRUE(target.plainText().endsWith(QStringLiteral("End.\n")));
    // Only the body is appended, so the target's header stays empty.
    EXPECT_TRUE(target.isPartEmpty(RichDocument::Header));
}

// Fonts resolve to their metric-compatible substitutes; boxes can be drawn
// with the fallback glyphs even without Wingdings.
TEST(RtfMarks, FontsAndCheckBoxGlyphs)
{
    // These checks depend on the fonts of the machine running the test.
    EXPECT_TRUE(RichText::isFontInstalled(QStringLiteral("Courier New")));
    EXPECT_TRUE(RichText::isFontInstalled(QStringLiteral("Arial")));
    EXPECT_FALSE(RichText::isFontInstalled(QStringLiteral("No Such Font 4711")));
    EXPECT_TRUE(RichText::canDrawCheckBoxes());
}

// Fields inserted by code are written and read back like read ones.
TEST(RtfMarks, InsertedFieldsRoundTrip)
{
    RichDocument document, again;
    QTextCursor cursor(document.body());
    cursor.insertText(QStringLiteral("Page "));
    // The field is inserted at the cursor, with "1" as its shown text.
    RichText::insertField(cursor, QStringLiteral("PAGE"), QStringLiteral("1"));
    cursor.insertText(QStringLiteral(" of "));
    RichText::insertField(cursor, QStringLiteral("NUMPAGES"), QStringLiteral("3"));
    roundTrip(document, again);
    EXPECT_EQ(again.plainText(), QStringLiteral("Page 1 of 3\n"));
    // Fields written from code must read back with the same instructions and shown texts, and the
    // count confirms that both fields are there.
    EXPECT_EQ(fields(again.body()), fields(document.body()));
    EXPECT_EQ(fields(again.body()).size(), 2u);
}

// Pictures of kinds we cannot show keep their bytes and type words.
TEST(RtfMarks, UndecodedPicturesKeepTheirBytes)
{
    RichDocument read, again;
    // A metafile, an EMF and a bitmap that the reader does not decode, each with a few hex bytes.
    read.loadRtf("{\\rtf1 {\\pict\\wmetafil1\\picw100\\pich100 0102}{\\pict\\emfblip\\picw10\\pich10 0a0b}"
                 "{\\pict\\wbitmap0\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes2\\picw8\\pich1 ff00}}");
    roundTrip(read, again);
    const QByteArray written = again.toRtf();
    // Writing the re-read document gives the same bytes as the first write.
    EXPECT_EQ(written, read.toRtf());
    EXPECT_TRUE(written.contains("{\\pict\\wmetafil1\\picw")) << written.constData();
    EXPECT_TRUE(written.contains("{\\pict\\emfblip\\picw"));
    EXPECT_TRUE(written.contains("{\\pict\\wbitmap0\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes2\\picw"));
    // Picture data is written on a new line after the header words, as the original hex digits.
    EXPECT_TRUE(written.contains("\n0102}"));
    EXPECT_TRUE(written.contains("\n0a0b}"));
    EXPECT_TRUE(written.contains("\nff00}"));
}
