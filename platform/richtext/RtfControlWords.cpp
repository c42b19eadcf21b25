/*
    RTF reader: control words of the document text.

    Format notes

    Every control word of the text (outside the tables of the header and the
    other destinations with readers of their own) is looked up in one table,
    sorted by name, that gives its handler and its kind:

      Destination          starts a group read another way: \fonttbl
                           \colortbl \listtable \listoverridetable \pict
                           \field \fldinst \fldrslt \bkmkstart \header..
                           \footer.. \pn \footnote; \shp \shppict \shprslt
                           \result are read as text; of \shpinst only
                           the text box (\shptxt) is read, in the flow
                           where the shape is anchored, and then the
                           shape's \shprslt (the same text again) is not
      SkippedDestination   a group of no interest (\stylesheet, \info, ...):
                           skipped as a whole, as is any starred group whose
                           word is not a destination we read
      Numbering            the words of a \pn group (\pnlvlblt \pndec
                           \pnstartN {\pntxtb}{\pntxta}); only there
      Text                 a character or a break: \par \line \tab \page
                           \sect \cell \row \nestcell \nestrow \chftn \uN
                           \ucN, the named characters (\bullet \emdash ...)
      Document             page and section setup: \paperwN \margl.. \deffN
                           \ansicpgN \titlepg \landscape \pgnstartN \sbknone
      Character            \plain \fN \fsN \b \i \ul.. \strike \super \sub
                           \upN \dnN \cfN \cbN \v \protect \caps \scaps
      Paragraph            \pard \ql \qc \qr \qj \liN \riN \fiN \sbN \saN
                           \slN \slmult \keep \keepn \pagebb, tabs (\tqr
                           \tqc \tqdec, leaders \tldot .., then \txN),
                           \intbl \itapN \lsN \ilvlN, borders (below) and
                           shading \cbpatN
      Table                row and cell definitions (RtfTableBuilder.cpp)

    A toggle word without a number, or with one other than 0, turns its
    property on (\b, \b1); with 0 off (\b0).

    Paragraph borders
      \brdrt \brdrb \brdrl \brdrr (\box: all four), each followed by its
      style word (\brdrs, \brdrdb, \brdrdot, ...: any \brdr word not named
      here), \brdrwN (twips), \brdrcfN (colour) and \brspN (space to the
      text, twips).  \trbrdrX words of a row end the border being defined.

    Sections
      \sect ends a section and, as \page, starts a new page, unless the
      next section's properties (after \sectd) hold \sbknone or \sbkcol
*/
#include "RtfReader_p.h"

#include <algorithm>
#include <string_view>

// Control words that stand for one character.
char16_t RtfReader::Private::specialCharacter(const QByteArray &word)
{
    // Must stay sorted by name, because the lookup below is a binary search; an entry out of order
    // would not be found. Each name here also needs an addSpecial entry in the word table for
    // findWord to reach it.
    static const std::pair<std::string_view, char16_t> specials[] = {
        {"bullet", 0x2022},  {"emdash", 0x2014},    {"emspace", 0x2003}, {"endash", 0x2013},
        {"enspace", 0x2002}, {"ldblquote", 0x201C}, {"lquote", 0x2018},  {"ltrmark", 0x200E},
        {"qmspace", 0x2005}, {"rdblquote", 0x201D}, {"rquote", 0x2019},  {"rtlmark", 0x200F},
        {"zwbo", 0x200B},    {"zwj", 0x200D},       {"zwnj", 0x200C},
    };
    // Views the bytes of the word without copying; names compare byte by byte.
    const std::string_view key(word.constData(), size_t(word.size()));
    const auto it = std::lower_bound(std::begin(specials), std::end(specials), key,
                                     [](const auto &entry, std::string_view k) { return entry.first < k; });
    // lower_bound returns the first entry not less than the key, which may be a longer name (a
    // word "zw" lands on "zwbo"), so equality is checked; an unknown word gives 0.
    return it != std::end(specials) && it->first == key ? it->second : 0;
}

// The table is built on the first call inside a static initialiser and lives for the whole
// program, so the pointer returned stays valid; null means the word is not known.
const RtfReader::Private::WordEntry *RtfReader::Private::findWord(const QByteArray &name)
{
    using Kind = WordKind;
    using W = const ControlWord &;
    // Written by kind; sorted by name once, on first use.
    static const std::vector<WordEntry> table = [] {
        // Entries are grouped by kind only for reading; their order here does not matter because
        // the vector is sorted before use.
        std::vector<WordEntry> words = {
            // Destinations that change how the group is read.
            {"fonttbl", Kind::Destination, [](Private &d, W) { d.setDestination(Destination::FontTable); }},
            {"colortbl", Kind::Destination, [](Private &d, W) { d.beginColourTable(); }},
            {"listtable", Kind::Destination, [](Private &d, W) { d.setDestination(Destination::ListTable); }},
            {"listoverridetable", Kind::Destination,
             [](Private &d, W) { d.setDestination(Destination::ListOverrideTable); }},
            {"pict", Kind::Destination, [](Private &d, W) { d.beginPicture(); }},
            // Shapes: the text of a text box stays in the flow where the
            // shape is anchored; the shape's result (the same text or
            // picture for older readers) is read when there was none.
            {"shppict", Kind::Destination, [](Private &, W) {}},
            {"shprslt", Kind::Destination,
             [](Private &d, W) {
                 // shapeHadText is set when \shptxt of the same shape was read and reset by \shp,
                 // so a shape whose text box was already read skips its \shprslt copy, while one
                 // without a text box reads its result as normal text.
                 if (d.shapeHadText)
                     d.skipGroup();
             }},
            {"result", Kind::Destination, [](Private &, W) {}},
            {"shp", Kind::Destination, [](Private &d, W) { d.shapeHadText = false; }},
            {"shpinst", Kind::Destination,
             [](Private &d, W) { d.setDestination(Destination::ShapeInstructions); }},
            {"field", Kind::Destination, [](Private &d, W) { d.beginField(); }},
            {"fldinst", Kind::Destination, [](Private &d, W) { d.beginFieldInstruction(); }},
            {"fldrslt", Kind::Destination, [](Private &d, W) { d.beginFieldResult(); }},
            {"bkmkstart", Kind::Destination, [](Private &d, W) { d.beginBookmark(); }},
            {"header", Kind::Destination, [](Private &d, W) { d.beginHeaderOrFooter(RichDocument::Header); }},
            {"headerl", Kind::Destination, [](Private &d, W) { d.beginHeaderOrFooter(RichDocument::Header); }},
            {"headerr", Kind::Destination, [](Private &d, W) { d.beginHeaderOrFooter(RichDocument::Header); }},
            {"headerf", Kind::Destination,
             [](Private &d, W) { d.beginHeaderOrFooter(RichDocument::FirstPageHeader); }},
            {"footer", Kind::Destination, [](Private &d, W) { d.beginHeaderOrFooter(RichDocument::Footer); }},
            {"footerl", Kind::Destination, [](Private &d, W) { d.beginHeaderOrFooter(RichDocument::Footer); }},
            {"footerr", Kind::Destination, [](Private &d, W) { d.beginHeaderOrFooter(RichDocument::Footer); }},
            {"footerf", Kind::Destination,
             [](Private &d, W) { d.beginHeaderOrFooter(RichDocument::FirstPageFooter); }},
            {"pn", Kind::Destination, [](Private &d, W) { d.beginNumbering(); }},
            {"footnote", Kind::Destination, [](Private &d, W w) { d.beginFootnote(w); }},

            // The words of a \pn group.
            {"pnlvlblt", Kind::Numbering, [](Private &d, W) { d.state.para.legacyList = LegacyList::Bullet; }},
            {"pnlvlbody", Kind::Numbering, [](Private &d, W) { d.state.para.legacyList = LegacyList::Numbered; }},
            {"pnlvl", Kind::Numbering, [](Private &d, W) { d.state.para.legacyList = LegacyList::Numbered; }},
            {"pndec", Kind::Numbering, [](Private &d, W) { d.state.para.legacyStyle = 0; }},
            {"pnucrm", Kind::Numbering, [](Private &d, W) { d.state.para.legacyStyle = 1; }},
            {"pnlcrm", Kind::Numbering, [](Private &d, W) { d.state.para.legacyStyle = 2; }},
            {"pnucltr", Kind::Numbering, [](Private &d, W) { d.state.para.legacyStyle = 3; }},
            {"pnlcltr", Kind::Numbering, [](Private &d, W) { d.state.para.legacyStyle = 4; }},
            {"pnstart", Kind::Numbering,
             [](Private &d, W w) { d.state.para.legacyStart = d.checked(w.name, 0, w.param, 32767); }},
            {"pntxta", Kind::Numbering, [](Private &d, W) { d.beginNumberingText(NumberingText::After); }},
            {"pntxtb", Kind::Numbering, [](Private &d, W) { d.beginNumberingText(NumberingText::Before); }},

            // Characters and breaks.
            {"par", Kind::Text,
             [](Private &d, W) {
                 // controlWord also lets words through in PnTextValue, so \par ends a paragraph
                 // only in the document text itself.
                 if (d.state.dest == Destination::Normal)
                     d.endParagraph();
             }},
            {"u", Kind::Text, [](Private &d, W w) { d.addUnicode(w.param); }},
            {"uc", Kind::Text, [](Private &d, W w) { d.state.uc = d.checked(w.name, 0, w.param, 10); }},
            {"tab", Kind::Text, [](Private &d, W) { d.addChar(QLatin1Char('\t')); }},
            {"line", Kind::Text, [](Private &d, W) { d.addChar(QChar::LineSeparator); }},
            {"page", Kind::Text, [](Private &d, W) { d.pageBreak(SectionBreak::None); }},
            {"sect", Kind::Text, [](Private &d, W) { d.pageBreak(SectionBreak::Open); }},
            {"cell", Kind::Text, [](Private &d, W) { d.endCell(1); }},
            {"nestcell", Kind::Text, [](Private &d, W) { d.endCell(qMax(2, d.state.para.tableDepth())); }},
            {"row", Kind::Text, [](Private &d, W) { d.endRow(1); }},
            {"nestrow", Kind::Text, [](Private &d, W) { d.endRow(qMax(2, d.state.para.tableDepth())); }},
            {"chftn", Kind::Text, [](Private &d, W) { d.addFootnoteMark(); }},
            {"bullet", Kind::Text, addSpecial},
            {"emdash", Kind::Text, addSpecial},
            {"emspace", Kind::Text, addSpecial},
            {"endash", Kind::Text, addSpecial},
            {"enspace", Kind::Text, addSpecial},
            {"ldblquote", Kind::Text, addSpecial},
            {"lquote", Kind::Text, addSpecial},
            {"ltrmark", Kind::Text, addSpecial},
            {"qmspace", Kind::Text, addSpecial},
            {"rdblquote", Kind::Text, addSpecial},
            {"rquote", Kind::Text, addSpecial},
            {"rtlmark", Kind::Text, addSpecial},
            {"zwbo", Kind::Text, addSpecial},
            {"zwj", Kind::Text, addSpecial},
            {"zwnj", Kind::Text, addSpecial},

            // Document and section properties.
            {"sbknone", Kind::Document, [](Private &d, W) { d.continueSection(); }},
            {"sbkcol", Kind::Document, [](Private &d, W) { d.continueSection(); }},
            {"ansicpg", Kind::Document,
             [](Private &d, W w) {
                 // Only code pages from 1 to 99999 are taken; any other value leaves the one read
                 // before.
                 if (w.param > 0 && w.param < 100000)
                     d.documentCodePage = w.param;
             }},
            {"deff", Kind::Document,
             [](Private &d, W w) {
                 // A current font still equal to the old default follows the new default, whereas
                 // a font already chosen with \f keeps its number.
                 if (d.state.chr.font == d.defaultFont)
                     d.state.chr.font = w.param;
                 d.defaultFont = w.param;
             }},
            {"paperw", Kind::Document, [](Private &d, W w) { d.setup.paperWidth = d.twips(w, 720); }},
            {"pgwsxn", Kind::Document, [](Private &d, W w) { d.setup.paperWidth = d.twips(w, 720); }},
            {"paperh", Kind::Document, [](Private &d, W w) { d.setup.paperHeight = d.twips(w, 720); }},
            {"pghsxn", Kind::Document, [](Private &d, W w) { d.setup.paperHeight = d.twips(w, 720); }},
            {"margl", Kind::Document, [](Private &d, W w) { d.setup.marginLeft = d.twips(w, 0); }},
            {"marglsxn", Kind::Document, [](Private &d, W w) { d.setup.marginLeft = d.twips(w, 0); }},
            {"margr", Kind::Document, [](Private &d, W w) { d.setup.marginRight = d.twips(w, 0); }},
            {"margrsxn", Kind::Document, [](Private &d, W w) { d.setup.marginRight = d.twips(w, 0); }},
            {"margt", Kind::Document, [](Private &d, W w) { d.setup.marginTop = d.twips(w, -MaxTwips); }},
            {"margtsxn", Kind::Document, [](Private &d, W w) { d.setup.marginTop = d.twips(w, -MaxTwips); }},
            {"margb", Kind::Document, [](Private &d, W w) { d.setup.marginBottom = d.twips(w, -MaxTwips); }},
            {"margbsxn", Kind::Document, [](Private &d, W w) { d.setup.marginBottom = d.twips(w, -MaxTwips); }},
            {"headery", Kind::Document, [](Private &d, W w) { d.setup.headerDistance = d.twips(w, 0); }},
            {"footery", Kind::Document, [](Private &d, W w) { d.setup.footerDistance = d.twips(w, 0); }},
            {"titlepg", Kind::Document, [](Private &d, W) { d.setup.titlePage = true; }},
            {"landscape", Kind::Document, [](Private &d, W) { d.setup.landscape = true; }},
            {"lndscpsxn", Kind::Document, [](Private &d, W) { d.setup.landscape = true; }},
            {"deftab", Kind::Document, [](Private &d, W w) { d.setup.defaultTabStop = d.twips(w, 15); }},
            {"pgnstart", Kind::Document, setPageNumberStart},
            {"pgnstarts", Kind::Document, setPageNumberStart},

            // Character properties.
            {"plain", Kind::Character,
             [](Private &d, W) {
                 // Every character property goes back to the defaults of CharState, then the font
                 // is set to the document's default, which \deff may have changed.
                 d.state.chr = CharState();
                 d.state.chr.font = d.defaultFont;
             }},
            {"f", Kind::Character, [](Private &d, W w) { d.state.chr.font = w.param; }},
            {"fs", Kind::Character,
             [](Private &d, W w) { d.state.chr.halfPoints = w.hasParam ? d.checked(w.name, 1, w.param, 3276) : 24; }},
            {"b", Kind::Character, [](Private &d, W w) { d.state.chr.bold = w.on(); }},
            {"i", Kind::Character, [](Private &d, W w) { d.state.chr.italic = w.on(); }},
            {"ul", Kind::Character, [](Private &d, W w) { d.underline(w, Underline::Single); }},
            {"uldb", Kind::Character, [](Private &d, W w) { d.underline(w, Underline::Double); }},
            {"uld", Kind::Character, [](Private &d, W w) { d.underline(w, Underline::Dotted); }},
            {"uldash", Kind::Character, [](Private &d, W w) { d.underline(w, Underline::Dashed); }},
            {"uldashd", Kind::Character, [](Private &d, W w) { d.underline(w, Underline::Dashed); }},
            {"uldashdd", Kind::Character, [](Private &d, W w) { d.underline(w, Underline::Dashed); }},
            {"ulwave", Kind::Character, [](Private &d, W w) { d.underline(w, Underline::Wave); }},
            {"ulw", Kind::Character, [](Private &d, W w) { d.underline(w, Underline::Single); }},
            {"ulth", Kind::Character, [](Private &d, W w) { d.underline(w, Underline::Single); }},
            {"ulthd", Kind::Character, [](Private &d, W w) { d.underline(w, Underline::Single); }},
            {"ulhwave", Kind::Character, [](Private &d, W w) { d.underline(w, Underline::Single); }},
            {"ulnone", Kind::Character, [](Private &d, W) { d.state.chr.underline = Underline::None; }},
            {"strike", Kind::Character, [](Private &d, W w) { d.state.chr.strike = w.on(); }},
            {"striked", Kind::Character, [](Private &d, W w) { d.state.chr.strike = w.on(); }},
            {"super", Kind::Character, [](Private &d, W) { d.state.chr.vertical = Vertical::Super; }},
            {"sub", Kind::Character, [](Private &d, W) { d.state.chr.vertical = Vertical::Sub; }},
            {"nosupersub", Kind::Character, [](Private &d, W) { d.state.chr.vertical = Vertical::Baseline; }},
            {"up", Kind::Character,
             [](Private &d, W w) { d.state.chr.vertical = w.value() != 0 ? Vertical::Super : Vertical::Baseline; }},
            {"dn", Kind::Character,
             [](Private &d, W w) { d.state.chr.vertical = w.value() != 0 ? Vertical::Sub : Vertical::Baseline; }},
            {"cf", Kind::Character, [](Private &d, W w) { d.state.chr.foreground = w.param; }},
            {"cb", Kind::Character, [](Private &d, W w) { d.state.chr.background = w.param; }},
            {"highlight", Kind::Character, [](Private &d, W w) { d.state.chr.background = w.param; }},
            {"chcbpat", Kind::Character, [](Private &d, W w) { d.state.chr.background = w.param; }},
            {"v", Kind::Character, [](Private &d, W w) { d.state.chr.hidden = w.on(); }},
            {"protect", Kind::Character, [](Private &d, W w) { d.state.chr.protect = w.on(); }},
            {"caps", Kind::Character,
             [](Private &d, W w) { d.state.chr.caps = w.on() ? Caps::AllCaps : Caps::None; }},
            {"scaps", Kind::Character,
             [](Private &d, W w) { d.state.chr.caps = w.on() ? Caps::SmallCaps : Caps::None; }},

            // Paragraph properties.
            {"pard", Kind::Paragraph, [](Private &d, W) { d.state.para = ParaState(); }},
            {"ql", Kind::Paragraph, [](Private &d, W) { d.state.para.align = Alignment::Left; }},
            {"qc", Kind::Paragraph, [](Private &d, W) { d.state.para.align = Alignment::Centre; }},
            {"qr", Kind::Paragraph, [](Private &d, W) { d.state.para.align = Alignment::Right; }},
            {"qj", Kind::Paragraph, [](Private &d, W) { d.state.para.align = Alignment::Justify; }},
            {"qd", Kind::Paragraph, [](Private &d, W) { d.state.para.align = Alignment::Justify; }},
            {"li", Kind::Paragraph, [](Private &d, W w) { d.state.para.leftIndent = d.twips(w, -MaxTwips); }},
            {"lin", Kind::Paragraph, [](Private &d, W w) { d.state.para.leftIndent = d.twips(w, -MaxTwips); }},
            {"ri", Kind::Paragraph, [](Private &d, W w) { d.state.para.rightIndent = d.twips(w, -MaxTwips); }},
            {"rin", Kind::Paragraph, [](Private &d, W w) { d.state.para.rightIndent = d.twips(w, -MaxTwips); }},
            {"fi", Kind::Paragraph, [](Private &d, W w) { d.state.para.firstIndent = d.twips(w, -MaxTwips); }},
            {"sb", Kind::Paragraph, [](Private &d, W w) { d.state.para.spaceBefore = d.twips(w, 0); }},
            {"sa", Kind::Paragraph, [](Private &d, W w) { d.state.para.spaceAfter = d.twips(w, 0); }},
            {"sl", Kind::Paragraph, [](Private &d, W w) { d.state.para.lineSpacing = d.twips(w, -MaxTwips); }},
            {"slmult", Kind::Paragraph, [](Private &d, W w) { d.state.para.lineMultiple = w.on(); }},
            {"keep", Kind::Paragraph, [](Private &d, W w) { d.state.para.keep = w.on(); }},
            {"keepn", Kind::Paragraph, [](Private &d, W w) { d.state.para.keepNext = w.on(); }},
            {"pagebb", Kind::Paragraph, [](Private &d, W w) { d.state.para.pageBreakBefore = w.on(); }},
            {"tqr", Kind::Paragraph, [](Private &d, W) { d.state.para.pendingTabType = TabType::Right; }},
            {"tqc", Kind::Paragraph, [](Private &d, W) { d.state.para.pendingTabType = TabType::Centre; }},
            {"tqdec", Kind::Paragraph, [](Private &d, W) { d.state.para.pendingTabType = TabType::Decimal; }},
            {"tldot", Kind::Paragraph, [](Private &d, W) { d.state.para.pendingTabLeader = RichText::DotLeader; }},
            {"tlhyph", Kind::Paragraph,
             [](Private &d, W) { d.state.para.pendingTabLeader = RichText::HyphenLeader; }},
            {"tlul", Kind::Paragraph,
             [](Private &d, W) { d.state.para.pendingTabLeader = RichText::UnderlineLeader; }},
            {"tlth", Kind::Paragraph, [](Private &d, W) { d.state.para.pendingTabLeader = RichText::ThickLeader; }},
            {"tleq", Kind::Paragraph, [](Private &d, W) { d.state.para.pendingTabLeader = RichText::EqualLeader; }},
            {"tx", Kind::Paragraph, [](Private &d, W w) { d.addTabStop(w); }},
            {"tb", Kind::Paragraph, [](Private &d, W w) { d.addTabStop(w); }},
            {"intbl", Kind::Paragraph, [](Private &d, W) { d.state.para.inTable = true; }},
            {"itap", Kind::Paragraph,
             [](Private &d, W w) { d.state.para.nesting = d.checked(w.name, 0, w.param, MaxTableDepth); }},
            {"ls", Kind::Paragraph, [](Private &d, W w) { d.state.para.listOverride = qMax(0, w.param); }},
            {"ilvl", Kind::Paragraph,
             [](Private &d, W w) { d.state.para.listLevel = d.checked(w.name, 0, w.param, 8); }},
            {"brdrt", Kind::Paragraph, [](Private &d, W) { d.borderTarget = d.borderSide(0, BorderTarget::Kind::Paragraph); }},
            {"brdrb", Kind::Paragraph, [](Private &d, W) { d.borderTarget = d.borderSide(1, BorderTarget::Kind::Paragraph); }},
            {"brdrl", Kind::Paragraph, [](Private &d, W) { d.borderTarget = d.borderSide(2, BorderTarget::Kind::Paragraph); }},
            {"brdrr", Kind::Paragraph, [](Private &d, W) { d.borderTarget = d.borderSide(3, BorderTarget::Kind::Paragraph); }},
            {"box", Kind::Paragraph, [](Private &d, W) { d.borderTarget = d.borderSide(AllSides, BorderTarget::Kind::Paragraph); }},
            {"brdrw", Kind::Paragraph,
             [](Private &d, W w) {
                 // The width goes through checked with the range 0 to 1440 twips and is set on
                 // each border that borderTarget currently selects, so after \box it reaches all
                 // four sides.
                 const int width = d.checked(w.name, 0, w.param, 1440);
                 d.forEachBorder([&](Border &border) { border.width = width; });
             }},
            {"brdrcf", Kind::Paragraph,
             [](Private &d, W w) { d.forEachBorder([&](Border &border) { border.colour = w.param; }); }},
            {"brsp", Kind::Paragraph,
             [](Private &d, W w) {
                 // The space to the text goes through the same 0 to 1440 twips check as the width
                 // and reaches the same selected borders.
                 const int space = d.checked(w.name, 0, w.param, 1440);
                 d.forEachBorder([&](Border &border) { border.space = space; });
             }},
            // \brdrbtw and \brdrbar are not border styles.
            {"brdrbtw", Kind::Paragraph, [](Private &, W) {}},
            {"brdrbar", Kind::Paragraph, [](Private &, W) {}},
            {"cbpat", Kind::Paragraph, [](Private &d, W w) { d.state.para.shading = w.param; }},
        };
        // Table words (row and cell definitions) come from appendTableWords; skipped destinations
        // get a null handler, which controlWord never calls because it skips those groups before
        // any handler runs.
        appendTableWords(words);
        for (const std::string_view skipped : skippedDestinations())
            words.push_back(WordEntry {skipped, Kind::SkippedDestination, nullptr});
        // The binary search of specialCharacter and of the lookup below both rely on this order by
        // name.
        std::sort(words.begin(), words.end(),
                  [](const WordEntry &a, const WordEntry &b) { return a.name < b.name; });
        // A name entered twice, e.g. a table word that is also listed here or a skipped
        // destination that also has a handler, would make the lookup depend on the sort; only
        // builds where Q_ASSERT is active check this.
        Q_ASSERT(std::adjacent_find(words.begin(), words.end(),
                                    [](const WordEntry &a, const WordEntry &b) { return a.name == b.name; })
                 == words.end());
        return words;
    }();
    // Same search as specialCharacter: the first entry not less than the word, then an exact
    // match, so a prefix of a known name is not found.
    const std::string_view key(name.constData(), size_t(name.size()));
    const auto it =
        std::lower_bound(table.begin(), table.end(), key,
                         [](const WordEntry &entry, std::string_view k) { return entry.name < k; });
    return it != table.end() && it->name == key ? &*it : nullptr;
}

// Groups of no interest: skipped with all they hold.
const std::vector<std::string_view> &RtfReader::Private::skippedDestinations()
{
    // Each name becomes a SkippedDestination entry of the word table, so it must not also appear
    // among the handled words.
    static const std::vector<std::string_view> names = {
        "stylesheet",   "info",      "annotation",   "pgdsctbl",   "ftnsep",
        "ftnsepc",      "ftncn",     "aftnsep",      "aftnsepc",   "aftncn",
        "revtbl",       "listtext",  "pntext",       "xe",         "tc",
        "txe",          "rxe",       "template",     "nonshppict", "nonesttables",
        "object",       "objdata",   "pnseclvl",     "atnid",      "atnauthor",
        "atrfstart",    "atrfend",   "comment",      "doccomm",    "author",
        "title",        "subject",   "operator",     "keywords",   "userprops",
        "generator",    "xmlnstbl",  "rsidtbl",      "themedata",  "colorschememapping",
        "latentstyles", "datastore", "fchars",       "lchars",     "pgptbl",
        "mmathPr",      "bkmkend",   "picprop",      "blipuid",    "falt",
        "panose",       "listname",  "levelnumbers", "ud",
    };
    // A function-local static, built once and returned by reference.
    return names;
}

// True only for the names listed in skippedDestinations; handled destinations and unknown words
// give false.
bool RtfReader::Private::isSkippedDestination(const QByteArray &word) const
{
    const WordEntry *entry = findWord(word);
    return entry && entry->kind == WordKind::SkippedDestination;
}

void RtfReader::Private::addSpecial(Private &d, const ControlWord &w)
{
    // specialCharacter gives 0 for a name missing from its own table, so a word given addSpecial
    // but absent there would add character 0.
    d.addChar(QChar(specialCharacter(w.name)));
}

void RtfReader::Private::setPageNumberStart(Private &d, const ControlWord &w)
{
    // The start number goes through checked with the range -100000 to 100000 and is stored less
    // one: \pgnstart1 gives an offset of 0, \pgnstart5 an offset of 4.
    d.setup.pageNumberOffset = d.checked(w.name, -100000, w.param, 100000) - 1;
}

int RtfReader::Private::twips(const ControlWord &w, int low)
{
    // The lower bound differs by caller: 720 for paper sizes, 0 for most distances, -MaxTwips
    // where negative values make sense (top and bottom margins, indents, line spacing); the upper
    // bound is always MaxTwips.
    return checked(w.name, low, w.param, MaxTwips);
}

void RtfReader::Private::underline(const ControlWord &w, Underline kind)
{
    state.chr.underline = w.on() ? kind : Underline::None;
}

void RtfReader::Private::addTabStop(const ControlWord &w)
{
    // The stop takes the type and leader of the \tqX and \tlX words read before it:
    // \tqr\tldot\tx5000 gives a right stop at 5000 twips with a dot leader.
    ParaState &p = state.para;
    // Stops past 64 are dropped, but the pending type and leader are reset all the same.
    if (p.tabs.size() < 64)
        p.tabs.push_back(
            TabStop {checked(w.name, 0, w.param, MaxTwips), p.pendingTabType, p.pendingTabLeader});
    // Reset after each stop, so a following \tx6000 with no \tq word is a plain left stop.
    p.pendingTabType = TabType::Left;
    p.pendingTabLeader = 0;
}

void RtfReader::Private::pageBreak(SectionBreak section)
{
    // Page and section breaks apply only in the body flow: inside a table, a header, footer or
    // other part, or a field they are ignored and sectionBreakOpen keeps its value.
    if (tables.empty() && partDepth == 0 && fields.empty()) {
        // sectionBreakOpen is set after the break, true only for \sect; a \page clears it so a
        // later \sbknone cannot undo that page break.
        manualBreak();
        // How a section starts is told after \sect, by the next section's
        // \sbkX; a new page unless \sbknone or \sbkcol.
        sectionBreakOpen = section == SectionBreak::Open;
    }
}

void RtfReader::Private::continueSection()
{
    // Only a break left open by \sect is taken back; \sbknone or \sbkcol without one just clears
    // the flag.
    if (sectionBreakOpen) {
        QTextBlockFormat format = out->cursor.blockFormat();
        // Removing ManualPageBreak from the block at the cursor lets the new section go on on the
        // same page.
        format.clearProperty(RichText::ManualPageBreak);
        out->cursor.setBlockFormat(format);
    }
    // Cleared so that a second \sbknone in the same section properties changes nothing.
    sectionBreakOpen = false;
}

void RtfReader::Private::skipGroup()
{
    // flushRun runs before the destination changes, so whatever it writes is handled while the old
    // destination is still in force.
    flushRun();
    setDestination(Destination::Skip);
}

// Dispatch first by destination: destinations with readers of their own take every word and
// return; only Normal, PnText and PnTextValue go on to the word table.
void RtfReader::Private::controlWord(const ControlWord &w)
{
    // Destinations with readers of their own.
    switch (state.dest) {
    // Footnote, font table, colour table, list tables and pictures each hand every word to their
    // own reader.
    case Destination::Footnote:
        footnoteWord(w);
        return;
    case Destination::FontTable:
    case Destination::FontEntry:
        fontTableWord(w);
        return;
    case Destination::ColorTable:
        colourTableWord(w);
        return;
    case Destination::ListTable:
    case Destination::List:
    case Destination::ListLevel:
    case Destination::LevelText:
    case Destination::ListOverrideTable:
    case Destination::ListOverride:
        listTableWord(w);
        return;
    case Destination::Pict:
        pictureWord(w);
        return;
    // Field instructions and form fields are read by the field instruction reader.
    case Destination::FieldInst:
    case Destination::FormField:
        fieldInstructionWord(w);
        return;
    case Destination::Bookmark:
    case Destination::FormFieldName:
        if (is(w.name, "u"))
            addUnicode(w.param);
        return;
    case Destination::Skip:
        // Even in a skipped group \binN goes to readBinary, with no target; all other words there
        // are dropped.
        if (is(w.name, "bin"))
            readBinary(w.param, nullptr);
        return;
    // In shape instructions nothing is kept but the text box: \shptxt switches back to normal
    // text, marking shapeHadText for the \shprslt handler.
    case Destination::ShapeInstructions:
        // The shape's properties (\sp{\sn}{\sv}) are of no interest;
        // its text box is read as text.
        if (is(w.name, "shptxt")) {
            shapeHadText = true;
            setDestination(Destination::Normal);
        } else if (is(w.name, "bin")) {
            readBinary(w.param, nullptr);
        } else if (w.starred || is(w.name, "sp") || is(w.name, "sn") || is(w.name, "sv")) {
            skipGroup();
        }
        return;
    case Destination::Normal:
    case Destination::PnText:
    case Destination::PnTextValue:
        break;
    }

    // \bin is handled before the lookup in normal text as well.
    if (is(w.name, "bin")) {
        readBinary(w.param, nullptr);
        return;
    }
    const WordEntry *entry = findWord(w.name);
    // Destination words run even inside a \pn text group, before the PnText check below.
    if (entry && entry->kind == WordKind::Destination) {
        entry->handler(*this, w);
        return;
    }
    // A starred word that is not a destination read here skips its group whatever its kind, like a
    // listed skipped destination; a starred known destination such as \*\shpinst was handled
    // above.
    if (w.starred || (entry && entry->kind == WordKind::SkippedDestination)) {
        skipGroup();
        return;
    }
    // Inside a \pn text group only numbering words apply; characters, breaks and formatting words
    // are dropped.
    if (state.dest == Destination::PnText) {
        if (entry && entry->kind == WordKind::Numbering)
            entry->handler(*this, w);
        return;
    }
    // A known word ends here, and numbering words outside \pn are ignored. Only unknown words
    // reach the prefix tests below, which is why \brdrw, \brdrcf, \brdrbtw and \brdrbar are in the
    // table: otherwise they would be stored as border styles.
    if (entry) {
        if (entry->kind != WordKind::Numbering)
            entry->handler(*this, w);
        return;
    }
    // Word families named by their start.
    if (w.name.startsWith("trbrdr"))
        borderTarget = BorderTarget();
    else if (w.name.startsWith("brdr"))
        forEachBorder([&](Border &border) { border.style = QString::fromLatin1(w.name); });
}
