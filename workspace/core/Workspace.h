#pragma once

#include "Folders.h"
#include "Inspectors.h"
#include "PulldownLists.h"

#include <functional>
#include <memory>

class AppSettings;
class GlobalSettings;
class QObject;
class ReportSession;
class SecretStore;
class SettingsStore;
class TMData;

/*
    The program's work around the open report, without windows: where the
    data lives, the settings, the inspector in use, and the life of a run
    from its start to its end.  The main window shows it and binds its
    commands to it; the report session, the catalogue and the pages join it
    here.

    A run goes through these steps, in this order (the main window calls
    each from the event it belongs to):

        prepare()         first show: folders, a restore a killed run left
                          finished or undone, the old-database offer,
                          the settings, the inspector list upgraded, the
                          inspector chosen, its database folder, every
                          setting read once
        recordRunStart()  first paint: the previous run's end read, this
                          run marked as not ended cleanly
        loadAfterStart()  after it: old pulldown lists converted, the
                          tables opened with the working tables prepared
                          (the unsaved edits of a crashed run offered
                          back), the pulldown lists read, the last report
                          opened
        mayClose()        close asked: unsaved changes, then the
                          overdue-backup question
        recordEnd()       closing: the clean end recorded, the tables
                          closed, the remembered values written

    Questions and errors go through MessageService, as messages of
    `window`.  GUI thread.  File and table errors are reported there and the
    run goes on where it can, as the steps say.
*/
class Workspace
{
public:
    // `data` is the program's data module; `window` the window messages
    // belong to (may be nullptr).
    Workspace(TMData *data, QObject *window);
    ~Workspace();

    // Replaces what the folders are resolved from (tests); before prepare().
    void setFolderSources(const Folders::Sources &sources);

    // Chooses the inspector to work as when the stored one is not usable:
    // gets the inspector list and the stored code, fills `chosen` and
    // returns true, or returns false when the user declines.  The main
    // window shows Inspector Management for it.
    using InspectorChoice =
        std::function<bool(Inspectors *inspectors, const QString &storedCode, CurrentInspector *chosen)>;

    enum StartResult {
        Started,
        Abandoned, // the user declined; the program ends without writing settings
    };
    StartResult prepare(const InspectorChoice &choose, int screenDpi);
    void recordRunStart();
    // After an abnormal end of the last run: whether the user wants the
    // database packed and repaired now.
    bool askRepairAfterAbnormalEnd();
    // A pack and repair completed: the abnormal end is answered, and the
    // clean end of this run will say so.
    void repairCompleted();
    // False when no report was open last time, so the user should choose
    // one.
    bool loadAfterStart();
    bool mayClose();
    // The values the window remembers for the next run.
    struct WindowState
    {
        int treeViewWidth = 145;
    };
    void recordEnd(const WindowState &state);

    const Folders &folders() const { return m_folders; }
    TMData *data() const { return m_data; }
    Inspectors *inspectors() const { return m_inspectors.get(); }
    AppSettings *settings() const { return m_settings.get(); }
    GlobalSettings *globalSettings() const { return m_globalSettings.get(); }
    SettingsStore *store() const { return m_store.get(); }
    // The open report; exists from prepare() on.
    ReportSession *session() const { return m_session.get(); }
    PulldownLists &pulldowns() { return m_pulldowns; }

    const CurrentInspector &currentInspector() const { return m_inspector; }
    // Another inspector chosen while running: names and numbers at once,
    // the database at the next start.
    void setCurrentInspector(const CurrentInspector &inspector);

    bool isAbandoned() const { return m_abandoned; }
    bool previousRunAbnormal() const { return m_previousRunAbnormal; }
    bool recommendPackAndRepair() const { return m_recommendPackAndRepair; }
    bool offersRecovery() const { return m_offerRecovery; }

private:
    bool selectCurrentInspector(const InspectorChoice &choose);

    TMData *m_data;
    QObject *m_window;
    Folders::Sources m_folderSources;
    bool m_folderSourcesSet = false;
    Folders m_folders;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<GlobalSettings> m_globalSettings;
    std::unique_ptr<Inspectors> m_inspectors;
    std::unique_ptr<ReportSession> m_session;
    PulldownLists m_pulldowns;
    CurrentInspector m_inspector;

    bool m_abandoned = false;
    bool m_previousRunAbnormal = false;
    bool m_recommendPackAndRepair = false;
    bool m_offerRecovery = false;
};
