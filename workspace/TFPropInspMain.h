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
class SecretStore;
class SettingsStore;
class TMData;

/*
    The main window: menus, tool bar, the page tree on the left, the page on
    the right, and the life of the program from the first show to the close.

    The start-up runs in three steps, in this order:

        FormCreate   (constructor)   version and caption, the empty window;
                                     no file is touched
        FormShow     (first show)    folders and the old-database offer,
                                     inspector, every setting read once
        FormPaint    (right after    abnormal-end flag, repair offer, company
                      the first paint) name, the post-start load; the splash
                                     may close when it ends

    and the close in two: FormCloseQuery (unsaved changes, an overdue
    backup) and FormClose (clean end recorded, tables closed, window
    settings written).  Steps whose commands are not built yet are marked in
    the code where they stand, so the order stays readable.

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
    const CurrentInspector &currentInspector() const { return m_inspector; }

    QAction *action(const QString &name) const;
    const Folders &folders() const { return m_folders; }
    AppSettings *settings() const { return m_settings.get(); }
    GlobalSettings *globalSettings() const { return m_globalSettings.get(); }

    bool isStartupFinished() const { return m_startupFinished; }
    bool isTerminationRequested() const { return m_terminationRequested; }
    bool previousRunAbnormal() const { return m_previousRunAbnormal; }
    bool recommendPackAndRepair() const { return m_recommendPackAndRepair; }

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
    bool SelectCurrentInspector();
    void showError(const QString &text, const std::exception &error);

    void createActions();
    void createMenus();
    void createPanels();
    void createStatusBar();
    void requestTermination();
    void updateCaption();
    void setReportOpen(bool open);

    Folders::Sources m_folderSources;
    bool m_folderSourcesSet = false;
    Folders m_folders;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<GlobalSettings> m_globalSettings;
    TMData *m_data = nullptr;
    std::unique_ptr<Inspectors> m_inspectors;
    CurrentInspector m_inspector;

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
    bool m_previousRunAbnormal = false;
    bool m_recommendPackAndRepair = false;
    bool m_offerRecovery = false;
    bool m_startupFinished = false;
    bool m_closing = false;
};
