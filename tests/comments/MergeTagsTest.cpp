// The tag table: its shape and limits, and the prepared comments window's
// variant with the address lines listed directly.

#include "MergeTags.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The tag of the entry at a caption path, or "<none>".
QString tagAt(const QList<MergeTags::Item> &items, const QString &path)
{
    // Walks the table one level per caption: the path is split at '>', each caption is looked up
    // in the current level, and the walk steps into that entry's children. For example,
    // "Client>City" finds "Client" at the top, steps into its children and returns the tag of
    // "City". When captions repeat on a level, the first match is used.
    const QList<MergeTags::Item> *level = &items;
    const QStringList captions = path.split(u'>');
    for (qsizetype i = 0; i < captions.size(); ++i) {
        const auto it = std::find_if(level->cbegin(), level->cend(), [&](const MergeTags::Item &item) {
            return item.caption == captions.at(i);
        });
        if (it == level->cend())
            return QStringLiteral("<none>");
        // At the last caption a submenu gives "<menu>" rather than its tag, so a case cannot match
        // a submenu by accident.
        if (i == captions.size() - 1)
            return it->isSubmenu() ? QStringLiteral("<menu>") : it->tag;
        level = &it->children;
    }
    // QString::split keeps empty parts, so the loop always runs and returns inside it. This line
    // only gives every path a return value.
    return QStringLiteral("<none>");
}

} // namespace

TEST(MergeTags, EntriesAndTheirTags)
{
    struct Case
    {
        const char *path;
        const char *mainWindow;
        const char *preparedComments;
    } cases[] = {
        {"Client>Names>Names Combined", "$Client", "$Client"},
        {"Miscellaneous>Include RTF File", "$IncRTFFile:*.rtf", "$IncRTFFile:*.rtf"},
        {"Client>Address>Address Line 1", "CAdr1", "<none>"},
        {"Client>Address Line 1", "<none>", "CAdr1"},
        {"Client>Address Line 2", "<none>", "CAdr2"},
        {"Client>City", "CCity", "CCity"},
        {"Client>State", "CState", "CState"},
        {"Client>Zipcode", "CZip", "CZip"},
        {"Client>Email", "CEmail", "CEmail"},
        {"Client>Notes", "CNotes", "CNotes"},
        {"Property>Both Address Lines (as needed)", "<none>", "$PAddr"},
        {"Company>WDI>Voice, Fax, Email", "$WDICoVoiceFaxEmail", "$WDICoVoiceFaxEmail"},
        {"Realtor>Seller>Agent>Email", "$SAEMail", "$SAEMail"},
        {"Inspection Report>Report Comments>Optional Systems>Well Pump Type", "WellsPump", "WellsPump"},
        {"Inspection Report>Auto Summary>Full Text>In Need Of Repair>Heating & A/C", "$InNeedOfRepair:HAC",
         "$InNeedOfRepair:HAC"},
        {"Fee>Balance", "FeeBal:$", "FeeBal:$"},
    };
    // Every path is checked against both tables, so an entry that moves between the two variants
    // is caught.
    for (const Case &c : cases) {
        EXPECT_EQ(tagAt(MergeTags::mainWindowMenu(), QLatin1String(c.path)), QLatin1String(c.mainWindow))
            << c.path;
        EXPECT_EQ(tagAt(MergeTags::preparedCommentsMenu(), QLatin1String(c.path)),
                  QLatin1String(c.preparedComments))
            << c.path;
    }
    // tagText wraps a tag in angle brackets.
    EXPECT_EQ(MergeTags::tagText(QStringLiteral("$Client")), QStringLiteral("<$Client>"));
}

// Captions fit 30 characters and tags 25; only the summary's two submenus
// are marked; every submenu has entries.
TEST(MergeTags, LimitsAndSummaryMenus)
{
    QStringList summaryOnly;
    int entries = 0;
    // Held in a std::function so the lambda can call itself. It collects into summaryOnly and
    // entries by reference.
    std::function<void(const QList<MergeTags::Item> &)> walk = [&](const QList<MergeTags::Item> &items) {
        for (const MergeTags::Item &item : items) {
            EXPECT_LE(item.caption.size(), 30) << item.caption.toStdString();
            EXPECT_LE(item.tag.size(), 25) << item.tag.toStdString();
            if (item.summaryOnly)
                summaryOnly.append(item.caption);
            // A submenu must have children and is not counted; only leaf entries add to entries.
            if (item.isSubmenu())
                EXPECT_FALSE(item.children.isEmpty()) << item.caption.toStdString();
            else
                ++entries;
            walk(item.children);
        }
    };
    walk(MergeTags::mainWindowMenu());
    // The walk is depth first, so this order is the order in which the two submenus appear in the
    // table.
    EXPECT_EQ(summaryOnly, QStringList({QStringLiteral("Report Comments"), QStringLiteral("Auto Summary")}));
    // The entries of the published table, counted there: none lost.
    EXPECT_EQ(entries, 182);
}
