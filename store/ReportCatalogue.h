#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

/*
    What a report is made of: its seven layouts, the ten categories of its
    pages, the sections of each category with the flag and comment fields
    that hold them, the two navigation trees, and the bit sets kept in the
    flag fields and in FeeCharged.  Plain data and the few rules that read
    it; the session, the pages, report production and the report dialogs
    all take their names and fields from here.

    Two families of layouts share one table structure.  The standard family
    (XX, TX, OK, AZ, CAN) and the TREC 7A family (TX7A1, TX72) differ in
    their section lists and tree texts; in the TREC family SecureFlg and
    SecureCmt hold the stairways item and FireCmt is not a comment but a
    store of fourteen pulldown values, one per line.
*/
namespace ReportCatalogue {

enum class Layout {
    XX = 0,
    TX = 1,
    OK = 2,
    AZ = 3,
    CAN = 4,
    TX7A1 = 5,
    TX72 = 6,
};
constexpr int LayoutCount = 7;

enum class Family {
    Standard,
    Trec7A,
};

// The index of Combo_Category, and the page number of the pages 0 to 9.
enum Category {
    CoverPage = 0,
    AdditionalInfo = 1,
    StructuralSystems = 2,
    ElectricalSystems = 3,
    HeatingAndCooling = 4,
    PlumbingSystem = 5,
    Appliances = 6,
    OptionalSystems = 7,
    SummaryPages = 8,
    WdiInspection = 9,
};
constexpr int CategoryCount = 10;
constexpr int FirstSystemCategory = StructuralSystems;
constexpr int LastSystemCategory = OptionalSystems;
inline bool isSystemCategory(int category)
{
    return category >= FirstSystemCategory && category <= LastSystemCategory;
}

// The report-wide bits kept in FeeCharged.
enum ReportFlag {
    ReportLocked = 1,
    CoverPageComplete = 2,
    AdditionalInfoComplete = 4,
    SummaryComplete = 8,
    WdiComplete = 16,
    TrecRei7A1 = 32,
    TrecRei72 = 64,
};

// The bits of one section's flag character.
enum SectionFlag {
    Inspected = 1,
    NotPresent = 2,
    Deficient = 4,
    Monitor = 8,
    Completed = 16,
    MinorRepair = 32,
    MajorRepair = 64,
};

QString layoutCode(Layout layout); // "XX" ... "TX72", names the template tables
QString layoutName(Layout layout); // "Non-State Specific", "Texas", ...
Family family(Layout layout);
// The Texas layouts (TX, TX7A1, TX72), whose reports the TREC rules govern.
bool isTexasLayout(Layout layout);

// The layout a report opens in: by its property state, the TREC bits of
// its flags only for Texas.
Layout layoutForOpening(const QString &propertyState, int reportFlags);
// The layout while the property page is being edited: the TREC bits first,
// whatever the state.
Layout layoutWhileEditing(const QString &propertyState, int reportFlags);

// The thirteen province codes, in their fixed order, and the 64 state and
// province codes of the state boxes, sorted.
const QStringList &canadianProvinces();
bool isCanadianProvince(const QString &state);
const QStringList &stateCodes();

QString repairCaption(Layout layout);
// Empty for the TREC family, which has no such section.
QString lastApplianceText(Layout layout);

QString categoryItem(int category); // the text of Combo_Category
QString categoryTreeText(int category, Family family);
QString categoryMacroCode(int category); // "CP", "SS", ... empty when none

struct Section
{
    QString text; // in the section list
    QString flagField;
    QString commentField;
};
// The sections of a system category (empty for the other categories).  The
// last appliance section of the standard family is named for `layout`.
QList<Section> sections(Layout layout, int category);
// Flag and comment fields in pairs, then the category's pulldown fields.
QStringList fieldArray(Family family, int category);
QStringList pulldownFields(Family family, int category);

// --- the navigation trees ---------------------------------------------------

enum class NodeKind {
    Folder, // General Information, Property Inspection Report, WDI Report
    GeneralPage, // the four pages under General Information
    CategoryFolder, // a system category, with its sections below it
    Page, // Cover Page, Additional Info, Summary, WDI Inspection
    SectionPage,
};

struct TreeNode
{
    QString text;
    int level = 0;
    NodeKind kind = NodeKind::Folder;
    // The page the node shows: -4..-1 for the general pages, else the
    // category with its section (-1 for none); folders have none.
    int page = 0;
    int section = -1;
};

// Every node of the family's tree in tree order; the index is the node's
// position.  The last appliance node of the standard family is named for
// `layout`.
QList<TreeNode> treeNodes(Layout layout);
int categoryNode(Family family, int category);
int sectionNode(Family family, int category, int section);

struct GotoItem
{
    int tag; // category * 100 + section number (from 1)
    QString caption;
};
// The items of the Goto menu, in the standard family's words whatever the
// layout.
const QList<GotoItem> &gotoItems();

// --- flags and stored values ------------------------------------------------

// A flag field's bits: an empty text is 0, a longer text a big-endian
// number of its character codes kept to 16 bits.
int readSectionFlags(const QString &text);
QString sectionFlagsText(int flags);

// The flag every section of a new report starts with, by the PreCheckOption
// setting; -1 when the flag stays as the table leaves it.
int initialSectionFlag(int preCheckOption, int category);

// The icon of a page node: 8 plain, 9 with content, 10 complete, 11 both.
// Folder nodes have FolderIcon.
constexpr int FolderIcon = 7;
inline int pageIcon(bool complete, bool hasContent)
{
    return 8 + 2 * int(complete) + int(hasContent);
}

// FireCmt of the TREC family: one pulldown value per line.
enum TrecLine {
    FoundationType = 0,
    PoolConstruction,
    RoofCoveringType,
    RoofCoveringViewedFrom,
    AtticViewedFrom,
    AtticInsulationDepth,
    VerticalInsulationThickness,
    SepticDrainField,
    SepticSystemType,
    WiringType,
    WaterMeterLocation,
    WaterSupplyValveLocation,
    WaterPressure,
    WaterHeaterCapacity,
};
constexpr int TrecLineCount = 14;
QString lineStoreValue(const QString &store, int line);
QString setLineStoreValue(const QString &store, int line, const QString &value);

// FeeTaxRate holds the rate times ten; values of 0.1 or less were written
// as the fraction itself and are read as such.  A rate of 1 % or less is
// therefore stored as the plain fraction: times ten it would read back ten
// times too high.  Every writer of FeeTaxRate goes through storedTaxRate().
double readTaxRate(double stored);
double storedTaxRate(double rate);

} // namespace ReportCatalogue
