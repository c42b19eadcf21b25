#pragma once

#include "Folders.h"
#include "Inspectors.h"

#include <QHash>
#include <QMainWindow>

#include <memory>

class AppSettings;
class GlobalSettings;
class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTreeWidget;
class TMData;
class Workspace;

/*
    The main window: menus, tool bar, the page tree on the left, the page on
    the right.  The work of a run lives in Workspace (workspace/core); the
    window calls its steps from the events they belong to:

        FormCreate   (constructor)   version and caption, the empty window;
                                     no file is touched
        FormShow     (first show)    Workspace::prepare(), with Inspector
                                     Management as the inspector choice
        FormPaint    (right after    Workspace::recordRunStart() and
                      the first paint) loadAfterStart(); the splash may close
                                     when it ends

    and the close in two: FormCloseQuery (Workspace::mayClose()) and
    FormClose (Workspace::recordEnd()).

    Every menu command has its QAction, named after the command
    (action("Menu_Exit")); a command stays disabled until it works.
*/
class TFPropInspMain : public QMainWindow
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

    bool isStartupFinished() const { return m_startupFinished; }
    bool isTerminationRequested() const { return m_terminationRequested; }
    bool previousRunAbnormal() const;
    bool recommendPackAndRepair() const;

    // "Corvane Property Inspection Version 3.4.A" and, with a beta, " Beta".
    static QString captionWithVersion();

public Q_SLOTS:
    // Another start of the program asked this one to come forward.
    void raiseFromOtherInstance();
    void Menu_ExitClick();
    void Menu_AboutClick();
    void Menu_InspectorInfoClick();
    void Menu_InspectorManagementClick();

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
    QLabel *m_labelNoReportOpen = nullptr;
    QLabel *m_statusPanels[4] = {};

    QString m_caption;
    bool m_firstShowPending = true;
    bool m_terminationRequested = false;
    bool m_startupFinished = false;
    bool m_closing = false;
};
