// The free-text pages: editor geometry, the comment font, the summary
// template and the custom footer taken from the tables.

#include "TextPages.h"
#include "AppSettings.h"
#include "CorvaneError.h"
#include "PreparedFolders.h"
#include "RichDocument.h"
#include "TableSchemas.h"
#include "XbTable.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ReportCatalogue;

namespace {

// Page height in twips, passed to geometry() as the paper height, so each expected bottom margin
// below is an offset from it; for example, Letter - 5940 is 9900.
constexpr int Letter = 15840; // page height in twips

// Adds one folder record and posts it; the append must come before the field writes and the post
// after them, so every call leaves exactly one complete record.
void appendFolder(XbTable &table, const char *parent, const char *nodeIndex, const char *code,
                  const char *desc)
{
    table.append();
    table.setText(QStringLiteral("ParentCode"), QLatin1String(parent));
    table.setText(QStringLiteral("NodeIndex"), QLatin1String(nodeIndex));
    table.setText(QStringLiteral("Code"), QLatin1String(code));
    table.setText(QStringLiteral("Desc"), QLatin1String(desc));
    table.post();
}

// A heading or a prepared comment: the same leading fields, one memo.
void appendDocument(XbTable &table, const char *memoField, const char *folder, const char *nodeIndex,
                    const char *desc, const QByteArray &rtf)
{
    // memoField names the memo column: "Heading" for the report headings table, "Comment" for
    // prepared comments.
    table.append();
    table.setText(QStringLiteral("FolderCode"), QLatin1String(folder));
    table.setText(QStringLiteral("NodeIndex"), QLatin1String(nodeIndex));
    table.setText(QStringLiteral("Desc"), QLatin1String(desc));
    table.setMemo(table.field(QLatin1String(memoField)), rtf);
    table.post();
}

// The folder and table name are set before open(), which needs both.
void openTable(XbTable &table, const QString &folder, const QString &name)
{
    table.setFolder(folder);
    table.setTableName(name);
    table.open();
}

} // namespace

// Table-driven: each row gives a category, layout and ClientInfoStyle with the margins expected
// for a Letter page; every row expects a default tab stop of 360.
TEST(TextPagesGeometry, FollowsPageLayoutAndClientInfoStyle)
{
    struct Case
    {
        int category;
        Layout layout;
        int clientInfoStyle;
        int top, bottom, left, right;
        bool keepsBottom;
    };
    // Cover and summary rows expect the same fixed margins. The AdditionalInfo bottoms vary with
    // the layout, from Letter - 5940 down to Letter - 7200. Only the AZ row expects keepsBottom,
    // and the system categories expect a 3240 left margin.
    const Case cases[] = {
        {CoverPage, Layout::XX, 200, 360, 720, 360, 360, false},
        {SummaryPages, Layout::TX72, 201, 360, 720, 360, 360, false},
        {AdditionalInfo, Layout::TX72, 200, 0, Letter - 5940, 1820, 1790, false},
        {AdditionalInfo, Layout::TX7A1, 200, 0, Letter - 5940, 1440, 1440, false},
        {AdditionalInfo, Layout::TX, 201, 0, Letter - 6300, 1440, 1440, false},
        {AdditionalInfo, Layout::XX, 200, 0, Letter - 6660, 1440, 1440, false},
        {AdditionalInfo, Layout::OK, 201, 0, Letter - 7020, 1440, 1440, false},
        {AdditionalInfo, Layout::CAN, 201, 0, Letter - 7200, 1440, 1440, false},
        {AdditionalInfo, Layout::AZ, 202, 0, 0, 1440, 1440, true},
        {StructuralSystems, Layout::TX72, 200, 0, 0, 3240, 720, false},
        {OptionalSystems, Layout::CAN, 201, 0, 0, 3240, 720, false},
    };
    for (const Case &c : cases) {
        const TextPages::Geometry g = TextPages::geometry(c.category, c.layout, c.clientInfoStyle, Letter);
        // Labels each expectation with the row's category number and layout code, so a failure
        // names its row.
        const std::string where = std::to_string(c.category) + " " + layoutCode(c.layout).toStdString();
        EXPECT_EQ(g.top, c.top) << where;
        EXPECT_EQ(g.bottom, c.bottom) << where;
        EXPECT_EQ(g.left, c.left) << where;
        EXPECT_EQ(g.right, c.right) << where;
        EXPECT_EQ(g.defaultTab, 360) << where;
        EXPECT_EQ(g.keepsBottom, c.keepsBottom) << where;
    }
}

// An unknown ClientInfoStyle leaves the bottom margin the document came with.
TEST(TextPagesGeometry, ApplyKeepsTheDocumentsBottomWhenAsked)
{
    // The bottom is 999 so the test can tell whether applyGeometry kept it or overwrote it.
    RichDocument document;
    document.setPageMargins(100, 100, 100, 999);
    // ClientInfoStyle 7 yields keepsBottom, so only the bottom survives; the left margin and the
    // tab stop are still applied.
    TextPages::applyGeometry(&document, TextPages::geometry(AdditionalInfo, Layout::XX, 7, Letter));
    EXPECT_EQ(document.pageSetup().marginBottom, 999);
    EXPECT_EQ(document.pageSetup().marginLeft, 1440);
    EXPECT_EQ(document.pageSetup().defaultTabStop, 360);
    // With style 200 the bottom is overwritten: 15840 - 6660 = 9180.
    TextPages::applyGeometry(&document, TextPages::geometry(AdditionalInfo, Layout::XX, 200, Letter));
    EXPECT_EQ(document.pageSetup().marginBottom, Letter - 6660);
}

// Each text page has its own memo field and its own complete bit (2, 4, 8). Structural systems
// have no memo field of their own, and WdiInspection has no bit (0).
TEST(TextPages, FieldsAndCompleteBits)
{
    EXPECT_EQ(TextPages::memoField(CoverPage), QStringLiteral("CoverPage"));
    EXPECT_EQ(TextPages::memoField(AdditionalInfo), QStringLiteral("AddInfoCmt"));
    EXPECT_EQ(TextPages::memoField(SummaryPages), QStringLiteral("AddPages"));
    EXPECT_TRUE(TextPages::memoField(StructuralSystems).isEmpty());
    EXPECT_EQ(TextPages::completeFlag(CoverPage), 2);
    EXPECT_EQ(TextPages::completeFlag(AdditionalInfo), 4);
    EXPECT_EQ(TextPages::completeFlag(SummaryPages), 8);
    EXPECT_EQ(TextPages::completeFlag(WdiInspection), 0);
}

// An unknown family falls back to Arial but keeps the size. Style 3 gives bold and italic, while
// style 1 gives italic only.
TEST(TextPages, CommentFontFallsBackToArialAndKeepsStyle)
{
    PreferenceSettings preferences;
    preferences.commentFont = QStringLiteral("No Such Typeface 12345");
    preferences.commentFontSize = 12;
    preferences.commentFontStyle = 3;
    QFont font = TextPages::commentFont(preferences);
    EXPECT_EQ(font.family(), QStringLiteral("Arial"));
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.italic());

    preferences.commentFontStyle = 1;
    font = TextPages::commentFont(preferences);
    EXPECT_FALSE(font.bold());
    EXPECT_TRUE(font.italic());

    // resetToCommentFont discards the old text and makes the comment font the document's default.
    RichDocument document;
    document.loadRtf("{\\rtf1 old text}");
    TextPages::resetToCommentFont(&document, preferences);
    EXPECT_TRUE(document.isEmpty());
    EXPECT_EQ(document.defaultFont().family(), QStringLiteral("Arial"));
    EXPECT_EQ(document.defaultFont().pointSize(), 12);
}

// Builds TX section and heading tables in a temporary folder. It adds two top-level folders (00001
// and 00002) under 00000, one child under 00001 and two children (00004 and 00005) under 00002, so
// headings can be placed in decoy folders.
class SummaryTemplate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TableSchemas::create(TableSchemas::reportSections(QStringLiteral("TX")), dir());
        TableSchemas::create(TableSchemas::reportHeadings(QStringLiteral("TX")), dir());
        XbTable sections;
        openTable(sections, dir(), TableSchemas::reportSections(QStringLiteral("TX")).fileName);
        appendFolder(sections, "00000", "0008", "00001", "Summary (wrong place)");
        appendFolder(sections, "00000", "0010", "00002", "Summary");
        appendFolder(sections, "00001", "0000", "00003", "Child of the wrong folder");
        appendFolder(sections, "00002", "0001", "00004", "Other child");
        appendFolder(sections, "00002", "0000", "00005", "Summary pages");
    }

    // Opens the heading table afresh for each heading and appends one record with its RTF in the
    // Heading memo.
    void addHeading(const char *folder, const char *nodeIndex, const QByteArray &rtf)
    {
        XbTable headings;
        openTable(headings, dir(), TableSchemas::reportHeadings(QStringLiteral("TX")).fileName);
        appendDocument(headings, "Heading", folder, nodeIndex, "heading", rtf);
    }

    // All tables live in the QTemporaryDir, which Qt removes with its contents when the fixture is
    // destroyed.
    QString dir() const { return m_dir.path(); }

    QTemporaryDir m_dir;
};

// Neither a 9000 heading in folder 00003 nor a 0000 heading in folder 00005 counts. Only folder
// 00005's heading 9000 is returned, with its RTF bytes unchanged.
TEST_F(SummaryTemplate, FindsHeading9000OfTheSummaryFolder)
{
    addHeading("00003", "9000", "{\\rtf1 wrong folder}");
    addHeading("00005", "0000", "{\\rtf1 wrong heading}");
    EXPECT_TRUE(TextPages::summaryTemplate(dir(), Layout::TX).isEmpty());
    addHeading("00005", "9000", "{\\rtf1 summary}");
    EXPECT_EQ(TextPages::summaryTemplate(dir(), Layout::TX), QByteArray("{\\rtf1 summary}"));
}

// A missing table gives an empty template rather than an exception. This holds both for a layout
// with no tables at all (OK) and for TX once its headings file is removed.
TEST_F(SummaryTemplate, EmptyWithoutTablesOrFolder)
{
    // No tables of that layout.
    EXPECT_TRUE(TextPages::summaryTemplate(dir(), Layout::OK).isEmpty());
    // Sections without a heading table.
    QFile::remove(QDir(dir()).filePath(TableSchemas::reportHeadings(QStringLiteral("TX")).fileName));
    EXPECT_TRUE(TextPages::summaryTemplate(dir(), Layout::TX).isEmpty());
}

// A file that exists but is not a table throws CorvaneError, whereas a missing file gives an empty
// result.
TEST_F(SummaryTemplate, DamagedTableThrows)
{
    QFile data(QDir(dir()).filePath(TableSchemas::reportSections(QStringLiteral("TX")).fileName));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly | QIODevice::Truncate));
    data.write("not a table");
    data.close();
    EXPECT_THROW(TextPages::summaryTemplate(dir(), Layout::TX), CorvaneError);
}

// Both prepared tables are opened with the CODE index tag, so the tests can check that
// customFooter leaves the tag as it found it.
class CustomFooter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TableSchemas::create(TableSchemas::preparedFolders(), m_dir.path());
        TableSchemas::create(TableSchemas::preparedComments(), m_dir.path());
        openTable(m_folders, m_dir.path(), TableSchemas::preparedFolders().fileName);
        openTable(m_comments, m_dir.path(), TableSchemas::preparedComments().fileName);
        m_folders.setIndexTag(QStringLiteral("CODE"));
        m_comments.setIndexTag(QStringLiteral("CODE"));
    }

    QTemporaryDir m_dir;
    XbTable m_folders;
    XbTable m_comments;
};

// EnsureRequiredFolders returns the footer folder's code, and with no comment in that folder there
// is no footer. Of the three comments, "Alpha" wins over "Zeta" even though Zeta was added first
// with the lower NodeIndex. "Aardvark" sorts first but lies in another folder, so it is ignored.
TEST_F(CustomFooter, FirstCommentByDescription)
{
    appendFolder(m_folders, "00000", "0000", "00001", "Cover Page");
    const QString footer = PreparedFolders::EnsureRequiredFolders(m_folders).footer;
    ASSERT_FALSE(footer.isEmpty());
    EXPECT_TRUE(TextPages::customFooter(m_folders, m_comments).isEmpty());

    // The Latin-1 bytes are held in a named array so constData() stays valid across the three
    // appends.
    const QByteArray code = footer.toLatin1();
    appendDocument(m_comments, "Comment", code.constData(), "0000", "Zeta", "{\\rtf1 second}");
    appendDocument(m_comments, "Comment", code.constData(), "0001", "Alpha", "{\\rtf1 first}");
    appendDocument(m_comments, "Comment", "00001", "0000", "Aardvark", "{\\rtf1 other folder}");
    EXPECT_EQ(TextPages::customFooter(m_folders, m_comments), QByteArray("{\\rtf1 first}"));
    EXPECT_EQ(m_folders.indexTag(), QStringLiteral("CODE"));
    EXPECT_EQ(m_comments.indexTag(), QStringLiteral("CODE"));
}

// Without EnsureRequiredFolders there is no footer folder, so a comment elsewhere yields no
// footer.
TEST_F(CustomFooter, NoFolderNoFooter)
{
    appendFolder(m_folders, "00000", "0000", "00001", "Cover Page");
    appendDocument(m_comments, "Comment", "00001", "0000", "Aardvark", "{\\rtf1 other folder}");
    EXPECT_TRUE(TextPages::customFooter(m_folders, m_comments).isEmpty());
}
