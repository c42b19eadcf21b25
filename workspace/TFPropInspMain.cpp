/*
 * Main window of the inspection program, built in stages. FormCreate builds the menus from the
 * MenuItems table, the tool bars, both page trees and the status bar without touching any data.
 * setDataModule then creates the Workspace. The first showEvent runs FormShow (workspace
 * preparation, inspector choice, page creation) and, after a zero timer, FormPaint and
 * postStartLoad (repair offer, company name, first report). Actions live in m_actions under their
 * object names and are found with action(); the tree, the category and section combos and the Goto
 * menu all switch between the general, payment, realtor and comment pages, and m_treeUpdating
 * keeps programmatic tree changes from re-entering TreeView1Change. Closing asks the workspace
 * first through mayClose unless termination was requested.
 */
#include "TFPropInspMain.h"

#include "AppSettings.h"
#include "BusyCursor.h"
#include "CommentEditing.h"
#include "CommentPages.h"
#include "CorvaneError.h"
#include "DesktopOpener.h"
#include "GeneralInfoPages.h"
#include "MessageService.h"
#include "PageStatus.h"
#include "PaymentPageBox.h"
#include "PrinterSetup.h"
#include "RealtorPageBox.h"
#include "ReportProduction.h"
#include "RichTextEdit.h"
#include "SupportMail.h"
#include "SystemPagePanel.h"
#include "TFBackupDB.h"
#include "TFCompanyInfo.h"
#include "TFDatabaseManager.h"
#include "TFInspManage.h"
#include "TFInspectorInfo.h"
#include "TFPackDB.h"
#include "TFPulldownManager.h"
#include "TFQRMain.h"
#include "TFReportFolders.h"
#include "TFReportLockedPrompt.h"
#include "TFRestoreDB.h"
#include "TMData.h"
#include "UpdateCheck.h"
#include "UserGuide.h"
#include "VersionInfo.h"
#include "WPToolBar.h"
#include "Workspace.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

using namespace ReportCatalogue;

namespace {

// Start of the window title and of the About text; captionWithVersion adds the version to it.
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
    // Top-level menu title; createMenus looks the menu up by this exact text, so it must also
    // appear in MenuOrder.
    const char *menu;
    // Object name of the action and its key in m_actions; QHash::insert replaces, so a repeated
    // name would leave only the later action reachable through action().
    const char *name;
    // With one '>' the part before it names the submenu and the part after it becomes the action's
    // text, e.g. "Table Cell Align>Top" gives a "Top" action in a "Table Cell Align" submenu.
    const char *caption;
    // Key sequence in portable text form, such as "Shift+F9"; an empty string means no shortcut.
    const char *shortcut;
};

// Only Exit, About, Printer Setup and the six Help commands are enabled at creation; the window
// enables the others later as the data, the settings, a report or the editing code they are bound
// to become available.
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

// Shown at start-up before the company dialog opens, for as long as no company name is stored.
const QString CompanyNameNotSetText = QStringLiteral(
    "Company name has not been set which may be due to this package being a new or updated installation.");

// Written to the hint panel while the session reports that it is loading, and cleared when it
// stops.
const QString LoadingText = QStringLiteral("Loading General Client Information, Please wait...");

// Nodes at the same place in both trees.
constexpr int GeneralInformationNode = 0;
// First of the four general pages, which are nodes 1 to 4 of both trees; initialSelection opens it
// when a report is open.
constexpr int ClientDetailsNode = 1;
// pageNode returns this node for the cover page whatever the layout family.
constexpr int CoverPageNode = 5;
// Kept expanded by Collapse All and by the initial selection, together with the General
// Information node.
constexpr int PropertyInspectionReportNode = 6;

// The pictures of the tree's image list: 7 a folder, 8 to 11 a page, with
// lines when it has content and a tick when it is marked complete.
QList<QIcon> makeFolderIcons()
{
    // Twelve slots, indexed by FolderIcon and pageIcon(); slots not drawn below stay null icons.
    QList<QIcon> icons(12);
    // Each picture is a 16x16 transparent, antialiased pixmap painted by the function it is given.
    const auto draw = [](const std::function<void(QPainter &)> &paint) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p);
        return QIcon(pixmap);
    };
    icons[FolderIcon] = draw([](QPainter &p) {
        p.setPen(QColor(0x9a, 0x7b, 0x2f));
        p.setBrush(QColor(0xf2, 0xcf, 0x6b));
        QPainterPath path;
        path.moveTo(1.5, 3.5);
        path.lineTo(6.5, 3.5);
        path.lineTo(8, 5);
        path.lineTo(14.5, 5);
        path.lineTo(14.5, 13.5);
        path.lineTo(1.5, 13.5);
        path.closeSubpath();
        p.drawPath(path);
    });
    // One page picture for each of the four combinations of complete and content, stored at the
    // index pageIcon gives for that pair.
    for (int complete = 0; complete < 2; ++complete) {
        for (int content = 0; content < 2; ++content) {
            icons[pageIcon(complete, content)] = draw([complete, content](QPainter &p) {
                p.setPen(QColor(0x70, 0x70, 0x70));
                p.setBrush(Qt::white);
                p.drawRect(QRectF(2.5, 1.5, 10, 13));
                if (content) {
                    p.setPen(QColor(0x30, 0x50, 0xa0));
                    // Five text lines at y = 4, 6, 8, 10 and 12; the half-pixel offset keeps the
                    // thin pen on whole pixels, and the last line stops at 8.5, short like the end
                    // of a paragraph.
                    for (int y = 4; y <= 12; y += 2)
                        p.drawLine(QPointF(4.5, y + 0.5), QPointF(y == 12 ? 8.5 : 10.5, y + 0.5));
                }
                if (complete) {
                    // The tick is drawn last, over the lines, with a round-capped pen about two
                    // pixels wide.
                    p.setPen(QPen(QColor(0x10, 0x90, 0x30), 2.2, Qt::SolidLine, Qt::RoundCap));
                    p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(10, 13.5), QPointF(15, 6)}));
                }
            });
        }
    }
    return icons;
}

// Builds a sunken, bold header cell for the report number, client or property. The text format is
// plain, so characters in a client's name are never read as markup.
QLabel *headerPanel(const char *name, QWidget *parent)
{
    auto *panel = new QLabel(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setTextFormat(Qt::PlainText);
    panel->setMargin(3);
    QFont bold = panel->font();
    bold.setBold(true);
    panel->setFont(bold);
    return panel;
}

} // namespace

// Only the data-free structure is built here; setDataModule must be called before the window is
// first shown, because FormShow asserts a workspace.
TFPropInspMain::TFPropInspMain(QWidget *parent)
    : QMainWindow(parent)
{
    FormCreate();
}

TFPropInspMain::~TFPropInspMain()
{
    // A check still running gives the cursor back before the window goes.
    if (m_updateCheck)
        m_updateCheck->abort();
    // The editors outlive the actions they would update.
    if (m_commentPages)
        m_commentPages->editing()->setClosing();
}

// m_caption keeps this text, and updateCaption adds the current inspector's name to it.
QString TFPropInspMain::captionWithVersion()
{
    const VersionInfo version = VersionInfo::current();
    QString caption = BaseCaption + QLatin1String(" Version ") + version.versionText();
    if (version.isBeta())
        caption += QLatin1String(" Beta");
    return caption;
}

// Replacing the data replaces the workspace, and unique_ptr destroys the old one. Folder sources
// set earlier are handed to the new workspace, so the two setters may be called in either order. A
// null `data` clears the workspace and disables the inspector commands.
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

// Kept in the window as well, so that a workspace created later by setDataModule also receives
// them.
void TFPropInspMain::setFolderSources(const Folders::Sources &sources)
{
    m_folderSources = sources;
    m_folderSourcesSet = true;
    if (m_workspace)
        m_workspace->setFolderSources(sources);
}

// With no workspace, an empty static Folders is returned, so callers always get a valid reference.
const Folders &TFPropInspMain::folders() const
{
    static const Folders none;
    return m_workspace ? m_workspace->folders() : none;
}

// Null while no workspace exists; callers below use it only after FormShow.
AppSettings *TFPropInspMain::settings() const
{
    return m_workspace ? m_workspace->settings() : nullptr;
}

GlobalSettings *TFPropInspMain::globalSettings() const
{
    return m_workspace ? m_workspace->globalSettings() : nullptr;
}

// Like folders(): a default-constructed static inspector stands in while there is no workspace.
const CurrentInspector &TFPropInspMain::currentInspector() const
{
    static const CurrentInspector none;
    return m_workspace ? m_workspace->currentInspector() : none;
}

// False with no workspace, as is recommendPackAndRepair below.
bool TFPropInspMain::previousRunAbnormal() const
{
    return m_workspace && m_workspace->previousRunAbnormal();
}

bool TFPropInspMain::recommendPackAndRepair() const
{
    return m_workspace && m_workspace->recommendPackAndRepair();
}

// Returns null for an unknown name; most callers here use the result directly, so every name they
// pass must be a MenuItems row or a tool-bar action.
QAction *TFPropInspMain::action(const QString &name) const
{
    return m_actions.value(name);
}

// Nothing here touches a file: the window exists before the data does.
void TFPropInspMain::FormCreate()
{
    // Both flags steer the first show: showEvent runs the start-up only while m_firstShowPending
    // is set and m_terminationRequested is clear.
    setObjectName(QStringLiteral("FPropInspMain"));
    m_firstShowPending = true;
    m_terminationRequested = false;

    m_caption = captionWithVersion();
    setWindowTitle(m_caption);
    resize(1024, 720);

    // Actions come before menus because createMenus adds them by name; panels come before
    // setReportOpen, which touches the panels, the Goto menu and the Print actions.
    createActions();
    createMenus();
    createPanels();
    createStatusBar();
    setReportOpen(false);
}

void TFPropInspMain::createActions()
{
    for (const MenuItem &item : MenuItems) {
        // Separator rows have no action.
        if (!*item.name)
            continue;
        QString caption = QString::fromUtf8(item.caption);
        // Only the text after the last '>' is kept, so a submenu item shows just its own caption.
        caption = caption.section(QLatin1Char('>'), -1);
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(item.name));
        if (*item.shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
        // Every command starts disabled; the lines below enable the few that need neither data nor
        // a report.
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
    // Printer setup uses nothing of the window but the parent, so it works before any data is
    // loaded.
    connect(printerSetup, &QAction::triggered, this, [this] { PrinterSetup::run(this); });
    // The inspector commands are connected here but stay disabled until setDataModule supplies
    // data.
    connect(action(QStringLiteral("Menu_InspectorInfo")), &QAction::triggered, this,
            &TFPropInspMain::Menu_InspectorInfoClick);
    connect(action(QStringLiteral("Menu_InspectorManagement")), &QAction::triggered, this,
            &TFPropInspMain::Menu_InspectorManagementClick);
    // Save Changes is enabled only while the session reports modified content (see createPages).
    connect(action(QStringLiteral("Menu_SaveChanges")), &QAction::triggered, this,
            &TFPropInspMain::Menu_SaveChangesClick);
    QAction *manager = action(QStringLiteral("Menu_DatabaseManager"));
    manager->setStatusTip(QStringLiteral("Database functions: Backup, Restore, Pack, etc."));
    manager->setToolTip(manager->statusTip());
    // The database manager is enabled by postStartLoad, once the start-up load has run.
    connect(manager, &QAction::triggered, this, &TFPropInspMain::Menu_DatabaseManagerClick);
    connect(action(QStringLiteral("Menu_CompanyInfo")), &QAction::triggered, this,
            &TFPropInspMain::Menu_CompanyInfoClick);
    connect(action(QStringLiteral("Menu_PulldownItems")), &QAction::triggered, this,
            &TFPropInspMain::Menu_PulldownItemsClick);
    createHelpActions();
}

// The Help menu needs neither data nor a report.
void TFPropInspMain::createHelpActions()
{
    // Pairs each Help action with its slot; every one is enabled at once.
    const struct
    {
        const char *name;
        void (TFPropInspMain::*slot)();
    } commands[] = {
        {"Menu_HelpContents", &TFPropInspMain::Menu_HelpContentsClick},
        {"Menu_UsersGuideAdobeAcrobat", &TFPropInspMain::Menu_UsersGuideAdobeAcrobatClick},
        {"Menu_UsersGuideMSWord", &TFPropInspMain::Menu_UsersGuideMSWordClick},
        {"Menu_CorvaneWebSite", &TFPropInspMain::Menu_CorvaneWebSiteClick},
        {"EmailCorvaneSupport1", &TFPropInspMain::EmailCorvaneSupport1Click},
        {"PMenu_CheckForUpdates", &TFPropInspMain::PMenu_CheckForUpdatesClick},
    };
    for (const auto &command : commands) {
        QAction *a = action(QLatin1String(command.name));
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, command.slot);
    }
}

void TFPropInspMain::createMenus()
{
    QHash<QString, QMenu *> menus;
    // The menus are created in MenuOrder before any row is added, so menus come out in that order
    // whatever order the rows are in; the Goto menu has no rows and is filled with sections
    // further down.
    for (const char *title : MenuOrder) {
        QMenu *menu = menuBar()->addMenu(QString::fromUtf8(title));
        menus.insert(QString::fromUtf8(title), menu);
    }
    m_editMenu = menus.value(QStringLiteral("&Edit"));
    m_editMenu->setObjectName(QStringLiteral("Menu_Edit"));
    m_toolsMenu = menus.value(QStringLiteral("&Tools"));
    m_gotoMenu = menus.value(QStringLiteral("&Goto"));
    m_gotoMenu->setObjectName(QStringLiteral("Menu_Goto"));
    // Disabled until setReportOpen(true).
    m_gotoMenu->setEnabled(false);

    // Submenus are keyed by "menu>title", e.g. "&Edit>Table Cell Align", and created at first use,
    // so the three alignment rows share one submenu.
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
    // These keys must match what the table produces; value() returns null for a missing key.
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
        // Tool-bar actions are stored in m_actions as well, so action("SaveButton") and the other
        // two work like menu commands.
        auto *a = new QAction(style()->standardIcon(b.icon), QString::fromUtf8(b.hint), this);
        a->setObjectName(QString::fromLatin1(b.name));
        a->setStatusTip(a->text());
        a->setEnabled(false);
        tools->addAction(a);
        m_actions.insert(a->objectName(), a);
    }
    // The Save button carries the platform's Save shortcut and, like Menu_SaveChanges, is enabled
    // only while the report is modified.
    QAction *save = action(QStringLiteral("SaveButton"));
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, &TFPropInspMain::Menu_SaveChangesClick);
    // Menu and button share one handler; setReportOpen enables and disables both together.
    for (const char *name : {"Menu_Print", "PrintButton"})
        connect(action(QLatin1String(name)), &QAction::triggered, this, &TFPropInspMain::Menu_PrintClick);
    for (const char *name : {"Menu_ClientInfo", "OpenButton"})
        connect(action(QLatin1String(name)), &QAction::triggered, this,
                &TFPropInspMain::Menu_ClientInfoClick);
    // The Open button gets the platform's Open shortcut; the menu item has none.
    action(QStringLiteral("OpenButton"))->setShortcut(QKeySequence::Open);

    // Every section of the standard layouts, whatever the open report's.
    for (const GotoItem &item : gotoItems()) {
        // Each Goto action is named "Goto_<tag>" and carries its tag; GotoSystemClick decodes that
        // tag into a category and a section.
        QAction *a = m_gotoMenu->addAction(item.caption);
        a->setObjectName(QStringLiteral("Goto_%1").arg(item.tag));
        a->setData(item.tag);
        connect(a, &QAction::triggered, this, [this, tag = item.tag] { GotoSystemClick(tag); });
    }
}

void TFPropInspMain::createPanels()
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter_Main"));
    // Neither side of the splitter can be dragged down to nothing.
    m_splitter->setChildrenCollapsible(false);

    m_panelLeft = new QWidget(m_splitter);
    m_panelLeft->setObjectName(QStringLiteral("Panel_Left"));
    auto *left = new QVBoxLayout(m_panelLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    auto *treeTools = new QToolBar(m_panelLeft);
    treeTools->setObjectName(QStringLiteral("ToolBar_Tree"));
    treeTools->setIconSize(QSize(16, 16));
    QAction *expand =
        treeTools->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Expand All"));
    expand->setObjectName(QStringLiteral("ToolBtn_ExpandAll"));
    expand->setStatusTip(expand->text());
    connect(expand, &QAction::triggered, this, &TFPropInspMain::ToolBtn_ExpandAllClick);
    QAction *collapse =
        treeTools->addAction(style()->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("Collapse All"));
    collapse->setObjectName(QStringLiteral("ToolBtn_CollapseAll"));
    collapse->setStatusTip(collapse->text());
    connect(collapse, &QAction::triggered, this, &TFPropInspMain::ToolBtn_CollapseAllClick);
    m_actions.insert(expand->objectName(), expand);
    m_actions.insert(collapse->objectName(), collapse);
    left->addWidget(treeTools);
    // The icons must exist before buildTree, which sets them on every node.
    m_folderIcons = makeFolderIcons();
    m_treeView1 = new QTreeWidget(m_panelLeft);
    m_treeView1->setObjectName(QStringLiteral("TreeView1"));
    m_treeView1->setHeaderHidden(true);
    // Second tree for the 7A family of layouts; reportOpened shows whichever tree matches the
    // opened layout.
    m_treeView7A1or72 = new QTreeWidget(m_panelLeft);
    m_treeView7A1or72->setObjectName(QStringLiteral("TreeView_7A1or72"));
    m_treeView7A1or72->setHeaderHidden(true);
    m_treeView7A1or72->hide();
    left->addWidget(m_treeView1);
    left->addWidget(m_treeView7A1or72);
    // Both trees are built once, from fixed layouts. Each node stores its index in the node list
    // under Qt::UserRole and its icon index under UserRole + 1.
    buildTree(m_treeView1, Layout::XX);
    buildTree(m_treeView7A1or72, Layout::TX7A1);
    for (QTreeWidget *tree : {m_treeView1, m_treeView7A1or72}) {
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Long section names scroll rather than being cut short.
        tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        tree->header()->setStretchLastSection(false);
        // currentItemChanged also fires for programmatic changes such as setCurrentItem or
        // clear(), which is why TreeView1Change checks m_treeUpdating.
        connect(tree, &QTreeWidget::currentItemChanged, this,
                [this](QTreeWidgetItem *current) { TreeView1Change(current); });
    }

    m_panelRight = new QWidget(m_splitter);
    m_panelRight->setObjectName(QStringLiteral("Panel_Right"));
    auto *right = new QVBoxLayout(m_panelRight);
    m_header = new QWidget(m_panelRight);
    m_header->setObjectName(QStringLiteral("Panel_Header"));
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    m_panelReportNumber = headerPanel("Panel_ReportNumber", m_header);
    m_panelClientName = headerPanel("Panel_ClientName", m_header);
    m_panelProperty = headerPanel("Panel_Property", m_header);
    m_panelReportNumber->setMinimumWidth(110);
    header->addWidget(m_panelReportNumber);
    header->addWidget(m_panelClientName, 1);
    // The client cell takes one share of the spare width and the property cell two; the number
    // cell keeps at least 110 pixels.
    header->addWidget(m_panelProperty, 2);
    right->addWidget(m_header);

    m_panelInspectionReport = new QWidget(m_panelRight);
    m_panelInspectionReport->setObjectName(QStringLiteral("Panel_InspectionReport"));
    auto *inspection = new QVBoxLayout(m_panelInspectionReport);
    inspection->setContentsMargins(0, 0, 0, 0);
    auto *combos = new QHBoxLayout;
    m_comboCategory = new QComboBox(m_panelInspectionReport);
    m_comboCategory->setObjectName(QStringLiteral("Combo_Category"));
    // Combo index equals category number, so setCurrentIndex(category) and currentIndex() are used
    // as categories throughout.
    for (int category = 0; category < CategoryCount; ++category)
        m_comboCategory->addItem(categoryItem(category));
    m_comboSection = new QComboBox(m_panelInspectionReport);
    m_comboSection->setObjectName(QStringLiteral("Combo_Section"));
    combos->addWidget(m_comboCategory, 1);
    combos->addWidget(m_comboSection, 1);
    inspection->addLayout(combos);
    // Shown in place of an editor for a category whose page CommentPages does not provide (see
    // ShowCategoryPage).
    m_pageNotBuilt = new QLabel(m_panelInspectionReport);
    m_pageNotBuilt->setObjectName(QStringLiteral("Label_PageNotAvailable"));
    m_pageNotBuilt->setAlignment(Qt::AlignCenter);
    m_pageNotBuilt->setWordWrap(true);
    inspection->addWidget(m_pageNotBuilt, 1);
    // Hidden until a category, section or Goto command is chosen.
    m_panelInspectionReport->hide();
    right->addWidget(m_panelInspectionReport, 1);
    // activated fires only when the user picks an item, never for setCurrentIndex, so programmatic
    // changes come through selectCategory instead.
    connect(m_comboCategory, &QComboBox::activated, this, [this] {
        // Choosing a category starts at its first section.
        m_currentSection = 0;
        Combo_CategoryChange(true);
    });
    // The page being left is committed first; userInitiated = true makes the tree follow the new
    // page.
    connect(m_comboSection, &QComboBox::activated, this, [this](int index) {
        if (m_workspace && m_workspace->session())
            m_workspace->session()->CommitCurrentPage();
        m_currentSection = index;
        ShowCategoryPage(m_comboCategory->currentIndex(), index, true);
    });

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
    right->addWidget(m_labelNoReportOpen, 1);

    // Extra width on resize goes to the page side; the tree keeps its width.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // Only a first guess: FormShow replaces it with the stored tree width.
    m_splitter->setSizes({145, 800});
    setCentralWidget(m_splitter);
}

void TFPropInspMain::createStatusBar()
{
    // Panels 0 to 2 show zoom, insert mode and tab mode; panel 3 takes hints and stretches.
    const char *names[] = {"StatusPanel_Zoom", "StatusPanel_Insert", "StatusPanel_Tab", "StatusPanel_Hint"};
    for (int i = 0; i < 4; ++i) {
        m_statusPanels[i] = new QLabel(this);
        m_statusPanels[i]->setObjectName(QString::fromLatin1(names[i]));
        m_statusPanels[i]->setMinimumWidth(i < 3 ? 80 : 200);
        statusBar()->addWidget(m_statusPanels[i], i == 3 ? 1 : 0);
    }
    // Hints of menus and buttons go to the last panel, not over the others.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString &text) {
        // clearMessage reports an empty text, which this check skips, so the handler does not
        // loop; the hint panel keeps the last hint.
        if (!text.isEmpty()) {
            m_statusPanels[3]->setText(text);
            statusBar()->clearMessage();
        }
    });
}

// With no report, both panels are disabled, Print and Goto are off, and every page box is hidden
// behind the message.
void TFPropInspMain::setReportOpen(bool open)
{
    m_panelLeft->setEnabled(open);
    m_panelRight->setEnabled(open);
    m_labelNoReportOpen->setVisible(!open);
    m_header->setVisible(open);
    m_gotoMenu->setEnabled(open);
    for (const char *name : {"Menu_Print", "PrintButton"})
        action(QLatin1String(name))->setEnabled(open);
    if (!open) {
        hideGeneralPages();
        m_panelInspectionReport->hide();
    }
}

// With a valid inspector the title becomes "<caption> - <inspector caption name>"; otherwise it is
// the caption alone.
void TFPropInspMain::updateCaption()
{
    const CurrentInspector &inspector = currentInspector();
    setWindowTitle(inspector.isValid() ? m_caption + QLatin1String(" - ") + inspector.captionName()
                                       : m_caption);
}

// The close is queued, so it runs after the current handler (such as FormShow) has returned. The
// flag lets FormCloseQuery allow it without asking to save.
void TFPropInspMain::requestTermination()
{
    m_terminationRequested = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// Every show comes here, but only the first one runs start-up, and none does while termination is
// pending.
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
    // setDataModule must have run before the first show.
    Q_ASSERT(m_workspace);
    m_statusPanels[1]->setText(QStringLiteral("INS"));
    m_statusPanels[2]->setText(QStringLiteral("Tab=NextField"));

    // Logical DPI of the window's screen, or 96 when there is none.
    const int dpi = screen() ? qRound(screen()->logicalDotsPerInch()) : 96;
    Workspace::StartResult started = Workspace::Abandoned;
    {
        BusyCursor busy;
        // prepare may call the lambda to have the user choose an inspector. The lambda returns
        // true only for OK with a nonblank code, and only then does it write *chosen.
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
    // Without an inspector the start is abandoned: the window closes on its own, after this
    // returns.
    if (started == Workspace::Abandoned) {
        requestTermination();
        return;
    }
    updateCaption();
    // The settings are read: the letterheads can be edited from now on.
    action(QStringLiteral("Menu_CompanyInfo"))->setEnabled(true);
    // The pages need the session prepared above, so they are created only now.
    createPages();
    UserGuide::setFolder(folders().installDir());
    // The stored tree width is raised to at least 60, and the page side gets at least 200; e.g. a
    // stored 30 in a 1024-wide window gives sizes {60, 964}.
    const int treeWidth = qMax(60, settings()->notes().treeViewWidth);
    m_splitter->setSizes({treeWidth, qMax(200, width() - treeWidth)});
    m_statusPanels[0]->setText(QString::number(settings()->notes().zoomLevel) + QLatin1Char('%'));
}

void TFPropInspMain::FormPaint()
{
    // Runs once: later timers, or a timer that fires after termination was requested, do nothing.
    if (m_terminationRequested || !m_firstShowPending)
        return;
    m_firstShowPending = false;

    showMaximized();
    m_workspace->recordRunStart();
    if (m_workspace->askRepairAfterAbnormalEnd()) {
        // The tables are not open yet, so the repair leaves them closed and
        // the load below opens them.
        TFPackDB pack(m_data, settings(), globalSettings(), this);
        // autoStart makes the pack dialog begin at once; repairCompleted is told only when the
        // pack finished.
        pack.setAutoStart(true);
        pack.exec();
        if (pack.completed())
            m_workspace->repairCompleted();
    }
    // Reports are headed by the company: a start without its name asks for
    // it, at every start until one is stored.
    if (settings()->company().name.trimmed().isEmpty()) {
        MessageService::information(this, CompanyNameNotSetText);
        Menu_CompanyInfoClick();
    }
    // The last step of start-up, after any repair and the company prompt.
    postStartLoad();
}

void TFPropInspMain::postStartLoad()
{
    // loadAfterStart reports whether a last report was opened.
    bool hadReport = false;
    {
        BusyCursor busy;
        hadReport = m_workspace->loadAfterStart();
    }
    // These commands need the loaded data, so they are enabled only now.
    for (const char *name : {"Menu_ClientInfo", "OpenButton", "Menu_DatabaseManager", "Menu_PulldownItems"})
        action(QLatin1String(name))->setEnabled(true);
    // A user without a last report chooses or creates one at once.
    if (!hadReport)
        Menu_ClientInfoClick();
    updateCaption();
    // loadFinished is emitted last, after the report chooser (if shown) has closed and the caption
    // is current.
    m_startupFinished = true;
    Q_EMIT loadFinished();
}

void TFPropInspMain::closeEvent(QCloseEvent *event)
{
    // Once FormClose has run, later close events are accepted at once, so the save question and
    // the end record happen only once.
    if (m_closing) {
        event->accept();
        return;
    }
    // On this path postStartLoad never ran, so loadFinished is emitted here instead.
    if (m_terminationRequested)
        Q_EMIT loadFinished();
    // A refusal leaves the window open and m_closing clear.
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
    // Closing needs no question when termination was requested or no workspace exists; otherwise
    // the workspace decides, e.g. by asking about unsaved changes.
    return m_terminationRequested || !m_workspace || m_workspace->mayClose();
}

void TFPropInspMain::FormClose()
{
    // Same steps as in the destructor, done here while the window still stands; then the tree
    // width is recorded with the end of the run.
    if (m_updateCheck)
        m_updateCheck->abort();
    if (m_commentPages)
        m_commentPages->editing()->setClosing();
    if (!m_workspace)
        return;
    Workspace::WindowState state;
    state.treeViewWidth = m_panelLeft->width();
    m_workspace->recordEnd(state);
}

void TFPropInspMain::raiseFromOtherInstance()
{
    // A minimized window is restored first; raising it alone would leave it minimized.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TFPropInspMain::Menu_ExitClick()
{
    close();
}

void TFPropInspMain::Menu_CompanyInfoClick()
{
    // The dialog edits the workspace's settings, so nothing opens before there is a workspace.
    if (!m_workspace)
        return;
    TFCompanyInfo dialog(settings(), this);
    dialog.exec();
}

// The lists the pages offer change with the table; the city boxes get the
// new cities at once, the system pages' boxes when a page is next shown.
void TFPropInspMain::Menu_PulldownItemsClick()
{
    if (!m_workspace)
        return;
    // The manager edits the workspace's pulldown lists against the data module.
    TFPulldownManager manager(m_data, &m_workspace->pulldowns(), this);
    connect(&manager, &TFPulldownManager::citiesChanged, this, [this] {
        if (m_generalPages)
            m_generalPages->refreshCities();
    });
    manager.exec();
}

void TFPropInspMain::Menu_InspectorInfoClick()
{
    // No workspace check is needed: this command is enabled only after setDataModule gave data,
    // which also created the workspace.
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
    // The open report's changes are saved or discarded first; if the user backs out, nothing
    // changes.
    if (m_workspace->session()
        && !m_workspace->session()->AskSaveOrDiscard(ReportSession::InspectorManagementCommand))
        return;
    TFInspManage manage(m_workspace->inspectors(), currentInspector().code, this);
    if (manage.exec() != QDialog::Accepted)
        return;
    m_workspace->setCurrentInspector(manage.inspector());
    updateCaption();
}

// --- the open report ---------------------------------------------------------------

void TFPropInspMain::createPages()
{
    ReportSession *session = m_workspace->session();
    // The boxes are inserted after the header (index 0), in the order client, property, fees,
    // realtors, before the inspection panel and the no-report message.
    session->setPageHost(this);
    m_generalPages = new GeneralInfoPages(session, m_data, &m_workspace->pulldowns(), m_panelRight);
    auto *right = static_cast<QVBoxLayout *>(m_panelRight->layout());
    right->insertWidget(1, m_generalPages->clientBox(), 1);
    right->insertWidget(2, m_generalPages->propertyBox(), 1);
    connect(m_generalPages, &GeneralInfoPages::contentChanged, this, &TFPropInspMain::setPageIcon);
    m_paymentPage = new PaymentPageBox(session, m_data, m_workspace->settings(), m_panelRight);
    m_realtorPage =
        new RealtorPageBox(session, m_data, &m_workspace->pulldowns(), m_workspace->settings(), m_panelRight);
    right->insertWidget(3, m_paymentPage->box(), 1);
    right->insertWidget(4, m_realtorPage->box(), 1);
    connect(m_paymentPage, &PaymentPageBox::contentChanged, this, &TFPropInspMain::setPageIcon);
    connect(m_realtorPage, &RealtorPageBox::contentChanged, this, &TFPropInspMain::setPageIcon);
    // Thrown-away changes take the ticked services back to the stored ones.
    connect(session, &ReportSession::changesDiscarded, m_paymentPage, [this] {
        // Only while a report is open; the payment page is reloaded quietly.
        if (m_workspace->session()->isReportOpen())
            m_paymentPage->LoadServiceHistory(PaymentPageBox::Quietly);
    });

    // After a restore or merge, the lists the pages keep; the report itself
    // is opened again after them.
    m_listReload.setStep(ListReload::ServiceCatalogue, [this] { m_paymentPage->LoadServiceList(); });
    // Each step is stored here and run by m_listReload.run() after a database operation that asks
    // for a reload.
    m_listReload.setStep(ListReload::RealtorList, [this] { m_realtorPage->LoadRealtorCombos(); });
    m_listReload.setStep(ListReload::AgentList, [this] { m_realtorPage->LoadAgentCombos(); });
    // After a restore or merge: the pulldown lists read again (their table
    // opened for it when closed, and closed again), the city boxes refilled.
    m_listReload.setStep(ListReload::PulldownLists, [this] {
        // A read failure is reported, but the city boxes are refilled anyway.
        try {
            m_workspace->pulldowns().load(*m_data);
        } catch (const CorvaneError &e) {
            MessageService::error(this, QStringLiteral("The pulldown lists could not be read."), e);
        }
        m_generalPages->refreshCities();
    });

    CommentPages::PageIcons icons;
    // The icon index is kept in UserRole + 1 so it can be read back; -1 means the page has no node
    // in the visible tree.
    icons.icon = [this](int category, int section) {
        QTreeWidgetItem *item = treeNode(pageNode(category, section));
        return item ? item->data(0, Qt::UserRole + 1).toInt() : -1;
    };
    icons.setIcon = [this](int category, int section, int icon) {
        if (QTreeWidgetItem *item = treeNode(pageNode(category, section))) {
            item->setIcon(0, m_folderIcons.at(icon));
            item->setData(0, Qt::UserRole + 1, icon);
        }
    };
    m_commentPages = new CommentPages(m_workspace.get(), icons, m_panelInspectionReport);
    auto *inspection = static_cast<QVBoxLayout *>(m_panelInspectionReport->layout());
    inspection->insertWidget(1, m_commentPages->sectionPanel());
    inspection->insertWidget(2, m_commentPages->toolBar());
    // Each insert at index 3 pushes the previous one down, so the editors end up as Summary,
    // Additional Info, Cover, all above the "not available" label.
    for (int category : {CoverPage, AdditionalInfo, SummaryPages})
        inspection->insertWidget(3, m_commentPages->editor(category), 1);
    CommentEditing *editing = m_commentPages->editing();
    // The editing code finds its actions by name through action(), which also enables them.
    editing->bindActions([this](const QString &name) { return action(name); });
    // Notes fields of the general, payment and realtor pages share the Edit commands with the
    // comment editors.
    for (RichTextEdit *notes : m_generalPages->notesEditors())
        editing->addEditor(notes, CommentEditing::NotesField);
    editing->addEditor(m_paymentPage->notesEditor(), CommentEditing::NotesField);
    editing->addEditor(m_realtorPage->notesEditor(), CommentEditing::NotesField);
    // The Edit menu's items are brought up to date just before it opens.
    connect(m_editMenu, &QMenu::aboutToShow, editing, &CommentEditing::updateEditMenu);
    m_commentPages->bindLibraryCommands([this](const QString &name) { return action(name); }, m_toolsMenu);
    // Focus changes tell the editing code which editor the Edit commands act on.
    connect(qApp, &QApplication::focusChanged, editing,
            [editing](QWidget *, QWidget *now) { editing->focusChanged(now); });
    connect(editing, &CommentEditing::zoomTextChanged, m_statusPanels[0], &QLabel::setText);
    connect(editing, &CommentEditing::insertModeTextChanged, m_statusPanels[1], &QLabel::setText);
    connect(editing, &CommentEditing::tabModeTextChanged, m_statusPanels[2], &QLabel::setText);
    connect(m_generalPages, &GeneralInfoPages::layoutChanged, this, &TFPropInspMain::setLastApplianceText);
    // Both save commands follow the session's modified state.
    connect(session, &ReportSession::modifiedChanged, this, [this](bool modified) {
        action(QStringLiteral("SaveButton"))->setEnabled(modified);
        action(QStringLiteral("Menu_SaveChanges"))->setEnabled(modified);
    });
    connect(session, &ReportSession::headerChanged, this, &TFPropInspMain::showHeader);
    connect(session, &ReportSession::reportOpened, this, &TFPropInspMain::reportOpened);
    // Each true must be followed by one false for the override cursor stack to stay balanced.
    connect(session, &ReportSession::loadingChanged, this, [this](bool loading) {
        m_statusPanels[3]->setText(loading ? LoadingText : QString());
        if (loading)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    });
}

void TFPropInspMain::buildTree(QTreeWidget *tree, Layout layout)
{
    // 7A layouts keep their node list in m_nodes[1], the others in m_nodes[0].
    const bool trec = family(layout) == Family::Trec7A;
    QList<QTreeWidgetItem *> &nodes = m_nodes[trec ? 1 : 0];
    // m_treeUpdating stops clear() and the rebuild from reaching TreeView1Change.
    m_treeUpdating = true;
    tree->clear();
    nodes.clear();
    // parents[level] holds the last item made at each level, so a node hangs under the latest node
    // one level up; the list must therefore be depth-first, with levels 0 to 2.
    QTreeWidgetItem *parents[3] = {};
    const QList<TreeNode> list = treeNodes(layout);
    for (int i = 0; i < list.size(); ++i) {
        const TreeNode &node = list.at(i);
        auto *item =
            node.level == 0 ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(parents[node.level - 1]);
        item->setText(0, node.text);
        item->setData(0, Qt::UserRole, i);
        const bool folder = node.kind == NodeKind::Folder || node.kind == NodeKind::CategoryFolder;
        item->setIcon(0, m_folderIcons.at(folder ? FolderIcon : pageIcon(false, false)));
        item->setData(0, Qt::UserRole + 1, folder ? FolderIcon : pageIcon(false, false));
        parents[node.level] = item;
        nodes.append(item);
    }
    m_treeUpdating = false;
}

QTreeWidget *TFPropInspMain::currentTree() const
{
    // isVisibleTo checks against the panel, so the answer is right even while the window is
    // hidden.
    return m_treeView7A1or72->isVisibleTo(m_panelLeft) ? m_treeView7A1or72 : m_treeView1;
}

QTreeWidgetItem *TFPropInspMain::treeNode(int index) const
{
    // Null for an index outside the current tree's node list.
    const QList<QTreeWidgetItem *> &nodes = m_nodes[currentTree() == m_treeView7A1or72 ? 1 : 0];
    return index >= 0 && index < nodes.size() ? nodes.at(index) : nullptr;
}

void TFPropInspMain::reportOpened()
{
    ReportSession *session = m_workspace->session();
    const bool open = session->isReportOpen();
    // Panels and page lists are set up before the tree switch and the selection below, which read
    // them.
    setReportOpen(open);
    if (open) {
        m_paymentPage->LoadServiceList();
        m_paymentPage->LoadServiceHistory(PaymentPageBox::WarnOfOrphans);
        m_realtorPage->LoadRealtorCombos();
        m_realtorPage->LoadAgentCombos();
    }
    // The tree is chosen from the opened layout even when no report opened, with change handling
    // held off while the visibility switches.
    const bool trec = family(session->openedLayout()) == Family::Trec7A;
    m_treeUpdating = true;
    m_treeView1->setVisible(!trec);
    m_treeView7A1or72->setVisible(trec);
    m_treeUpdating = false;
    RefreshAllPageIcons();
    setLastApplianceText();
    m_commentPages->reportOpened();
    initialSelection();
    // With no report there is no selection to update the header, so it is refreshed here.
    if (!open)
        showHeader();
}

void TFPropInspMain::showHeader()
{
    const ReportSession::Header &header = m_workspace->session()->header();
    m_panelReportNumber->setText(header.number);
    m_panelReportNumber->setToolTip(header.numberHint);
    QPalette palette = m_panelReportNumber->palette();
    // A locked report's number is red; otherwise it uses the application palette's text color.
    palette.setColor(QPalette::WindowText,
                     header.locked ? QColor(Qt::red) : QApplication::palette().color(QPalette::WindowText));
    m_panelReportNumber->setPalette(palette);
    // The client text goes through GeneralInfo::visibleText before it is shown; its hint is set
    // separately.
    m_panelClientName->setText(GeneralInfo::visibleText(header.clientText));
    m_panelClientName->setToolTip(header.clientHint);
    m_panelProperty->setText(header.propertyText);
    m_panelProperty->setToolTip(header.propertyText);
}

void TFPropInspMain::hideGeneralPages()
{
    if (m_generalPages) {
        m_generalPages->clientBox()->hide();
        m_generalPages->propertyBox()->hide();
    }
    // The payment and realtor boxes are created together in createPages, so one check covers both.
    if (m_paymentPage) {
        m_paymentPage->box()->hide();
        m_realtorPage->box()->hide();
    }
}

void TFPropInspMain::TreeView1Change(QTreeWidgetItem *item)
{
    // Ignored until FormPaint has run, while the code itself changes the tree, and for a null
    // item.
    if (m_firstShowPending || m_treeUpdating || !item || !m_workspace || !m_workspace->session())
        return;
    // The page being left is committed before anything is hidden.
    m_workspace->session()->CommitCurrentPage();
    hideGeneralPages();
    // The stored index is looked up in the node list of the opened layout; an index outside it
    // changes nothing more.
    const int index = item->data(0, Qt::UserRole).toInt();
    const QList<TreeNode> nodes = treeNodes(m_workspace->session()->openedLayout());
    if (index < 0 || index >= nodes.size())
        return;
    const TreeNode &node = nodes.at(index);
    switch (node.kind) {
    case NodeKind::Folder:
        m_panelInspectionReport->hide();
        return;
    case NodeKind::GeneralPage:
        m_panelInspectionReport->hide();
        showGeneralPage(node.page);
        return;
    case NodeKind::CategoryFolder:
        m_panelInspectionReport->show();
        // A category folder opens that category at its first section.
        selectCategory(node.page, 0);
        return;
    case NodeKind::SectionPage:
    case NodeKind::Page:
        m_panelInspectionReport->show();
        selectCategory(node.page, node.section);
        return;
    }
}

// The four general page ids must be consecutive, from ClientDetailsPage, in the order of `boxes`.
// A page is loaded only the first time it is shown.
void TFPropInspMain::showGeneralPage(int page)
{
    ReportSession *session = m_workspace->session();
    session->setCurrentPage(page, -1);
    QWidget *boxes[] = {m_generalPages->clientBox(), m_generalPages->propertyBox(), m_paymentPage->box(),
                        m_realtorPage->box()};
    boxes[page - ReportSession::ClientDetailsPage]->show();
    if (!session->isPageLoaded(page)) {
        if (page == ReportSession::ClientDetailsPage)
            m_generalPages->LoadClientPage();
        else if (page == ReportSession::PropertyLocationPage)
            m_generalPages->LoadPropertyPage();
        else if (page == ReportSession::FeesPage)
            m_paymentPage->LoadPaymentPage();
        else
            m_realtorPage->LoadRealtorPage();
    }
}

// setCurrentIndex does not emit activated, so the change is run directly with userInitiated =
// false: nothing is committed and the tree is not moved.
void TFPropInspMain::selectCategory(int category, int section)
{
    m_currentSection = section;
    m_comboCategory->setCurrentIndex(category);
    Combo_CategoryChange(false);
}

void TFPropInspMain::Combo_CategoryChange(bool userInitiated)
{
    const int category = m_comboCategory->currentIndex();
    // Only user choices commit here; tree and Goto paths commit before they get here.
    if (userInitiated)
        m_workspace->session()->CommitCurrentPage();
    m_comboSection->clear();
    for (const Section &section : sections(m_workspace->session()->openedLayout(), category))
        m_comboSection->addItem(section.text);
    const bool hasSections = m_comboSection->count() > 0;
    m_comboSection->setEnabled(hasSections);
    if (hasSections) {
        // A remembered section outside the new list is clamped, e.g. 7 with five sections becomes
        // 4. With no sections the value is left as it is.
        m_currentSection = qBound(0, m_currentSection, m_comboSection->count() - 1);
        m_comboSection->setCurrentIndex(m_currentSection);
    }
    ShowCategoryPage(category, m_currentSection, userInitiated);
}

void TFPropInspMain::ShowCategoryPage(int category, int section, bool userInitiated)
{
    ReportSession *session = m_workspace->session();
    session->setCurrentPage(category, section);
    QString title = categoryItem(category);
    // Only system categories add the section name to the title, and only for a section in the
    // combo's range.
    if (isSystemCategory(category) && section >= 0 && section < m_comboSection->count())
        title += QStringLiteral("\n") + m_comboSection->itemText(section);
    m_pageNotBuilt->setText(title + QStringLiteral("\n\nThis page is not available in this version yet."));
    // Whether a category has a page is decided by whether CommentPages has an editor for it;
    // non-system pages are shown with section -1.
    const bool written = m_commentPages->editor(category) != nullptr;
    m_pageNotBuilt->setVisible(!written);
    if (written)
        m_commentPages->showPage(category, isSystemCategory(category) ? section : -1);
    else
        m_commentPages->hidePages();
    if (userInitiated) {
        // The tree follows a page chosen in the combo boxes or the menu.
        selectNodeQuietly(pageNode(category, section));
    }
}

// The node that shows a page of the report (and its icon).
int TFPropInspMain::pageNode(int category, int section) const
{
    // The cover page has a fixed node. A system page with a section maps to that section's node.
    // The WDI page is the node right after its category folder. Any other page is its category
    // node.
    const Family fam = family(m_workspace->session()->openedLayout());
    if (category == CoverPage)
        return CoverPageNode;
    if (isSystemCategory(category) && section >= 0)
        return sectionNode(fam, category, section);
    if (category == WdiInspection)
        return categoryNode(fam, category) + 1;
    return categoryNode(fam, category);
}

// m_treeUpdating keeps the selection from re-entering TreeView1Change, so the page shown does not
// change.
void TFPropInspMain::selectNodeQuietly(int index)
{
    if (QTreeWidgetItem *item = treeNode(index)) {
        m_treeUpdating = true;
        currentTree()->setCurrentItem(item);
        currentTree()->scrollToItem(item);
        m_treeUpdating = false;
    }
}

void TFPropInspMain::GotoSystemClick(int tag)
{
    // Only with an open report.
    if (!m_workspace || !m_workspace->session()->isReportOpen())
        return;
    m_workspace->session()->CommitCurrentPage();
    // The tag holds the category less one in its hundreds and the section plus one in its units;
    // e.g. tag 203 gives category 3, section 2.
    m_currentSection = tag % 100 - 1;
    m_panelInspectionReport->show();
    hideGeneralPages();
    m_comboCategory->setCurrentIndex(tag / 100 + 1);
    Combo_CategoryChange(true);
    // A section chosen from the menu is written in at once.
    if (RichTextEdit *editor = m_commentPages->editor(m_comboCategory->currentIndex()))
        editor->setFocus();
}

void TFPropInspMain::ToolBtn_ExpandAllClick()
{
    // Only with an open report.
    if (!m_workspace || !m_workspace->session() || !m_workspace->session()->isReportOpen())
        return;
    currentTree()->expandAll();
    currentTree()->scrollToTop();
}

void TFPropInspMain::ToolBtn_CollapseAllClick()
{
    // Collapse works without a report, but the three nodes are reopened only when one is open.
    currentTree()->collapseAll();
    if (!m_workspace || !m_workspace->session() || !m_workspace->session()->isReportOpen())
        return;
    const Family fam = family(m_workspace->session()->openedLayout());
    for (int node :
         {GeneralInformationNode, PropertyInspectionReportNode, categoryNode(fam, WdiInspection)}) {
        if (QTreeWidgetItem *item = treeNode(node))
            item->setExpanded(true);
    }
}

void TFPropInspMain::initialSelection()
{
    QTreeWidget *tree = currentTree();
    m_treeUpdating = true;
    // Collapsing runs under m_treeUpdating so it cannot select a page.
    tree->collapseAll();
    m_treeUpdating = false;
    if (m_workspace->session()->isReportOpen()) {
        const Family fam = family(m_workspace->session()->openedLayout());
        for (int node : {GeneralInformationNode, PropertyInspectionReportNode,
                         categoryNode(fam, StructuralSystems), categoryNode(fam, WdiInspection)}) {
            if (QTreeWidgetItem *item = treeNode(node))
                item->setExpanded(true);
        }
        // The page is shown by calling the handler directly, and the selection is then set quietly
        // so the handler does not run twice.
        TreeView1Change(treeNode(ClientDetailsNode));
        selectNodeQuietly(ClientDetailsNode);
        m_generalPages->focusClientPage();
    } else {
        TreeView1Change(treeNode(GeneralInformationNode));
        selectNodeQuietly(GeneralInformationNode);
    }
}

void TFPropInspMain::setPageIcon(int page, bool hasContent)
{
    // The general pages are nodes 1 to 4 of both trees; they are never
    // marked complete.
    QTreeWidgetItem *item = treeNode(page - ReportSession::ClientDetailsPage + 1);
    if (!item)
        return;
    const int icon = pageIcon(false, hasContent);
    item->setIcon(0, m_folderIcons.at(icon));
    item->setData(0, Qt::UserRole + 1, icon);
}

void TFPropInspMain::RefreshAllPageIcons()
{
    // Runs only for an open report; any general page not yet loaded is loaded first, since its
    // load reports its content.
    ReportSession *session = m_workspace->session();
    if (!session->isReportOpen())
        return;
    if (!session->isPageLoaded(ReportSession::ClientDetailsPage))
        m_generalPages->LoadClientPage();
    if (!session->isPageLoaded(ReportSession::PropertyLocationPage))
        m_generalPages->LoadPropertyPage();
    if (!session->isPageLoaded(ReportSession::FeesPage))
        m_paymentPage->LoadPaymentPage();
    if (!session->isPageLoaded(ReportSession::RealtorsPage))
        m_realtorPage->LoadRealtorPage();
    const Layout layout = session->openedLayout();
    const QList<int> icons = PageStatus::recordIcons(treeNodes(layout), family(layout), session->work(),
                                                     session->wdiWork(), session->reportFlags());
    // A negative entry leaves that node's icon as it is.
    for (int i = 0; i < icons.size(); ++i) {
        QTreeWidgetItem *item = treeNode(i);
        if (item && icons.at(i) >= 0) {
            item->setIcon(0, m_folderIcons.at(icons.at(i)));
            item->setData(0, Qt::UserRole + 1, icons.at(i));
        }
    }
}

void TFPropInspMain::setLastApplianceText()
{
    if (!m_workspace || !m_workspace->session())
        return;
    // The last appliance section exists only in the standard tree, so nothing is renamed while the
    // 7A tree is shown or the text is empty.
    const QString text = lastApplianceText(m_workspace->session()->layout());
    if (text.isEmpty() || currentTree() != m_treeView1)
        return;
    const QList<Section> appliances = sections(Layout::XX, Appliances);
    if (QTreeWidgetItem *item = treeNode(sectionNode(Family::Standard, Appliances, appliances.size() - 1)))
        item->setText(0, text);
}

void TFPropInspMain::storePage(int page, int section)
{
    // The four general pages have their own stores; any other page id of 0 or more is a comment
    // page, and a negative id stores nothing.
    if (page == ReportSession::ClientDetailsPage)
        m_generalPages->StoreClientPage();
    else if (page == ReportSession::PropertyLocationPage)
        m_generalPages->StorePropertyPage();
    else if (page == ReportSession::FeesPage)
        m_paymentPage->StorePaymentPage();
    else if (page == ReportSession::RealtorsPage)
        m_realtorPage->StoreRealtorPage();
    else if (page >= 0)
        m_commentPages->storePage(page, section);
}

void TFPropInspMain::reloadPage(int page, int section)
{
    // Comment pages are reloaded by showing them again, without moving the tree.
    if (page == ReportSession::ClientDetailsPage)
        m_generalPages->LoadClientPage();
    else if (page == ReportSession::PropertyLocationPage)
        m_generalPages->LoadPropertyPage();
    else if (page == ReportSession::FeesPage)
        m_paymentPage->LoadPaymentPage();
    else if (page == ReportSession::RealtorsPage)
        m_realtorPage->LoadRealtorPage();
    else if (page >= 0)
        ShowCategoryPage(page, section, false);
}

void TFPropInspMain::saveReportData()
{
    m_paymentPage->WriteServiceHistory();
}

void TFPropInspMain::explainLockedReport(const QString &number)
{
    // After the prompt, "never again" turns the explanation off in the settings.
    TFReportLockedPrompt prompt(number, this);
    prompt.exec();
    if (prompt.neverAgain())
        settings()->setExplainLockedReports(false);
}

void TFPropInspMain::Menu_ClientInfoClick()
{
    if (!m_workspace || !m_workspace->session())
        return;
    ReportSession *session = m_workspace->session();
    // The report table is opened shared if it is closed; if that fails, the error is shown and
    // nothing else happens.
    if (!m_data->DSet_PropDB.isOpen()) {
        try {
            m_data->OpenTable(m_data->DSet_PropDB, TMData::SharedOpen);
        } catch (const CorvaneError &e) {
            MessageService::error(
                this, QStringLiteral("The report table could not be opened.\n\n") + e.fullMessage());
            return;
        }
    }
    if (!session->AskSaveOrDiscard(ReportSession::OpenReportsCommand))
        return;
    {
        TFReportFolders reports(m_workspace.get(), this);
        // Accepting the report dialog clears the session's counted-for-backup state.
        if (reports.exec() == QDialog::Accepted)
            session->clearCountedForBackup();
    }
    // Cancel opens the same report again.
    BusyCursor busy;
    // OpenReport runs whatever the dialog returned.
    session->OpenReport();
}

void TFPropInspMain::installDatabaseOperations(TFDatabaseManager &manager)
{
    // Merge and Merge V2 stay disabled until their dialogs exist.
    manager.setBackupDialog([this](QWidget *parent) {
        TFBackupDB dialog(m_data, settings(), parent);
        dialog.exec();
        if (dialog.clientsCountReset())
            m_workspace->session()->clearCountedForBackup();
    });
    manager.setRestoreDialog([this](QWidget *parent) {
        TFRestoreDB dialog(m_data, settings(), parent);
        dialog.exec();
    });
    // Extra operations are installed by a hook set from outside, when one is set.
    if (m_databaseOperations)
        m_databaseOperations(manager);
}

void TFPropInspMain::Menu_DatabaseManagerClick()
{
    if (!m_workspace || !m_workspace->session())
        return;
    ReportSession *session = m_workspace->session();
    // The number is taken before the dialog, which may change the database under it.
    const QString lastReport = session->currentReportNumber();
    if (!session->AskSaveOrDiscard(ReportSession::DatabaseManagerCommand))
        return;
    bool reload = false;
    {
        TFDatabaseManager manager(m_data, settings(), globalSettings(), this);
        installDatabaseOperations(manager);
        manager.exec();
        reload = manager.reloadNeeded();
    }
    // Lists are reloaded before the report is opened again, as in createPages.
    if (reload) {
        BusyCursor busy;
        m_listReload.run();
    }
    {
        BusyCursor busy;
        session->OpenReport();
    }
    // When no report could be opened again, the user hears about the lost one only if a number was
    // known, and the report chooser opens either way.
    if (session->isReportOpen())
        return;
    if (!lastReport.trimmed().isEmpty())
        MessageService::information(this,
                                    QStringLiteral("The report you last accessed, ") + lastReport.trimmed()
                                        + QStringLiteral(", cannot be located.  You will need to select "
                                                         "or create a new report."));
    Menu_ClientInfoClick();
}

// The visible page goes into the working record first: the report is
// built from there.
void TFPropInspMain::Menu_PrintClick()
{
    if (!m_workspace || !m_workspace->session()->isReportOpen())
        return;
    // Printing needs an open report; the visible page is committed first.
    m_workspace->session()->CommitCurrentPage();
    TFQRMain::Context context;
    context.folders = m_workspace->folders();
    context.facts = ReportProduction::pdfFacts(*m_workspace);
    context.propertyAddress = m_workspace->session()->header().propertyText;
    std::unique_ptr<TFQRMain> dialog;
    try {
        // macroSources and the dialog's constructor may throw; either failure shows the template
        // message and nothing opens.
        context.sources = ReportProduction::macroSources(*m_workspace);
        dialog = std::make_unique<TFQRMain>(context, m_workspace->settings(), this);
    } catch (const CorvaneError &e) {
        MessageService::error(this,
                              QStringLiteral("The report templates could not be opened.  Reinstalling "
                                             "CorvanePI3 puts them back."),
                              e);
        return;
    }
    dialog->exec();
}

void TFPropInspMain::Menu_SaveChangesClick()
{
    // Saves only when there are changes.
    if (!m_workspace || !m_workspace->session()->isModified())
        return;
    BusyCursor busy;
    m_workspace->session()->SaveReport();
}

void TFPropInspMain::Menu_AboutClick()
{
    const VersionInfo version = VersionInfo::current();
    MessageService::information(this,
                                BaseCaption + QLatin1String("\n\nVersion ") + version.versionText()
                                    + QLatin1String("\n\nCorvane Computer Solutions, Inc."));
}

void TFPropInspMain::openHelpTopic(const QString &anchor)
{
    UserGuide::openTopic(this, anchor);
}

void TFPropInspMain::Menu_HelpContentsClick()
{
    openHelpTopic(QString());
}

void TFPropInspMain::Menu_UsersGuideAdobeAcrobatClick()
{
    UserGuide::openPdf(this);
}

void TFPropInspMain::Menu_UsersGuideMSWordClick()
{
    UserGuide::openRtf(this);
}

void TFPropInspMain::Menu_CorvaneWebSiteClick()
{
    // The address comes from m_endpoints; the other web and mail commands use it too.
    DesktopOpener::openWebPage(m_endpoints.homePage);
}

void TFPropInspMain::EmailCorvaneSupport1Click()
{
    SupportMail::compose(m_endpoints.supportAddress, currentInspector().captionName(),
                         VersionInfo::current().versionText())
        .send(this);
}

bool TFPropInspMain::isCheckingForUpdates() const
{
    return m_updateCheck && m_updateCheck->isRunning();
}

// The check runs while the window goes on; the command stays disabled and
// the cursor busy until it ends, and closing the window aborts it.
void TFPropInspMain::PMenu_CheckForUpdatesClick()
{
    if (isCheckingForUpdates())
        return;
    // One UpdateCheck is created at first use and reused; its finished handler is connected only
    // once.
    if (!m_updateCheck) {
        m_updateCheck = new UpdateCheck(VersionInfo::current(), this);
        connect(m_updateCheck, &UpdateCheck::finished, this, [this](const UpdateCheck::Outcome &outcome) {
            // Undoes the wait cursor set when the check started, and enables the command again.
            QGuiApplication::restoreOverrideCursor();
            action(QStringLiteral("PMenu_CheckForUpdates"))->setEnabled(true);
            switch (outcome.status) {
            // An abort (for example from FormClose) ends silently.
            case UpdateCheck::Aborted:
                break;
            case UpdateCheck::Unreachable:
            case UpdateCheck::NoVersionInformation:
                MessageService::show(this, MessageService::Warning, outcome.messageText());
                break;
            case UpdateCheck::NewerAvailable:
                // Yes opens the product page; No does nothing.
                if (MessageService::show(this, MessageService::Information, outcome.messageText(),
                                         MessageService::Yes | MessageService::No)
                    == MessageService::Yes)
                    DesktopOpener::openWebPage(m_endpoints.productPage);
                break;
            case UpdateCheck::UpToDate:
                MessageService::information(this, outcome.messageText());
                break;
            }
        });
    }
    // A timeout is applied only when it is positive; otherwise the check keeps its own.
    if (m_updateCheckTimeout > 0)
        m_updateCheck->setTransferTimeout(m_updateCheckTimeout);
    action(QStringLiteral("PMenu_CheckForUpdates"))->setEnabled(false);
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Command off and wait cursor on before start; the finished handler undoes both.
    m_updateCheck->start(m_endpoints.versionFile);
}
