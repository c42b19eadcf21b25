// The pulldown lists a new database starts with: the readable file compiled
// into the program, and what a damaged copy of it is told.

#include "PulldownStarter.h"
#include "CorvaneError.h"
#include "PulldownLists.h"

#include <gtest/gtest.h>

namespace {

QByteArray allLists(const QByteArray &extraItemsOfCooling = {})
{
    QByteArray text = "# comment\n[0000] Lists\n";
    for (const QString &code : PulldownLists::codes()) {
        text += '[' + code.toLatin1() + "] Name " + code.toLatin1() + '\n';
        if (code == QLatin1String("0020"))
            text += extraItemsOfCooling;
    }
    return text;
}

} // namespace

TEST(PulldownStarter, CompiledInFileNamesEveryListAndLeavesTheCitiesEmpty)
{
    const PulldownStarter &starter = PulldownStarter::builtIn();
    // names also holds the name of the "[0000]" record, so it has one more entry than listNames(),
    // whose first entry is Cities.
    ASSERT_EQ(starter.names.size(), 24);
    const QStringList names = starter.listNames();
    ASSERT_EQ(names.size(), 23);
    EXPECT_EQ(names.first(), QStringLiteral("Cities"));
    // listNames() follows the order of PulldownLists::codes(), so a code's index there finds its
    // list's name.
    EXPECT_EQ(names.at(PulldownLists::codes().indexOf(QStringLiteral("0155"))),
              QStringLiteral("Water Heater Capacities"));
    EXPECT_EQ(names.last(), QStringLiteral("Static Water Pressure Readings"));
    EXPECT_TRUE(starter.items.value(PulldownLists::Cities).isEmpty());
    // Every list after Cities is seeded with three to eight items, each already trimmed.
    for (const QString &code : PulldownLists::codes().mid(1)) {
        const QStringList items = starter.items.value(code);
        EXPECT_GE(items.size(), 3) << code.toStdString();
        EXPECT_LE(items.size(), 8) << code.toStdString();
        for (const QString &item : items)
            EXPECT_EQ(item, item.trimmed());
    }
}

TEST(PulldownStarter, ReadsItemsUnderTheirList)
{
    // The extra lines check how items are read: "  Electric  " is trimmed, the blank line and the
    // "#" line are skipped, and the trailing CR of "Gas" is dropped. items gets an entry only for
    // lists that have items, so its size is 1.
    const PulldownStarter s =
        PulldownStarter::parse(allLists("  Electric  \n\n# not an item\nGas\r\n"), QStringLiteral("x.txt"));
    EXPECT_EQ(s.names.first(), QStringLiteral("Lists"));
    EXPECT_EQ(s.items.value(QStringLiteral("0020")),
              (QStringList {QStringLiteral("Electric"), QStringLiteral("Gas")}));
    EXPECT_EQ(s.items.size(), 1);
}

// Each fault names the file and its line.
TEST(PulldownStarter, DamagedFileIsRefusedNamingTheLine)
{
    // 51 characters is one more than the 50-character limit the expected message names.
    const QByteArray tooLong = QByteArray(51, 'x') + '\n';
    QByteArray skipped = allLists();
    skipped.replace("[0030] Name 0030\n", "");
    QByteArray unnamed = allLists();
    unnamed.replace("[0030] Name 0030", "[0030]");
    const struct
    {
        const char *what;
        QByteArray text;
        const char *message;
    } cases[] = {
        {"item before any list", "Orphan\n" + allLists(), "Line 1: an item stands outside a list."},
        {"item of the record above the lists", "[0000] Lists\nOrphan\n",
         "Line 2: an item stands outside a list."},
        {"a list left out", skipped, "the list \"0030\" is expected here."},
        {"a list without a name", unnamed, "Line 5: the list \"0030\" has no name."},
        {"an item too long", allLists(tooLong), "Line 5: the item is longer than 50 characters."},
        {"lists missing at the end", "[0000] Lists\n[0010] Cities\n", "the list \"0020\" is missing."},
        {"one list too many", allLists() + "[0230] More\n", "Line 26: there are only 23 lists."},
    };
    // Every case must throw a FormatError that names the file passed to parse. The message is
    // matched by substring, so cases given without a "Line n:" prefix still pass.
    for (const auto &c : cases) {
        try {
            PulldownStarter::parse(c.text, QStringLiteral("Pulldowns.txt"));
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const CorvaneError &e) {
            EXPECT_EQ(e.kind(), CorvaneError::FormatError) << c.what;
            EXPECT_EQ(e.fileName(), QStringLiteral("Pulldowns.txt")) << c.what;
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message)))
                << c.what << ": " << e.message().toStdString();
        }
    }
}
