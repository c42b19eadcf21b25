/*
 * Prints a section's row of check-box symbols from its flag field, and builds the automatic
 * summary in a side document. The summary includes a section when its Deficient flag is set or,
 * for $LINKEDTEXT, when its comment holds linked text. For each included section it writes a
 * heading paragraph and a comment token, expands that document one level deeper with linkedMode
 * held on, then inserts it in place of the tag. Titles come from per-family tables indexed in
 * section-list order.
 */
#include "AppSettings.h"
#include "ReportMacros_p.h"
#include "RichDocument.h"
#include "RichTextFormat.h"

#include <QTextBlock>
#include <QTextCursor>

//
//  The two tokens that do more than insert a value: the row of check boxes
//  of one section, printed from its flag field, and the automatic summary
//  ("$LINKEDTEXT", "$INNEEDOFREPAIR"), which collects section comments for
//  the summary page.
//

using namespace Qt::StringLiterals;
using ReportCatalogue::Layout;

namespace {

// The 41 flag fields, upper case: the standard family names them all.
const QStringList &flagFields()
{
    // Built once from the XX layout's sections of every system category; callers must pass
    // upper-case names.
    static const QStringList fields = [] {
        QStringList all;
        for (int c = ReportCatalogue::FirstSystemCategory; c <= ReportCatalogue::LastSystemCategory; ++c) {
            for (const ReportCatalogue::Section &s : ReportCatalogue::sections(Layout::XX, c))
                all += s.flagField.toUpper();
        }
        return all;
    }();
    return fields;
}

// The titles the summary gives the sections, in section-list order, and
// the category's title first.
const QStringList &summaryTitles(ReportCatalogue::Family family, int category)
{
    using ReportCatalogue::Family;
    // Each inner list has the category's title first, then one title per position of that
    // category's section list; putSummary uses the section's own text where a list is shorter.
    static const QList<QStringList> standard = {
        {u"Structural Systems"_s, u"Foundations"_s, u"Grading and Drainage"_s, u"Roof Covering"_s,
         u"Roof Structure and Attic"_s, u"Walls (Interior and Exterior)"_s, u"Ceilings and Floors"_s,
         u"Doors (Interior and Exterior)"_s, u"Windows"_s, u"Fireplace/Chimney"_s,
         u"Porches, Decks and Carports (Attached)"_s, u"Other Structural Systems"_s},
        {u"Electrical Systems"_s, u"Electrical Service Entrance and Panels"_s,
         u"Electrical Branch Circuits"_s},
        {u"Heating, Ventilation, A/C Systems"_s, u"Heating Equipment"_s, u"Cooling Equipment"_s,
         u"Ducts and Vents"_s},
        {u"Plumbing Systems"_s, u"Water Supply System and Fixtures"_s, u"Plumbing Drains, Wastes, Vents"_s,
         u"Water Heating Equipment"_s, u"Hydro-Therapy Equipment"_s},
        {u"Appliances"_s, u"Dishwasher"_s, u"Food Waste Disposer"_s, u"Range Hood"_s,
         u"Ranges/Ovens/Cooktops"_s, u"Microwave Cooking Equipment"_s, u"Trash Compactor"_s,
         u"Bathroom Exhaust Fans and/or Heaters"_s, u"Whole House Vacuum Systems"_s,
         u"Garage Door Operators"_s, u"Door Bell and Chimes"_s, u"Dryer Vents"_s,
         u"Other Built-in Appliances"_s},
        {u"Optional Systems"_s, u"Lawn Sprinklers"_s, u"Swimming Pools and Equipment"_s, u"Outbuildings"_s,
         u"Outdoor Cooking Equipment"_s, u"Gas Lines"_s, u"Water Wells"_s, u"Septic Systems"_s,
         u"Security Systems"_s, u"Fire Protection Equipment"_s},
    };
    static const QList<QStringList> trec = {
        {u"Structural Systems"_s, u"Foundations"_s, u"Grading & Drainage"_s, u"Roof Covering Materials"_s,
         u"Roof Structure & Attic"_s, u"Walls (Interior and Exterior)"_s, u"Ceilings & Floors"_s,
         u"Doors (Interior & Exterior)"_s, u"Windows"_s, u"Stairways (Interior & Exterior)"_s,
         u"Fireplace/Chimney"_s, u"Porches, Balconies, Decks and Carports"_s, u"Other Structural Systems"_s},
        {u"Electrical Systems"_s, u"Service Entrance and Panels"_s,
         u"Branch Circuits, Connected Devices, and Fixtures"_s},
        {u"Heating, Ventilation, and Air Conditioning Systems"_s, u"Heating Equipment"_s,
         u"Cooling Equipment"_s, u"Duct System, Chases, and Vents"_s},
        {u"Plumbing Systems"_s, u"Water Supply System and Fixtures"_s, u"Drains, Wastes, and Vents"_s,
         u"Water Heating Equipment"_s, u"Hydro-Massage Therapy Equipment"_s},
        {u"Appliances"_s, u"Dishwasher"_s, u"Food Waste Disposer"_s, u"Range Exhaust Vent"_s,
         u"Ranges, Cooktops, and Ovens"_s, u"Microwave Oven"_s, u"Trash Compactor"_s,
         u"Mechanical Exhaust Vents and Bathroom Heaters"_s, u"Garage Door Operator(s)"_s,
         u"Doorbell and Chimes"_s, u"Dryer Vents"_s},
        {u"Optional Systems"_s, u"Lawn and Garden Sprinkler Systems"_s,
         u"Swimming Pools, Spas, Hot Tubs, and Equipment"_s, u"Outbuildings"_s,
         u"Outdoor Cooking Equipment"_s, u"Gas Supply Systems"_s, u"Private Water Wells"_s,
         u"Private Sewage Disposal (Septic) Systems"_s, u"Whole House Vacuum Systems"_s,
         u"Other Built-in Appliances"_s},
    };
    // Trec7A takes the second table and every other family the standard one; category must lie
    // between the first and last system category, or at() goes out of range.
    const QList<QStringList> &titles = family == Family::Trec7A ? trec : standard;
    return titles.at(category - ReportCatalogue::FirstSystemCategory);
}

// True at the first fragment, in any block, whose format carries the LinkedText property.
bool hasLinkedText(const QTextDocument *document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().boolProperty(RichText::LinkedText))
                return true;
        }
    }
    return false;
}

} // namespace

bool ReportMacros::Private::isFlagField(const QString &upperName)
{
    return flagFields().contains(upperName);
}

int ReportMacros::Private::putCheckBoxRow(QTextCursor &token, const QString &flagField)
{
    using namespace ReportCatalogue;
    const PreferenceSettings &p = preferences();
    // In worksheet mode the flags are 0, so every box is empty; with no work record an empty flag
    // text is read.
    const int flags = worksheet ? 0 : readSectionFlags(work() ? work()->text(flagField) : QString());
    // A null preference character means the default checked-box code.
    const int checked = p.systemCheckboxCharacter.isNull() ? RichText::DefaultCheckedBoxCode
                                                           : int(p.systemCheckboxCharacter.unicode());
    QList<bool> boxes;
    // The CAN layout has six boxes; the third is ticked when the section is inspected and not
    // deficient.
    if (sources.layout == Layout::CAN) {
        boxes = {
            bool(flags & Inspected), bool(flags & NotPresent),  (flags & Inspected) && !(flags & Deficient),
            bool(flags & Monitor),   bool(flags & MinorRepair), bool(flags & MajorRepair)};
    } else {
        const bool inspected = flags & Inspected;
        // Example: NotPresent alone with autoClearNotInspected on gives not inspected false and
        // not present true; with the preference off, both boxes are ticked.
        const bool notInspected =
            !worksheet && !inspected && !(p.autoClearNotInspected && (flags & NotPresent));
        boxes = {inspected, notInspected, bool(flags & NotPresent)};
        // The TX layouts leave out the Monitor box, giving four boxes instead of five.
        if (sources.layout != Layout::TX && sources.layout != Layout::TX7A1 && sources.layout != Layout::TX72)
            boxes += bool(flags & Monitor);
        boxes += bool(flags & Deficient);
    }

    // A cursor at selectionStart + 1 reports the format of the token's opening bracket, so the row
    // takes the token's own font.
    QTextCharFormat tab;
    {
        QTextCursor at(token.document());
        at.setPosition(token.selectionStart() + 1);
        tab = RichText::insertionFormat(at.charFormat());
    }
    tab.setFontFamilies({RichText::symbolFallbackFamily()});
    tab.setFontPointSize(14);
    // The token is removed only after its format has been read.
    token.removeSelectedText();
    for (bool box : std::as_const(boxes)) {
        QTextCharFormat symbol = tab;
        const int code = box ? checked : RichText::UncheckedBoxCode;
        RichText::setSymbol(symbol, u"Wingdings"_s, code);
        // Each box is a tab in the token's format followed by the symbol in its own format.
        token.insertText(u"\t"_s, tab);
        token.insertText(QString(RichText::symbolCharacter(u"Wingdings"_s, code)), symbol);
    }
    return token.position();
}

int ReportMacros::Private::putSummary(QTextCursor &token, const ReportToken &t, int depth)
{
    using namespace ReportCatalogue;
    static const QStringList codes = {u"SS"_s, u"ES"_s, u"HAC"_s, u"PS"_s, u"AP"_s, u"OS"_s};
    QList<int> categories;
    // "ALL" takes every system category; otherwise a code picks one by its position, e.g. "HAC"
    // gives FirstSystemCategory + 2.
    if (t.parameter == u"ALL") {
        for (int c = FirstSystemCategory; c <= LastSystemCategory; ++c)
            categories += c;
    } else if (const qsizetype index = codes.indexOf(t.parameter); index >= 0 && t.hasParameter) {
        categories += FirstSystemCategory + int(index);
    }
    // An unknown or missing parameter, or the depth limit, leaves the tag as written.
    if (categories.isEmpty() || depth >= MaxDepth)
        return putLiteral(token);
    XbTable *record = work();
    // Any other name, such as $INNEEDOFREPAIR, includes sections by their Deficient flag.
    const bool linked = t.name.contains(u"$LINKEDTEXT");

    // The tag's own font and paragraph shape the summary.
    QTextCharFormat tagFont;
    {
        QTextCursor at(token.document());
        at.setPosition(token.selectionStart() + 1);
        tagFont = RichText::insertionFormat(at.charFormat());
        // The property is cleared so the headings' format does not carry LinkedText.
        tagFont.clearProperty(RichText::LinkedText);
    }
    const QTextBlockFormat tagParagraph = token.block().blockFormat();
    const PreferenceSettings &p = preferences();
    QTextCharFormat sectionFont = tagFont;
    // The size offset applies only when both kinds of heading are on, with 1 point as the floor:
    // 10 pt with an offset of -2 gives 8, and with -12 gives 1.
    if (p.autoSumSysHeadings && p.autoSumSectHeadings)
        sectionFont.setFontPointSize(qMax(1.0, tagFont.fontPointSize() + p.autoSumSectSizeOffset));

    RichTextPart composed;
    QTextCursor out(&composed);
    bool firstParagraph = true;
    // The first call reuses the empty document's first block, so the summary has no blank leading
    // paragraph.
    auto paragraph = [&](const QString &text, const QTextCharFormat &format) {
        QTextBlockFormat block;
        block.setLeftMargin(tagParagraph.leftMargin());
        block.setRightMargin(tagParagraph.rightMargin());
        RichText::setKeepLinesTogether(block, true);
        if (firstParagraph)
            out.setBlockFormat(block);
        else
            out.insertBlock(block, format);
        firstParagraph = false;
        out.insertText(text, format);
    };

    // The category number advances only for categories with an included section and only when the
    // style prints a number; style 0 leaves it unchanged.
    int categoryNumber = 1;
    const Family fam = family(sources.layout);
    for (int category : std::as_const(categories)) {
        const QList<Section> sectionList = sections(sources.layout, category);
        const QStringList &titles = summaryTitles(fam, category);
        // Section numbers restart with each category and count only the included sections.
        int sectionNumber = 1;
        bool headed = false;
        for (qsizetype s = 0; s < sectionList.size(); ++s) {
            const Section &section = sectionList.at(s);
            bool included = false;
            // Without a work record no section is included, so nothing but the literal-free empty
            // document is inserted.
            if (record && linked) {
                RichDocument comment;
                TMData::LoadRichText(&comment, *record, section.commentField);
                included = hasLinkedText(comment.body());
            } else if (record) {
                included = readSectionFlags(record->text(section.flagField)) & Deficient;
            }
            if (!included)
                continue;
            if (!headed && p.autoSumSysHeadings) {
                const QString number = ReportText::numbered(p.autoSumSysNumStyle, categoryNumber);
                if (!number.isEmpty())
                    ++categoryNumber;
                paragraph(number + titles.at(0), tagFont);
            }
            headed = true;
            // The comment runs on in the heading's paragraph (so the two
            // are kept together), below the heading after a line break.
            const QString commentToken = u"<!"_s + section.commentField + u'>';
            if (p.autoSumSectHeadings) {
                const QString number = ReportText::numbered(p.autoSumSectNumStyle, sectionNumber);
                if (!number.isEmpty())
                    ++sectionNumber;
                // Index s + 1 steps over the category title at position 0.
                const QString title = s + 1 < titles.size() ? titles.at(s + 1) : section.text;
                paragraph(number + title + QChar::LineSeparator + commentToken, sectionFont);
            } else {
                paragraph(commentToken, sectionFont);
            }
        }
    }

    // linkedMode is restored afterwards so later tokens are unaffected; depth + 1 lets a comment
    // that names itself stop at MaxDepth.
    const bool wasLinked = linkedMode;
    linkedMode = linked;
    expandDocument(&composed, depth + 1);
    linkedMode = wasLinked;
    // The paragraphs carry the tag's indents already.
    return insertRich(token, t, &composed, OwnFirstParagraph);
}
