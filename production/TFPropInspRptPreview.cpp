/*
 * Previews the built report one page at a time, with a toolbar, a tab bar of documents, a scroll
 * area holding a PageView and a status bar. PreviewModel holds the current tab, the page in that
 * tab, the zoom and the stretch mode. Each tab click, toolbar action and shortcut changes the
 * model and then calls refresh(). refresh() brings the controls in line with the model and resizes
 * the PageView. PageView's paint reads the same model and asks the current document's PageLayout
 * to draw the page into the whole widget, so the size set by refresh() is the drawn size.
 */
#include "TFPropInspRptPreview.h"

#include "AppSettings.h"
#include "ReportPages.h"

#include <QAction>
#include <QComboBox>
#include <QIntValidator>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

// The sheet: one page drawn at the size the dialog gives it.
class TFPropInspRptPreview::PageView : public QWidget
{
public:
    // Keeps the owner to read its private m_model and m_pages, which the nested class may reach.
    explicit PageView(const TFPropInspRptPreview *owner)
        : m_owner(owner)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The white fill comes first, so no tab or a missing layout leaves a blank sheet.
        painter.fillRect(rect(), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const PreviewModel &model = m_owner->m_model;
        const int tab = model.currentTab();
        if (tab < 0)
            return;
        // The page fills the widget's full rect, whose size refresh() chose.
        if (PageLayout *layout = m_owner->m_pages.layout(BuiltReport::Document(model.tabs()[tab].document)))
            layout->drawPage(&painter, model.pageInTab(), QRectF(rect()));
    }

private:
    const TFPropInspRptPreview *m_owner;
};

TFPropInspRptPreview::TFPropInspRptPreview(const ReportPages &pages, AppSettings *settings,
                                           const QString &reportNumber, const QString &propertyAddress,
                                           QWidget *parent)
    : QDialog(parent)
    , m_pages(pages)
    , m_settings(settings)
{
    setWindowTitle(QStringLiteral("Property Inspection Report Preview"));
    setWindowState(Qt::WindowMaximized);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *tools = new QToolBar(this);
    Action_First = tools->addAction(QStringLiteral("First Page"));
    Action_Previous = tools->addAction(QStringLiteral("Previous Page"));
    Action_Next = tools->addAction(QStringLiteral("Next Page"));
    Action_Last = tools->addAction(QStringLiteral("Last Page"));
    tools->addSeparator();
    Action_ZoomIn = tools->addAction(QStringLiteral("Zoom In"));
    Action_ZoomOut = tools->addAction(QStringLiteral("Zoom Out"));
    Action_FitWidth = tools->addAction(QStringLiteral("Page Width"));
    Action_FitHeight = tools->addAction(QStringLiteral("Whole Page"));
    Combo_Zoom = new QComboBox;
    Combo_Zoom->setEditable(true);
    Combo_Zoom->addItems(PreviewModel::zoomChoices());
    // Only numbers from 0 to 999 can be typed. NoInsert keeps typed values out of the drop-down
    // list.
    Combo_Zoom->setValidator(new QIntValidator(0, 999, Combo_Zoom));
    Combo_Zoom->setInsertPolicy(QComboBox::NoInsert);
    tools->addWidget(Combo_Zoom);
    tools->addSeparator();
    Action_Exit = tools->addAction(QStringLiteral("Exit"));
    layout->addWidget(tools);

    TabControl_Documents = new QTabBar(this);
    layout->addWidget(TabControl_Documents);

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PageView(this);
    m_scroll->setWidget(m_view);
    layout->addWidget(m_scroll, 1);

    StatusBar = new QStatusBar(this);
    m_pageLabel = new QLabel;
    StatusBar->addWidget(m_pageLabel);
    StatusBar->addWidget(new QLabel(reportNumber.trimmed()));
    StatusBar->addWidget(new QLabel(propertyAddress), 1);
    layout->addWidget(StatusBar);

    QList<PreviewModel::Tab> tabs;
    for (int i = 0; i < BuiltReport::DocumentCount; ++i) {
        const auto document = BuiltReport::Document(i);
        tabs.append(PreviewModel::Tab {BuiltReport::caption(document), i, pages.pageCount(document)});
    }
    // The tab bar is filled from m_model.tabs() rather than from this list. That keeps the index
    // the bar reports equal to the model's tab index.
    m_model.setDocuments(tabs);
    for (const PreviewModel::Tab &tab : m_model.tabs())
        TabControl_Documents->addTab(tab.caption);

    // tabBarClicked carries the clicked index; refresh() then makes the bar's current index match
    // the model.
    connect(TabControl_Documents, &QTabBar::tabBarClicked, this, [this](int tab) {
        m_model.selectTab(tab);
        refresh();
    });
    // The comma operator runs the model step first and refresh() second.
    connect(Action_First, &QAction::triggered, this, [this] { m_model.firstPage(), refresh(); });
    connect(Action_Previous, &QAction::triggered, this, [this] { m_model.previousPage(), refresh(); });
    connect(Action_Next, &QAction::triggered, this, [this] { m_model.nextPage(), refresh(); });
    connect(Action_Last, &QAction::triggered, this, [this] { m_model.lastPage(), refresh(); });
    connect(Action_ZoomIn, &QAction::triggered, this, [this] { m_model.zoomIn(), refresh(); });
    connect(Action_ZoomOut, &QAction::triggered, this, [this] { m_model.zoomOut(), refresh(); });
    connect(Action_FitWidth, &QAction::triggered, this,
            [this] { m_model.setStretchMode(PreviewModel::FitWidth), refresh(); });
    connect(Action_FitHeight, &QAction::triggered, this,
            [this] { m_model.setStretchMode(PreviewModel::FitHeight), refresh(); });
    connect(Action_Exit, &QAction::triggered, this, &QDialog::accept);
    // Picking from the list and finishing typing both end in applyTypedZoom(); one entry can fire
    // both, which only sets the same zoom twice.
    connect(Combo_Zoom, &QComboBox::textActivated, this, [this] { applyTypedZoom(); });
    connect(Combo_Zoom->lineEdit(), &QLineEdit::editingFinished, this, [this] { applyTypedZoom(); });

    const std::pair<QKeySequence, QAction *> keys[] = {{QKeySequence(Qt::Key_PageDown), Action_Next},
                                                       {QKeySequence(Qt::Key_PageUp), Action_Previous},
                                                       {QKeySequence(Qt::Key_Home), Action_First},
                                                       {QKeySequence(Qt::Key_End), Action_Last}};
    // The keys trigger the actions, so they go through the same slots as the toolbar.
    for (const auto &[key, action] : keys) {
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, action, &QAction::trigger);
    }

    // Without settings the model keeps its own defaults.
    if (m_settings) {
        m_model.setZoom(m_settings->printPreviewZoomLevel());
        m_model.setStretchMode(m_settings->printPreviewStretchMode());
    }
    refresh();
}

TFPropInspRptPreview::~TFPropInspRptPreview() = default;

void TFPropInspRptPreview::applyTypedZoom()
{
    // In a fit mode refresh() disables the combo, so typed text is ignored there.
    if (m_model.stretchMode() != PreviewModel::FixedZoom && !Combo_Zoom->isEnabled())
        return;
    bool ok = false;
    const int typed = Combo_Zoom->currentText().toInt(&ok);
    // Text that is not a number leaves the zoom unchanged. refresh() then writes the current zoom
    // back into the combo.
    if (ok)
        m_model.setZoom(typed);
    refresh();
}

QSize TFPropInspRptPreview::pageViewSize() const
{
    return m_view->size();
}

void TFPropInspRptPreview::refresh()
{
    const int tab = m_model.currentTab();
    if (tab >= 0 && TabControl_Documents->currentIndex() != tab) {
        // Blocks the bar's signals while its index is set from the model.
        const QSignalBlocker blocker(TabControl_Documents);
        TabControl_Documents->setCurrentIndex(tab);
    }
    // First and Previous share canGoBack(), Next and Last share canGoForward().
    Action_First->setEnabled(m_model.canGoBack());
    Action_Previous->setEnabled(m_model.canGoBack());
    Action_Next->setEnabled(m_model.canGoForward());
    Action_Last->setEnabled(m_model.canGoForward());
    m_pageLabel->setText(m_model.statusText());

    const bool fixed = m_model.stretchMode() == PreviewModel::FixedZoom;
    Combo_Zoom->setEnabled(fixed);
    if (fixed)
        Combo_Zoom->setEditText(QString::number(m_model.zoom()));

    // The page at the chosen zoom, or fitted to the viewport.
    QSizeF paper(816, 1056);
    // The 816 by 1056 size stays when there is no tab or the document has no layout.
    if (tab >= 0) {
        if (PageLayout *layout = m_pages.layout(BuiltReport::Document(m_model.tabs()[tab].document)))
            paper = layout->pageSizeUnits();
    }
    const QSize viewport = m_scroll->viewport()->size();
    QSizeF shown;
    // With fixed zoom at 144 dpi, 100% and paper 816 wide, the scale is 1.5 and the page is shown
    // 1224 pixels wide.
    const qreal dpiScale = logicalDpiX() / 96.0;
    switch (m_model.stretchMode()) {
    case PreviewModel::FitHeight:
        // Whole page with the aspect kept: a 1000 by 800 viewport and 816 by 1056 paper give about
        // 618 by 800.
        shown = paper.scaled(QSizeF(viewport), Qt::KeepAspectRatio);
        break;
    case PreviewModel::FitWidth:
        // In a 1000 by 800 viewport, 816 by 1056 paper scales by about 1.225 to about 1294 tall.
        // That is taller than the viewport, so the width is worked out again without the scroll
        // bar's width.
        shown = paper * (viewport.width() / paper.width());
        if (shown.height() > viewport.height()) // leave room for the scroll bar
            shown = paper
                * ((viewport.width() - m_scroll->verticalScrollBar()->sizeHint().width()) / paper.width());
        break;
    case PreviewModel::FixedZoom:
        shown = paper * dpiScale * (m_model.zoom() / 100.0);
        break;
    }
    // Never smaller than 1 by 1, even for an empty viewport.
    m_view->resize(shown.toSize().expandedTo(QSize(1, 1)));
    m_view->update();
}

void TFPropInspRptPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show jumps to the first page; later shows keep the page the user was on.
    if (!m_shown) {
        m_shown = true;
        m_model.firstPage();
    }
    refresh();
}

void TFPropInspRptPreview::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Refreshed on resize so the fit modes follow the window.
    refresh();
}

void TFPropInspRptPreview::done(int result)
{
    // m_saved makes the settings be written once even if done() runs again. The zoom is written
    // only in FixedZoom, so closing in a fit mode keeps the last fixed zoom stored.
    if (m_settings && !m_saved) {
        m_saved = true;
        m_settings->setPrintPreviewStretchMode(m_model.stretchMode());
        if (m_model.stretchMode() == PreviewModel::FixedZoom)
            m_settings->setPrintPreviewZoomLevel(m_model.zoom());
    }
    QDialog::done(result);
}
