#include "TFPropInspMain.h"

#include "AppSettings.h"
#include "BusyCursor.h"
#include "CorvaneError.h"
#include "MessageService.h"
#include "PrinterSetup.h"
#include "TFInspManage.h"
#include "TFInspectorInfo.h"
#include "TMData.h"
#include "VersionInfo.h"
#include "Workspace.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString BaseCaption = QStringLiteral("Corvane Property Inspection");

const QString NoReportOpenText = QStringLiteral(
    "There is no report currently opened.\n \nUsing the Inspection Reports dialog, choose an \n"
    "existing report or create a new one.");

/*
    The menus as the user sees them, top to bottom.  A row with an empty
    name is a separator; a caption with a submenu in front ("&Inspector>
    &Details...") lands in that submenu.  Every item starts disabled; the
    window enables those whose commands are built.
*/
struct MenuItem
{
    const char *menu;
    const char *name;
    const char *caption;
    const char *shortcut;
};

const MenuItem MenuItems[] = {
    {"&File", "Menu_ClientInfo", "Inspection Reports (&Open, Create, Search)...", ""},
    {"&File", "Menu_SaveChanges", "&Save Changes To Current Report", ""},
    {"&File", "", "", ""},
    {"&File", "Menu_Export", "&Export Current Report...", ""},
    {"&File", "Menu_Import", "&Import Exported Reports...", ""},
    {"&File", "Menu_MergeExported", "Merge Exported Report With Current Report...", ""},
    {"&File", "", "", ""},
    {"&File", "Menu_DatabaseManager", "&Database Manager...", ""},
    {"&File", "", "", ""},
    {"&File", "Menu_PrinterSetup", "Printer Se&tup...", ""},
    {"&File", "Menu_Print", "&Print/Create Report...", ""},
    {"&File", "", "", ""},
    {"&File", "Menu_Exit", "E&xit", ""},

    {"&Edit", "Menu_Undo", "&Undo", "Ctrl+Z"},
    {"&Edit", "", "", ""},
    {"&Edit", "Menu_Cut", "Cu&t", "Ctrl+X"},
    {"&Edit", "Menu_Copy", "&Copy", "Ctrl+C"},
    {"&Edit", "Menu_Paste", "&Paste", "Ctrl+V"},
    {"&Edit", "Menu_Delete", "&Delete", "Ctrl+Del"},
    {"&Edit", "Menu_SelectAll", "Select &All", ""},
    {"&Edit", "", "", ""},
    {"&Edit", "Menu_TableCellAlignTop", "Table Cell Align>Top", ""},
    {"&Edit", "Menu_TableCellAlignCenter", "Table Cell Align>Center", ""},
    {"&Edit", "Menu_TableCellAlignBottom", "Table Cell Align>Bottom", ""},
    {"&Edit", "", "", ""},
    {"&Edit", "Menu_LockText", "&Lock Selected Text", "Ctrl+L"},
    {"&Edit", "Menu_UnlockText", "&Unlock Selected Text", "Ctrl+U"},
    {"&Edit", "Menu_LockedTextColor", "Locked Text Display Color...", ""},
    {"&Edit", "", "", ""},
    {"&Edit", "Menu_CopyToSummary", "C&opy To Summary Page", "Shift+F4"},
    {"&Edit", "", "", ""},
    {"&Edit", "Menu_LoadFromRTFFile", "Load From RTF File...", ""},
    {"&Edit", "Menu_SaveToRTFFile", "Save To RTF &File...", ""},
    {"&Edit", "", "", ""},
    {"&Edit", "Menu_Checkbox", "Insert/Toggle Comment Check&box", "F8"},
    {"&Edit", "Menu_ToggleTabMode", "Toggle Tab Key &Mode", "F12"},
    {"&Edit", "", "", ""},
    {"&Edit", "Menu_ParagraphAttribShow", "&Show Paragraph Attributes", ""},
    {"&Edit", "Menu_ParagraphAttribHide", "&Hide Paragraph Attributes", ""},
    {"&Edit", "Menu_ParagraphProperties", "Paragraph Properties...", ""},
    {"&Edit", "Menu_ParBorderProps", "Paragraph Border Properties...", ""},
    {"&Edit", "", "", ""},
    {"&Edit", "Menu_SaveAsCannedComment", "Sa&ve As Prepared Comment...", "Ctrl+F4"},
    {"&Edit", "", "", ""},
    {"&Edit", "Menu_AddImage", "Insert &Image...", "F9"},
    {"&Edit", "Menu_EditImage", "&Edit Image", "Shift+F9"},

    {"&Setup", "Menu_CompanyInfo", "C&ompany Information...", ""},
    {"&Setup", "Menu_InspectorInfo", "&Inspector>&Details...", ""},
    {"&Setup", "Menu_InspectorManagement", "&Inspector>&Management...", ""},
    {"&Setup", "Menu_Preferences", "&Preferences...", ""},
    {"&Setup", "Menu_SpellcheckOptions", "&Spellcheck Options...", ""},
    {"&Setup", "Menu_PulldownItems", "Pulldown Items...", ""},
    {"&Setup", "LinkedToSummaryLineColor1", "Linked To Summary Line Color...", ""},

    {"&Tools", "Menu_BrowseCannedComments", "&Browse Prepared Comments/Templates...", "F4"},
    {"&Tools", "Menu_AutoPaste", "Auto&Paste Prepared Comment", "F2"},
    {"&Tools", "Menu_UseRelatedComment", "&Use Related Comment Item", ""},
    {"&Tools", "", "", ""},
    {"&Tools", "Menu_SpellCheckEntry", "&Spellcheck This Entry", "F5"},
    {"&Tools", "Menu_SpellcheckAll", "Spellcheck &All", "F6"},

    {"&Help", "Menu_HelpContents", "&Contents...", ""},
    {"&Help", "Menu_UsersGuideAdobeAcrobat", "User's Guide (Adobe Acrobat)...", ""},
    {"&Help", "Menu_UsersGuideMSWord", "User's Guide (Microsoft Word)...", ""},
    {"&Help", "", "", ""},
    {"&Help", "Menu_CorvaneWebSite", "Corvane's Home Page...", ""},
    {"&Help", "EmailCorvaneSupport1", "Email Corvane Support...", ""},
    {"&Help", "PMenu_CheckForUpdates", "Check For Updates", ""},
    {"&Help", "", "", ""},
    {"&Help", "Menu_About", "&About...", ""},
};

// The Goto menu stands between Edit and Setup; its items are the sections
// of the open report's layout.
const char *const MenuOrder[] = {"&File", "&Edit", "&Goto", "&Setup", "&Tools", "&Help"};

} // namespace

TFPropInspMain::TFPropInspMain(QWidget *parent)
    : QMainWindow(parent)
{
    FormCreate();
}

TFPropInspMain::~TFPropInspMain() = default;

QString TFPropInspMain::captionWithVersion()
{
    const VersionInfo version = VersionInfo::current();
    QString caption = BaseCaption + QLatin1String(" Version ") + version.versionText();
    if (version.isBeta())
        caption += QLatin1String(" Beta");
    return caption;
}

void TFPropInspMain::setDataModule(TMData *data)
{
    m_data = data;
    m_workspace = data ? std::make_unique<Workspace>(data, this) : nullptr;
    if (m_workspace && m_folderSourcesSet)
        m_workspace->setFolderSources(m_folderSources);
    const bool ready = data != nullptr;
    action(QStringLiteral("Menu_InspectorInfo"))->setEnabled(ready);
    action(QStringLiteral("Menu_InspectorManagement"))->setEnabled(ready);
}

void TFPropInspMain::setFolderSources(const Folders::Sources &sources)
{
    m_folderSources = sources;
    m_folderSourcesSet = true;
    if (m_workspace)
        m_workspace->setFolderSources(sources);
}

const Folders &TFPropInspMain::folders() const
{
    static const Folders none;
    return m_workspace ? m_workspace->folders() : none;
}

AppSettings *TFPropInspMain::settings() const
{
    return m_workspace ? m_workspace->settings() : nullptr;
}

GlobalSettings *TFPropInspMain::globalSettings() const
{
    return m_workspace ? m_workspace->globalSettings() : nullptr;
}

const CurrentInspector &TFPropInspMain::currentInspector() const
{
    static const CurrentInspector none;
    return m_workspace ? m_workspace->currentInspector() : none;
}

bool TFPropInspMain::previousRunAbnormal() const
{
    return m_workspace && m_workspace->previousRunAbnormal();
}

bool TFPropInspMain::recommendPackAndRepair() const
{
    return m_workspace && m_workspace->recommendPackAndRepair();
}

QAction *TFPropInspMain::action(const QString &name) const
{
    return m_actions.value(name);
}

// Nothing here touches a file: the window exists before the data does.
void TFPropInspMain::FormCreate()
{
    setObjectName(QStringLiteral("FPropInspMain"));
    m_firstShowPending = true;
    m_terminationRequested = false;

    m_caption = captionWithVersion();
    setWindowTitle(m_caption);
    resize(1024, 720);

    createActions();
    createMenus();
    createPanels();
    createStatusBar();
    setReportOpen(false);
}

void TFPropInspMain::createActions()
{
    for (const MenuItem &item : MenuItems) {
        if (!*item.name)
            continue;
        QString caption = QString::fromUtf8(item.caption);
        caption = caption.section(QLatin1Char('>'), -1);
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(item.name));
        if (*item.shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
        a->setEnabled(false);
        m_actions.insert(a->objectName(), a);
    }

    QAction *exit = action(QStringLiteral("Menu_Exit"));
    exit->setEnabled(true);
    connect(exit, &QAction::triggered, this, &TFPropInspMain::Menu_ExitClick);
    QAction *about = action(QStringLiteral("Menu_About"));
    about->setEnabled(true);
    connect(about, &QAction::triggered, this, &TFPropInspMain::Menu_AboutClick);
    QAction *printerSetup = action(QStringLiteral("Menu_PrinterSetup"));
    printerSetup->setEnabled(true);
    connect(printerSetup, &QAction::triggered, this, [this] { PrinterSetup::run(this); });
    connect(action(QStringLiteral("Menu_InspectorInfo")), &QAction::triggered, this,
            &TFPropInspMain::Menu_InspectorInfoClick);
    connect(action(QStringLiteral("Menu_InspectorManagement")), &QAction::triggered, this,
            &TFPropInspMain::Menu_InspectorManagementClick);
}

void TFPropInspMain::createMenus()
{
    QHash<QString, QMenu *> menus;
    for (const char *title : MenuOrder) {
        QMenu *menu = menuBar()->addMenu(QString::fromUtf8(title));
        menus.insert(QString::fromUtf8(title), menu);
    }
    m_gotoMenu = menus.value(QStringLiteral("&Goto"));
    m_gotoMenu->setObjectName(QStringLiteral("Menu_Goto"));
    m_gotoMenu->setEnabled(false);

    QHash<QString, QMenu *> submenus;
    for (const MenuItem &item : MenuItems) {
        QMenu *menu = menus.value(QString::fromUtf8(item.menu));
        if (!*item.name) {
            menu->addSeparator();
            continue;
        }
        const QString caption = QString::fromUtf8(item.caption);
        if (caption.contains(QLatin1Char('>'))) {
            const QString title = caption.section(QLatin1Char('>'), 0, 0);
            const QString path = QString::fromUtf8(item.menu) + QLatin1Char('>') + title;
            QMenu *sub = submenus.value(path);
            if (!sub) {
                sub = menu->addMenu(title);
                submenus.insert(path, sub);
            }
            menu = sub;
        }
        menu->addAction(action(QString::fromLatin1(item.name)));
    }
    submenus.value(QStringLiteral("&Edit>Table Cell Align"))
        ->setObjectName(QStringLiteral("Menu_TableCellAlign"));
    submenus.value(QStringLiteral("&Setup>&Inspector"))->setObjectName(QStringLiteral("Menu_Inspector"));

    // The tool bar's Open, Save and Print stand for the File menu's commands.
    QToolBar *tools = addToolBar(QStringLiteral("Main"));
    tools->setObjectName(QStringLiteral("ToolBar_Main"));
    tools->setMovable(false);
    struct Button
    {
        const char *name;
        const char *hint;
        QStyle::StandardPixmap icon;
    };
    const Button buttons[] = {
        {"OpenButton", "Inspection Reports (Open, Create, Search)...", QStyle::SP_DialogOpenButton},
        {"SaveButton", "Save changes", QStyle::SP_DialogSaveButton},
        {"PrintButton", "Print/Create Report...", QStyle::SP_FileDialogDetailedView},
    };
    for (const Button &b : buttons) {
        auto *a = new QAction(style()->standardIcon(b.icon), QString::fromUtf8(b.hint), this);
        a->setObjectName(QString::fromLatin1(b.name));
        a->setStatusTip(a->text());
        a->setEnabled(false);
        tools->addAction(a);
        m_actions.insert(a->objectName(), a);
    }
}

void TFPropInspMain::createPanels()
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter_Main"));
    m_splitter->setChildrenCollapsible(false);

    m_panelLeft = new QWidget(m_splitter);
    m_panelLeft->setObjectName(QStringLiteral("Panel_Left"));
    auto *left = new QVBoxLayout(m_panelLeft);
    left->setContentsMargins(0, 0, 0, 0);
    m_treeView1 = new QTreeWidget(m_panelLeft);
    m_treeView1->setObjectName(QStringLiteral("TreeView1"));
    m_treeView1->setHeaderHidden(true);
    m_treeView7A1or72 = new QTreeWidget(m_panelLeft);
    m_treeView7A1or72->setObjectName(QStringLiteral("TreeView_7A1or72"));
    m_treeView7A1or72->setHeaderHidden(true);
    m_treeView7A1or72->hide();
    left->addWidget(m_treeView1);
    left->addWidget(m_treeView7A1or72);

    m_panelRight = new QWidget(m_splitter);
    m_panelRight->setObjectName(QStringLiteral("Panel_Right"));
    auto *right = new QVBoxLayout(m_panelRight);
    m_labelNoReportOpen = new QLabel(NoReportOpenText, m_panelRight);
    m_labelNoReportOpen->setObjectName(QStringLiteral("Label_NoReportOpen"));
    m_labelNoReportOpen->setAlignment(Qt::AlignCenter);
    QFont big = m_labelNoReportOpen->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    m_labelNoReportOpen->setFont(big);
    // The panel is disabled while no report is open; its message is not.
    QPalette readable = m_labelNoReportOpen->palette();
    readable.setColor(QPalette::Disabled, QPalette::WindowText,
                      readable.color(QPalette::Active, QPalette::WindowText));
    m_labelNoReportOpen->setPalette(readable);
    right->addWidget(m_labelNoReportOpen);

    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({145, 800});
    setCentralWidget(m_splitter);
}

void TFPropInspMain::createStatusBar()
{
    const char *names[] = {"StatusPanel_Zoom", "StatusPanel_Insert", "StatusPanel_Tab", "StatusPanel_Hint"};
    for (int i = 0; i < 4; ++i) {
        m_statusPanels[i] = new QLabel(this);
        m_statusPanels[i]->setObjectName(QString::fromLatin1(names[i]));
        m_statusPanels[i]->setMinimumWidth(i < 3 ? 80 : 200);
        statusBar()->addWidget(m_statusPanels[i], i == 3 ? 1 : 0);
    }
    // Hints of menus and buttons go to the last panel, not over the others.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString &text) {
        if (!text.isEmpty()) {
            m_statusPanels[3]->setText(text);
            statusBar()->clearMessage();
        }
    });
}

void TFPropInspMain::setReportOpen(bool open)
{
    m_panelLeft->setEnabled(open);
    m_panelRight->setEnabled(open);
    m_labelNoReportOpen->setVisible(!open);
}

void TFPropInspMain::updateCaption()
{
    const CurrentInspector &inspector = currentInspector();
    setWindowTitle(inspector.isValid() ? m_caption + QLatin1String(" - ") + inspector.captionName()
                                       : m_caption);
}

void TFPropInspMain::requestTermination()
{
    m_terminationRequested = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TFPropInspMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_firstShowPending || m_terminationRequested)
        return;
    FormShow();
    // The first paint follows the show; the once-only start-up work runs
    // after it, so the window is on screen while it does.
    QTimer::singleShot(0, this, &TFPropInspMain::FormPaint);
}

void TFPropInspMain::FormShow()
{
    Q_ASSERT(m_workspace);
    // Help and the user's guides are not part of the program yet: their
    // commands stay disabled whether or not the files are there.
    m_statusPanels[1]->setText(QStringLiteral("INS"));
    m_statusPanels[2]->setText(QStringLiteral("Tab=NextField"));

    const int dpi = screen() ? qRound(screen()->logicalDotsPerInch()) : 96;
    Workspace::StartResult started = Workspace::Abandoned;
    {
        BusyCursor busy;
        started = m_workspace->prepare(
            [this](Inspectors *inspectors, const QString &storedCode, CurrentInspector *chosen) {
                // The choice is the user's turn: the pointer, not the hourglass.
                QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
                TFInspManage manage(inspectors, storedCode, this);
                const bool accepted =
                    manage.exec() == QDialog::Accepted && !manage.currentCode().trimmed().isEmpty();
                QGuiApplication::restoreOverrideCursor();
                if (accepted)
                    *chosen = manage.inspector();
                return accepted;
            },
            dpi);
    }
    if (started == Workspace::Abandoned) {
        requestTermination();
        return;
    }
    updateCaption();
    const int treeWidth = qMax(60, settings()->notes().treeViewWidth);
    m_splitter->setSizes({treeWidth, qMax(200, width() - treeWidth)});
    m_statusPanels[0]->setText(QString::number(settings()->notes().zoomLevel) + QLatin1Char('%'));
}

void TFPropInspMain::FormPaint()
{
    if (m_terminationRequested || !m_firstShowPending)
        return;
    m_firstShowPending = false;

    showMaximized();
    m_workspace->recordRunStart();
    postStartLoad();
}

void TFPropInspMain::postStartLoad()
{
    {
        BusyCursor busy;
        m_workspace->loadAfterStart();
    }
    updateCaption();
    m_startupFinished = true;
    Q_EMIT loadFinished();
}

void TFPropInspMain::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    if (m_terminationRequested)
        Q_EMIT loadFinished();
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    m_closing = true;
    FormClose();
    event->accept();
    Q_EMIT closed();
}

bool TFPropInspMain::FormCloseQuery()
{
    return m_terminationRequested || !m_workspace || m_workspace->mayClose();
}

void TFPropInspMain::FormClose()
{
    if (!m_workspace)
        return;
    Workspace::WindowState state;
    state.treeViewWidth = m_panelLeft->width();
    m_workspace->recordEnd(state);
}

void TFPropInspMain::raiseFromOtherInstance()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TFPropInspMain::Menu_ExitClick()
{
    close();
}

void TFPropInspMain::Menu_InspectorInfoClick()
{
    TFInspectorInfo details(m_workspace->inspectors(), currentInspector().code, false, this);
    if (details.exec() != QDialog::Accepted)
        return;
    m_workspace->setCurrentInspector(details.inspector());
    updateCaption();
}

// The chosen inspector's names and numbers are in use at once; its database
// folder is opened at the next start.
void TFPropInspMain::Menu_InspectorManagementClick()
{
    TFInspManage manage(m_workspace->inspectors(), currentInspector().code, this);
    if (manage.exec() != QDialog::Accepted)
        return;
    m_workspace->setCurrentInspector(manage.inspector());
    updateCaption();
}

void TFPropInspMain::Menu_AboutClick()
{
    const VersionInfo version = VersionInfo::current();
    MessageService::information(this,
                                BaseCaption + QLatin1String("\n\nVersion ") + version.versionText()
                                    + QLatin1String("\n\nCorvane Computer Solutions, Inc."));
}
