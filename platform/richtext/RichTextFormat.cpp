/*
 * Implements the helpers declared in RichTextFormat.h: symbol-font codes mapped to Unicode
 * look-alikes and back, paragraph marks, field insertion, copying a block's list membership into
 * another document, list labels and flattening a document to plain text. plainText() walks the
 * root frame through appendFrameText, which recurses into child frames and tables, and
 * appendBlockText, which asks one shared ListNumbering for each list label. The numbering keeps
 * counters per list, so it relies on that walk visiting blocks in document order. setSymbol,
 * symbolCode and checkBoxState all go through symbolCharacter, so a character counts as a symbol
 * only while its text still equals the look-alike of its stored code.
 */
#include "RichTextFormat.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <cmath>

namespace RichText {

namespace {

// One symbol-font code and the character shown for it; the tables are scanned linearly and the
// first entry with a matching code wins.
struct SymbolEntry
{
    unsigned char code;
    char16_t ch;
};

// Wingdings codes with a Unicode look-alike; the boxes first.
constexpr SymbolEntry WingdingsTable[] = {
    {168, 0x2610}, {111, 0x2610}, {254, 0x2611}, {253, 0x2612}, {120, 0x2612}, {252, 0x2713},
    {251, 0x2717}, {110, 0x25A0}, {108, 0x25CF}, {113, 0x2751}, {114, 0x2752}, {117, 0x25C6},
    {118, 0x2756}, {119, 0x2B25}, {159, 0x2022}, {161, 0x25CB}, {167, 0x25AA}, {216, 0x27A2},
    {74, 0x263A},  {75, 0x2610},  {76, 0x2639},  {232, 0x2794}, {240, 0x21E8}, {70, 0x261E},
};

// The Symbol font: Greek letters and the bullets office programs use.
constexpr char16_t SymbolGreekUpper[26] = {0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399,
                                           0x3D1, 0x39A, 0x39B, 0x39C, 0x39D, 0x39F, 0x3A0, 0x398, 0x3A1,
                                           0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396};
constexpr char16_t SymbolGreekLower[26] = {0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9,
                                           0x3D5, 0x3BA, 0x3BB, 0x3BC, 0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1,
                                           0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6};
constexpr SymbolEntry SymbolTable[] = {
    {0xB7, 0x2022}, {0xB0, 0x00B0}, {0xB1, 0x00B1}, {0xD7, 0x22C5}, {0xA8, 0x2666}, {0xA7, 0x2663},
    {0xA9, 0x2665}, {0xAA, 0x2660}, {0xAE, 0x2192}, {0xAC, 0x2190}, {0xB4, 0x00D7}, {0xB8, 0x00F7},
    {0xA3, 0x2264}, {0xB3, 0x2265}, {0xB9, 0x2260}, {0xA5, 0x221E}, {0xD6, 0x221A}, {0xE5, 0x2211},
};

// Whole-name, case-insensitive match: "wingdings" matches "Wingdings" but "Wingdings 2" does not,
// unlike the prefix test in isSymbolFontName.
bool sameName(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// A number as a list level shows it (RTF \\levelnfc).
QString formatNumber(int number, int nfc)
{
    switch (nfc) {
    case 1:
    case 2: {
        static const std::pair<int, const char *> numerals[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        QString text;
        // The greedy table has no value above 1000, so the number is clamped to 1..3999; zero or a
        // negative number shows as "i". Example: 14 takes "x", leaves 4, takes "iv", giving "xiv",
        // or "XIV" for nfc 1.
        int n = qBound(1, number, 3999);
        for (const auto &[value, letters] : numerals) {
            while (n >= value) {
                text += QLatin1String(letters);
                n -= value;
            }
        }
        return nfc == 1 ? text.toUpper() : text;
    }
    case 3:
    case 4: {
        // a..z, aa..zz as word processors count
        const int n = qMax(1, number);
        const QChar base = nfc == 4 ? QLatin1Char('a') : QLatin1Char('A');
        // Letters repeat instead of carrying: 1 gives "a", 26 gives "z", 27 gives "aa" (two copies
        // of the first letter), 28 gives "bb", 53 gives "aaa".
        return QString((n - 1) / 26 + 1, QChar(base.unicode() + (n - 1) % 26));
    }
    case 22:
        // Only 0..9 get the leading zero: 7 gives "07", while 12 and -3 are written as they are.
        return number < 10 && number >= 0 ? QLatin1Char('0') + QString::number(number)
                                          : QString::number(number);
    default:
        return QString::number(number);
    }
}

// Maps a Qt list style to its \levelnfc number; decimal is 0, and every style not listed (disc,
// circle, square and others) gives 23, which label() treats as a bullet.
int styleToFormat(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListUpperRoman:
        return 1;
    case QTextListFormat::ListLowerRoman:
        return 2;
    case QTextListFormat::ListUpperAlpha:
        return 3;
    case QTextListFormat::ListLowerAlpha:
        return 4;
    case QTextListFormat::ListDecimal:
        return 0;
    default:
        return 23;
    }
}

// Prepends the list label and a space, drops object replacement characters (field markers,
// pictures), writes line separators as newlines and non-breaking spaces as plain spaces.
void appendBlockText(QString &out, const QTextBlock &block, ListNumbering &numbering)
{
    if (block.textList()) {
        const QString label = numbering.label(block);
        if (!label.isEmpty())
            out += label + QLatin1Char(' ');
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QString text = fragment.text();
        for (QChar ch : text) {
            if (ch == QChar::ObjectReplacementCharacter)
                continue;
            if (ch == QChar::LineSeparator)
                out += QLatin1Char('\n');
            else if (ch == QChar::Nbsp)
                out += QLatin1Char(' ');
            else
                out += ch;
        }
    }
}

// Declared ahead because tables and frames recurse into each other.
void appendFrameText(QString &out, const QTextFrame *frame, bool inCell, ListNumbering &numbering);

// One output line per row, with cells separated by tabs; the blocks of a cell are joined with
// single spaces.
void appendTableText(QString &out, const QTextTable *table, ListNumbering &numbering)
{
    for (int row = 0; row < table->rows(); ++row) {
        QString line;
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            // cellAt on a position covered by a span returns the spanning cell, whose own row or
            // column differs, so merged text is written once, at its top-left position, and no tab
            // is added for the covered positions.
            if (cell.row() != row || cell.column() != column)
                continue; // covered by a merged cell
            if (column > 0)
                line += QLatin1Char('\t');
            QString cellText;
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                // A nested table or frame is flattened with inCell set, so its rows and paragraphs
                // become spaces and cannot break the row line.
                if (const QTextFrame *child = it.currentFrame()) {
                    if (!cellText.isEmpty())
                        cellText += QLatin1Char(' ');
                    QString nested;
                    appendFrameText(nested, child, true, numbering);
                    cellText += nested;
                } else {
                    QString text;
                    appendBlockText(text, it.currentBlock(), numbering);
                    if (!cellText.isEmpty() && !text.isEmpty())
                        cellText += QLatin1Char(' ');
                    cellText += text;
                }
            }
            line += cellText;
        }
        out += line + QLatin1Char('\n');
    }
}

void appendFrameText(QString &out, const QTextFrame *frame, bool inCell, ListNumbering &numbering)
{
    if (const auto *table = qobject_cast<const QTextTable *>(frame)) {
        QString text;
        appendTableText(text, table, numbering);
        // Inside a cell, the row lines of the nested table are joined with spaces.
        if (inCell)
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        out += text;
        return;
    }
    // Set right after a child frame, so the empty block Qt leaves after the last table can be
    // recognised as structural.
    bool afterTable = false;
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (const QTextFrame *child = it.currentFrame()) {
            appendFrameText(out, child, inCell, numbering);
            afterTable = true;
        } else {
            // Qt keeps an empty block before each table and after the last
            // one: they are not paragraphs.
            const QTextBlock block = it.currentBlock();
            auto next = it;
            ++next;
            const bool bare = block.length() <= 1 && !block.textList();
            // A block is skipped only when it is both bare (nothing but its separator, and not a
            // list item) and structural. Example: "A", a table, then an empty last block gives
            // "A", the table rows and nothing more, while an empty paragraph between two text
            // paragraphs stays as an empty line.
            const bool structural = (!next.atEnd() && next.currentFrame()) || (next.atEnd() && afterTable);
            afterTable = false;
            if (bare && structural)
                continue;
            appendBlockText(out, block, numbering);
            // Inside a cell, paragraphs are separated by spaces so the row stays one line.
            out += inCell ? QLatin1Char(' ') : QLatin1Char('\n');
        }
    }
}

} // namespace

int unitsToTwips(qreal units)
{
    // Rounds to the nearest twip: 10.2 units times 15 is 153 twips.
    return int(std::lround(units * 15.0));
}

bool isSymbolFontName(const QString &fontName)
{
    // Any family that starts with Wingdings counts ("Wingdings 2" too), but symbolCharacter has
    // tables only for Wingdings and Symbol; the other fonts map into the private-use area.
    return fontName.startsWith(QLatin1String("Wingdings"), Qt::CaseInsensitive)
        || sameName(fontName, "Symbol") || sameName(fontName, "Webdings") || sameName(fontName, "Marlett");
}

QChar symbolCharacter(const QString &fontName, int code)
{
    // Codes outside a byte give U+FFFD.
    if (code < 0 || code > 255)
        return QChar(0xFFFD);
    if (sameName(fontName, "Wingdings")) {
        for (const SymbolEntry &entry : WingdingsTable) {
            if (entry.code == code)
                return QChar(entry.ch);
        }
    } else if (sameName(fontName, "Symbol")) {
        // Symbol letters map by their position in the alphabet into the Greek tables; other
        // printable ASCII shows as itself.
        if (code >= 'A' && code <= 'Z')
            return QChar(SymbolGreekUpper[code - 'A']);
        if (code >= 'a' && code <= 'z')
            return QChar(SymbolGreekLower[code - 'a']);
        if (code < 0x80 && code >= 0x20)
            return QChar(code);
        for (const SymbolEntry &entry : SymbolTable) {
            if (entry.code == code)
                return QChar(entry.ch);
        }
    }
    // Unmatched codes keep the code recoverable in the private-use area: Webdings code 65 gives
    // U+F041.
    return QChar(0xF000 + code);
}

QString symbolFallbackFamily()
{
    // DejaVu Sans has the ballot boxes, the arrows and the Greek letters; the
    // font system substitutes another family that has them when it is absent.
    static const QString family = [] {
        const QStringList candidates = {QStringLiteral("DejaVu Sans"), QStringLiteral("Segoe UI Symbol"),
                                        QStringLiteral("Apple Symbols"), QStringLiteral("Noto Sans Symbols")};
        const QStringList families = QFontDatabase::families();
        for (const QString &candidate : candidates) {
            if (families.contains(candidate, Qt::CaseInsensitive))
                return candidate;
        }
        return candidates.first();
    }();
    return family;
}

// The text is not touched; the caller inserts symbolCharacter's output. The font family is
// replaced so the look-alike can be drawn, while SymbolFont keeps the original font name for
// writing the document back.
void setSymbol(QTextCharFormat &format, const QString &fontName, int code)
{
    format.setProperty(SymbolFont, fontName);
    format.setProperty(SymbolCode, code);
    format.setFontFamilies(QStringList {symbolFallbackFamily()});
}

int symbolCode(const QTextCharFormat &format, QChar ch)
{
    if (!format.hasProperty(SymbolCode))
        return -1;
    const int code = format.intProperty(SymbolCode);
    // A character typed over a symbol keeps its format, but no longer equals the look-alike, so it
    // reads as ordinary text.
    if (symbolCharacter(format.stringProperty(SymbolFont), code) != ch)
        return -1;
    return code;
}

CheckBoxState checkBoxState(const QTextCharFormat &format, QChar ch, int checkedCode)
{
    if (!sameName(format.stringProperty(SymbolFont), "Wingdings"))
        return NoCheckBox;
    const int code = symbolCode(format, ch);
    // The unchecked codes are tested first, so a checkedCode of 111 or 168 would still read as
    // unchecked.
    if (code == 111 || code == UncheckedBoxCode)
        return UncheckedBox;
    if (code == checkedCode || code == 120 || code == 253 || code == 254)
        return CheckedBox;
    return NoCheckBox;
}

QTextCharFormat insertionFormat(const QTextCharFormat &format)
{
    QTextCharFormat out = format;
    // The font families are cleared along with the symbol, so typed letters leave the fallback
    // symbol font and return to the surrounding font.
    if (out.hasProperty(SymbolCode)) {
        out.clearProperty(SymbolCode);
        out.clearProperty(SymbolFont);
        out.clearProperty(QTextFormat::FontFamilies);
    }
    // The object type and the image, picture and field properties are cleared so typed text is not
    // drawn or written as a marker or picture.
    for (int property :
         {int(FieldMarker), int(FieldInstruction), int(FieldName), int(BookmarkNames),
          int(QTextFormat::ObjectType), int(PictureFileName), int(PictureData), int(PictureType),
          int(PictureScaleX), int(PictureScaleY), int(PictureWidthTwips), int(PictureHeightTwips),
          int(QTextFormat::ImageName), int(QTextFormat::ImageWidth), int(QTextFormat::ImageHeight)})
        out.clearProperty(property);
    return out;
}

bool keepWithNext(const QTextBlockFormat &format)
{
    return format.boolProperty(KeepWithNext);
}

void setKeepWithNext(QTextBlockFormat &format, bool keep)
{
    // Clearing instead of storing false leaves the property absent, so the format compares equal
    // to one that was never marked.
    if (keep)
        format.setProperty(KeepWithNext, true);
    else
        format.clearProperty(KeepWithNext);
}

bool keepLinesTogether(const QTextBlockFormat &format)
{
    return format.boolProperty(KeepLinesTogether);
}

void setKeepLinesTogether(QTextBlockFormat &format, bool keep)
{
    if (keep)
        format.setProperty(KeepLinesTogether, true);
    else
        format.clearProperty(KeepLinesTogether);
}

void setManualPageBreak(QTextBlockFormat &format, bool on)
{
    if (on) {
        format.setProperty(ManualPageBreak, true);
        // Turning the break on ORs into the existing policy, keeping any break-after; turning it
        // off resets the policy to Auto, which also drops a break-after.
        format.setPageBreakPolicy(format.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
    } else {
        format.clearProperty(ManualPageBreak);
        format.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
    }
}

void insertField(QTextCursor &cursor, const QString &instruction, const QString &result,
                 const QString &formFieldName)
{
    // The result text and both markers start from the insertion format, so a field placed on a
    // symbol, picture or another marker does not inherit its properties.
    const QTextCharFormat text = insertionFormat(cursor.charFormat());
    QTextCharFormat start = text;
    start.setObjectType(FieldStartObject);
    start.setProperty(FieldMarker, FieldStart);
    start.setProperty(FieldInstruction, instruction);
    if (!formFieldName.isEmpty())
        start.setProperty(FieldName, formFieldName);
    QTextCharFormat end = text;
    end.setObjectType(FieldEndObject);
    end.setProperty(FieldMarker, FieldEnd);
    // The edit block makes the three insertions a single undo step.
    cursor.beginEditBlock();
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), start);
    cursor.insertText(result, text);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), end);
    // Without this the cursor would keep the end marker's format, and the next typed character
    // would become a field end.
    cursor.setCharFormat(text); // what follows is text, not a marker
    cursor.endEditBlock();
}

bool isFontInstalled(const QString &family)
{
    static const std::pair<const char *, const char *> substitutes[] = {
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    // QFontInfo reports the family the font system actually matched, which differs from the
    // request when it substituted another family.
    const QString resolved = QFontInfo(QFont(family)).family();
    if (resolved.compare(family, Qt::CaseInsensitive) == 0)
        return true;
    for (const auto &[name, substitute] : substitutes) {
        if (family.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return resolved.compare(QLatin1String(substitute), Qt::CaseInsensitive) == 0;
    }
    return false;
}

bool canDrawCheckBoxes()
{
    if (QFontDatabase::families().contains(QStringLiteral("Wingdings"), Qt::CaseInsensitive))
        return true;
    const QFontMetricsF metrics {QFont(symbolFallbackFamily())};
    // All three box glyphs are required: empty, ticked and crossed.
    return metrics.inFont(QChar(0x2610)) && metrics.inFont(QChar(0x2611)) && metrics.inFont(QChar(0x2612));
}

void copyBlockFormat(QTextCursor &cursor, const QTextBlock &source)
{
    QTextBlockFormat format = source.blockFormat();
    // The object index names a list object of the source document and would mean nothing here.
    format.clearProperty(QTextFormat::ObjectIndex);
    cursor.setBlockFormat(format);
    const QTextList *sourceList = source.textList();
    if (!sourceList)
        return;
    // The copy of the list is the list of the copy of another of its items.
    const QTextBlock block = cursor.block();
    // For each other item of the source list, looks at the block that lies at the same offset from
    // the copy as that item lies from the source; this relies on the items having been copied
    // contiguously. Example: items at 100 and 140, source 140, copy at 1000 gives a lookup at 960.
    for (int i = 0; i < sourceList->count(); ++i) {
        const QTextBlock item = sourceList->item(i);
        if (item == source)
            continue;
        const QTextBlock copy =
            block.document()->findBlock(block.position() + item.position() - source.position());
        if (QTextList *list = copy.isValid() ? copy.textList() : nullptr;
            list && list->format().properties() == sourceList->format().properties()) {
            list->add(block);
            return;
        }
    }
    // The first copied item of a list creates the list, and later items find it and join it.
    cursor.createList(sourceList->format());
}

QString ListNumbering::label(const QTextBlock &block)
{
    const QTextList *list = block.textList();
    if (!list)
        return QString();
    const QTextListFormat format = list->format();
    // The level is clamped to 0..8, the size of the counter arrays. Levels without per-level data
    // take this list's own style and start at their own level, and decimal from 1 at other levels.
    const int level = qBound(0, format.hasProperty(ListLevel) ? format.intProperty(ListLevel) : 0, 8);
    const QList<int> formats = format.property(ListLevelFormats).value<QList<int>>();
    const QList<int> starts = format.property(ListLevelStarts).value<QList<int>>();
    auto formatOf = [&](int l) {
        return l < formats.size() ? formats.at(l) : l == level ? styleToFormat(format.style()) : 0;
    };
    auto startOf = [&](int l) {
        if (l < starts.size())
            return starts.at(l);
        return l == level && format.hasProperty(ListStart) ? format.intProperty(ListStart) : 1;
    };
    const int nfc = formatOf(level);
    if (nfc == 23) {
        // A bullet of a symbol font shows as its look-alike; a plain
        // character ("o", a dash) as itself.
        const QString text = format.stringProperty(ListLevelText);
        // The last character of the level text is the bullet; the two listed codes show as a small
        // square. Document bullets keep any other printable character except the middle dot and
        // the private-use area; everything else falls back to the Qt style.
        const char16_t ch = text.isEmpty() ? 0 : text.back().unicode();
        if (ch == 0xF0A7 || ch == 0xA7)
            return QStringLiteral("\u25AA");
        if (m_bullets == DocumentBullets && ch > 0x20 && ch != 0xB7 && (ch < 0xF000 || ch > 0xF0FF))
            return QString(QChar(ch));
        switch (format.style()) {
        case QTextListFormat::ListCircle:
            return QStringLiteral("\u25E6");
        case QTextListFormat::ListSquare:
            return QStringLiteral("\u25AA");
        default:
            return QStringLiteral("\u2022");
        }
    }
    // Lists without an id (made in the editor) count on their own.
    const qint64 id = format.hasProperty(ListId) ? qint64(format.intProperty(ListId)) << 32
                                                 : qint64(reinterpret_cast<quintptr>(list) & 0x7fffffff);
    Counters &counters = m_lists[id];
    if (nfc != 23 && nfc != 255) {
        // The first item of a level takes the start number and later items add 1; clearing the
        // deeper levels restarts them. Example: levels 0,1,1,0,1 starting at 1 give 1, 1, 2, 2, 1.
        counters.value[level] = counters.counted[level] ? counters.value[level] + 1 : startOf(level);
        counters.counted[level] = true;
    }
    for (int deeper = level + 1; deeper < 9; ++deeper)
        counters.counted[deeper] = false;
    if (nfc == 255)
        return QString();
    // Without level text the label is prefix, number and suffix, where the suffix defaults to ".".
    if (!format.hasProperty(ListLevelText)) {
        const QString suffix =
            format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix() : QStringLiteral(".");
        return format.numberPrefix() + formatNumber(counters.value[level], nfc) + suffix;
    }
    const QString text = format.stringProperty(ListLevelText);
    QString label;
    for (const QChar ch : text) {
        if (ch.unicode() > 8) {
            label += ch;
            continue;
        }
        const int l = ch.unicode();
        const int number = counters.counted[l] ? counters.value[l] : startOf(l);
        label += formatNumber(number, formatOf(l) == 23 ? 0 : formatOf(l));
    }
    return label;
}

QString plainText(const QTextDocument *document)
{
    QString out;
    if (!document)
        return out;
    // A new numbering on each call restarts every count and writes bullets as the plain Unicode
    // ones.
    ListNumbering numbering(ListNumbering::PlainBullets);
    appendFrameText(out, document->rootFrame(), false, numbering);
    return out;
}

} // namespace RichText
