#include "CorvaneError.h"
#include "RichDocument.h"
#include "RtfReader.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

struct HostileCase
{
    const char *name;
    QByteArray rtf;
    bool damaged;
};

std::vector<HostileCase> hostileCases()
{
    std::vector<HostileCase> cases;
    cases.push_back(
        {"DeepNesting", "{\\rtf1 " + QByteArray(200000, '{') + "x" + QByteArray(200000, '}') + "}", true});
    cases.push_back({"Unterminated", "{\\rtf1 {\\b bold {\\i more", true});
    cases.push_back(
        {"HugeNumbers", "{\\rtf1 \\fs99999999999999999 \\li-99999999999 \\cellx2147483647 x\\par}", true});
    cases.push_back({"BinPastEnd", "{\\rtf1 {\\pict\\pngblip\\bin999999999 abc}}", true});
    cases.push_back({"BinNegative", "{\\rtf1 {\\pict\\pngblip\\bin-5 abc}}", true});
    cases.push_back({"ExtraClosingBraces", "{\\rtf1 a}}}}b", true});
    cases.push_back({"UnicodeOutOfRange", "{\\rtf1 \\u-99999 \\u99999 \\uc99999 \\u65 x}", true});
    cases.push_back({"DeepTables", "{\\rtf1 \\pard\\intbl\\itap50 x\\nestcell\\nestrow\\cell\\row}", false});
    cases.push_back(
        {"ManyColumns",
         "{\\rtf1 \\trowd" + QByteArray("\\cellx100").repeated(5000) + "\\pard\\intbl a\\cell\\row}", false});
    cases.push_back({"RowsWithoutTable", "{\\rtf1 \\row\\nestrow\\cell\\nestcell x}", true});
    cases.push_back({"DeepFields",
                     "{\\rtf1 " + QByteArray("{\\field{\\*\\fldinst PAGE}{\\fldrslt ").repeated(100) + "x}",
                     true});
    cases.push_back({"OddPictureHex", "{\\rtf1 {\\pict\\jpegblip\\picwgoal-5\\pichgoal99999999 abc}}", true});
    cases.push_back({"BadEscapes", "{\\rtf1 \\'zz \\'4 \\", true});
    cases.push_back(
        {"MergesWithoutCells",
         "{\\rtf1 \\trowd\\clvmrg\\clmrg\\cellx100\\clvmrg\\cellx50\\pard\\intbl a\\cell b\\cell c\\cell\\row"
         "\\trowd\\clvmgf\\cellx100\\pard\\intbl\\cell\\row}",
         false});
    cases.push_back({"HeaderInsideHeader",
                     "{\\rtf1 {\\header {\\footer x}{\\header y}\\trowd\\cellx100\\intbl z\\cell}}", false});
    // Border words after a new row definition once wrote into a freed cell.
    cases.push_back({"BorderAfterNewRow",
                     "{\\rtf1 \\trowd\\clbrdrt\\cellx100\\trowd\\brdrs\\brdrw10\\brdrcf1 "
                         + QByteArray("\\clvmgf\\clbrdrl").repeated(300) + "\\brdrs x}",
                     false});
    cases.push_back({"LongControlWord", "{\\rtf1 \\" + QByteArray(5000, 'a') + " x}", true});
    // Random bytes after a valid start, the same on every run.
    QRandomGenerator generator(20240601);
    for (int i = 0; i < 20; ++i) {
        QByteArray junk("{\\rtf1 ");
        for (int j = 0; j < 4000; ++j) {
            const char alphabet[] = "{}\\'0123456789abcdefxuclrowpardintbltfieldpictbin -;*";
            junk += (j % 7 == 0) ? char(generator.bounded(256))
                                 : alphabet[generator.bounded(int(sizeof alphabet - 1))];
        }
        cases.push_back({"Junk", junk, false});
    }
    return cases;
}

class RtfHostile : public ::testing::TestWithParam<HostileCase>
{
};

} // namespace

// The reader survives hostile input, reports damage where it sees it, and
// what it read can be written and read again.
TEST_P(RtfHostile, ReadsWhatItCanAndReports)
{
    const HostileCase &c = GetParam();
    RichDocument document;
    QStringList problems;
    ASSERT_NO_THROW(problems = document.loadRtf(c.rtf));
    if (c.damaged) {
        EXPECT_FALSE(problems.isEmpty());
    }
    RichDocument again;
    const QByteArray written = document.toRtf();
    EXPECT_TRUE(again.loadRtf(written).isEmpty());
    EXPECT_EQ(again.toRtf(), written);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RtfHostile, ::testing::ValuesIn(hostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase> &param) {
                             return std::string(param.param.name) + "_" + std::to_string(param.index);
                         });

// Bytes that are not RTF are refused with a format error naming the file.
TEST(RtfReader, RefusesWhatIsNotRtf)
{
    RichDocument document;
    try {
        document.loadRtf("plain text, not RTF");
        FAIL() << "no error";
    } catch (const CorvaneError &error) {
        EXPECT_EQ(error.kind(), CorvaneError::FormatError);
    }
    try {
        document.loadRtfFile(QStringLiteral("/nonexistent/comment.rtf"));
        FAIL() << "no error";
    } catch (const CorvaneError &error) {
        EXPECT_EQ(error.kind(), CorvaneError::IoError);
        EXPECT_EQ(error.fileName(), QStringLiteral("/nonexistent/comment.rtf"));
    }
}

namespace {

struct ScopeCase
{
    const char *name;
    const char *rtf;
    const char16_t *text;
};

} // namespace

class RtfWordScope : public ::testing::TestWithParam<ScopeCase>
{
};

// Control words act only in the groups they belong to: a starred group the
// reader does not know is skipped whole, the numbering words of {\pn}
// mean nothing outside it and the words of the text nothing inside it, a
// footnote is read only in the text, and of a shape's instructions only
// the text box.
TEST_P(RtfWordScope, ActsOnlyInItsGroup)
{
    const ScopeCase &c = GetParam();
    RichDocument document;
    EXPECT_TRUE(document.loadRtf(c.rtf).isEmpty());
    EXPECT_EQ(document.plainText().trimmed(), QString::fromUtf16(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Words, RtfWordScope,
    ::testing::Values(ScopeCase {"StarredUnknownGroup", "{\\rtf1 a{\\*\\madeup hidden}b\\par}", u"ab"},
                      ScopeCase {"StarredKnownWord", "{\\rtf1 a{\\*\\b hidden}b\\par}", u"ab"},
                      ScopeCase {"SkippedWithoutStar", "{\\rtf1 {\\stylesheet{\\s0 Normal;}}a\\par}", u"a"},
                      ScopeCase {"NamedCharacters", "{\\rtf1 a\\emdash b\\lquote c\\rquote\\par}",
                                 u"a\u2014b\u2018c\u2019"},
                      ScopeCase {"NumberingWordsOutsidePn", "{\\rtf1 \\pnlvlblt\\pntxtb X a\\par}", u"X a"},
                      ScopeCase {"TextWordsInsidePn",
                                 "{\\rtf1 \\pard{\\pn\\pnlvlblt\\tab{\\pntxtb o}}a\\par}", u"\u25E6 a"},
                      ScopeCase {"FootnoteInsidePn", "{\\rtf1 a{\\pn{\\footnote x}}b\\par}", u"ab"},
                      // A text box keeps its text at its anchor, once: the
                      // shape's result repeats it for older readers.
                      ScopeCase {
                          "ShapeTextBox",
                          "{\\rtf1 a {\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}"
                          "{\\shptxt Boxed}}{\\shprslt{\\*\\do\\dobxcolumn{\\dptxbx{\\dptxbxtext Boxed}}}"
                          "\\pard Boxed\\par}} b\\par}",
                          u"a Boxed b"},
                      ScopeCase {"ShapeWithoutTextShowsItsResult",
                                 "{\\rtf1 a {\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 1}}}"
                                 "{\\shprslt Result}} b\\par}",
                                 u"a Result b"}),
    [](const ::testing::TestParamInfo<ScopeCase> &param) { return std::string(param.param.name); });
