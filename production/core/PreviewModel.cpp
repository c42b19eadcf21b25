/*
 * Keeps the preview's position as one page number running 1..total across tabs, one tab per
 * document with pages; the current tab and the page within it are derived from that number on each
 * call. Zoom is a percentage clamped to 30..200, stepped through a fixed descending list, and any
 * zoom change switches to FixedZoom.
 */
#include "PreviewModel.h"

#include <QStringList>

void PreviewModel::setDocuments(const QList<Tab> &documents)
{
    // Documents with no pages get no tab, so tab indexes count only non-empty documents; with
    // none, page and total are 0.
    m_tabs.clear();
    m_total = 0;
    for (const Tab &tab : documents) {
        if (tab.pageCount > 0) {
            m_tabs.append(tab);
            m_total += tab.pageCount;
        }
    }
    m_page = m_total > 0 ? 1 : 0;
}

int PreviewModel::currentTab() const
{
    // Tabs of 2 and 3 pages with page 4: 4 is not below 3, then 4 is below 6, so tab 1.
    int first = 1;
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (m_page < first + m_tabs[i].pageCount)
            return i;
        first += m_tabs[i].pageCount;
    }
    // A page past every tab counts as the last tab; -1 when there are no tabs.
    return m_tabs.isEmpty() ? -1 : int(m_tabs.size()) - 1;
}

int PreviewModel::pageInTab() const
{
    int first = 1;
    for (int i = 0; i < currentTab(); ++i)
        first += m_tabs[i].pageCount;
    // Zero-based: in the example above page 4 gives 4 - 3 = 1, the second page of tab 1.
    return m_page - first;
}

QString PreviewModel::statusText() const
{
    return QStringLiteral("Page %1 of %2").arg(m_page).arg(m_total);
}

void PreviewModel::selectTab(int tab)
{
    if (tab < 0 || tab >= m_tabs.size())
        return;
    int first = 1;
    for (int i = 0; i < tab; ++i)
        first += m_tabs[i].pageCount;
    m_page = first;
}

void PreviewModel::nextPage()
{
    if (canGoForward())
        ++m_page;
}

void PreviewModel::previousPage()
{
    if (canGoBack())
        --m_page;
}

void PreviewModel::firstPage()
{
    if (m_total > 0)
        m_page = 1;
}

void PreviewModel::lastPage()
{
    // With no pages this sets page 0.
    m_page = m_total;
}

int PreviewModel::clampZoom(int percent)
{
    return qBound(30, percent, 200);
}

const QStringList &PreviewModel::zoomChoices()
{
    static const QStringList choices = {QStringLiteral("200"), QStringLiteral("175"), QStringLiteral("150"),
                                        QStringLiteral("125"), QStringLiteral("100"), QStringLiteral("90"),
                                        QStringLiteral("80"),  QStringLiteral("70"),  QStringLiteral("60"),
                                        QStringLiteral("50"),  QStringLiteral("40"),  QStringLiteral("30")};
    return choices;
}

void PreviewModel::setZoom(int percent)
{
    m_zoom = clampZoom(percent);
    m_mode = FixedZoom;
}

void PreviewModel::zoomIn()
{
    // The next larger choice of the list.
    const QStringList &choices = zoomChoices();
    // The list is descending, so walking it backwards finds the smallest choice above the current
    // zoom: 100 gives 125, 110 gives 125.
    for (auto it = choices.crbegin(); it != choices.crend(); ++it) {
        if (it->toInt() > m_zoom) {
            setZoom(it->toInt());
            return;
        }
    }
    setZoom(200);
}

void PreviewModel::zoomOut()
{
    // Walking forwards finds the largest choice below: 100 gives 90; at 30 it stays 30.
    for (const QString &choice : zoomChoices()) {
        if (choice.toInt() < m_zoom) {
            setZoom(choice.toInt());
            return;
        }
    }
    setZoom(30);
}

void PreviewModel::setStretchMode(int mode)
{
    // Any value other than the two stretch modes becomes FixedZoom.
    m_mode = mode == FitHeight || mode == FitWidth ? StretchMode(mode) : FixedZoom;
}
