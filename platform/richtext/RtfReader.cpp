/*
    RTF reader.

    Format notes (RTF 1.9.1, as far as this reader needs them)

    Tokens
      {  }            open / close a group; a group saves the character,
                      paragraph and destination state and restores it at "}"
      \word[-N][ ]    control word: 1..32 ASCII letters, an optional signed
                      decimal parameter, one optional delimiting blank
      \'hh            one byte in the code page of the current font
                      (\fcharset) or of the document (\ansicpg, default 1252)
      \<other>        control symbol: \\ \{ \} \~ (nbsp) \- (soft hyphen)
                      \_ (non-breaking hyphen) \* (next word is an optional
                      destination: skip the group when the word is unknown)
      \uN             one UTF-16 unit (negative N: N + 65536), followed by
                      \ucN (default 1) fallback characters that are skipped;
                      a fallback character is a byte, a \'hh or a control
                      word, and skipping stops at a brace
      \binN           N raw bytes follow
      CR, LF          ignored; other bytes are text in the current code page

    Destinations read here
      \fonttbl        {\fN\fcharsetC name;}  charset 2 = symbol font
      \colortbl       \redR\greenG\blueB;  the first entry is "auto"
      \listtable      \list{\listlevel\levelnfcN\levelstartatN\levelfollowN
                      \leveljcN{\leveltext..}}\listidN;  \listoverridetable maps \lsN
                      to a \listid.  \leveltext: a length byte, then the
                      label with bytes 0..8 standing for the numbers of levels
                      1..9 ("\'03\'00.\'01" is "1.1")
      \pn            the older form: {\pn\pnlvlbody\pndec\pnstartN
                      {\pntxtb before}{\pntxta after}}, \pnlvlblt for bullets
      \header \headerf \footer \footerf (and the l/r variants): the parts
      \field          {\*\fldinst instruction}{\fldrslt shown result}
      \formfield      {\fftype1\ffresN\ffdefresN{\*\ffname n}} in a
                      FORMCHECKBOX instruction: ticked when \ffres is 1, or
                      when it is 25 ("as by default") and \ffdefres is 1
      \pict           \pngblip \jpegblip \dibitmap \wbitmap \emfblip
                      \wmetafil, \picwN \pichN (pixels or 0.01 mm),
                      \picwgoalN \pichgoalN (twips), \picscalexN (percent),
                      then hex digits or \bin
      \bkmkstart      bookmark name
      \footnote       {\footnote ... {\chftn} text} right after the mark
                      \chftn in the text: the note's plain text is kept on
                      the mark
      Everything else starred or listed in SkippedDestinations is skipped.

    Paragraph borders
      \brdrt \brdrb \brdrl \brdrr (\box: all four), each followed by its
      style word (\brdrs, \brdrdb, \brdrdot, ...), \brdrwN (twips),
      \brdrcfN (colour) and \brspN (space to the text, twips)

    Sections
      \sect ends a section and, as \page, starts a new page, unless the
      next section's properties (after \sectd) hold \sbknone or \sbkcol

    Tables
      \trowd starts a row definition: \trgaphN \trleftN \trqc \trqr \trkeep,
      \trrhN (row height: > 0 at least, < 0 exactly), \trpadd[tlbr]N with
      \trpaddf[tlbr]3 (padding in twips; left and right default to the
      half gap \trgaph, top and bottom to 0),
      then per cell \clvmgf \clvmrg \clmgf \clmrg \clvertalc \clvertalb
      \clbrdrX + border words \clcbpatN \clpad[tlbr]N \clpadf[tlbr]3 (Word
      swaps l and t: \clpadl is the top) and \cellxN (right edge, twips).
      Paragraphs with \intbl (\itapN for nesting depth N) are cell text;
      \cell and \row end a cell and a row at depth 1, \nestcell and \nestrow
      (the row definition then sits in {\*\nesttableprops}) deeper ones.
      A table ends at the first paragraph of a smaller depth.

    Limits
      MaxGroupDepth groups are tracked (deeper groups are read with the
      state of the last tracked one), tables nest at most MaxTableDepth
      deep, fields MaxFieldDepth deep, a number is at most 10 digits and is
      clamped to +-2^31, a picture holds at most MaxPictureBytes.

    Output
      Text is gathered into runs of equal character state and inserted with
      one QTextCursor call per run.  Table cells are gathered into scratch
      documents and the QTextTable is built when the table ends, because the
      column grid is known only then.
*/
#include "RtfReader.h"

#include "Cp1252.h"
#include "RichDocument.h"
#include "RichTextFormat.h"
#include "RichTextPart.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace {

constexpr int MaxGroupDepth = 256;
constexpr int MaxTableDepth = 8;
constexpr int MaxFieldDepth = 32;
constexpr qsizetype MaxPictureBytes = 64 * 1024 * 1024;
constexpr int MaxProblems = 40;
constexpr qsizetype MaxFootnoteLength = 64 * 1024;
constexpr int MaxColumns = 64;
constexpr int MaxTwips = 31680 * 4; // 88 inches: beyond any page
// The right edge of the last cell: every cell is at least 15 twips wide, so
// a row starting at MaxTwips ends by this.
constexpr int MaxCellEdge = MaxTwips + 15 * 2 * MaxColumns;

enum class Dest {
    Normal,
    Skip,
    FontTable,
    FontEntry,
    ColorTable,
    ListTable,
    List,
    ListLevel,
    LevelText,
    ListOverrideTable,
    ListOverride,
    Pict,
    FieldInst,
    FormField,
    FormFieldName,
    Bookmark,
    PnText, // \pn group (legacy list definition)
    PnTextValue, // \pntxta, \pntxtb: text after and before the number
    Footnote,
};

struct Border
{
    QString style;
    int width = 0;
    int colour = 0;
    int space = 0; // \brsp: between the border and the text, twips
    bool isSet() const { return !style.isEmpty(); }
};

struct CharState
{
    int font = -1;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    int underline = 0; // 0 none, 1 single, 2 double, 3 dotted, 4 dash, 5 wave
    bool strike = false;
    int vertical = 0; // 1 super, 2 sub
    int foreground = 0;
    int background = 0;
    bool hidden = false;
    bool protect = false;
    int caps = 0; // 1 all caps, 2 small caps
    bool operator==(const CharState &) const = default;
};

struct TabStop
{
    int position = 0;
    int type = 0; // 0 left, 1 centre, 2 right, 3 decimal
    int leader = 0;
};

struct ParaState
{
    int align = 0; // 0 left, 1 centre, 2 right, 3 justify
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineSpacing = 0;
    bool lineMultiple = false;
    bool keep = false;
    bool keepNext = false;
    bool pageBreakBefore = false;
    std::vector<TabStop> tabs;
    int pendingTabType = 0;
    int pendingTabLeader = 0;
    bool inTable = false;
    int nesting = -1;
    int listOverride = 0;
    int listLevel = 0;
    int legacyList = 0; // 0 none, 1 bullet, 2 numbered
    int legacyStyle = 0;
    int legacyStart = 1;
    QString legacyTextBefore; // \pntxtb
    QString legacyTextAfter; // \pntxta
    Border borders[4]; // top, bottom, left, right
    int shading = 0;
    int tableDepth() const { return nesting >= 0 ? nesting : (inTable ? 1 : 0); }
};

struct CellDef
{
    int right = 0;
    bool mergeFirst = false;
    bool merge = false;
    bool vmergeFirst = false;
    bool vmerge = false;
    int valign = 0; // 0 top, 1 centre, 2 bottom
    Border borders[4];
    int background = 0;
    int padding[4] = {-1, -1, -1, -1}; // top, bottom, left, right; -1 the row's
};

struct RowDef
{
    int gap = 108;
    int height = 0; // \trrh: > 0 at least, < 0 exactly
    int padding[4] = {-1, -1, -1, -1}; // top, bottom, left, right; -1: the gap
    int left = 0;
    int align = 0;
    bool keep = false;
    std::vector<CellDef> cells;
};

struct ListLevelDef
{
    int nfc = 0;
    int start = 1;
    int follow = 0; // \levelfollow: 0 tab, 1 space, 2 nothing
    int align = 0; // \leveljc: 0 left, 1 centre, 2 right
    QString text;
};

struct ListDef
{
    std::vector<ListLevelDef> levels;
};

struct Row
{
    RowDef def;
    std::vector<std::unique_ptr<QTextDocument>> cells;
};

struct Output;

// One table being gathered at one nesting depth.
struct TableBuilder
{
    std::vector<Row> rows;
    std::vector<std::unique_ptr<QTextDocument>> cells;
    std::unique_ptr<Output> cellOutput;
};

// Where text goes: a part, or a scratch document of a table cell.
struct Output
{
    QTextDocument *document = nullptr;
    QTextCursor cursor;
    QHash<qint64, QTextList *> lists;
    bool blockStarted = false;
};

struct FieldState
{
    int depth = 0;
    QString instruction;
    QString name;
    int kind = 0; // 0 generic, 1 hyperlink, 2 include picture, 3 form text, 4 form check box
    QString target;
    bool resultStarted = false;
    bool markerWritten = false;
    bool pictureInResult = false;
    // A check box is ticked by \ffres1; \ffres25 (or none) means "as by
    // default", \ffdefres.
    int result = 25;
    int defaultResult = 0;
    bool checked() const { return (result == 25 ? defaultResult : result) == 1; }
};

struct PictState
{
    int type = RichText::NoPicture;
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
    QByteArray hex;
    QByteArray binary;
    QByteArray blipWords; // the type words as read, for types we do not decode
};

struct Group
{
    CharState chr;
    ParaState para;
    Dest dest = Dest::Normal;
    int uc = 1;
    int outputDepth = 0;
};

const char *const SkippedDestinations[] = {
    "stylesheet",
    "info",
    "annotation",
    "pgdsctbl",
    "ftnsep",
    "ftnsepc",
    "ftncn",
    "aftnsep",
    "aftnsepc",
    "aftncn",
    "revtbl",
    "listtext",
    "pntext",
    "xe",
    "tc",
    "txe",
    "rxe",
    "template",
    "nonshppict",
    "shpinst",
    "nonesttables",
    "object",
    "objdata",
    "pnseclvl",
    "atnid",
    "atnauthor",
    "atrfstart",
    "atrfend",
    "comment",
    "doccomm",
    "author",
    "title",
    "subject",
    "operator",
    "keywords",
    "userprops",
    "generator",
    "xmlnstbl",
    "rsidtbl",
    "themedata",
    "colorschememapping",
    "latentstyles",
    "datastore",
    "fchars",
    "lchars",
    "pgptbl",
    "mmathPr",
    "bkmkend",
    "picprop",
    "blipuid",
    "falt",
    "panose",
    "listname",
    "levelnumbers",
    "ud",
};

// Compares a control word with a literal: the length first, so most
// comparisons end at once.
template<qsizetype N>
inline bool is(const QByteArray &word, const char (&literal)[N])
{
    return word.size() == N - 1 && std::memcmp(word.constData(), literal, N - 1) == 0;
}

// Control words that stand for one character.
char16_t specialCharacter(const QByteArray &word)
{
    static const std::pair<std::string_view, char16_t> specials[] = {
        {"bullet", 0x2022},  {"emdash", 0x2014},    {"emspace", 0x2003}, {"endash", 0x2013},
        {"enspace", 0x2002}, {"ldblquote", 0x201C}, {"lquote", 0x2018},  {"ltrmark", 0x200E},
        {"qmspace", 0x2005}, {"rdblquote", 0x201D}, {"rquote", 0x2019},  {"rtlmark", 0x200F},
        {"zwbo", 0x200B},    {"zwj", 0x200D},       {"zwnj", 0x200C},
    };
    const std::string_view key(word.constData(), size_t(word.size()));
    const auto it = std::lower_bound(std::begin(specials), std::end(specials), key,
                                     [](const auto &entry, std::string_view k) { return entry.first < k; });
    return it != std::end(specials) && it->first == key ? it->second : 0;
}

int codePageForCharset(int charset)
{
    switch (charset) {
    case 0:
    case 1:
        return 0; // the document's code page
    case 2:
        return -1; // symbol
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    default:
        return 0;
    }
}

QByteArray codecName(int codePage)
{
    switch (codePage) {
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
    case 949:
        return "EUC-KR";
    case 950:
        return "Big5";
    case 10000:
        return "macintosh";
    case 874:
        return "windows-874";
    default:
        return "windows-" + QByteArray::number(codePage);
    }
}

} // namespace

struct RtfReader::Private
{
    explicit Private(const QByteArray &bytes)
        : data(bytes)
    { }

    // --- input
    const QByteArray data;
    qsizetype pos = 0;
    RtfReader::Status status = RtfReader::NoError;
    QStringList problems;

    // --- tables read from the header
    struct Font
    {
        QString name;
        int codePage = 0;
        bool symbol = false;
    };
    std::map<int, Font> fonts;
    int defaultFont = 0;
    int documentCodePage = 1252;
    std::vector<QColor> colours;
    QColor pendingColour;
    bool colourSet = false;
    std::map<int, ListDef> listDefs;
    std::map<int, int> listOverrides; // \ls -> \listid
    ListDef currentList;
    ListLevelDef currentLevel;
    int currentListId = 0;
    int currentOverrideList = 0;
    int currentOverrideLs = 0;
    int currentFontId = -1;
    int currentFontCharset = 0;
    QString currentFontName;

    // --- groups
    std::vector<Group> groups;
    int untrackedDepth = 0;
    Group state;
    int skipFallback = 0;

    // --- output
    RichDocument *document = nullptr;
    std::vector<std::unique_ptr<Output>> outputs; // [0] = body or part
    Output *out = nullptr;
    std::vector<std::unique_ptr<TableBuilder>> tables;
    std::vector<Output *> tableParents;
    RowDef rowDefs[MaxTableDepth + 1];
    RowDef *defTarget = &rowDefs[1];
    // The border the border words change: a side of the paragraph or of a
    // cell definition, held as indexes because the cell list grows.
    struct BorderTarget
    {
        enum Kind { None, Paragraph, Cell } kind = None;
        int side = 0;
        RowDef *row = nullptr;
        size_t cell = 0;
    } borderTarget;

    static constexpr int AllSides = 4; // \box
    template<typename F>
    void forEachBorder(F change)
    {
        if (borderTarget.kind == BorderTarget::Paragraph && borderTarget.side == AllSides) {
            for (Border &border : state.para.borders)
                change(border);
        } else if (Border *border = currentBorder()) {
            change(*border);
        }
    }

    Border *currentBorder()
    {
        switch (borderTarget.kind) {
        case BorderTarget::Paragraph:
            return borderTarget.side < AllSides ? &state.para.borders[borderTarget.side] : nullptr;
        case BorderTarget::Cell:
            if (borderTarget.row == defTarget && borderTarget.cell < defTarget->cells.size())
                return &defTarget->cells[borderTarget.cell].borders[borderTarget.side];
            return nullptr;
        default:
            return nullptr;
        }
    }
    bool inNestTableProps = false;

    QString runText;
    CharState runState;
    QByteArray runBytes;
    int runCodePage = 1252;
    QStringList pendingBookmarks;
    QString bookmarkName;
    std::vector<FieldState> fields;
    PictState pict;
    int footnoteCount = 0;
    QString footnoteText; // of the \footnote group being read
    int noteMark = -1; // where the last \chftn of the text is
    const QTextDocument *noteDocument = nullptr;
    int partDepth = 0; // > 0 while inside a header or footer group
    QString pnBefore, pnAfter; // the texts of the \pn group being read
    bool sectionBreakOpen = false; // a \sect whose kind of break may follow
    bool pnTextAfter = false;

    RichPageSetup setup;

    // Token helpers -------------------------------------------------------
    void problem(const QString &text)
    {
        status = qMax(status, RtfReader::DamagedError);
        if (problems.size() < MaxProblems)
            problems += text + QStringLiteral(" (at byte %1)").arg(pos);
    }

    bool atEnd() const { return pos >= data.size(); }

    // Reads a control word after the backslash; returns false for a control
    // symbol (then symbol holds it).
    bool readControl(QByteArray &word, bool &hasParam, int &param, char &symbol)
    {
        const qsizetype start = pos;
        while (pos < data.size() && pos - start < 32 && isAsciiLetter(data[pos]))
            ++pos;
        if (pos == start) {
            symbol = pos < data.size() ? data[pos++] : '\0';
            return false;
        }
        if (pos < data.size() && isAsciiLetter(data[pos])) {
            problem(QStringLiteral("Control word longer than 32 letters"));
            while (pos < data.size() && isAsciiLetter(data[pos]))
                ++pos;
        }
        word = data.mid(start, pos - start);
        hasParam = false;
        param = 0;
        bool negative = false;
        if (pos < data.size() && data[pos] == '-') {
            negative = true;
            ++pos;
        }
        qint64 value = 0;
        int digits = 0;
        while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9') {
            if (digits < 10)
                value = value * 10 + (data[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits > 0) {
            hasParam = true;
            if (digits > 10 || value > qint64(INT_MAX)) {
                problem(QStringLiteral("Number out of range after \\%1").arg(QString::fromLatin1(word)));
                value = INT_MAX;
            }
            param = negative ? int(-value) : int(value);
        }
        if (pos < data.size() && data[pos] == ' ')
            ++pos;
        return true;
    }

    static bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Format building -----------------------------------------------------
    QColor colour(int index) const
    {
        if (index <= 0 || index >= int(colours.size()))
            return QColor();
        return colours[index];
    }

    const Font *font(int id) const
    {
        const auto it = fonts.find(id);
        return it == fonts.end() ? nullptr : &it->second;
    }

    QTextCharFormat charFormat(const CharState &c) const
    {
        QTextCharFormat format;
        if (const Font *f = font(c.font); f && !f->name.isEmpty())
            format.setFontFamilies(QStringList {f->name});
        format.setFontPointSize(qBound(1, c.halfPoints, 3276) / 2.0);
        if (c.bold)
            format.setFontWeight(QFont::Bold);
        if (c.italic)
            format.setFontItalic(true);
        switch (c.underline) {
        case 0:
            break;
        case 2:
            format.setFontUnderline(true);
            format.setProperty(RichText::DoubleUnderline, true);
            break;
        case 3:
            format.setUnderlineStyle(QTextCharFormat::DotLine);
            break;
        case 4:
            format.setUnderlineStyle(QTextCharFormat::DashUnderline);
            break;
        case 5:
            format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            break;
        default:
            format.setFontUnderline(true);
        }
        if (c.strike)
            format.setFontStrikeOut(true);
        if (c.vertical == 1)
            format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (c.vertical == 2)
            format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        if (const QColor fg = colour(c.foreground); fg.isValid())
            format.setForeground(fg);
        if (const QColor bg = colour(c.background); bg.isValid())
            format.setBackground(bg);
        if (c.hidden)
            format.setProperty(RichText::HiddenText, true);
        if (c.protect)
            format.setProperty(RichText::ProtectedText, true);
        if (c.caps == 1)
            format.setFontCapitalization(QFont::AllUppercase);
        else if (c.caps == 2)
            format.setFontCapitalization(QFont::SmallCaps);
        for (const FieldState &field : fields) {
            if (field.kind == 1 && field.resultStarted) {
                format.setProperty(RichText::LinkedText, true);
                format.setProperty(RichText::LinkTarget, field.target);
            }
        }
        return format;
    }

    // The formats of the last few character states: building a
    // QTextCharFormat costs more than comparing states.
    struct CachedFormat
    {
        CharState state;
        QTextCharFormat format;
    };
    std::vector<CachedFormat> formatCache;
    size_t nextCacheSlot = 0;

    QTextCharFormat cachedCharFormat(const CharState &c)
    {
        for (const FieldState &field : fields) {
            if (field.kind == 1 && field.resultStarted)
                return charFormat(c); // linked text: not cached
        }
        for (const CachedFormat &entry : formatCache) {
            if (entry.state == c)
                return entry.format;
        }
        const QTextCharFormat format = charFormat(c);
        if (formatCache.size() < 16) {
            formatCache.push_back(CachedFormat {c, format});
        } else {
            formatCache[nextCacheSlot] = CachedFormat {c, format};
            nextCacheSlot = (nextCacheSlot + 1) % formatCache.size();
        }
        return format;
    }

    QString borderString(const Border &b) const
    {
        const QColor c = colour(b.colour);
        return b.style + QLatin1Char(';') + QString::number(b.width) + QLatin1Char(';')
            + (c.isValid() ? c.name() : QString())
            + (b.space > 0 ? QLatin1Char(';') + QString::number(b.space) : QString());
    }

    QTextBlockFormat blockFormat(const ParaState &p, QTextDocument *doc, int listIndent) const
    {
        QTextBlockFormat format;
        switch (p.align) {
        case 1:
            format.setAlignment(Qt::AlignHCenter);
            break;
        case 2:
            format.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
            break;
        case 3:
            format.setAlignment(Qt::AlignJustify);
            break;
        default:
            format.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        }
        const qreal listShift = listIndent * doc->indentWidth();
        if (p.leftIndent || listIndent)
            format.setLeftMargin(RichText::twipsToUnits(p.leftIndent) - listShift);
        if (p.rightIndent)
            format.setRightMargin(RichText::twipsToUnits(p.rightIndent));
        if (p.firstIndent)
            format.setTextIndent(RichText::twipsToUnits(p.firstIndent));
        if (p.spaceBefore)
            format.setTopMargin(RichText::twipsToUnits(p.spaceBefore));
        if (p.spaceAfter)
            format.setBottomMargin(RichText::twipsToUnits(p.spaceAfter));
        if (p.lineSpacing != 0) {
            if (p.lineMultiple && p.lineSpacing > 0)
                format.setLineHeight(p.lineSpacing / 2.4, QTextBlockFormat::ProportionalHeight);
            else if (p.lineSpacing > 0)
                format.setLineHeight(RichText::twipsToUnits(p.lineSpacing), QTextBlockFormat::MinimumHeight);
            else
                format.setLineHeight(RichText::twipsToUnits(-p.lineSpacing), QTextBlockFormat::FixedHeight);
        }
        if (p.keep)
            RichText::setKeepLinesTogether(format, true);
        if (p.keepNext)
            RichText::setKeepWithNext(format, true);
        if (p.pageBreakBefore)
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        if (!p.tabs.empty()) {
            QList<QTextOption::Tab> tabs;
            QList<int> leaders;
            bool anyLeader = false;
            // Stops in order of position, a stop set twice once (the later
            // one): Qt takes the first stop in the list beyond the text.
            std::vector<TabStop> stops;
            for (auto it = p.tabs.rbegin(); it != p.tabs.rend(); ++it) {
                if (std::none_of(stops.begin(), stops.end(),
                                 [&](const TabStop &t) { return t.position == it->position; }))
                    stops.push_back(*it);
            }
            std::sort(stops.begin(), stops.end(),
                      [](const TabStop &a, const TabStop &b) { return a.position < b.position; });
            for (const TabStop &t : stops) {
                QTextOption::Tab tab;
                tab.position = RichText::twipsToUnits(t.position);
                tab.type = t.type == 1 ? QTextOption::CenterTab
                    : t.type == 2      ? QTextOption::RightTab
                    : t.type == 3      ? QTextOption::DelimiterTab
                                       : QTextOption::LeftTab;
                if (t.type == 3)
                    tab.delimiter = QLatin1Char('.');
                tabs.append(tab);
                leaders.append(t.leader);
                anyLeader = anyLeader || t.leader != 0;
            }
            format.setTabPositions(tabs);
            if (anyLeader)
                format.setProperty(RichText::TabLeaders, QVariant::fromValue(leaders));
        }
        const int sides[4] = {RichText::BorderTop, RichText::BorderBottom, RichText::BorderLeft,
                              RichText::BorderRight};
        for (int i = 0; i < 4; ++i) {
            if (p.borders[i].isSet())
                format.setProperty(sides[i], borderString(p.borders[i]));
        }
        if (const QColor bg = colour(p.shading); bg.isValid())
            format.setBackground(bg);
        return format;
    }

    // Output --------------------------------------------------------------
    QString decodeBytes(const QByteArray &bytes, int codePage) const
    {
        if (codePage == 1252 || codePage <= 0)
            return Cp1252::toUnicode(bytes);
        QStringDecoder decoder(codecName(codePage).constData());
        if (!decoder.isValid())
            return Cp1252::toUnicode(bytes);
        return decoder.decode(bytes);
    }

    int codePageFor(const CharState &c) const
    {
        if (const Font *f = font(c.font)) {
            if (f->symbol)
                return -1;
            if (f->codePage > 0)
                return f->codePage;
        }
        return documentCodePage;
    }

    void flushBytes()
    {
        if (runBytes.isEmpty())
            return;
        runText += decodeBytes(runBytes, runCodePage);
        runBytes.clear();
    }

    void startRun()
    {
        if (!(state.chr == runState) && (!runText.isEmpty() || !runBytes.isEmpty()))
            flushRun();
        runState = state.chr;
    }

    void addByte(char byte)
    {
        if (fieldSwallowsText())
            return;
        startRun();
        const int codePage = codePageFor(state.chr);
        if (codePage == -1) {
            flushBytes();
            runText += QChar(quint8(byte));
            return;
        }
        if (codePage == 1252 || codePage == 0) {
            flushBytes();
            runText += QChar(Cp1252::charFor(quint8(byte)));
            return;
        }
        if (!runBytes.isEmpty() && runCodePage != codePage)
            flushBytes();
        runCodePage = codePage;
        runBytes += byte;
    }

    void addChar(QChar ch)
    {
        if (fieldSwallowsText())
            return;
        startRun();
        flushBytes();
        runText += ch;
    }

    bool fieldSwallowsText() const
    {
        // The shown result of an INCLUDEPICTURE or a check-box form field is
        // replaced by what the field stands for.
        return !fields.empty() && fields.back().resultStarted
            && (fields.back().kind == 2 || fields.back().kind == 4);
    }

    void insertRun(const QString &text, QTextCharFormat format)
    {
        if (text.isEmpty())
            return;
        ensureParagraph();
        if (!pendingBookmarks.isEmpty()) {
            QTextCharFormat first = format;
            first.setProperty(RichText::BookmarkNames, pendingBookmarks);
            pendingBookmarks.clear();
            out->cursor.insertText(text.left(1), first);
            if (text.size() > 1)
                out->cursor.insertText(text.mid(1), format);
            return;
        }
        out->cursor.insertText(text, format);
    }

    void flushRun()
    {
        flushBytes();
        if (runText.isEmpty())
            return;
        QString text;
        text.swap(runText);
        const QTextCharFormat format = cachedCharFormat(runState);
        const Font *f = font(runState.font);
        const bool symbolic = f && (f->symbol || RichText::isSymbolFontName(f->name));
        if (!symbolic) {
            insertRun(text, format);
            return;
        }
        // Each character of a symbol font keeps its code.
        QString plain;
        for (QChar ch : text) {
            int code = -1;
            if (ch.unicode() < 256)
                code = ch.unicode();
            else if (ch.unicode() >= 0xF000 && ch.unicode() <= 0xF0FF)
                code = ch.unicode() - 0xF000;
            if (code < 0 || ch.isSpace()) {
                plain += ch;
                continue;
            }
            insertRun(plain, format);
            plain.clear();
            QTextCharFormat symbol = format;
            RichText::setSymbol(symbol, f->name, code);
            insertRun(QString(RichText::symbolCharacter(f->name, code)), symbol);
        }
        insertRun(plain, format);
    }

    // Makes sure text goes into a cell at the depth the paragraph asks for.
    void ensureParagraph()
    {
        const int wanted = qMin(state.para.tableDepth(), MaxTableDepth);
        while (int(tables.size()) > wanted)
            finishTable();
        while (int(tables.size()) < wanted)
            startTable();
        out->blockStarted = true;
    }

    Output *currentOutput() const
    {
        return tables.empty() ? outputs.back().get() : tables.back()->cellOutput.get();
    }

    void startTable()
    {
        auto builder = std::make_unique<TableBuilder>();
        tableParents.push_back(out);
        newCell(*builder);
        tables.push_back(std::move(builder));
        out = currentOutput();
    }

    void newCell(TableBuilder &builder)
    {
        auto document = std::make_unique<QTextDocument>();
        document->setUndoRedoEnabled(false);
        auto output = std::make_unique<Output>();
        output->document = document.get();
        output->cursor = QTextCursor(document.get());
        // Inside an edit block QTextCursor skips laying out each insert.
        output->cursor.beginEditBlock();
        builder.cells.push_back(std::move(document));
        builder.cellOutput = std::move(output);
    }

    void endParagraphProperties()
    {
        // Applies the paragraph state to the block the cursor is in.
        QTextCursor &cursor = out->cursor;
        int listIndent = 0;
        QTextListFormat listFormat;
        qint64 listKey = 0;
        if (state.para.listOverride > 0 || state.para.legacyList) {
            listFormat = listFormatFor(state.para, listKey);
            listIndent = listFormat.indent();
        }
        QTextBlockFormat format = blockFormat(state.para, out->document, listIndent);
        if (cursor.block().blockFormat().boolProperty(RichText::ManualPageBreak))
            RichText::setManualPageBreak(format, true);
        if (!pendingBookmarks.isEmpty()) {
            format.setProperty(RichText::BlockBookmarks, pendingBookmarks);
            pendingBookmarks.clear();
        }
        cursor.setBlockFormat(format);
        // The paragraph mark's font gives an empty paragraph its height.
        cursor.setBlockCharFormat(charFormat(state.chr));
        if (listKey != 0) {
            QTextList *&list = out->lists[listKey];
            if (list)
                list->add(cursor.block());
            else
                list = cursor.createList(listFormat);
        }
    }

    QTextListFormat listFormatFor(const ParaState &p, qint64 &key) const
    {
        QTextListFormat format;
        int nfc = 23;
        int start = 1;
        QString text;
        int level = qBound(0, p.listLevel, 8);
        QList<int> formats, starts;
        if (p.listOverride > 0) {
            key = (qint64(p.listOverride) << 8) | level;
            const auto over = listOverrides.find(p.listOverride);
            const int listId = over == listOverrides.end() ? p.listOverride : over->second;
            const auto def = listDefs.find(listId);
            if (def != listDefs.end() && level < int(def->second.levels.size())) {
                nfc = def->second.levels[level].nfc;
                start = def->second.levels[level].start;
                text = def->second.levels[level].text;
                for (const ListLevelDef &l : def->second.levels) {
                    formats.append(l.nfc);
                    starts.append(l.start);
                }
                format.setProperty(RichText::ListFollow, def->second.levels[level].follow);
                if (def->second.levels[level].align != 0)
                    format.setProperty(RichText::ListLabelAlignment, def->second.levels[level].align);
            }
            format.setProperty(RichText::ListId, p.listOverride);
        } else {
            level = 0;
            key = -(qint64(p.legacyList) << 8 | p.legacyStyle);
            nfc = p.legacyList == 1 ? 23 : p.legacyStyle;
            start = p.legacyStart;
            formats = {nfc};
            starts = {start};
            format.setProperty(RichText::ListId, int(key));
            if (p.legacyList == 1)
                text =
                    QChar(1) + (p.legacyTextBefore.isEmpty() ? QString(QChar(0x2022)) : p.legacyTextBefore);
            else
                text = QChar(3) + p.legacyTextBefore + QChar(0) + p.legacyTextAfter;
        }
        format.setProperty(RichText::ListLevel, level);
        if (!formats.isEmpty()) {
            format.setProperty(RichText::ListLevelFormats, QVariant::fromValue(formats));
            format.setProperty(RichText::ListLevelStarts, QVariant::fromValue(starts));
        }
        if (text.size() > 1)
            format.setProperty(RichText::ListLevelText, text.mid(1));
        if (nfc <= 4 && !text.isEmpty()) {
            // A numbered level whose text has no number shows that text.
            bool placeholder = false;
            for (int i = 1; i < text.size(); ++i)
                placeholder = placeholder || text[i].unicode() <= 8;
            if (!placeholder)
                nfc = 23;
        }
        QTextListFormat::Style style = QTextListFormat::ListDisc;
        switch (nfc) {
        case 0:
            style = QTextListFormat::ListDecimal;
            break;
        case 1:
            style = QTextListFormat::ListUpperRoman;
            break;
        case 2:
            style = QTextListFormat::ListLowerRoman;
            break;
        case 3:
            style = QTextListFormat::ListUpperAlpha;
            break;
        case 4:
            style = QTextListFormat::ListLowerAlpha;
            break;
        default: {
            // A bullet: the shape follows the character.
            const QChar bullet = text.isEmpty() ? QChar(0x2022) : text.back();
            if (bullet == QLatin1Char('o') || bullet.unicode() == 0x25E6 || bullet.unicode() == 0x25CB)
                style = QTextListFormat::ListCircle;
            else if (bullet.unicode() == 0x25AA || bullet.unicode() == 0x25A0 || bullet.unicode() == 0xA7
                     || bullet.unicode() == 0xF0A7)
                style = QTextListFormat::ListSquare;
            break;
        }
        }
        format.setStyle(style);
        format.setIndent(level + 1);
        if (nfc <= 4) {
            format.setProperty(RichText::ListStart, start);
            // Text around the number: everything after the last level
            // placeholder (characters 0..8) is the suffix.
            // The first character of \leveltext is its length.
            int last = -1, first = -1;
            for (int i = 1; i < text.size(); ++i) {
                if (text[i].unicode() <= 8) {
                    last = i;
                    if (first < 0)
                        first = i;
                }
            }
            if (last >= 0) {
                format.setNumberPrefix(text.mid(1, first - 1));
                format.setNumberSuffix(text.mid(last + 1));
            } else {
                format.setNumberSuffix(QStringLiteral("."));
            }
        }
        return format;
    }

    void endParagraph()
    {
        sectionBreakOpen = false;
        flushRun();
        ensureParagraph();
        endParagraphProperties();
        // The new block starts with no properties; the next \par sets them.
        out->cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        out->blockStarted = false;
    }

    void manualBreak()
    {
        endParagraph();
        QTextBlockFormat format;
        RichText::setManualPageBreak(format, true);
        out->cursor.setBlockFormat(format);
    }

    void endCell(int depth)
    {
        flushRun();
        // A \cell whose paragraph lacks \intbl still ends a cell.
        const ParaState saved = state.para;
        if (state.para.tableDepth() < depth) {
            state.para.inTable = true;
            state.para.nesting = depth;
        }
        ensureParagraph();
        state.para = saved;
        while (int(tables.size()) > depth)
            finishTable();
        endParagraphProperties();
        TableBuilder &builder = *tables.back();
        newCell(builder);
        out = currentOutput();
    }

    void endRow(int depth)
    {
        flushRun();
        if (int(tables.size()) < depth) {
            problem(QStringLiteral("Table row end without a table"));
            return;
        }
        while (int(tables.size()) > depth)
            finishTable();
        TableBuilder &builder = *tables.back();
        // The scratch cell opened after the last \cell stays for the next
        // row unless something was typed into it (a row without \cell end).
        std::unique_ptr<QTextDocument> open = std::move(builder.cells.back());
        builder.cells.pop_back();
        Row row;
        row.def = rowDefs[qBound(1, depth, MaxTableDepth)];
        row.cells = std::move(builder.cells);
        if (!open->isEmpty())
            row.cells.push_back(std::move(open));
        builder.cells.clear();
        builder.rows.push_back(std::move(row));
        newCell(builder);
        out = currentOutput();
    }

    void finishTable()
    {
        std::unique_ptr<TableBuilder> builder = std::move(tables.back());
        tables.pop_back();
        out = tableParents.back();
        tableParents.pop_back();
        // Cells after the last \row form a row of their own.
        if (!builder->cells.empty() && !builder->cells.back()->isEmpty()) {
            Row row;
            row.def = rowDefs[qBound(1, int(tables.size()) + 1, MaxTableDepth)];
            row.cells = std::move(builder->cells);
            builder->rows.push_back(std::move(row));
        }
        if (builder->rows.empty())
            return;
        buildTable(builder->rows);
    }

    void buildTable(std::vector<Row> &rows)
    {
        // The grid: every right edge of every row.
        std::set<int> edges;
        int left = INT_MAX;
        for (Row &row : rows) {
            left = qMin(left, row.def.left);
            int previous = row.def.left;
            if (row.def.cells.size() < row.cells.size()) {
                // Cells without definition: one inch each.
                for (size_t i = row.def.cells.size(); i < row.cells.size(); ++i) {
                    CellDef def;
                    def.right = (row.def.cells.empty() ? row.def.left : row.def.cells.back().right) + 1440;
                    row.def.cells.push_back(def);
                }
            }
            for (CellDef &cell : row.def.cells) {
                cell.right = qMax(previous + 15, qMin(cell.right, MaxTwips));
                previous = cell.right;
                edges.insert(cell.right);
            }
        }
        if (left == INT_MAX)
            left = 0;
        std::vector<int> grid(edges.begin(), edges.end());
        if (int(grid.size()) > MaxColumns) {
            problem(QStringLiteral("Table with more than %1 columns").arg(MaxColumns));
            grid.resize(MaxColumns);
        }
        const int columns = int(grid.size());
        const int rowCount = int(rows.size());
        if (columns == 0)
            return;

        QTextTableFormat tableFormat;
        tableFormat.setBorder(0);
        tableFormat.setBorderCollapse(true);
        tableFormat.setCellSpacing(0);
        tableFormat.setCellPadding(RichText::twipsToUnits(qBound(0, rows.front().def.gap, 1440)));
        // The table's edge is at \trleft; the text of its first cell a
        // padding further in.
        tableFormat.setLeftMargin(RichText::twipsToUnits(qBound(-MaxTwips, left, MaxTwips)));
        if (rows.front().def.align == 1)
            tableFormat.setAlignment(Qt::AlignHCenter);
        else if (rows.front().def.align == 2)
            tableFormat.setAlignment(Qt::AlignRight);
        QList<QTextLength> widths;
        int previous = left;
        for (int edge : grid) {
            widths.append(QTextLength(QTextLength::FixedLength, RichText::twipsToUnits(edge - previous)));
            previous = edge;
        }
        tableFormat.setColumnWidthConstraints(widths);
        if (rows.front().def.keep)
            tableFormat.setProperty(RichText::TableMayNotSplit, true);

        ensureParagraphAtOutput();
        QTextCursor &cursor = out->cursor;
        QTextTable *table = cursor.insertTable(rowCount, columns, tableFormat);

        // Which grid columns each cell covers, and vertical merges.
        struct Placed
        {
            int row, column, span, rowSpan;
            QTextDocument *content;
            const CellDef *def;
            std::vector<QTextDocument *> merged; // text of cells merged into this one
        };
        std::vector<Placed> placed;
        std::vector<int> topOf(columns * rowCount, -1); // index into placed of the cell a vmerge joins
        for (int r = 0; r < rowCount; ++r) {
            Row &row = rows[r];
            int previousEdge = row.def.left;
            for (size_t c = 0; c < row.def.cells.size(); ++c) {
                const CellDef &def = row.def.cells[c];
                const auto first = std::upper_bound(grid.begin(), grid.end(), previousEdge) - grid.begin();
                const auto last = std::lower_bound(grid.begin(), grid.end(), def.right) - grid.begin();
                previousEdge = def.right;
                if (first >= columns)
                    break;
                const int column = int(first);
                const int span = int(qMin<qsizetype>(last, columns - 1) - first + 1);
                QTextDocument *content = c < row.cells.size() ? row.cells[c].get() : nullptr;
                if (def.merge && !placed.empty() && placed.back().row == r) {
                    placed.back().span = column + span - placed.back().column;
                    if (content && !content->isEmpty())
                        placed.back().merged.push_back(content);
                    continue;
                }
                if (def.vmerge && r > 0 && topOf[(r - 1) * columns + column] >= 0) {
                    const int top = topOf[(r - 1) * columns + column];
                    if (placed[top].column == column) {
                        placed[top].rowSpan = r - placed[top].row + 1;
                        topOf[r * columns + column] = top;
                        if (content && !content->isEmpty())
                            placed[top].merged.push_back(content);
                        continue;
                    }
                }
                placed.push_back(Placed {r, column, span, 1, content, &def, {}});
                if (def.vmergeFirst)
                    topOf[r * columns + column] = int(placed.size() - 1);
            }
        }
        for (const Placed &p : placed) {
            if (p.rowSpan > 1 || p.span > 1)
                table->mergeCells(p.row, p.column, p.rowSpan, p.span);
        }
        for (const Placed &p : placed) {
            QTextTableCell cell = table->cellAt(p.row, p.column);
            if (!cell.isValid())
                continue;
            QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            const CellDef &def = *p.def;
            if (def.valign == 1)
                cellFormat.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            else if (def.valign == 2)
                cellFormat.setVerticalAlignment(QTextCharFormat::AlignBottom);
            for (int side = 0; side < 4; ++side) {
                const Border &b = def.borders[side];
                if (!b.isSet() || b.style == QLatin1String("brdrnone"))
                    continue;
                const qreal width = qMax<qreal>(1.0, RichText::twipsToUnits(qBound(1, b.width, 1440)));
                const QColor c = colour(b.colour);
                const QBrush brush(c.isValid() ? c : QColor(Qt::black));
                const QTextFrameFormat::BorderStyle style = b.style == QLatin1String("brdrdb")
                    ? QTextFrameFormat::BorderStyle_Double
                    : b.style == QLatin1String("brdrdot")  ? QTextFrameFormat::BorderStyle_Dotted
                    : b.style == QLatin1String("brdrdash") ? QTextFrameFormat::BorderStyle_Dashed
                                                           : QTextFrameFormat::BorderStyle_Solid;
                switch (side) {
                case 0:
                    cellFormat.setTopBorder(width), cellFormat.setTopBorderBrush(brush),
                        cellFormat.setTopBorderStyle(style);
                    break;
                case 1:
                    cellFormat.setBottomBorder(width), cellFormat.setBottomBorderBrush(brush),
                        cellFormat.setBottomBorderStyle(style);
                    break;
                case 2:
                    cellFormat.setLeftBorder(width), cellFormat.setLeftBorderBrush(brush),
                        cellFormat.setLeftBorderStyle(style);
                    break;
                default:
                    cellFormat.setRightBorder(width), cellFormat.setRightBorderBrush(brush),
                        cellFormat.setRightBorderStyle(style);
                }
            }
            if (const QColor bg = colour(def.background); bg.isValid())
                cellFormat.setBackground(bg);
            // Text of a cell sits inside its padding: the row's \trpadd or
            // the cell's own \clpad, left and right else the half gap \trgaph
            // between cells, top and bottom else none.
            const RowDef &rowDef = rows[p.row].def;
            int padding[4];
            for (int side = 0; side < 4; ++side) {
                padding[side] = def.padding[side] >= 0 ? def.padding[side]
                    : rowDef.padding[side] >= 0        ? rowDef.padding[side]
                    : side >= 2                        ? qBound(0, rowDef.gap, 1440)
                                                       : 0;
            }
            cellFormat.setTopPadding(RichText::twipsToUnits(padding[0]));
            cellFormat.setBottomPadding(RichText::twipsToUnits(padding[1]));
            cellFormat.setLeftPadding(RichText::twipsToUnits(padding[2]));
            cellFormat.setRightPadding(RichText::twipsToUnits(padding[3]));
            if (rowDef.height != 0 && p.rowSpan == 1)
                cellFormat.setProperty(RichText::RowHeight, rowDef.height);
            cell.setFormat(cellFormat);
            if (p.content)
                QTextCursor(p.content).endEditBlock();
            if (p.content && !p.content->isEmpty()) {
                QTextCursor inCell = cell.firstCursorPosition();
                inCell.insertFragment(QTextDocumentFragment(p.content));
                QTextCursor first = cell.firstCursorPosition();
                RichText::copyBlockFormat(first, p.content->firstBlock());
            }
            for (QTextDocument *more : p.merged) {
                // Text of merged cells is kept, as paragraphs after the first.
                QTextCursor(more).endEditBlock();
                QTextCursor end = cell.lastCursorPosition();
                end.insertBlock(more->firstBlock().blockFormat());
                end.insertFragment(QTextDocumentFragment(more));
            }
        }
        cursor = table->lastCursorPosition();
        cursor.movePosition(QTextCursor::NextBlock);
        out->blockStarted = false;
    }

    void ensureParagraphAtOutput()
    {
        // A table goes into an empty block of its own.
        QTextCursor &cursor = out->cursor;
        if (cursor.block().length() > 1) {
            problem(QStringLiteral("Table starts inside a paragraph"));
            cursor.insertBlock();
        }
    }

    // Parts -----------------------------------------------------------------
    void beginPart(RichDocument::Part part)
    {
        flushRun();
        QTextDocument *doc = document->part(part);
        if (doc->characterCount() > 1)
            doc->clear(); // a second header of the same kind replaces the first
        auto output = std::make_unique<Output>();
        output->document = doc;
        output->cursor = QTextCursor(doc);
        outputs.push_back(std::move(output));
        tablesStack.push_back({std::move(tables), std::move(tableParents)});
        tables.clear();
        tableParents.clear();
        out = outputs.back().get();
        ++partDepth;
    }

    struct SavedTables
    {
        std::vector<std::unique_ptr<TableBuilder>> tables;
        std::vector<Output *> parents;
    };
    std::vector<SavedTables> tablesStack;

    void endPart()
    {
        flushRun();
        finishOutput();
        outputs.pop_back();
        tables = std::move(tablesStack.back().tables);
        tableParents = std::move(tablesStack.back().parents);
        tablesStack.pop_back();
        out = tables.empty() ? outputs.back().get() : tables.back()->cellOutput.get();
        --partDepth;
    }

    void finishOutput()
    {
        while (!tables.empty())
            finishTable();
        Output *o = outputs.back().get();
        out = o;
        if (o->blockStarted)
            endParagraphProperties();
        // The paragraph opened by the last \par holds nothing: drop it,
        // unless a table ends right before it (Qt keeps a block there).
        QTextBlock last = o->document->lastBlock();
        if (!o->blockStarted && last.length() <= 1 && last.previous().isValid()
            && !last.blockFormat().hasProperty(RichText::BlockBookmarks)
            && o->document->characterAt(last.position() - 1) != QChar(0xFDD1)) {
            // Merging keeps the second block's format: take the first's.
            const QTextBlock previous = last.previous();
            const QTextBlockFormat format = previous.blockFormat();
            const QTextCharFormat markFormat = previous.charFormat();
            QTextCursor cursor(last);
            cursor.deletePreviousChar();
            cursor.setBlockFormat(format);
            cursor.setBlockCharFormat(markFormat);
        }
    }

    // Fields ----------------------------------------------------------------
    void beginFieldResult()
    {
        if (fields.empty())
            return;
        FieldState &field = fields.back();
        if (field.resultStarted)
            return;
        flushRun();
        parseInstruction(field);
        field.resultStarted = true;
        if (field.kind == 0 || field.kind == 3)
            writeFieldStart(field);
    }

    void writeFieldStart(FieldState &field)
    {
        QTextCharFormat format = charFormat(state.chr);
        format.setObjectType(RichText::FieldStartObject);
        format.setProperty(RichText::FieldMarker, RichText::FieldStart);
        format.setProperty(RichText::FieldInstruction, field.instruction.trimmed());
        if (!field.name.isEmpty())
            format.setProperty(RichText::FieldName, field.name);
        insertRun(QString(QChar::ObjectReplacementCharacter), format);
        field.markerWritten = true;
    }

    void endField()
    {
        flushRun();
        FieldState field = fields.back();
        if (!field.resultStarted) {
            parseInstruction(field);
            if (field.kind == 0 || field.kind == 3)
                writeFieldStart(field);
        }
        fields.pop_back();
        if (field.kind == 2 && !field.pictureInResult)
            insertPicture(PictState(), field.target);
        if (field.kind == 4) {
            QTextCharFormat format = charFormat(state.chr);
            format.setObjectType(RichText::FieldStartObject);
            format.setProperty(RichText::FieldMarker, RichText::FieldStart);
            format.setProperty(RichText::FieldInstruction, QStringLiteral("FORMTEXT"));
            format.setProperty(RichText::FieldName, field.name);
            insertRun(QString(QChar::ObjectReplacementCharacter), format);
            QTextCharFormat box = charFormat(state.chr);
            const int code = field.checked() ? RichText::DefaultCheckedBoxCode : RichText::UncheckedBoxCode;
            RichText::setSymbol(box, QStringLiteral("Wingdings"), code);
            insertRun(QString(RichText::symbolCharacter(QStringLiteral("Wingdings"), code)), box);
            field.markerWritten = true;
        }
        if (field.markerWritten) {
            QTextCharFormat format = charFormat(state.chr);
            format.setObjectType(RichText::FieldEndObject);
            format.setProperty(RichText::FieldMarker, RichText::FieldEnd);
            insertRun(QString(QChar::ObjectReplacementCharacter), format);
        }
    }

    static QString unquote(const QString &instruction, int from)
    {
        // The first argument: quoted (with \\ standing for one backslash)
        // or up to the next blank.
        int i = from;
        while (i < instruction.size() && instruction[i].isSpace())
            ++i;
        QString value;
        if (i < instruction.size() && instruction[i] == QLatin1Char('"')) {
            for (++i; i < instruction.size() && instruction[i] != QLatin1Char('"'); ++i) {
                if (instruction[i] == QLatin1Char('\\') && i + 1 < instruction.size()
                    && (instruction[i + 1] == QLatin1Char('\\') || instruction[i + 1] == QLatin1Char('"')))
                    ++i;
                value += instruction[i];
            }
        } else {
            while (i < instruction.size() && !instruction[i].isSpace())
                value += instruction[i++];
        }
        return value;
    }

    void parseInstruction(FieldState &field)
    {
        const QString text = field.instruction.trimmed();
        const QString keyword = text.section(QLatin1Char(' '), 0, 0).toUpper();
        if (keyword == QLatin1String("HYPERLINK")) {
            field.kind = 1;
            QString rest = text.mid(keyword.size()).trimmed();
            if (rest.startsWith(QLatin1String("\\l")))
                rest = QLatin1Char('#') + unquote(rest, 2);
            else
                rest = unquote(rest, 0);
            field.target = rest;
        } else if (keyword == QLatin1String("INCLUDEPICTURE")) {
            field.kind = 2;
            field.target = unquote(text, keyword.size());
        } else if (keyword == QLatin1String("FORMTEXT")) {
            field.kind = 3;
        } else if (keyword == QLatin1String("FORMCHECKBOX")) {
            field.kind = 4;
        }
    }

    // Pictures --------------------------------------------------------------
    void endPict()
    {
        PictState p = std::move(pict);
        pict = PictState();
        QByteArray bytes = p.binary;
        if (bytes.isEmpty() && !p.hex.isEmpty()) {
            // Hex digits two by two; anything else (blanks, line ends) is
            // skipped.
            static const auto table = [] {
                std::array<qint8, 256> t;
                t.fill(-1);
                for (int i = 0; i < 10; ++i)
                    t['0' + i] = qint8(i);
                for (int i = 0; i < 6; ++i)
                    t['a' + i] = t['A' + i] = qint8(10 + i);
                return t;
            }();
            bytes.resize(p.hex.size() / 2 + 1);
            char *outp = bytes.data();
            int high = -1;
            for (const char ch : std::as_const(p.hex)) {
                const int v = table[quint8(ch)];
                if (v < 0)
                    continue;
                if (high < 0) {
                    high = v;
                } else {
                    *outp++ = char(high << 4 | v);
                    high = -1;
                }
            }
            bytes.resize(outp - bytes.data());
            if (high >= 0)
                problem(QStringLiteral("Picture data with an odd number of hex digits"));
        }
        if (bytes.isEmpty()) {
            problem(QStringLiteral("Picture without data"));
            return;
        }
        if (!fields.empty() && fields.back().kind == 2 && fields.back().resultStarted) {
            fields.back().pictureInResult = true;
            p.binary = bytes;
            insertPicture(p, fields.back().target);
            return;
        }
        p.binary = bytes;
        insertPicture(p, QString());
    }

    void insertPicture(const PictState &p, const QString &linkedName)
    {
        flushRun();
        QTextImageFormat format;
        const QTextCharFormat base = charFormat(state.chr);
        format.merge(base);
        format.setObjectType(QTextFormat::ImageObject);
        if (!p.binary.isEmpty()) {
            format.setProperty(RichText::PictureData, p.binary);
            format.setProperty(RichText::PictureType, p.type);
            if (!p.blipWords.isEmpty())
                format.setProperty(RichText::PictureBlipWords, p.blipWords);
        }
        if (!linkedName.isEmpty()) {
            format.setName(RichTextPart::linkedPictureName(linkedName));
            format.setProperty(RichText::PictureFileName, linkedName);
        } else {
            format.setName(RichTextPart::embeddedPictureName(p.binary));
        }
        int goalw = p.goalw, goalh = p.goalh;
        if (goalw <= 0 || goalh <= 0) {
            // Bitmaps give pixels, metafiles 0.01 mm.
            const bool metafile = p.type == RichText::EmfPicture || p.type == RichText::WmfPicture;
            goalw = metafile ? int(qint64(p.picw) * 1440 / 2540) : p.picw * 15;
            goalh = metafile ? int(qint64(p.pich) * 1440 / 2540) : p.pich * 15;
        }
        if (goalw > 0 && goalh > 0) {
            goalw = qMin(goalw, MaxTwips);
            goalh = qMin(goalh, MaxTwips);
            format.setProperty(RichText::PictureWidthTwips, goalw);
            format.setProperty(RichText::PictureHeightTwips, goalh);
            const int sx = p.scalex > 0 ? qMin(p.scalex, 10000) : 100;
            const int sy = p.scaley > 0 ? qMin(p.scaley, 10000) : 100;
            format.setProperty(RichText::PictureScaleX, sx);
            format.setProperty(RichText::PictureScaleY, sy);
            format.setWidth(RichText::twipsToUnits(goalw) * sx / 100.0);
            format.setHeight(RichText::twipsToUnits(goalh) * sy / 100.0);
        }
        insertRun(QString(QChar::ObjectReplacementCharacter), format);
    }

    // Control words ---------------------------------------------------------
    void setDestination(Dest dest) { state.dest = dest; }

    bool isSkippedDestination(const QByteArray &word) const
    {
        // A sorted list and a binary search: called for every control word.
        static const std::vector<std::string_view> names = [] {
            std::vector<std::string_view> list(std::begin(SkippedDestinations),
                                               std::end(SkippedDestinations));
            std::sort(list.begin(), list.end());
            return list;
        }();
        const std::string_view key(word.constData(), size_t(word.size()));
        return std::binary_search(names.begin(), names.end(), key);
    }

    BorderTarget borderSide(int side, bool cell)
    {
        BorderTarget target;
        target.side = side;
        if (cell) {
            pendingCell();
            target.kind = BorderTarget::Cell;
            target.row = defTarget;
            target.cell = defTarget->cells.size() - 1;
        } else {
            target.kind = BorderTarget::Paragraph;
        }
        return target;
    }

    CellDef &pendingCell()
    {
        // Cell properties come before the \cellx that closes the cell.  A
        // row holds at most 2 * MaxColumns cells; beyond, the last is reused.
        if (defTarget->cells.empty()
            || (defTarget->cells.back().right != 0 && defTarget->cells.size() < size_t(MaxColumns) * 2))
            defTarget->cells.emplace_back();
        return defTarget->cells.back();
    }

    void controlWord(const QByteArray &w, bool hasParam, int param, bool starred)
    {
        const int value = hasParam ? param : 1;
        const bool on = !hasParam || param != 0;
        CharState &c = state.chr;
        ParaState &p = state.para;

        // Destinations first.
        switch (state.dest) {
        case Dest::Footnote:
            footnoteWord(w, param, starred);
            return;
        case Dest::FontTable:
        case Dest::FontEntry:
            if (is(w, "f")) {
                flushFontEntry();
                currentFontId = param;
                state.dest = Dest::FontEntry;
            } else if (is(w, "fcharset")) {
                currentFontCharset = param;
            }
            // The family words (\fswiss ...) say nothing we use; \falt and
            // \panose groups are skipped.
            if (starred || is(w, "falt") || is(w, "panose"))
                state.dest = Dest::Skip;
            return;
        case Dest::ColorTable:
            if (is(w, "red"))
                pendingColour.setRed(checked(w, 0, param, 255)), colourSet = true;
            else if (is(w, "green"))
                pendingColour.setGreen(checked(w, 0, param, 255)), colourSet = true;
            else if (is(w, "blue"))
                pendingColour.setBlue(checked(w, 0, param, 255)), colourSet = true;
            return;
        case Dest::ListTable:
            if (is(w, "list")) {
                currentList = ListDef();
                currentListId = 0;
                state.dest = Dest::List;
            } else if (starred) {
                state.dest = Dest::Skip;
            }
            return;
        case Dest::List:
            if (is(w, "listlevel")) {
                currentLevel = ListLevelDef();
                state.dest = Dest::ListLevel;
            } else if (is(w, "listid")) {
                currentListId = param;
            } else if (starred || is(w, "listname")) {
                state.dest = Dest::Skip;
            }
            return;
        case Dest::ListLevel:
            if (is(w, "levelnfc") || is(w, "levelnfcn"))
                currentLevel.nfc = param;
            else if (is(w, "levelstartat"))
                currentLevel.start = checked(w, 0, param, 32767);
            else if (is(w, "leveljc") || is(w, "leveljcn"))
                currentLevel.align = checked(w, 0, param, 2);
            else if (is(w, "levelfollow"))
                currentLevel.follow = checked(w, 0, param, 2);
            else if (is(w, "leveltext"))
                state.dest = Dest::LevelText;
            else if (starred || is(w, "levelnumbers"))
                state.dest = Dest::Skip;
            return;
        case Dest::LevelText:
            if (is(w, "u"))
                addLevelChar(QChar(ushort(param < 0 ? param + 65536 : param)), true);
            return;
        case Dest::ListOverrideTable:
            if (is(w, "listoverride")) {
                currentOverrideList = 0;
                currentOverrideLs = 0;
                state.dest = Dest::ListOverride;
            }
            return;
        case Dest::ListOverride:
            if (is(w, "listid"))
                currentOverrideList = param;
            else if (is(w, "ls"))
                currentOverrideLs = param;
            else if (is(w, "lfolevel") || starred)
                state.dest = Dest::Skip;
            return;
        case Dest::Pict:
            if (is(w, "pngblip"))
                pict.type = RichText::PngPicture;
            else if (is(w, "jpegblip"))
                pict.type = RichText::JpegPicture;
            else if (is(w, "dibitmap"))
                pict.type = RichText::BmpPicture;
            else if (is(w, "emfblip"))
                pict.type = RichText::EmfPicture;
            else if (is(w, "wmetafil")) {
                pict.type = RichText::WmfPicture;
                if (hasParam && param != 8)
                    pict.blipWords = "\\wmetafil" + QByteArray::number(param);
            } else if (is(w, "wbitmap") || is(w, "macpict") || is(w, "pmmetafile") || w.startsWith("wbm")
                       || is(w, "picbmp") || is(w, "picbpp")) {
                // Kept as they stand so the picture is written back as read.
                if (pict.type == RichText::NoPicture || pict.type == RichText::OtherPicture)
                    pict.type = RichText::OtherPicture;
                if (pict.blipWords.size() < 256)
                    pict.blipWords += "\\" + w + (hasParam ? QByteArray::number(param) : QByteArray());
            } else if (is(w, "picw"))
                pict.picw = checked(w, 0, param, 100000);
            else if (is(w, "pich"))
                pict.pich = checked(w, 0, param, 100000);
            else if (is(w, "picwgoal"))
                pict.goalw = checked(w, 0, param, MaxTwips);
            else if (is(w, "pichgoal"))
                pict.goalh = checked(w, 0, param, MaxTwips);
            else if (is(w, "picscalex"))
                pict.scalex = param;
            else if (is(w, "picscaley"))
                pict.scaley = param;
            else if (is(w, "bin"))
                readBinary(param, &pict.binary);
            else if (starred || is(w, "picprop") || is(w, "blipuid"))
                state.dest = Dest::Skip;
            return;
        case Dest::FieldInst:
            if (is(w, "formfield")) {
                state.dest = Dest::FormField;
                return;
            }
            if (starred)
                state.dest = Dest::Skip;
            else if (is(w, "u"))
                addUnicode(param);
            return;
        case Dest::FormField:
            if (is(w, "ffname"))
                state.dest = Dest::FormFieldName;
            else if (is(w, "ffres") && !fields.empty())
                fields.back().result = param;
            else if (is(w, "ffdefres") && !fields.empty())
                fields.back().defaultResult = param;
            else if (starred || is(w, "ffdeftext") || is(w, "ffformat") || is(w, "ffhelptext")
                     || is(w, "ffstattext") || is(w, "ffentrymcr") || is(w, "ffexitmcr") || is(w, "ffl"))
                state.dest = Dest::Skip;
            return;
        case Dest::Bookmark:
        case Dest::FormFieldName:
            if (is(w, "u"))
                addUnicode(param);
            return;
        case Dest::Skip:
            if (is(w, "bin"))
                readBinary(param, nullptr);
            return;
        default:
            break;
        }

        if (is(w, "bin")) {
            readBinary(param, nullptr);
            return;
        }

        // Destinations that change how the group is read.
        if (is(w, "fonttbl")) {
            setDestination(Dest::FontTable);
            return;
        }
        if (is(w, "colortbl")) {
            colours.clear();
            pendingColour = QColor(0, 0, 0);
            colourSet = false;
            setDestination(Dest::ColorTable);
            return;
        }
        if (is(w, "listtable")) {
            setDestination(Dest::ListTable);
            return;
        }
        if (is(w, "listoverridetable")) {
            setDestination(Dest::ListOverrideTable);
            return;
        }
        if (is(w, "pict")) {
            flushRun();
            pict = PictState();
            setDestination(Dest::Pict);
            return;
        }
        if (is(w, "shppict") || is(w, "shprslt") || is(w, "result") || is(w, "shp")) {
            return; // read the content as normal text
        }
        if (is(w, "field")) {
            flushRun();
            if (fields.size() >= size_t(MaxFieldDepth)) {
                problem(QStringLiteral("Fields nested too deep"));
                setDestination(Dest::Skip);
                return;
            }
            FieldState field;
            field.depth = int(groups.size());
            fields.push_back(field);
            return;
        }
        if (is(w, "fldinst")) {
            if (fields.empty())
                setDestination(Dest::Skip);
            else
                setDestination(Dest::FieldInst);
            return;
        }
        if (is(w, "fldrslt")) {
            beginFieldResult();
            return;
        }
        if (is(w, "bkmkstart")) {
            bookmarkName.clear();
            setDestination(Dest::Bookmark);
            return;
        }
        if (is(w, "header") || is(w, "headerl") || is(w, "headerr") || is(w, "headerf") || is(w, "footer")
            || is(w, "footerl") || is(w, "footerr") || is(w, "footerf")) {
            if (partDepth > 0 || !fields.empty()) {
                setDestination(Dest::Skip);
                return;
            }
            const RichDocument::Part part = is(w, "headerf") ? RichDocument::FirstPageHeader
                : w.startsWith("header")                     ? RichDocument::Header
                : is(w, "footerf")                           ? RichDocument::FirstPageFooter
                                                             : RichDocument::Footer;
            beginPart(part);
            state.outputDepth = int(outputs.size());
            state.para = ParaState();
            state.chr = CharState();
            state.chr.font = defaultFont;
            return;
        }
        if (is(w, "pn")) {
            setDestination(Dest::PnText);
            pnBefore.clear();
            pnAfter.clear();
            return;
        }
        if (is(w, "footnote") && state.dest == Dest::Normal) {
            flushRun();
            footnoteText.clear();
            setDestination(Dest::Footnote);
            return;
        }
        if (starred || isSkippedDestination(w)) {
            flushRun();
            setDestination(Dest::Skip);
            return;
        }
        if (state.dest == Dest::PnText) {
            if (is(w, "pnlvlblt")) {
                p.legacyList = 1;
            } else if (is(w, "pnlvlbody") || is(w, "pnlvl")) {
                p.legacyList = 2;
            } else if (is(w, "pndec")) {
                p.legacyStyle = 0;
            } else if (is(w, "pnucrm")) {
                p.legacyStyle = 1;
            } else if (is(w, "pnlcrm")) {
                p.legacyStyle = 2;
            } else if (is(w, "pnucltr")) {
                p.legacyStyle = 3;
            } else if (is(w, "pnlcltr")) {
                p.legacyStyle = 4;
            } else if (is(w, "pnstart")) {
                p.legacyStart = checked(w, 0, param, 32767);
            } else if (is(w, "pntxta") || is(w, "pntxtb")) {
                pnTextAfter = is(w, "pntxta");
                (pnTextAfter ? pnAfter : pnBefore).clear();
                setDestination(Dest::PnTextValue);
            }
            return;
        }

        // Special characters.
        if (is(w, "par")) {
            if (state.dest == Dest::Normal)
                endParagraph();
            return;
        }
        if (is(w, "u")) {
            addUnicode(param);
            return;
        }
        if (is(w, "uc")) {
            state.uc = checked(w, 0, param, 10);
            return;
        }
        if (is(w, "tab")) {
            addChar(QLatin1Char('\t'));
            return;
        }
        if (is(w, "line")) {
            addChar(QChar::LineSeparator);
            return;
        }
        if (is(w, "page") || is(w, "sect")) {
            if (tables.empty() && partDepth == 0 && fields.empty()) {
                manualBreak();
                // How a section starts is told after \sect, by the next
                // section's \sbkX; a new page unless \sbknone or \sbkcol.
                sectionBreakOpen = is(w, "sect");
            }
            return;
        }
        if (is(w, "sbknone") || is(w, "sbkcol")) {
            if (sectionBreakOpen) {
                QTextBlockFormat format = out->cursor.blockFormat();
                format.clearProperty(RichText::ManualPageBreak);
                out->cursor.setBlockFormat(format);
            }
            sectionBreakOpen = false;
            return;
        }
        if (is(w, "cell")) {
            endCell(1);
            return;
        }
        if (is(w, "nestcell")) {
            endCell(qMax(2, p.tableDepth()));
            return;
        }
        if (is(w, "row")) {
            endRow(1);
            return;
        }
        if (is(w, "nestrow")) {
            endRow(qMax(2, p.tableDepth()));
            return;
        }
        if (is(w, "chftn")) {
            addChar(QChar(u'0' + (++footnoteCount % 10)));
            // The mark is inserted at once, so the note that follows can
            // be put on it.
            flushRun();
            noteMark = out->document->characterCount() > 1 ? out->cursor.position() - 1 : -1;
            noteDocument = out->document;
            return;
        }
        if (const char16_t special = specialCharacter(w)) {
            addChar(QChar(special));
            return;
        }

        // Document and section properties.
        if (is(w, "ansicpg")) {
            if (param > 0 && param < 100000)
                documentCodePage = param;
            return;
        }
        if (is(w, "deff")) {
            if (state.chr.font == defaultFont)
                state.chr.font = param;
            defaultFont = param;
            return;
        }
        if (is(w, "paperw") || is(w, "pgwsxn"))
            setup.paperWidth = checked(w, 720, param, MaxTwips);
        else if (is(w, "paperh") || is(w, "pghsxn"))
            setup.paperHeight = checked(w, 720, param, MaxTwips);
        else if (is(w, "margl") || is(w, "marglsxn"))
            setup.marginLeft = checked(w, 0, param, MaxTwips);
        else if (is(w, "margr") || is(w, "margrsxn"))
            setup.marginRight = checked(w, 0, param, MaxTwips);
        else if (is(w, "margt") || is(w, "margtsxn"))
            setup.marginTop = checked(w, -MaxTwips, param, MaxTwips);
        else if (is(w, "margb") || is(w, "margbsxn"))
            setup.marginBottom = checked(w, -MaxTwips, param, MaxTwips);
        else if (is(w, "headery"))
            setup.headerDistance = checked(w, 0, param, MaxTwips);
        else if (is(w, "footery"))
            setup.footerDistance = checked(w, 0, param, MaxTwips);
        else if (is(w, "titlepg"))
            setup.titlePage = true;
        else if (is(w, "landscape") || is(w, "lndscpsxn"))
            setup.landscape = true;
        else if (is(w, "deftab"))
            setup.defaultTabStop = checked(w, 15, param, MaxTwips);
        else if (is(w, "pgnstart") || is(w, "pgnstarts"))
            setup.pageNumberOffset = checked(w, -100000, param, 100000) - 1;

        // Character properties.
        else if (is(w, "plain")) {
            c = CharState();
            c.font = defaultFont;
        } else if (is(w, "f"))
            c.font = param;
        else if (is(w, "fs"))
            c.halfPoints = hasParam ? checked(w, 1, param, 3276) : 24;
        else if (is(w, "b"))
            c.bold = on;
        else if (is(w, "i"))
            c.italic = on;
        else if (is(w, "ul"))
            c.underline = on ? 1 : 0;
        else if (is(w, "uldb"))
            c.underline = on ? 2 : 0;
        else if (is(w, "uld"))
            c.underline = on ? 3 : 0;
        else if (is(w, "uldash") || is(w, "uldashd") || is(w, "uldashdd"))
            c.underline = on ? 4 : 0;
        else if (is(w, "ulwave"))
            c.underline = on ? 5 : 0;
        else if (is(w, "ulw") || is(w, "ulth") || is(w, "ulthd") || is(w, "ulhwave"))
            c.underline = on ? 1 : 0;
        else if (is(w, "ulnone"))
            c.underline = 0;
        else if (is(w, "strike") || is(w, "striked"))
            c.strike = on;
        else if (is(w, "super"))
            c.vertical = 1;
        else if (is(w, "sub"))
            c.vertical = 2;
        else if (is(w, "nosupersub"))
            c.vertical = 0;
        else if (is(w, "up"))
            c.vertical = value != 0 ? 1 : 0;
        else if (is(w, "dn"))
            c.vertical = value != 0 ? 2 : 0;
        else if (is(w, "cf"))
            c.foreground = param;
        else if (is(w, "cb") || is(w, "highlight") || is(w, "chcbpat"))
            c.background = param;
        else if (is(w, "v"))
            c.hidden = on;
        else if (is(w, "protect"))
            c.protect = on;
        else if (is(w, "caps"))
            c.caps = on ? 1 : 0;
        else if (is(w, "scaps"))
            c.caps = on ? 2 : 0;

        // Paragraph properties.
        else if (is(w, "pard")) {
            p = ParaState();
        } else if (is(w, "ql"))
            p.align = 0;
        else if (is(w, "qc"))
            p.align = 1;
        else if (is(w, "qr"))
            p.align = 2;
        else if (is(w, "qj") || is(w, "qd"))
            p.align = 3;
        else if (is(w, "li") || is(w, "lin"))
            p.leftIndent = checked(w, -MaxTwips, param, MaxTwips);
        else if (is(w, "ri") || is(w, "rin"))
            p.rightIndent = checked(w, -MaxTwips, param, MaxTwips);
        else if (is(w, "fi"))
            p.firstIndent = checked(w, -MaxTwips, param, MaxTwips);
        else if (is(w, "sb"))
            p.spaceBefore = checked(w, 0, param, MaxTwips);
        else if (is(w, "sa"))
            p.spaceAfter = checked(w, 0, param, MaxTwips);
        else if (is(w, "sl"))
            p.lineSpacing = checked(w, -MaxTwips, param, MaxTwips);
        else if (is(w, "slmult"))
            p.lineMultiple = on;
        else if (is(w, "keep"))
            p.keep = on;
        else if (is(w, "keepn"))
            p.keepNext = on;
        else if (is(w, "pagebb"))
            p.pageBreakBefore = on;
        else if (is(w, "tqr"))
            p.pendingTabType = 2;
        else if (is(w, "tqc"))
            p.pendingTabType = 1;
        else if (is(w, "tqdec"))
            p.pendingTabType = 3;
        else if (is(w, "tldot"))
            p.pendingTabLeader = RichText::DotLeader;
        else if (is(w, "tlhyph"))
            p.pendingTabLeader = RichText::HyphenLeader;
        else if (is(w, "tlul"))
            p.pendingTabLeader = RichText::UnderlineLeader;
        else if (is(w, "tlth"))
            p.pendingTabLeader = RichText::ThickLeader;
        else if (is(w, "tleq"))
            p.pendingTabLeader = RichText::EqualLeader;
        else if (is(w, "tx") || is(w, "tb")) {
            if (p.tabs.size() < 64)
                p.tabs.push_back(
                    TabStop {checked(w, 0, param, MaxTwips), p.pendingTabType, p.pendingTabLeader});
            p.pendingTabType = 0;
            p.pendingTabLeader = 0;
        } else if (is(w, "intbl"))
            p.inTable = true;
        else if (is(w, "itap"))
            p.nesting = checked(w, 0, param, MaxTableDepth);
        else if (is(w, "ls"))
            p.listOverride = qMax(0, param);
        else if (is(w, "ilvl"))
            p.listLevel = checked(w, 0, param, 8);
        else if (is(w, "brdrt"))
            borderTarget = borderSide(0, false);
        else if (is(w, "brdrb"))
            borderTarget = borderSide(1, false);
        else if (is(w, "brdrl"))
            borderTarget = borderSide(2, false);
        else if (is(w, "brdrr"))
            borderTarget = borderSide(3, false);
        else if (is(w, "box"))
            borderTarget = borderSide(AllSides, false);
        else if (is(w, "clbrdrt"))
            borderTarget = borderSide(0, true);
        else if (is(w, "clbrdrb"))
            borderTarget = borderSide(1, true);
        else if (is(w, "clbrdrl"))
            borderTarget = borderSide(2, true);
        else if (is(w, "clbrdrr"))
            borderTarget = borderSide(3, true);
        else if (w.startsWith("trbrdr"))
            borderTarget = BorderTarget();
        else if (is(w, "brdrw")) {
            const int width = checked(w, 0, param, 1440);
            forEachBorder([&](Border &border) { border.width = width; });
        } else if (is(w, "brdrcf")) {
            forEachBorder([&](Border &border) { border.colour = param; });
        } else if (is(w, "brsp")) {
            const int space = checked(w, 0, param, 1440);
            forEachBorder([&](Border &border) { border.space = space; });
        } else if (w.startsWith("brdr") && !is(w, "brdrbtw") && !is(w, "brdrbar")) {
            forEachBorder([&](Border &border) { border.style = QString::fromLatin1(w); });
        } else if (is(w, "cbpat"))
            p.shading = param;

        // Tables.
        else if (is(w, "trowd")) {
            const int depth = inNestTableProps ? qBound(2, p.tableDepth(), MaxTableDepth) : 1;
            rowDefs[depth] = RowDef();
            defTarget = &rowDefs[depth];
        } else if (is(w, "trgaph"))
            defTarget->gap = checked(w, 0, param, 1440);
        else if (is(w, "trrh"))
            defTarget->height = checked(w, -MaxTwips, param, MaxTwips);
        else if (w.startsWith("trpadd") && w.size() == 7 && paddingSide(w.back()) >= 0)
            defTarget->padding[paddingSide(w.back())] = checked(w, 0, param, 1440);
        else if (w.startsWith("trpaddf") && w.size() == 8 && paddingSide(w.back()) >= 0) {
            if (param != 3) // 3: twips; 0: the value is not used
                defTarget->padding[paddingSide(w.back())] = -1;
        } else if (w.startsWith("clpad") && w.size() == 6 && paddingSide(w.back()) >= 0)
            pendingCell().padding[cellPaddingSide(w.back())] = checked(w, 0, param, 1440);
        else if (w.startsWith("clpadf") && w.size() == 7 && paddingSide(w.back()) >= 0) {
            if (param != 3)
                pendingCell().padding[cellPaddingSide(w.back())] = -1;
        } else if (is(w, "trleft"))
            defTarget->left = checked(w, -MaxTwips, param, MaxTwips);
        else if (is(w, "trqc"))
            defTarget->align = 1;
        else if (is(w, "trqr"))
            defTarget->align = 2;
        else if (is(w, "trkeep"))
            defTarget->keep = true;
        else if (is(w, "clmgf"))
            pendingCell().mergeFirst = true;
        else if (is(w, "clmrg"))
            pendingCell().merge = true;
        else if (is(w, "clvmgf"))
            pendingCell().vmergeFirst = true;
        else if (is(w, "clvmrg"))
            pendingCell().vmerge = true;
        else if (is(w, "clvertalc"))
            pendingCell().valign = 1;
        else if (is(w, "clvertalb"))
            pendingCell().valign = 2;
        else if (is(w, "clvertalt"))
            pendingCell().valign = 0;
        else if (is(w, "clcbpat"))
            pendingCell().background = param;
        else if (is(w, "cellx")) {
            if (defTarget->cells.size() < size_t(MaxColumns) * 2) {
                CellDef &cell = pendingCell();
                cell.right = checked(w, -MaxTwips, param, MaxCellEdge);
                if (cell.right == 0)
                    cell.right = 1; // 0 marks a cell still open
            }
            borderTarget = BorderTarget();
        }
    }

    // Padding words end in the side: t(op), l(eft), b(ottom), r(ight).
    static int paddingSide(char side)
    {
        switch (side) {
        case 't':
            return 0;
        case 'b':
            return 1;
        case 'l':
            return 2;
        case 'r':
            return 3;
        default:
            return -1;
        }
    }
    // Word writes the top padding of a cell as \clpadl and its left padding
    // as \clpadt, and reads them so; other programs follow it.
    static int cellPaddingSide(char side) { return side == 'l' ? 0 : side == 't' ? 2 : paddingSide(side); }

    // A number of a control word held to its range; out of range is damage.
    int checked(const QByteArray &word, int low, int value, int high)
    {
        if (value < low || value > high) {
            problem(
                QStringLiteral("Value %1 of \\%2 out of range").arg(value).arg(QString::fromLatin1(word)));
            return qBound(low, value, high);
        }
        return value;
    }

    // A footnote is kept as its plain text on its reference mark: its
    // words, \chftn as the note's number, paragraphs joined by a space.
    void footnoteWord(const QByteArray &w, int param, bool starred)
    {
        if (starred || isSkippedDestination(w) || is(w, "fldinst") || is(w, "pict") || is(w, "bkmkstart")) {
            setDestination(Dest::Skip);
        } else if (is(w, "par") || is(w, "line") || is(w, "tab") || is(w, "cell")) {
            footnoteText += QLatin1Char(' ');
        } else if (is(w, "chftn")) {
            footnoteText += QChar(u'0' + footnoteCount % 10);
        } else if (is(w, "u")) {
            addUnicode(param);
        } else if (is(w, "uc")) {
            state.uc = checked(w, 0, param, 10);
        } else if (const char16_t special = specialCharacter(w)) {
            footnoteText += QChar(special);
        }
    }

    void addUnicode(int param)
    {
        if (param < -32768 || param > 65535) {
            problem(QStringLiteral("Character \\u%1 out of range").arg(param));
            skipFallback = state.uc;
            return;
        }
        const QChar ch(ushort(param < 0 ? param + 65536 : param));
        if (state.dest == Dest::FieldInst) {
            fields.back().instruction += ch;
        } else if (state.dest == Dest::FormFieldName) {
            fields.back().name += ch;
        } else if (state.dest == Dest::Bookmark) {
            bookmarkName += ch;
        } else if (state.dest == Dest::Footnote) {
            if (footnoteText.size() < MaxFootnoteLength)
                footnoteText += ch;
        } else if (state.dest == Dest::FontEntry) {
            currentFontName += ch;
        } else if (state.dest == Dest::Normal) {
            addChar(ch);
        }
        skipFallback = state.uc;
    }

    void addLevelChar(QChar ch, bool unicode)
    {
        currentLevel.text += ch;
        if (unicode)
            skipFallback = state.uc;
    }

    void flushFontEntry()
    {
        QString name = currentFontName.trimmed();
        if (name.endsWith(QLatin1Char(';')))
            name.chop(1);
        if (currentFontId >= 0) {
            Font f;
            f.name = name.trimmed();
            f.symbol = currentFontCharset == 2;
            f.codePage = codePageForCharset(currentFontCharset);
            if (fonts.size() < 4096 && currentFontId >= 0)
                fonts[currentFontId] = f;
        }
        currentFontName.clear();
        currentFontCharset = 0;
        currentFontId = -1;
    }

    void textByte(char b)
    {
        switch (state.dest) {
        case Dest::Normal:
            addByte(b);
            break;
        case Dest::FontTable:
        case Dest::FontEntry:
            if (b == ';') {
                flushFontEntry();
            } else if (currentFontName.size() < 256) {
                currentFontName += QChar(Cp1252::charFor(quint8(b)));
            }
            break;
        case Dest::ColorTable:
            if (b == ';') {
                colours.push_back(colourSet ? pendingColour : QColor());
                pendingColour = QColor(0, 0, 0);
                colourSet = false;
                if (colours.size() > 4096)
                    colours.pop_back();
            }
            break;
        case Dest::LevelText:
            if (b != ';')
                addLevelChar(QChar(Cp1252::charFor(quint8(b))), false);
            break;
        case Dest::Footnote:
            if (footnoteText.size() < MaxFootnoteLength)
                footnoteText += QChar(Cp1252::charFor(quint8(b)));
            break;
        case Dest::PnTextValue:
            if (QString &text = pnTextAfter ? pnAfter : pnBefore; text.size() < 32)
                text += QChar(Cp1252::charFor(quint8(b)));
            break;
        case Dest::Pict:
            if (pict.hex.size() < MaxPictureBytes * 2)
                pict.hex += b;
            else if (pict.hex.size() == MaxPictureBytes * 2) {
                problem(QStringLiteral("Picture larger than the limit"));
                pict.hex += ' ';
            }
            break;
        case Dest::FieldInst:
            if (fields.back().instruction.size() < 4096)
                fields.back().instruction += QChar(Cp1252::charFor(quint8(b)));
            break;
        case Dest::FormFieldName:
            if (fields.back().name.size() < 256)
                fields.back().name += QChar(Cp1252::charFor(quint8(b)));
            break;
        case Dest::Bookmark:
            if (bookmarkName.size() < 256)
                bookmarkName += QChar(Cp1252::charFor(quint8(b)));
            break;
        default:
            break;
        }
    }

    // Several plain bytes of the picture or text destination.
    void textBytes(const char *bytes, qsizetype size)
    {
        if (state.dest == Dest::Pict) {
            const qsizetype room = MaxPictureBytes * 2 - pict.hex.size();
            if (size > room) {
                problem(QStringLiteral("Picture larger than the limit"));
                size = qMax<qsizetype>(0, room);
            }
            pict.hex.append(bytes, size);
            return;
        }
        if (fieldSwallowsText())
            return;
        startRun();
        const int codePage = codePageFor(state.chr);
        if (codePage == 1252 || codePage == 0) {
            flushBytes();
            runText += Cp1252::toUnicode(bytes, size);
            return;
        }
        for (qsizetype i = 0; i < size; ++i)
            addByte(bytes[i]);
    }

    void readBinary(int length, QByteArray *target)
    {
        if (length < 0) {
            problem(QStringLiteral("Negative \\bin length"));
            return;
        }
        qsizetype n = length;
        if (n > data.size() - pos) {
            problem(QStringLiteral("\\bin length beyond the end of the file"));
            n = data.size() - pos;
        }
        if (target && n <= MaxPictureBytes)
            *target = data.mid(pos, n);
        pos += n;
    }

    // Groups ------------------------------------------------------------------
    void openGroup()
    {
        if (groups.size() >= size_t(MaxGroupDepth)) {
            if (untrackedDepth == 0)
                problem(QStringLiteral("Groups nested deeper than %1").arg(MaxGroupDepth));
            ++untrackedDepth;
            return;
        }
        pendingStar = false;
        groups.push_back(state);
        state.outputDepth = 0;
    }

    void closeGroup()
    {
        if (untrackedDepth > 0) {
            --untrackedDepth;
            return;
        }
        if (groups.empty()) {
            problem(QStringLiteral("Closing brace without group"));
            return;
        }
        const Dest leaving = state.dest;
        const bool leavingPart = state.outputDepth > 0;
        if (leaving == Dest::FontEntry || leaving == Dest::FontTable)
            flushFontEntry();
        if (leaving == Dest::FontEntry || leaving == Dest::FontTable || leaving == Dest::ColorTable)
            formatCache.clear(); // formats name fonts and colours
        if (leaving == Dest::Pict)
            endPict();
        if (leaving == Dest::ListLevel)
            currentList.levels.push_back(currentLevel);
        if (leaving == Dest::List && currentListId != 0 && listDefs.size() < 1024)
            listDefs[currentListId] = currentList;
        if (leaving == Dest::ListOverride && currentOverrideLs > 0 && listOverrides.size() < 4096)
            listOverrides[currentOverrideLs] = currentOverrideList;
        if (leaving == Dest::Footnote && groups.back().dest != Dest::Footnote) {
            if (noteDocument == out->document && noteMark >= 0
                && noteMark < out->document->characterCount() - 1) {
                QTextCursor mark(out->document);
                mark.setPosition(noteMark);
                mark.setPosition(noteMark + 1, QTextCursor::KeepAnchor);
                QTextCharFormat format;
                format.setProperty(RichText::FootnoteText, footnoteText.simplified());
                mark.mergeCharFormat(format);
            }
            noteMark = -1;
        }
        if (leaving == Dest::Bookmark && !bookmarkName.isEmpty() && pendingBookmarks.size() < 64) {
            flushRun();
            pendingBookmarks += bookmarkName.trimmed();
        }
        const int depth = int(groups.size());
        if (leavingPart)
            endPart();
        const ParaState inner = state.para;
        state = groups.back();
        groups.pop_back();
        if (leaving == Dest::PnText) {
            // The legacy list definition belongs to the paragraph around it.
            state.para.legacyList = inner.legacyList;
            state.para.legacyStyle = inner.legacyStyle;
            state.para.legacyStart = inner.legacyStart;
            state.para.legacyTextBefore = pnBefore;
            state.para.legacyTextAfter = pnAfter;
        }
        if (!fields.empty() && fields.back().depth == depth)
            endField(); // the closing brace of the \field group itself
    }

    void run()
    {
        while (!atEnd()) {
            const char ch = data[pos];
            if (ch == '{') {
                ++pos;
                openGroup();
                continue;
            }
            if (ch == '}') {
                ++pos;
                if (skipFallback > 0)
                    skipFallback = 0;
                const bool wasNestProps = nestPropsDepth == int(groups.size());
                closeGroup();
                if (wasNestProps) {
                    inNestTableProps = false;
                    nestPropsDepth = -1;
                }
                continue;
            }
            if (ch == '\\') {
                ++pos;
                QByteArray word;
                bool hasParam = false;
                int param = 0;
                char symbol = 0;
                if (readControl(word, hasParam, param, symbol)) {
                    if (skipFallback > 0 && !is(word, "bin")) {
                        --skipFallback;
                        continue;
                    }
                    const bool starred = pendingStar;
                    pendingStar = false;
                    if (is(word, "nesttableprops")) {
                        inNestTableProps = true;
                        nestPropsDepth = int(groups.size());
                        continue;
                    }
                    controlWord(word, hasParam, param, starred);
                    continue;
                }
                if (symbol == '\'') {
                    int value = -1;
                    if (pos + 1 < data.size()) {
                        const int hi = hexValue(data[pos]);
                        const int lo = hexValue(data[pos + 1]);
                        if (hi >= 0 && lo >= 0)
                            value = hi * 16 + lo;
                    }
                    if (value < 0) {
                        problem(QStringLiteral("Bad \\' escape"));
                        continue;
                    }
                    pos += 2;
                    if (skipFallback > 0) {
                        --skipFallback;
                        continue;
                    }
                    textByte(char(value));
                    continue;
                }
                if (skipFallback > 0) {
                    --skipFallback;
                    continue;
                }
                switch (symbol) {
                case '*':
                    pendingStar = true;
                    break;
                case '\\':
                case '{':
                case '}':
                    textByte(symbol);
                    break;
                case '~':
                    if (state.dest == Dest::Normal)
                        addChar(QChar::Nbsp);
                    else if (state.dest == Dest::Footnote)
                        footnoteText += QLatin1Char(' ');
                    break;
                case '-':
                    if (state.dest == Dest::Normal)
                        addChar(QChar::SoftHyphen);
                    break;
                case '_':
                    if (state.dest == Dest::Normal)
                        addChar(QChar(0x2011));
                    break;
                case '\n':
                case '\r':
                    if (state.dest == Dest::Normal)
                        endParagraph();
                    break;
                case '\t':
                    if (state.dest == Dest::Normal)
                        addChar(QLatin1Char('\t'));
                    break;
                default:
                    break;
                }
                continue;
            }
            if (skipFallback == 0 && (state.dest == Dest::Pict || state.dest == Dest::Normal)) {
                // Runs of plain bytes in bulk: picture hex and text.
                qsizetype end = pos;
                while (end < data.size() && data[end] != '\\' && data[end] != '{' && data[end] != '}'
                       && data[end] != '\r' && data[end] != '\n' && data[end] != '\0')
                    ++end;
                if (end > pos + 1) {
                    textBytes(data.constData() + pos, end - pos);
                    pos = end;
                    continue;
                }
            }
            ++pos;
            if (ch == '\r' || ch == '\n')
                continue;
            if (skipFallback > 0) {
                --skipFallback;
                continue;
            }
            if (ch == '\0' && state.dest != Dest::Pict)
                continue;
            textByte(ch);
        }
    }

    bool pendingStar = false;
    int nestPropsDepth = -1;

    void read(RichDocument *target)
    {
        document = target;
        qsizetype start = 0;
        while (start < data.size()
               && (data[start] == ' ' || data[start] == '\r' || data[start] == '\n' || data[start] == '\t'))
            ++start;
        if (start >= data.size())
            return; // empty input: an empty document
        if (!data.mid(start, 5).startsWith("{\\rtf")) {
            status = RtfReader::NotRtfError;
            problems += QStringLiteral("The data is not an RTF document: it does not start with {\\rtf.");
            return;
        }
        pos = start;
        auto body = std::make_unique<Output>();
        body->document = document->body();
        body->cursor = QTextCursor(document->body());
        outputs.push_back(std::move(body));
        out = outputs.back().get();
        state.chr.font = defaultFont;
        std::vector<QTextCursor> editing;
        for (int i = 0; i < RichDocument::PartCount; ++i) {
            QTextDocument *part = document->part(RichDocument::Part(i));
            part->setUndoRedoEnabled(false);
            // Inside an edit block QTextCursor skips laying out each insert.
            editing.emplace_back(part);
            editing.back().beginEditBlock();
        }
        run();
        if (!groups.empty() || untrackedDepth > 0) {
            problem(QStringLiteral("The document ends inside %1 open group(s)")
                        .arg(groups.size() + untrackedDepth));
            untrackedDepth = 0;
            while (!groups.empty())
                closeGroup();
        }
        while (outputs.size() > 1)
            endPart();
        flushRun();
        finishOutput();
        for (QTextCursor &cursor : editing)
            cursor.endEditBlock();
        for (int i = 0; i < RichDocument::PartCount; ++i)
            document->part(RichDocument::Part(i))->setUndoRedoEnabled(true);
        document->setPageSetup(setup);
    }
};

RtfReader::RtfReader(const QByteArray &rtf)
    : d(std::make_unique<Private>(rtf))
{ }

RtfReader::~RtfReader() = default;

void RtfReader::read(RichDocument *document)
{
    d->read(document);
}

RtfReader::Status RtfReader::status() const
{
    return d->status;
}

QStringList RtfReader::problems() const
{
    return d->problems;
}
