#pragma once

#include "Endpoints.h"
#include "Folders.h"
#include "Inspectors.h"
#include "ListReload.h"
#include "ReportCatalogue.h"
#include "ReportSession.h"

#include <QHash>
#include <QIcon>
#include <QMainWindow>

#include <memory>

class AppSettings;
class CommentPages;
class GeneralInfoPages;
class GlobalSettings;
class PaymentPageBox;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class RealtorPageBox;
class TFDatabaseManager;
class TMData;
class UpdateCheck;
class Workspace;

/*
    The main window: menus, tool bar, the page tree on the left, the page on
    the right.  The work of a run lives in Workspace (workspace/core); the
    window calls its steps from the events they belong to:

        FormCreate   (constructor)   version and caption, the empty window;
                                     no file is touched
        FormShow     (first show)    Workspace::prepare(), with Inspector
                                     Management as the inspector choice
        FormPaint    (right after    Workspace::recordRunStart(), the repair
                      the first paint) offer, Company Information while no
                                     company name is set, loadAfterStart();
                                     the splash may close when it ends

    and the close in two: FormCloseQuery (Workspace::mayClose()) and
    FormClose (Workspace::recordEnd()).

    The open report is Workspace::session(); the window is its page host:
    the tree on the left chooses the page, the right panel shows it under
    the three header panels.  Pages whose editors are not part of the
    program yet show a panel that says so.

    Every menu command has its QAction, named after the command
    (action("Menu_Exit")); a command stays disabled until it works.
*/
class TFPropInspMain : public QMainWindow, private ReportSession::PageHost
{
    Q_OBJECT
public:
    explicit TFPropInspMain(QWidget *parent = nullptr);
    ~TFPropInspMain() override;

    // Replaces what the folders are resolved from; before the first show.
    void setFolderSources(const Folders::Sources &sources);
    // The data module, created by the program entry right after this
    // window; the window uses it from its first show on.
    void setDataModule(TMData *data);
    TMData *dataModule() const { return m_data; }
    // The model the window shows; exists once the data module is set.
    Workspace *workspace() const { return m_workspace.get(); }
    const CurrentInspector &currentInspector() const;

    QAction *action(const QString &name) const;
    const Folders &folders() const;
    AppSettings *settings() const;
    GlobalSettings *globalSettings() const;

    // The tree of the open report's layout, and the node of a position.
    QTreeWidget *currentTree() const;
    QTreeWidgetItem *treeNode(int index) const;
    GeneralInfoPages *generalPages() const { return m_generalPages; }
    CommentPages *commentPages() const { return m_commentPages; }
    PaymentPageBox *paymentPage() const { return m_paymentPage; }
    RealtorPageBox *realtorPage() const { return m_realtorPage; }

    bool isStartupFinished() const { return m_startupFinished; }
    bool isTerminationRequested() const { return m_terminationRequested; }
    bool previousRunAbnormal() const;
    bool recommendPackAndRepair() const;

    // The lists rebuilt after the Database Manager when an operation may
    // have replaced the tables; each list's page installs its step.
    ListReload &listReload() { return m_listReload; }
    // Installs the dialogs of the manager's Backup, Restore, Merge and
    // Merge V2 buttons besides the program's own (tests).
    using DatabaseOperations = std::function<void(TFDatabaseManager &manager)>;
    void setDatabaseOperations(const DatabaseOperations &install) { m_databaseOperations = install; }

    // "Corvane Property Inspection Version 3.4.A" and, with a beta, " Beta".
    static QString captionWithVersion();

    // The user's guide in HTML at a help topic's anchor ("CompanyInformation"),
    // at its start when `anchor` is empty; a guide that does not open is
    // explained.  Dialogs without this window call UserGuide::openTopic.
    void openHelpTopic(const QString &anchor);

    // The maker's addresses the Help menu uses; the build's unless a test
    // sets its own.
    void setEndpoints(const Endpoints &endpoints) { m_endpoints = endpoints; }
    // Milliseconds of silence after which Check For Updates gives up (tests).
    void setUpdateCheckTimeout(int milliseconds) { m_updateCheckTimeout = milliseconds; }
    bool isCheckingForUpdates() const;

public Q_SLOTS:
    // Another start of the program asked this one to come forward.
    void raiseFromOtherInstance();
    void Menu_ExitClick();
    void Menu_AboutClick();
    void Menu_CompanyInfoClick();
    void Menu_PulldownItemsClick();
    void Menu_InspectorInfoClick();
    void Menu_InspectorManagementClick();
    void Menu_SaveChangesClick();
    void Menu_PrintClick();
    void Menu_ClientInfoClick();
    void Menu_DatabaseManagerClick();
    void Menu_HelpContentsClick();
    void Menu_UsersGuideAdobeAcrobatClick();
    void Menu_UsersGuideMSWordClick();
    void Menu_CorvaneWebSiteClick();
    void EmailCorvaneSupport1Click();
    // Starts the check and returns; the answer is shown when it comes.
    void PMenu_CheckForUpdatesClick();
    void ToolBtn_ExpandAllClick();
    void ToolBtn_CollapseAllClick();
    void GotoSystemClick(int tag);

Q_SIGNALS:
    // The post-start load is over (or the start was abandoned); the splash
    // window may go.
    void loadFinished();
    // The window has closed for good; the program ends.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void FormPaint();
    bool FormCloseQuery();
    void FormClose();
    void postStartLoad();

    void createActions();
    void createMenus();
    void createPanels();
    void createStatusBar();
    void requestTermination();
    void updateCaption();
    void setReportOpen(bool open);

    // The report's pages.
    void createPages();
    void buildTree(QTreeWidget *tree, ReportCatalogue::Layout layout);
    void reportOpened();
    void showHeader();
    void TreeView1Change(QTreeWidgetItem *item);
    void selectCategory(int category, int section);
    void Combo_CategoryChange(bool userInitiated);
    void ShowCategoryPage(int category, int section, bool userInitiated);
    void showGeneralPage(int page);
    void hideGeneralPages();
    void selectNodeQuietly(int index);
    void RefreshAllPageIcons();
    void setPageIcon(int page, bool hasContent);
    void setLastApplianceText();
    int pageNode(int category, int section) const;
    void initialSelection();
    void storePage(int page, int section) override;
    void reloadPage(int page, int section) override;
    void explainLockedReport(const QString &number) override;
    void saveReportData() override;
    void installDatabaseOperations(TFDatabaseManager &manager);
    void createHelpActions();

    Folders::Sources m_folderSources;
    bool m_folderSourcesSet = false;
    TMData *m_data = nullptr;
    std::unique_ptr<Workspace> m_workspace;

    QHash<QString, QAction *> m_actions;
    QMenu *m_gotoMenu = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *m_panelLeft = nullptr;
    QWidget *m_panelRight = nullptr;
    QTreeWidget *m_treeView1 = nullptr;
    QTreeWidget *m_treeView7A1or72 = nullptr;
    QList<QTreeWidgetItem *> m_nodes[2]; // by position, per tree
    QList<QIcon> m_folderIcons; // ImageList_Folders
    bool m_treeUpdating = false;
    QLabel *m_labelNoReportOpen = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_panelReportNumber = nullptr;
    QLabel *m_panelClientName = nullptr;
    QLabel *m_panelProperty = nullptr;
    GeneralInfoPages *m_generalPages = nullptr;
    CommentPages *m_commentPages = nullptr;
    PaymentPageBox *m_paymentPage = nullptr;
    RealtorPageBox *m_realtorPage = nullptr;
    QWidget *m_panelInspectionReport = nullptr;
    QComboBox *m_comboCategory = nullptr;
    QComboBox *m_comboSection = nullptr;
    QLabel *m_pageNotBuilt = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_toolsMenu = nullptr;
    int m_currentSection = -1;
    QLabel *m_statusPanels[4] = {};

    ListReload m_listReload;
    DatabaseOperations m_databaseOperations;
    Endpoints m_endpoints = Endpoints::built();
    UpdateCheck *m_updateCheck = nullptr;
    int m_updateCheckTimeout = 0;

    QString m_caption;
    bool m_firstShowPending = true;
    bool m_terminationRequested = false;
    bool m_startupFinished = false;
    bool m_closing = false;
};
