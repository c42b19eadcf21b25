/*
 * Shows a RichDocument's body in a QTextEdit, but paints, scrolls and hit-tests it itself so that
 * zoom and a page view can be drawn without changing the document. applyLayout() is the central
 * step: it sets the wrap width, works out an automatic zoom, cuts the single laid-out column into
 * pages and sizes the scroll bars. paintEvent() and the mouse, drag and context-menu handlers
 * share one coordinate mapping, viewToDocument() and documentToView(), so clicks land where the
 * text is drawn. Each edit path checks its range with isEditAllowed() against locked text and, in
 * field-only mode, against the current form field. pendingName is set around each edit so that
 * syncUndoNames() can keep one name per undo step.
 */
#include "RichTextEdit.h"

#include "RichDocument.h"
#include "RichTextFormat.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Also the space above the first page and beside the pages; auto zoom allows one of these on each
// side of a page.
constexpr qreal PageGap = 16; // between pages in the page view, units

// Shows the marks without changing the document: locked text in the
// locked colour, linked text underlined in the linked colour (the second
// line of the double underline is painted by the editor).
class MarkHighlighter : public QSyntaxHighlighter
{
public:
    // The editor creates it with no document and attaches it to a body only once one is shown.
    explicit MarkHighlighter(QTextDocument *document)
        : QSyntaxHighlighter(document)
    { }

    // Same value protectedTextColor() returns while no highlighter exists.
    QColor protectedColour {128, 0, 0};
    // Same value linkedTextColor() returns while no highlighter exists.
    QColor linkedColour {192, 192, 192};

protected:
    // Ignores the text and walks the block's fragments instead, since the marks are
    // character-format properties rather than patterns in the text.
    void highlightBlock(const QString &) override
    {
        const QTextBlock block = currentBlock();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const bool locked = format.boolProperty(RichText::ProtectedText);
            const bool linked = format.boolProperty(RichText::LinkedText);
            if (!locked && !linked)
                continue;
            // Starts from an empty format, so only the colour and underline are laid over the
            // fragment's own format.
            QTextCharFormat shown;
            if (locked)
                shown.setForeground(protectedColour);
            if (linked) {
                shown.setFontUnderline(true);
                shown.setUnderlineColor(linkedColour);
            }
            // setFormat() takes offsets relative to the block: a fragment at document position 120
            // in a block starting at 100 with length 5 covers offsets 20 to 24.
            setFormat(fragment.position() - block.position(), fragment.length(), shown);
        }
    }
};

// Returns the format of the fragment that holds the position. The paragraph separator at a block's
// end is in no fragment, so it yields an empty format and QChar::ParagraphSeparator: for a block
// at 10 holding "abc", position 13 gives the empty format.
QTextCharFormat formatAtPosition(const QTextDocument *document, int position, QChar *ch = nullptr)
{
    const QTextBlock block = document->findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (position >= fragment.position() && position < fragment.position() + fragment.length()) {
            if (ch)
                *ch = fragment.text().at(position - fragment.position());
            return fragment.charFormat();
        }
    }
    if (ch)
        *ch = QChar::ParagraphSeparator;
    return QTextCharFormat();
}

// A copy of a fragment's text without pictures and field markers.
QTextDocumentFragment withoutGraphics(const QTextDocumentFragment &fragment)
{
    QTextDocument scratch;
    QTextCursor cursor(&scratch);
    cursor.insertFragment(fragment);
    // Walks backwards so that removing a character does not shift the positions still to be
    // checked; the first index is the final paragraph separator, which is never removed.
    for (int position = scratch.characterCount() - 1; position >= 0; --position) {
        if (scratch.characterAt(position) != QChar::ObjectReplacementCharacter)
            continue;
        QTextCursor one(&scratch);
        one.setPosition(position);
        one.setPosition(position + 1, QTextCursor::KeepAnchor);
        one.removeSelectedText();
    }
    // The scratch document lives only in this function, so the result is built from it before it
    // is destroyed.
    return QTextDocumentFragment(&scratch);
}

// What the layout does not draw: the second line of the linked text's
// double underline, manual page breaks of the continuous view and, with
// formatting marks, the grid of table cells.
void paintMarks(QPainter &painter, QTextDocument *document, qreal top, qreal bottom, const QColor &linked,
                bool pageBreaks, bool grid)
{
    // The painter is expected in document coordinates, already zoomed and translated as
    // drawRange() in paintEvent() sets it up.
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        // Skips blocks wholly outside the range being drawn; in the page view that range is one
        // page.
        if (rect.bottom() < top || rect.top() > bottom)
            continue;
        // Drawn only when pageBreaks is set, which paintEvent() does for the continuous view; the
        // page view shows a break as a new sheet instead.
        if (pageBreaks && block.blockFormat().boolProperty(RichText::ManualPageBreak)) {
            painter.save();
            painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
            painter.drawLine(QPointF(rect.left(), rect.top() + 1), QPointF(rect.right(), rect.top() + 1));
            painter.restore();
        }
        const QTextLayout *text = block.layout();
        if (!text)
            continue;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().boolProperty(RichText::LinkedText))
                continue;
            // Block-relative range of the linked fragment, comparable with the line offsets below.
            const int from = fragment.position() - block.position();
            const int to = from + fragment.length();
            painter.save();
            painter.setPen(QPen(linked, 1));
            // A linked run that wraps gets one segment per line, each clipped to the part of the
            // run on that line.
            for (int i = 0; i < text->lineCount(); ++i) {
                const QTextLine line = text->lineAt(i);
                const int start = qMax(from, line.textStart());
                const int end = qMin(to, line.textStart() + line.textLength());
                if (start >= end)
                    continue;
                // Sits 3.5 units below the baseline, under the underline that the highlighter has
                // the layout draw.
                const qreal y = rect.top() + line.y() + line.ascent() + 3.5;
                painter.drawLine(QPointF(rect.left() + line.cursorToX(start), y),
                                 QPointF(rect.left() + line.cursorToX(end), y));
            }
            painter.restore();
        }
    }
    if (!grid)
        return;
    painter.save();
    painter.setPen(QPen(Qt::lightGray, 0, Qt::DotLine));
    // A std::function so that the lambda can call itself to reach tables nested in other frames.
    const std::function<void(QTextFrame *)> drawTables = [&](QTextFrame *frame) {
        for (QTextFrame *child : frame->childFrames()) {
            if (auto *table = qobject_cast<QTextTable *>(child)) {
                for (int row = 0; row < table->rows(); ++row) {
                    for (int column = 0; column < table->columns(); ++column) {
                        const QTextTableCell cell = table->cellAt(row, column);
                        // A merged cell is returned for every grid position it spans; only its
                        // top-left position draws it, so each cell is outlined once.
                        if (cell.row() != row || cell.column() != column)
                            continue;
                        QRectF area;
                        // The cell's area is the union of its blocks' rectangles; a cell with no
                        // laid-out block stays null and is not drawn.
                        for (auto it = cell.begin(); !it.atEnd(); ++it) {
                            if (it.currentBlock().isValid())
                                area |= layout->blockBoundingRect(it.currentBlock());
                        }
                        if (!area.isNull())
                            painter.drawRect(area.adjusted(-2, -1, 2, 1));
                    }
                }
            }
            drawTables(child);
        }
    };
    drawTables(document->rootFrame());
    painter.restore();
}

} // namespace

// Holds the editor's state and the geometry and field helpers shared by its handlers; q points
// back to the editor.
struct RichTextEdit::Private
{
    RichTextEdit *q = nullptr;
    RichDocument *document = nullptr;
    QTextDocument *body = nullptr; // the document's body, kept for disconnecting
    MarkHighlighter *highlighter = nullptr;
    // The symbol code written for a checked box; setCheckedBoxCode() keeps it within 1 to 255.
    int checkedCode = RichText::DefaultCheckedBoxCode;
    TabKeyMode tabMode = TabMovesToNextField;
    ZoomMode zoomMode = FixedZoom;
    ViewMode viewMode = ContinuousView;
    int zoom = 100;
    bool marksShown = false;
    // Field-only mode: the caret is kept in form fields and edits must stay inside the current
    // one.
    bool fieldOnly = false;
    // Name of the field the caret last entered; fieldEntered is emitted only when this name
    // changes.
    QString lastField;
    int lastInside = -1; // a caret position inside the field last visited
    // One name per undo step of the shown document, oldest first; syncUndoNames() keeps its size
    // equal to availableUndoSteps().
    QStringList undoNames;
    // Names of undone steps, the next one to redo last.
    QStringList redoNames;
    // Name given to the next undo step the document adds; each edit sets it just before editing
    // and sets it back to "Typing" afterwards.
    QString pendingName = QStringLiteral("Typing");
    // Set while applyLayout() runs, so that a viewport resize caused by its own scroll-bar changes
    // does not start it again.
    bool adjusting = false;

    // Zoom as a factor: 150 percent gives 1.5.
    qreal z() const { return zoom / 100.0; }

    // Paper size in layout units; without a document the default page setup is used.
    QSizeF pageSize() const
    {
        const RichPageSetup setup = document ? document->pageSetup() : RichPageSetup();
        return QSizeF(RichText::twipsToUnits(setup.paperWidth), RichText::twipsToUnits(setup.paperHeight));
    }

    qreal textWidth() const
    {
        const RichPageSetup setup = document ? document->pageSetup() : RichPageSetup();
        // Never narrower than 720 twips, even when the margins take up more of the paper.
        return RichText::twipsToUnits(qMax(720, setup.textWidth()));
    }

    // Geometry of the view.  The document is always laid out as one column
    // of the page's text width; the page view cuts that column into pages
    // between lines (and before page breaks) and draws each page with its
    // margins, so the document itself is never changed for the view.
    QList<qreal> pageStarts {0}; // document y where each page starts

    qreal gap() const { return viewMode == PageView ? PageGap : 0; }
    qreal pageHeight() const { return pageSize().height(); }

    QMarginsF margins() const
    {
        const RichPageSetup setup = document ? document->pageSetup() : RichPageSetup();
        // Negative top or bottom margins count by their size.
        return QMarginsF(
            RichText::twipsToUnits(setup.marginLeft), RichText::twipsToUnits(qAbs(setup.marginTop)),
            RichText::twipsToUnits(setup.marginRight), RichText::twipsToUnits(qAbs(setup.marginBottom)));
    }

    // At least 48 units high, so that pagination always makes progress even when the margins fill
    // the paper.
    qreal textHeight() const { return qMax<qreal>(48, pageHeight() - margins().top() - margins().bottom()); }

    qreal contentWidth() const { return viewMode == PageView ? pageSize().width() : textWidth(); }

    // Measured from the document the editor shows, which is an empty placeholder while no
    // RichDocument is set.
    qreal documentHeight() const { return q->document()->documentLayout()->documentSize().height(); }

    // One gap above each page plus one below the last: 3 pages 1000 high give 3 × 1016 + 16 =
    // 3064.
    qreal contentHeight() const
    {
        if (viewMode == PageView)
            return pageStarts.size() * (pageHeight() + PageGap) + PageGap;
        return documentHeight();
    }

    // A new text option lays out the whole document again, so it is set
    // only when it changes.
    void applyMarksShown(QTextDocument *doc) const
    {
        QTextOption option = doc->defaultTextOption();
        QTextOption::Flags flags = option.flags();
        flags.setFlag(QTextOption::ShowTabsAndSpaces, marksShown);
        flags.setFlag(QTextOption::ShowLineAndParagraphSeparators, marksShown);
        if (flags == option.flags())
            return;
        option.setFlags(flags);
        doc->setDefaultTextOption(option);
    }

    // Rebuilds pageStarts from the current layout; the continuous view keeps the single start at
    // 0.
    void paginate()
    {
        pageStarts = {0};
        if (viewMode != PageView)
            return;
        QTextDocument *doc = q->document();
        QAbstractTextDocumentLayout *layout = doc->documentLayout();
        const qreal height = textHeight();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            const QRectF rect = layout->blockBoundingRect(block);
            const QTextBlockFormat format = block.blockFormat();
            // A block that must start a page opens one at its top, unless the current page already
            // starts there, so no empty page is made.
            if ((format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
                && rect.top() > pageStarts.last())
                pageStarts.append(rect.top());
            const QTextLayout *lines = block.layout();
            for (int i = 0; lines && i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                const qreal top = rect.top() + line.y();
                const qreal bottom = top + line.height();
                // A line that would run past the text height starts the next page at its top. With
                // a text height of 900 and a page starting at 0, a line from 880 to 910 opens a
                // page at 880.
                if (bottom - pageStarts.last() > height && top > pageStarts.last())
                    pageStarts.append(top);
                // A line taller than a page is cut into page-height slices, with at most 100000
                // pages. A line from 0 to 2000 adds pages at 900 and 1800 and leaves 200 on the
                // last one.
                while (bottom - pageStarts.last() > height && pageStarts.size() < 100000)
                    pageStarts.append(pageStarts.last() + height);
            }
        }
    }

    // upper_bound finds the first start after the y; the page before it holds the y. With starts
    // {0, 880, 1800}, y 900 gives page 1, and a negative y gives page 0.
    int pageAt(qreal documentY) const
    {
        const auto it = std::upper_bound(pageStarts.begin(), pageStarts.end(), documentY);
        return qMax(0, int(it - pageStarts.begin()) - 1);
    }

    qreal pageEnd(int index) const
    {
        // The last page ends at the document's height.
        return index + 1 < pageStarts.size() ? pageStarts[index + 1] : documentHeight();
    }

    // View x of document x 0: the zoomed content is centred when it is narrower than the viewport,
    // then moved right by one gap and, in the page view, the left margin. Viewport 1000, content
    // 600, gap 16, zoom 1: (1000 − 632) / 2 + 16 = 200.
    qreal xOffset() const
    {
        const qreal width = (contentWidth() + 2 * gap()) * z();
        return qMax<qreal>(0, (q->viewport()->width() - width) / 2) + gap() * z()
            + (viewMode == PageView ? margins().left() * z() : 0);
    }

    // Where a page's text area starts in the view's content, unzoomed.
    qreal pageTextTop(int index) const
    {
        // Page i's sheet starts at PageGap + i × (pageHeight + PageGap); its text area starts the
        // top margin below that.
        return PageGap + index * (pageHeight() + PageGap) + margins().top();
    }

    // Undoes scrolling, the centring offset and the zoom. In the page view the y picks a sheet
    // (pageHeight 1000, y 1100 gives floor(1084 / 1016) = 1), then is clamped to that page's
    // document range, so points in a margin or a gap hit the nearest text of that page.
    QPointF viewToDocument(const QPointF &point) const
    {
        const qreal x = (point.x() + q->horizontalScrollBar()->value() - xOffset()) / z();
        const qreal y = (point.y() + q->verticalScrollBar()->value()) / z();
        if (viewMode != PageView)
            return QPointF(x, y);
        const int index =
            qBound(0, int(std::floor((y - PageGap) / (pageHeight() + PageGap))), int(pageStarts.size()) - 1);
        const qreal inText = y - pageTextTop(index);
        const qreal start = pageStarts[index];
        // The upper bound is at least start, so the clamp stays valid for a page with no height.
        return QPointF(x, qBound(start, start + inText, qMax(start, pageEnd(index) - 1)));
    }

    // Inverse of viewToDocument() for points on a page: in the page view the y moves from the
    // document column to the text area of the page that holds it.
    QPointF documentToView(const QPointF &point) const
    {
        qreal y = point.y();
        if (viewMode == PageView) {
            const int index = pageAt(y);
            y = pageTextTop(index) + (y - pageStarts[index]);
        }
        return QPointF(point.x() * z() + xOffset() - q->horizontalScrollBar()->value(),
                       y * z() - q->verticalScrollBar()->value());
    }

    // The order matters: the wrap width changes the layout, auto zoom needs the viewport size,
    // pagination needs the new layout, and the scroll bars need both the pages and the zoom.
    void applyLayout()
    {
        if (!document || adjusting)
            return;
        adjusting = true;
        // Setting the width lays out the whole document again, even the
        // same width: a resize or a mode change leaves the lines as they are.
        if (q->lineWrapColumnOrWidth() != int(textWidth()))
            q->setLineWrapColumnOrWidth(int(textWidth()));
        applyAutoZoom();
        paginate();
        adjustScrollBars();
        adjusting = false;
        q->viewport()->update();
    }

    // Fits the page plus one gap on each side into the viewport. An 800-wide viewport and an
    // 800-unit page give 800 / 832 ≈ 0.96, so 96 percent. The result is bounded to 10 to 500 like
    // setZoom(), and zoomChanged is emitted only when the value changes.
    void applyAutoZoom()
    {
        if (zoomMode == FixedZoom)
            return;
        // In the continuous view the width to fit is the text column, but the height is still the
        // paper's.
        const QSizeF page = viewMode == PageView ? pageSize() : QSizeF(textWidth(), pageSize().height());
        const qreal width = q->viewport()->width() / (page.width() + 2 * PageGap);
        const qreal height = q->viewport()->height() / (page.height() + 2 * PageGap);
        const qreal factor = zoomMode == PageWidthZoom ? width : qMin(width, height);
        const int percent = qBound(10, int(factor * 100), 500);
        if (percent != zoom) {
            zoom = percent;
            Q_EMIT q->zoomChanged(zoom);
        }
    }

    void adjustScrollBars()
    {
        QScrollBar *v = q->verticalScrollBar();
        QScrollBar *h = q->horizontalScrollBar();
        // Ranges are the zoomed content size minus the viewport, rounded up so that the last
        // partial pixel can be reached.
        const int height = int(std::ceil(contentHeight() * z()));
        const int width = int(std::ceil((contentWidth() + 2 * gap()) * z()));
        v->setRange(0, qMax(0, height - q->viewport()->height()));
        v->setPageStep(q->viewport()->height());
        v->setSingleStep(20);
        h->setRange(0, qMax(0, width - q->viewport()->width()));
        h->setPageStep(q->viewport()->width());
        // When the zoom follows the viewport the content always fits across, so the horizontal bar
        // is hidden.
        q->setHorizontalScrollBarPolicy(zoomMode == FixedZoom ? Qt::ScrollBarAsNeeded
                                                              : Qt::ScrollBarAlwaysOff);
    }

    // Finds the caret line's document y and height (16 when the block has no lines), maps them to
    // the view and scrolls just far enough to show the line, with 4 pixels to spare.
    void ensureCaretVisible()
    {
        const QRectF rect = q->document()->documentLayout()->blockBoundingRect(q->textCursor().block());
        const QTextCursor cursor = q->textCursor();
        const QTextLayout *layout = cursor.block().layout();
        qreal y = rect.top();
        qreal lineHeight = 16;
        if (layout && layout->lineCount() > 0) {
            const QTextLine line = layout->lineForTextPosition(cursor.positionInBlock());
            if (line.isValid()) {
                y += line.y();
                lineHeight = line.height();
            }
        }
        const QPointF top = documentToView(QPointF(rect.left(), y));
        QScrollBar *v = q->verticalScrollBar();
        const qreal bottom = top.y() + lineHeight * z();
        if (top.y() < 0)
            v->setValue(v->value() + int(top.y()) - 4);
        else if (bottom > q->viewport()->height())
            v->setValue(v->value() + int(bottom - q->viewport()->height()) + 4);
    }

    // The form field around a position: the positions of its start and end
    // markers, or false.
    bool fieldAround(int position, int *start, int *end, QString *name = nullptr) const
    {
        const QTextBlock block = q->document()->findBlock(position);
        int open = -1;
        QString openName;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int marker = fragment.charFormat().intProperty(RichText::FieldMarker);
            // Start markers without a field name are not fields and are skipped.
            if (marker == RichText::FieldStart
                && !fragment.charFormat().stringProperty(RichText::FieldName).isEmpty()) {
                // A field that opens at or after the position cannot hold it, so the scan stops.
                if (fragment.position() >= position)
                    break;
                open = fragment.position() + fragment.length() - 1;
                openName = fragment.charFormat().stringProperty(RichText::FieldName);
            } else if (marker == RichText::FieldEnd && open >= 0) {
                if (fragment.position() >= position) {
                    *start = open;
                    *end = fragment.position();
                    if (name)
                        *name = openName;
                    return true;
                }
                // A field that closed before the position no longer encloses it.
                open = -1;
            }
        }
        return false;
    }

    // Start marker positions of every form field, in document order.
    QList<int> fieldStarts() const
    {
        QList<int> starts;
        for (QTextBlock block = q->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.intProperty(RichText::FieldMarker) == RichText::FieldStart
                    && !format.stringProperty(RichText::FieldName).isEmpty())
                    starts.append(it.fragment().position());
            }
        }
        return starts;
    }

    // Keeps the caret inside a field in field-only mode.
    void keepCaretInField()
    {
        if (!fieldOnly)
            return;
        QTextCursor cursor = q->textCursor();
        int start = 0, end = 0;
        QString name;
        // With a selection, the anchor must be inside a field as well; that second call only tells
        // whether it is.
        if (fieldAround(cursor.position(), &start, &end, &name)
            && (!cursor.hasSelection() || fieldAround(cursor.anchor(), &start, &end))) {
            lastInside = cursor.position();
            if (name != lastField) {
                lastField = name;
                // In a check-box field the caret goes straight after the start marker, onto the
                // box.
                if (RichTextEdit::isCheckBoxFieldName(name)) {
                    cursor.setPosition(start + 1);
                    // setTextCursor() emits cursorPositionChanged, which runs this method again
                    // with the caret already inside.
                    q->setTextCursor(cursor);
                }
                Q_EMIT q->fieldEntered(name);
            }
            return;
        }
        // Outside: back to the edge of the field it left, else the nearest
        // field at or after the caret.
        if (lastInside >= 0 && fieldAround(lastInside, &start, &end)) {
            cursor.setPosition(qBound(start + 1, cursor.position(), end));
            q->setTextCursor(cursor);
            return;
        }
        // Otherwise goes to the first field starting at or after the position before the caret, or
        // to the last field when none does.
        const QList<int> starts = fieldStarts();
        if (starts.isEmpty())
            return;
        int target = starts.last();
        for (int s : starts) {
            if (s >= cursor.position() - 1) {
                target = s;
                break;
            }
        }
        cursor.setPosition(target + 1);
        q->setTextCursor(cursor);
    }

    // Matches the names to the document's undo count. After an undo, the surplus names move to the
    // redo list; after a redo or a new step, a name is taken back from the redo list or, when it
    // is empty, taken from pendingName. Undoing [Typing, Paste] to one step leaves redo [Paste];
    // redoing takes "Paste" back.
    void syncUndoNames()
    {
        const int steps = q->document()->availableUndoSteps();
        while (undoNames.size() > steps)
            redoNames.append(undoNames.takeLast());
        while (undoNames.size() < steps)
            undoNames.append(redoNames.isEmpty() ? pendingName : redoNames.takeLast());
        Q_EMIT q->undoHistoryChanged();
    }

    // Sets or clears a character property on every fragment of the
    // selection, keeping the other properties of each.
    void changeSelection(int property, const QVariant &value, const QString &actionName)
    {
        QTextCursor cursor = q->textCursor();
        if (!cursor.hasSelection())
            return;
        const int from = cursor.selectionStart();
        const int to = cursor.selectionEnd();
        struct Range
        {
            int position, length;
            QTextCharFormat format;
        };
        // The ranges are collected before any change, because setting formats splits and merges
        // the fragments being walked.
        std::vector<Range> ranges;
        for (QTextBlock block = q->document()->findBlock(from); block.isValid() && block.position() < to;
             block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const int start = qMax(from, fragment.position());
                const int end = qMin(to, fragment.position() + fragment.length());
                if (start < end)
                    ranges.push_back(Range {start, end - start, fragment.charFormat()});
            }
        }
        // Set before the edit so that the undo step the edit block adds takes this name.
        pendingName = actionName;
        // A separate cursor, so the user's selection is left as it is.
        QTextCursor edit(q->document());
        edit.beginEditBlock();
        // Each range keeps its own format apart from the one property; an invalid value removes
        // it.
        for (Range &range : ranges) {
            if (value.isValid())
                range.format.setProperty(property, value);
            else
                range.format.clearProperty(property);
            edit.setPosition(range.position);
            edit.setPosition(range.position + range.length, QTextCursor::KeepAnchor);
            edit.setCharFormat(range.format);
        }
        edit.endEditBlock();
        pendingName = QStringLiteral("Typing");
    }

    // The range a key would change, or false when it changes nothing.
    bool keyRange(QKeyEvent *event, int *from, int *to) const
    {
        const QTextCursor cursor = q->textCursor();
        const int position = cursor.position();
        const bool selection = cursor.hasSelection();
        *from = cursor.selectionStart();
        *to = cursor.selectionEnd();
        // Cut and paste change the selection, or insert at the caret when there is none.
        if (event == QKeySequence::Cut || event == QKeySequence::Paste)
            return true;
        // Without a selection, Backspace covers one character back and DeleteStartOfWord back to
        // the previous word's start.
        if (event->key() == Qt::Key_Backspace || event == QKeySequence::DeleteStartOfWord) {
            if (!selection) {
                QTextCursor moved = cursor;
                moved.movePosition(event == QKeySequence::DeleteStartOfWord ? QTextCursor::PreviousWord
                                                                            : QTextCursor::PreviousCharacter);
                *from = moved.position();
                *to = position;
            }
            return true;
        }
        if (event->key() == Qt::Key_Delete || event == QKeySequence::DeleteEndOfWord
            || event == QKeySequence::DeleteEndOfLine || event == QKeySequence::DeleteCompleteLine) {
            if (!selection) {
                QTextCursor moved = cursor;
                if (event == QKeySequence::DeleteEndOfWord)
                    moved.movePosition(QTextCursor::NextWord);
                else if (event == QKeySequence::DeleteEndOfLine)
                    moved.movePosition(QTextCursor::EndOfLine);
                else if (event == QKeySequence::DeleteCompleteLine) {
                    QTextCursor start = cursor;
                    start.movePosition(QTextCursor::StartOfLine);
                    *from = start.position();
                    moved.movePosition(QTextCursor::EndOfLine);
                } else
                    moved.movePosition(QTextCursor::NextCharacter);
                *to = moved.position();
            }
            return true;
        }
        const QString text = event->text();
        // A key types when it gives a printable character or a tab and Control or Meta is not
        // held.
        const bool typing = !text.isEmpty() && (text.at(0).isPrint() || text.at(0) == QLatin1Char('\t'))
            && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
        if (typing || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Overwriting replaces the next character, except at the end of a block.
            if (!selection && q->overwriteMode() && typing && !cursor.atBlockEnd())
                *to = position + 1;
            return true;
        }
        // Keys such as arrows and Home change no text and are not checked.
        return false;
    }
};

RichTextEdit::RichTextEdit(QWidget *parent)
    : QTextEdit(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    setAcceptRichText(true);
    // A fixed pixel width, so that applyLayout() can set the column to the page's text width.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    // Also turns on tabChangesFocus, which this mode needs.
    setTabKeyMode(TabMovesToNextField);
    // On each caret move: keep the caret in a field, scroll when zoom or pages make QTextEdit's
    // own scrolling unusable, and repaint because paintEvent() draws the caret.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        d->keepCaretInField();
        if (d->zoom != 100 || d->viewMode == PageView)
            d->ensureCaretVisible();
        viewport()->update();
    });
    connect(this, &QTextEdit::selectionChanged, viewport(), qOverload<>(&QWidget::update));
}

RichTextEdit::~RichTextEdit()
{
    // The highlighter is created without a parent, so the editor deletes it.
    delete d->highlighter;
}

// Shows a document, or an empty one for null. Switching takes the old document off the editor,
// keeping the mark colours in a new highlighter.
void RichTextEdit::setRichDocument(RichDocument *document)
{
    if (d->highlighter) {
        const QColor locked = d->highlighter->protectedColour;
        const QColor linked = d->highlighter->linkedColour;
        // body, not document->body(), is used to reach the old document's body.
        QTextDocument *old = d->document ? d->body : nullptr;
        if (old) {
            disconnect(d->document, nullptr, this, nullptr);
            disconnect(old, nullptr, this, nullptr);
            disconnect(old, nullptr, viewport(), nullptr);
            disconnect(old->documentLayout(), nullptr, this, nullptr);
        }
        d->document = nullptr;
        // An empty document parented to the editor takes the old one's place before the old layout
        // is dropped.
        setDocument(new QTextDocument(this));
        // The document let go keeps no layout: a document read or changed
        // while no editor shows it is not laid out line by line for
        // nothing, and the highlighter's farewell below does not lay out
        // all of it again.  An editor that shows it again lays it out once.
        if (old)
            old->setDocumentLayout(nullptr);
        // Deleting the old highlighter takes its formats off the old body; a new one is made
        // without a document.
        delete d->highlighter;
        d->highlighter = new MarkHighlighter(nullptr);
        d->highlighter->protectedColour = locked;
        d->highlighter->linkedColour = linked;
    }
    d->document = document;
    if (!d->highlighter)
        d->highlighter = new MarkHighlighter(nullptr);
    // With no document the editor keeps the empty one, with nothing connected.
    if (!document)
        return;
    d->body = document->body();
    // Before the editor lays it out.
    d->applyMarksShown(document->body());
    // QTextEdit lays the document out again at the end of setDocument(); a
    // layout of ours on the way (its scroll bar resizes the viewport) would
    // be thrown away.  The one at the end here does for both.
    d->adjusting = true;
    setDocument(document->body());
    d->adjusting = false;
    // Attached after setDocument(), so that its formats apply to the document the editor lays out.
    d->highlighter->setDocument(document->body());
    // The names start afresh with the new document.
    d->undoNames.clear();
    d->redoNames.clear();
    QTextDocument *doc = document->body();
    connect(doc, &QTextDocument::modificationChanged, this, &RichTextEdit::modifiedChanged);
    // A new step makes the redo names void, so they are cleared before the new step is named from
    // pendingName.
    connect(doc, &QTextDocument::undoCommandAdded, this, [this] {
        d->redoNames.clear();
        d->syncUndoNames();
    });
    connect(doc, &QTextDocument::undoAvailable, this, [this] { d->syncUndoNames(); });
    connect(doc, &QTextDocument::contentsChanged, viewport(), qOverload<>(&QWidget::update));
    // Each change of the layout's size repaginates and resizes the scroll bars.
    connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] {
        d->paginate();
        d->adjustScrollBars();
    });
    connect(document, &RichDocument::pageSetupChanged, this, [this] { d->applyLayout(); });
    // A document deleted under the editor leaves it with an empty one.
    connect(document, &QObject::destroyed, this, [this] { setRichDocument(nullptr); });
    // The text option is already set, so this only repaints.
    setFormattingMarksShown(d->marksShown);
    d->applyLayout();
}

RichDocument *RichTextEdit::richDocument() const
{
    return d->document;
}

QColor RichTextEdit::protectedTextColor() const
{
    // The fallbacks equal the highlighter's defaults.
    return d->highlighter ? d->highlighter->protectedColour : QColor(128, 0, 0);
}

void RichTextEdit::setProtectedTextColor(const QColor &colour)
{
    // Creates a highlighter without a document, so the colour takes effect once a document is
    // shown.
    if (!d->highlighter)
        d->highlighter = new MarkHighlighter(nullptr);
    d->highlighter->protectedColour = colour;
    d->highlighter->rehighlight();
}

QColor RichTextEdit::linkedTextColor() const
{
    return d->highlighter ? d->highlighter->linkedColour : QColor(192, 192, 192);
}

void RichTextEdit::setLinkedTextColor(const QColor &colour)
{
    if (!d->highlighter)
        d->highlighter = new MarkHighlighter(nullptr);
    d->highlighter->linkedColour = colour;
    d->highlighter->rehighlight();
    // The linked colour is also used by paintMarks() for the second underline line, which the
    // highlighter does not repaint.
    viewport()->update();
}

// A range of positions may change when the editor is writable and has a document and, in
// field-only mode, the range lies in one field: from > start and to ≤ end (field 10 to 15 allows
// 11 to 15). An insertion is refused only between two locked characters; a range is refused when
// it overlaps any locked fragment.
bool RichTextEdit::isEditAllowed(int from, int to) const
{
    if (isReadOnly() || !d->document)
        return false;
    QTextDocument *doc = document();
    if (d->fieldOnly) {
        int start = 0, end = 0;
        if (!d->fieldAround(from, &start, &end) || to > end || from <= start)
            return false;
    }
    if (from == to) {
        // An insertion inside a locked run changes the locked text.
        if (from <= 0)
            return true;
        // Locked "abc" at 5 to 7: inserting at 5 sees unlocked 4 before it and is allowed, at 6
        // both neighbours are locked and it is refused. A block end has an empty format, so it
        // counts as unlocked.
        QChar before, after;
        const bool lockedBefore =
            formatAtPosition(doc, from - 1, &before).boolProperty(RichText::ProtectedText);
        const bool lockedAfter = formatAtPosition(doc, from, &after).boolProperty(RichText::ProtectedText);
        return !(lockedBefore && lockedAfter);
    }
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() >= to || fragment.position() + fragment.length() <= from)
                continue;
            if (fragment.charFormat().boolProperty(RichText::ProtectedText))
                return false;
        }
    }
    return true;
}

// An empty selection checks an insertion at the caret.
bool RichTextEdit::canEditSelection() const
{
    const QTextCursor cursor = textCursor();
    return isEditAllowed(cursor.selectionStart(), cursor.selectionEnd());
}

int RichTextEdit::checkedBoxCode() const
{
    return d->checkedCode;
}

void RichTextEdit::setCheckedBoxCode(int code)
{
    // Codes outside 1 to 255 fall back to the default.
    d->checkedCode = code > 0 && code < 256 ? code : RichText::DefaultCheckedBoxCode;
}

bool RichTextEdit::toggleCheckBox(ToggleOption option)
{
    if (textCursor().hasSelection())
        return false;
    return toggleCheckBoxAt(textCursor().position(), option);
}

// Tries the position and, with LookLeft, the character before it; the last paragraph separator is
// never a box. A checked box becomes unchecked and an unchecked one becomes checkedCode, in the
// same font, as one undo step named "Check Box".
bool RichTextEdit::toggleCheckBoxAt(int position, ToggleOption option)
{
    if (isReadOnly() || !d->document)
        return false;
    QTextDocument *doc = document();
    for (int at : {position, position - 1}) {
        // characterCount() includes the document's final paragraph separator, so the last
        // character that can be toggled is at characterCount() − 2.
        if (at < 0 || at >= doc->characterCount() - 1)
            continue;
        QChar ch;
        QTextCharFormat format = formatAtPosition(doc, at, &ch);
        const RichText::CheckBoxState state = RichText::checkBoxState(format, ch, d->checkedCode);
        if (state != RichText::NoCheckBox && isEditAllowed(at, at + 1)) {
            const int code = state == RichText::UncheckedBox ? d->checkedCode : RichText::UncheckedBoxCode;
            RichText::setSymbol(format, format.stringProperty(RichText::SymbolFont), code);
            QTextCursor cursor(doc);
            cursor.setPosition(at);
            cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
            d->pendingName = tr("Check Box");
            cursor.insertText(
                QString(RichText::symbolCharacter(format.stringProperty(RichText::SymbolFont), code)),
                format);
            d->pendingName = QStringLiteral("Typing");
            viewport()->update();
            Q_EMIT checkBoxToggled(at);
            return true;
        }
        // Only LookLeft goes on to the character before the position.
        if (option != LookLeft)
            break;
    }
    return false;
}

// Inserts an unchecked Wingdings box followed by a plain space as one undo step; neither is
// locked, and the space does not take the symbol format.
void RichTextEdit::insertCheckBox(qreal pointSize)
{
    if (!canEditSelection()) {
        Q_EMIT editRefused();
        return;
    }
    QTextCursor cursor = textCursor();
    QTextCharFormat box = RichText::insertionFormat(cursor.charFormat());
    box.clearProperty(RichText::ProtectedText);
    QTextCharFormat blank = box;
    RichText::setSymbol(box, QStringLiteral("Wingdings"), RichText::UncheckedBoxCode);
    // A size of zero or less keeps the caret's size.
    if (pointSize > 0)
        box.setFontPointSize(pointSize);
    d->pendingName = tr("Check Box");
    cursor.beginEditBlock();
    cursor.insertText(
        QString(RichText::symbolCharacter(QStringLiteral("Wingdings"), RichText::UncheckedBoxCode)), box);
    cursor.insertText(QStringLiteral(" "), blank);
    cursor.endEditBlock();
    d->pendingName = QStringLiteral("Typing");
    // The caret ends after the space.
    setTextCursor(cursor);
}

int RichTextEdit::positionAt(const QPoint &viewportPoint) const
{
    // Maps through the view's own geometry so that zoom and pages are taken into account.
    return document()->documentLayout()->hitTest(d->viewToDocument(viewportPoint), Qt::FuzzyHit);
}

bool RichTextEdit::setCellVerticalAlignment(Qt::Alignment alignment)
{
    QTextTable *table = textCursor().currentTable();
    if (!table || isReadOnly())
        return false;
    QTextTableCell cell = table->cellAt(textCursor());
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    // AlignVCenter is tested first, so VCenter with Bottom gives middle; anything without either
    // gives top.
    format.setVerticalAlignment(alignment & Qt::AlignVCenter      ? QTextCharFormat::AlignMiddle
                                    : alignment & Qt::AlignBottom ? QTextCharFormat::AlignBottom
                                                                  : QTextCharFormat::AlignTop);
    // Only read-only mode is checked here; locked text is not.
    d->pendingName = tr("Cell Alignment");
    cell.setFormat(format);
    d->pendingName = QStringLiteral("Typing");
    viewport()->update();
    return true;
}

void RichTextEdit::setSelectionProtected(bool locked)
{
    if (isReadOnly())
        return;
    // Unlike the other edits there is no lock check, so locked text can be unlocked; only
    // read-only mode refuses.
    d->changeSelection(RichText::ProtectedText, locked ? QVariant(true) : QVariant(),
                       locked ? tr("Lock Text") : tr("Unlock Text"));
}

void RichTextEdit::setSelectionLinked(bool linked)
{
    if (!canEditSelection()) {
        Q_EMIT editRefused();
        return;
    }
    d->changeSelection(RichText::LinkedText, linked ? QVariant(true) : QVariant(), tr("Link To Summary"));
}

void RichTextEdit::insertPageBreak()
{
    if (!canEditSelection()) {
        Q_EMIT editRefused();
        return;
    }
    QTextCursor cursor = textCursor();
    d->pendingName = tr("Page Break");
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    // The new block copies the current block's format without its bookmarks, and carries the
    // break, so the text after the caret starts the next page.
    QTextBlockFormat format = cursor.blockFormat();
    format.clearProperty(RichText::BlockBookmarks);
    RichText::setManualPageBreak(format, true);
    cursor.insertBlock(format, RichText::insertionFormat(cursor.charFormat()));
    cursor.endEditBlock();
    d->pendingName = QStringLiteral("Typing");
    setTextCursor(cursor);
}

bool RichTextEdit::isModified() const
{
    return document()->isModified();
}

void RichTextEdit::setModified(bool modified)
{
    document()->setModified(modified);
}

QString RichTextEdit::undoActionText() const
{
    // Empty when there is nothing to undo.
    return d->undoNames.isEmpty() ? QString() : d->undoNames.last();
}

int RichTextEdit::zoom() const
{
    return d->zoom;
}

void RichTextEdit::setZoom(int percent)
{
    // Out-of-range values are bounded: 600 gives 500.
    percent = qBound(10, percent, 500);
    // Any explicit zoom ends automatic zoom, even when the percentage stays the same.
    d->zoomMode = FixedZoom;
    if (percent == d->zoom)
        return;
    d->zoom = percent;
    d->applyLayout();
    Q_EMIT zoomChanged(percent);
}

RichTextEdit::ZoomMode RichTextEdit::zoomMode() const
{
    return d->zoomMode;
}

void RichTextEdit::setZoomMode(ZoomMode mode)
{
    if (mode == d->zoomMode)
        return;
    d->zoomMode = mode;
    d->applyLayout();
}

RichTextEdit::ViewMode RichTextEdit::viewMode() const
{
    return d->viewMode;
}

void RichTextEdit::setViewMode(ViewMode mode)
{
    if (mode == d->viewMode)
        return;
    d->viewMode = mode;
    d->applyLayout();
}

bool RichTextEdit::formattingMarksShown() const
{
    return d->marksShown;
}

void RichTextEdit::setFormattingMarksShown(bool shown)
{
    d->marksShown = shown;
    d->applyMarksShown(document());
    viewport()->update();
}

RichTextEdit::TabKeyMode RichTextEdit::tabKeyMode() const
{
    return d->tabMode;
}

void RichTextEdit::setTabKeyMode(TabKeyMode mode)
{
    d->tabMode = mode;
    // tabChangesFocus lets the focus chain see Tab; focusNextPrevChild() keeps it in the editor
    // for field-only forms.
    setTabChangesFocus(mode == TabMovesToNextField);
}

bool RichTextEdit::isFieldOnlyMode() const
{
    return d->fieldOnly;
}

// Forgets the last field, so entering one emits fieldEntered again; turning it on moves to the
// first field.
void RichTextEdit::setFieldOnlyMode(bool on)
{
    d->fieldOnly = on;
    d->lastField.clear();
    d->lastInside = -1;
    if (on)
        moveToField(0);
}

QString RichTextEdit::currentFieldName() const
{
    int start = 0, end = 0;
    QString name;
    if (d->fieldAround(textCursor().position(), &start, &end, &name))
        return name;
    return QString();
}

bool RichTextEdit::isInCheckBoxField() const
{
    return isCheckBoxFieldName(currentFieldName());
}

bool RichTextEdit::isCheckBoxFieldName(const QString &name)
{
    // Matches any name containing "WDICBox", in any case.
    return name.contains(QLatin1String("WDICBox"), Qt::CaseInsensitive);
}

// Step 0 goes to the first field; otherwise the current field is the last one starting before the
// caret and the step moves to the next or previous one. With starts {10, 40, 90} and the caret at
// 41, step 1 puts the caret at 91. Running past either end returns false and leaves the caret.
bool RichTextEdit::moveToField(int step)
{
    const QList<int> starts = d->fieldStarts();
    if (starts.isEmpty())
        return false;
    // Forgotten so that keepCaretInField() does not pull the caret back to the field it came from.
    d->lastInside = -1;
    int target = starts.first();
    if (step != 0) {
        const int position = textCursor().position();
        int current = -1;
        for (int i = 0; i < starts.size(); ++i) {
            if (starts[i] < position)
                current = i;
        }
        const int next = current + (step > 0 ? 1 : -1);
        if (next < 0 || next >= starts.size())
            return false;
        target = starts[next];
    }
    QTextCursor cursor = textCursor();
    cursor.setPosition(target + 1);
    setTextCursor(cursor);
    return true;
}

void RichTextEdit::cut()
{
    // An empty selection is refused as well.
    if (!textCursor().hasSelection() || !canEditSelection()) {
        Q_EMIT editRefused();
        return;
    }
    d->pendingName = tr("Cut");
    QTextEdit::cut();
    d->pendingName = QStringLiteral("Typing");
}

void RichTextEdit::paste()
{
    if (!canEditSelection()) {
        Q_EMIT editRefused();
        return;
    }
    d->pendingName = tr("Paste");
    QTextEdit::paste();
    d->pendingName = QStringLiteral("Typing");
}

void RichTextEdit::undo()
{
    // The names follow the document's undo count after each undo or redo.
    QTextEdit::undo();
    d->syncUndoNames();
}

void RichTextEdit::redo()
{
    QTextEdit::redo();
    d->syncUndoNames();
}

// Handles keys in this order: read-only passes straight on, undo and redo name their steps, Insert
// toggles overwrite, Tab follows the tab mode, field-only keys follow, then any key that changes
// text is checked against isEditAllowed(). Typed text is inserted in a plain format.
void RichTextEdit::keyPressEvent(QKeyEvent *event)
{
    if (isReadOnly()) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    // Handled here rather than by QTextEdit so that syncUndoNames() runs.
    if (event == QKeySequence::Undo || event == QKeySequence::Redo) {
        event == QKeySequence::Undo ? undo() : redo();
        event->accept();
        return;
    }
    const bool plainKey = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        setOverwriteMode(!overwriteMode());
        event->accept();
        return;
    }
    // In the other tab mode, Tab falls through and is typed.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        if (d->fieldOnly && d->tabMode == TabMovesToNextField) {
            moveToField(event->key() == Qt::Key_Tab ? 1 : -1);
            event->accept();
            return;
        }
        if (d->tabMode == TabMovesToNextField) {
            focusNextPrevChild(event->key() == Qt::Key_Tab);
            event->accept();
            return;
        }
    }
    if (d->fieldOnly) {
        if (isInCheckBoxField()) {
            // In a check-box field, arrows move between fields and deletion does nothing.
            switch (event->key()) {
            case Qt::Key_Left:
            case Qt::Key_Up:
                moveToField(-1);
                event->accept();
                return;
            case Qt::Key_Right:
            case Qt::Key_Down:
                moveToField(1);
                event->accept();
                return;
            case Qt::Key_Backspace:
            case Qt::Key_Delete:
                event->accept();
                return;
            default:
                break;
            }
            // A printable key toggles the box under the caret instead of typing.
            if (!event->text().isEmpty() && event->text().at(0).isPrint() && plainKey) {
                toggleCheckBox(ExactPosition);
                event->accept();
                return;
            }
        }
        // In field-only mode, text can never get a new paragraph or lose a character to Backspace.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
            || event->key() == Qt::Key_Backspace) {
            event->accept();
            return;
        }
        if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && plainKey) {
            moveToField(event->key() == Qt::Key_Down ? 1 : -1);
            event->accept();
            return;
        }
    }
    int from = 0, to = 0;
    if (d->keyRange(event, &from, &to)) {
        if (!isEditAllowed(from, to)) {
            event->accept();
            Q_EMIT editRefused();
            return;
        }
        if (event == QKeySequence::Cut) {
            cut();
            event->accept();
            return;
        }
        if (event == QKeySequence::Paste) {
            paste();
            event->accept();
            return;
        }
        const QString text = event->text();
        const bool typing = !text.isEmpty() && text.at(0).isPrint() && plainKey;
        // When the caret's format carries marks that insertionFormat() or the lock removal strips,
        // or text replaces a selection, the text is inserted here with the clean format; otherwise
        // QTextEdit types it.
        if (typing) {
            // Typed text is plain text: not locked, not a box, not a marker.
            QTextCursor cursor = textCursor();
            QTextCharFormat format = cursor.charFormat();
            QTextCharFormat clean = RichText::insertionFormat(format);
            clean.clearProperty(RichText::ProtectedText);
            if (clean != format || cursor.hasSelection()) {
                // Overwrite mode replaces the next character, as keyRange() assumed.
                if (!cursor.hasSelection() && overwriteMode() && !cursor.atBlockEnd())
                    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
                cursor.insertText(text, clean);
                setTextCursor(cursor);
                event->accept();
                return;
            }
        }
        // Names the undo step QTextEdit may add for this key.
        d->pendingName =
            event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ? tr("Delete") : tr("Typing");
    }
    QTextEdit::keyPressEvent(event);
    d->pendingName = QStringLiteral("Typing");
}

void RichTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() || !event->preeditString().isEmpty()) {
        const QTextCursor cursor = textCursor();
        // The range covers the selection and the span the input method replaces. With the caret at
        // 20, a replacement start of −3 and a length of 3, the range is 17 to 20.
        int from = cursor.selectionStart() + qMin(0, event->replacementStart());
        int to = qMax(cursor.selectionEnd(),
                      cursor.position() + event->replacementStart() + event->replacementLength());
        if (!isEditAllowed(from, qMax(from, to))) {
            event->ignore();
            Q_EMIT editRefused();
            return;
        }
    }
    QTextEdit::inputMethodEvent(event);
}

bool RichTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    // Accepts any text or HTML; other formats are not inserted.
    return source->hasText() || source->hasHtml();
}

QMimeData *RichTextEdit::createMimeDataFromSelection() const
{
    // Pictures are left out of both copies; object replacement characters are also removed from
    // the plain text.
    const QTextDocumentFragment fragment = withoutGraphics(textCursor().selection());
    auto *data = new QMimeData;
    QString text = fragment.toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    data->setText(text);
    data->setHtml(fragment.toHtml());
    return data;
}

void RichTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !canEditSelection()) {
        Q_EMIT editRefused();
        return;
    }
    QTextDocumentFragment fragment;
    // HTML is used only outside field-only mode, and without its graphics.
    if (source->hasHtml() && !d->fieldOnly)
        fragment = withoutGraphics(QTextDocumentFragment::fromHtml(source->html(), document()));
    else if (source->hasText())
        fragment = QTextDocumentFragment::fromPlainText(source->text());
    else
        return;
    QTextCursor cursor = textCursor();
    const QTextCharFormat clean = RichText::insertionFormat(cursor.charFormat());
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    // Field-only paste is plain text in the caret's clean format, with newlines turned into spaces
    // so the text stays in one paragraph.
    if (d->fieldOnly) {
        QString text = source->text();
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        cursor.insertText(text, clean);
    } else {
        cursor.insertFragment(fragment);
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void RichTextEdit::dragMoveEvent(QDragMoveEvent *event)
{
    // Maps to the position QTextEdit's own layout would use: viewToDocument() already adds the
    // scroll values, which QTextEdit adds again.
    const QTextCursor target =
        cursorForPosition(d->viewToDocument(event->position()).toPoint()
                          - QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    // Moving a selection that cannot be edited would delete it from its old place.
    const bool movingOut =
        event->source() == this && event->dropAction() == Qt::MoveAction && !canEditSelection();
    if (!isEditAllowed(target.position(), target.position()) || movingOut) {
        event->ignore();
        return;
    }
    QTextEdit::dragMoveEvent(event);
}

void RichTextEdit::dropEvent(QDropEvent *event)
{
    // Same checks as dragMoveEvent(), here also reporting the refusal.
    const QTextCursor target =
        cursorForPosition(d->viewToDocument(event->position()).toPoint()
                          - QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    const bool movingOut =
        event->source() == this && event->dropAction() == Qt::MoveAction && !canEditSelection();
    if (!isEditAllowed(target.position(), target.position()) || movingOut) {
        event->ignore();
        Q_EMIT editRefused();
        return;
    }
    QTextEdit::dropEvent(event);
}

void RichTextEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is built for the document point under the click.
    QMenu *menu = createStandardContextMenu(d->viewToDocument(event->pos()).toPoint());
    const bool editable = canEditSelection();
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        const QString name = action->objectName();
        // Matches Qt's standard action object names; cut, paste and delete are disabled when the
        // selection cannot be edited.
        if (name == QLatin1String("edit-cut") || name == QLatin1String("edit-paste")
            || name == QLatin1String("edit-delete"))
            action->setEnabled(action->isEnabled() && editable);
    }
    menu->exec(event->globalPos());
    // The menu is deleted when exec() returns.
    delete menu;
}

// Replaces QTextEdit's painting: the document is drawn through documentToView(), so pages, gaps
// and zoom appear where the mouse mapping expects them.
void RichTextEdit::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    QTextDocument *doc = document();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const qreal z = d->z();
    const QRectF viewRect = viewport()->rect();

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The caret is drawn only in a focused, writable editor.
    if (hasFocus() && !isReadOnly())
        context.cursorPosition = textCursor().position();
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor;
        selection.format.setBackground(palette().brush(QPalette::Highlight));
        selection.format.setForeground(palette().brush(QPalette::HighlightedText));
        context.selections.append(selection);
    }
    for (const ExtraSelection &extra : extraSelections()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = extra.cursor;
        selection.format = extra.format;
        context.selections.append(selection);
    }

    // Draws the document from top to bottom at the view position of top.
    const auto drawRange = [&](qreal top, qreal bottom) {
        // The view origin of document y top; after the scale, translating by −top puts that y at
        // the origin.
        const QPointF origin = d->documentToView(QPointF(0, top));
        painter.save();
        painter.translate(origin.x(), origin.y());
        painter.scale(z, z);
        painter.translate(0, -top);
        // The clip is the text column plus one unit on each side, limited to the range, so one
        // page's lines do not spill onto the next sheet.
        const QRectF clip(-1, top, d->textWidth() + 2, bottom - top);
        painter.setClipRect(clip);
        context.clip = clip;
        layout->draw(&painter, context);
        // Manual break lines only in the continuous view; the cell grid only with formatting
        // marks.
        paintMarks(painter, doc, top, bottom, linkedTextColor(), d->viewMode == ContinuousView,
                   d->marksShown);
        painter.restore();
    };

    if (d->viewMode == PageView) {
        painter.fillRect(viewRect, palette().window());
        const QSizeF page = d->pageSize();
        const QMarginsF margins = d->margins();
        for (int index = 0; index < d->pageStarts.size(); ++index) {
            const QPointF textOrigin = d->documentToView(QPointF(0, d->pageStarts[index]));
            // Each sheet starts a margin to the left of and above its text origin, sized as the
            // zoomed paper.
            const QRectF sheet(textOrigin.x() - margins.left() * z, textOrigin.y() - margins.top() * z,
                               page.width() * z, page.height() * z);
            // Off-screen pages are skipped.
            if (!sheet.intersects(viewRect))
                continue;
            painter.fillRect(sheet, palette().base());
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawRect(sheet);
            drawRange(d->pageStarts[index], d->pageEnd(index));
        }
    } else {
        painter.fillRect(viewRect, palette().base());
        // The visible range starts at the document y shown at the viewport's top; the extra unit
        // covers a partly shown last line.
        const qreal top = qMax<qreal>(0, d->viewToDocument(QPointF(0, 0)).y());
        drawRange(top, top + viewRect.height() / z + 1);
    }
}

void RichTextEdit::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // The centring, auto zoom and scroll ranges depend on the viewport size.
    d->applyLayout();
}

namespace {

// A copy of a mouse event at another position.
QMouseEvent mapped(QMouseEvent *event, const QPointF &position)
{
    // Keeps every property of the event apart from its local position.
    return QMouseEvent(event->type(), position, event->scenePosition(), event->globalPosition(),
                       event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
}

} // namespace

// The event at the place the text edit's own layout has for it: page view
// and zoom draw the document elsewhere than QTextEdit believes.
QMouseEvent RichTextEdit::toViewport(QMouseEvent *event) const
{
    // QTextEdit adds the scroll values to event positions itself, so they are taken off the
    // document point.
    const QPointF point = d->viewToDocument(event->position())
        - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    return mapped(event, point);
}

void RichTextEdit::changeEvent(QEvent *event)
{
    // QTextEdit gives the document the widget's font; the document's
    // default font belongs to the document (it is written to RTF).
    const QFont font = document()->defaultFont();
    QTextEdit::changeEvent(event);
    // Restored only when a RichDocument is shown; the empty placeholder takes the widget's font.
    if (event->type() == QEvent::FontChange && d->document)
        document()->setDefaultFont(font);
}

bool RichTextEdit::focusNextPrevChild(bool next)
{
    // In a fill-in form Tab goes from field to field and never leaves the
    // editor, also where there is no field to go to.
    if (d->fieldOnly && d->tabMode == TabMovesToNextField && hasFocus()) {
        // Returns true even when moveToField() finds no field to go to.
        moveToField(next ? 1 : -1);
        return true;
    }
    return QTextEdit::focusNextPrevChild(next);
}

void RichTextEdit::mousePressEvent(QMouseEvent *event)
{
    // QTextEdit sees the event at the point its own layout has for the text under the mouse.
    QMouseEvent inner = toViewport(event);
    QTextEdit::mousePressEvent(&inner);
    // Acceptance is copied back to the real event.
    event->setAccepted(inner.isAccepted());
}

void RichTextEdit::mouseMoveEvent(QMouseEvent *event)
{
    // Mapped as in mousePressEvent(), so that drag selection follows the drawn text.
    QMouseEvent inner = toViewport(event);
    QTextEdit::mouseMoveEvent(&inner);
    event->setAccepted(inner.isAccepted());
}

void RichTextEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // Mapped as in mousePressEvent().
    QMouseEvent inner = toViewport(event);
    QTextEdit::mouseReleaseEvent(&inner);
    event->setAccepted(inner.isAccepted());
}

void RichTextEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Mapped as in mousePressEvent(), so that word selection picks the word under the mouse.
    QMouseEvent inner = toViewport(event);
    QTextEdit::mouseDoubleClickEvent(&inner);
    event->setAccepted(inner.isAccepted());
}
