// The prepared comments library: codes, required folders, the folder of a
// page, and the tree model's reading and changes on real tables.

#include "PreparedLibrary.h"
#include "CorvaneError.h"
#include "PreparedFolders.h"
#include "TMData.h"
#include "TableSchemas.h"
#include "TestSupport.h"
#include "XbRecordEdit.h"
#include "ZipArchive.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using Item = PreparedLibrary::Item;

// Turns a number into a record code by padding it with zeros to five digits, so code(3) gives
// 00003. code(0) is used as the parent of top-level folders, and the tree lists those folders
// under the root.
QString code(int n)
{
    return PreparedFolders::FormatIndex(n, 5);
}

// Builds the expected description lists for the case tables from plain C strings, keeping their
// order.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList names;
    for (const char *name : list)
        names.append(QLatin1String(name));
    return names;
}

// Keeps the order the library returned, so comparing the list checks the display order as well as
// which items are present.
QStringList descriptions(const QList<Item> &items)
{
    QStringList list;
    for (const Item &item : items)
        list.append(item.description);
    return list;
}

// Gives the stored four-digit positions in returned order, for example 0000, 0001, 0007, 0008, so
// tests can check how new or moved items were numbered.
QStringList positions(const QList<Item> &items)
{
    QStringList list;
    for (const Item &item : items)
        list.append(item.nodeIndex);
    return list;
}

// Both library tables, made from the program's schemas in a temporary
// folder and opened shared by a data module.
class LibraryTables : public ::testing::Test
{
protected:
    // Uses the program's own comments schema; PrefixLookUp overrides this to pass a schema with
    // changed index expressions.
    void SetUp() override { makeTables(TableSchemas::preparedComments()); }

    // Takes the comments schema as a parameter so that a derived fixture can change its tags
    // before the file is made. If the temporary folder is not valid, the ASSERT returns from this
    // helper only, and nothing is created.
    void makeTables(const TableSchema &comments)
    {
        ASSERT_TRUE(m_dir.isValid());
        TableSchemas::create(TableSchemas::preparedFolders(), m_dir.path());
        TableSchemas::create(comments, m_dir.path());
        openTables();
    }

    // Points all four cursors at the temporary folder but opens only the two plain ones. The M
    // cursors stay closed until a test opens one itself, which the pack and locked-record tests
    // depend on. ShippedTables and the kill test call this again to reopen the same files.
    void openTables()
    {
        for (XbTable *t : {&m_data.DSet_PrepFolders, &m_data.DSet_PrepComments, &m_data.DSet_MPrepFolders,
                           &m_data.DSet_MPrepComments})
            t->setFolder(m_dir.path());
        m_data.OpenTable(m_data.DSet_PrepFolders, TMData::SharedOpen);
        m_data.OpenTable(m_data.DSet_PrepComments, TMData::SharedOpen);
    }

    XbTable &folders() { return m_data.DSet_PrepFolders; }
    XbTable &comments() { return m_data.DSet_PrepComments; }

    // Writes a folder record directly, bypassing PreparedLibrary, so that tests can set up states
    // the library would refuse to make, such as orphans and loops. By default a folder is
    // writable, takes adds and has 360 for both margins.
    void addFolder(int folderCode, int parentCode, int nodeIndex, const char *desc, bool readOnly = false,
                   bool allowAdds = true, int left = 360, int right = 360)
    {
        XbTable &t = folders();
        // The record is only written when commit() is called; the setters in between fill the new
        // record.
        XbRecordEdit record(t, XbRecordEdit::NewRecord);
        t.setText(QStringLiteral("ParentCode"), code(parentCode));
        // Positions are stored as four-digit text, so position 11 is written as 0011.
        t.setText(QStringLiteral("NodeIndex"), PreparedFolders::FormatIndex(nodeIndex, 4));
        t.setText(QStringLiteral("Code"), code(folderCode));
        t.setText(QStringLiteral("Desc"), QLatin1String(desc));
        t.setLogical(t.field(QStringLiteral("ReadOnly")), readOnly);
        t.setLogical(t.field(QStringLiteral("AllowAdds")), allowAdds);
        t.setInteger(t.field(QStringLiteral("LMargin")), left);
        t.setInteger(t.field(QStringLiteral("RMargin")), right);
        record.commit();
    }

    // Writes a comment record directly. The memo is set only when a body is given, so an empty
    // body leaves the Comment field untouched.
    void addComment(int commentCode, int folderCode, int nodeIndex, const QString &desc,
                    bool readOnly = false, const QByteArray &body = {})
    {
        XbTable &t = comments();
        XbRecordEdit record(t, XbRecordEdit::NewRecord);
        t.setText(QStringLiteral("FolderCode"), code(folderCode));
        t.setText(QStringLiteral("NodeIndex"), PreparedFolders::FormatIndex(nodeIndex, 4));
        t.setText(QStringLiteral("Code"), code(commentCode));
        t.setText(QStringLiteral("Desc"), desc);
        t.setLogical(t.field(QStringLiteral("ReadOnly")), readOnly);
        if (!body.isEmpty())
            t.setMemo(t.field(QStringLiteral("Comment")), body);
        record.commit();
    }

    // The stored record of a comment, found by code.
    QString storedField(XbTable &t, int recordCode, const char *field)
    {
        // The guard gives the cursor back its previous tag when this helper returns, so switching
        // to CODE here does not disturb the tag the test is watching.
        TMData::TagGuard guard(t);
        t.setIndexTag(QStringLiteral("CODE"));
        if (!t.findKey(code(recordCode)))
            return QStringLiteral("<none>");
        // The text comes back padded to the field width, which is why callers trim it or compare
        // only its left part.
        return t.text(QLatin1String(field));
    }

    // Marks a comment deleted at table level without going through the library. The record stays
    // in the file until a pack, which the code-numbering and pack tests rely on.
    void deleteComment(int commentCode)
    {
        TMData::TagGuard guard(comments());
        comments().setIndexTag(QStringLiteral("CODE"));
        ASSERT_TRUE(comments().findKey(code(commentCode)));
        comments().deleteRecord();
    }

    // The temporary folder is deleted at teardown. m_data is declared after it, so it is destroyed
    // first, since members are destroyed in reverse order.
    QTemporaryDir m_dir;
    TMData m_data;
};

// --- codes, required folders and the folder of a page ----------------------------

// The next code comes after the highest one, skipping codes still held by
// records marked for deletion, and wraps to 00000 after 99999.
TEST_F(LibraryTables, NextCommentCode)
{
    // Each case lists the codes to add, the codes then marked deleted, and the code expected next.
    // For example, with 5 and 99999 present, the highest code is 99999, so the next one wraps to
    // 00000. With 0 and 99999 present, 00000 is taken, so the answer is 00001.
    struct Case
    {
        std::vector<int> present;
        std::vector<int> deleted;
        const char *next;
    } cases[] = {
        {{}, {}, "00001"},
        {{1, 2, 3}, {2}, "00004"},
        {{1, 2, 3}, {3}, "00004"}, // 00003 is deleted but not packed away
        {{5, 99999}, {}, "00000"},
        {{0, 99999}, {}, "00001"},
        {{0, 1, 2, 99999}, {}, "00003"},
    };
    // Numbers the cases so a failure message says which row of the table failed.
    int round = 0;
    for (const Case &c : cases) {
        // Empties the comments table between cases by reopening it exclusive, zapping it and
        // closing it. It is then reopened shared, as the rest of the fixture expects.
        comments().close();
        comments().setExclusive(true);
        comments().open();
        comments().zap();
        comments().close();
        m_data.OpenTable(comments(), TMData::SharedOpen);
        // Folder and position do not matter when picking a code, so every comment goes into folder
        // 1 at position 0.
        for (int n : c.present)
            addComment(n, 1, 0, QStringLiteral("c"));
        for (int n : c.deleted)
            deleteComment(n);
        EXPECT_EQ(m_data.NextPreparedCommentCode(), QLatin1String(c.next)) << "case " << round;
        ++round;
    }
}

// Two folders already exist; six required folders are added. The second call must find the ones it
// made and return the same codes.
TEST_F(LibraryTables, RequiredFoldersAreMadeOnce)
{
    addFolder(1, 0, 0, "Cover");
    addFolder(3, 0, 2, "Structural");
    const PreparedFolders::CustomFolderCodes first = PreparedFolders::EnsureRequiredFolders(folders());
    // The two folders made above plus the six required ones.
    EXPECT_EQ(folders().recordCount(), 2u + 6u);
    const PreparedFolders::CustomFolderCodes second = PreparedFolders::EnsureRequiredFolders(folders());
    EXPECT_EQ(folders().recordCount(), 2u + 6u) << "the second run made folders again";
    EXPECT_EQ(second.titlePageHeader, first.titlePageHeader);
    EXPECT_EQ(second.footer, first.footer);
    EXPECT_EQ(second.disclaimer, first.disclaimer);
    EXPECT_EQ(second.inspectionDetails, first.inspectionDetails);
    EXPECT_FALSE(first.disclaimer.isEmpty());

    // The library is made from the data module and must be reloaded to read the records written
    // directly above.
    PreparedLibrary library(m_data);
    library.reload();
    const QList<Item> structural = library.subfolders(code(3));
    ASSERT_EQ(structural.size(), 1);
    EXPECT_EQ(structural.at(0).description, QStringLiteral("Stairways"));
    // The Stairways folder is made under folder 3 at position 11, read-only but still taking adds.
    EXPECT_EQ(structural.at(0).nodeIndex, QStringLiteral("0011"));
    EXPECT_TRUE(structural.at(0).readOnly);
    EXPECT_TRUE(structural.at(0).allowAdds);
    // folder() returns no value for an unknown code, so the ASSERT guards the dereferences that
    // follow.
    const std::optional<Item> disclaimer = library.folder(first.disclaimer);
    ASSERT_TRUE(disclaimer);
    EXPECT_EQ(disclaimer->description, QStringLiteral("Custom Title Page Disclaimer"));
    EXPECT_EQ(disclaimer->parentCode, code(1));
}

// Without the folder with code 3 there is no parent for Stairways, and the
// other required folders are made all the same.
TEST_F(LibraryTables, RequiredFoldersWithoutTheStructuralFolder)
{
    addFolder(1, 0, 0, "Cover");
    PreparedFolders::EnsureRequiredFolders(folders());
    // Only five folders are added: the one that would go under folder 3 is skipped because folder
    // 3 does not exist.
    EXPECT_EQ(folders().recordCount(), 1u + 5u);
}

TEST_F(LibraryTables, FolderForPage)
{
    // Category c becomes the top-level folder with code c+1 at position c, so category 2 is folder
    // 00003.
    for (int category = 0; category <= 9; ++category)
        addFolder(category + 1, 0, category, "category");
    // Section 8 of category 2, the folder under code 3 at position 8.
    addFolder(100, 3, 8, "I/8 Chimneys"); // the standard section 8 of category I
    addFolder(101, 7, 11, "V/11 Other built-in appliances");
    addFolder(102, 7, 7, "V/7");
    addFolder(103, 7, 8, "V/8");
    addFolder(104, 8, 8, "VI/8");
    PreparedFolders::EnsureRequiredFolders(folders());
    // Looks up the code the required-folders step gave to Stairways. The library is scoped inside
    // the lambda and is only used to find that code.
    const QString stairways = [&] {
        PreparedLibrary library(m_data);
        library.reload();
        for (const Item &item : library.subfolders(code(3)))
            if (item.description == QLatin1String("Stairways"))
                return item.code;
        return QString();
    }();
    ASSERT_FALSE(stairways.isEmpty());

    // Each case gives a category, a section (-1 for no section), whether the REI layout is used,
    // and the folder code expected, or empty when no folder matches.
    struct Case
    {
        int category;
        int section;
        bool trec;
        QString folder;
    } cases[] = {
        {7, 8, true, code(101)}, // VI/8 of the REI layout is V/11
        {7, 8, false, code(104)}, {2, 8, true, stairways}, // I/8 of the REI layout is the Stairways folder
        {2, 9, true, code(100)}, // I/9 of the REI layout is I/8
        {2, 8, false, code(100)}, {6, 7, true, code(103)}, // V/7 of the REI layout is V/8
        {7, 7, true, code(102)}, // VI/7 of the REI layout is V/7
        {2, -1, true, code(3)},   {4, 3, false, QString()}, {10, -1, false, QString()},
    };
    // The stream after the EXPECT prints the case as category/section and layout, so a failing row
    // can be identified.
    for (const Case &c : cases)
        EXPECT_EQ(PreparedFolders::FolderForPage(folders(), c.category, c.section, c.trec), c.folder)
            << c.category << "/" << c.section << (c.trec ? " REI" : " standard");
    // FolderForPage moves the folders cursor to another tag to search and must restore CODE before
    // it returns.
    EXPECT_EQ(folders().indexTag(), QStringLiteral("CODE")) << "the tag is given back";
}

// --- the tree ----------------------------------------------------------------------------

TEST_F(LibraryTables, ChildrenInPositionThenDescriptionOrder)
{
    // Folder 2 stores margins of 1440 but, at top level, is expected to read 360. The Margins
    // table below records what each stored value reads as.
    addFolder(2, 0, 1, "Additional", true, true, 1440, 1440);
    addFolder(1, 0, 0, "Cover");
    addFolder(10, 2, 0, "info", false, true, 1440, 1440);
    addFolder(11, 1, 3, "disclaimer", false, true, 1440, 1440);
    addFolder(12, 1, 0, "sections", false, true, 3600, 720);
    // Parent 99 does not exist, so this folder cannot be reached from the root.
    addFolder(13, 99, 0, "orphan"); // its parent does not exist
    // Each folder names the other as its parent, so neither reaches the root.
    addFolder(20, 21, 0, "loop a"); // two folders that hold each other
    addFolder(21, 20, 0, "loop b");
    addComment(1, 1, 1, QStringLiteral("zeta"));
    addComment(2, 1, 0, QStringLiteral("b"));
    // Comments 2 and 3 share position 0, so description decides between them, putting a before b.
    addComment(3, 1, 0, QStringLiteral("a")); // a tie in position goes by description
    addComment(4, 12, 0, QStringLiteral("in sections"));

    // Children of a folder list its subfolders by position first, then its comments by position.
    // For folder 1 that gives sections (0) and disclaimer (3), then a and b (both 0), then zeta
    // (1).
    PreparedLibrary library(m_data);
    library.reload();
    EXPECT_EQ(descriptions(library.children(QString())),
              (QStringList {QStringLiteral("Cover"), QStringLiteral("Additional"), QStringLiteral("loop b"),
                            QStringLiteral("orphan")}))
        << "folders out of the root's reach follow in PARINDESC order";
    // Once loop b is placed under the root, loop a hangs under it. The walk then stops before
    // putting loop b under loop a again.
    EXPECT_EQ(descriptions(library.subfolders(code(21))), QStringList {QStringLiteral("loop a")});
    EXPECT_TRUE(library.subfolders(code(20)).isEmpty()) << "a loop is cut where it closes";
    EXPECT_EQ(descriptions(library.children(code(1))),
              (QStringList {QStringLiteral("sections"), QStringLiteral("disclaimer"), QStringLiteral("a"),
                            QStringLiteral("b"), QStringLiteral("zeta")}));

    // Expected margins as the library reports them, which are not always the stored values. Folder
    // 12 stores 3600 on the left but reads 3240, and comment 4 inside it takes those same
    // 3240/720.
    struct Margins
    {
        PreparedLibrary::ItemKind kind;
        int code;
        int left, right;
    } margins[] = {
        {PreparedLibrary::FolderItem, 2, 360, 360}, // 1440 outside folder 2
        {PreparedLibrary::FolderItem, 10, 1440, 1440}, // 1440 inside folder 2
        {PreparedLibrary::FolderItem, 11, 360, 360},   {PreparedLibrary::FolderItem, 12, 3240, 720},
        {PreparedLibrary::CommentItem, 4, 3240, 720}, // the folder's
    };
    for (const Margins &m : margins) {
        // Folders and comments are looked up by different calls, chosen by the kind in each row.
        const std::optional<Item> item = m.kind == PreparedLibrary::FolderItem
            ? library.folder(code(m.code))
            : library.comment(code(m.code));
        ASSERT_TRUE(item) << m.code;
        EXPECT_EQ(item->leftMargin, m.left) << m.code;
        EXPECT_EQ(item->rightMargin, m.right) << m.code;
    }
    // The root is not a record, and its left margin is 0.
    EXPECT_EQ(PreparedLibrary::root().leftMargin, 0);
}

// Folder 1 has children 3 (position 0) and 2 (position 1), and 3 has child 4. The breadth-first
// result is 1, 3, 2, 4: the folder itself comes first and each level is ordered by position.
TEST_F(LibraryTables, DescendantFoldersBreadthFirst)
{
    addFolder(1, 0, 0, "page");
    addFolder(2, 1, 1, "second");
    addFolder(3, 1, 0, "first");
    addFolder(4, 3, 0, "grandchild");
    addFolder(5, 0, 1, "elsewhere");
    PreparedLibrary library(m_data);
    library.reload();
    EXPECT_EQ(library.descendantFolders(code(1)), (QStringList {code(1), code(3), code(2), code(4)}));
    // A leaf folder returns itself alone, while an unknown code returns an empty list.
    EXPECT_EQ(library.descendantFolders(code(4)), QStringList {code(4)});
    EXPECT_TRUE(library.descendantFolders(code(77)).isEmpty());
}

// Folder 1 takes adds and stores margins of 3600/720. Folder 2 is read-only and refuses adds, for
// the refusal checks at the end.
TEST_F(LibraryTables, NewItemsAndTheirPositions)
{
    addFolder(1, 0, 0, "open", false, true, 3600, 720);
    addFolder(2, 0, 1, "closed", true, false);
    PreparedLibrary library(m_data);
    library.reload();

    QString first, second;
    // On an empty comments table the first new code is 00001 and the second 00002. The last
    // argument receives the new code.
    ASSERT_EQ(library.newComment(code(1), QStringLiteral("first"), {}, &first), PreparedLibrary::Done);
    ASSERT_EQ(library.newComment(code(1), QStringLiteral("second"), "{\\rtf1 body}", &second),
              PreparedLibrary::Done);
    // Added directly after reload(). newComment still counts it, so both the next code (51, after
    // 50) and the next position (8, after 7) come from the table.
    addComment(50, 1, 7, QStringLiteral("placed by hand at 7"));
    QString third;
    ASSERT_EQ(library.newComment(code(1), QStringLiteral("third"), {}, &third), PreparedLibrary::Done);
    EXPECT_EQ(first, code(1));
    EXPECT_EQ(second, code(2));
    EXPECT_EQ(third, code(51));
    // Each new comment goes one position past the highest in its folder: 0, 1, then 8 after the
    // hand-placed 7.
    EXPECT_EQ(positions(library.comments(code(1))),
              (QStringList {QStringLiteral("0000"), QStringLiteral("0001"), QStringLiteral("0007"),
                            QStringLiteral("0008")}));
    // A body given to newComment is stored; one left empty reads back as an empty array.
    EXPECT_EQ(library.body(second), QByteArray("{\\rtf1 body}"));
    EXPECT_EQ(library.body(first), QByteArray());

    QString folderCode;
    // The new folder goes at position 0000 because folder 1 had no subfolders. It is writable and
    // takes adds.
    ASSERT_EQ(library.newFolder(code(1), QStringLiteral("New Folder Description"), &folderCode),
              PreparedLibrary::Done);
    const std::optional<Item> made = library.folder(folderCode);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->nodeIndex, QStringLiteral("0000"));
    EXPECT_EQ(made->parentCode, code(1));
    EXPECT_FALSE(made->readOnly);
    EXPECT_TRUE(made->allowAdds);
    // The new folder takes its margins from its parent as the library reports them: 3240/720, not
    // the stored 3600/720.
    EXPECT_EQ(made->leftMargin, 3240) << "the parent item's margins";
    EXPECT_EQ(made->rightMargin, 720);
    EXPECT_EQ(descriptions(library.subfolders(code(1))),
              QStringList {QStringLiteral("New Folder Description")});

    // Folder 2 has AllowAdds off, so it refuses both new comments and new folders, and the refusal
    // leaves a message in errorString().
    EXPECT_EQ(library.newComment(code(2), QStringLiteral("x"), {}), PreparedLibrary::AddsRefused);
    EXPECT_EQ(library.newFolder(code(2), QStringLiteral("x")), PreparedLibrary::AddsRefused);
    EXPECT_FALSE(library.errorString().isEmpty());
    // Folder code 9 was never made, so the add reports ItemGone, not a refusal.
    EXPECT_EQ(library.newComment(code(9), QStringLiteral("x"), {}), PreparedLibrary::ItemGone);
}

TEST_F(LibraryTables, BodiesStoredAndCleared)
{
    addFolder(1, 0, 0, "f");
    // The body is stored in the memo field when the record is written.
    addComment(1, 1, 0, QStringLiteral("c"), false, "{\\rtf1 old}");
    PreparedLibrary library(m_data);
    library.reload();
    EXPECT_EQ(library.body(code(1)), QByteArray("{\\rtf1 old}"));
    ASSERT_EQ(library.setBody(code(1), "{\\rtf1 new}"), PreparedLibrary::Done);
    EXPECT_EQ(library.body(code(1)), QByteArray("{\\rtf1 new}"));
    // Setting an empty body is checked below against the raw record, not through the library.
    ASSERT_EQ(library.setBody(code(1), {}), PreparedLibrary::Done);
    {
        // Reads the record directly to check the memo is null, not just empty, after an empty body
        // is set.
        TMData::TagGuard guard(comments());
        comments().setIndexTag(QStringLiteral("CODE"));
        ASSERT_TRUE(comments().findKey(code(1)));
        EXPECT_TRUE(comments().isNull(comments().field(QStringLiteral("Comment"))))
            << "an empty body is null";
    }
    // No comment has code 2, so setBody reports ItemGone. body() then returns no value, unlike the
    // empty array an existing bodiless comment gives.
    EXPECT_EQ(library.setBody(code(2), "x"), PreparedLibrary::ItemGone);
    EXPECT_FALSE(library.body(code(2)));
}

TEST_F(LibraryTables, RenameCutsAndRefuses)
{
    addFolder(1, 0, 0, "f");
    addFolder(2, 0, 1, "required", true);
    addComment(1, 1, 0, QStringLiteral("c"));
    addComment(2, 1, 1, QStringLiteral("locked"), true);
    PreparedLibrary library(m_data);
    library.reload();

    // Two leading blanks, 50 letters a, then 10 letters b. Once the blanks are dropped, the rename
    // keeps the first 50 characters, all a, and the field still holds a blank after them.
    const QString sixty =
        QStringLiteral("  ") + QString(50, QLatin1Char('a')) + QString(10, QLatin1Char('b'));
    // Each case gives the item, the new text, the expected result and the trimmed Desc value
    // expected afterwards. A refusal keeps the old description.
    struct Case
    {
        PreparedLibrary::ItemKind kind;
        int code;
        QString text;
        PreparedLibrary::Result result;
        QString stored; // the Desc field, blanks up to its width removed
    } cases[] = {
        {PreparedLibrary::CommentItem, 1, sixty, PreparedLibrary::Done, QString(50, QLatin1Char('a'))},
        {PreparedLibrary::FolderItem, 1, QStringLiteral(" Walls "), PreparedLibrary::Done,
         QStringLiteral("Walls")},
        {PreparedLibrary::FolderItem, 2, QStringLiteral("x"), PreparedLibrary::ReadOnlyRefused,
         QStringLiteral("required")},
        {PreparedLibrary::CommentItem, 2, QStringLiteral("x"), PreparedLibrary::ReadOnlyRefused,
         QStringLiteral("locked")},
        {PreparedLibrary::RootItem, 0, QStringLiteral("x"), PreparedLibrary::RootRefused, QString()},
        {PreparedLibrary::CommentItem, 9, QStringLiteral("x"), PreparedLibrary::ItemGone, QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(library.rename(c.kind, code(c.code), c.text), c.result) << c.code;
        // The root and a missing comment have no record whose Desc could be read.
        if (c.kind == PreparedLibrary::RootItem || c.result == PreparedLibrary::ItemGone)
            continue;
        XbTable &t = c.kind == PreparedLibrary::FolderItem ? folders() : comments();
        const QString stored = storedField(t, c.code, "Desc");
        // The stored text is padded to the field width, so it is trimmed before comparing.
        EXPECT_EQ(stored.trimmed(), c.stored) << c.code;
        if (c.result == PreparedLibrary::Done) {
            // Shows the kept text was written unpadded into a wider field: the character after it
            // is the padding blank.
            EXPECT_EQ(stored.left(c.stored.size() + 1), c.stored + QLatin1Char(' ')) << "one blank after it";
        }
    }
    // The library's own view reflects the renames without a reload.
    EXPECT_EQ(library.comments(code(1)).at(0).description, QString(50, QLatin1Char('a')));
    EXPECT_EQ(library.folder(code(1))->description, QStringLiteral("Walls"));
}

TEST_F(LibraryTables, DeleteRefusals)
{
    addFolder(1, 0, 0, "with comments");
    addFolder(2, 0, 1, "with a folder");
    addFolder(3, 2, 0, "empty");
    addFolder(4, 0, 2, "required", true);
    addComment(1, 1, 0, QStringLiteral("c"));
    addComment(2, 1, 1, QStringLiteral("locked"), true);
    PreparedLibrary library(m_data);
    library.reload();
    // Deleting only marks records, so the folder count taken here must still hold after every
    // delete below.
    const quint32 folderRecords = folders().recordCount();

    // The cases run in order and depend on each other. Folder 2 is refused while folder 3 is
    // inside it and accepted once 3 is gone. Comment 1 is ItemGone on the second try.
    struct Case
    {
        PreparedLibrary::ItemKind kind;
        int code;
        PreparedLibrary::Result result;
    } cases[] = {
        {PreparedLibrary::RootItem, 0, PreparedLibrary::RootRefused},
        // Its comments were never read, and still it is not empty.
        {PreparedLibrary::FolderItem, 1, PreparedLibrary::FolderNotEmptyRefused},
        {PreparedLibrary::FolderItem, 2, PreparedLibrary::FolderNotEmptyRefused},
        {PreparedLibrary::FolderItem, 4, PreparedLibrary::ReadOnlyRefused},
        {PreparedLibrary::CommentItem, 2, PreparedLibrary::ReadOnlyRefused},
        {PreparedLibrary::FolderItem, 3, PreparedLibrary::Done},
        {PreparedLibrary::FolderItem, 2, PreparedLibrary::Done}, // empty now
        {PreparedLibrary::CommentItem, 1, PreparedLibrary::Done},
        {PreparedLibrary::CommentItem, 1, PreparedLibrary::ItemGone},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(library.remove(c.kind, code(c.code)), c.result) << c.kind << " " << c.code;
        // errorString() is empty exactly when the call succeeds, so each call replaces any message
        // left by the one before.
        EXPECT_EQ(library.errorString().isEmpty(), c.result == PreparedLibrary::Done);
    }
    // The refusal text for the root is a fixed string that message() returns without a library
    // instance.
    EXPECT_EQ(PreparedLibrary::message(PreparedLibrary::RootRefused),
              QStringLiteral("The top level cannot be deleted."));
    // Of the four top-level folders, the two that were deleted are no longer shown.
    EXPECT_EQ(descriptions(library.children(QString())),
              (QStringList {QStringLiteral("with comments"), QStringLiteral("required")}));
    EXPECT_EQ(descriptions(library.comments(code(1))), QStringList {QStringLiteral("locked")});
    EXPECT_EQ(folders().recordCount(), folderRecords) << "deleted records stay until packed";
}

TEST_F(LibraryTables, MoveComments)
{
    addFolder(1, 0, 0, "A");
    addFolder(2, 0, 1, "B");
    // A folder that takes no adds, used both as a target that refuses and as a place where a
    // comment may move within.
    addFolder(3, 0, 2, "closed", false, false);
    addComment(1, 1, 0, QStringLiteral("a1"));
    addComment(2, 1, 1, QStringLiteral("a2"));
    addComment(3, 1, 2, QStringLiteral("a3"));
    addComment(4, 2, 5, QStringLiteral("b1"));
    addComment(5, 1, 3, QStringLiteral("locked"), true);
    addComment(6, 3, 0, QStringLiteral("in closed"));
    PreparedLibrary library(m_data);
    library.reload();

    // Each case moves one comment and gives the resulting order of folders A and B. A before of 0
    // means append. The rows run in sequence: first a3 goes before a1, then a1 goes to the end,
    // then a2 goes into B before b1, then a1 goes to B's end.
    struct Case
    {
        int comment;
        int folder;
        int before; // 0: at the end
        PreparedLibrary::Result result;
        QStringList folderA, folderB;
    } cases[] = {
        {3, 1, 1, PreparedLibrary::Done, names({"a3", "a1", "a2", "locked"}), names({"b1"})},
        {1, 1, 0, PreparedLibrary::Done, names({"a3", "a2", "locked", "a1"}), names({"b1"})},
        {2, 2, 4, PreparedLibrary::Done, names({"a3", "locked", "a1"}), names({"a2", "b1"})},
        {1, 2, 0, PreparedLibrary::Done, names({"a3", "locked"}), names({"a2", "b1", "a1"})},
        {5, 2, 0, PreparedLibrary::ReadOnlyRefused, names({"a3", "locked"}), names({"a2", "b1", "a1"})},
        {3, 3, 0, PreparedLibrary::AddsRefused, names({"a3", "locked"}), names({"a2", "b1", "a1"})},
        {3, 1, 3, PreparedLibrary::MoveIntoItselfRefused, names({"a3", "locked"}), names({"a2", "b1", "a1"})},
        {3, 9, 0, PreparedLibrary::ItemGone, names({"a3", "locked"}), names({"a2", "b1", "a1"})},
        // Within a folder that takes no adds, a comment may still move.
        {6, 3, 0, PreparedLibrary::Done, names({"a3", "locked"}), names({"a2", "b1", "a1"})},
    };
    for (const Case &c : cases) {
        // An empty before-code places the comment after the last one in the target folder.
        EXPECT_EQ(library.moveComment(code(c.comment), code(c.folder), c.before ? code(c.before) : QString()),
                  c.result)
            << c.comment;
        EXPECT_EQ(descriptions(library.comments(code(1))), c.folderA) << c.comment;
        EXPECT_EQ(descriptions(library.comments(code(2))), c.folderB) << c.comment;
    }
    // The target folder is numbered from 0 in its new order; the source
    // keeps its gaps.
    EXPECT_EQ(positions(library.comments(code(2))),
              (QStringList {QStringLiteral("0000"), QStringLiteral("0001"), QStringLiteral("0002")}));
    EXPECT_EQ(positions(library.comments(code(1))),
              (QStringList {QStringLiteral("0000"), QStringLiteral("0002")}));
    EXPECT_EQ(storedField(comments(), 1, "FolderCode"), code(2));
}

// A move that fails half-way, here on a record another cursor holds locked,
// must not leave the moved comment in its new folder.
TEST_F(LibraryTables, FailedMoveLeavesEverythingInPlace)
{
    addFolder(1, 0, 0, "A");
    addFolder(2, 0, 1, "B");
    addComment(1, 1, 0, QStringLiteral("a1"));
    addComment(2, 1, 1, QStringLiteral("a2"));
    addComment(3, 2, 0, QStringLiteral("b1"));
    PreparedLibrary library(m_data);
    library.reload();
    ASSERT_EQ(descriptions(library.comments(code(2))), QStringList {QStringLiteral("b1")});

    // The M cursor opens the same comments file, separately from the one the library uses.
    XbTable &other = m_data.DSet_MPrepComments;
    m_data.OpenTable(other, TMData::SharedOpen);
    other.setIndexTag(QStringLiteral("CODE"));
    ASSERT_TRUE(other.findKey(code(3)));
    // Putting the record into edit on this cursor keeps it held until cancel() below.
    other.edit();

    // The failed move must roll back, so a2 stays in folder A and b1 stays alone in folder B.
    EXPECT_EQ(library.moveComment(code(2), code(2), code(3)), PreparedLibrary::TableFailed);
    EXPECT_FALSE(library.errorString().isEmpty());
    other.cancel();
    EXPECT_EQ(descriptions(library.comments(code(1))),
              (QStringList {QStringLiteral("a1"), QStringLiteral("a2")}));
    EXPECT_EQ(descriptions(library.comments(code(2))), QStringList {QStringLiteral("b1")});
    // The stored position of a2 is unchanged on disk as well as in the library's view.
    EXPECT_EQ(storedField(comments(), 2, "NodeIndex"), QStringLiteral("0001"));

    // A closed table fails before anything is written.
    comments().close();
    // With the library's cursor closed, the move is refused before any write. The cursor is
    // reopened shared after.
    EXPECT_EQ(library.moveComment(code(1), code(2)), PreparedLibrary::TableFailed);
    m_data.OpenTable(comments(), TMData::SharedOpen);
    EXPECT_EQ(descriptions(library.comments(code(1))),
              (QStringList {QStringLiteral("a1"), QStringLiteral("a2")}));
}

// Folder 3 has child 4. Folder 5 is read-only at position 7 in folder 2. Folder 6 refuses adds.
TEST_F(LibraryTables, MoveFolders)
{
    addFolder(1, 0, 0, "A");
    addFolder(2, 0, 1, "B");
    addFolder(3, 1, 4, "A/x");
    addFolder(4, 3, 0, "A/x/y");
    addFolder(5, 2, 7, "B/section 7", true);
    addFolder(6, 0, 2, "closed", false, false);
    PreparedLibrary library(m_data);
    library.reload();

    // The rows run in order. Only the last move succeeds: folder 3 goes into folder 2 and takes
    // its child 4 with it.
    struct Case
    {
        int folder;
        int parent;
        PreparedLibrary::Result result;
    } cases[] = {
        // Top-level positions are report categories: nothing moves there.
        {3, 0, PreparedLibrary::AddsRefused},           {3, 4, PreparedLibrary::MoveIntoItselfRefused},
        {3, 3, PreparedLibrary::MoveIntoItselfRefused}, {5, 1, PreparedLibrary::ReadOnlyRefused},
        {3, 6, PreparedLibrary::AddsRefused},           {3, 2, PreparedLibrary::Done},
    };
    // A parent of 0 is sent as an empty code, meaning the root.
    for (const Case &c : cases)
        EXPECT_EQ(library.moveFolder(code(c.folder), c.parent ? code(c.parent) : QString()), c.result)
            << c.folder << " into " << c.parent;
    EXPECT_EQ(descriptions(library.subfolders(code(2))),
              (QStringList {QStringLiteral("B/section 7"), QStringLiteral("A/x")}));
    // The moved folder goes one past the highest sibling position, so it lands at 8 after section
    // 7.
    EXPECT_EQ(library.folder(code(3))->nodeIndex, QStringLiteral("0008")) << "after the last sibling";
    EXPECT_EQ(library.folder(code(5))->nodeIndex, QStringLiteral("0007")) << "siblings keep their sections";
    EXPECT_EQ(descriptions(library.subfolders(code(3))), QStringList {QStringLiteral("A/x/y")});
    EXPECT_TRUE(library.subfolders(code(1)).isEmpty());
}

// Sorting ignores letter case even where the index file compares with case
// ("B2" would come before "b" there).
TEST_F(LibraryTables, SortFolderIgnoresCase)
{
    // The stored order b, A, c, B2 is neither the case-blind nor the case-sensitive order.
    addFolder(1, 0, 0, "f");
    addComment(1, 1, 0, QStringLiteral("b"));
    addComment(2, 1, 1, QStringLiteral("A"));
    addComment(3, 1, 2, QStringLiteral("c"));
    addComment(4, 1, 3, QStringLiteral("B2"));
    PreparedLibrary library(m_data);
    library.reload();
    // Sorting compares descriptions without regard to case, so b comes before B2 because it is
    // shorter, and then renumbers the folder from 0000.
    ASSERT_EQ(library.sortFolder(code(1)), PreparedLibrary::Done);
    EXPECT_EQ(
        descriptions(library.comments(code(1))),
        (QStringList {QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("B2"), QStringLiteral("c")}));
    EXPECT_EQ(positions(library.comments(code(1))),
              (QStringList {QStringLiteral("0000"), QStringLiteral("0001"), QStringLiteral("0002"),
                            QStringLiteral("0003")}));
    // Sorting a folder that does not exist reports ItemGone.
    EXPECT_EQ(library.sortFolder(code(7)), PreparedLibrary::ItemGone);
}

// --- the AutoPaste look-up, on index files with and without case ------------------------------

class PrefixLookUp : public LibraryTables, public ::testing::WithParamInterface<bool>
{
protected:
    // With the parameter true, every comments tag whose expression contains +DESC is rewritten to
    // index UPPER(DESC), giving a case-blind index file. With false, the shipped expressions are
    // used unchanged.
    void SetUp() override
    {
        TableSchema schema = TableSchemas::preparedComments();
        if (GetParam()) {
            for (XbTagDef &tag : schema.tags)
                tag.expression.replace(QStringLiteral("+DESC"), QStringLiteral("+UPPER(DESC)"));
        }
        makeTables(schema);
    }
};

// Comment 2 is deleted before comment 8 is added, so apple pie must not be found. apple elsewhere
// sits in another folder.
TEST_P(PrefixLookUp, MatchesWithoutRegardToCase)
{
    addFolder(1, 0, 0, "f");
    addFolder(2, 0, 1, "g");
    addComment(1, 1, 0, QStringLiteral("Apple tree"));
    addComment(2, 1, 1, QStringLiteral("apple pie"));
    addComment(3, 1, 2, QStringLiteral("Banana"));
    addComment(4, 1, 3, QStringLiteral("APPLESAUCE"));
    addComment(5, 1, 4, QStringLiteral("ap"));
    addComment(6, 2, 0, QStringLiteral("apple elsewhere"));
    addComment(7, 1, 5, QStringLiteral("Äpfel"));
    deleteComment(2);
    addComment(8, 1, 6, QStringLiteral("apple core"));
    addComment(9, 1, 7, QStringLiteral("10 year roof"));
    PreparedLibrary library(m_data);
    library.reload();

    // Each case gives a prefix and the expected descriptions in order. Matches come in case-blind
    // order, so apple core, Apple tree, APPLESAUCE. ap is shorter than app and is left out. An
    // empty key lists the whole folder, with 10 year roof first and Äpfel last. The key äp finds
    // Äpfel, so case is ignored beyond plain ASCII letters too.
    struct Case
    {
        QString key;
        QStringList found;
    } cases[] = {
        {QStringLiteral("app"),
         {QStringLiteral("apple core"), QStringLiteral("Apple tree"), QStringLiteral("APPLESAUCE")}},
        {QStringLiteral("APPLE T"), {QStringLiteral("Apple tree")}},
        {QStringLiteral("b"), {QStringLiteral("Banana")}},
        {QStringLiteral("äp"), {QStringLiteral("Äpfel")}},
        {QStringLiteral("x"), {}},
        {QStringLiteral("10 Y"), {QStringLiteral("10 year roof")}},
        {QString(),
         {QStringLiteral("10 year roof"), QStringLiteral("ap"), QStringLiteral("apple core"),
          QStringLiteral("Apple tree"), QStringLiteral("APPLESAUCE"), QStringLiteral("Banana"),
          QStringLiteral("Äpfel")}},
    };
    for (const Case &c : cases) {
        QStringList found;
        // Looks up folder 1 only, so apple elsewhere in folder 2 never appears here.
        for (const PreparedLibrary::Match &m : library.commentsWithPrefix(code(1), c.key))
            found.append(m.description);
        EXPECT_EQ(found, c.found) << qPrintable(c.key);
    }
    // Several folders: each folder's matches after the previous folder's.
    QStringList found;
    // With a list of folders, results follow the list's order, folder 2 before folder 1, not the
    // order of the codes.
    for (const PreparedLibrary::Match &m :
         library.commentsWithPrefix(QStringList {code(2), code(1)}, QStringLiteral("apple ")))
        found.append(m.description);
    EXPECT_EQ(found,
              (QStringList {QStringLiteral("apple elsewhere"), QStringLiteral("apple core"),
                            QStringLiteral("Apple tree")}));

    // Each match also carries the comment's code, here 00003 for Banana.
    const QList<PreparedLibrary::Match> one = library.commentsWithPrefix(code(1), QStringLiteral("ban"));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.at(0).code, code(3));
    // The look-up switches tags to search and must restore CODE on the library's cursor
    // afterwards.
    EXPECT_EQ(comments().indexTag(), QStringLiteral("CODE"));
}

// Runs the look-up once on each kind of index file and names each run after its parameter.
INSTANTIATE_TEST_SUITE_P(IndexFiles, PrefixLookUp, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &param) {
                             return param.param ? "UpperCasedDescriptions" : "DescriptionsAsWritten";
                         });

// --- the tables installed with the program ---------------------------------------------

class ShippedTables : public LibraryTables
{
protected:
    // Does not make tables from schemas. It extracts only the DB_Prepared files from the empty
    // database archive installed with the program, and fails if none were extracted.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ZipArchive zip(QStringLiteral(CPI_BIN_DIR "/VirginDatabase.zip"), ZipArchive::ReadOnly);
        const QStringList extracted =
            zip.extractAll(m_dir.path(), ZipArchive::KeepExisting,
                           [](const QString &name) { return name.startsWith(QLatin1String("DB_Prepared")); });
        ASSERT_FALSE(extracted.isEmpty());
        openTables();
    }
};

// The tables a new inspector starts with take the required folders, show
// every folder in the tree, and stay sound through changes and a pack.
TEST_F(ShippedTables, RequiredFoldersChangesAndPack)
{
    // A second run on the shipped tables must add nothing once the first has added what was
    // missing.
    PreparedFolders::EnsureRequiredFolders(folders());
    const quint32 made = folders().recordCount();
    PreparedFolders::EnsureRequiredFolders(folders());
    EXPECT_EQ(folders().recordCount(), made);

    PreparedLibrary library(m_data);
    library.reload();
    // WDI is looked up by description among the top-level folders of the shipped tables.
    QString wdi;
    for (const Item &item : library.subfolders(QString()))
        if (item.description == QLatin1String("WDI"))
            wdi = item.code;
    ASSERT_FALSE(wdi.isEmpty());
    // Walks the tree from the root, level by level through subfolders, counting each folder
    // reached. The count must equal the number of records in the folders table.
    int reached = 0;
    QStringList pending {QString()};
    while (!pending.isEmpty())
        for (const Item &item : library.subfolders(pending.takeFirst())) {
            ++reached;
            pending.append(item.code);
        }
    EXPECT_EQ(quint32(reached), made) << "every folder is in the tree once";

    QString kept, dropped, folderCode;
    // Creates a folder, puts one comment in it and one in WDI, deletes the second, moves the first
    // into WDI, and then packs.
    ASSERT_EQ(library.newFolder(wdi, QStringLiteral("Termites"), &folderCode), PreparedLibrary::Done);
    ASSERT_EQ(library.newComment(folderCode, QStringLiteral("Kept"), "{\\rtf1 kept}", &kept),
              PreparedLibrary::Done);
    ASSERT_EQ(library.newComment(wdi, QStringLiteral("Dropped"), "{\\rtf1 dropped}", &dropped),
              PreparedLibrary::Done);
    ASSERT_EQ(library.remove(PreparedLibrary::CommentItem, dropped), PreparedLibrary::Done);
    ASSERT_EQ(library.moveComment(kept, wdi), PreparedLibrary::Done);
    ASSERT_EQ(library.pack(), PreparedLibrary::Done) << qPrintable(library.errorString());
    // After the pack both tables' indexes must check clean. verify() is called again only to build
    // the failure message.
    EXPECT_TRUE(folders().verify().isEmpty()) << qPrintable(folders().verify().join(QLatin1Char('\n')));
    EXPECT_TRUE(comments().verify().isEmpty()) << qPrintable(comments().verify().join(QLatin1Char('\n')));
    // The kept comment's body survives the pack and its move, and the deleted one no longer
    // exists.
    EXPECT_EQ(library.body(kept), QByteArray("{\\rtf1 kept}"));
    EXPECT_FALSE(library.comment(dropped));
    EXPECT_EQ(library.comment(kept)->parentCode, wdi);
}

// --- pack ----------------------------------------------------------------------

TEST_F(LibraryTables, PackDropsDeletedRecordsOnly)
{
    addFolder(1, 0, 0, "f");
    addFolder(2, 0, 1, "gone");
    // Comment n is at position n with a body that names n, so the surviving bodies can be told
    // apart after the pack.
    for (int n = 1; n <= 6; ++n)
        addComment(n, 1, n, QStringLiteral("c%1").arg(n), false,
                   "{\\rtf1 body " + QByteArray::number(n) + "}");
    PreparedLibrary library(m_data);
    library.reload();
    ASSERT_EQ(library.remove(PreparedLibrary::FolderItem, code(2)), PreparedLibrary::Done);
    for (int n : {2, 5})
        ASSERT_EQ(library.remove(PreparedLibrary::CommentItem, code(n)), PreparedLibrary::Done);
    // Opens the second comments cursor and moves the first to another tag, so the pack must
    // restore both to how it found them.
    m_data.OpenTable(m_data.DSet_MPrepComments, TMData::SharedOpen);
    comments().setIndexTag(QStringLiteral("FLDDESC"));

    // One of two folders and two of six comments were deleted, leaving one folder and four
    // comments.
    ASSERT_EQ(library.pack(), PreparedLibrary::Done) << qPrintable(library.errorString());
    EXPECT_EQ(folders().recordCount(), 1u);
    EXPECT_EQ(comments().recordCount(), 4u);
    EXPECT_TRUE(comments().isOpen() && m_data.DSet_MPrepComments.isOpen()) << "cursors open again";
    // Cursors open exclusive for the pack, and the shared open must be restored afterwards.
    EXPECT_FALSE(comments().isExclusive());
    EXPECT_EQ(comments().indexTag(), QStringLiteral("FLDDESC"));
    // The M folders cursor was never opened, and the pack must not open it.
    EXPECT_FALSE(m_data.DSet_MPrepFolders.isOpen()) << "a closed cursor stays closed";
    EXPECT_EQ(descriptions(library.comments(code(1))),
              (QStringList {QStringLiteral("c1"), QStringLiteral("c3"), QStringLiteral("c4"),
                            QStringLiteral("c6")}));
    // The last comment's body is still readable after the records are rewritten.
    EXPECT_EQ(library.body(code(6)), QByteArray("{\\rtf1 body 6}"));
    EXPECT_TRUE(comments().verify().isEmpty());
}

// While another program has a table open, the pack fails, says which table,
// and every record is still there.
TEST_F(LibraryTables, PackFailsWhileAnotherProgramHoldsATable)
{
    addFolder(1, 0, 0, "f");
    addComment(1, 1, 0, QStringLiteral("kept"));
    addComment(2, 1, 1, QStringLiteral("deleted"));
    PreparedLibrary library(m_data);
    library.reload();
    ASSERT_EQ(library.remove(PreparedLibrary::CommentItem, code(2)), PreparedLibrary::Done);

    // A helper process opens the comments file shared and prints open once it holds it, so the
    // pack is attempted while another program has the table.
    QProcess other;
    other.start(QStringLiteral(CPI_TEST_BIN_DIR "/xbhelper"),
                {QStringLiteral("hold"), comments().filePath(), QStringLiteral("shared")});
    ASSERT_TRUE(other.waitForReadyRead(10000));
    ASSERT_EQ(other.readLine().trimmed(), QByteArray("open"));

    // The pack fails, names the comments table in its message, leaves the cursor open and does not
    // drop the deleted record.
    EXPECT_EQ(library.pack(), PreparedLibrary::TableFailed);
    EXPECT_TRUE(library.errorString().contains(QLatin1String("DB_PreparedComments"), Qt::CaseInsensitive))
        << qPrintable(library.errorString());
    EXPECT_TRUE(comments().isOpen());
    EXPECT_EQ(comments().recordCount(), 2u) << "nothing packed";
    EXPECT_EQ(descriptions(library.comments(code(1))), QStringList {QStringLiteral("kept")});

    // Sending done and closing the helper's input lets it release the table and exit, after which
    // the same pack succeeds.
    other.write("done\n");
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(10000));
    EXPECT_EQ(library.pack(), PreparedLibrary::Done) << qPrintable(library.errorString());
    EXPECT_EQ(comments().recordCount(), 1u);
}

// Another process packing the library is killed at random moments: both
// tables still open, check clean and hold every live comment.
TEST_F(LibraryTables, KilledDuringPackLosesNoLiveComment)
{
    // There are 600 comments, each with a body of about 1000 bytes so the pack has real work to
    // do. Every fifth one is deleted, leaving 480 live and 120 to be packed away.
    addFolder(1, 0, 0, "f");
    QStringList live;
    for (int n = 1; n <= 600; ++n) {
        const QString description = QStringLiteral("c%1").arg(n);
        addComment(n, 1, n, description, false, "{\\rtf1 " + QByteArray(1000, 'x') + "}");
        if (n % 5 == 0)
            deleteComment(n);
        else
            live.append(description);
    }
    // This process closes every table so that the helper's pack is not refused while this process
    // holds them, as the previous test showed it would be.
    m_data.CloseAllTables();

    // A fixed seed makes the kill points the same on every run.
    QRandomGenerator rng(11);
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE(run);
        QProcess packer;
        packer.start(QStringLiteral(CPI_TEST_BIN_DIR "/libpackhelper"), {m_dir.path()});
        ASSERT_TRUE(packer.waitForStarted(10000));
        // bounded(3) gives 0 to 2, so the helper is let through 1 to 3 full packs before the kill.
        const int packs = 1 + int(rng.bounded(3));
        QByteArray out;
        // Collects the helper's output until it has printed enough packed lines, or gives up after
        // 20 seconds with nothing new.
        while (out.count('\n') < packs && packer.waitForReadyRead(20000))
            out += packer.readAllStandardOutput();
        // On failure, the helper's error output is shown as well.
        ASSERT_GE(out.count('\n'), packs) << packer.readAllStandardError().toStdString();
        // Waits 0 to 29 ms before the kill, so it lands at a varying point of a later pack.
        QThread::msleep(rng.bounded(30));
        packer.kill();
        packer.waitForFinished(10000);

        // Reopens the files the helper was packing. Their indexes must check clean.
        openTables();
        EXPECT_TRUE(folders().verify().isEmpty());
        EXPECT_TRUE(comments().verify().isEmpty());
        PreparedLibrary library(m_data);
        library.reload();
        QStringList found = descriptions(library.comments(code(1)));
        // The helper's scratch comment may survive if the kill fell between its add and delete, so
        // it is removed before comparing.
        found.removeAll(QStringLiteral("scratch"));
        found.sort();
        QStringList expected = live;
        expected.sort();
        // Sorted, the live comments must match exactly the 480 that were never deleted, with none
        // lost and none brought back.
        EXPECT_EQ(found, expected);
        // All tables are closed again so the next run's helper can pack.
        m_data.CloseAllTables();
    }
}

} // namespace
