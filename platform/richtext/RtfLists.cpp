/*
    RTF reader: list numbering.

    Format notes

      \listtable      \list{\listlevel\levelnfcN\levelstartatN\levelfollowN
                      \leveljcN{\leveltext..}}\listidN;  \listoverridetable maps \lsN
                      to a \listid.  \leveltext: a length byte, then the
                      label with bytes 0..8 standing for the numbers of levels
                      1..9 ("\'03\'00.\'01" is "1.1")
      \pn            the older form: {\pn\pnlvlbody\pndec\pnstartN
                      {\pntxtb before}{\pntxta after}}, \pnlvlblt for bullets
*/
#include "RtfReader_p.h"

#include <QTextList>

// Builds the Qt list format for a paragraph and sets key to tell which list it continues. For \ls
// lists the key is the override number shifted left 8 bits with the level in the low bits (\ls3 at
// level 1 gives 769). For \pn lists it is the negated legacy kind and style, so it is never
// positive and never meets an \ls key.
QTextListFormat RtfReader::Private::listFormatFor(const ParaState &p, qint64 &key) const
{
    QTextListFormat format;
    // Defaults: nfc 23 falls to the bullet case of the style switch below, and numbering starts at
    // 1.
    int nfc = 23;
    int start = 1;
    QString text;
    // Levels are clamped to the nine RTF levels, 0..8.
    int level = qBound(0, p.listLevel, 8);
    QList<int> formats, starts;
    if (p.listOverride > 0) {
        key = (qint64(p.listOverride) << 8) | level;
        const auto over = listOverrides.find(p.listOverride);
        // An \ls with no override entry is taken to be a list id itself.
        const int listId = over == listOverrides.end() ? p.listOverride : over->second;
        const auto def = listDefs.find(listId);
        // A missing definition or level keeps the defaults, which end as a disc bullet.
        if (def != listDefs.end() && level < int(def->second.levels.size())) {
            nfc = def->second.levels[level].nfc;
            start = def->second.levels[level].start;
            text = def->second.levels[level].text;
            // The formats and starts of all levels are stored on the format, not only this
            // level's.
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
        // Legacy \pn lists have one level only.
        level = 0;
        key = -(qint64(p.legacyList) << 8 | p.legacyStyle);
        nfc = p.legacyList == LegacyList::Bullet ? 23 : p.legacyStyle;
        start = p.legacyStart;
        formats = {nfc};
        starts = {start};
        format.setProperty(RichText::ListId, int(key));
        // The text is built in \leveltext form: a first character stands for the length byte and
        // is dropped below. Numbered lists put placeholder 0 between the before and after text, so
        // before "(" and after ")" give prefix "(" and suffix ")".
        if (p.legacyList == LegacyList::Bullet)
            text = QChar(1) + (p.legacyTextBefore.isEmpty() ? QString(QChar(0x2022)) : p.legacyTextBefore);
        else
            text = QChar(3) + p.legacyTextBefore + QChar(0) + p.legacyTextAfter;
    }
    format.setProperty(RichText::ListLevel, level);
    if (!formats.isEmpty()) {
        format.setProperty(RichText::ListLevelFormats, QVariant::fromValue(formats));
        format.setProperty(RichText::ListLevelStarts, QVariant::fromValue(starts));
    }
    // Drops the length character; a text of length one adds no property.
    if (text.size() > 1)
        format.setProperty(RichText::ListLevelText, text.mid(1));
    // Example: a decimal level whose text is just "-" holds no character 0..8, so it is shown as a
    // bullet.
    if (nfc <= 4 && !text.isEmpty()) {
        // A numbered level whose text has no number shows that text.
        bool placeholder = false;
        // Starts at 1 to skip the length character.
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
    // Reached for nfc 23 and for any value this switch does not name.
    default: {
        // A bullet: the shape follows the character.
        const QChar bullet = text.isEmpty() ? QChar(0x2022) : text.back();
        // The last character of the text picks the shape; any other character keeps the disc.
        if (bullet == QLatin1Char('o') || bullet.unicode() == 0x25E6 || bullet.unicode() == 0x25CB)
            style = QTextListFormat::ListCircle;
        else if (bullet.unicode() == 0x25AA || bullet.unicode() == 0x25A0 || bullet.unicode() == 0xA7
                 || bullet.unicode() == 0xF0A7)
            style = QTextListFormat::ListSquare;
        break;
    }
    }
    format.setStyle(style);
    // Indent counts from 1, so level 0 is one step in.
    format.setIndent(level + 1);
    if (nfc <= 4) {
        format.setProperty(RichText::ListStart, start);
        // Text around the number: everything after the last level
        // placeholder (characters 0..8) is the suffix.
        // The first character of \leveltext is its length.
        int last = -1, first = -1;
        // Example: the text \'03\'00.\'01 (for "1.1") gives first 1 and last 3, so both prefix and
        // suffix are empty.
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
            // Reached only when the text is empty, since a non-empty text without a placeholder
            // became a bullet above.
            format.setNumberSuffix(QStringLiteral("."));
        }
    }
    return format;
}

void RtfReader::Private::addLevelChar(QChar ch, LevelChar kind)
{
    currentLevel.text += ch;
    if (kind == LevelChar::Unicode)
        skipFallback = state.uc;
}

// The words of \listtable and \listoverridetable, by the group they are in.
void RtfReader::Private::listTableWord(const ControlWord &w)
{
    // The destination tells which table group the word belongs to; each \list, \listlevel or
    // \listoverride resets its pending entry.
    switch (state.dest) {
    case Destination::ListTable:
        if (is(w.name, "list")) {
            currentList = ListDef();
            currentListId = 0;
            state.dest = Destination::List;
        } else if (w.starred) {
            state.dest = Destination::Skip;
        }
        return;
    case Destination::List:
        if (is(w.name, "listlevel")) {
            currentLevel = ListLevelDef();
            state.dest = Destination::ListLevel;
        } else if (is(w.name, "listid")) {
            currentListId = w.param;
        } else if (w.starred || is(w.name, "listname")) {
            state.dest = Destination::Skip;
        }
        return;
    case Destination::ListLevel:
        // \levelnfcn and \leveljcn are read like the plain forms; checked bounds the start to
        // 0..32767 and alignment and follow to 0..2.
        if (is(w.name, "levelnfc") || is(w.name, "levelnfcn"))
            currentLevel.nfc = w.param;
        else if (is(w.name, "levelstartat"))
            currentLevel.start = checked(w.name, 0, w.param, 32767);
        else if (is(w.name, "leveljc") || is(w.name, "leveljcn"))
            currentLevel.align = checked(w.name, 0, w.param, 2);
        else if (is(w.name, "levelfollow"))
            currentLevel.follow = checked(w.name, 0, w.param, 2);
        else if (is(w.name, "leveltext"))
            state.dest = Destination::LevelText;
        else if (w.starred || is(w.name, "levelnumbers"))
            state.dest = Destination::Skip;
        return;
    case Destination::LevelText:
        if (is(w.name, "u"))
            addLevelChar(QChar(ushort(w.param < 0 ? w.param + 65536 : w.param)), LevelChar::Unicode);
        return;
    case Destination::ListOverrideTable:
        if (is(w.name, "listoverride")) {
            // Both are reset so an override without \listid or \ls leaves 0 rather than the
            // previous entry's value.
            currentOverrideList = 0;
            currentOverrideLs = 0;
            state.dest = Destination::ListOverride;
        }
        return;
    case Destination::ListOverride:
        if (is(w.name, "listid"))
            currentOverrideList = w.param;
        else if (is(w.name, "ls"))
            currentOverrideLs = w.param;
        else if (is(w.name, "lfolevel") || w.starred)
            state.dest = Destination::Skip;
        return;
    default:
        return;
    }
}

// Both texts are cleared so a \pn group never inherits the previous group's before and after text.
void RtfReader::Private::beginNumbering()
{
    setDestination(Destination::PnText);
    pnBefore.clear();
    pnAfter.clear();
}

void RtfReader::Private::beginNumberingText(NumberingText which)
{
    // Only the chosen side is cleared; the other keeps what this \pn group has already set.
    pnText = which;
    (pnText == NumberingText::After ? pnAfter : pnBefore).clear();
    setDestination(Destination::PnTextValue);
}
