#pragma once

#include "BuiltReport.h"
#include "PageLayout.h"

#include <QList>

#include <array>
#include <memory>

/*
    The pages of a built report: one PageLayout per document, counted once,
    and the absolute page numbers (1 to totalPages()) that run across the
    documents in report order.

    The page fields get the report's values: NUMPAGES is the total without
    the cover (unless counted) and without the WDI pages (unless counted);
    WDIPAGES is the WDI report's own count unless its pages are counted.
*/
class ReportPages
{
public:
    // A run of pages of one document, in that document's page numbers
    // (1-based).
    struct Span
    {
        BuiltReport::Document document;
        int firstPage;
        int lastPage;
        bool operator==(const Span &) const = default;
    };

    ReportPages(const BuiltReport &report, const PageLayout::PictureProvider &pictures = {},
                const QDate &today = QDate::currentDate());
    // The same with the documents laid out already (assembly counts their
    // pages as it builds them); a missing layout is an empty document.
    using Layouts = std::array<std::unique_ptr<PageLayout>, BuiltReport::DocumentCount>;
    ReportPages(const BuiltReport &report, Layouts layouts, const QDate &today = QDate::currentDate());
    ~ReportPages();

    const BuiltReport &report() const { return m_report; }
    int pageCount(BuiltReport::Document document) const;
    int totalPages() const;
    // The absolute number of a document's first page (its pages may be 0).
    int firstAbsolutePage(BuiltReport::Document document) const;
    PageLayout *layout(BuiltReport::Document document) const;

    // The pages of each document that lie in from..to (absolute), in report
    // order; documents wholly outside are left out.
    QList<Span> spans(int from, int to) const;
    static QList<Span> spans(const std::array<int, BuiltReport::DocumentCount> &counts, int from, int to);

    PageFieldValues fieldValues() const;

private:
    void setFieldValues(const QDate &today);

    BuiltReport m_report;
    std::array<std::unique_ptr<PageLayout>, BuiltReport::DocumentCount> m_layouts;
    std::array<int, BuiltReport::DocumentCount> m_counts {};
};
