/*
 * Lays out each non-empty document of a built report once, keeps its page count, and maps absolute
 * page numbers, which run across the documents in report order, to runs of each document's own
 * pages. Both constructors fill m_layouts and m_counts first and only then call setFieldValues,
 * because the field values are derived from the counts. Every layout then receives the same
 * NUMPAGES and WDIPAGES values and the given date.
 */
#include "ReportPages.h"

#include "RichDocument.h"

QString BuiltReport::caption(Document document)
{
    switch (document) {
    case CoverPage:
        return QStringLiteral("Cover Page");
    case TitlePage:
        return QStringLiteral("Title Page");
    case Systems:
        return QStringLiteral("Systems");
    case Summary:
        return QStringLiteral("Summary");
    case Wdi:
        return QStringLiteral("WDI");
    }
    return QString();
}

// A null or empty document gets no layout and keeps a count of 0, so it takes no absolute page
// numbers.
ReportPages::ReportPages(const BuiltReport &report, const PageLayout::PictureProvider &pictures,
                         const QDate &today)
    : m_report(report)
{
    for (int i = 0; i < BuiltReport::DocumentCount; ++i) {
        const RichDocument *document = report.documents[size_t(i)];
        if (!document || document->isEmpty())
            continue;
        m_layouts[size_t(i)] = std::make_unique<PageLayout>(*document, pictures);
        m_counts[size_t(i)] = m_layouts[size_t(i)]->pageCount();
    }
    setFieldValues(today);
}

// Slots left empty in the given layouts keep a count of 0.
ReportPages::ReportPages(const BuiltReport &report, Layouts layouts, const QDate &today)
    : m_report(report)
    , m_layouts(std::move(layouts))
{
    for (int i = 0; i < BuiltReport::DocumentCount; ++i) {
        if (m_layouts[size_t(i)])
            m_counts[size_t(i)] = m_layouts[size_t(i)]->pageCount();
    }
    setFieldValues(today);
}

void ReportPages::setFieldValues(const QDate &today)
{
    PageFieldValues values = fieldValues();
    values.date = today;
    for (auto &layout : m_layouts) {
        if (layout)
            layout->setFieldValues(values);
    }
}

ReportPages::~ReportPages() = default;

int ReportPages::pageCount(BuiltReport::Document document) const
{
    return m_counts[size_t(document)];
}

int ReportPages::totalPages() const
{
    int total = 0;
    for (const int count : m_counts)
        total += count;
    return total;
}

// Example: with counts 1, 2 and 5 for the first three documents, the third starts at 1 + 1 + 2 =
// 4; a zero-page document gets the number its successor starts at.
int ReportPages::firstAbsolutePage(BuiltReport::Document document) const
{
    int first = 1;
    for (int i = 0; i < int(document); ++i)
        first += m_counts[size_t(i)];
    return first;
}

PageLayout *ReportPages::layout(BuiltReport::Document document) const
{
    return m_layouts[size_t(document)].get();
}

QList<ReportPages::Span> ReportPages::spans(int from, int to) const
{
    return spans(m_counts, from, to);
}

// Example: counts 2 and 5 for the first two documents, from 2 to 4: the first holds absolute pages
// 1..2, giving a span 2..2; the second holds 3..7, so a = 3, b = 4, giving its pages 1..2.
QList<ReportPages::Span> ReportPages::spans(const std::array<int, BuiltReport::DocumentCount> &counts,
                                            int from, int to)
{
    QList<Span> result;
    int first = 1;
    for (int i = 0; i < BuiltReport::DocumentCount; ++i) {
        const int last = first + counts[size_t(i)] - 1;
        const int a = qMax(first, from), b = qMin(last, to);
        // Documents with no pages are never listed.
        if (counts[size_t(i)] > 0 && a <= b)
            result.append(Span {BuiltReport::Document(i), a - first + 1, b - first + 1});
        first = last + 1;
    }
    return result;
}

PageFieldValues ReportPages::fieldValues() const
{
    const int cover = m_counts[BuiltReport::CoverPage], wdi = m_counts[BuiltReport::Wdi];
    const int total = totalPages();
    PageFieldValues values;
    // Example: total 20, cover 1, WDI 4, neither counted: numPages = 20 - 1 - 4 = 15 and wdiPages
    // = 4; with the WDI pages counted, both are 19.
    values.numPages = total - (m_report.coverPageCounted ? 0 : cover) - (m_report.wdiPagesCounted ? 0 : wdi);
    values.wdiPages = m_report.wdiPagesCounted ? total - (m_report.coverPageCounted ? 0 : cover) : wdi;
    return values;
}
