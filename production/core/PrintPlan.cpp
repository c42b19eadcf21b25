/*
 * Works out the sheets of a print run from the page counts of the report's documents and a
 * request, then draws them. The constructor normalizes the pages per sheet, clamps the copies,
 * takes the chosen range as spans from ReportPages, lists one pass of pages in sending order and
 * cuts that list into sheets, once per copy when collating. slotRect places a slot on the sheet,
 * and print walks the sheets in order on a paged device. PageRangeRules supplies the dialog
 * warnings for the range fields.
 */
#include "PrintPlan.h"

#include <QPagedPaintDevice>
#include <QPainter>

int PrintPlan::normalizedPagesPerSheet(int value)
{
    return value == 2 || value == 4 ? value : 1;
}

PrintPlan::PrintPlan(const std::array<int, BuiltReport::DocumentCount> &counts, const Request &request)
    : m_pagesPerSheet(normalizedPagesPerSheet(request.pagesPerSheet))
{
    // Copies are held to 1..99, so 0 becomes 1 and 150 becomes 99.
    const int copies = qBound(1, request.copies, 99);
    const bool collating = request.collate != NoCollate;
    // Without collation the printer repeats the whole run. With collation every copy is already
    // laid out in the sheets, so the printer sends it once.
    m_printerCopies = collating ? 1 : copies;
    const QList<ReportPages::Span> spans = ReportPages::spans(counts, request.from, request.to);

    // The pages of one pass in sending order.
    QList<std::pair<BuiltReport::Document, int>> order;
    if (request.collate == ReverseCollate) {
        for (auto span = spans.crbegin(); span != spans.crend(); ++span)
            for (int page = span->lastPage; page >= span->firstPage; --page)
                order.append({span->document, page});
    } else {
        for (const ReportPages::Span &span : spans)
            for (int page = span.firstPage; page <= span.lastPage; ++page)
                order.append({span.document, page});
    }
    // An empty range leaves no sheets, and print then draws nothing and returns true.
    if (order.isEmpty())
        return;

    const int passes = collating ? copies : 1;
    for (int pass = 0; pass < passes; ++pass) {
        // Each copy starts on a new sheet.
        Sheet sheet;
        if (request.collate == ReverseCollate) {
            // The first slot is picked so each page lands where forward printing puts it. With 5
            // pages at 4 per sheet, (5 - 1) % 4 = 0, so page 5 goes alone in slot 0 and pages 4 to
            // 1 fill slots 3 to 0 of the next sheet, the mirror of the forward sheets 1-4 and 5.
            int slot = int(order.size() - 1) % m_pagesPerSheet;
            for (qsizetype i = 0; i < order.size(); ++i) {
                sheet.append(Placement {order[i].first, order[i].second, slot});
                // A sheet is closed early only when pages remain, so a pass never ends with an
                // empty sheet.
                if (--slot < 0 && i + 1 < order.size()) {
                    m_sheets.append(sheet);
                    sheet.clear();
                    slot = m_pagesPerSheet - 1;
                }
            }
        } else {
            int slot = 0;
            for (qsizetype i = 0; i < order.size(); ++i) {
                sheet.append(Placement {order[i].first, order[i].second, slot});
                if (++slot == m_pagesPerSheet && i + 1 < order.size()) {
                    m_sheets.append(sheet);
                    sheet.clear();
                    slot = 0;
                }
            }
        }
        // The last sheet of the pass, full or partial, is stored here, so the next copy starts on
        // a fresh sheet.
        m_sheets.append(sheet);
    }
}

QRectF PrintPlan::slotRect(int slot, const QRectF &sheet) const
{
    switch (m_pagesPerSheet) {
    case 2:
        // Slot 0 is the left half and slot 1 the right half.
        return QRectF(sheet.left() + (slot % 2) * sheet.width() / 2, sheet.top(), sheet.width() / 2,
                      sheet.height());
    case 4:
        // For example, slot 3 lies in column 3 % 2 = 1 and row 3 / 2 = 1, which is the lower right
        // quarter.
        return QRectF(sheet.left() + (slot % 2) * sheet.width() / 2,
                      sheet.top() + (slot / 2) * sheet.height() / 2, sheet.width() / 2, sheet.height() / 2);
    default:
        return sheet;
    }
}

bool PrintPlan::print(const ReportPages &pages, QPagedPaintDevice *device) const
{
    QPainter painter;
    for (qsizetype s = 0; s < m_sheets.size(); ++s) {
        if (s == 0) {
            // Beginning the painter opens the first page, so only later sheets ask the device for
            // a new page.
            if (!painter.begin(device))
                return false;
        } else if (!device->newPage()) {
            return false;
        }
        const QRectF sheet(0, 0, device->width(), device->height());
        for (const Placement &placement : m_sheets[s]) {
            // A document without a layout is skipped. The placement page is 1-based, which is why
            // 1 is taken off before drawing.
            if (PageLayout *layout = pages.layout(placement.document))
                layout->drawPage(&painter, placement.page - 1, slotRect(placement.slot, sheet));
        }
    }
    // With no sheets the painter never began, and the run still counts as a success.
    return painter.isActive() ? painter.end() : true;
}

namespace PageRangeRules {

QString fromProblem(int from, int total)
{
    // With a total of 0 no start page passes.
    if (from >= 1 && from <= total)
        return QString();
    return QStringLiteral("\"Pages From\" must be between 1 and ") + QString::number(total);
}

QString toProblem(int from, int to, int total)
{
    // The end page may not come before the start page.
    if (to >= from && to <= total)
        return QString();
    return QStringLiteral("\"Pages To\" must be between ") + QString::number(from) + QStringLiteral(" and ")
        + QString::number(total);
}

} // namespace PageRangeRules
