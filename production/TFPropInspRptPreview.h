#pragma once

#include "PreviewModel.h"

#include <QDialog>

class AppSettings;
class QAction;
class QComboBox;
class QLabel;
class QScrollArea;
class QStatusBar;
class QTabBar;
class ReportPages;

/*
    "Property Inspection Report Preview": the built report one page at a
    time, a tab per document with pages, absolute page numbers across the
    tabs, zoom or fit to the window.  The zoom and fit mode are read when it
    opens and written when it closes.  The pages are borrowed, not changed.
*/
class TFPropInspRptPreview : public QDialog
{
    Q_OBJECT
public:
    TFPropInspRptPreview(const ReportPages &pages, AppSettings *settings, const QString &reportNumber,
                         const QString &propertyAddress, QWidget *parent = nullptr);
    ~TFPropInspRptPreview() override;

    const PreviewModel &model() const { return m_model; }
    // The size the page is shown at now, in pixels.
    QSize pageViewSize() const;

    QTabBar *TabControl_Documents;
    QComboBox *Combo_Zoom;
    QAction *Action_First;
    QAction *Action_Previous;
    QAction *Action_Next;
    QAction *Action_Last;
    QAction *Action_ZoomIn;
    QAction *Action_ZoomOut;
    QAction *Action_FitWidth;
    QAction *Action_FitHeight;
    QAction *Action_Exit;
    QStatusBar *StatusBar;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;

private:
    void refresh();
    void applyTypedZoom();

    class PageView;
    const ReportPages &m_pages;
    AppSettings *m_settings;
    PreviewModel m_model;
    QScrollArea *m_scroll;
    PageView *m_view;
    QLabel *m_pageLabel;
    bool m_shown = false;
    bool m_saved = false;
};
