// The pulldown lists' manager: the list names of a new database and of
// older tables, item numbers, the duplicate check, deleting, a table that
// refuses a write; then its window on the offscreen platform.

#include "PulldownManager.h"
#include "PulldownLists.h"
#include "PulldownStarter.h"
#include "ReferenceFixture.h"
#include "RefusedWrites.h"
#include "ScriptedResponder.h"
#include "TFPulldownManager.h"
#include "TableSchemas.h"
#include "WidgetTesting.h"
#include "XbRecordEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace WidgetTesting;

namespace {

using Record = std::pair<QString, QString>;

// Pulldown tests on the reference data set; records() and addRecord() work on the pulldown table
// directly, so they check and arrange its rows without going through the manager.
class PulldownTest : public ReferenceTest
{
protected:
    // Every record of the table as "Parent|Index|Desc", in tag PI order.
    QStringList records(const QString &parent)
    {
        XbTable &t = m_data.DSet_PullDowns;
        TMData::OpenGuard open(m_data, t);
        TMData::TagGuard guard(t);
        t.setIndexTag(QStringLiteral("PI"));
        // The same parent as both the low and the high limit restricts the walk to the records of
        // one list.
        t.setRange({parent}, {parent});
        QStringList rows;
        // Rows come out as "Index|Desc" with trailing blanks removed from Desc, e.g.
        // "0000|austin"; the parent is fixed by the range and is left out.
        for (t.first(); !t.isEof(); t.next())
            rows << t.text(QStringLiteral("Index")) + QLatin1Char('|')
                    + t.text(QStringLiteral("Desc"), XbTable::TrimTrailingBlanks);
        return rows;
    }

    void emptyTable()
    {
        // Recreates the pulldown table empty in the inspector database folder, without the
        // defining records, like an older table.
        TableSchemas::create(TableSchemas::pullDowns(), m_data.folders().inspectorDatabaseDir());
    }

    void addRecord(const QString &parent, const QString &index, const QString &desc)
    {
        TMData::OpenGuard open(m_data, m_data.DSet_PullDowns);
        XbTable &t = m_data.DSet_PullDowns;
        // A new record whose four fields are set and then committed, so it is in the table before
        // the window under test reads it.
        XbRecordEdit record(t, XbRecordEdit::NewRecord);
        t.setText(QStringLiteral("Type"), QStringLiteral("1"));
        t.setText(QStringLiteral("Parent"), parent);
        t.setText(QStringLiteral("Index"), index);
        t.setText(QStringLiteral("Desc"), desc);
        record.commit();
    }
};

// Joins each list's code and name, e.g. "0010 Cities", so the lists can be compared as plain
// strings.
QStringList names(const QList<PulldownManager::List> &lists)
{
    QStringList n;
    for (const auto &l : lists)
        n << l.code + QLatin1Char(' ') + l.name;
    return n;
}

// Answers the next "Pulldown Data Item" prompt with `text` and OK.
void answerPrompt(const QString &text)
{
    // A zero-delay single shot runs once the event loop turns, which happens inside the modal
    // prompt opened by the next click, so it must be called before that click.
    QTimer::singleShot(0, [text] {
        QWidget *prompt = QApplication::activeModalWidget();
        ASSERT_TRUE(prompt);
        ASSERT_EQ(prompt->objectName(), QStringLiteral("FPromptPulldownItem"));
        EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Pulldown Data Item"));
        auto *edit = prompt->findChild<QLineEdit *>(QStringLiteral("Edit_Item"));
        ASSERT_TRUE(edit);
        // Focus first, so the key clicks go to the item edit.
        edit->setFocus();
        QTest::keyClicks(edit, text);
        QTest::mouseClick(prompt->findChild<QPushButton *>(QStringLiteral("Btn_OK")), Qt::LeftButton);
    });
}

} // namespace

// A new database names the 23 lists from the defining records the empty
// database set was made with; the cities start empty, the others with a
// few items.
TEST_F(PulldownTest, NewDatabaseNamesTheTwentyThreeLists)
{
    // Parent "0000" holds the defining records: 24 of them, one titling the lists and then one for
    // each of the 23 lists.
    const QStringList defining = records(QStringLiteral("0000"));
    ASSERT_EQ(defining.size(), 24);
    EXPECT_EQ(defining.first(), QStringLiteral("0000|Pulldown Lists"));
    EXPECT_EQ(defining.at(1), QStringLiteral("0001|Cities"));
    EXPECT_EQ(defining.last(), QStringLiteral("0023|Static Water Pressure Readings"));
    EXPECT_TRUE(records(PulldownLists::Cities).isEmpty());
    EXPECT_EQ(records(QStringLiteral("0040")).first(), QStringLiteral("0000|Slab on Grade"));

    // No in-memory lists are passed; the manager works on the table alone.
    PulldownManager manager(&m_data, nullptr);
    manager.open();
    EXPECT_TRUE(m_data.DSet_PullDowns.isOpen());
    // The shown codes are not the defining Index: defining 0001 is shown as "0010" and 0023 as
    // "0220".
    const QStringList shown = names(manager.lists());
    ASSERT_EQ(shown.size(), 23);
    EXPECT_EQ(shown.first(), QStringLiteral("0010 Cities"));
    EXPECT_EQ(shown.at(1), QStringLiteral("0020 Cooling Energy Sources"));
    EXPECT_EQ(shown.last(), QStringLiteral("0220 Static Water Pressure Readings"));
    manager.close();
    // Closing the manager closes the table that open() opened.
    EXPECT_FALSE(m_data.DSet_PullDowns.isOpen());
}

// The name rule on the defining records (Index, Desc) in tag PI order.
TEST(PulldownNames, FollowTheDefiningRecords)
{
    const QStringList starter = PulldownStarter::builtIn().listNames();
    QStringList fromStarter;
    for (int i = 0; i < 23; ++i)
        fromStarter << PulldownLists::codes().at(i) + QLatin1Char(' ') + starter.at(i);

    QList<Record> many;
    // Thirty defining records from "0001" to "0030" named "List 1" to "List 30"; arg pads each
    // number to four digits, e.g. 7 gives "0007".
    for (int i = 1; i <= 30; ++i)
        many.append({QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("List %1").arg(i)});
    const struct
    {
        const char *what;
        QList<Record> records;
        QStringList expected;
    } cases[] = {
        {"no defining records: the starter names", {}, fromStarter},
        {"only the record above the lists", {{u"0000"_s, u"Lists"_s}}, fromStarter},
        {"0001 is always the cities; 0000 is skipped",
         {{u"0000"_s, u"Lists"_s}, {u"0001"_s, u"Towns"_s}, {u"0002"_s, u" Cooling Fuel "_s}},
         {u"0010 Cities"_s, u"0020 Cooling Fuel"_s}},
        {"an empty name leaves its list out, the next keeps its place",
         {{u"0001"_s, u""_s}, {u"0002"_s, u"  "_s}, {u"0003"_s, u"Cooling"_s}},
         {u"0010 Cities"_s, u"0030 Cooling"_s}},
        {"a defining record past the 23rd names nothing", many, {}},
    };
    for (const auto &c : cases) {
        QStringList expected = c.expected;
        // The 30-record case has more than 23 defining records, and its expected names are built
        // here: list 0 is always "Cities", each later list i takes "List i+1", e.g. list 22
        // becomes "List 23", and records 24 to 30 name nothing.
        if (c.records.size() == 30) {
            for (int i = 0; i < 23; ++i)
                expected << PulldownLists::codes().at(i) + QLatin1Char(' ')
                        + (i == 0 ? QStringLiteral("Cities") : QStringLiteral("List %1").arg(i + 1));
        }
        // The other cases show that 0001 is always named Cities, that names are trimmed, and that
        // an empty name leaves its list out while the next list keeps its own code.
        EXPECT_EQ(names(PulldownManager::listNames(c.records)), expected) << c.what;
    }
}

// Items are numbered from 0000 within their list; a text the list shows in
// any case is refused and not written; the in-memory list follows.
TEST_F(PulldownTest, AddNumbersItemsAndRefusesDuplicates)
{
    PulldownLists lists;
    PulldownManager manager(&m_data, &lists);
    manager.open();
    manager.select(PulldownLists::Cities);
    EXPECT_TRUE(manager.items().isEmpty());
    QString error;
    // The blanks are trimmed before storing; the duplicate check ignores case, so "Austin" is
    // refused after "austin", and neither a duplicate nor a blank text is written.
    EXPECT_EQ(manager.add(QStringLiteral("  austin "), &error), PulldownManager::ItemAdded);
    EXPECT_EQ(manager.add(QStringLiteral("Dallas"), &error), PulldownManager::ItemAdded);
    EXPECT_EQ(manager.add(QStringLiteral("Austin"), &error), PulldownManager::ItemDuplicate);
    EXPECT_EQ(manager.add(QStringLiteral("   "), &error), PulldownManager::ItemEmpty);
    EXPECT_EQ(records(PulldownLists::Cities), (QStringList {u"0000|austin"_s, u"0001|Dallas"_s}));
    // The in-memory list keeps the order of adding, while manager.items() is sorted.
    EXPECT_EQ(lists.items(PulldownLists::Cities), (QStringList {u"austin"_s, u"Dallas"_s}));

    // Another list: its starter items sorted without regard to case.
    manager.select(QStringLiteral("0190"));
    EXPECT_EQ(manager.items(), (QStringList {u"Aluminum"_s, u"Copper"_s, u"Copper and Aluminum"_s}));
    // The starter list already holds three items with indices 0000 to 0002, so the new one gets
    // 0003 and, sorted without regard to case, takes second place.
    EXPECT_EQ(manager.add(QStringLiteral("armored cable"), &error), PulldownManager::ItemAdded);
    EXPECT_EQ(manager.items().at(1), QStringLiteral("armored cable"));
    EXPECT_EQ(records(QStringLiteral("0190")).last(), QStringLiteral("0003|armored cable"));
}

// Deleting finds the record by list and text; an item already gone from
// the table leaves the window and memory all the same; a refused deletion
// keeps it and says why.
TEST_F(PulldownTest, DeleteRemovesTheRecord)
{
    PulldownLists lists;
    lists.load(m_data);
    PulldownManager manager(&m_data, &lists);
    manager.open();
    manager.select(QStringLiteral("0170"));
    // The items are shown sorted, while the table holds them as Submersible 0000, Jet 0001 and
    // Hand Pump 0002.
    ASSERT_EQ(manager.items(), (QStringList {u"Hand Pump"_s, u"Jet"_s, u"Submersible"_s}));
    QString error;
    EXPECT_TRUE(manager.remove(QStringLiteral("Jet"), &error));
    // Deleting does not renumber the rest: 0000 and 0002 remain.
    EXPECT_EQ(records(QStringLiteral("0170")), (QStringList {u"0000|Submersible"_s, u"0002|Hand Pump"_s}));
    EXPECT_EQ(lists.items(QStringLiteral("0170")), (QStringList {u"Submersible"_s, u"Hand Pump"_s}));

    // A text that is not in the table still counts as a success and changes nothing.
    EXPECT_TRUE(manager.remove(QStringLiteral("Not There"), &error));
    EXPECT_EQ(records(QStringLiteral("0170")).size(), 2);
    {
        RefusedWrites refused;
        // isActive is checked so that the refusal below really comes from the refused write.
        ASSERT_TRUE(refused.isActive());
        EXPECT_FALSE(manager.remove(QStringLiteral("Hand Pump"), &error));
    }
    EXPECT_TRUE(error.contains(QStringLiteral("DB_PullDowns2"), Qt::CaseInsensitive)) << error.toStdString();
    EXPECT_EQ(manager.items(), (QStringList {u"Hand Pump"_s, u"Submersible"_s}));
    EXPECT_EQ(lists.items(QStringLiteral("0170")).size(), 2);
}

// The window: the lists by name, the items sorted, Add with its prompt and
// the duplicate message, Delete with its question; the cities announced.
TEST_F(PulldownTest, WindowAddsAndDeletes)
{
    // The window works on the table and on the loaded in-memory lists; the spy counts the
    // announcements that the cities changed.
    PulldownLists lists;
    lists.load(m_data);
    TFPulldownManager window(&m_data, &lists);
    QSignalSpy cities(&window, &TFPulldownManager::citiesChanged);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pulldown Items Manager"));
    auto *combo = child<QComboBox>(window, "Combo_Pulldown");
    auto *items = child<QListWidget>(window, "ListBox_PDItems");
    auto *add = child<QPushButton>(window, "Btn_Add");
    auto *del = child<QPushButton>(window, "Btn_Delete");
    ASSERT_EQ(combo->count(), 23);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Cities"));
    EXPECT_EQ(items->count(), 0);
    EXPECT_FALSE(del->isEnabled());
    EXPECT_EQ(add->text(), QStringLiteral("&Add..."));
    EXPECT_EQ(del->text(), QStringLiteral("&Delete..."));
    EXPECT_EQ(child<QPushButton>(window, "Btn_Close")->text(), QStringLiteral("&Close"));

    // Each prompt answer is queued just before its click, because the prompt is modal and the
    // click returns only after it closes.
    answerPrompt(QStringLiteral("austin"));
    QTest::mouseClick(add, Qt::LeftButton);
    answerPrompt(QStringLiteral("Abilene"));
    QTest::mouseClick(add, Qt::LeftButton);
    // The window sorts its items without regard to case, while the records keep the order they
    // were added in.
    EXPECT_EQ(listed(items), (QStringList {u"Abilene"_s, u"austin"_s}));
    EXPECT_EQ(records(PulldownLists::Cities), (QStringList {u"0000|austin"_s, u"0001|Abilene"_s}));
    EXPECT_EQ(lists.items(PulldownLists::Cities), (QStringList {u"austin"_s, u"Abilene"_s}));
    // One announcement for each city added; the refused duplicate below adds none.
    EXPECT_EQ(cities.count(), 2);
    {
        ScriptedResponder answers;
        answerPrompt(QStringLiteral("Austin"));
        QTest::mouseClick(add, Qt::LeftButton);
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown().front().kind, MessageService::Information);
        EXPECT_EQ(answers.shown().front().text, QStringLiteral("Item \"Austin\" already in list."));
    }
    EXPECT_EQ(records(PulldownLists::Cities).size(), 2);
    EXPECT_EQ(cities.count(), 2);

    // Another list; selecting an item enables Delete; No keeps it, Yes
    // deletes it.
    combo->setCurrentIndex(combo->findText(QStringLiteral("Well Pump Types")));
    EXPECT_EQ(listed(items), (QStringList {u"Hand Pump"_s, u"Jet"_s, u"Submersible"_s}));
    EXPECT_FALSE(del->isEnabled());
    items->setCurrentRow(1);
    EXPECT_TRUE(del->isEnabled());
    {
        ScriptedResponder answers({MessageService::No});
        QTest::mouseClick(del, Qt::LeftButton);
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown().front().kind, MessageService::Confirmation);
        EXPECT_EQ(answers.shown().front().text,
                  QStringLiteral("Are you sure you want to delete \"Jet\" from the list of items for \"Well "
                                 "Pump Types\"?"));
    }
    EXPECT_EQ(items->count(), 3);
    {
        ScriptedResponder answers({MessageService::Yes});
        QTest::mouseClick(del, Qt::LeftButton);
    }
    EXPECT_EQ(listed(items), (QStringList {u"Hand Pump"_s, u"Submersible"_s}));
    EXPECT_FALSE(del->isEnabled());
    EXPECT_EQ(records(QStringLiteral("0170")).size(), 2);
    EXPECT_FALSE(lists.items(QStringLiteral("0170")).contains(QStringLiteral("Jet")));
    // Deleting from a list other than Cities announces nothing.
    EXPECT_EQ(cities.count(), 2);

    QTest::mouseClick(child<QPushButton>(window, "Btn_Close"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    // Closing the window closes the table as well.
    EXPECT_FALSE(m_data.DSet_PullDowns.isOpen());
}

// A table that refuses the write: the engine's text is shown, and neither
// the window nor the in-memory list gains the item.
TEST_F(PulldownTest, RefusedWriteIsReportedAndNotListed)
{
    PulldownLists lists;
    lists.load(m_data);
    TFPulldownManager window(&m_data, &lists);
    QSignalSpy cities(&window, &TFPulldownManager::citiesChanged);
    window.show();
    ScriptedResponder answers;
    {
        // The refusal is scoped to the single Add; the checks that follow read the table after it
        // is lifted.
        RefusedWrites refused;
        ASSERT_TRUE(refused.isActive());
        answerPrompt(QStringLiteral("Austin"));
        QTest::mouseClick(child<QPushButton>(window, "Btn_Add"), Qt::LeftButton);
    }
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown().front().kind, MessageService::Error);
    const QString text = answers.shown().front().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("The item \"Austin\" could not be added to the list.\n\n")))
        << text.toStdString();
    // After a blank line the message carries the engine's own text, which names the table.
    EXPECT_TRUE(text.contains(QStringLiteral("DB_PullDowns2"), Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_EQ(child<QListWidget>(window, "ListBox_PDItems")->count(), 0);
    EXPECT_TRUE(lists.items(PulldownLists::Cities).isEmpty());
    EXPECT_TRUE(records(PulldownLists::Cities).isEmpty());
    EXPECT_EQ(cities.count(), 0);
}

// An older table without defining records shows the built-in names; its
// items are listed all the same.
TEST_F(PulldownTest, TableWithoutNamesShowsTheBuiltInNames)
{
    // Only one record, in list "0060", and no defining records, so the window must fall back to
    // the built-in names.
    emptyTable();
    addRecord(QStringLiteral("0060"), QStringLiteral("0000"), QStringLiteral("Floor Furnace"));
    TFPulldownManager window(&m_data, nullptr);
    window.show();
    auto *combo = child<QComboBox>(window, "Combo_Pulldown");
    ASSERT_EQ(combo->count(), 23);
    // The sixth list is the one with code "0060", so selecting it shows the single record added
    // above.
    EXPECT_EQ(combo->itemText(5), QStringLiteral("Heating Types"));
    combo->setCurrentIndex(5);
    EXPECT_EQ(listed(child<QListWidget>(window, "ListBox_PDItems")), QStringList {u"Floor Furnace"_s});
}
