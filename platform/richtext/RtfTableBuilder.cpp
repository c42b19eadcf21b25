/*
    RTF reader: tables.

    Format notes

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

    Building
      Cells are gathered into scratch documents and the QTextTable is built
      when the table ends, because the column grid (every right edge of
      every row) is known only then; \clmgf/\clmrg and \clvmgf/\clvmrg
      merge cells, the text of merged cells is kept.
*/
#include "RtfReader_p.h"

#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextTable>

#include <algorithm>
#include <climits>
#include <set>

void RtfReader::Private::startTable()
{
    auto builder = std::make_unique<TableBuilder>();
    tableParents.push_back(out);
    newCell(*builder);
    tables.push_back(std::move(builder));
    out = currentOutput();
}

void RtfReader::Private::newCell(TableBuilder &builder)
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

void RtfReader::Private::endCell(int depth)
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

void RtfReader::Private::endRow(int depth)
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

void RtfReader::Private::finishTable()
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

void RtfReader::Private::buildTable(std::vector<Row> &rows)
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
    if (rows.front().def.align == Alignment::Centre)
        tableFormat.setAlignment(Qt::AlignHCenter);
    else if (rows.front().def.align == Alignment::Right)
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
        if (def.valign == CellAlignment::Centre)
            cellFormat.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        else if (def.valign == CellAlignment::Bottom)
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

void RtfReader::Private::ensureParagraphAtOutput()
{
    // A table goes into an empty block of its own.
    QTextCursor &cursor = out->cursor;
    if (cursor.block().length() > 1) {
        problem(QStringLiteral("Table starts inside a paragraph"));
        cursor.insertBlock();
    }
}

RtfReader::Private::BorderTarget RtfReader::Private::borderSide(int side, BorderTarget::Kind kind)
{
    BorderTarget target;
    target.side = side;
    target.kind = kind;
    if (kind == BorderTarget::Kind::Cell) {
        pendingCell();
        target.row = defTarget;
        target.cell = defTarget->cells.size() - 1;
    }
    return target;
}

RtfReader::Private::CellDef &RtfReader::Private::pendingCell()
{
    // Cell properties come before the \cellx that closes the cell.  A
    // row holds at most 2 * MaxColumns cells; beyond, the last is reused.
    if (defTarget->cells.empty()
        || (defTarget->cells.back().right != 0 && defTarget->cells.size() < size_t(MaxColumns) * 2))
        defTarget->cells.emplace_back();
    return defTarget->cells.back();
}

// Row and cell definitions.  Padding words end in the side; Word writes the
// top padding of a cell as \clpadl and its left padding as \clpadt, and
// reads them so, as other programs do.  Sides: 0 top, 1 bottom, 2 left,
// 3 right.
void RtfReader::Private::appendTableWords(std::vector<WordEntry> &words)
{
    using Kind = WordKind;
    using W = const ControlWord &;
    const WordEntry table[] = {
        {"trowd", Kind::Table,
         [](Private &d, W) {
             const int depth = d.inNestTableProps ? qBound(2, d.state.para.tableDepth(), MaxTableDepth) : 1;
             d.rowDefs[depth] = RowDef();
             d.defTarget = &d.rowDefs[depth];
         }},
        {"trgaph", Kind::Table,
         [](Private &d, W w) { d.defTarget->gap = d.checked(w.name, 0, w.param, 1440); }},
        {"trrh", Kind::Table,
         [](Private &d, W w) { d.defTarget->height = d.checked(w.name, -MaxTwips, w.param, MaxTwips); }},
        {"trpaddt", Kind::Table, [](Private &d, W w) { d.rowPadding(w, 0); }},
        {"trpaddb", Kind::Table, [](Private &d, W w) { d.rowPadding(w, 1); }},
        {"trpaddl", Kind::Table, [](Private &d, W w) { d.rowPadding(w, 2); }},
        {"trpaddr", Kind::Table, [](Private &d, W w) { d.rowPadding(w, 3); }},
        {"trpaddft", Kind::Table, [](Private &d, W w) { d.rowPaddingUnit(w, 0); }},
        {"trpaddfb", Kind::Table, [](Private &d, W w) { d.rowPaddingUnit(w, 1); }},
        {"trpaddfl", Kind::Table, [](Private &d, W w) { d.rowPaddingUnit(w, 2); }},
        {"trpaddfr", Kind::Table, [](Private &d, W w) { d.rowPaddingUnit(w, 3); }},
        {"clpadt", Kind::Table, [](Private &d, W w) { d.cellPadding(w, 2); }},
        {"clpadb", Kind::Table, [](Private &d, W w) { d.cellPadding(w, 1); }},
        {"clpadl", Kind::Table, [](Private &d, W w) { d.cellPadding(w, 0); }},
        {"clpadr", Kind::Table, [](Private &d, W w) { d.cellPadding(w, 3); }},
        {"clpadft", Kind::Table, [](Private &d, W w) { d.cellPaddingUnit(w, 2); }},
        {"clpadfb", Kind::Table, [](Private &d, W w) { d.cellPaddingUnit(w, 1); }},
        {"clpadfl", Kind::Table, [](Private &d, W w) { d.cellPaddingUnit(w, 0); }},
        {"clpadfr", Kind::Table, [](Private &d, W w) { d.cellPaddingUnit(w, 3); }},
        {"trleft", Kind::Table,
         [](Private &d, W w) { d.defTarget->left = d.checked(w.name, -MaxTwips, w.param, MaxTwips); }},
        {"trqc", Kind::Table, [](Private &d, W) { d.defTarget->align = Alignment::Centre; }},
        {"trqr", Kind::Table, [](Private &d, W) { d.defTarget->align = Alignment::Right; }},
        {"trkeep", Kind::Table, [](Private &d, W) { d.defTarget->keep = true; }},
        {"clmgf", Kind::Table, [](Private &d, W) { d.pendingCell().mergeFirst = true; }},
        {"clmrg", Kind::Table, [](Private &d, W) { d.pendingCell().merge = true; }},
        {"clvmgf", Kind::Table, [](Private &d, W) { d.pendingCell().vmergeFirst = true; }},
        {"clvmrg", Kind::Table, [](Private &d, W) { d.pendingCell().vmerge = true; }},
        {"clvertalc", Kind::Table, [](Private &d, W) { d.pendingCell().valign = CellAlignment::Centre; }},
        {"clvertalb", Kind::Table, [](Private &d, W) { d.pendingCell().valign = CellAlignment::Bottom; }},
        {"clvertalt", Kind::Table, [](Private &d, W) { d.pendingCell().valign = CellAlignment::Top; }},
        {"clcbpat", Kind::Table, [](Private &d, W w) { d.pendingCell().background = w.param; }},
        {"clbrdrt", Kind::Table,
         [](Private &d, W) { d.borderTarget = d.borderSide(0, BorderTarget::Kind::Cell); }},
        {"clbrdrb", Kind::Table,
         [](Private &d, W) { d.borderTarget = d.borderSide(1, BorderTarget::Kind::Cell); }},
        {"clbrdrl", Kind::Table,
         [](Private &d, W) { d.borderTarget = d.borderSide(2, BorderTarget::Kind::Cell); }},
        {"clbrdrr", Kind::Table,
         [](Private &d, W) { d.borderTarget = d.borderSide(3, BorderTarget::Kind::Cell); }},
        {"cellx", Kind::Table,
         [](Private &d, W w) {
             if (d.defTarget->cells.size() < size_t(MaxColumns) * 2) {
                 CellDef &cell = d.pendingCell();
                 cell.right = d.checked(w.name, -MaxTwips, w.param, MaxCellEdge);
                 if (cell.right == 0)
                     cell.right = 1; // 0 marks a cell still open
             }
             d.borderTarget = BorderTarget();
         }},
    };
    words.insert(words.end(), std::begin(table), std::end(table));
}

void RtfReader::Private::rowPadding(const ControlWord &w, int side)
{
    defTarget->padding[side] = checked(w.name, 0, w.param, 1440);
}

// \trpaddfX3: the padding is in twips; 0: the value is not used.
void RtfReader::Private::rowPaddingUnit(const ControlWord &w, int side)
{
    if (w.param != 3)
        defTarget->padding[side] = -1;
}

void RtfReader::Private::cellPadding(const ControlWord &w, int side)
{
    pendingCell().padding[side] = checked(w.name, 0, w.param, 1440);
}

void RtfReader::Private::cellPaddingUnit(const ControlWord &w, int side)
{
    if (w.param != 3)
        pendingCell().padding[side] = -1;
}
