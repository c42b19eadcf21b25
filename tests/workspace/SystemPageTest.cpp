// The model of a system page: its check boxes and their rules, the pulldown
// controls per layout, and the values it reads from and writes to the
// working record.

#include "SystemPage.h"
#include "AppSettings.h"
#include "CorvaneError.h"
#include "PulldownLists.h"
#include "RichDocument.h"
#include "TMData.h"
#include "TableSchemas.h"
#include "XbTable.h"

#include <QTemporaryDir>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace ReportCatalogue;
using namespace SystemPage;

namespace {

// The boxes that are checked, as a string of their initials for readable
// failures: I Inspected, P Not Present, R Needs Repair, F Appears
// Functional, M Monitor, m Minor Repair, J Major Repair.
QString checkedBoxes(const CheckBoxStrip &strip)
{
    // The letters are indexed by each box's number, so they must stay in the order of the Box
    // values up to BoxCount.
    const char initials[] = "IPRFMmJ";
    QString s;
    for (int b = 0; b < BoxCount; ++b) {
        if (strip.isChecked(Box(b)))
            s += QLatin1Char(initials[b]);
    }
    return s;
}

// Whether the boxes that need an inspection are all enabled (1), all
// disabled (0), or mixed (-1).
int dependentsEnabled(const CheckBoxStrip &strip)
{
    // These five are the boxes that only make sense once Inspected is checked; Inspected and Not
    // Present are left out on purpose.
    const Box dependents[] = {NeedsRepairBox, AppearsFunctionalBox, MonitorBox, MinorRepairBox,
                              MajorRepairBox};
    int on = 0;
    for (Box b : dependents)
        on += strip.isEnabled(b);
    // The 5 must match the length of the array above. Four of five enabled gives -1, so a single
    // box out of step with the rest fails the test.
    return on == 5 ? 1 : on == 0 ? 0 : -1;
}

// Turns a list of literals into a QStringList, so expected lists compare directly with what
// pulldowns() and pulldownPanels() return. An empty vector gives an empty list.
QStringList strings(const std::vector<const char *> &texts)
{
    QStringList list;
    for (const char *t : texts)
        list << QLatin1String(t);
    return list;
}

} // namespace

// --- check boxes ---------------------------------------------------------------------

struct LoadCase
{
    // Used as the test's name suffix by the instantiation's lambda, so each one must be unique and
    // made only of letters, digits and underscores.
    const char *name;
    Layout layout;
    // Raw flag value as stored in the record and passed to load().
    int flags;
    // Expected checked boxes as initials, in the form checkedBoxes() builds.
    const char *checked;
    // Expected result of dependentsEnabled(): 1 all enabled, 0 all disabled, -1 mixed.
    int dependentsEnabled;
    bool completed; // as the tree shows it on saving
    // Expected result of flags(completed) straight after the load, with no clicks in between.
    int saved;
};

// gtest looks this overload up so a failing case prints its name rather than the struct's raw
// bytes.
void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.name;
}

class StripLoad : public ::testing::TestWithParam<LoadCase>
{
};

// Loading and saving a page without touching it must give its flags back,
// and the dependent boxes must follow Inspected from the start.
TEST_P(StripLoad, LoadsBoxesAndSavesTheFlagsBack)
{
    const LoadCase &c = GetParam();
    CheckBoxStrip strip(c.layout);
    // The load alone sets the checked and enabled states; nothing is clicked, so any difference
    // between flags and saved comes from the load rules.
    strip.load(c.flags);
    EXPECT_EQ(checkedBoxes(strip), QLatin1String(c.checked));
    EXPECT_EQ(dependentsEnabled(strip), c.dependentsEnabled);
    // In every case Inspected and Not Present stay enabled after a load, whatever the flags.
    EXPECT_TRUE(strip.isEnabled(InspectedBox));
    EXPECT_TRUE(strip.isEnabled(NotPresentBox));
    // With no clicks, saved equals flags except where two boxes conflict. For example, Inspected |
    // NotPresent comes back as NotPresent alone.
    EXPECT_EQ(strip.flags(c.completed), c.saved);
}

// In "EmptyFlags", loading 0 leaves Appears Functional checked with all dependents disabled.
// Saving still gives 0, so that default check adds no flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripLoad,
    ::testing::Values(
        LoadCase {"InspectedDeficientCompleted", Layout::TX, 0x15, "IR", 1, true, 0x15},
        LoadCase {"EmptyFlags", Layout::XX, 0, "F", 0, false, 0},
        // Appears Functional is checked but disabled: not inspected, not deficient.
        LoadCase {"EmptyFlagsCanadian", Layout::CAN, 0, "F", 0, false, 0},
        LoadCase {"CanadianDeficient", Layout::CAN, Inspected | Deficient, "IR", 1, false,
                  Inspected | Deficient},
        LoadCase {"CanadianRepairs", Layout::CAN, Inspected | MinorRepair | MajorRepair | Monitor, "IFMmJ", 1,
                  false, Inspected | MinorRepair | MajorRepair | Monitor},
        LoadCase {"NotPresentWithDeficient", Layout::XX, NotPresent | Deficient, "PR", 0, false,
                  NotPresent | Deficient},
        // Both boxes set in the record: the later one, Not Present, wins.
        LoadCase {"InspectedAndNotPresent", Layout::XX, Inspected | NotPresent, "P", 0, false, NotPresent},
        // Monitor is kept and saved on a layout that does not show it.
        LoadCase {"MonitorHiddenInTexas", Layout::TX, Inspected | Monitor, "IFM", 1, false,
                  Inspected | Monitor}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

struct ClickCase
{
    const char *name;
    Layout layout;
    int loaded;
    // Each pair is a box and the checked state the click gives it. The pairs are applied in order,
    // because later clicks see the state earlier ones left.
    std::vector<std::pair<Box, bool>> clicks;
    const char *checked;
    int dependentsEnabled;
    int saved;
};

void PrintTo(const ClickCase &c, std::ostream *os)
{
    *os << c.name;
}

class StripClicks : public ::testing::TestWithParam<ClickCase>
{
};

TEST_P(StripClicks, ApplyTheRulesOfTheBoxes)
{
    const ClickCase &c = GetParam();
    CheckBoxStrip strip(c.layout);
    // The load runs first, so a case can start from a checked state that clicks alone would not
    // reach, such as Not Present.
    strip.load(c.loaded);
    for (const auto &[box, checked] : c.clicks)
        strip.click(box, checked);
    EXPECT_EQ(checkedBoxes(strip), QLatin1String(c.checked));
    EXPECT_EQ(dependentsEnabled(strip), c.dependentsEnabled);
    // Saved as not completed, so only the clicks and the load decide the flags.
    EXPECT_EQ(strip.flags(false), c.saved);
}

// "UncheckingInspectedKeepsDependents" shows that clearing Inspected disables Monitor but keeps it
// checked and saved. On the Canadian form the same click drops Deficient, because nothing there is
// deficient without an inspection.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripClicks,
    ::testing::Values(
        // Needs Repair stays checked (and disabled) when Not Present is
        // checked after it, and is saved with it.
        ClickCase {"NotPresentAfterNeedsRepair",
                   Layout::XX,
                   0,
                   {{InspectedBox, true}, {NeedsRepairBox, true}, {NotPresentBox, true}},
                   "PR",
                   0,
                   NotPresent | Deficient},
        ClickCase {"NotPresentClearsInspectionBoxes",
                   Layout::CAN,
                   Inspected | Monitor | MinorRepair | MajorRepair,
                   {{NotPresentBox, true}},
                   "P",
                   0,
                   NotPresent},
        // Appears Functional, cleared by the load, is not checked again.
        ClickCase {
            "InspectedClearsNotPresent", Layout::XX, NotPresent, {{InspectedBox, true}}, "I", 1, Inspected},
        ClickCase {"CanadianNotFunctionalIsDeficient",
                   Layout::CAN,
                   0,
                   {{InspectedBox, true}, {AppearsFunctionalBox, false}},
                   "I",
                   1,
                   Inspected | Deficient},
        // Not inspected: whatever Appears Functional shows, nothing is deficient.
        ClickCase {"CanadianNotInspectedIsNotDeficient",
                   Layout::CAN,
                   Inspected | Deficient,
                   {{InspectedBox, false}},
                   "R",
                   0,
                   0},
        // Needs Repair means nothing on the Canadian form.
        ClickCase {"CanadianIgnoresNeedsRepair",
                   Layout::CAN,
                   Inspected,
                   {{NeedsRepairBox, true}},
                   "IRF",
                   1,
                   Inspected},
        ClickCase {"UncheckingInspectedKeepsDependents",
                   Layout::XX,
                   Inspected | Monitor,
                   {{InspectedBox, false}},
                   "FM",
                   0,
                   Monitor}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

struct CommentCase
{
    const char *name;
    // Page category passed to commentEdited(); the preferences only act on some categories, as the
    // cases show.
    int category;
    // Cases show this one makes Appliances pages Inspected, while OptionalSystems pages ignore it.
    bool autoCheckSS;
    // Cases show this one makes OptionalSystems pages Inspected.
    bool autoCheckOS;
    bool autoClearNotPresent;
    int loaded;
    // Whether the comment is empty after the edit. An empty comment never clears Not Present but
    // can still mark an optional page Inspected.
    bool commentEmpty;
    // Expected return of commentEdited(): true only when it changed a box.
    bool changed;
    int saved;
};

void PrintTo(const CommentCase &c, std::ostream *os)
{
    *os << c.name;
}

class StripComment : public ::testing::TestWithParam<CommentCase>
{
};

TEST_P(StripComment, FollowsThePreferences)
{
    const CommentCase &c = GetParam();
    // Only the three preferences under test are set; the rest keep their defaults.
    PreferenceSettings preferences;
    preferences.autoCheckSSInspected = c.autoCheckSS;
    preferences.autoCheckOSInspected = c.autoCheckOS;
    preferences.autoClearNotPresent = c.autoClearNotPresent;
    CheckBoxStrip strip(Layout::XX);
    // Every case uses the XX layout, so only the category and the preferences vary between cases.
    strip.load(c.loaded);
    EXPECT_EQ(strip.commentEdited(c.category, c.commentEmpty, preferences), c.changed);
    EXPECT_EQ(strip.flags(false), c.saved);
}

// Traced: "SystemsInspected" loads NotPresent on an Appliances page with autoCheckSS on. The edit
// clears Not Present and checks Inspected, saving Inspected. "NotASystemPage" shows an
// AdditionalInfo page is never touched, whatever the preferences.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripComment,
    ::testing::Values(
        CommentCase {"ClearsNotPresent", StructuralSystems, false, true, true, NotPresent, false, true, 0},
        CommentCase {"EmptyCommentKeepsNotPresent", StructuralSystems, false, true, true, NotPresent, true,
                     false, NotPresent},
        CommentCase {"AutoClearOff", StructuralSystems, false, true, false, NotPresent, false, false,
                     NotPresent},
        CommentCase {"SystemsInspectedOffByDefault", Appliances, false, true, true, 0, false, false, 0},
        CommentCase {"SystemsInspected", Appliances, true, false, false, NotPresent, false, true, Inspected},
        CommentCase {"OptionalInspected", OptionalSystems, false, true, false, 0, true, true, Inspected},
        CommentCase {"OptionalIgnoresSystemsPreference", OptionalSystems, true, false, false, 0, false, false,
                     0},
        CommentCase {"AlreadyInspected", OptionalSystems, true, true, true, Inspected, false, false,
                     Inspected},
        CommentCase {"NotASystemPage", AdditionalInfo, true, true, true, NotPresent, false, false,
                     NotPresent}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

// Deleting the text again after the first keystroke cleared Not Present
// must not bring it back.
TEST(CheckBoxStrip, NotPresentStaysClearedWhenTheCommentIsEmptiedAgain)
{
    // Default preferences here, which the first expectation shows clear Not Present on a non-empty
    // comment.
    PreferenceSettings preferences;
    CheckBoxStrip strip(Layout::TX);
    strip.load(NotPresent);
    EXPECT_TRUE(strip.commentEdited(StructuralSystems, false, preferences));
    // The second edit finds nothing to change, so it returns false and does not check Not Present
    // again.
    EXPECT_FALSE(strip.commentEdited(StructuralSystems, true, preferences));
    EXPECT_FALSE(strip.isChecked(NotPresentBox));
}

TEST(CheckBoxStrip, ShowsTheBoxesOfTheLayout)
{
    struct Case
    {
        Layout layout;
        const char *shown; // initials as in checkedBoxes()
        int height;
    };
    // Canadian boxes take a taller strip, 40 against 25. The Canadian form shows Appears
    // Functional and the repair boxes but not Needs Repair, and Texas layouts hide Monitor.
    const Case cases[] = {{Layout::XX, "IPRM", 25},
                          {Layout::TX, "IPR", 25},
                          {Layout::TX72, "IPR", 25},
                          {Layout::AZ, "IPRM", 25},
                          {Layout::CAN, "IPFMmJ", 40}};
    // Same letters and order as in checkedBoxes(); both must follow the Box values.
    const char initials[] = "IPRFMmJ";
    for (const Case &c : cases) {
        QString shown;
        for (int b = 0; b < BoxCount; ++b) {
            if (isBoxShown(Box(b), c.layout))
                shown += QLatin1Char(initials[b]);
        }
        // The layout's code is streamed so a failure names the layout of the loop pass that broke.
        EXPECT_EQ(shown, QLatin1String(c.shown)) << layoutCode(c.layout).toStdString();
        EXPECT_EQ(stripHeight(c.layout), c.height);
    }
    // The caption of Needs Repair varies by layout, while its object name does not depend on the
    // layout.
    EXPECT_EQ(boxCaption(NeedsRepairBox, Layout::TX7A1), QStringLiteral("Deficiency"));
    EXPECT_EQ(boxCaption(NeedsRepairBox, Layout::TX72), QStringLiteral("Deficient"));
    EXPECT_EQ(boxCaption(NeedsRepairBox, Layout::OK), QStringLiteral("Not Functioning or Needs Repair"));
    EXPECT_EQ(boxName(AppearsFunctionalBox), QStringLiteral("CBox_AppearsFunctional"));
}

// --- pulldown controls ------------------------------------------------------------------

TEST(SystemPagePulldowns, DependOnTheLayout)
{
    struct Case
    {
        Layout layout;
        int category;
        int section;
        std::vector<const char *> controls;
        std::vector<const char *> panels;
    };
    // Each case lists control object names in page order plus the panels that hold them. Empty
    // lists mean the page shows no pulldown for that layout, category and section.
    const Case cases[] = {
        {Layout::XX, StructuralSystems, 0, {}, {}},
        {Layout::TX7A1, StructuralSystems, 0, {"cmbFoundationType"}, {"pnlSectionFoundationType"}},
        {Layout::TX72,
         StructuralSystems,
         3,
         {"cmbAtticViewedFrom", "cmbAtticInsulationDepth", "cmbVerticalInsulationThickness"},
         {"pnlSectionAttic"}},
        {Layout::XX,
         HeatingAndCooling,
         1,
         {"Combo_Type", "Combo_TypeEnergySource"},
         {"Panel_SectionTypeAndEnergySrc"}},
        {Layout::TX72, HeatingAndCooling, 1, {"Combo_Type"}, {"Panel_SectionTypeAndEnergySrc"}},
        {Layout::CAN, PlumbingSystem, 2, {"Combo_EnergySource"}, {"Panel_SectionEnergySrc"}},
        {Layout::TX7A1, PlumbingSystem, 2, {"Combo_EnergySource", "cmbCapacity"}, {"Panel_SectionEnergySrc"}},
        {Layout::TX7A1,
         PlumbingSystem,
         0,
         {"cmbWaterMeterLocation", "cmbWaterSupplyValveLocation", "cmbWaterPressureReading"},
         {"pnlSectionWaterSupply"}},
        {Layout::AZ, OptionalSystems, 3, {"Combo_EnergySource"}, {"Panel_SectionEnergySrc"}},
        {Layout::TX,
         OptionalSystems,
         5,
         {"Combo_PumpType", "Combo_StorageEquipment"},
         {"Panel_SectionPumpAndStorage"}},
        {Layout::TX, OptionalSystems, 6, {}, {}},
        {Layout::TX72,
         OptionalSystems,
         6,
         {"cmbSepticSystemType", "cmbDrainFieldLocation"},
         {"pnlSectionSepticSystem"}},
        {Layout::TX72, ElectricalSystems, 1, {"cmbTypeOfWiring"}, {"pnlSectionWiringType"}},
        {Layout::TX72, Appliances, 0, {}, {}},
    };
    for (const Case &c : cases) {
        QStringList controls;
        for (const Pulldown &p : pulldowns(c.layout, c.category, c.section))
            controls << p.control;
        // Compared as lists, so order matters. The message names layout, category and section,
        // since every case runs in one test.
        EXPECT_EQ(controls, strings(c.controls))
            << layoutCode(c.layout).toStdString() << " " << c.category << "/" << c.section;
        EXPECT_EQ(pulldownPanels(c.layout, c.category, c.section), strings(c.panels));
    }
}

// The same control serves another list on another page.
TEST(SystemPagePulldowns, CarryTheirListsAndStorage)
{
    // On XX, section 0 of Heating and Cooling has two pulldowns. The first keeps its list both as
    // the text code and as a number; here the code is 60 written with four digits.
    const QList<Pulldown> heating = pulldowns(Layout::XX, HeatingAndCooling, 0);
    ASSERT_EQ(heating.size(), 2);
    EXPECT_EQ(heating[0].listCode, QStringLiteral("0060"));
    EXPECT_EQ(heating[0].listNumber, 60);
    EXPECT_EQ(heating[0].field, QStringLiteral("HeatType"));
    EXPECT_EQ(heating[0].label, QStringLiteral("Type:"));
    EXPECT_EQ(heating[1].listNumber, 50);
    // Text of the question asked before adding a new entry to the list; each pulldown carries its
    // own.
    EXPECT_EQ(heating[1].question,
              QStringLiteral(
                  "The energy source entered is not currently in the database.  Do you want to add it now?"));
    // Section 1 reuses the same two controls as section 0, but with lists 30 and 20 instead of 60
    // and 50.
    const QList<Pulldown> cooling = pulldowns(Layout::XX, HeatingAndCooling, 1);
    EXPECT_EQ(cooling[0].listNumber, 30);
    EXPECT_EQ(cooling[1].listNumber, 20);

    // The second roof pulldown has no named field; it is stored on its trecLine, a line of
    // FireCmt, as the record tests show.
    const QList<Pulldown> roof = pulldowns(Layout::TX7A1, StructuralSystems, 2);
    ASSERT_EQ(roof.size(), 2);
    EXPECT_EQ(roof[1].trecLine, int(RoofCoveringViewedFrom));
    EXPECT_TRUE(roof[1].field.isEmpty());
    EXPECT_EQ(roof[1].maxLength, 40);
    EXPECT_EQ(
        roof[1].question,
        QStringLiteral("Your entry for the location from where you viewed the roof covering type is not "
                       "currently in the database.  Do you want to add it now?"));
    // value() gives a default Pulldown for a missing index, so this also guards that the list is
    // not empty. Checked through test DependOnTheLayout.
    EXPECT_EQ(pulldowns(Layout::TX72, ElectricalSystems, 1).value(0).maxLength, 0);
    EXPECT_EQ(pulldowns(Layout::TX72, PlumbingSystem, 2).value(1).trecLine, int(WaterHeaterCapacity));
}

class PulldownOffer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Builds an empty pulldown table in the temporary folder and points the data set at it, so
        // each test starts from only the two items added below.
        TableSchemas::create(TableSchemas::pullDowns(), m_dir.path());
        m_data.DSet_PullDowns.setFolder(m_dir.path());
        // "Gas" and "Slab" are the stored items the cases match typed text against.
        m_lists.add(m_data, QStringLiteral("0160"), QStringLiteral("Gas"));
        m_lists.add(m_data, QStringLiteral("0040"), QStringLiteral("Slab"));
    }

    QTemporaryDir m_dir;
    TMData m_data;
    PulldownLists m_lists;
};

TEST_F(PulldownOffer, TrimsOnlyForCmbControls)
{
    const Pulldown waterHeating = pulldowns(Layout::XX, PlumbingSystem, 2).value(0);
    const Pulldown foundation = pulldowns(Layout::TX7A1, StructuralSystems, 0).value(0);
    ASSERT_EQ(waterHeating.control, QStringLiteral("Combo_EnergySource"));
    ASSERT_EQ(foundation.control, QStringLiteral("cmbFoundationType"));
    // A copy with no list code and number 0, for a pulldown that has no list to add to.
    Pulldown noList = waterHeating;
    noList.listCode.clear();
    noList.listNumber = 0;
    struct Case
    {
        // Held by reference; the three Pulldowns above outlive the array.
        const Pulldown &pulldown;
        const char *typed;
        // nullopt means nothing is offered for adding.
        std::optional<QString> offered;
    };
    // Combo_ controls keep the text as typed: " Gas" differs from "Gas" and is offered, while
    // "GAS" matches, so case is ignored. cmb controls trim first: " Slab" matches. Only-blank text
    // and no list never offer.
    const Case cases[] = {
        {waterHeating, " Gas", QStringLiteral(" Gas")},
        {waterHeating, "GAS", std::nullopt},
        {waterHeating, "Propane ", QStringLiteral("Propane ")},
        {waterHeating, "   ", std::nullopt},
        {foundation, " Slab", std::nullopt},
        {foundation, " Pier and Beam ", QStringLiteral("Pier and Beam")},
        {foundation, "", std::nullopt},
        {noList, "Wood", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(valueToOffer(c.pulldown, QLatin1String(c.typed), m_lists), c.offered) << c.typed;
}

// --- reading and writing the working record ------------------------------------------------

class SystemPageRecord : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Creates the reports table and adds one posted record with ReportNo 1, so every test
        // saves into a browsing current record.
        TableSchemas::create(TableSchemas::piReports(), m_dir.path());
        m_work.setFolder(m_dir.path());
        m_work.setTableName(TableSchemas::piReports().fileName);
        m_work.open();
        m_work.append();
        m_work.setText(QStringLiteral("ReportNo"), QStringLiteral("1"));
        m_work.post();
    }

    void savePulldowns(Layout layout, int category, int section, const QStringList &values)
    {
        // Inspected flags go with every save, so only the pulldown values vary.
        PageValues page;
        page.flags = Inspected;
        const QList<Pulldown> list = pulldowns(layout, category, section);
        for (int i = 0; i < list.size(); ++i)
            page.pulldownValues.append({list[i], values.value(i)});
        // family() maps the layout to the storage family that save() uses.
        save(m_work, family(layout), category, section, page);
    }

    QStringList pulldownValues(Layout layout, int category, int section) const
    {
        QStringList values;
        for (const Pulldown &p : pulldowns(layout, category, section))
            values << readPulldown(m_work, p);
        return values;
    }

    QTemporaryDir m_dir;
    XbTable m_work;
};

TEST_F(SystemPageRecord, FlagsRoundTripAsOneCharacter)
{
    // Each value is saved over the same record and read back before the next, so a value that
    // failed to overwrite the last would show.
    for (int flags : {0x15, int(Inspected), NotPresent | Deficient, 0x7f, 0}) {
        PageValues page;
        page.flags = flags;
        save(m_work, Family::Standard, StructuralSystems, 0, page);
        // save() posts, leaving the table browsing.
        EXPECT_EQ(m_work.state(), XbTable::BrowseState);
        EXPECT_EQ(readFlags(m_work, Family::Standard, StructuralSystems, 0), flags);
        // leftJustified(1) pads a shorter text to one character to compare with the field as
        // stored. A longer one would keep its length, and the test would fail.
        EXPECT_EQ(m_work.text(QStringLiteral("FndFlg")), sectionFlagsText(flags).leftJustified(1));
    }
    // The TREC layout keeps its stairways in the security fields.
    PageValues stairways;
    stairways.flags = Inspected | Monitor;
    // Saved as Trec7A Structural Systems section 8 but read as Standard Optional Systems section
    // 7, so both pages share one field.
    save(m_work, Family::Trec7A, StructuralSystems, 8, stairways);
    EXPECT_EQ(readFlags(m_work, Family::Standard, OptionalSystems, 7), Inspected | Monitor);
}

TEST_F(SystemPageRecord, EmptyCommentIsANullMemo)
{
    RichDocument comment;
    QTextCursor(comment.body()).insertText(QStringLiteral("Slab cracks noted."));
    PageValues page;
    page.comment = &comment;
    // The comment is stored as RTF, and saving clears the document's modified flag.
    save(m_work, Family::Standard, StructuralSystems, 0, page);
    const int field = m_work.field(QStringLiteral("FndCmt"));
    EXPECT_TRUE(m_work.memo(field).startsWith("{\\rtf"));
    EXPECT_FALSE(comment.body()->isModified());

    comment.clear();
    save(m_work, Family::Standard, StructuralSystems, 0, page);
    // A cleared document stores a memo of length zero, not an empty RTF body.
    EXPECT_EQ(m_work.memoLength(field), 0);

    // No document: the stored comment stays.
    m_work.edit();
    m_work.setMemo(field, "kept");
    m_work.post();
    // A null comment pointer in PageValues leaves the stored memo as it was.
    save(m_work, Family::Standard, StructuralSystems, 0, PageValues {});
    EXPECT_EQ(m_work.memo(field), QByteArray("kept"));
}

TEST_F(SystemPageRecord, NamedFieldsGetOneBlankAndReadTrimmed)
{
    // The empty second value exercises the blank-field path.
    savePulldowns(Layout::TX, HeatingAndCooling, 0, {QStringLiteral("Forced Air"), QString()});
    // "Forced Air" is stored with a blank after it, and the read below trims it off again.
    EXPECT_TRUE(m_work.text(QStringLiteral("HeatType")).startsWith(QLatin1String("Forced Air ")));
    EXPECT_EQ(pulldownValues(Layout::TX, HeatingAndCooling, 0), strings({"Forced Air", ""}));
    // Maximum lengths for these two pulldowns: 30 for HeatType on TX and 40 for TX72's first
    // structural pulldown.
    EXPECT_EQ(pulldownMaxLength(m_work, pulldowns(Layout::TX, HeatingAndCooling, 0).value(0)), 30);
    EXPECT_EQ(pulldownMaxLength(m_work, pulldowns(Layout::TX72, StructuralSystems, 0).value(0)), 40);
}

// Each page writes only its own lines of FireCmt and keeps the others.
TEST_F(SystemPageRecord, TrecLinesShareFireCmt)
{
    savePulldowns(Layout::TX7A1, StructuralSystems, 0, {QStringLiteral("Slab")});
    EXPECT_EQ(m_work.text(QStringLiteral("FireCmt")), QStringLiteral("Slab\r\n"));
    savePulldowns(Layout::TX7A1, StructuralSystems, 2, {QStringLiteral("Tile"), QStringLiteral(" Ground ")});
    // The roof page writes the third and fourth lines and trims " Ground ". The second line, which
    // no page has written, is filled in empty so the lines keep their places.
    EXPECT_EQ(m_work.text(QStringLiteral("FireCmt")), QStringLiteral("Slab\r\n\r\nTile\r\nGround\r\n"));
    EXPECT_EQ(pulldownValues(Layout::TX7A1, StructuralSystems, 2), strings({"Tile", "Ground"}));
    EXPECT_EQ(pulldownValues(Layout::TX7A1, StructuralSystems, 0), strings({"Slab"}));
    // A line beyond the end of the list reads empty.
    EXPECT_EQ(pulldownValues(Layout::TX72, PlumbingSystem, 0), strings({"", "", ""}));

    // An empty value blanks its own line but keeps the line break and every other line.
    savePulldowns(Layout::TX7A1, StructuralSystems, 0, {QString()});
    EXPECT_EQ(m_work.text(QStringLiteral("FireCmt")), QStringLiteral("\r\n\r\nTile\r\nGround\r\n"));
}

// A failed write leaves the record as it was and the table browsing, so
// the next page can save.
TEST_F(SystemPageRecord, FailedSaveCancelsTheRecord)
{
    PageValues page;
    page.flags = Inspected;
    save(m_work, Family::Standard, StructuralSystems, 0, page);

    // A field name the table lacks makes this write fail partway through the save.
    Pulldown broken = pulldowns(Layout::XX, HeatingAndCooling, 0).value(0);
    broken.field = QStringLiteral("NoSuchField");
    // The flags change in the same save, so the test can show it was dropped.
    page.flags = NotPresent;
    page.pulldownValues.append({broken, QStringLiteral("Boiler")});
    EXPECT_THROW(save(m_work, Family::Standard, StructuralSystems, 0, page), CorvaneError);
    EXPECT_EQ(m_work.state(), XbTable::BrowseState);
    // Still Inspected: the NotPresent from the failed save was never posted.
    EXPECT_EQ(readFlags(m_work, Family::Standard, StructuralSystems, 0), int(Inspected));
}
