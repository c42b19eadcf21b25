// The catalogue of layouts, sections and trees, and the values kept in
// flag and line-store fields.

#include "ReportCatalogue.h"
#include "TableSchemas.h"

#include <gtest/gtest.h>

using namespace ReportCatalogue;

TEST(ReportCatalogue, LayoutOfAReport)
{
    // Each case gives a state code and report flags, with the layout expected when the report
    // opens and while its page is edited. The rows show that provinces map to CAN, unknown or
    // empty states to XX, and surrounding blanks are ignored. Flag 32 gives TX7A1 and flag 64
    // gives TX72, and with both set (96) TX7A1 is chosen.
    struct Case
    {
        const char *state;
        int flags;
        Layout opening;
        Layout editing;
    } cases[] = {
        {"ON", 0, Layout::CAN, Layout::CAN},
        {"YT", 0, Layout::CAN, Layout::CAN},
        {"NY", 0, Layout::XX, Layout::XX},
        {"", 0, Layout::XX, Layout::XX},
        {"OK", 0, Layout::OK, Layout::OK},
        {"AZ", 1, Layout::AZ, Layout::AZ},
        {"TX", 0, Layout::TX, Layout::TX},
        {"TX", 96, Layout::TX7A1, Layout::TX7A1}, // 7A-1 wins over 7-2
        {"TX", 64 | 1, Layout::TX72, Layout::TX72},
        {" TX ", 32, Layout::TX7A1, Layout::TX7A1},
        // A TREC report moved to another state opens by its state, but
        // keeps the TREC layout while its page is being edited.
        {"OK", 32, Layout::OK, Layout::TX7A1},
        {"ON", 64, Layout::CAN, Layout::TX72},
    };
    // Opening and editing disagree only in the last two rows, where a TREC flag is set on a
    // non-Texas state.
    for (const Case &c : cases) {
        EXPECT_EQ(layoutForOpening(QLatin1String(c.state), c.flags), c.opening) << c.state << " " << c.flags;
        EXPECT_EQ(layoutWhileEditing(QLatin1String(c.state), c.flags), c.editing)
            << c.state << " " << c.flags;
    }
    EXPECT_EQ(layoutCode(Layout::TX7A1), QStringLiteral("TX7A1"));
    EXPECT_EQ(layoutName(Layout::XX), QStringLiteral("Non-State Specific"));
    // The state list holds 64 codes in sorted order and includes every Canadian province.
    EXPECT_EQ(stateCodes().size(), 64);
    EXPECT_TRUE(std::is_sorted(stateCodes().begin(), stateCodes().end()));
    for (const QString &province : canadianProvinces())
        EXPECT_TRUE(stateCodes().contains(province)) << qPrintable(province);
}

// Every node of both trees sits where its category and section say, and
// every section names fields the report table has.
TEST(ReportCatalogue, TreesAndSectionsAgree)
{
    // Field names are upper-cased on both sides, so the checks below ignore case.
    const TableSchema pi = TableSchemas::piReports();
    QStringList piFields;
    for (const XbFieldDef &f : pi.fields)
        piFields << f.name.toUpper();

    // Two Standard-family layouts and one other are sampled. A tree has 58 nodes in the Standard
    // family and 57 in the other.
    for (Layout layout : {Layout::TX, Layout::XX, Layout::TX7A1}) {
        const Family fam = family(layout);
        const QList<TreeNode> nodes = treeNodes(layout);
        EXPECT_EQ(nodes.size(), fam == Family::Standard ? 58 : 57);
        for (int category = 0; category < CategoryCount; ++category) {
            const int at = categoryNode(fam, category);
            ASSERT_GE(at, 0);
            // The WDI category's node is a "WDI Report" heading, and the WDI page number is
            // carried by the node after it.
            if (category == WdiInspection) {
                EXPECT_EQ(nodes.at(at).text, QStringLiteral("WDI Report"));
                EXPECT_EQ(nodes.at(at + 1).page, WdiInspection);
                continue;
            }
            EXPECT_EQ(nodes.at(at).page, category) << at;
            const QList<Section> list = sections(layout, category);
            for (int s = 0; s < list.size(); ++s) {
                // sectionNode maps family, category and section index to a tree position. That
                // node must point back to the same page and section, and share its first three
                // characters (for example "H. ") with the section's text.
                const TreeNode &node = nodes.at(sectionNode(fam, category, s));
                EXPECT_EQ(node.kind, NodeKind::SectionPage);
                EXPECT_EQ(node.page, category);
                EXPECT_EQ(node.section, s);
                EXPECT_EQ(node.text.left(3), list.at(s).text.left(3));
                EXPECT_TRUE(piFields.contains(list.at(s).flagField.toUpper()))
                    << qPrintable(list.at(s).flagField);
                EXPECT_TRUE(piFields.contains(list.at(s).commentField.toUpper()))
                    << qPrintable(list.at(s).commentField);
            }
            for (const QString &f : pulldownFields(fam, category))
                EXPECT_TRUE(piFields.contains(f.toUpper())) << qPrintable(f);
        }
    }
    // The same heading sits at different tree positions per family: HVAC is at 23 in the standard
    // tree and 24 in the TREC tree, and whole-house vacuum is at 40 and 52. AZ renames the
    // appliances section "L".
    const QList<TreeNode> standard = treeNodes(Layout::TX);
    EXPECT_EQ(standard.at(23).text, QStringLiteral("III. Heating, Ventilation, A/C Systems"));
    EXPECT_EQ(standard.at(40).text, QStringLiteral("H. Whole House Vacuum Systems"));
    EXPECT_EQ(standard.at(44).text, QStringLiteral("L. Other Built-in Appliances"));
    EXPECT_EQ(treeNodes(Layout::AZ).at(44).text, QStringLiteral("L. Other Appliances"));
    EXPECT_EQ(sections(Layout::AZ, Appliances).at(11).text, QStringLiteral("L. Other Appliances"));
    const QList<TreeNode> trec = treeNodes(Layout::TX72);
    EXPECT_EQ(trec.at(24).text, QStringLiteral("III. Heating, Ventilation and Air Conditioning Systems"));
    EXPECT_EQ(trec.at(17).text, QStringLiteral("I. Stairways (Interior & Exterior)"));
    EXPECT_EQ(sections(Layout::TX72, StructuralSystems).at(8).flagField, QStringLiteral("SecureFlg"));
    EXPECT_EQ(trec.at(52).text, QStringLiteral("H. Whole House Vacuum Systems"));
    // categoryItem takes no layout, and its wording matches neither tree's HVAC heading.
    EXPECT_EQ(categoryItem(HeatingAndCooling), QStringLiteral("III. Heating, Ventilation and A/C Systems"));
    EXPECT_EQ(repairCaption(Layout::TX7A1), QStringLiteral("Deficiency"));
    EXPECT_EQ(repairCaption(Layout::TX72), QStringLiteral("Deficient"));
    EXPECT_EQ(fieldArray(Family::Standard, HeatingAndCooling),
              QStringList({QStringLiteral("HeatFlg"), QStringLiteral("HeatCmt"), QStringLiteral("CoolFlg"),
                           QStringLiteral("CoolCmt"), QStringLiteral("DuctsFlg"), QStringLiteral("DuctsCmt"),
                           QStringLiteral("HeatType"), QStringLiteral("HeatESrc"), QStringLiteral("CoolType"),
                           QStringLiteral("CoolESrc")}));
    EXPECT_TRUE(sections(Layout::XX, SummaryPages).isEmpty());
}

TEST(ReportCatalogue, GotoMenuItems)
{
    const QList<GotoItem> &items = gotoItems();
    // There are 41 items, grouped per category as 11, 2, 3, 4, 12 and 9.
    ASSERT_EQ(items.size(), 11 + 2 + 3 + 4 + 12 + 9);
    EXPECT_EQ(items.first().tag, 101);
    EXPECT_EQ(items.first().caption, QStringLiteral("&A. Foundations"));
    EXPECT_EQ(items.at(10).tag, 111);
    EXPECT_EQ(items.at(10).caption, QStringLiteral("&K. Other Structural Items"));
    EXPECT_EQ(items.at(11).tag, 201);
    EXPECT_EQ(items.last().tag, 609);
    // For example, tag 101 gives category 2 and section 0, and tag 609 gives category 7 and
    // section 8.
    for (const GotoItem &item : items) {
        // The tag selects category tag / 100 + 1 and section tag % 100 - 1.
        EXPECT_LT(item.tag % 100 - 1, sections(Layout::XX, item.tag / 100 + 1).size()) << item.tag;
    }
}

TEST(ReportCatalogue, SectionFlags)
{
    // Flags are read from the text's character codes. One character gives its code (5, 18, 33).
    // With several characters, earlier ones go into higher bytes: 1,2 reads as 0x0102, and 1,2,3
    // keeps only the low 16 bits, 0x0203.
    struct Case
    {
        QString text;
        int flags;
    } cases[] = {
        {QString(), 0},
        {QString(QChar(5)), Inspected | Deficient},
        {QString(QChar(18)), NotPresent | Completed},
        {QStringLiteral("!"), Inspected | MinorRepair},
        {QString(QChar(1)) + QChar(2), 0x0102},
        {QString(QChar(1)) + QChar(2) + QChar(3), 0x0203}, // kept to 16 bits
    };
    for (const Case &c : cases)
        EXPECT_EQ(readSectionFlags(c.text), c.flags) << c.flags;
    EXPECT_EQ(readSectionFlags(sectionFlagsText(Inspected | Monitor | Completed)), 25);
    EXPECT_TRUE(sectionFlagsText(0).isEmpty());

    // A result of -1 means the section starts with no flag. Every OptionalSystems option starts
    // NotPresent.
    EXPECT_EQ(initialSectionFlag(0, StructuralSystems), NotPresent);
    EXPECT_EQ(initialSectionFlag(2, Appliances), Inspected);
    EXPECT_EQ(initialSectionFlag(1, PlumbingSystem), -1);
    for (int option : {0, 1, 2})
        EXPECT_EQ(initialSectionFlag(option, OptionalSystems), NotPresent);
    EXPECT_EQ(initialSectionFlag(2, CoverPage), -1);
    // The icon is 8 when neither condition holds, 10 when only the first does, and 11 when both
    // do.
    EXPECT_EQ(pageIcon(false, false), 8);
    EXPECT_EQ(pageIcon(true, false), 10);
    EXPECT_EQ(pageIcon(true, true), 11);
}

TEST(ReportCatalogue, LineStoreAndTaxRate)
{
    // A line store is CRLF-separated text whose named slots are line indexes. Only the first three
    // slots are filled here.
    const QString three = QStringLiteral("slab\r\nvinyl\r\nshingle\r\n");
    EXPECT_EQ(lineStoreValue(three, FoundationType), QStringLiteral("slab"));
    // Slots past the stored lines read as empty, not as an error.
    for (int line = RoofCoveringViewedFrom; line < TrecLineCount; ++line)
        EXPECT_TRUE(lineStoreValue(three, line).isEmpty()) << line;
    // Writing a far slot pads the text to 11 CRLF-ended lines. It trims the value and leaves the
    // earlier lines as they were.
    const QString written = setLineStoreValue(three, WaterMeterLocation, QStringLiteral("  front yard "));
    EXPECT_EQ(written.count(QLatin1String("\r\n")), 11);
    EXPECT_EQ(lineStoreValue(written, WaterMeterLocation), QStringLiteral("front yard"));
    EXPECT_EQ(lineStoreValue(written, RoofCoveringType), QStringLiteral("shingle"));
    EXPECT_TRUE(lineStoreValue(written, WiringType).isEmpty());
    // Lines ended by a bare LF read the same.
    EXPECT_EQ(lineStoreValue(QStringLiteral("a\nb\n"), 1), QStringLiteral("b"));

    // A stored 0.775 reads as 0.0775 while 0.05 reads unchanged, and storedTaxRate round-trips
    // through readTaxRate.
    EXPECT_DOUBLE_EQ(readTaxRate(0.775), 0.0775);
    EXPECT_DOUBLE_EQ(readTaxRate(0.05), 0.05);
    EXPECT_DOUBLE_EQ(readTaxRate(storedTaxRate(0.0825)), 0.0825);
}
