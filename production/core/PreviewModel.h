#pragma once

#include <QList>
#include <QString>

/*
    The state of the report preview without a window: the tabs (one per
    document that has pages, in report order), the absolute page shown, the
    zoom and the fit mode, and the moves the toolbar and keys make.
*/
class PreviewModel
{
public:
    enum StretchMode { FixedZoom = 0, FitHeight = 1, FitWidth = 2 };

    struct Tab
    {
        QString caption;
        int document; // BuiltReport::Document
        int pageCount;
    };

    PreviewModel() = default;
    // Documents without pages get no tab.
    void setDocuments(const QList<Tab> &documents);

    const QList<Tab> &tabs() const { return m_tabs; }
    int totalPages() const { return m_total; }
    int absolutePage() const { return m_page; }
    int currentTab() const;
    // 0-based page within the current tab's document.
    int pageInTab() const;
    QString statusText() const; // "Page %d of %d"

    void selectTab(int tab);
    void nextPage();
    void previousPage();
    void firstPage();
    void lastPage();
    bool canGoBack() const { return m_page > 1; }
    bool canGoForward() const { return m_page < m_total; }

    static int clampZoom(int percent);
    static const QStringList &zoomChoices();
    int zoom() const { return m_zoom; }
    void setZoom(int percent);
    void zoomIn();
    void zoomOut();
    StretchMode stretchMode() const { return m_mode; }
    void setStretchMode(int mode);

private:
    QList<Tab> m_tabs;
    int m_total = 0;
    int m_page = 0;
    int m_zoom = 100;
    StretchMode m_mode = FitHeight;
};
