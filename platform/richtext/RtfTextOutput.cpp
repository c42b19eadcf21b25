/*
    RTF reader: text, character and paragraph formats.

    Format notes

    Output
      Text is gathered into runs of equal character state and inserted with
      one QTextCursor call per run.  Table cells are gathered into scratch
      documents and the QTextTable is built when the table ends, because the
      column grid is known only then.

    Paragraph properties apply to the paragraph their \par ends; the
    paragraph mark's font gives an empty paragraph its height.
*/
#include "RtfReader_p.h"

#include "Cp1252.h"

#include <QTextBlock>
#include <QTextList>

#include <algorithm>

QTextCharFormat RtfReader::Private::charFormat(const CharState &c) const
{
    QTextCharFormat format;
    if (const Font *f = font(c.font); f && !f->name.isEmpty())
        format.setFontFamilies(QStringList {f->name});
    // qBound keeps the size between 0.5 and 1638 points: \fs24 gives 12.0, and a zero or negative
    // size gives 0.5.
    format.setFontPointSize(qBound(1, c.halfPoints, 3276) / 2.0);
    if (c.bold)
        format.setFontWeight(QFont::Bold);
    if (c.italic)
        format.setFontItalic(true);
    switch (c.underline) {
    case Underline::None:
        break;
    // A double underline is drawn as a plain underline, with the RichText::DoubleUnderline
    // property carrying the distinction.
    case Underline::Double:
        format.setFontUnderline(true);
        format.setProperty(RichText::DoubleUnderline, true);
        break;
    case Underline::Dotted:
        format.setUnderlineStyle(QTextCharFormat::DotLine);
        break;
    case Underline::Dashed:
        format.setUnderlineStyle(QTextCharFormat::DashUnderline);
        break;
    case Underline::Wave:
        format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        break;
    case Underline::Single:
        format.setFontUnderline(true);
        break;
    }
    if (c.strike)
        format.setFontStrikeOut(true);
    if (c.vertical == Vertical::Super)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (c.vertical == Vertical::Sub)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    // An invalid colour from colour() leaves the format's foreground unset, so the text keeps the
    // document default; the same holds for the background below.
    if (const QColor fg = colour(c.foreground); fg.isValid())
        format.setForeground(fg);
    if (const QColor bg = colour(c.background); bg.isValid())
        format.setBackground(bg);
    if (c.hidden)
        format.setProperty(RichText::HiddenText, true);
    if (c.protect)
        format.setProperty(RichText::ProtectedText, true);
    if (c.caps == Caps::AllCaps)
        format.setFontCapitalization(QFont::AllUppercase);
    else if (c.caps == Caps::SmallCaps)
        format.setFontCapitalization(QFont::SmallCaps);
    // Every open hyperlink field whose result has begun marks the text. With nested links, each
    // later field in the list overwrites LinkTarget, so the last one wins.
    for (const FieldState &field : fields) {
        if (field.kind == FieldKind::Hyperlink && field.resultStarted) {
            format.setProperty(RichText::LinkedText, true);
            format.setProperty(RichText::LinkTarget, field.target);
        }
    }
    return format;
}

// Returns a format from a small cache searched linearly by equal state. Once 16 entries exist, new
// formats overwrite slots in turn: nextCacheSlot advances modulo 16, so after slot 15 it wraps to
// 0.
QTextCharFormat RtfReader::Private::cachedCharFormat(const CharState &c)
{
    // Link properties come from fields rather than from c, so a cache keyed only by c would give
    // link text the wrong format.
    for (const FieldState &field : fields) {
        if (field.kind == FieldKind::Hyperlink && field.resultStarted)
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

// Gives "style;width;colour" plus ";space" when space is positive. For example, a red border of
// width 15 with space 20 gives "style;15;#ff0000;20". With an invalid colour the colour field is
// empty, as in "style;15;".
QString RtfReader::Private::borderString(const Border &b) const
{
    const QColor c = colour(b.colour);
    return b.style + QLatin1Char(';') + QString::number(b.width) + QLatin1Char(';')
        + (c.isValid() ? c.name() : QString())
        + (b.space > 0 ? QLatin1Char(';') + QString::number(b.space) : QString());
}

// listIndent is the list's indent level. Multiplying it by the document's indentWidth and taking
// the result off the left margin keeps the list's own indentation from being added on top of the
// RTF left indent.
QTextBlockFormat RtfReader::Private::blockFormat(const ParaState &p, QTextDocument *doc, int listIndent) const
{
    QTextBlockFormat format;
    switch (p.align) {
    case Alignment::Centre:
        format.setAlignment(Qt::AlignHCenter);
        break;
    case Alignment::Right:
        format.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    case Alignment::Justify:
        format.setAlignment(Qt::AlignJustify);
        break;
    case Alignment::Left:
        format.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    }
    const qreal listShift = listIndent * doc->indentWidth();
    // The test includes listIndent so that a list paragraph with no left indent still gets the
    // negative margin that cancels the list's shift.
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
    // With a multiple, 240 means single spacing: 240 / 2.4 = 100 percent, and 360 gives 150. A
    // positive value without a multiple is a minimum height. A negative value is an exact height
    // of its magnitude, so -300 becomes a fixed height of 300 twips.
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
    // tabs and leaders are built in the same order, so leaders[i] belongs to tabs[i]. The leader
    // list is stored only when some stop has a leader.
    if (!p.tabs.empty()) {
        QList<QTextOption::Tab> tabs;
        QList<int> leaders;
        bool anyLeader = false;
        // Stops in order of position, a stop set twice once (the later
        // one): Qt takes the first stop in the list beyond the text.
        std::vector<TabStop> stops;
        // Walking backwards keeps the last setting of each position. For example, stops set at
        // 1440 left, 720 right and 1440 centre keep 1440 centre and 720 right, which the sort
        // orders as 720 then 1440.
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
            tab.type = t.type == TabType::Centre ? QTextOption::CenterTab
                : t.type == TabType::Right       ? QTextOption::RightTab
                : t.type == TabType::Decimal     ? QTextOption::DelimiterTab
                                                 : QTextOption::LeftTab;
            // A decimal stop aligns on the '.' delimiter.
            if (t.type == TabType::Decimal)
                tab.delimiter = QLatin1Char('.');
            tabs.append(tab);
            leaders.append(t.leader);
            anyLeader = anyLeader || t.leader != 0;
        }
        format.setTabPositions(tabs);
        if (anyLeader)
            format.setProperty(RichText::TabLeaders, QVariant::fromValue(leaders));
    }
    // This order must match the indices of p.borders: top, bottom, left, right.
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

// Pending bytes are decoded together, so a multi-byte character split across several \'hh escapes
// decodes as one character.
void RtfReader::Private::flushBytes()
{
    if (runBytes.isEmpty())
        return;
    runText += decodeBytes(runBytes, runCodePage);
    runBytes.clear();
}

void RtfReader::Private::startRun()
{
    // When the character state changes, pending text is emitted with the old runState before
    // runState takes the new state. With nothing pending, only the state is adopted.
    if (!(state.chr == runState) && (!runText.isEmpty() || !runBytes.isEmpty()))
        flushRun();
    runState = state.chr;
}

void RtfReader::Private::addByte(char byte)
{
    if (fieldSwallowsText())
        return;
    startRun();
    const int codePage = codePageFor(state.chr);
    // Code page -1 maps each byte straight to Latin-1, and 1252 or 0 map each byte through the
    // Cp1252 table. Both flush buffered bytes first so that text stays in order.
    if (codePage == -1) {
        flushBytes();
        runText += QChar::fromLatin1(byte);
        return;
    }
    if (codePage == 1252 || codePage == 0) {
        flushBytes();
        runText += QChar(Cp1252::charFor(quint8(byte)));
        return;
    }
    // Bytes in a different code page are flushed first, so bytes of two code pages are never
    // decoded as one sequence.
    if (!runBytes.isEmpty() && runCodePage != codePage)
        flushBytes();
    runCodePage = codePage;
    runBytes += byte;
}

void RtfReader::Private::addChar(QChar ch)
{
    if (fieldSwallowsText())
        return;
    startRun();
    // Buffered bytes are decoded before ch is appended, so they keep their place ahead of it.
    flushBytes();
    runText += ch;
}

bool RtfReader::Private::fieldSwallowsText() const
{
    // The shown result of an INCLUDEPICTURE or a check-box form field is
    // replaced by what the field stands for.
    return !fields.empty() && fields.back().resultStarted
        && (fields.back().kind == FieldKind::IncludePicture || fields.back().kind == FieldKind::FormCheckBox);
}

void RtfReader::Private::insertRun(const QString &text, QTextCharFormat format)
{
    if (text.isEmpty())
        return;
    ensureParagraph();
    // Pending bookmarks attach only to the first character; the rest of the run uses the plain
    // format. An empty text returns earlier, so bookmarks wait for the next run that has text.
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

void RtfReader::Private::flushRun()
{
    flushBytes();
    if (runText.isEmpty())
        return;
    QString text;
    // The swap leaves runText empty before any insertion.
    text.swap(runText);
    const QTextCharFormat format = cachedCharFormat(runState);
    const Font *f = font(runState.font);
    // A font counts as symbolic when it is flagged as a symbol font or its name is recognised as
    // one.
    const bool symbolic = f && (f->symbol || RichText::isSymbolFontName(f->name));
    if (!symbolic) {
        insertRun(text, format);
        return;
    }
    // Each character of a symbol font keeps its code.
    QString plain;
    // A character below 256 keeps its code, and one in U+F000..U+F0FF loses the 0xF000 offset, so
    // U+F0B7 gives code 0xB7. Spaces and other characters gather in plain, which is inserted
    // before each symbol to keep the text in order.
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
void RtfReader::Private::ensureParagraph()
{
    // The depth is capped at MaxTableDepth. Deeper tables are closed before any are opened: with
    // two tables open and a wanted depth of 1, finishTable runs once.
    const int wanted = qMin(state.para.tableDepth(), MaxTableDepth);
    while (int(tables.size()) > wanted)
        finishTable();
    while (int(tables.size()) < wanted)
        startTable();
    out->blockStarted = true;
}

RtfReader::Private::Output *RtfReader::Private::currentOutput() const
{
    // Returns the innermost table's cell output when a table is open, and otherwise the last
    // output.
    return tables.empty() ? outputs.back().get() : tables.back()->cellOutput.get();
}

void RtfReader::Private::endParagraphProperties()
{
    // Applies the paragraph state to the block the cursor is in.
    QTextCursor &cursor = out->cursor;
    int listIndent = 0;
    QTextListFormat listFormat;
    qint64 listKey = 0;
    // A list applies only when the paragraph has a positive list override or a legacy list. A
    // listKey of 0 means the block joins no list.
    if (state.para.listOverride > 0 || state.para.legacyList != LegacyList::None) {
        listFormat = listFormatFor(state.para, listKey);
        listIndent = listFormat.indent();
    }
    QTextBlockFormat format = blockFormat(state.para, out->document, listIndent);
    // setBlockFormat replaces the whole block format, so a manual page break already set on this
    // block by manualBreak would be lost without copying the flag here.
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
        // operator[] inserts a null entry on first lookup. The first paragraph with a given key
        // creates the list, and later paragraphs with that key are added to it.
        QTextList *&list = out->lists[listKey];
        if (list)
            list->add(cursor.block());
        else
            list = cursor.createList(listFormat);
    }
}

void RtfReader::Private::endParagraph()
{
    // The steps run in order: pending text is inserted, then the paragraph is placed at its table
    // depth (even when empty), its properties are applied, and finally a new block is opened.
    sectionBreakOpen = false;
    flushRun();
    ensureParagraph();
    endParagraphProperties();
    // The new block starts with no properties; the next \par sets them.
    out->cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    out->blockStarted = false;
}

void RtfReader::Private::manualBreak()
{
    // The block that endParagraph opens is the one marked. endParagraphProperties later copies the
    // mark into that block's final format.
    endParagraph();
    QTextBlockFormat format;
    RichText::setManualPageBreak(format, true);
    out->cursor.setBlockFormat(format);
}

void RtfReader::Private::addUnicode(int param)
{
    // Values outside -32768..65535 are reported, yet skipFallback is still set so that their
    // fallback characters are skipped. A negative value gets 65536 added: -4064 becomes U+F020.
    if (param < -32768 || param > 65535) {
        problem(QStringLiteral("Character \\u%1 out of range").arg(param));
        skipFallback = state.uc;
        return;
    }
    const QChar ch(ushort(param < 0 ? param + 65536 : param));
    // The character goes to whichever destination is collecting text. In any destination not
    // listed it is dropped, but its fallback characters are still skipped.
    if (state.dest == Destination::FieldInst) {
        fields.back().instruction += ch;
    } else if (state.dest == Destination::FormFieldName) {
        fields.back().name += ch;
    } else if (state.dest == Destination::Bookmark) {
        bookmarkName += ch;
    } else if (state.dest == Destination::Footnote) {
        if (footnoteText.size() < MaxFootnoteLength)
            footnoteText += ch;
    } else if (state.dest == Destination::FontEntry) {
        currentFontName += ch;
    } else if (state.dest == Destination::Normal) {
        addChar(ch);
    }
    skipFallback = state.uc;
}

void RtfReader::Private::textByte(char b)
{
    // Routes one byte by destination. Every branch outside Normal and the font and colour tables
    // decodes the byte through Cp1252, whatever the font, and the numbering, field, form-name and
    // bookmark branches cap their length.
    switch (state.dest) {
    case Destination::Normal:
        addByte(b);
        break;
    case Destination::FontTable:
    case Destination::FontEntry:
        fontTableText(b);
        break;
    case Destination::ColorTable:
        colourTableText(b);
        break;
    case Destination::LevelText:
        // In level text, ';' is dropped rather than added as a level character.
        if (b != ';')
            addLevelChar(QChar(Cp1252::charFor(quint8(b))), LevelChar::Byte);
        break;
    case Destination::Footnote:
        if (footnoteText.size() < MaxFootnoteLength)
            footnoteText += QChar(Cp1252::charFor(quint8(b)));
        break;
    case Destination::PnTextValue:
        // pnText chooses whether the byte goes to the text after the number or the text before it.
        if (QString &text = pnText == NumberingText::After ? pnAfter : pnBefore; text.size() < 32)
            text += QChar(Cp1252::charFor(quint8(b)));
        break;
    case Destination::Pict:
        pictureText(b);
        break;
    case Destination::FieldInst:
        if (fields.back().instruction.size() < 4096)
            fields.back().instruction += QChar(Cp1252::charFor(quint8(b)));
        break;
    case Destination::FormFieldName:
        if (fields.back().name.size() < 256)
            fields.back().name += QChar(Cp1252::charFor(quint8(b)));
        break;
    case Destination::Bookmark:
        if (bookmarkName.size() < 256)
            bookmarkName += QChar(Cp1252::charFor(quint8(b)));
        break;
    default:
        break;
    }
}

// Several plain bytes of the picture or text destination.
void RtfReader::Private::textBytes(const char *bytes, qsizetype size)
{
    if (state.dest == Destination::Pict) {
        // The hex limit is MaxPictureBytes * 2 because each byte takes two hex digits. If room is
        // 10 and 30 bytes arrive, 10 are appended and the problem is reported. A negative room
        // appends nothing.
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
    // For code pages 1252 and 0 the whole block is converted in one call. Other code pages go byte
    // by byte through addByte, so multi-byte buffering still applies.
    if (codePage == 1252 || codePage == 0) {
        flushBytes();
        runText += Cp1252::toUnicode(bytes, size);
        return;
    }
    for (qsizetype i = 0; i < size; ++i)
        addByte(bytes[i]);
}

RtfReader::Private::Border *RtfReader::Private::currentBorder()
{
    // Returns nullptr when no border can take the current border controls, so callers must check.
    // A cell border is returned only for the row being defined and a cell index that exists in it.
    switch (borderTarget.kind) {
    case BorderTarget::Kind::Paragraph:
        return borderTarget.side < AllSides ? &state.para.borders[borderTarget.side] : nullptr;
    case BorderTarget::Kind::Cell:
        if (borderTarget.row == defTarget && borderTarget.cell < defTarget->cells.size())
            return &defTarget->cells[borderTarget.cell].borders[borderTarget.side];
        return nullptr;
    default:
        return nullptr;
    }
}
