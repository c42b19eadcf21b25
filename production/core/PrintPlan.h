#pragma once

#include "ReportPages.h"

#include <QList>
#include <QRectF>
#include <QString>

class QPagedPaintDevice;

/*
    The arithmetic of a print run, without a printer: which document pages
    go on which sheet and in which slot.

    Slots: one per sheet fills the page; two per sheet (landscape) are the
    left and right halves; four per sheet (portrait) are the quarters, slot k
    at column k mod 2, row k div 2.  Reverse collation sends the documents
    in reverse order and their pages from last to first, starting at the slot
    that puts every page where forward printing would.
*/
class PrintPlan
{
public:
    enum CollateStyle { NoCollate = 0, Collate = 1, ReverseCollate = 2 };

    struct Placement
    {
        BuiltReport::Document document;
        int page; // 1-based in its document
        int slot;
        bool operator==(const Placement &) const = default;
    };
    using Sheet = QList<Placement>;

    struct Request
    {
        int from = 1;
        int to = 1;
        int pagesPerSheet = 1;
        int copies = 1;
        CollateStyle collate = Collate;
    };

    PrintPlan(const std::array<int, BuiltReport::DocumentCount> &counts, const Request &request);

    // 1, 2 or 4; anything else counts as 1.
    static int normalizedPagesPerSheet(int value);
    int pagesPerSheet() const { return m_pagesPerSheet; }
    bool isLandscape() const { return m_pagesPerSheet == 2; }
    // The copy count to give the printer: the copies when not collating,
    // else 1 (the sheets then hold every copy).
    int printerCopyCount() const { return m_printerCopies; }
    const QList<Sheet> &sheets() const { return m_sheets; }

    // The rectangle of a slot within a sheet's printable rectangle.
    QRectF slotRect(int slot, const QRectF &sheet) const;

    // Draws the sheets on a paged device (a printer, a PDF writer): each
    // page scaled into its slot.  Returns false when the device refused a
    // new page.
    bool print(const ReportPages &pages, QPagedPaintDevice *device) const;

private:
    int m_pagesPerSheet = 1;
    int m_printerCopies = 1;
    QList<Sheet> m_sheets;
};

// The page range rules of the print and PDF dialogs: the warning to show,
// or an empty text when the value is good.
namespace PageRangeRules {
QString fromProblem(int from, int total);
QString toProblem(int from, int to, int total);
} // namespace PageRangeRules
