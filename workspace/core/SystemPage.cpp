/*
 * Holds the logic of a system section page apart from its widgets: the inspection check boxes, the
 * pulldown controls and the reading and writing of the page's values in the working record.
 * CheckBoxStrip keeps the checked and enabled state of seven boxes; load() rebuilds it from stored
 * flags by replaying clicks, click() applies the mutual rules, and flags() turns the boxes back
 * into section flags. A constant table lists every pulldown by category, section and layout
 * family; pulldowns() filters it into Pulldown values for the window. A TREC pulldown stores its
 * value as a numbered line of the shared FireCmt field, and any other pulldown uses its own field.
 * save() writes flags, comment and pulldown values in one edit and posts it, cancelling the edit
 * if a CorvaneError is thrown.
 */
#include "SystemPage.h"

#include "AppSettings.h"
#include "CorvaneError.h"
#include "PageStatus.h"
#include "PulldownLists.h"
#include "TMData.h"
#include "XbTable.h"

using namespace ReportCatalogue;

namespace SystemPage {

namespace {

// --- the check box strip -----------------------------------------------------

const char *const BoxNames[BoxCount] = {
    "CBox_Inspected", "CBox_NotPresent",  "CBox_NeedsRepair", "CBox_AppearsFunctional",
    "CBox_Monitor",   "CBox_MinorRepair", "CBox_MajorRepair",
};

// The boxes whose use needs an inspection: enabled while Inspected is checked.
constexpr Box DependentBoxes[] = {NeedsRepairBox, AppearsFunctionalBox, MonitorBox, MinorRepairBox,
                                  MajorRepairBox};

// --- the pulldown controls ---------------------------------------------------

// Which layouts show a control.
enum Shown {
    // Shown in every family; TrecOnly and StandardOnly each match exactly one family in isShownIn.
    BothFamilies,
    TrecOnly,
    StandardOnly,
};

// One pulldown control; a row with a field stores its value there, and a row whose field is null
// stores it on line trecLine of FireCmt.
struct PulldownRow
{
    int category;
    int section;
    Shown shown;
    const char *control;
    const char *label;
    const char *panel;
    const char *listCode;
    const char *field; // nullptr: a line of FireCmt
    // Read only when field is null; rows that have a field carry NoLine.
    int trecLine;
};

// pulldownOf copies trecLine only for rows without a field, so a field-backed Pulldown keeps its
// default of -1 and this value is never copied.
constexpr int NoLine = -1;

// In the order each page shows them.
const PulldownRow PulldownRows[] = {
    {StructuralSystems, 0, TrecOnly, "cmbFoundationType",
     "Type of Foundation(s):", "pnlSectionFoundationType", "0040", nullptr, FoundationType},
    {StructuralSystems, 2, TrecOnly, "cmbRoofCoveringType",
     "Type of Roof Covering:", "pnlSectionRoofCovering", "0090", nullptr, RoofCoveringType},
    {StructuralSystems, 2, TrecOnly, "cmbRoofCoveringViewedFrom", "Viewed From:", "pnlSectionRoofCovering",
     "0100", nullptr, RoofCoveringViewedFrom},
    {StructuralSystems, 3, TrecOnly, "cmbAtticViewedFrom", "Viewed From:", "pnlSectionAttic", "0110", nullptr,
     AtticViewedFrom},
    {StructuralSystems, 3, TrecOnly, "cmbAtticInsulationDepth",
     "Approximate Average Depth of Insulation:", "pnlSectionAttic", "0120", nullptr, AtticInsulationDepth},
    {StructuralSystems, 3, TrecOnly, "cmbVerticalInsulationThickness",
     "Approximate Average Thickness of Vertical Insulation:", "pnlSectionAttic", "0130", nullptr,
     VerticalInsulationThickness},
    {ElectricalSystems, 1, TrecOnly, "cmbTypeOfWiring", "Type of Wiring:", "pnlSectionWiringType", "0190",
     nullptr, WiringType},
    {HeatingAndCooling, 0, BothFamilies, "Combo_Type", "Type:", "Panel_SectionTypeAndEnergySrc", "0060",
     "HeatType", NoLine},
    {HeatingAndCooling, 0, BothFamilies, "Combo_TypeEnergySource",
     "Energy Source:", "Panel_SectionTypeAndEnergySrc", "0050", "HeatESrc", NoLine},
    {HeatingAndCooling, 1, BothFamilies, "Combo_Type", "Type:", "Panel_SectionTypeAndEnergySrc", "0030",
     "CoolType", NoLine},
    {HeatingAndCooling, 1, StandardOnly, "Combo_TypeEnergySource",
     "Energy Source:", "Panel_SectionTypeAndEnergySrc", "0020", "CoolESrc", NoLine},
    {PlumbingSystem, 0, TrecOnly, "cmbWaterMeterLocation", "Water Meter Location:", "pnlSectionWaterSupply",
     "0200", nullptr, WaterMeterLocation},
    {PlumbingSystem, 0, TrecOnly, "cmbWaterSupplyValveLocation",
     "Main Water Supply Valve Location:", "pnlSectionWaterSupply", "0210", nullptr, WaterSupplyValveLocation},
    {PlumbingSystem, 0, TrecOnly, "cmbWaterPressureReading",
     "Static Water Pressure Reading:", "pnlSectionWaterSupply", "0220", nullptr, WaterPressure},
    {PlumbingSystem, 2, BothFamilies, "Combo_EnergySource", "Energy Source:", "Panel_SectionEnergySrc",
     "0160", "WHeatESrc", NoLine},
    {PlumbingSystem, 2, TrecOnly, "cmbCapacity", "Capacity:", "Panel_SectionEnergySrc", "0155", nullptr,
     WaterHeaterCapacity},
    {OptionalSystems, 1, TrecOnly, "cmbPoolConstruction", "Type of Construction:", "pnlSectionPools", "0080",
     nullptr, PoolConstruction},
    {OptionalSystems, 3, BothFamilies, "Combo_EnergySource", "Energy Source:", "Panel_SectionEnergySrc",
     "0070", "OutCookSrc", NoLine},
    {OptionalSystems, 5, BothFamilies, "Combo_PumpType", "Type of Pump:", "Panel_SectionPumpAndStorage",
     "0170", "WellsPump", NoLine},
    {OptionalSystems, 5, BothFamilies, "Combo_StorageEquipment",
     "Type of Storage Equipment:", "Panel_SectionPumpAndStorage", "0180", "WellsStor", NoLine},
    {OptionalSystems, 6, TrecOnly, "cmbSepticSystemType", "Type of System:", "pnlSectionSepticSystem", "0150",
     nullptr, SepticSystemType},
    {OptionalSystems, 6, TrecOnly, "cmbDrainFieldLocation",
     "Location of Drain Field:", "pnlSectionSepticSystem", "0140", nullptr, SepticDrainField},
};

// FireCmt lines hold at most this many characters; the wiring line has no
// limit.
constexpr int TrecLineLength = 40;

// Pairs a list code with the opening of the question asked when a typed value is missing from that
// list.
struct Question
{
    const char *listCode;
    const char *subject; // completes "... is not currently in the database."
};

const Question Questions[] = {
    {"0010", "The city entered"},
    {"0020", "The energy source entered"},
    {"0030", "The cooling type entered"},
    {"0040", "The foundation type entered"},
    {"0050", "The energy source entered"},
    {"0060", "The heating type entered"},
    {"0070", "The energy source entered"},
    {"0080", "The pool construction type entered"},
    {"0090", "The roof covering type entered"},
    {"0100", "Your entry for the location from where you viewed the roof covering type"},
    {"0110", "Your entry for the location from where you viewed the roof structure and attic"},
    {"0120", "Your entry for the approximate average depth of insulation"},
    {"0130", "Your entry for the approximate average thickness of vertical insulation"},
    {"0140", "The drain field location entered"},
    {"0150", "The septic system type entered"},
    {"0155", "The capacity entered"},
    {"0160", "The energy source entered"},
    {"0170", "The pump type entered"},
    {"0180", "The storage equipment entered"},
    {"0190", "The wiring type entered"},
    {"0200", "The entry for the water meter location"},
    {"0210", "The entry for the main water supply valve location"},
    {"0220", "The entry for the static water pressure reading"},
};

// Exact string match on the code; for "0190" the result is "The wiring type entered is not
// currently in the database.  Do you want to add it now?", and an unlisted code gives an empty
// question.
QString question(const char *listCode)
{
    for (const Question &q : Questions) {
        if (qstrcmp(q.listCode, listCode) == 0) {
            return QLatin1String(q.subject)
                + QLatin1String(" is not currently in the database.  Do you want to add it now?");
        }
    }
    return QString();
}

// A TrecOnly row shows only in Family::Trec7A and a StandardOnly row only in Family::Standard; a
// value outside the enum falls through to false.
bool isShownIn(Shown shown, Family family)
{
    switch (shown) {
    case BothFamilies:
        return true;
    case TrecOnly:
        return family == Family::Trec7A;
    case StandardOnly:
        return family == Family::Standard;
    }
    return false;
}

// listNumber is the code parsed as a decimal integer, so "0155" gives 155 and "0060" gives 60.
Pulldown pulldownOf(const PulldownRow &row)
{
    Pulldown p;
    p.control = QLatin1String(row.control);
    p.label = QLatin1String(row.label);
    p.panel = QLatin1String(row.panel);
    p.listCode = QLatin1String(row.listCode);
    p.listNumber = p.listCode.toInt();
    p.question = question(row.listCode);
    if (row.field) {
        p.field = QLatin1String(row.field);
    } else {
        p.trecLine = row.trecLine;
        // The wiring line gets 0 (no limit) and every other FireCmt line gets 40; field-backed
        // rows leave maxLength at 0 because pulldownMaxLength asks the table for their size.
        p.maxLength = row.trecLine == WiringType ? 0 : TrecLineLength;
    }
    return p;
}

// The working record's field holding the TREC pulldown values as numbered lines, shared by the
// pages of every section.
const QString FireCmt = QStringLiteral("FireCmt");

} // namespace

// --- check boxes -----------------------------------------------------------------

QString boxName(Box box)
{
    // Indexes BoxNames by the enum value, so the Box order and the name table must stay aligned.
    return QLatin1String(BoxNames[box]);
}

// Needs Repair is the only caption that depends on the layout; repairCaption supplies it.
QString boxCaption(Box box, Layout layout)
{
    switch (box) {
    case InspectedBox:
        return QStringLiteral("Inspected");
    case NotPresentBox:
        return QStringLiteral("Not Present");
    case NeedsRepairBox:
        return repairCaption(layout);
    case AppearsFunctionalBox:
        return QStringLiteral("Appears Functional");
    case MonitorBox:
        return QStringLiteral("Monitor");
    case MinorRepairBox:
        return QStringLiteral("Minor Repair");
    case MajorRepairBox:
        return QStringLiteral("Major Repair");
    }
    return QString();
}

QString boxHint(Box box)
{
    return box == InspectedBox ? QStringLiteral("Uncheck for \"Not Inspected\"") : QString();
}

// The CAN layout replaces Needs Repair with Appears Functional, Minor Repair and Major Repair;
// Monitor shows only in XX, OK, AZ and CAN.
bool isBoxShown(Box box, Layout layout)
{
    const bool canadian = layout == Layout::CAN;
    switch (box) {
    case InspectedBox:
    case NotPresentBox:
        return true;
    case NeedsRepairBox:
        return !canadian;
    case AppearsFunctionalBox:
    case MinorRepairBox:
    case MajorRepairBox:
        return canadian;
    case MonitorBox:
        return layout == Layout::XX || layout == Layout::OK || layout == Layout::AZ || canadian;
    }
    return false;
}

int stripHeight(Layout layout)
{
    // Minor Repair is shown only in CAN, so it serves as the test for the taller strip.
    return isBoxShown(MinorRepairBox, layout) ? 40 : 25;
}

// m_checked starts all false, so followInspected here leaves only Inspected and Not Present
// enabled.
CheckBoxStrip::CheckBoxStrip(Layout layout)
    : m_layout(layout)
{
    m_enabled.fill(true);
    followInspected();
}

void CheckBoxStrip::load(int flags)
{
    // The boxes are set in the order of the page, each with the rules its
    // click has, so a record holding both Inspected and NotPresent loads as
    // Not Present, the way the last of the two boxes set leaves it.
    click(InspectedBox, flags & Inspected);
    click(NotPresentBox, flags & NotPresent);
    // The remaining boxes are assigned directly, bypassing click's rules.
    m_checked[NeedsRepairBox] = flags & Deficient;
    // Derived rather than stored: checked unless the flags hold Deficient or NotPresent; for
    // example, flags with only Inspected set load it checked.
    m_checked[AppearsFunctionalBox] = !(flags & (Deficient | NotPresent));
    m_checked[MonitorBox] = flags & Monitor;
    m_checked[MinorRepairBox] = flags & MinorRepair;
    m_checked[MajorRepairBox] = flags & MajorRepair;
    // Enabling is settled from the final Inspected state after all the assignments.
    followInspected();
}

void CheckBoxStrip::click(Box box, bool checked)
{
    m_checked[box] = checked;
    // Inspected and Not Present exclude each other in both directions.
    if (checked && box == InspectedBox)
        m_checked[NotPresentBox] = false;
    if (checked && box == NotPresentBox) {
        // Needs Repair keeps its state: a missing item may still need work.
        for (Box b : {InspectedBox, AppearsFunctionalBox, MonitorBox, MinorRepairBox, MajorRepairBox})
            m_checked[b] = false;
    }
    // Only a box that can affect Inspected re-runs the enabling; unchecking Inspected disables the
    // dependent boxes but leaves their checks as they were.
    if (box != NeedsRepairBox && box != AppearsFunctionalBox)
        followInspected();
}

int CheckBoxStrip::flags(bool completed) const
{
    int flags = 0;
    if (completed)
        flags |= Completed;
    if (m_checked[InspectedBox])
        flags |= Inspected;
    if (m_checked[NotPresentBox])
        flags |= NotPresent;
    // On CAN, Deficient is the inverse of Appears Functional, counted only while that box is
    // enabled: Inspected checked and Appears Functional unchecked gives Deficient, but with
    // Inspected unchecked nothing is Deficient. Other layouts use Needs Repair directly.
    const bool deficient = m_layout == Layout::CAN
        ? m_enabled[AppearsFunctionalBox] && !m_checked[AppearsFunctionalBox]
        : m_checked[NeedsRepairBox];
    if (deficient)
        flags |= Deficient;
    if (m_checked[MonitorBox])
        flags |= Monitor;
    if (m_checked[MinorRepairBox])
        flags |= MinorRepair;
    if (m_checked[MajorRepairBox])
        flags |= MajorRepair;
    return flags;
}

// Only system categories react; OptionalSystems follows autoCheckOSInspected, and every other
// system category follows autoCheckSSInspected.
bool CheckBoxStrip::commentEdited(int category, bool commentEmpty, const PreferenceSettings &preferences)
{
    if (!isSystemCategory(category))
        return false;
    bool changed = false;
    const bool autoCheck =
        category == OptionalSystems ? preferences.autoCheckOSInspected : preferences.autoCheckSSInspected;
    if (autoCheck && !m_checked[InspectedBox]) {
        click(InspectedBox, true);
        changed = true;
    }
    // When auto-check has just checked Inspected, that click has already cleared Not Present; this
    // branch acts otherwise, and only once the comment holds text.
    if (preferences.autoClearNotPresent && m_checked[NotPresentBox] && !commentEmpty) {
        click(NotPresentBox, false);
        changed = true;
    }
    return changed;
}

// The five dependent boxes are enabled exactly while Inspected is checked; disabling never
// unchecks them.
void CheckBoxStrip::followInspected()
{
    for (Box b : DependentBoxes)
        m_enabled[b] = m_checked[InspectedBox];
    m_enabled[InspectedBox] = true;
    m_enabled[NotPresentBox] = true;
}

// --- pulldowns -------------------------------------------------------------------

QList<Pulldown> pulldowns(Layout layout, int category, int section)
{
    // Scans the whole table on each call in table order, so controls come out in page order;
    // HeatingAndCooling section 1 gives Combo_Type in both families and adds
    // Combo_TypeEnergySource only in Standard.
    const Family fam = family(layout);
    QList<Pulldown> list;
    for (const PulldownRow &row : PulldownRows) {
        if (row.category == category && row.section == section && isShownIn(row.shown, fam))
            list.append(pulldownOf(row));
    }
    return list;
}

// Drops repeated panel names and keeps first-seen order; StructuralSystems section 3 in a TREC
// layout gives pnlSectionAttic once for its three controls.
QStringList pulldownPanels(Layout layout, int category, int section)
{
    QStringList panels;
    for (const Pulldown &p : pulldowns(layout, category, section)) {
        if (!panels.contains(p.panel))
            panels.append(p.panel);
    }
    return panels;
}

QString readPulldown(const XbTable &work, const Pulldown &pulldown)
{
    // A TREC value comes from its FireCmt line as lineStoreValue returns it, with no trimming
    // here.
    if (pulldown.trecLine >= 0)
        return lineStoreValue(work.text(FireCmt), pulldown.trecLine);
    // Trimming removes the trailing blank that save() appends to field values.
    return work.text(pulldown.field).trimmed();
}

int pulldownMaxLength(const XbTable &work, const Pulldown &pulldown)
{
    // A FireCmt line has no field of its own, so its fixed maxLength stands in for the field size.
    if (pulldown.field.isEmpty())
        return pulldown.maxLength;
    return work.definedSize(work.field(pulldown.field));
}

std::optional<QString> valueToOffer(const Pulldown &pulldown, const QString &typed,
                                    const PulldownLists &lists)
{
    // A Combo_ control looks its text up and adds it as typed, blanks
    // included; only a cmb control trims it first.
    const QString text = pulldown.trimsTypedText() ? typed.trimmed() : typed;
    // The emptiness test always trims, so an entry of blanks only is never offered, even by a
    // Combo_ control that keeps its text untrimmed.
    if (text.trimmed().isEmpty() || pulldown.listCode.isEmpty())
        return std::nullopt;
    // Matching ignores case; if "Gas" is listed, a typed "gas" is not offered.
    if (lists.items(pulldown.listCode).contains(text, Qt::CaseInsensitive))
        return std::nullopt;
    return text;
}

// --- the working record -------------------------------------------------------------

int readFlags(const XbTable &work, Family family, int category, int section)
{
    const QString field = PageStatus::pageFields(family, category, section).flagField;
    // A page without a flag field, or one whose field this table lacks, reads as 0 instead of
    // failing.
    if (field.isEmpty() || work.fieldIndex(field) < 0)
        return 0;
    return readSectionFlags(work.text(field, XbTable::TrimTrailingBlanks));
}

void save(XbTable &work, Family family, int category, int section, const PageValues &values)
{
    const PageStatus::PageFields fields = PageStatus::pageFields(family, category, section);
    // Every page saved through here must have a flag field; the assertion checks this in debug
    // builds.
    Q_ASSERT(!fields.flagField.isEmpty());
    // Edit is entered only from browse, so a record already in an edit or insert state is written
    // in place.
    if (work.state() == XbTable::BrowseState)
        work.edit();
    try {
        work.setText(fields.flagField, sectionFlagsText(values.flags));
        if (values.comment)
            TMData::SaveRichText(values.comment, work, fields.memoField);
        // FireCmt is read once and written back whole, with the other
        // sections' lines as they were.
        std::optional<QString> lines;
        for (const auto &[pulldown, value] : values.pulldownValues) {
            if (pulldown.trecLine >= 0) {
                if (!lines)
                    lines = work.text(FireCmt);
                lines = setLineStoreValue(*lines, pulldown.trecLine, value);
            } else {
                // Field values are stored with one trailing blank, which readPulldown trims off
                // again.
                work.setText(pulldown.field, value + QLatin1Char(' '));
            }
        }
        // FireCmt is rewritten only when at least one TREC value was given.
        if (lines)
            work.setText(FireCmt, *lines);
        work.post();
    } catch (const CorvaneError &) {
        // A CorvaneError from any write or from post cancels the pending edit, so the record stays
        // as stored, and is then rethrown to the caller.
        work.cancel();
        throw;
    }
}

} // namespace SystemPage
