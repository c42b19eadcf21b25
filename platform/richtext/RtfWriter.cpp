/*
    RTF writer.

    Layout of what we write

      {\rtf1\ansi\ansicpg1252\deff0\uc1
      {\fonttbl{\f0\fnil\fcharset0 Name;}...}      f0 = the default font;
                                                    symbol fonts \fcharset2
      {\colortbl;\red..\green..\blue..;...}         index 0 = auto
      {\*\listtable{\list ... \listidN}...}         one list per list read
                                                    (its levels together) or
                                                    made in the editor,
      {\*\listoverridetable{\listoverride\listidN\listoverridecount0\lsM}}
      \paperw \paperh \margl \margr \margt \margb \deftab
      \sectd \headery \footery [\titlepg] [\pgnrestart\pgnstartN]
      {\headerf ...}{\header ...}{\footerf ...}{\footer ...}
      body
      }

    A paragraph is "\pard<paragraph words>\plain<paragraph-end character
    words> " then one group per run "{<character words> text}", ended by
    \par, \cell or \nestcell, or by \page when the next paragraph follows a
    manual page break.  Nested tables use \itapN, \nestcell and
    {\*\nesttableprops\trowd..\nestrow}.  Twips are rounded from the
    document's units (1/15 twip precision is never needed: the reader makes
    units from whole twips).
*/
#include "RtfWriter.h"

#include "Cp1252.h"
#include "RichDocument.h"
#include "RichTextFormat.h"

#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <cmath>
#include <vector>

namespace {

// Turns a RichDocument into RTF bytes. Private::write first renders the headers, footers and body
// into a separate buffer through writeFlow, which walks frames, paragraphs and tables and calls
// paragraphWords, writeRuns and writeTable. While that runs, fontIndex, colourIndex and listIndex
// collect the font, colour and list tables. Only afterwards are those tables, the page setup and
// the buffered content put together, so every table holds each entry the content refers to.
// RtfWriter::write resets all Private state before each document, so indices never carry over
// between calls.
QByteArray num(qint64 value)
{
    return QByteArray::number(value);
}

int twips(qreal units)
{
    return RichText::unitsToTwips(units);
}

void appendEscaped(QByteArray &out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each UTF-16 unit is handled on its own.
        const char16_t ch = text[i].unicode();
        switch (ch) {
        case '\\':
            out += "\\\\";
            continue;
        case '{':
            out += "\\{";
            continue;
        case '}':
            out += "\\}";
            continue;
        case '\t':
            out += "\\tab ";
            continue;
        case 0x2028:
            out += "\\line ";
            continue;
        case 0x00A0:
            out += "\\~";
            continue;
        case 0x00AD:
            out += "\\-";
            continue;
        case 0x2011:
            out += "\\_";
            continue;
        case 0xFFFC:
            continue;
        default:
            break;
        }
        if (ch < 0x20)
            continue;
        if (ch < 0x80) {
            out += char(ch);
            continue;
        }
        const int byte = Cp1252::byteFor(ch);
        if (byte >= 0) {
            static const char hex[] = "0123456789abcdef";
            out += "\\'";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += "\\u" + num(qint16(ch)) + '?';
        }
    }
}

// Solid and every style not listed fall back to a single line, \brdrs.
QByteArray borderWord(QTextFrameFormat::BorderStyle style)
{
    switch (style) {
    case QTextFrameFormat::BorderStyle_Double:
        return "\\brdrdb";
    case QTextFrameFormat::BorderStyle_Dotted:
        return "\\brdrdot";
    case QTextFrameFormat::BorderStyle_Dashed:
        return "\\brdrdash";
    default:
        return "\\brdrs";
    }
}

} // namespace

// Holds all state of one write: the font, colour and list tables that fill up while content is
// written, and the run-merging marks. RtfWriter::write replaces it with a fresh instance before
// each document.
struct RtfWriter::Private
{
    const RichDocument *document = nullptr;
    // The position in this list is the \f number. write() registers the default family first, so
    // it is always \f0, to match \deff0.
    QStringList fontKeys; // "name|charset"
    // colours[i] is written as \colortbl entry i + 1, because entry 0 is the empty "auto" entry.
    QList<QColor> colours;
    // Lists as written: the levels of one list of the reader (its ListId)
    // are one \list again; a list made in the editor is a list of its own.
    struct ListGroup
    {
        // Reader lists with a ListId get (1 << 40) + id. Other lists get the low 40 bits of their
        // address, so the two kinds do not collide for non-negative ids.
        qint64 key = 0;
        // The first list seen for the group. It stands in for levels that have no list of their
        // own.
        const QTextList *any = nullptr;
        // One slot per RTF level 0..8. The first list met at that level fills it.
        const QTextList *levels[9] = {};
    };
    QList<ListGroup> lists;
    QString defaultFamily;
    qreal defaultPointSize = 10;

    // Returns the \f index for a name and charset pair, appending it on first use. The same name
    // with charset 0 and charset 2 gives two entries.
    int fontIndex(const QString &name, int charset)
    {
        const QString key = name + QLatin1Char('|') + QString::number(charset);
        int index = int(fontKeys.indexOf(key));
        if (index < 0) {
            fontKeys.append(key);
            index = int(fontKeys.size() - 1);
        }
        return index;
    }

    // Compares colours only by their RGB value, so alpha is ignored. Returns a 1-based index for
    // \cf, \cbpat and similar words, e.g. the first colour seen returns 1.
    int colourIndex(const QColor &colour)
    {
        const QColor c = colour.toRgb();
        for (int i = 0; i < colours.size(); ++i) {
            if (colours[i].rgb() == c.rgb())
                return i + 1;
        }
        colours.append(c);
        return int(colours.size());
    }

    // One \listlevel of a list: from the list of that level when the
    // document has one, else from any list of the group.
    QByteArray listLevelWords(const ListGroup &group, int level)
    {
        // Reads the per-level number formats and start values that the reader stored, if there are
        // any. These override what the list style alone implies.
        const QTextListFormat format = (group.levels[level] ? group.levels[level] : group.any)->format();
        const QList<int> formats = format.property(RichText::ListLevelFormats).value<QList<int>>();
        const QList<int> starts = format.property(RichText::ListLevelStarts).value<QList<int>>();
        // Style default for the number format. Anything not matched below, such as disc, circle or
        // square, keeps 23, which selects the bullet branch further down. 255 selects an empty
        // label.
        int nfc = 23;
        switch (format.style()) {
        case QTextListFormat::ListDecimal:
            nfc = 0;
            break;
        case QTextListFormat::ListUpperRoman:
            nfc = 1;
            break;
        case QTextListFormat::ListLowerRoman:
            nfc = 2;
            break;
        case QTextListFormat::ListUpperAlpha:
            nfc = 3;
            break;
        case QTextListFormat::ListLowerAlpha:
            nfc = 4;
            break;
        default:
            break;
        }
        // A stored per-level format wins over the style and is clamped to 0..255.
        if (level < formats.size())
            nfc = qBound(0, formats.at(level), 255);
        int start =
            format.hasProperty(RichText::ListStart) ? qMax(0, format.intProperty(RichText::ListStart)) : 1;
        if (level < starts.size())
            start = qMax(0, starts.at(level));
        // Alignment, follow character and stored level text are only taken from a list that really
        // has this level. Levels borrowed from `any` get 0 and a generated label.
        const bool own = group.levels[level] != nullptr;
        QByteArray out = "{\\listlevel\\levelnfc" + num(nfc) + "\\levelnfcn" + num(nfc) + "\\leveljc"
            + num(own ? qBound(0, format.intProperty(RichText::ListLabelAlignment), 2) : 0) + "\\levelfollow"
            + num(own ? qBound(0, format.intProperty(RichText::ListFollow), 2) : 0) + "\\levelstartat"
            + num(nfc == 23 ? 1 : start);
        static const char hex[] = "0123456789abcdef";
        const auto byte = [&](int value) {
            out += "\\'";
            out += hex[(value >> 4) & 15];
            out += hex[value & 15];
        };
        const QString levelText = own ? format.stringProperty(RichText::ListLevelText) : QString();
        // \leveltext starts with one byte giving its length, so a bullet is \'01 plus one
        // character, and an empty label is \'00.
        if (nfc == 23 || nfc == 255) {
            // A bullet of a symbol font is written as its look-alike, a
            // plain character as itself.
            const char16_t ch = levelText.isEmpty() ? 0 : levelText.back().unicode();
            QByteArray bullet = format.style() == QTextListFormat::ListCircle ? "\\u9702 ?"
                : format.style() == QTextListFormat::ListSquare               ? "\\u9642 ?"
                                                                              : "\\u8226 ?";
            // The two codes tested here are written as the square glyph. A private-use symbol-font
            // character (0xF000..0xF0FF), 0xB7, or anything at or below a space keeps the style's
            // default bullet.
            if (ch == 0xF0A7 || ch == 0xA7)
                bullet = "\\u9642 ?";
            else if (ch > 0x20 && ch != 0xB7 && (ch < 0xF000 || ch > 0xF0FF))
                bullet = "\\u" + num(qint16(ch)) + " ?";
            if (nfc == 255)
                out += "{\\leveltext\\'00;}{\\levelnumbers;}";
            else
                out += "{\\leveltext\\'01" + bullet + ";}{\\levelnumbers;}";
        } else if (!levelText.isEmpty()) {
            // The label as read, the numbers of levels as bytes 0..8.
            out += "{\\leveltext";
            // The length byte counts characters of the stored text, capped at 255 like the loop
            // below.
            byte(int(qMin<qsizetype>(levelText.size(), 255)));
            QByteArray numbers;
            for (qsizetype k = 0; k < levelText.size() && k < 255; ++k) {
                const QChar ch = levelText.at(k);
                if (ch.unicode() <= 8) {
                    byte(ch.unicode());
                    numbers += "\\'";
                    numbers += hex[((k + 1) >> 4) & 15];
                    numbers += hex[(k + 1) & 15];
                } else {
                    appendEscaped(out, QString(ch));
                }
            }
            out += ";}{\\levelnumbers" + numbers + ";}";
        } else {
            // Generated label prefix, placeholder, suffix. For example, prefix "(", suffix ")" at
            // level 0 gives length \'03, text "(" \'00 ")", and \levelnumbers \'02. The suffix
            // defaults to "." when none was set.
            const QString prefix = format.numberPrefix();
            const QString suffix = format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix()
                                                                                     : QStringLiteral(".");
            out += "{\\leveltext";
            byte(int(qMin<qsizetype>(prefix.size() + 1 + suffix.size(), 255)));
            appendEscaped(out, prefix);
            byte(level);
            appendEscaped(out, suffix);
            out += ";}{\\levelnumbers";
            byte(int(prefix.size() + 1));
            out += ";}";
        }
        // Indents are fixed per level and do not come from the document: level 2 gets \li2160 with
        // a hanging \fi-360.
        out += "\\fi-360\\li" + num(720 * (level + 1)) + "}";
        return out;
    }

    // The RTF level is the stored ListLevel, or else Qt's 1-based indent minus one, clamped to
    // 0..8. Indent 1 gives level 0.
    static int listLevel(const QTextList *list)
    {
        const QTextListFormat format = list->format();
        return qBound(0,
                      format.hasProperty(RichText::ListLevel) ? format.intProperty(RichText::ListLevel)
                                                              : format.indent() - 1,
                      8);
    }

    // Returns the 1-based \ls number of the list's group and registers the list in its level slot.
    // writeListTable numbers its overrides the same way.
    int listIndex(const QTextList *list)
    {
        const QTextListFormat format = list->format();
        const qint64 key = format.hasProperty(RichText::ListId)
            ? (qint64(1) << 40) + format.intProperty(RichText::ListId)
            : qint64(reinterpret_cast<quintptr>(list) & 0xffffffffff);
        qsizetype index = 0;
        // Linear search. The order of first appearance decides the list numbers.
        while (index < lists.size() && lists[index].key != key)
            ++index;
        if (index == lists.size()) {
            ListGroup group;
            group.key = key;
            group.any = list;
            lists.append(group);
        }
        const QTextList *&level = lists[index].levels[listLevel(list)];
        if (!level)
            level = list;
        return int(index) + 1;
    }

    QString familyOf(const QTextCharFormat &format) const
    {
        // Falls back to the document's default family when the format names none or an empty one.
        const QStringList families = format.fontFamilies().toStringList();
        if (!families.isEmpty() && !families.first().isEmpty())
            return families.first();
        return defaultFamily;
    }

    // Builds the character words of a run. A symbolCode of 0 or more selects the format's symbol
    // font with charset 2; -1 selects the run's family with charset 0.
    QByteArray charWords(const QTextCharFormat &format, int symbolCode)
    {
        QByteArray out;
        if (symbolCode >= 0)
            out += "\\f" + num(fontIndex(format.stringProperty(RichText::SymbolFont), 2));
        else
            out += "\\f" + num(fontIndex(familyOf(format), 0));
        const qreal size =
            format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : defaultPointSize;
        // \fs counts half points, clamped to 1..3276. 10.5 pt gives \fs21, and the default 12 pt
        // gives \fs24.
        out += "\\fs" + num(qBound(qint64(1), qint64(std::llround(size * 2)), qint64(3276)));
        // Bold is written only when a weight is set explicitly. An inherited weight does not
        // count.
        if (format.fontWeight() >= QFont::DemiBold && format.hasProperty(QTextFormat::FontWeight))
            out += "\\b";
        if (format.fontItalic())
            out += "\\i";
        if (format.boolProperty(RichText::DoubleUnderline)) {
            out += "\\uldb";
        } else {
            switch (format.underlineStyle()) {
            case QTextCharFormat::NoUnderline:
                break;
            case QTextCharFormat::DotLine:
                out += "\\uld";
                break;
            case QTextCharFormat::DashUnderline:
                out += "\\uldash";
                break;
            case QTextCharFormat::WaveUnderline:
                out += "\\ulwave";
                break;
            default:
                out += "\\ul";
            }
        }
        if (format.fontStrikeOut())
            out += "\\strike";
        if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            out += "\\super";
        else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
            out += "\\sub";
        // Colours are written only when a brush is set and is not NoBrush. This keeps an unset
        // colour from becoming an entry in the colour table.
        if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
            out += "\\cf" + num(colourIndex(format.foreground().color()));
        if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
            out += "\\chcbpat" + num(colourIndex(format.background().color()));
        if (format.boolProperty(RichText::HiddenText))
            out += "\\v";
        if (format.boolProperty(RichText::ProtectedText))
            out += "\\protect";
        if (format.hasProperty(QTextFormat::FontCapitalization)) {
            if (format.fontCapitalization() == QFont::AllUppercase)
                out += "\\caps";
            else if (format.fontCapitalization() == QFont::SmallCaps)
                out += "\\scaps";
        }
        return out;
    }

    QByteArray borderWords(const QString &border)
    {
        // "style;width;#rrggbb[;space]" as the reader keeps it.
        const QStringList parts = border.split(QLatin1Char(';'));
        // The style part must already be an RTF \brdr word of at most 16 bytes, backslash
        // included. Anything else becomes \brdrs, so stored text cannot inject other control
        // words.
        QByteArray out = "\\" + parts.value(0).toLatin1();
        if (!out.startsWith("\\brdr") || out.size() > 16)
            out = "\\brdrs";
        const int width = parts.value(1).toInt();
        // Width and space are written only when positive and are capped at 1440.
        if (width > 0)
            out += "\\brdrw" + num(qMin(width, 1440));
        const QColor colour(parts.value(2));
        if (colour.isValid())
            out += "\\brdrcf" + num(colourIndex(colour));
        if (const int space = parts.value(3).toInt(); space > 0)
            out += "\\brsp" + num(qMin(space, 1440));
        return out;
    }

    // Builds "\pard ... \plain " for one paragraph. depth is the table nesting (0 outside tables).
    // pageBreakBefore tells whether a manual break must be written as \pagebb because no preceding
    // \page can carry it.
    QByteArray paragraphWords(const QTextBlock &block, int depth, bool pageBreakBefore)
    {
        const QTextBlockFormat format = block.blockFormat();
        QByteArray out = "\\pard";
        if (depth >= 1)
            out += "\\intbl";
        if (depth >= 2)
            out += "\\itap" + num(depth);
        const Qt::Alignment align = format.alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignHCenter)
            out += "\\qc";
        else if (align & Qt::AlignRight)
            out += "\\qr";
        else if (align & Qt::AlignJustify)
            out += "\\qj";
        qreal left = format.leftMargin();
        const QTextList *list = block.textList();
        // A list paragraph's left indent adds the list's indent levels times the document's indent
        // width to its own margin.
        if (list)
            left += list->format().indent() * block.document()->indentWidth();
        if (int li = twips(left))
            out += "\\li" + num(li);
        if (int ri = twips(format.rightMargin()))
            out += "\\ri" + num(ri);
        if (int fi = twips(format.textIndent()))
            out += "\\fi" + num(fi);
        if (int sb = twips(format.topMargin()))
            out += "\\sb" + num(sb);
        if (int sa = twips(format.bottomMargin()))
            out += "\\sa" + num(sa);
        // Proportional heights are percentages: \sl240 with \slmult1 is single spacing, so 150 %
        // gives \sl360. Minimum heights are written as positive twips and fixed heights as
        // negative twips.
        switch (format.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            if (format.lineHeight() != 100 && format.lineHeight() > 0)
                out += "\\sl" + num(std::llround(format.lineHeight() * 2.4)) + "\\slmult1";
            break;
        case QTextBlockFormat::MinimumHeight:
            out += "\\sl" + num(twips(format.lineHeight())) + "\\slmult0";
            break;
        case QTextBlockFormat::FixedHeight:
            out += "\\sl-" + num(twips(format.lineHeight())) + "\\slmult0";
            break;
        default:
            break;
        }
        if (RichText::keepLinesTogether(format))
            out += "\\keep";
        if (RichText::keepWithNext(format))
            out += "\\keepn";
        const bool manual = format.boolProperty(RichText::ManualPageBreak);
        // A manual break was already written as \page at the end of the previous paragraph when
        // pageBreakBefore is false. Writing \pagebb too would give two breaks.
        if ((format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) && (!manual || pageBreakBefore))
            out += "\\pagebb";
        const QList<QTextOption::Tab> tabs = format.tabPositions();
        const QList<int> leaders = format.property(RichText::TabLeaders).value<QList<int>>();
        // RTF wants the kind and leader of a tab before its \tx position. Leaders are matched to
        // tabs by index, and a missing leader means none.
        for (int i = 0; i < tabs.size(); ++i) {
            switch (tabs[i].type) {
            case QTextOption::CenterTab:
                out += "\\tqc";
                break;
            case QTextOption::RightTab:
                out += "\\tqr";
                break;
            case QTextOption::DelimiterTab:
                out += "\\tqdec";
                break;
            default:
                break;
            }
            switch (leaders.value(i)) {
            case RichText::DotLeader:
                out += "\\tldot";
                break;
            case RichText::HyphenLeader:
                out += "\\tlhyph";
                break;
            case RichText::UnderlineLeader:
                out += "\\tlul";
                break;
            case RichText::ThickLeader:
                out += "\\tlth";
                break;
            case RichText::EqualLeader:
                out += "\\tleq";
                break;
            default:
                break;
            }
            out += "\\tx" + num(twips(tabs[i].position));
        }
        const std::pair<int, const char *> sides[] = {{RichText::BorderTop, "\\brdrt"},
                                                      {RichText::BorderBottom, "\\brdrb"},
                                                      {RichText::BorderLeft, "\\brdrl"},
                                                      {RichText::BorderRight, "\\brdrr"}};
        // Each side is written only when the reader stored a border string for it.
        for (const auto &[property, word] : sides) {
            if (format.hasProperty(property))
                out += word + borderWords(format.stringProperty(property));
        }
        if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
            out += "\\cbpat" + num(colourIndex(format.background().color()));
        // \ls and \ilvl register the list while the paragraph is written, so writeListTable must
        // run after the content.
        if (list) {
            out += "\\ls" + num(listIndex(list));
            out += "\\ilvl" + num(listLevel(list));
        }
        // \plain resets character formatting before the runs. The space ends the last control
        // word.
        out += "\\plain ";
        return out;
    }

    // Appends one {\pict ...} group. It writes nothing when there is no data, when the type is
    // unknown, or when no blip word can be found.
    void writePicture(QByteArray &out, const QTextImageFormat &format)
    {
        QByteArray data = format.property(RichText::PictureData).toByteArray();
        int type = format.intProperty(RichText::PictureType);
        if (data.isEmpty())
            return;
        QByteArray blip;
        switch (type) {
        case RichText::PngPicture:
            blip = "\\pngblip";
            break;
        case RichText::JpegPicture:
            blip = "\\jpegblip";
            break;
        case RichText::EmfPicture:
            blip = "\\emfblip";
            break;
        case RichText::WmfPicture:
            blip = "\\wmetafil8";
            break;
        case RichText::BmpPicture:
            // Strips the 14-byte BMP file header, because \dibitmap0 expects the bitmap data
            // without it.
            if (data.startsWith("BM") && data.size() > 14)
                data = data.mid(14);
            blip = "\\dibitmap0";
            break;
        case RichText::OtherPicture:
            break;
        default:
            return;
        }
        const QByteArray kept = format.property(RichText::PictureBlipWords).toByteArray();
        // Blip words kept from reading replace the type's word only if they start with a control
        // word and contain no braces. This means they can neither open nor close groups.
        if (!kept.isEmpty() && kept.startsWith('\\') && !kept.contains('{') && !kept.contains('}'))
            blip = kept;
        if (blip.isEmpty())
            return;
        int goalw = format.intProperty(RichText::PictureWidthTwips);
        int goalh = format.intProperty(RichText::PictureHeightTwips);
        int sx =
            format.hasProperty(RichText::PictureScaleX) ? format.intProperty(RichText::PictureScaleX) : 100;
        int sy =
            format.hasProperty(RichText::PictureScaleY) ? format.intProperty(RichText::PictureScaleY) : 100;
        // Without a stored goal size in twips, the displayed size is used and the scale is reset
        // to 100 %.
        if (goalw <= 0 || goalh <= 0) {
            goalw = twips(format.width());
            goalh = twips(format.height());
            sx = sy = 100;
        }
        const bool metafile = type == RichText::EmfPicture || type == RichText::WmfPicture;
        // Metafiles give \picw in hundredths of a millimetre (1440 twips gives 2540). Other
        // pictures use 15 twips per pixel (1440 twips gives 96).
        const qint64 picw = metafile ? qint64(goalw) * 2540 / 1440 : goalw / 15;
        const qint64 pich = metafile ? qint64(goalh) * 2540 / 1440 : goalh / 15;
        out += "{\\pict" + blip + "\\picw" + num(picw) + "\\pich" + num(pich);
        if (goalw > 0 && goalh > 0)
            out += "\\picwgoal" + num(goalw) + "\\pichgoal" + num(goalh) + "\\picscalex" + num(sx)
                + "\\picscaley" + num(sy);
        out += '\n';
        static const char hex[] = "0123456789abcdef";
        // Hex data, wrapped after every 64 bytes (128 digits) to keep lines short.
        for (qsizetype i = 0; i < data.size(); ++i) {
            const quint8 b = quint8(data[i]);
            out += hex[b >> 4];
            out += hex[b & 15];
            if (i % 64 == 63)
                out += '\n';
        }
        out += "}";
    }

    // Quotes a field argument, escaping backslashes and quotes. The caller still RTF-escapes the
    // result, so one backslash in the text ends up as four in the file.
    static QString fieldQuoted(const QString &text)
    {
        QString out = text;
        out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        out.replace(QLatin1Char('"'), QLatin1String("\\\""));
        return QLatin1Char('"') + out + QLatin1Char('"');
    }

    // Leaves both the {\field group and the {\fldrslt group open. The matching "}}" comes from
    // writeRuns when the field's end marker or the paragraph's end is reached. A named field is
    // written as a text form field, and its instruction is not used.
    void openField(QByteArray &out, const QString &instruction, const QString &name)
    {
        out += "{\\field{\\*\\fldinst ";
        if (!name.isEmpty()) {
            out += "FORMTEXT {\\*\\formfield{\\fftype0{\\*\\ffname ";
            appendEscaped(out, name);
            out += "}}}";
        } else {
            appendEscaped(out, instruction);
        }
        out += "}{\\fldrslt ";
    }

    // Where the last plain run ended and how it started, so that runs
    // split by something not written (a picture without data) merge.
    qsizetype lastRunEnd = -1;
    // Compared against the words of the next run. An equal run that starts exactly at lastRunEnd
    // reopens the previous group instead of starting a new one.
    QByteArray lastRunWords;

    // Plain text of one format; symbol characters one by one with their code.
    void writeText(QByteArray &out, const QString &text, const QTextCharFormat &format)
    {
        // Splits text at symbol-font characters. The loop runs one past the end so the last plain
        // stretch is flushed when i == text.size().
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            const int code = i < text.size() ? RichText::symbolCode(format, text[i]) : -1;
            if (i < text.size() && code < 0)
                continue;
            if (i > start) {
                const QByteArray words = '{' + charWords(format, -1) + ' ';
                // For example, "{\f0\fs24 ab}" followed by "cd" with the same words becomes
                // "{\f0\fs24 abcd}". This only works while nothing else has been appended since.
                if (out.size() == lastRunEnd && words == lastRunWords) {
                    out.chop(1); // continue the run written just before
                } else {
                    out += words;
                    lastRunWords = words;
                }
                appendEscaped(out, QStringView(text).mid(start, i - start));
                out += '}';
                lastRunEnd = out.size();
            }
            if (i < text.size()) {
                static const char hex[] = "0123456789abcdef";
                // A symbol character is its own group in the symbol font, written as two hex
                // digits, which covers codes 0..255.
                out += '{' + charWords(format, code) + "\\'" + hex[code >> 4] + hex[code & 15] + '}';
            }
            start = i + 1;
        }
    }

    // The runs of one paragraph.
    void writeRuns(QByteArray &out, const QTextBlock &block)
    {
        // linkOpen, linkTarget and openFields track the groups still open in this paragraph.
        // Everything is closed before the paragraph ends, so groups never span a paragraph mark.
        bool linkOpen = false;
        QString linkTarget;
        int openFields = 0;
        const auto closeLink = [&] {
            if (linkOpen)
                out += "}}";
            linkOpen = false;
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString text = fragment.text();
            const int marker = format.intProperty(RichText::FieldMarker);
            const QStringList bookmarks = format.property(RichText::BookmarkNames).toStringList();
            // Field start and end markers close any open link first, so link and field groups do
            // not interleave.
            if (marker == RichText::FieldStart || marker == RichText::FieldEnd) {
                closeLink();
                for (const QString &name : bookmarks)
                    writeBookmark(out, name);
                for (int i = 0; i < text.size(); ++i) {
                    if (text[i] != QChar::ObjectReplacementCharacter) {
                        // Text typed with a marker's format is text.
                        writeText(out, QString(text[i]), RichText::insertionFormat(format));
                        continue;
                    }
                    if (marker == RichText::FieldStart) {
                        openField(out, format.stringProperty(RichText::FieldInstruction),
                                  format.stringProperty(RichText::FieldName));
                        ++openFields;
                    } else if (openFields > 0) {
                        out += "}}";
                        --openFields;
                    }
                }
                continue;
            }
            const bool linked = format.boolProperty(RichText::LinkedText);
            const QString target = format.stringProperty(RichText::LinkTarget);
            // Consecutive fragments with the same target share one HYPERLINK field. A link ends
            // when a fragment is not linked or points elsewhere.
            if (linkOpen && (!linked || target != linkTarget))
                closeLink();
            for (const QString &name : bookmarks)
                writeBookmark(out, name);
            if (linked && !linkOpen) {
                out += "{\\field{\\*\\fldinst HYPERLINK ";
                // A target starting with '#' names a bookmark in this document and is written with
                // the \l switch.
                if (target.startsWith(QLatin1Char('#')))
                    appendEscaped(out, QString(QLatin1String("\\l ") + fieldQuoted(target.mid(1))));
                else
                    appendEscaped(out, fieldQuoted(target));
                out += "}{\\fldrslt ";
                linkOpen = true;
                linkTarget = target;
            }
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                const QString stored = image.stringProperty(RichText::PictureFileName);
                for (int i = 0; i < text.size(); ++i) {
                    if (text[i] != QChar::ObjectReplacementCharacter) {
                        writeText(out, QString(text[i]), RichText::insertionFormat(format));
                        continue;
                    }
                    // A picture with a stored file name is wrapped in an INCLUDEPICTURE field,
                    // with the picture data as the field result.
                    if (!stored.isEmpty()) {
                        out += "{\\field{\\*\\fldinst INCLUDEPICTURE ";
                        appendEscaped(out, QString(fieldQuoted(stored) + QLatin1String(" \\d")));
                        out += "}{\\fldrslt ";
                        writePicture(out, image);
                        out += "}}";
                    } else {
                        writePicture(out, image);
                    }
                }
                continue;
            }
            if (format.hasProperty(RichText::FootnoteText)) {
                // The mark is the note's number, \chftn; the note follows it
                // with its own number (its first character) as \chftn too.
                QString note = format.stringProperty(RichText::FootnoteText);
                // A leading digit is dropped because \chftn already writes the note's number. For
                // example, "3Text" becomes "Text". The fragment's own text is not written; the
                // mark replaces it.
                if (!note.isEmpty() && note.front().isDigit())
                    note.remove(0, 1);
                out += "{\\super\\chftn}{\\footnote\\pard\\plain {\\super\\chftn}";
                appendEscaped(out, note);
                out += '}';
                continue;
            }
            writeText(out, text, format);
        }
        closeLink();
        // Closes fields whose end marker did not come in this paragraph.
        while (openFields-- > 0)
            out += "}}";
        // Block bookmarks sit after the last run of the paragraph.
        for (const QString &name : block.blockFormat().property(RichText::BlockBookmarks).toStringList())
            writeBookmark(out, name);
    }

    // Writes a bookmark as an empty start and end pair at the current position.
    void writeBookmark(QByteArray &out, const QString &name)
    {
        out += "{\\*\\bkmkstart ";
        appendEscaped(out, name);
        out += "}{\\*\\bkmkend ";
        appendEscaped(out, name);
        out += '}';
    }

    // Writes the content of a frame (the root frame or a table cell).
    // cellEnd is "" for the root frame, "\\cell" or "\\nestcell" in a cell.
    void writeFlow(QByteArray &out, QTextFrame::iterator begin, QTextFrame::iterator end, int depth,
                   const QByteArray &cellEnd)
    {
        struct Item
        {
            QTextBlock block;
            QTextTable *table = nullptr;
        };
        // All items are collected first so each paragraph can look at its neighbours: whether a
        // table comes next, and whether the next paragraph starts with a manual break. Frames that
        // are not tables are written through at once with the same depth and no cell end.
        std::vector<Item> items;
        for (auto it = begin; it != end; ++it) {
            if (QTextFrame *frame = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(frame))
                    items.push_back(Item {QTextBlock(), table});
                else
                    writeFlow(out, frame->begin(), frame->end(), depth,
                              QByteArray()); // plain frames: their text
            } else {
                items.push_back(Item {it.currentBlock(), nullptr});
            }
        }
        // A block of length 1 holds only its separator, so it is empty. List paragraphs and blocks
        // carrying bookmarks never count as bare.
        const auto isBareBlock = [](const QTextBlock &block) {
            return block.length() <= 1 && !block.textList()
                && !block.blockFormat().hasProperty(RichText::BlockBookmarks);
        };
        for (size_t i = 0; i < items.size(); ++i) {
            const Item &item = items[i];
            if (item.table) {
                // A table's cells are one nesting level deeper than this flow.
                writeTable(out, item.table, depth + 1);
                continue;
            }
            const bool last = i + 1 == items.size();
            // Qt keeps an empty block before every table and after the last
            // one; they are not paragraphs of the document.
            if (!last && items[i + 1].table && isBareBlock(item.block))
                continue;
            // The empty block after a table is skipped only at the end of a top-level flow. In a
            // cell the last paragraph must stay, because it carries \cell.
            if (last && cellEnd.isEmpty() && i > 0 && items[i - 1].table && isBareBlock(item.block))
                continue;
            // Manual page breaks become \page only at top level and only between two paragraphs.
            // In cells, in the first paragraph and after a table, pageBreakBefore asks
            // paragraphWords for \pagebb instead.
            const bool manualNext = depth == 0 && !last && !items[i + 1].table
                && items[i + 1].block.blockFormat().boolProperty(RichText::ManualPageBreak);
            const bool pageBreakBefore = depth > 0 || i == 0 || items[i - 1].table;
            out += paragraphWords(item.block, depth, pageBreakBefore);
            writeRuns(out, item.block);
            // The paragraph mark's font (the height of an empty paragraph).
            out += "\\plain" + charWords(item.block.charFormat(), -1) + ' ';
            if (last && !cellEnd.isEmpty())
                out += cellEnd;
            else if (manualNext)
                out += "\\page";
            else
                out += "\\par";
            out += '\n';
        }
        // A cell with no content still needs one paragraph with its cell end, or the row would
        // have too few cells.
        if (items.empty() && !cellEnd.isEmpty())
            out +=
                "\\pard\\intbl" + (depth >= 2 ? "\\itap" + num(depth) : QByteArray()) + ' ' + cellEnd + '\n';
    }

    // Builds the \trowd definition of one row. edges holds the right edge of every column in
    // twips, and gap is the \trgaph half space between cells.
    QByteArray rowDefinition(QTextTable *table, int row, const std::vector<int> &edges, int gap)
    {
        const QTextTableFormat format = table->format();
        QByteArray out = "\\trowd\\trgaph" + num(gap);
        const int left = twips(format.leftMargin());
        if (left != 0)
            out += "\\trleft" + num(left);
        // The row height comes from the first cell in this row that starts here and has a stored
        // height. Cells that span down from above are skipped.
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(row, c);
            if (cell.row() == row && cell.format().hasProperty(RichText::RowHeight)) {
                out += "\\trrh" + num(cell.format().intProperty(RichText::RowHeight));
                break;
            }
        }
        // Padding other than the half gap beside the text and none above
        // and below, as the row's first cell has it.
        if (const QTextTableCell first = table->cellAt(row, 0); first.isValid()) {
            const QTextTableCellFormat cell = first.format().toTableCellFormat();
            const std::pair<const char *, int> sides[] = {
                {"t", cell.hasProperty(QTextFormat::TableCellTopPadding) ? twips(cell.topPadding()) : 0},
                {"l", cell.hasProperty(QTextFormat::TableCellLeftPadding) ? twips(cell.leftPadding()) : gap},
                {"b",
                 cell.hasProperty(QTextFormat::TableCellBottomPadding) ? twips(cell.bottomPadding()) : 0},
                {"r",
                 cell.hasProperty(QTextFormat::TableCellRightPadding) ? twips(cell.rightPadding()) : gap}};
            for (const auto &[side, value] : sides) {
                const int usual = side[0] == 'l' || side[0] == 'r' ? gap : 0;
                // Padding words are written only when they differ from the defaults assumed here:
                // gap on the left and right, zero at the top and bottom.
                if (value != usual && value >= 0)
                    out += QByteArray("\\trpadd") + side + num(value) + "\\trpaddf" + side + '3';
            }
        }
        if (format.alignment() & Qt::AlignHCenter)
            out += "\\trqc";
        else if (format.alignment() & Qt::AlignRight)
            out += "\\trqr";
        if (format.boolProperty(RichText::TableMayNotSplit))
            out += "\\trkeep";
        for (int column = 0; column < table->columns();) {
            const QTextTableCell cell = table->cellAt(row, column);
            const int span = qMax(1, cell.columnSpan());
            const QTextTableCellFormat cf = cell.format().toTableCellFormat();
            // A cell covered by one from an earlier row gets \clvmrg, and a cell that starts a
            // vertical span gets \clvmgf.
            if (cell.row() < row)
                out += "\\clvmrg";
            else if (cell.rowSpan() > 1)
                out += "\\clvmgf";
            if (cf.verticalAlignment() == QTextCharFormat::AlignMiddle)
                out += "\\clvertalc";
            else if (cf.verticalAlignment() == QTextCharFormat::AlignBottom)
                out += "\\clvertalb";
            const struct
            {
                const char *word;
                qreal width;
                QTextFrameFormat::BorderStyle style;
                QBrush brush;
            } sides[] = {
                {"\\clbrdrt", cf.topBorder(), cf.topBorderStyle(), cf.topBorderBrush()},
                {"\\clbrdrl", cf.leftBorder(), cf.leftBorderStyle(), cf.leftBorderBrush()},
                {"\\clbrdrb", cf.bottomBorder(), cf.bottomBorderStyle(), cf.bottomBorderBrush()},
                {"\\clbrdrr", cf.rightBorder(), cf.rightBorderStyle(), cf.rightBorderBrush()},
            };
            for (const auto &side : sides) {
                // Sides with no width or no style are skipped. Widths are clamped to 1..1440
                // twips.
                if (side.width <= 0 || side.style == QTextFrameFormat::BorderStyle_None)
                    continue;
                out +=
                    side.word + borderWord(side.style) + "\\brdrw" + num(qBound(1, twips(side.width), 1440));
                if (side.brush.style() != Qt::NoBrush)
                    out += "\\brdrcf" + num(colourIndex(side.brush.color()));
            }
            if (cf.hasProperty(QTextFormat::BackgroundBrush) && cf.background().style() != Qt::NoBrush)
                out += "\\clcbpat" + num(colourIndex(cf.background().color()));
            // A horizontal span becomes one cell whose \cellx is the right edge of its last
            // column, clamped to the table.
            const int lastColumn = qMin(column + span, table->columns()) - 1;
            out += "\\cellx" + num(edges[lastColumn]);
            column += span;
        }
        return out;
    }

    // Writes every row of a table at the given nesting depth: 1 for top level, 2 or more for
    // nested tables.
    void writeTable(QByteArray &out, QTextTable *table, int depth)
    {
        const QTextTableFormat format = table->format();
        const int gap = twips(format.cellPadding());
        // Right edges of the columns.
        std::vector<int> edges;
        const QList<QTextLength> widths = format.columnWidthConstraints();
        const int textWidth = document->pageSetup().textWidth();
        // Fixed widths are converted to twips, and percentages are taken of the page's text width.
        // The remaining columns share what is left equally, with at least 360 each. For example,
        // with a text width of 9000, one fixed 1440 column and two variable columns, each variable
        // column gets 3780.
        int fixed = 0, variable = 0;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextLength length = widths.value(c);
            if (length.type() == QTextLength::FixedLength)
                fixed += twips(length.rawValue());
            else if (length.type() == QTextLength::PercentageLength)
                fixed += int(textWidth * length.rawValue() / 100);
            else
                ++variable;
        }
        const int share = variable > 0 ? qMax(360, (textWidth - fixed) / variable) : 0;
        int edge = twips(format.leftMargin());
        for (int c = 0; c < table->columns(); ++c) {
            const QTextLength length = widths.value(c);
            int width = share;
            if (length.type() == QTextLength::FixedLength)
                width = twips(length.rawValue());
            else if (length.type() == QTextLength::PercentageLength)
                width = int(textWidth * length.rawValue() / 100);
            // Every column is at least 15 wide, so edges always increase. They start at the
            // table's left margin.
            edge += qMax(15, width);
            edges.push_back(edge);
        }
        const QByteArray cellEnd = depth >= 2 ? "\\nestcell" : "\\cell";
        for (int row = 0; row < table->rows(); ++row) {
            const QByteArray definition = rowDefinition(table, row, edges, gap);
            // A top-level row writes its definition both before and after its cells. A nested row
            // writes it only after them, inside \nesttableprops, followed by a \nonesttables
            // paragraph for readers that ignore nesting.
            if (depth == 1)
                out += definition + '\n';
            for (int column = 0; column < table->columns();) {
                const QTextTableCell cell = table->cellAt(row, column);
                // A cell covered from above is written as an empty paragraph with the cell end, so
                // the count of cells still matches the row definition.
                if (cell.row() < row) {
                    out += "\\pard\\intbl" + (depth >= 2 ? "\\itap" + num(depth) : QByteArray()) + ' '
                        + cellEnd + '\n';
                } else {
                    writeFlow(out, cell.begin(), cell.end(), depth, cellEnd);
                }
                // Spanned columns are skipped, so each cell is written once per row.
                column += qMax(1, cell.columnSpan());
            }
            if (depth == 1)
                out += definition + "\\row\n";
            else
                out += "{\\*\\nesttableprops" + definition + "\\nestrow}{\\nonesttables\\par}\n";
        }
    }

    // Writes one \list per group with all nine levels, and one \listoverride per list. The list id
    // 1000 + i + 1 and \ls i + 1 follow the 1-based order that listIndex returns.
    void writeListTable(QByteArray &out)
    {
        if (lists.isEmpty())
            return;
        out += "{\\*\\listtable\n";
        for (int i = 0; i < lists.size(); ++i) {
            out += "{\\list\\listtemplateid" + num(1000 + i + 1) + "\\listsimple0";
            for (int level = 0; level < 9; ++level)
                out += listLevelWords(lists[i], level);
            out += "\\listid" + num(1000 + i + 1) + "}\n";
        }
        out += "}\n{\\*\\listoverridetable\n";
        for (int i = 0; i < lists.size(); ++i)
            out += "{\\listoverride\\listid" + num(1000 + i + 1) + "\\listoverridecount0\\ls" + num(i + 1)
                + "}\n";
        out += "}\n";
    }

    QByteArray write(const RichDocument &doc)
    {
        // Defaults are set before any content is written, because charWords falls back to them.
        // The default family is registered first so it gets \f0.
        document = &doc;
        const QFont font = doc.defaultFont();
        defaultFamily = font.family().isEmpty() ? QStringLiteral("Times New Roman") : font.family();
        defaultPointSize = font.pointSizeF() > 0 ? font.pointSizeF() : 12;
        fontIndex(defaultFamily, 0);

        // Header and footer parts come before the body, in this order. Empty parts are left out.
        const std::pair<RichDocument::Part, const char *> parts[] = {
            {RichDocument::FirstPageHeader, "{\\headerf\n"},
            {RichDocument::Header, "{\\header\n"},
            {RichDocument::FirstPageFooter, "{\\footerf\n"},
            {RichDocument::Footer, "{\\footer\n"},
        };
        // Content goes into its own buffer. The font, colour and list tables are complete only
        // after it is written, and they must come before it in the file.
        QByteArray content;
        for (const auto &[part, word] : parts) {
            if (doc.isPartEmpty(part))
                continue;
            content += word;
            QTextFrame *root = doc.part(part)->rootFrame();
            writeFlow(content, root->begin(), root->end(), 0, QByteArray());
            content += "}\n";
        }
        QTextFrame *root = doc.body()->rootFrame();
        writeFlow(content, root->begin(), root->end(), 0, QByteArray());

        const RichPageSetup setup = doc.pageSetup();
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        for (int i = 0; i < fontKeys.size(); ++i) {
            // Splits at the last '|' so font names that contain '|' survive. ';' is removed from
            // the name because it ends the font entry.
            const qsizetype bar = fontKeys[i].lastIndexOf(QLatin1Char('|'));
            out += "{\\f" + num(i) + "\\fnil\\fcharset" + fontKeys[i].mid(bar + 1).toLatin1() + ' ';
            QString name = fontKeys[i].left(bar);
            name.remove(QLatin1Char(';'));
            appendEscaped(out, name);
            out += ";}";
        }
        // The leading ';' is colour entry 0, auto, which is why colourIndex counts from 1.
        out += "}\n{\\colortbl;";
        for (const QColor &c : std::as_const(colours))
            out += "\\red" + num(c.red()) + "\\green" + num(c.green()) + "\\blue" + num(c.blue()) + ';';
        out += "}\n";
        writeListTable(out);
        out += "\\paperw" + num(setup.paperWidth) + "\\paperh" + num(setup.paperHeight) + "\\margl"
            + num(setup.marginLeft) + "\\margr" + num(setup.marginRight) + "\\margt" + num(setup.marginTop)
            + "\\margb" + num(setup.marginBottom) + "\\deftab" + num(setup.defaultTabStop);
        if (setup.landscape)
            out += "\\landscape";
        out += "\n\\sectd\\headery" + num(setup.headerDistance) + "\\footery" + num(setup.footerDistance);
        if (setup.titlePage)
            out += "\\titlepg";
        // An offset of 0 writes no restart. An offset of 4 writes \pgnstarts5.
        if (setup.pageNumberOffset != 0)
            out += "\\pgnrestart\\pgnstarts" + num(setup.pageNumberOffset + 1);
        out += '\n';
        out += content;
        out += "}\n";
        return out;
    }
};

RtfWriter::RtfWriter()
    : d(std::make_unique<Private>())
{ }

RtfWriter::~RtfWriter() = default;

// Replacing Private clears the tables, the list groups and the run-merge marks, so each document's
// output depends only on that document.
QByteArray RtfWriter::write(const RichDocument &document)
{
    *d = Private();
    return d->write(document);
}
