#pragma once

#include "ReportCatalogue.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

class PulldownLists;
class RichDocument;
class XbTable;
struct PreferenceSettings;

/*
    A system section's page without its widgets: the strip of inspection
    check boxes with the rules that tie them together, the pulldown fields
    a section shows for its layout, and the reading and writing of the
    section's flag, comment and pulldown values in the working record.

    The window keeps one CheckBoxStrip for the page on screen, feeds it the
    user's clicks and shows what it says; it never decides a box's state
    itself.
*/
namespace SystemPage {

enum Box {
    InspectedBox, // CBox_Inspected
    NotPresentBox, // CBox_NotPresent
    NeedsRepairBox, // CBox_NeedsRepair
    AppearsFunctionalBox, // CBox_AppearsFunctional (CAN only)
    MonitorBox, // CBox_Monitor
    MinorRepairBox, // CBox_MinorRepair (CAN only)
    MajorRepairBox, // CBox_MajorRepair (CAN only)
};
constexpr int BoxCount = 7;

QString boxName(Box box); // "CBox_Inspected" ...
// The caption of a box in a layout ("Deficiency" for TX7A1 ...).
QString boxCaption(Box box, ReportCatalogue::Layout layout);
QString boxHint(Box box); // "Uncheck for \"Not Inspected\"" on Inspected, else empty
bool isBoxShown(Box box, ReportCatalogue::Layout layout);
// 40 pixels when the repair boxes are shown, else 25.
int stripHeight(ReportCatalogue::Layout layout);

/*
    The check boxes of the page on screen.  load() sets them from a
    section's flags, click() applies a user's click with its rules,
    flags() builds the section's flags back.  Each call that changes a box
    returns true; the window then shows the new states.
*/
class CheckBoxStrip
{
public:
    explicit CheckBoxStrip(ReportCatalogue::Layout layout = ReportCatalogue::Layout::XX);

    ReportCatalogue::Layout layout() const { return m_layout; }
    bool isChecked(Box box) const { return m_checked[box]; }
    bool isEnabled(Box box) const { return m_enabled[box]; }

    void load(int flags);
    // The user set `box` to `checked`; the dependent boxes follow.
    void click(Box box, bool checked);
    // The section's flags; `completed` comes from the page's tree icon.
    int flags(bool completed) const;

    // The comment of the page in `category` was edited: the automatic
    // changes the preferences ask for.  True when a box changed.
    bool commentEdited(int category, bool commentEmpty, const PreferenceSettings &preferences);

private:
    void followInspected();

    ReportCatalogue::Layout m_layout;
    std::array<bool, BoxCount> m_checked {};
    std::array<bool, BoxCount> m_enabled {};
};

// A pulldown control of a section page.
struct Pulldown
{
    QString control; // "Combo_Type", "cmbFoundationType" ...
    QString label; // "Type:", "Foundation Type:" ...
    QString panel; // the panel the control sits on ("Panel_SectionTypeAndEnergySrc" ...)
    QString listCode; // "0060" ...
    int listNumber = 0; // the code as a number: 60
    QString field; // the working record's field, or empty for a TREC line
    int trecLine = -1; // the line of FireCmt, or -1
    int maxLength = 0; // 40 for TREC lines (0: no limit); a field's size is set at load
    QString question; // asked when a typed value is not in the list
    // "cmb" controls trim the typed text before looking it up and adding it.
    bool trimsTypedText() const { return control.startsWith(QLatin1String("cmb")); }
};

// The pulldown controls a section shows in a layout, in the order they are
// shown; empty for most sections.
QList<Pulldown> pulldowns(ReportCatalogue::Layout layout, int category, int section);
// The panels shown for a section, the same names as Pulldown::panel.
QStringList pulldownPanels(ReportCatalogue::Layout layout, int category, int section);

// The value a control shows: its field trimmed, or its FireCmt line.
QString readPulldown(const XbTable &work, const Pulldown &pulldown);
// The size of the control's field in the working record (its maxLength
// for a TREC line).
int pulldownMaxLength(const XbTable &work, const Pulldown &pulldown);

// The text to offer for adding when a control with `typed` loses the focus:
// nothing when it is empty, already listed (any case), or the control
// serves no list.
std::optional<QString> valueToOffer(const Pulldown &pulldown, const QString &typed,
                                    const PulldownLists &lists);

// The section's flags as stored (0 when the field is empty or missing).
int readFlags(const XbTable &work, ReportCatalogue::Family family, int category, int section);

struct PageValues
{
    int flags = 0;
    // Stored as a null memo when empty; nullptr leaves the stored comment
    // as it is.
    RichDocument *comment = nullptr;
    QList<QPair<Pulldown, QString>> pulldownValues;
};
// Writes the section's flags, comment and pulldown values into the
// working record and posts it.  Throws CorvaneError; the record is then
// cancelled.
void save(XbTable &work, ReportCatalogue::Family family, int category, int section, const PageValues &values);

} // namespace SystemPage
