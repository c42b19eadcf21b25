#include "PageLayout.h"

#include "RichDocument.h"
#include "RichTextFormat.h"
#include "RichTextPart.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextObjectInterface>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <vector>

/*
    How a page is made

    Every part is copied into a private QTextDocument laid out without
    pages, one column of the text width (units: 1/96 inch, 15 twips).  The
    body column is then described as a list of Units, each a vertical span
    that must not be cut: a text line, or a piece of a table row between two
    places where no cell's line is cut.  A Unit may be glued to the one
    before it (keep marks, unsplittable tables) or force a new page (page
    breaks).  A page is a span [top, bottom] of the column, filled greedily
    with Units; drawing a page draws the column translated and clipped to
    that span.

    Where Qt's layout differs from a word processor's, the copies are
    changed before they are laid out (copyPart):
      - hidden text is removed;
      - list labels become text (Qt counts every list from 1, one level);
      - tab stops are measured from the line start, as Qt measures them,
        and a paragraph with a first-line indent and tabs on later lines
        is cut where its second line starts;
      - ligatures are left to scripts that need them;
      - bordered paragraphs get room for their lines;
      - words wider than their table cell get break points;
      - lines beyond an exact \trrh height are cut off, and rows shorter
        than their \trrh height get bottom padding.
    Paragraph borders and tab leaders, which Qt does not draw, are drawn
    over the layout's drawing.
*/

namespace {

constexpr qreal TwipsPerUnit = 15.0;
constexpr int ImageHandlerType = QTextFormat::ImageObject;

qreal units(int twips)
{
    return twips / TwipsPerUnit;
}

struct Unit
{
    qreal top;
    qreal bottom;
    bool breakBefore = false;
    bool glueToPrevious = false;
    qreal bleed = 0; // drawn beyond top and bottom (table rules)
    std::vector<QString> notes; // footnotes whose marks are on this line
};

struct PageSlice
{
    qreal top; // the column's place drawn at the top of the body
    qreal bottom; // the end of the page's content
    qreal clipTop; // the clip: table rules may reach beyond the content
    qreal clipBottom;
    std::vector<int> notes; // footnotes at the foot of the page (Private::notes)
};

bool isFieldMarker(const QTextCharFormat &format, int kind)
{
    return format.intProperty(RichText::FieldMarker) == kind;
}

// "MERGEFIELD NUMPAGES \* MERGEFORMAT" -> "NUMPAGES"
QString fieldName(const QString &instruction)
{
    QStringList words = instruction.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QString();
    if (words.first().compare(QLatin1String("MERGEFIELD"), Qt::CaseInsensitive) == 0 && words.size() > 1)
        words.removeFirst();
    QString name = words.first();
    name.remove(QLatin1Char('"'));
    return name.toUpper();
}

// Qt numbers every list from 1 and shows only its own level; a word
// processor counts on over the levels of a list, from their start numbers,
// and may show the numbers of the levels above.  The copies show each label
// as text in front of its paragraph, followed by a tab to the hanging
// indent as a word processor places it.
void writeListLabels(QTextDocument *document)
{
    struct Item
    {
        QTextBlock block;
        QString label;
    };
    std::vector<Item> items;
    RichText::ListNumbering numbering;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.textList())
            items.push_back(Item {block, numbering.label(block)});
    }
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const QTextBlock &block = it->block;
        QTextList *list = block.textList();
        const QTextListFormat listFormat = list->format();
        const qreal left = block.blockFormat().leftMargin() + listFormat.indent() * document->indentWidth();
        list->remove(block);
        QTextBlockFormat format = block.blockFormat();
        format.setIndent(0);
        format.setLeftMargin(left);
        const int follow = listFormat.intProperty(RichText::ListFollow);
        if (follow == 0 && !it->label.isEmpty()) {
            // The tab after the label reaches the hanging indent unless a
            // tab stop comes first.
            QList<QTextOption::Tab> tabs = format.tabPositions();
            const qreal labelStart = left + format.textIndent();
            const bool stopBefore = std::any_of(tabs.begin(), tabs.end(), [&](const QTextOption::Tab &tab) {
                return tab.position > labelStart && tab.position < left;
            });
            if (!stopBefore && left > labelStart) {
                tabs.append(QTextOption::Tab(left, QTextOption::LeftTab));
                std::sort(tabs.begin(), tabs.end(), [](const QTextOption::Tab &a, const QTextOption::Tab &b) {
                    return a.position < b.position;
                });
                format.setTabPositions(tabs);
            }
        }
        QTextCharFormat labelFormat = block.charFormat();
        if (block.begin() != block.end())
            labelFormat = RichText::insertionFormat(block.begin().fragment().charFormat());
        if (const int align = listFormat.intProperty(RichText::ListLabelAlignment);
            align > 0 && !it->label.isEmpty()) {
            // A centred or right-aligned label (roman numbers) is centred on
            // or ends at the first-line indent.
            QFont font = labelFormat.font();
            if (font.pointSizeF() > 0)
                font.setPixelSize(qMax(1, qRound(font.pointSizeF() * 96 / 72)));
            const qreal labelWidth = QFontMetricsF(font).horizontalAdvance(it->label);
            format.setTextIndent(format.textIndent() - (align == 2 ? labelWidth : labelWidth / 2));
        }
        QTextCursor cursor(block);
        cursor.setBlockFormat(format);
        if (it->label.isEmpty())
            continue;
        labelFormat.clearProperty(QTextFormat::AnchorHref);
        const QString after = follow == 0 ? QStringLiteral("\t")
            : follow == 1                 ? QStringLiteral(" ")
                                          : QString();
        cursor.insertText(it->label + after, labelFormat);
    }
}

// Tab stops are kept as RTF places them, from the left edge of the text
// column; Qt measures them from the start of the line, which the indent of
// the paragraph (and of its first line) moves.  The copies are laid out for
// the first line, where tabs are used.
void rebaseTabStops(QTextDocument *document, qreal width)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        QList<QTextOption::Tab> tabs = format.tabPositions();
        if (tabs.isEmpty())
            continue;
        const qreal lineStart = format.leftMargin() + format.textIndent();
        // A stop at the right margin is where a word processor ends a page
        // number; Qt wraps text that ends exactly at the line's end, so
        // stops of the body's paragraphs are kept just inside it.
        const bool inBody = QTextCursor(block).currentFrame() == document->rootFrame();
        const qreal lineEnd = width - format.rightMargin() - lineStart - 1;
        for (QTextOption::Tab &tab : tabs) {
            tab.position -= lineStart;
            if (inBody && tab.type != QTextOption::LeftTab)
                tab.position = qMin(tab.position, lineEnd);
        }
        format.setTabPositions(tabs);
        QTextCursor(block).setBlockFormat(format);
    }
}

// Qt measures tab stops from where each line starts, and the copies rebase
// them for the first line, which the first-line indent moves; a later line
// (wrapped, or after a line break) starts at the left indent, where a word
// processor measures its stops from too.  A paragraph with a first-line
// indent and a tab on a later line is cut into two blocks where its second
// line starts: the rest has no first-line indent and its stops are measured
// from the left indent.  No spacing comes between the two, and the pages
// keep them together as one paragraph's lines are kept.
void splitTabbedLines(QTextDocument *document)
{
    std::vector<QTextBlock> candidates;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().textIndent() != 0 && block.text().contains(QLatin1Char('\t')))
            candidates.push_back(block);
    }
    if (candidates.empty())
        return;
    document->documentLayout()->documentSize();
    std::vector<std::pair<QTextBlock, int>> cuts; // the block and where its second line starts
    for (const QTextBlock &block : candidates) {
        const QTextLayout *lines = block.layout();
        if (!lines || lines->lineCount() < 2)
            continue;
        const int second = lines->lineAt(1).textStart();
        if (block.text().indexOf(QLatin1Char('\t'), second) >= 0)
            cuts.emplace_back(block, second);
    }
    // From the end, so the places found stay valid.
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
        const QTextBlock &block = it->first;
        QTextBlockFormat first = block.blockFormat();
        QTextBlockFormat rest = first;
        QList<QTextOption::Tab> tabs = rest.tabPositions();
        for (QTextOption::Tab &tab : tabs)
            tab.position += first.textIndent();
        rest.setTabPositions(tabs);
        rest.setTextIndent(0);
        rest.setTopMargin(0);
        rest.setPageBreakPolicy(rest.pageBreakPolicy() & ~QTextFormat::PageBreak_AlwaysBefore);
        rest.clearProperty(RichText::ManualPageBreak);
        first.setBottomMargin(0);
        first.setPageBreakPolicy(first.pageBreakPolicy() & ~QTextFormat::PageBreak_AlwaysAfter);
        RichText::setKeepWithNext(first, RichText::keepLinesTogether(first));
        QTextCursor cursor(document);
        cursor.setPosition(block.position() + it->second);
        // A line break before the second line gives way to the block's end.
        if (block.text().at(it->second - 1) == QChar::LineSeparator)
            cursor.deletePreviousChar();
        cursor.insertBlock(rest);
        QTextCursor(block).setBlockFormat(first);
    }
}

// Rows with a height of their own (RTF \\trrh): a positive height is a
// minimum, the cells of a shorter row get the missing height as bottom
// padding.  A negative one is exact: a cell's lines that do not fit whole
// are removed first (its first line is always kept), as a word processor
// cuts them off at the row's end, and the row is then padded to the height.
void applyRowHeights(QTextDocument *document)
{
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    if (document->rootFrame()->childFrames().isEmpty())
        return;
    // The tables of the document, nested ones first.
    std::vector<QTextTable *> tables;
    std::function<void(QTextFrame *)> visit = [&](QTextFrame *frame) {
        for (QTextFrame *child : frame->childFrames()) {
            visit(child);
            if (auto *table = qobject_cast<QTextTable *>(child))
                tables.push_back(table);
        }
    };
    visit(document->rootFrame());
    // The cells of a row that has a height, with that height (negative:
    // exact), in units.
    auto forEachSizedCell = [&](const std::function<void(const QTextTableCell &, qreal)> &use) {
        for (QTextTable *table : tables) {
            for (int r = 0; r < table->rows(); ++r) {
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    if (!cell.isValid() || cell.row() != r || cell.column() != c || cell.rowSpan() != 1)
                        continue;
                    const QTextTableCellFormat format = cell.format().toTableCellFormat();
                    if (format.hasProperty(RichText::RowHeight))
                        use(cell, RichText::twipsToUnits(format.intProperty(RichText::RowHeight)));
                }
            }
        }
    };
    layout->documentSize();
    std::vector<std::pair<int, int>> cuts; // text removed from exact rows
    forEachSizedCell([&](const QTextTableCell &cell, qreal height) {
        if (height >= 0)
            return;
        const QTextTableCellFormat format = cell.format().toTableCellFormat();
        const qreal room = -height - format.topPadding() - format.bottomPadding();
        const qreal top = layout->blockBoundingRect(document->findBlock(cell.firstPosition())).top();
        bool first = true;
        for (QTextBlock block = document->findBlock(cell.firstPosition());
             block.isValid() && block.position() <= cell.lastPosition(); block = block.next()) {
            const QRectF rect = layout->blockBoundingRect(block);
            const QTextLayout *lines = block.layout();
            for (int i = 0; lines && i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                if (!first && rect.top() + line.y() + line.height() - top > room + 0.5) {
                    // From the line's start; a block's first line goes
                    // with the paragraph break before it.
                    // A line break ending the line before goes too.
                    int from = i == 0 ? block.position() - 1 : block.position() + line.textStart();
                    if (i > 0 && block.text().at(line.textStart() - 1) == QChar::LineSeparator)
                        --from;
                    if (cell.lastPosition() > from)
                        cuts.emplace_back(from, cell.lastPosition());
                    return;
                }
                first = false;
            }
        }
    });
    if (!cuts.empty()) {
        std::sort(cuts.begin(), cuts.end());
        for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
            QTextCursor cursor(document);
            cursor.setPosition(it->first);
            cursor.setPosition(it->second, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        layout->documentSize();
    }
    // The tallest cell of each row against the row's height.
    std::vector<std::pair<QTextTableCell, qreal>> grow;
    for (QTextTable *table : tables) {
        for (int r = 0; r < table->rows(); ++r) {
            qreal wanted = 0, height = 0;
            std::vector<QTextTableCell> cells;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (!cell.isValid() || cell.row() != r || cell.column() != c || cell.rowSpan() != 1)
                    continue;
                const QTextTableCellFormat format = cell.format().toTableCellFormat();
                if (!format.hasProperty(RichText::RowHeight))
                    continue;
                wanted = qAbs(RichText::twipsToUnits(format.intProperty(RichText::RowHeight)));
                const QTextBlock first = document->findBlock(cell.firstPosition());
                const QTextBlock last = document->findBlock(cell.lastPosition());
                height =
                    qMax(height,
                         layout->blockBoundingRect(last).bottom() - layout->blockBoundingRect(first).top()
                             + format.topPadding() + format.bottomPadding());
                cells.push_back(cell);
            }
            if (wanted > height + 0.5) {
                for (const QTextTableCell &cell : cells)
                    grow.emplace_back(cell, wanted - height);
            }
        }
    }
    for (auto &[cell, extra] : grow) {
        QTextTableCellFormat format = cell.format().toTableCellFormat();
        format.setBottomPadding(format.bottomPadding() + extra);
        QTextTableCell(cell).setFormat(format);
    }
}

// A DATE field without a picture shows the short date of the locale with a
// four-digit year, as word processors show it ("12/15/2026" in the United
// States).  The C locale (no locale set) stands for US English.
// A picture switch (DATE \\@ "MMMM d, yyyy") is used as it is: its letters
// for days, months and years mean what they mean to QDate.
QString wordProcessorDate(const QLocale &locale, const QDate &date, const QString &instruction)
{
    const QLocale used =
        locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
    static const QRegularExpression picture(QStringLiteral("\\\\@\\s*(?:\"([^\"]*)\"|(\\S+))"));
    const QRegularExpressionMatch match = picture.match(instruction);
    QString format;
    if (match.hasMatch()) {
        // A backslash takes the next character literally ("M\/d\/yyyy").
        const QString written = match.captured(1) + match.captured(2);
        for (qsizetype i = 0; i < written.size(); ++i) {
            if (written.at(i) == QLatin1Char('\\') && i + 1 < written.size())
                format += QLatin1Char('\'') + written.at(++i) + QLatin1Char('\'');
            else
                format += written.at(i);
        }
    }
    if (format.isEmpty()) {
        format = used.dateFormat(QLocale::ShortFormat);
        if (!format.contains(QLatin1String("yyyy")))
            format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    }
    return used.toString(date, format);
}

// Ligatures are left to fonts that need shaping: a PDF reader extracts a
// ligature glyph as one character ("\uFB01"), so a search for the word
// would miss it; word processors do not join letters unless asked either.
void avoidLigatures(QTextDocument *document)
{
    QFont font = document->defaultFont();
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    document->setDefaultFont(font);
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setFontStyleStrategy(QFont::PreferNoShaping);
    all.mergeCharFormat(format);
}

// Qt leaves the space of a tab empty; a tab stop with a leader fills it
// with dots, hyphens, an underline or equals signs, drawn as text so a PDF
// holds them as a word processor's does.  Lines whose middle lies between
// `top` and `bottom` (column units) are drawn.
void drawTabLeaders(QPainter *painter, QTextDocument *document, const std::vector<QTextBlock> &blocks,
                    qreal top, qreal bottom)
{
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    for (const QTextBlock &block : blocks) {
        const QTextBlockFormat format = block.blockFormat();
        if (!format.hasProperty(RichText::TabLeaders))
            continue;
        const QRectF rect = layout->blockBoundingRect(block);
        if (rect.bottom() < top || rect.top() > bottom)
            continue;
        const QList<int> leaders = format.property(RichText::TabLeaders).value<QList<int>>();
        const QList<QTextOption::Tab> stops = format.tabPositions();
        const QString text = block.text();
        const QTextLayout *lines = block.layout();
        for (int i = text.indexOf(QLatin1Char('\t')); i >= 0; i = text.indexOf(QLatin1Char('\t'), i + 1)) {
            const QTextLine line = lines->lineForTextPosition(i);
            if (!line.isValid())
                continue;
            const qreal middle = rect.top() + line.y() + line.height() / 2;
            if (middle < top || middle > bottom)
                continue;
            const qreal from = line.cursorToX(i);
            // Where the text after the tab is drawn: for a right, centre or
            // decimal stop Qt's caret position there falls short of it.
            qreal to = line.cursorToX(i + 1);
            if (i + 1 < line.textStart() + line.textLength()) {
                const QList<QGlyphRun> runs = line.glyphRuns(i + 1, 1);
                if (!runs.isEmpty() && !runs.first().positions().isEmpty())
                    to = runs.first().positions().first().x();
            }
            // The stop the tab went to: the first beyond where it starts.
            int stop = 0;
            while (stop < stops.size() && stops.at(stop).position <= from - line.x() + 0.5)
                ++stop;
            const int leader = stop < leaders.size() ? leaders.at(stop) : RichText::NoLeader;
            const QChar fill = leader == RichText::DotLeader                             ? QLatin1Char('.')
                : leader == RichText::HyphenLeader                                       ? QLatin1Char('-')
                : leader == RichText::UnderlineLeader || leader == RichText::ThickLeader ? QLatin1Char('_')
                : leader == RichText::EqualLeader                                        ? QLatin1Char('=')
                                                                                         : QChar();
            if (fill.isNull() || to - from < 1)
                continue;
            QTextCursor at(block);
            at.setPosition(block.position() + i + 1);
            QFont font = at.charFormat().font();
            if (leader == RichText::ThickLeader)
                font.setBold(true);
            // The column is in units of 1/96 inch, whatever the device.
            if (font.pointSizeF() > 0)
                font.setPixelSize(qMax(1, qRound(font.pointSizeF() * 96 / 72)));
            // Placed glyph by glyph, squeezed to fill the space exactly,
            // the last one ending where the next word starts: a reader of
            // the PDF then sees the leader joined to the words on either
            // side, as in a word processor's file.
            const QRawFont raw = QRawFont::fromFont(font);
            const QList<quint32> glyph = raw.glyphIndexesForString(QString(fill));
            if (glyph.size() != 1)
                continue;
            const QList<QPointF> advance = raw.advancesForGlyphIndexes(glyph);
            const qreal width = advance.value(0).x();
            const int count = width > 0 ? int(std::ceil((to - from) / width)) : 0;
            if (count <= 1)
                continue;
            const qreal step = (to - from - width) / (count - 1);
            const qreal baseline = rect.top() + line.y() + line.ascent();
            QList<QPointF> positions;
            for (int k = 0; k < count; ++k)
                positions.append(QPointF(rect.left() + from + k * step, baseline));
            QGlyphRun run;
            run.setRawFont(raw);
            run.setGlyphIndexes(QList<quint32>(count, glyph.first()));
            run.setPositions(positions);
            painter->save();
            painter->setPen(at.charFormat().hasProperty(QTextFormat::ForegroundBrush)
                                ? at.charFormat().foreground().color()
                                : QColor(Qt::black));
            painter->drawGlyphRun(QPointF(0, 0), run);
            painter->restore();
        }
    }
}

// A paragraph border as the reader keeps it: "brdrs;10;#000000;40".
struct BorderLine
{
    QString style;
    qreal width = 0; // units
    QColor colour;
    qreal space = 0; // units, between the line and the text
    bool isDrawn() const { return !style.isEmpty() && style != QLatin1String("brdrnone"); }
    // The room the border takes beside the text.
    qreal room() const { return isDrawn() ? width + space : 0; }
};

constexpr int BorderSides[4] = {RichText::BorderTop, RichText::BorderBottom, RichText::BorderLeft,
                                RichText::BorderRight};

BorderLine borderLine(const QTextBlockFormat &format, int side)
{
    BorderLine line;
    const QStringList parts = format.stringProperty(BorderSides[side]).split(QLatin1Char(';'));
    line.style = parts.value(0);
    const int width = qBound(1, parts.value(1).toInt(), 1440);
    line.width = qMax(0.5, width / TwipsPerUnit) * (line.style == QLatin1String("brdrth") ? 2 : 1);
    if (line.style == QLatin1String("brdrdb"))
        line.width = qMax(line.width, qreal(2.5)); // two lines and the gap between
    line.colour = QColor(parts.value(2));
    if (!line.colour.isValid())
        line.colour = Qt::black;
    line.space = qBound(0, parts.value(3).toInt(), 1440) / TwipsPerUnit;
    return line;
}

bool hasBorders(const QTextBlockFormat &format)
{
    for (const int side : BorderSides) {
        if (format.hasProperty(side))
            return true;
    }
    return false;
}

// Paragraphs next to each other with the same borders and indents share
// one box: a word processor draws no line between them.
bool sameBox(const QTextBlock &a, const QTextBlock &b)
{
    const QTextBlockFormat fa = a.blockFormat(), fb = b.blockFormat();
    for (const int side : BorderSides) {
        if (fa.stringProperty(side) != fb.stringProperty(side))
            return false;
    }
    return fa.leftMargin() == fb.leftMargin() && fa.rightMargin() == fb.rightMargin()
        && QTextCursor(a).currentFrame() == QTextCursor(b).currentFrame();
}

// Runs of paragraphs that share a box, first and last block of each.
std::vector<std::pair<QTextBlock, QTextBlock>> borderBoxes(const std::vector<QTextBlock> &blocks)
{
    std::vector<std::pair<QTextBlock, QTextBlock>> boxes;
    for (const QTextBlock &block : blocks) {
        if (!hasBorders(block.blockFormat()))
            continue;
        if (!boxes.empty() && boxes.back().second.next() == block && sameBox(boxes.back().second, block))
            boxes.back().second = block;
        else
            boxes.emplace_back(block, block);
    }
    return boxes;
}

// The blocks that carry tab leaders or borders: the only ones drawn by hand.
std::vector<QTextBlock> decoratedBlocks(QTextDocument *document)
{
    std::vector<QTextBlock> blocks;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (format.hasProperty(RichText::TabLeaders) || hasBorders(format))
            blocks.push_back(block);
    }
    return blocks;
}

// Word processors keep the text of a bordered paragraph clear of its
// lines: the border and its space are added above the first paragraph of a
// box and below its last one.
void makeRoomForBorders(QTextDocument *document)
{
    for (const auto &[first, last] : borderBoxes(decoratedBlocks(document))) {
        const qreal top = borderLine(first.blockFormat(), 0).room();
        const qreal bottom = borderLine(last.blockFormat(), 1).room();
        if (top > 0) {
            QTextBlockFormat format = first.blockFormat();
            format.setTopMargin(format.topMargin() + top);
            QTextCursor(first).setBlockFormat(format);
        }
        if (bottom > 0) {
            QTextBlockFormat format = last.blockFormat();
            format.setBottomMargin(format.bottomMargin() + bottom);
            QTextCursor(last).setBlockFormat(format);
        }
    }
}

void drawBorderLine(QPainter *painter, const BorderLine &line, const QPointF &from, const QPointF &to)
{
    QPen pen(line.colour);
    pen.setCapStyle(Qt::FlatCap);
    if (line.style == QLatin1String("brdrdb")) {
        // Two thin lines, the outer one at `from`-`to` moved outwards.
        pen.setWidthF(line.width / 3);
        painter->setPen(pen);
        const QPointF along = to - from;
        const QPointF across =
            QPointF(-along.y(), along.x()) / qMax(qreal(1e-6), std::hypot(along.x(), along.y()));
        painter->drawLine(from + across * line.width / 3, to + across * line.width / 3);
        painter->drawLine(from - across * line.width / 3, to - across * line.width / 3);
        return;
    }
    pen.setWidthF(line.width);
    if (line.style == QLatin1String("brdrdot"))
        pen.setStyle(Qt::DotLine);
    else if (line.style == QLatin1String("brdrdash") || line.style == QLatin1String("brdrdashsm"))
        pen.setStyle(Qt::DashLine);
    painter->setPen(pen);
    painter->drawLine(from, to);
}

// Draws the boxes of bordered paragraphs between `top` and `bottom` of the
// column.  A box cut by the page is closed at the cut when it has all four
// sides, as word processors draw it, and open otherwise.
using BorderBoxes = std::vector<std::pair<QTextBlock, QTextBlock>>;

void drawParagraphBorders(QPainter *painter, QTextDocument *document, const BorderBoxes &boxes, qreal top,
                          qreal bottom)
{
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    painter->save();
    // Boxes come in column order: those above the page are passed over by
    // their last block, the walk ends below it.
    const qreal reach = 1440 / TwipsPerUnit; // the most room a border takes
    for (const auto &[first, last] : boxes) {
        const QRectF lastRect = layout->blockBoundingRect(last);
        if (lastRect.bottom() + reach < top)
            continue;
        const QRectF firstRect = layout->blockBoundingRect(first);
        if (firstRect.top() - reach > bottom && QTextCursor(first).currentFrame() == document->rootFrame())
            break;
        const QTextBlockFormat format = first.blockFormat();
        BorderLine lines[4];
        for (int side = 0; side < 4; ++side)
            lines[side] = borderLine(side == 1 ? last.blockFormat() : format, side);
        // A block's rectangle holds its lines, without the space before and
        // after, which is where the lines were given room.
        qreal boxTop = firstRect.top() - lines[0].room() + lines[0].width / 2;
        qreal boxBottom = lastRect.bottom() + lines[1].room() - lines[1].width / 2;
        if (boxBottom < top || boxTop > bottom)
            continue;
        const bool box = lines[0].isDrawn() && lines[1].isDrawn() && lines[2].isDrawn() && lines[3].isDrawn();
        bool drawTop = lines[0].isDrawn(), drawBottom = lines[1].isDrawn();
        if (boxTop < top) {
            boxTop = top + lines[0].width / 2;
            drawTop = box;
        }
        if (boxBottom > bottom) {
            boxBottom = bottom - lines[1].width / 2;
            drawBottom = box;
        }
        // A block's rectangle holds its text only; the indents are measured
        // from the frame around it.
        const QRectF frame = layout->frameBoundingRect(QTextCursor(first).currentFrame());
        const qreal left = frame.left() + format.leftMargin() - lines[2].space - lines[2].width / 2;
        const qreal right = frame.right() - format.rightMargin() + lines[3].space + lines[3].width / 2;
        if (drawTop)
            drawBorderLine(painter, lines[0], QPointF(left - lines[2].width / 2, boxTop),
                           QPointF(right + lines[3].width / 2, boxTop));
        if (drawBottom)
            drawBorderLine(painter, lines[1], QPointF(left - lines[2].width / 2, boxBottom),
                           QPointF(right + lines[3].width / 2, boxBottom));
        if (lines[2].isDrawn())
            drawBorderLine(painter, lines[2], QPointF(left, boxTop), QPointF(left, boxBottom));
        if (lines[3].isDrawn())
            drawBorderLine(painter, lines[3], QPointF(right, boxTop), QPointF(right, boxBottom));
    }
    painter->restore();
}

// Hidden text (RTF \\v) is kept in the document but not printed.
void removeHiddenText(QTextDocument *document)
{
    std::vector<std::pair<int, int>> runs;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().boolProperty(RichText::HiddenText)
                && !fragment.charFormat().hasProperty(RichText::FieldMarker))
                runs.emplace_back(fragment.position(), fragment.position() + fragment.length());
        }
    }
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        QTextCursor cursor(document);
        cursor.setPosition(it->first);
        cursor.setPosition(it->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

// Qt widens a column to its longest word; a word processor keeps the
// column and breaks a word that is wider than the cell's text, letter by
// letter at the edge.  Such words get zero-width spaces where the edge
// falls, so Qt breaks them there and keeps the column.
void breakLongWordsInCells(QTextDocument *document)
{
    std::vector<int> inserts;
    std::function<void(QTextFrame *)> visit = [&](QTextFrame *frame) {
        for (QTextFrame *child : frame->childFrames()) {
            visit(child);
            auto *table = qobject_cast<QTextTable *>(child);
            if (!table)
                continue;
            const QList<QTextLength> widths = table->format().columnWidthConstraints();
            for (int r = 0; r < table->rows(); ++r) {
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    if (!cell.isValid() || cell.row() != r || cell.column() != c)
                        continue;
                    qreal width = 0;
                    for (int k = c; k < c + cell.columnSpan(); ++k) {
                        if (k >= widths.size() || widths.at(k).type() != QTextLength::FixedLength) {
                            width = -1;
                            break;
                        }
                        width += widths.at(k).rawValue();
                    }
                    const QTextTableCellFormat format = cell.format().toTableCellFormat();
                    width -= format.leftPadding() + format.rightPadding() + format.leftBorder()
                        + format.rightBorder();
                    if (width <= 0)
                        continue;
                    for (QTextBlock block = document->findBlock(cell.firstPosition());
                         block.isValid() && block.position() <= cell.lastPosition(); block = block.next()) {
                        const qreal room =
                            width - block.blockFormat().leftMargin() - block.blockFormat().rightMargin();
                        if (room <= 0)
                            continue;
                        const QString text = block.text();
                        qreal run = 0;
                        QFont font;
                        int fontAt = -1;
                        for (int k = 0; k < text.size(); ++k) {
                            const QChar ch = text.at(k);
                            if (ch.isSpace() || ch == QChar::ObjectReplacementCharacter) {
                                run = 0;
                                continue;
                            }
                            if (fontAt < 0 || k == 0 || text.at(k - 1).isSpace()) {
                                QTextCursor at(block);
                                at.setPosition(block.position() + k + 1);
                                font = at.charFormat().font();
                                if (font.pointSizeF() > 0)
                                    font.setPixelSize(qMax(1, qRound(font.pointSizeF() * 96 / 72)));
                                fontAt = k;
                            }
                            const qreal advance = QFontMetricsF(font).horizontalAdvance(ch);
                            if (run > 0 && run + advance > room) {
                                inserts.push_back(block.position() + k);
                                run = 0;
                            }
                            run += advance;
                        }
                    }
                }
            }
        }
    };
    visit(document->rootFrame());
    for (auto it = inserts.rbegin(); it != inserts.rend(); ++it) {
        QTextCursor cursor(document);
        cursor.setPosition(*it);
        cursor.insertText(QString(QChar(0x200B)));
    }
}

} // namespace

// --------------------------------------------------------------------------
// Pictures

bool PictureSource::isJpeg() const
{
    if (!bytes.isEmpty())
        return bytes.startsWith("\xFF\xD8\xFF");
    if (fileName.isEmpty())
        return false;
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) && file.read(3) == QByteArray("\xFF\xD8\xFF");
}

QByteArray PictureSource::encodedBytes() const
{
    if (!bytes.isEmpty() || fileName.isEmpty())
        return bytes;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QImage PictureSource::decoded() const
{
    if (!image.isNull())
        return image;
    if (!bytes.isEmpty()) {
        return QImage::fromData(bytes);
    }
    if (!fileName.isEmpty())
        return QImage(fileName);
    return QImage();
}

struct PageLayout::Private
{
    PictureProvider provider;
    LinkedMarks linkedMarks = HideLinkedMarks;
    PageFieldValues values;
    RichPageSetup setup;
    int offset = 0;
    PictureHook hook;

    std::unique_ptr<QTextDocument> parts[RichDocument::PartCount];
    bool partHasPageFields[RichDocument::PartCount] = {};
    std::vector<QTextBlock> bodyDecorated; // blocks with tab leaders or borders
    std::vector<std::pair<QTextBlock, QTextBlock>> bodyBoxes; // of bordered paragraphs
    std::vector<PageSlice> pages;
    std::vector<std::unique_ptr<QTextDocument>> notes; // footnotes, laid out
    qreal noteHeight(const QString &text);
    qreal bodyLeft = 0;

    // Pictures by image name: where they come from, and a few decoded ones.
    QHash<QString, PictureSource> sources;
    mutable QHash<QString, QImage> decodedCache;
    mutable QStringList decodedOrder;

    std::unique_ptr<QObject> handler;

    const PictureSource &source(const QTextImageFormat &format);
    QImage image(const QString &name, const PictureSource &source) const;
    std::unique_ptr<QTextDocument> copyPart(const QTextDocument *part, qreal width);
    void prepareText(QTextDocument *document, int page, int pageCount,
                     const std::function<int(int)> &pageAt = {}) const;
    int bodyPageAt(int position) const;
    void fillBodyFields();
    bool bodyHasFields = false;
    qreal partHeight(RichDocument::Part part) const;
    RichDocument::Part headerOf(int page) const;
    RichDocument::Part footerOf(int page) const;
    qreal bodyTop(int page) const;
    qreal bodyBottom(int page) const;
    void paginate();
    void drawPart(QPainter *painter, RichDocument::Part part, int page, const QPointF &at) const;
};

namespace {

// Draws pictures for the private documents: the size comes from the format
// (or the picture), the picture from the layout's sources.
class PictureHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit PictureHandler(PageLayout::Private *layout)
        : m_layout(layout)
    { }

    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        qreal w = image.width(), h = image.height();
        if (w > 0 && h > 0)
            return QSizeF(w, h);
        const PictureSource &source = m_layout->source(image);
        QSize natural;
        if (!source.image.isNull()) {
            natural = source.image.size();
        } else {
            QByteArray bytes = source.encodedBytes();
            QBuffer buffer(&bytes);
            natural = QImageReader(&buffer).size();
        }
        if (!natural.isValid() || natural.isEmpty())
            natural = QSize(32, 32);
        if (w > 0)
            return QSizeF(w, w * natural.height() / natural.width());
        if (h > 0)
            return QSizeF(h * natural.width() / natural.height(), h);
        return QSizeF(natural);
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                    const QTextFormat &format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        const PictureSource &source = m_layout->source(image);
        if (m_layout->hook && m_layout->hook(painter, rect, source))
            return;
        const QImage picture = m_layout->image(image.name(), source);
        painter->drawImage(rect, picture);
    }

private:
    PageLayout::Private *m_layout;
};

} // namespace

const PictureSource &PageLayout::Private::source(const QTextImageFormat &format)
{
    const QString name = format.name();
    auto it = sources.find(name);
    if (it != sources.end())
        return *it;
    PictureSource source;
    const QString stored = format.stringProperty(RichText::PictureFileName);
    if (!stored.isEmpty() && provider) {
        const PagePicture picture = provider(stored);
        source.fileName = picture.fileName;
        source.image = picture.image;
    }
    if (source.fileName.isEmpty() && source.image.isNull()) {
        const QByteArray data = format.property(RichText::PictureData).toByteArray();
        if (format.intProperty(RichText::PictureType) == RichText::JpegPicture
            || format.intProperty(RichText::PictureType) == RichText::PngPicture) {
            source.bytes = data;
        } else if (!data.isEmpty()) {
            source.image = RichTextPart::decodePicture(format);
        }
    }
    return *sources.insert(name, source);
}

QImage PageLayout::Private::image(const QString &name, const PictureSource &source) const
{
    if (!source.image.isNull())
        return source.image;
    if (const auto it = decodedCache.constFind(name); it != decodedCache.cend())
        return *it;
    QImage picture = source.decoded();
    if (picture.isNull()) {
        picture = QImage(32, 32, QImage::Format_RGB32);
        picture.fill(Qt::lightGray);
    }
    // A few decoded pictures are kept: a page seldom shows more.
    decodedCache.insert(name, picture);
    decodedOrder.append(name);
    if (decodedOrder.size() > 12)
        decodedCache.remove(decodedOrder.takeFirst());
    return picture;
}

std::unique_ptr<QTextDocument> PageLayout::Private::copyPart(const QTextDocument *part, qreal width)
{
    auto copy = std::make_unique<QTextDocument>();
    copy->setUndoRedoEnabled(false);
    copy->setDefaultFont(part->defaultFont());
    copy->setDefaultTextOption(part->defaultTextOption());
    copy->setDocumentMargin(0);
    copy->setUseDesignMetrics(true);
    QTextCursor cursor(copy.get());
    cursor.insertFragment(QTextDocumentFragment(part));
    QTextCursor first(copy.get());
    RichText::copyBlockFormat(first, part->firstBlock());
    removeHiddenText(copy.get());
    writeListLabels(copy.get());
    rebaseTabStops(copy.get(), width);
    avoidLigatures(copy.get());
    makeRoomForBorders(copy.get());
    copy->documentLayout()->registerHandler(ImageHandlerType, handler.get());
    breakLongWordsInCells(copy.get());
    copy->setTextWidth(width);
    splitTabbedLines(copy.get());
    applyRowHeights(copy.get());
    return copy;
}

// Linked marks, symbol glyphs and fields of a private copy.  `page` < 0:
// the page of each field comes from pageAt(position), or page fields keep
// the text they have when there is no pageAt.
void PageLayout::Private::prepareText(QTextDocument *document, int page, int pageCount,
                                      const std::function<int(int)> &pageAt) const
{
    static const bool haveWingdings =
        QFontDatabase::families().contains(QStringLiteral("Wingdings"), Qt::CaseInsensitive);
    struct Change
    {
        int from, to;
        QString text;
        QTextCharFormat format;
    };
    std::vector<Change> changes;
    const QDate date = values.date.isValid() ? values.date : QDate::currentDate();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (isFieldMarker(format, RichText::FieldStart) && !format.hasProperty(RichText::FieldName)) {
                const QString name = fieldName(format.stringProperty(RichText::FieldInstruction));
                QString value;
                bool known = true;
                const int fieldPage = page >= 0 ? page : pageAt ? pageAt(fragment.position()) : -1;
                if (name == QLatin1String("PAGE"))
                    known = fieldPage >= 0, value = QString::number(offset + fieldPage + 1);
                else if (name == QLatin1String("NUMPAGES"))
                    value = QString::number(values.numPages >= 0 ? values.numPages : offset + pageCount);
                else if (name == QLatin1String("SECTIONPAGES"))
                    value = QString::number(pageCount);
                else if (name == QLatin1String("WDIPAGES"))
                    value = QString::number(values.wdiPages >= 0 ? values.wdiPages : pageCount);
                else if (name == QLatin1String("SHORTDATE"))
                    value = values.locale.toString(date, QLocale::ShortFormat);
                else if (name == QLatin1String("DATE"))
                    value = wordProcessorDate(values.locale, date,
                                              format.stringProperty(RichText::FieldInstruction));
                else if (name == QLatin1String("LONGDATE"))
                    value = values.locale.toString(date, QLocale::LongFormat);
                else
                    known = false;
                if (!known)
                    continue;
                // The result runs to the matching end marker.
                const int from = fragment.position() + fragment.length();
                int depth = 0, to = -1;
                QTextCharFormat resultFormat = RichText::insertionFormat(format);
                bool haveResultFormat = false;
                for (QTextBlock b = block; b.isValid() && to < 0; b = b.next()) {
                    for (auto jt = b.begin(); !jt.atEnd(); ++jt) {
                        const QTextFragment f = jt.fragment();
                        if (f.position() < from)
                            continue;
                        const QTextCharFormat ff = f.charFormat();
                        if (isFieldMarker(ff, RichText::FieldStart)) {
                            ++depth;
                        } else if (isFieldMarker(ff, RichText::FieldEnd)) {
                            if (depth-- == 0) {
                                to = f.position();
                                break;
                            }
                        } else if (!haveResultFormat) {
                            resultFormat = ff;
                            haveResultFormat = true;
                        }
                    }
                }
                if (to >= from)
                    changes.push_back(Change {from, to, value, resultFormat});
                continue;
            }
            bool changed = false;
            QString text;
            if (linkedMarks == ShowLinkedMarks && format.boolProperty(RichText::LinkedText)) {
                format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
                format.setUnderlineColor(QColor(0xC0, 0xC0, 0xC0));
                changed = true;
            }
            if (haveWingdings && format.hasProperty(RichText::SymbolCode)) {
                const QString font = format.stringProperty(RichText::SymbolFont);
                const QString shown = fragment.text();
                for (const QChar ch : shown) {
                    const int code = RichText::symbolCode(format, ch);
                    text += code >= 0 && font.compare(QLatin1String("Wingdings"), Qt::CaseInsensitive) == 0
                        ? QChar(0xF000 + code)
                        : ch;
                }
                if (text != shown) {
                    format.setFontFamilies(QStringList {QStringLiteral("Wingdings")});
                    changed = true;
                }
            }
            if (changed)
                changes.push_back(Change {fragment.position(), fragment.position() + fragment.length(),
                                          text.isEmpty() ? fragment.text() : text, format});
        }
    }
    // Back to front, so earlier positions stay valid.
    std::sort(changes.begin(), changes.end(),
              [](const Change &a, const Change &b) { return a.from > b.from; });
    for (const Change &change : changes) {
        QTextCursor cursor(document);
        cursor.setPosition(change.from);
        cursor.setPosition(change.to, QTextCursor::KeepAnchor);
        cursor.insertText(change.text, change.format);
    }
}

RichDocument::Part PageLayout::Private::headerOf(int page) const
{
    return page == 0 && setup.titlePage ? RichDocument::FirstPageHeader : RichDocument::Header;
}

RichDocument::Part PageLayout::Private::footerOf(int page) const
{
    return page == 0 && setup.titlePage ? RichDocument::FirstPageFooter : RichDocument::Footer;
}

qreal PageLayout::Private::partHeight(RichDocument::Part part) const
{
    const QTextDocument *document = parts[part].get();
    if (document->isEmpty())
        return 0;
    return document->documentLayout()->documentSize().height();
}

qreal PageLayout::Private::bodyTop(int page) const
{
    const qreal header = partHeight(headerOf(page));
    return qMax(units(setup.marginTop), header > 0 ? units(setup.headerDistance) + header : 0.0);
}

qreal PageLayout::Private::bodyBottom(int page) const
{
    const qreal footer = partHeight(footerOf(page));
    const qreal paper = units(setup.paperHeight);
    return paper - qMax(units(setup.marginBottom), footer > 0 ? units(setup.footerDistance) + footer : 0.0);
}

namespace {

// Describes the column of a laid-out body as Units.
class UnitBuilder
{
public:
    UnitBuilder(QTextDocument *document, bool tablesMayNotSplit)
        : m_document(document)
        , m_layout(document->documentLayout())
        , m_tablesMayNotSplit(tablesMayNotSplit)
    { }

    std::vector<Unit> build()
    {
        m_layout->documentSize(); // lays the whole column out
        walkFrame(m_document->rootFrame());
        return std::move(m_units);
    }

private:
    void walkFrame(QTextFrame *frame)
    {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(child))
                    addTable(table);
                else
                    addWhole(m_layout->frameBoundingRect(child));
                m_previousKeepsWithNext = false;
            } else {
                // An empty block that a table overlaps holds the table's
                // place and takes no room of its own.
                auto next = it;
                ++next;
                const QTextBlock block = it.currentBlock();
                if (!next.atEnd() && next.currentFrame() && block.length() <= 1
                    && m_layout->frameBoundingRect(next.currentFrame()).top()
                        <= m_layout->blockBoundingRect(block).top() + 1) {
                    if (breaksBefore(block.blockFormat()) && !m_units.empty())
                        m_forceBreak = true;
                    continue;
                }
                addBlock(block);
            }
        }
    }

    void push(Unit unit)
    {
        if (unit.bottom < unit.top)
            unit.bottom = unit.top;
        if (m_forceBreak) {
            unit.breakBefore = true;
            unit.glueToPrevious = false;
            m_forceBreak = false;
        }
        m_units.push_back(unit);
    }

    void addWhole(const QRectF &rect)
    {
        Unit unit {rect.top(), rect.bottom()};
        unit.glueToPrevious = m_previousKeepsWithNext;
        push(unit);
    }

    static bool breaksBefore(const QTextBlockFormat &format)
    {
        return (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            || format.boolProperty(RichText::ManualPageBreak);
    }

    void addBlock(const QTextBlock &block)
    {
        const QTextBlockFormat format = block.blockFormat();
        const QRectF rect = m_layout->blockBoundingRect(block);
        const QTextLayout *layout = block.layout();
        const bool breakBefore = breaksBefore(format) && !m_units.empty();
        const bool together = RichText::keepLinesTogether(format);
        const int lines = layout ? layout->lineCount() : 0;
        if (lines == 0) {
            // Not laid out (the block that holds a table's place): it takes
            // no room, but its page break still counts.
            if (breakBefore)
                m_forceBreak = true;
            m_previousKeepsWithNext = m_previousKeepsWithNext || RichText::keepWithNext(format);
            return;
        }
        // Footnote marks of the block, by position in the block.
        std::vector<std::pair<int, QString>> marks;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().hasProperty(RichText::FootnoteText))
                marks.emplace_back(fragment.position() - block.position(),
                                   fragment.charFormat().stringProperty(RichText::FootnoteText));
        }
        for (int i = 0; i < lines; ++i) {
            const QTextLine line = layout->lineAt(i);
            Unit unit {rect.top() + line.y(), rect.top() + line.y() + line.height()};
            for (const auto &[at, text] : marks) {
                if (at >= line.textStart() && at < line.textStart() + qMax(1, line.textLength()))
                    unit.notes.push_back(text);
            }
            if (i == 0) {
                unit.breakBefore = breakBefore;
                unit.glueToPrevious = m_previousKeepsWithNext;
            } else {
                unit.glueToPrevious = together;
            }
            push(unit);
        }
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter)
            m_forceBreak = true;
        m_previousKeepsWithNext = RichText::keepWithNext(format);
    }

    // The line spans of every block in a cell, in column coordinates.
    void cellLines(const QTextTableCell &cell, std::vector<std::pair<qreal, qreal>> *spans) const
    {
        QTextBlock block = m_document->findBlock(cell.firstPosition());
        for (; block.isValid() && block.position() <= cell.lastPosition(); block = block.next()) {
            const QRectF rect = m_layout->blockBoundingRect(block);
            const QTextLayout *layout = block.layout();
            for (int i = 0; layout && i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                spans->emplace_back(rect.top() + line.y(), rect.top() + line.y() + line.height());
            }
        }
    }

    void addTable(QTextTable *table)
    {
        const QRectF bounds = m_layout->frameBoundingRect(table);
        const QTextTableFormat format = table->format();
        const bool wholeTable = m_tablesMayNotSplit;
        const bool rowsKeep = format.boolProperty(RichText::TableMayNotSplit);
        const qreal bleed = format.border() / 2 + 1;
        const int rows = table->rows(), columns = table->columns();

        // Text spans per row, and how far down merged cells reach.
        std::vector<std::vector<std::pair<qreal, qreal>>> spans(rows);
        std::vector<int> reach(rows);
        for (int r = 0; r < rows; ++r) {
            reach[r] = r;
            for (int c = 0; c < columns; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (!cell.isValid() || cell.row() != r || cell.column() != c)
                    continue;
                cellLines(cell, &spans[r]);
                reach[r] = qMax(reach[r], r + cell.rowSpan() - 1);
            }
        }
        // Row bounds: halfway between one row's text and the next one's.
        std::vector<qreal> edge(rows + 1);
        edge[0] = bounds.top();
        edge[rows] = bounds.bottom();
        auto textTop = [&](int r) {
            qreal y = bounds.bottom();
            for (const auto &s : spans[r])
                y = qMin(y, s.first);
            return y;
        };
        auto textBottom = [&](int r) {
            qreal y = edge[r];
            for (const auto &s : spans[r])
                y = qMax(y, s.second);
            return y;
        };
        for (int r = 1; r < rows; ++r) {
            const qreal below = textTop(r), above = textBottom(r - 1);
            edge[r] = below >= above ? (above + below) / 2 : above;
        }

        bool first = true;
        int groupEnd = -1; // last row of a group of merged rows
        for (int r = 0; r < rows; ++r) {
            const bool inGroup = r <= groupEnd;
            groupEnd = qMax(groupEnd, reach[r]);
            // Places in the row where no line of any cell is cut.
            std::vector<qreal> cuts;
            if (!rowsKeep && !wholeTable && reach[r] == r && !inGroup) {
                for (const auto &s : spans[r]) {
                    const qreal y = s.second;
                    if (y <= edge[r] || y >= edge[r + 1])
                        continue;
                    const bool free = std::none_of(spans[r].begin(), spans[r].end(), [y](const auto &o) {
                        return o.first < y - 0.01 && o.second > y + 0.01;
                    });
                    if (free)
                        cuts.push_back(y);
                }
                std::sort(cuts.begin(), cuts.end());
                cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
            }
            qreal top = edge[r];
            cuts.push_back(edge[r + 1]);
            bool firstPiece = true;
            for (const qreal cut : cuts) {
                Unit unit {top, cut};
                unit.bleed = bleed;
                if (first)
                    unit.glueToPrevious = m_previousKeepsWithNext;
                else if (!firstPiece)
                    unit.glueToPrevious = rowsKeep || wholeTable;
                else
                    unit.glueToPrevious = wholeTable || inGroup;
                push(unit);
                top = cut;
                first = false;
                firstPiece = false;
            }
        }
        if (rows == 0)
            addWhole(bounds);
    }

    QTextDocument *m_document;
    QAbstractTextDocumentLayout *m_layout;
    bool m_tablesMayNotSplit;
    bool m_previousKeepsWithNext = false;
    bool m_forceBreak = false;
    std::vector<Unit> m_units;
};

} // namespace

// Footnotes sit at the foot of the page of their mark, below a short rule,
// in the body's font at 10 points.
constexpr qreal NoteRuleSpace = 12; // units above the first note

qreal PageLayout::Private::noteHeight(const QString &text)
{
    auto note = std::make_unique<QTextDocument>();
    note->setUndoRedoEnabled(false);
    note->setDocumentMargin(0);
    note->setUseDesignMetrics(true);
    QFont font = parts[RichDocument::Body]->defaultFont();
    font.setPointSizeF(10);
    note->setDefaultFont(font);
    note->setPlainText(text);
    note->setTextWidth(parts[RichDocument::Body]->textWidth());
    const qreal height = note->documentLayout()->documentSize().height();
    notes.push_back(std::move(note));
    return height;
}

void PageLayout::Private::paginate()
{
    pages.clear();
    notes.clear();
    std::vector<Unit> column = UnitBuilder(parts[RichDocument::Body].get(), setup.tablesMayNotSplit).build();
    // The room each unit's footnotes take, and the notes' documents.
    std::vector<qreal> noteRoom(column.size());
    std::vector<int> firstNote(column.size());
    for (size_t k = 0; k < column.size(); ++k) {
        firstNote[k] = int(notes.size());
        for (const QString &text : column[k].notes)
            noteRoom[k] += noteHeight(text);
    }
    const size_t n = column.size();
    size_t i = 0;
    while (i < n) {
        const int page = int(pages.size());
        const qreal space = qMax(bodyBottom(page) - bodyTop(page), qreal(1));
        const qreal start = column[i].top;
        size_t j = i;
        qreal room = 0; // of the notes of units i..j-1
        auto fits = [&](size_t k) {
            const qreal withNotes = room + noteRoom[k];
            return column[k].bottom - start + withNotes + (withNotes > 0 ? NoteRuleSpace : 0) <= space + 0.5;
        };
        while (j < n && (j == i || !column[j].breakBefore) && fits(j))
            room += noteRoom[j++];
        size_t end = j;
        if (j < n && !column[j].breakBefore) {
            if (j == i) {
                end = i + 1; // one unit taller than a page: it is cut
            } else {
                size_t k = j;
                while (k > i && column[k].glueToPrevious && !column[k].breakBefore)
                    --k;
                end = k > i ? k : j; // a glued group taller than a page is cut
            }
        }
        // A unit that starts a page and does not fit the page's room (a
        // paper smaller than its margins) still takes a page of its own.
        end = qMax(end, i + 1);
        qreal bottom = start, clipBottom = start;
        std::vector<int> pageNotes;
        for (size_t k = i; k < end; ++k) {
            bottom = qMax(bottom, column[k].bottom);
            clipBottom = qMax(clipBottom, column[k].bottom + column[k].bleed);
            for (size_t m = 0; m < column[k].notes.size(); ++m)
                pageNotes.push_back(firstNote[k] + int(m));
        }
        pages.push_back(PageSlice {start, bottom, start - column[i].bleed, clipBottom, std::move(pageNotes)});
        i = end;
    }
    if (pages.empty())
        pages.push_back(PageSlice {0, 0, 0, 0, {}});
}

PageLayout::PageLayout(const RichDocument &document, const PictureProvider &pictures, LinkedMarks linkedMarks,
                       const PageFieldValues &values)
    : d(std::make_unique<Private>())
{
    d->provider = pictures;
    d->linkedMarks = linkedMarks;
    d->values = values;
    d->setup = document.pageSetup();
    if (d->setup.landscape && d->setup.paperWidth < d->setup.paperHeight)
        std::swap(d->setup.paperWidth, d->setup.paperHeight);
    d->setup.paperWidth = qBound(1440, d->setup.paperWidth, 31680);
    d->setup.paperHeight = qBound(1440, d->setup.paperHeight, 31680);
    d->offset = d->setup.pageNumberOffset;
    d->handler = std::make_unique<PictureHandler>(d.get());
    d->bodyLeft = units(qBound(0, d->setup.marginLeft, d->setup.paperWidth - 720));
    const qreal width =
        qMax(units(d->setup.paperWidth) - d->bodyLeft - units(qMax(0, d->setup.marginRight)), 48.0);
    for (int i = 0; i < RichDocument::PartCount; ++i) {
        const auto part = RichDocument::Part(i);
        d->parts[i] = d->copyPart(document.part(part), width);
        d->prepareText(d->parts[i].get(), part == RichDocument::Body ? -1 : 0, 1);
        const bool hasFields = [&] {
            for (QTextBlock block = document.part(part)->begin(); block.isValid(); block = block.next())
                for (auto it = block.begin(); !it.atEnd(); ++it)
                    if (isFieldMarker(it.fragment().charFormat(), RichText::FieldStart))
                        return true;
            return false;
        }();
        if (part == RichDocument::Body)
            d->bodyHasFields = hasFields;
        else
            d->partHasPageFields[i] = hasFields;
    }
    d->paginate();
    d->fillBodyFields();
    d->bodyDecorated = decoratedBlocks(d->parts[RichDocument::Body].get());
    d->bodyBoxes = borderBoxes(d->bodyDecorated);
}

int PageLayout::Private::bodyPageAt(int position) const
{
    QTextDocument *body = parts[RichDocument::Body].get();
    const QTextBlock block = body->findBlock(position);
    if (!block.isValid() || !block.layout())
        return 0;
    const QRectF rect = body->documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    const qreal y = rect.top() + (line.isValid() ? line.y() + line.height() / 2 : 0);
    for (int p = 0; p < int(pages.size()); ++p) {
        if (y <= pages[p].bottom)
            return p;
    }
    return qMax(0, int(pages.size()) - 1);
}

// Fields of the body get their values once the pages are known; the text
// may then move, so the body is cut into pages once more.
void PageLayout::Private::fillBodyFields()
{
    if (!bodyHasFields)
        return;
    prepareText(parts[RichDocument::Body].get(), -1, int(pages.size()),
                [this](int position) { return bodyPageAt(position); });
    paginate();
}

PageLayout::~PageLayout() = default;

int PageLayout::pageCount() const
{
    return int(d->pages.size());
}

QSizeF PageLayout::pageSizePoints() const
{
    return QSizeF(d->setup.paperWidth / 20.0, d->setup.paperHeight / 20.0);
}

QSizeF PageLayout::pageSizeUnits() const
{
    return QSizeF(units(d->setup.paperWidth), units(d->setup.paperHeight));
}

int PageLayout::pageNumberOffset() const
{
    return d->offset;
}

PageFieldValues PageLayout::fieldValues() const
{
    return d->values;
}

void PageLayout::setFieldValues(const PageFieldValues &values)
{
    d->values = values;
    d->fillBodyFields();
}

void PageLayout::setPageNumberOffset(int offset)
{
    d->offset = offset;
    d->fillBodyFields();
}

void PageLayout::setPictureHook(const PictureHook &hook)
{
    d->hook = hook;
}

int PageLayout::bookmarkPage(const QString &name, qreal *top) const
{
    QTextDocument *body = d->parts[RichDocument::Body].get();
    QAbstractTextDocumentLayout *layout = body->documentLayout();
    for (QTextBlock block = body->begin(); block.isValid(); block = block.next()) {
        qreal y = -1;
        const QRectF rect = layout->blockBoundingRect(block);
        for (auto it = block.begin(); !it.atEnd() && y < 0; ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().property(RichText::BookmarkNames).toStringList().contains(name)) {
                const QTextLine line =
                    block.layout()->lineForTextPosition(fragment.position() - block.position());
                y = rect.top() + (line.isValid() ? line.y() : 0);
            }
        }
        if (y < 0 && block.blockFormat().property(RichText::BlockBookmarks).toStringList().contains(name))
            y = rect.bottom() - 1;
        if (y < 0)
            continue;
        for (int p = 0; p < int(d->pages.size()); ++p) {
            if (y < d->pages[p].bottom || p + 1 == int(d->pages.size())) {
                if (top)
                    *top = d->bodyTop(p) + qMax(qreal(0), y - d->pages[p].top);
                return p;
            }
        }
    }
    return -1;
}

QString PageLayout::pageText(int page) const
{
    if (page < 0 || page >= pageCount())
        return QString();
    const PageSlice &slice = d->pages[page];
    QTextDocument *body = d->parts[RichDocument::Body].get();
    QAbstractTextDocumentLayout *layout = body->documentLayout();
    QStringList lines;
    for (QTextBlock block = body->begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        if (rect.bottom() < slice.top || rect.top() > slice.bottom)
            continue;
        const QTextLayout *text = block.layout();
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            const qreal middle = rect.top() + line.y() + line.height() / 2;
            if (middle >= slice.top && middle <= slice.bottom && line.textLength() > 0)
                lines += block.text()
                             .mid(line.textStart(), line.textLength())
                             .remove(QChar::ObjectReplacementCharacter)
                             .trimmed();
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString PageLayout::marginText(int page) const
{
    if (page < 0 || page >= pageCount())
        return QString();
    QStringList texts;
    for (const RichDocument::Part part : {d->headerOf(page), d->footerOf(page)}) {
        std::unique_ptr<QTextDocument> filled =
            d->copyPart(d->parts[part].get(), d->parts[part]->textWidth());
        d->prepareText(filled.get(), page, pageCount());
        texts += RichText::plainText(filled.get());
    }
    return texts.join(QLatin1Char('\n'));
}

void PageLayout::Private::drawPart(QPainter *painter, RichDocument::Part part, int page,
                                   const QPointF &at) const
{
    QTextDocument *document = parts[part].get();
    std::unique_ptr<QTextDocument> filled;
    if (partHasPageFields[part]) {
        // Page fields differ per page: draw a copy with this page's values.
        filled = const_cast<Private *>(this)->copyPart(document, document->textWidth());
        prepareText(filled.get(), page, int(pages.size()));
        document = filled.get();
    }
    painter->save();
    painter->translate(at);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    document->documentLayout()->draw(painter, context);
    const std::vector<QTextBlock> decorated = decoratedBlocks(document);
    if (!decorated.empty()) {
        drawParagraphBorders(painter, document, borderBoxes(decorated), -1e9, 1e9);
        drawTabLeaders(painter, document, decorated, -1e9, 1e9);
    }
    painter->restore();
}

QImage PageLayout::renderPage(int page, const QSize &size) const
{
    const QSize fitted =
        pageSizeUnits().scaled(QSizeF(size), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    QImage image(fitted, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawPage(&painter, page, QRectF(QPointF(0, 0), QSizeF(fitted)));
    return image;
}

void PageLayout::drawPage(QPainter *painter, int page, const QRectF &target) const
{
    if (page < 0 || page >= pageCount() || target.isEmpty())
        return;
    const QSizeF paper = pageSizeUnits();
    const qreal scale = qMin(target.width() / paper.width(), target.height() / paper.height());
    painter->save();
    painter->translate(target.left() + (target.width() - paper.width() * scale) / 2,
                       target.top() + (target.height() - paper.height() * scale) / 2);
    painter->scale(scale, scale);
    painter->setClipRect(QRectF(QPointF(0, 0), paper), Qt::IntersectClip);

    const RichDocument::Part header = d->headerOf(page), footer = d->footerOf(page);
    if (!d->parts[header]->isEmpty())
        d->drawPart(painter, header, page, QPointF(d->bodyLeft, units(d->setup.headerDistance)));
    if (!d->parts[footer]->isEmpty()) {
        const qreal height = d->partHeight(footer);
        d->drawPart(painter, footer, page,
                    QPointF(d->bodyLeft, paper.height() - units(d->setup.footerDistance) - height));
    }

    const PageSlice &slice = d->pages[page];
    if (!slice.notes.empty()) {
        qreal height = 0;
        for (const int note : slice.notes)
            height += d->notes[note]->documentLayout()->documentSize().height();
        qreal y = d->bodyBottom(page) - height;
        painter->save();
        painter->setPen(QPen(Qt::black, 0.75));
        painter->drawLine(QPointF(d->bodyLeft, y - NoteRuleSpace / 2),
                          QPointF(d->bodyLeft + 192, y - NoteRuleSpace / 2));
        for (const int note : slice.notes) {
            QTextDocument *text = d->notes[note].get();
            painter->save();
            painter->translate(d->bodyLeft, y);
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, Qt::black);
            text->documentLayout()->draw(painter, context);
            painter->restore();
            y += text->documentLayout()->documentSize().height();
        }
        painter->restore();
    }
    QTextDocument *body = d->parts[RichDocument::Body].get();
    painter->translate(d->bodyLeft, d->bodyTop(page) - slice.top);
    painter->setClipRect(QRectF(-d->bodyLeft, slice.clipTop, paper.width(), slice.clipBottom - slice.clipTop),
                         Qt::IntersectClip);
    // The layout draws every block that reaches into its clip, all of its
    // lines; the clip of the painter hides the lines of other pages, but a
    // PDF would still carry their text.  So paragraphs cut by the page's
    // edges are drawn line by line here, and the layout draws the rest.
    QAbstractTextDocumentLayout *layout = body->documentLayout();
    qreal wholeTop = slice.top, wholeBottom = slice.bottom;
    std::vector<QTextBlock> cut;
    for (auto it = body->rootFrame()->begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        if (!block.isValid())
            continue;
        const QRectF rect = layout->blockBoundingRect(block);
        if (rect.bottom() <= slice.top + 0.5 || rect.top() >= slice.bottom - 0.5)
            continue;
        if (rect.top() < slice.top - 0.5) {
            cut.push_back(block);
            wholeTop = qMax(wholeTop, rect.bottom());
        }
        if (rect.bottom() > slice.bottom + 0.5) {
            cut.push_back(block);
            wholeBottom = qMin(wholeBottom, rect.top());
        }
    }
    if (wholeBottom - wholeTop > 1) {
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, Qt::black);
        context.clip = QRectF(-d->bodyLeft, wholeTop + 0.5, paper.width(), wholeBottom - wholeTop - 1);
        layout->draw(painter, context);
    }
    if (!d->bodyDecorated.empty()) {
        drawParagraphBorders(painter, body, d->bodyBoxes, slice.top, slice.bottom);
        drawTabLeaders(painter, body, d->bodyDecorated, slice.top, slice.bottom);
    }
    painter->setPen(Qt::black);
    for (const QTextBlock &block : cut) {
        const QRectF rect = layout->blockBoundingRect(block);
        const QTextLayout *lines = block.layout();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const qreal middle = rect.top() + line.y() + line.height() / 2;
            if (middle >= slice.top && middle <= slice.bottom)
                line.draw(painter, rect.topLeft());
        }
    }
    painter->restore();
}

#include "PageLayout.moc"
