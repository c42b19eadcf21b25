/*
 * Static tables of report layouts, categories and their sections, turned on demand into captions,
 * field names, tree nodes, jump-menu items and stored values. A layout maps to a family, and the
 * family chooses StandardSections or TrecSections. A category picks a row of that table by its
 * offset from FirstSystemCategory, while the layout alone changes one appliance caption. The
 * remaining functions convert stored values: section flag bytes, memos holding one value per line,
 * and tax rates kept ten times larger above a threshold.
 */
#include "ReportCatalogue.h"

#include <array>

namespace ReportCatalogue {

namespace {

struct LayoutRow
{
    const char *code;
    const char *name;
    Family family;
};

// Indexed by int(layout), so rows must stay in the order of the Layout enum; two layouts share the
// name "Texas" and differ only in code and family.
constexpr std::array<LayoutRow, LayoutCount> Layouts = {{
    {"XX", "Non-State Specific", Family::Standard},
    {"TX", "Texas", Family::Standard},
    {"OK", "Oklahoma", Family::Standard},
    {"AZ", "Arizona", Family::Standard},
    {"CAN", "Canada", Family::Standard},
    {"TX7A1", "Texas", Family::Trec7A},
    {"TX72", "Texas", Family::Trec7A},
}};

struct CategoryRow
{
    const char *item;
    const char *standardNode;
    const char *trecNode;
    const char *macroCode;
};

// Indexed by category number; the two empty macroCode entries make categoryMacroCode return an
// empty string for those categories.
constexpr std::array<CategoryRow, CategoryCount> Categories = {{
    {"Cover Page", "Cover Page", "Cover Page", "CP"},
    {"Additional Info Provided By Inspector", "Additional Info Provided By Inspector",
     "Additional Info Provided By Inspector", ""},
    {"I. Structural Systems", "I. Structural Systems", "I. Structural Systems", "SS"},
    {"II. Electrical Systems", "II. Electrical Systems", "II. Electrical Systems", "ES"},
    {"III. Heating, Ventilation and A/C Systems", "III. Heating, Ventilation, A/C Systems",
     "III. Heating, Ventilation and Air Conditioning Systems", "HAC"},
    {"IV. Plumbing System", "IV. Plumbing System", "IV. Plumbing System", "PS"},
    {"V. Appliances", "V. Appliances", "V. Appliances", "AP"},
    {"VI. Optional Systems", "VI. Optional Systems", "VI. Optional Systems", "OS"},
    {"Summary/Additional Pages", "Summary/Additional Pages", "Summary/Additional Pages", ""},
    {"WDI Inspection", "Inspection", "Inspection", "WDI"},
}};

struct SectionRow
{
    const char *text;
    const char *field; // the flag and comment fields are field + "Flg"/"Cmt"
    const char *nodeText = nullptr; // where the tree words it otherwise
};

// One system category: its section rows in display order, and the names of its pulldown fields,
// which fieldArray puts after all flag and comment fields.
struct CategorySections
{
    std::initializer_list<SectionRow> sections;
    std::initializer_list<const char *> pulldowns;
};

// The last appliance section of the standard family is named by layout;
// this row's text is replaced.
constexpr const char *OtherAppliancesField = "Builtin";

// One entry per system category, at index category minus FirstSystemCategory.
const CategorySections StandardSections[6] = {
    {{{"A. Foundations", "Fnd"},
      {"B. Grading & Drainage", "Grading"},
      {"C. Roof Covering", "RoofCvr"},
      {"D. Roof Structure and Attic", "RfAttic"},
      {"E. Walls (Interior and Exterior)", "Walls"},
      {"F. Ceilings and Floors", "CeilFlr"},
      {"G. Doors (Interior and Exterior)", "Doors"},
      {"H. Windows", "Windows"},
      {"I. Fireplace/Chimney", "Fireplc"},
      {"J. Porches, Decks and Carports (Attached)", "Porches"},
      {"K. Other", "SSOther"}},
     {}},
    {{{"A. Service Entrance and Panels", "SrvcEnt"},
      {"B. Branch Circuits - Connected Devices and Fixtures", "Branch"}},
     {}},
    {{{"A. Heating Equipment", "Heat"}, {"B. Cooling Equipment", "Cool"}, {"C. Ducts and Vents", "Ducts"}},
     {"HeatType", "HeatESrc", "CoolType", "CoolESrc"}},
    {{{"A. Water Supply System and Fixtures", "WSupply"},
      {"B. Drains, Wastes, Vents", "WDrains"},
      {"C. Water Heating Equipment", "WHeat"},
      {"D. Hydro-Therapy Equipment", "Hydro"}},
     {"WHeatESrc"}},
    {{{"A. Dishwasher", "Dishwsh"},
      {"B. Food Waste Disposer", "Disposr"},
      {"C. Range Hood", "RangeHd"},
      {"D. Ranges/Ovens/Cooktops", "Cooktop"},
      {"E. Microwave Cooking Equipment", "Microwv"},
      {"F. Trash Compactor", "Compact"},
      {"G. Bathroom Exhaust fans and/or Heaters", "BathFan"},
      {"H. Whole Home Vacuum Systems", "Vacuum", "H. Whole House Vacuum Systems"},
      {"I. Garage Door Operators", "GDoorOp"},
      {"J. Door Bell and Chimes", "DBell"},
      {"K. Dryer Vents", "DryVent"},
      {"L. Other Built-in Appliances", OtherAppliancesField}},
     {}},
    {{{"A. Lawn Sprinklers", "Sprink"},
      {"B. Swimming Pools and Equipment", "Pools"},
      {"C. Outbuildings", "Outbld"},
      {"D. Outdoor Cooking Equipment", "OutCook"},
      {"E. Gas Lines", "GasLine"},
      {"F. Water Wells", "Wells"},
      {"G. Septic Systems", "Septic"},
      {"H. Security Systems", "Secure"},
      {"I. Fire Protection Equipment", "Fire"}},
     {"OutCookSrc", "WellsPump", "WellsStor"}},
};

// Same shape as StandardSections; the Stairways row reuses the "Secure" field, so its flag and
// comment are SecureFlg and SecureCmt.
const CategorySections TrecSections[6] = {
    {{{"A. Foundations", "Fnd"},
      {"B. Grading & Drainage", "Grading"},
      {"C. Roof Covering Materials", "RoofCvr"},
      {"D. Roof Structure & Attic", "RfAttic"},
      {"E. Walls (Interior & Exterior)", "Walls"},
      {"F. Ceilings & Floors", "CeilFlr"},
      {"G. Doors (Interior & Exterior)", "Doors"},
      {"H. Windows", "Windows"},
      {"I. Stairways (Interior & Exterior)", "Secure"},
      {"J. Fireplace/Chimney", "Fireplc"},
      {"K. Porches, Balconies, Decks and Carports", "Porches"},
      {"L. Other", "SSOther"}},
     {}},
    {{{"A. Service Entrance and Panels", "SrvcEnt"},
      {"B. Branch Circuits, Connected Devices, and Fixtures", "Branch"}},
     {}},
    {{{"A. Heating Equipment", "Heat"},
      {"B. Cooling Equipment", "Cool"},
      {"C. Duct System, Chases, and Vents", "Ducts"}},
     {"HeatType", "HeatESrc", "CoolType", "CoolESrc"}},
    {{{"A. Water Supply System and Fixtures", "WSupply"},
      {"B. Drains, Wastes, and Vents", "WDrains"},
      {"C. Water Heating Equipment", "WHeat"},
      {"D. Hydro-Massage Therapy Equipment", "Hydro"}},
     {"WHeatESrc"}},
    {{{"A. Dishwasher", "Dishwsh"},
      {"B. Food Waste Disposer", "Disposr"},
      {"C. Range Exhaust Vent", "RangeHd"},
      {"D. Ranges, Cooktops, and Ovens", "Cooktop"},
      {"E. Microwave Oven", "Microwv"},
      {"F. Trash Compactor", "Compact"},
      {"G. Mechanical Exhaust Vents and Bathroom Heaters", "BathFan"},
      {"H. Garage Door Operator(s)", "GDoorOp"},
      {"I. Doorbell and Chimes", "DBell"},
      {"J. Dryer Vents", "DryVent"}},
     {}},
    {{{"A. Lawn and Garden Sprinkler Systems", "Sprink"},
      {"B. Swimming Pools, Spas, Hot Tubs, and Equipment", "Pools"},
      {"C. Outbuildings", "Outbld"},
      {"D. Outdoor Cooking Equipment", "OutCook"},
      {"E. Gas Supply Systems", "GasLine"},
      {"F. Private Water Wells", "Wells"},
      {"G. Private Sewage Disposal (Septic) Systems", "Septic"},
      {"H. Whole Home Vacuum Systems", "Vacuum", "H. Whole House Vacuum Systems"},
      {"I. Other Built-in Appliances", "Builtin"}},
     {"OutCookSrc", "WellsPump", "WellsStor"}},
};

// Null for any category outside the system range, which callers read as no sections and no fields.
const CategorySections *categorySections(Family family, int category)
{
    if (!isSystemCategory(category))
        return nullptr;
    const CategorySections *table = family == Family::Trec7A ? TrecSections : StandardSections;
    return &table[category - FirstSystemCategory];
}

QString latin1(const char *text)
{
    return QString::fromLatin1(text);
}

QString sectionText(Layout layout, const SectionRow &row, bool forTree)
{
    // Only the standard family replaces the Builtin row's text by layout; the TREC table's Builtin
    // row keeps its own.
    if (family(layout) == Family::Standard && qstrcmp(row.field, OtherAppliancesField) == 0)
        return lastApplianceText(layout);
    // The tree prefers nodeText when a row has one, e.g. "H. Whole House Vacuum Systems".
    return latin1(forTree && row.nodeText ? row.nodeText : row.text);
}

// The node of each category in each tree (category 9 is the WDI Report
// folder; its page follows it).
constexpr int StandardCategoryNodes[CategoryCount] = {6, 7, 8, 20, 23, 27, 32, 45, 55, 56};
// In both lists, consecutive entries differ by one plus the earlier category's section count: 8 to
// 20 in the standard list is a folder and 11 structural sections, so adding or removing section
// rows means changing these numbers.
constexpr int TrecCategoryNodes[CategoryCount] = {6, 7, 8, 21, 24, 28, 33, 44, 54, 55};

} // namespace

QString layoutCode(Layout layout)
{
    return latin1(Layouts[int(layout)].code);
}

QString layoutName(Layout layout)
{
    return latin1(Layouts[int(layout)].name);
}

Family family(Layout layout)
{
    return Layouts[int(layout)].family;
}

bool isTexasLayout(Layout layout)
{
    return layout == Layout::TX || layout == Layout::TX7A1 || layout == Layout::TX72;
}

// Compares the exact code, so callers pass it trimmed, and case matters: "tx" falls through to XX.
static Layout layoutByState(const QString &state, Layout texas)
{
    if (state == QLatin1String("TX"))
        return texas;
    if (state == QLatin1String("OK"))
        return Layout::OK;
    if (state == QLatin1String("AZ"))
        return Layout::AZ;
    if (isCanadianProvince(state))
        return Layout::CAN;
    return Layout::XX;
}

// With both flags set, TrecRei7A1 wins.
static Layout trecLayout(int reportFlags)
{
    if (reportFlags & TrecRei7A1)
        return Layout::TX7A1;
    if (reportFlags & TrecRei72)
        return Layout::TX72;
    return Layout::TX;
}

// Flags count only for a Texas property, e.g. state "OK" with TrecRei7A1 opens as OK.
Layout layoutForOpening(const QString &propertyState, int reportFlags)
{
    return layoutByState(propertyState.trimmed(), trecLayout(reportFlags));
}

// Unlike layoutForOpening, a TREC flag wins over the state: the same "OK" report edits as TX7A1.
Layout layoutWhileEditing(const QString &propertyState, int reportFlags)
{
    const Layout trec = trecLayout(reportFlags);
    if (trec != Layout::TX)
        return trec;
    return layoutByState(propertyState.trimmed(), Layout::TX);
}

const QStringList &canadianProvinces()
{
    static const QStringList codes = QStringLiteral("AB BC MB NB NL NT NS NU ON PE QC SK YT").split(u' ');
    return codes;
}

bool isCanadianProvince(const QString &state)
{
    return canadianProvinces().contains(state.trimmed());
}

const QStringList &stateCodes()
{
    // Two-letter codes, Canadian provinces among them, in one alphabetical list.
    static const QStringList codes =
        QStringLiteral(
            "AB AK AL AR AZ BC CA CO CT DC DE FL GA HI IA ID IL IN KS KY LA MA MB MD ME MI MN MO MS MT "
            "NB NC ND NE NH NJ NL NM NS NT NU NV NY OH OK ON OR PA PE QC RI SC SD SK TN TX UT VA VT "
            "WA WI WV WY YT")
            .split(u' ');
    return codes;
}

QString repairCaption(Layout layout)
{
    switch (layout) {
    case Layout::TX7A1:
        return QStringLiteral("Deficiency");
    case Layout::TX72:
        return QStringLiteral("Deficient");
    default:
        return QStringLiteral("Not Functioning or Needs Repair");
    }
}

QString lastApplianceText(Layout layout)
{
    if (family(layout) == Family::Trec7A)
        return QString();
    // Empty for the Trec7A family; sectionText calls this only for the standard family.
    return layout == Layout::TX ? QStringLiteral("L. Other Built-in Appliances")
                                : QStringLiteral("L. Other Appliances");
}

QString categoryItem(int category)
{
    // Out-of-range categories give an empty string, as in the two functions below.
    return category >= 0 && category < CategoryCount ? latin1(Categories[category].item) : QString();
}

QString categoryTreeText(int category, Family family)
{
    if (category < 0 || category >= CategoryCount)
        return QString();
    return latin1(family == Family::Trec7A ? Categories[category].trecNode
                                           : Categories[category].standardNode);
}

QString categoryMacroCode(int category)
{
    return category >= 0 && category < CategoryCount ? latin1(Categories[category].macroCode) : QString();
}

// Each row gives a caption and its two field names, e.g. "Fnd" becomes "FndFlg" and "FndCmt";
// non-system categories give an empty list.
QList<Section> sections(Layout layout, int category)
{
    QList<Section> result;
    if (const CategorySections *table = categorySections(family(layout), category)) {
        for (const SectionRow &row : table->sections)
            result.append({sectionText(layout, row, false), latin1(row.field) + QLatin1String("Flg"),
                           latin1(row.field) + QLatin1String("Cmt")});
    }
    return result;
}

// Flag and comment pairs in row order, then the pulldown fields. For the heating row of the table
// that is HeatFlg, HeatCmt, CoolFlg, CoolCmt, DuctsFlg, DuctsCmt, HeatType, HeatESrc, CoolType and
// CoolESrc.
QStringList fieldArray(Family family, int category)
{
    QStringList fields;
    if (const CategorySections *table = categorySections(family, category)) {
        for (const SectionRow &row : table->sections)
            fields << latin1(row.field) + QLatin1String("Flg") << latin1(row.field) + QLatin1String("Cmt");
    }
    return fields + pulldownFields(family, category);
}

QStringList pulldownFields(Family family, int category)
{
    QStringList fields;
    if (const CategorySections *table = categorySections(family, category)) {
        for (const char *field : table->pulldowns)
            fields << latin1(field);
    }
    return fields;
}

// Builds the tree in display order. First come the general folder and four pages numbered -4 to -1
// where other pages carry a category, then the cover page, and then the report folder with
// additional info. Each system category follows as a folder and its sections numbered from 0, then
// the summary, and last the WDI folder with its page.
QList<TreeNode> treeNodes(Layout layout)
{
    const Family fam = family(layout);
    QList<TreeNode> nodes;
    nodes.append({QStringLiteral("General Information"), 0, NodeKind::Folder, 0, -1});
    const char *generalPages[] = {"Client Details", "Property Location", "Inspection (Date/Fees)",
                                  "Real Estate Company/Agent Details"};
    for (int i = 0; i < 4; ++i)
        nodes.append({latin1(generalPages[i]), 1, NodeKind::GeneralPage, i - 4, -1});
    nodes.append({categoryTreeText(CoverPage, fam), 0, NodeKind::Page, CoverPage, -1});
    nodes.append({QStringLiteral("Property Inspection Report"), 0, NodeKind::Folder, 0, -1});
    nodes.append({categoryTreeText(AdditionalInfo, fam), 1, NodeKind::Page, AdditionalInfo, -1});
    for (int category = FirstSystemCategory; category <= LastSystemCategory; ++category) {
        nodes.append({categoryTreeText(category, fam), 1, NodeKind::CategoryFolder, category, 0});
        const CategorySections *table = categorySections(fam, category);
        int section = 0;
        // table is used unchecked, since every category in the loop's range is a system category.
        for (const SectionRow &row : table->sections)
            nodes.append({sectionText(layout, row, true), 2, NodeKind::SectionPage, category, section++});
    }
    nodes.append({categoryTreeText(SummaryPages, fam), 1, NodeKind::Page, SummaryPages, -1});
    nodes.append({QStringLiteral("WDI Report"), 0, NodeKind::Folder, 0, -1});
    nodes.append({categoryTreeText(WdiInspection, fam), 1, NodeKind::Page, WdiInspection, 0});
    return nodes;
}

int categoryNode(Family family, int category)
{
    if (category < 0 || category >= CategoryCount)
        return -1;
    return family == Family::Trec7A ? TrecCategoryNodes[category] : StandardCategoryNodes[category];
}

// Sections follow their category's node, e.g. standard category 2 section 0 is node 9.
int sectionNode(Family family, int category, int section)
{
    return categoryNode(family, category) + section + 1;
}

// Built once from the standard tables only. Ids are (category - 1) * 100 plus the 1-based section
// number, e.g. the third section of category 3 is 203, and each caption gets a leading '&'.
const QList<GotoItem> &gotoItems()
{
    static const QList<GotoItem> items = [] {
        QList<GotoItem> list;
        for (int category = FirstSystemCategory; category <= LastSystemCategory; ++category) {
            const CategorySections &table = StandardSections[category - FirstSystemCategory];
            int number = 1;
            for (const SectionRow &row : table.sections) {
                QString caption = latin1(row.text);
                // The structural "Other" row gets a longer caption here than in the page list.
                if (category == StructuralSystems && qstrcmp(row.field, "SSOther") == 0)
                    caption = QStringLiteral("K. Other Structural Items");
                list.append({(category - 1) * 100 + number, u'&' + caption});
                ++number;
            }
        }
        return list;
    }();
    return items;
}

// One character gives its low byte. Longer text shifts in the low byte of each character and keeps
// the last two, e.g. "AB" is 0x4142 and "ABC" is 0x4243. Empty text is 0.
int readSectionFlags(const QString &text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() == 1)
        return text.at(0).unicode() & 0xff;
    int value = 0;
    for (QChar c : text)
        value = ((value << 8) | (c.unicode() & 0xff)) & 0xffff;
    return value;
}

// Inverse for one character: only the low 7 bits survive, e.g. 0x4142 gives "B", and 0x80 gives a
// blank field.
QString sectionFlagsText(int flags)
{
    // No flags is a blank field, which other programs see as empty.
    flags &= 0x7f;
    return flags ? QString(QChar(char16_t(flags))) : QString();
}

// OptionalSystems always starts NotPresent. Other system categories follow the option: 0 gives
// NotPresent, 2 gives Inspected and anything else -1. Non-system categories get -1.
int initialSectionFlag(int preCheckOption, int category)
{
    if (category == OptionalSystems)
        return NotPresent;
    if (!isSystemCategory(category))
        return -1;
    switch (preCheckOption) {
    case 0:
        return NotPresent;
    case 2:
        return Inspected;
    default:
        return -1;
    }
}

// The lines of a memo as a string list writes them: each ended by CR LF.
static QStringList storeLines(const QString &store)
{
    // Example: "a\r\nb\r\n" splits into "a\r", "b\r", "" and ends as "a", "b"; only one trailing
    // empty line is dropped.
    QStringList lines = store.split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

QString lineStoreValue(const QString &store, int line)
{
    const QStringList lines = storeLines(store);
    return line >= 0 && line < lines.size() ? lines.at(line).trimmed() : QString();
}

QString setLineStoreValue(const QString &store, int line, const QString &value)
{
    if (line < 0)
        return store;
    QStringList lines = storeLines(store);
    while (lines.size() <= line)
        lines.append(QString());
    lines[line] = value.trimmed();
    QString text;
    for (const QString &l : std::as_const(lines))
        text += l + QLatin1String("\r\n");
    return text;
}

// Values above 0.1 are read as ten times the rate, e.g. 0.825 gives 0.0825 and 0.08 stays.
double readTaxRate(double stored)
{
    return stored > 0.1 ? stored / 10.0 : stored;
}

// Rates above 0.01 are stored times ten, e.g. 0.0825 becomes 0.825, which readTaxRate turns back.
double storedTaxRate(double rate)
{
    return rate <= 0.01 ? rate : rate * 10.0;
}

} // namespace ReportCatalogue
