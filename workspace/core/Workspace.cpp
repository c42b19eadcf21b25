/*
 * Carries one run of the program through start-up, the close check and the end, and holds the
 * folders, settings, inspector list, report session and pulldown lists it builds. prepare()
 * resolves the folders and creates the global settings, application settings and session.
 * recordRunStart(), loadAfterStart() and mayClose() then use them without checking. mayClose() and
 * recordEnd() return early when the run was abandoned or the settings were never made. Table and
 * file errors are shown through MessageService and the run continues. The flags
 * m_previousRunAbnormal, m_offerRecovery and m_abandoned carry what one step learns to the later
 * steps.
 */
#include "Workspace.h"

#include "AppSettings.h"
#include "CorvaneError.h"
#include "DatabaseRelocation.h"
#include "GlobalSettings.h"
#include "LightImageEditor.h"
#include "MessageService.h"
#include "ReportSession.h"
#include "RestoreRecovery.h"
#include "SecretStore.h"
#include "SettingsStore.h"
#include "TMData.h"

namespace {

// Shown by prepare() when DatabaseRelocation offers a move: Yes relocates, No keeps the old data
// in place, Abort abandons the start.
const QString RelocationQuestion = QStringLiteral(
    "It appears you have upgraded from CorvanePI Version 3.3 or earlier, and this is the first time "
    "executing "
    "this new version.  CorvanePI's database had to be relocated to be fully compatible with Microsoft "
    "Windows "
    "Vista.\n\nIt is recommended that you allow CorvanePI to move your current database especially if you "
    "did "
    "not back it up prior to upgrading CorvanePI.  If you decide to not have CorvanePI move your database, "
    "your "
    "old data will remain on your disk at the old location; however, CorvanePI will not be able to access "
    "your "
    "old database (a new database will be created at the new location).\n\nWould you like to move your "
    "database? (recommended)");

} // namespace

// Only the store, secrets and inspector list exist from construction; the settings, global
// settings and session need the resolved folders and are made in prepare().
Workspace::Workspace(TMData *data, QObject *window)
    : m_data(data)
    , m_window(window)
    , m_store(std::make_unique<SettingsStore>())
    , m_secrets(std::make_unique<SecretStore>())
    , m_inspectors(std::make_unique<Inspectors>(data))
{
    Q_ASSERT(data);
}

Workspace::~Workspace() = default;

void Workspace::setFolderSources(const Folders::Sources &sources)
{
    m_folderSources = sources;
    // The flag decides, not the value: even a default-constructed Sources set here replaces the
    // system sources.
    m_folderSourcesSet = true;
}

Workspace::StartResult Workspace::prepare(const InspectorChoice &choose, int screenDpi)
{
    // Storage locations, then the offer to move a pre-3.4 database.
    const Folders::Sources sources =
        m_folderSourcesSet ? m_folderSources : Folders::systemSources(AppSettings::appDataOverride(*m_store));
    m_folders = Folders::resolve(sources);
    // A restore a killed run left is finished or undone before anything
    // opens a table.
    RestoreRecovery::resolveAtStart(m_folders, m_window);
    if (DatabaseRelocation::isOffered(m_folders)) {
        const MessageService::Button answer =
            MessageService::show(m_window, MessageService::Confirmation, RelocationQuestion,
                                 MessageService::Yes | MessageService::No | MessageService::Abort);
        // Abort leaves m_settings null, so mayClose() and recordEnd() skip their settings work.
        if (answer == MessageService::Abort) {
            m_abandoned = true;
            return Abandoned;
        }
        if (answer == MessageService::Yes)
            DatabaseRelocation::relocate(m_folders);
    }
    // Created after a possible relocation, so it uses the data root the database now lives under.
    m_globalSettings = std::make_unique<GlobalSettings>(m_folders.dataRoot());
    AppSettings::Environment environment;
    environment.documentsDir = m_folders.documentsDir();
    m_settings = std::make_unique<AppSettings>(m_store.get(), m_secrets.get(), environment);
    m_session = std::make_unique<ReportSession>(m_data, m_settings.get(), m_window);

    // The inspector list gains the fields of newer versions.
    QString problem;
    // A shared database that is not ready is only reported; the tables are still pointed at the
    // inspector and the upgrade is still tried.
    if (Inspectors::PrepareSharedDatabase(m_folders, &problem) != Inspectors::SpaceReady)
        MessageService::error(m_window, problem);
    m_data->setFolders(m_folders);
    m_data->PointTablesAtInspector();
    try {
        m_data->UpgradeInspectorsTable();
    } catch (const CorvaneError &e) {
        MessageService::error(m_window, QStringLiteral("The inspector list could not be opened."), e);
    }

    // The inspector to work as, and that inspector's database folder.
    if (!selectCurrentInspector(choose)) {
        m_abandoned = true;
        return Abandoned;
    }

    // The optional light image editor, which some image settings depend on.
    m_settings->setLightImageEditorInstalled(!LightImageEditor::path().isEmpty());
    // Every setting, read once: company information, notes, preferences.
    m_settings->setScreenDpi(screenDpi);
    m_settings->readAll();
    return Started;
}

bool Workspace::selectCurrentInspector(const InspectorChoice &choose)
{
    const QString code = m_settings->storedCurrentInspector();
    bool found = false;
    try {
        // A blank stored code skips the lookup, and a CorvaneError leaves found false; both cases
        // fall through to the choice callback.
        found = !code.trimmed().isEmpty() && m_inspectors->LoadCurrentInspector(code, &m_inspector);
    } catch (const CorvaneError &e) {
        MessageService::error(m_window, QStringLiteral("The inspector list could not be read."), e);
    }
    if (!found) {
        CurrentInspector chosen;
        // An empty callback, a decline, or a chosen code that is blank all clear m_inspector and
        // return false; the code is stored only for a real choice.
        if (!choose || !choose(m_inspectors.get(), code, &chosen) || chosen.code.trimmed().isEmpty()) {
            m_inspector = CurrentInspector();
            return false;
        }
        m_inspector = chosen;
        m_settings->setCurrentInspector(chosen.code);
    }
    QString problem;
    // PrepareDatabaseSpace takes m_folders by pointer, so the folders may change for this
    // inspector's dbCode and are handed to m_data again below. A failure without problem text is
    // silent, and the method still returns true.
    if (Inspectors::PrepareDatabaseSpace(&m_folders, m_inspector.dbCode, &problem) != Inspectors::SpaceReady
        && !problem.isEmpty())
        MessageService::error(m_window, problem);
    m_data->setFolders(m_folders);
    return true;
}

void Workspace::setCurrentInspector(const CurrentInspector &inspector)
{
    // The stored code is written only when it differs from the current one.
    if (inspector.code != m_inspector.code)
        m_settings->setCurrentInspector(inspector.code);
    m_inspector = inspector;
}

void Workspace::recordRunStart()
{
    // From here on a crash is seen at the next start.
    try {
        // The old value is read before it is overwritten with true. Example: the last run crashed,
        // so true is read and true is written. If the user repairs, repairCompleted() clears the
        // flag and recordEnd() writes false. Otherwise true stays, and the next start asks again.
        m_previousRunAbnormal = m_globalSettings->abnormalEnd();
        m_globalSettings->setAbnormalEnd(true);
        m_recommendPackAndRepair = m_globalSettings->recommendPackAndRepair();
    } catch (const CorvaneError &e) {
        MessageService::error(m_window, QStringLiteral("The program's settings file could not be written."),
                              e);
    }
    m_data->PointTablesAtInspector();
    // Kept only until loadAfterStart() hands it to the session.
    m_offerRecovery = m_previousRunAbnormal;
}

bool Workspace::askRepairAfterAbnormalEnd()
{
    if (!m_previousRunAbnormal)
        return false;
    const QString question = QStringLiteral(
        "This application ended abnormally or had a database error the last time it was used.  Do you want "
        "to "
        "Pack and Repair the Database now?  (Note: If you have't yet run Scandisk please do so before "
        "performing our Pack and Repair function.)");
    return MessageService::show(m_window, MessageService::Warning, question,
                                MessageService::Yes | MessageService::No)
        == MessageService::Yes;
}

void Workspace::repairCompleted()
{
    m_previousRunAbnormal = false;
    m_recommendPackAndRepair = false;
}

bool Workspace::loadAfterStart()
{
    try {
        m_data->ConvertOldPulldowns();
    } catch (const CorvaneError &e) {
        MessageService::error(m_window, QStringLiteral("The old pulldown lists could not be converted."), e);
    }
    m_session->setOfferRecovery(m_offerRecovery);
    // Cleared once handed over, so offersRecovery() is false from here on.
    m_offerRecovery = false;
    // Installed before OpenAllTables() is called.
    m_session->installWorkTablePreparation();
    try {
        m_data->OpenAllTables(TMData::SharedOpen);
    } catch (const CorvaneError &e) {
        MessageService::error(m_window, QStringLiteral("The database could not be opened."), e);
    }
    try {
        m_pulldowns.load(*m_data);
    } catch (const CorvaneError &e) {
        MessageService::error(m_window, QStringLiteral("The pulldown lists could not be read."), e);
    }
    // The service, realtor and agent lists come with the fees and realtor
    // pages.
    m_session->setCurrentReportNumber(m_settings->notes().lastReportNumberAccessed);
    // Taken before OpenReport() runs; the return value is this earlier state.
    const bool hadReport = m_session->isReportOpen();
    m_session->OpenReport();
    // Unsaved edits kept from a crashed run count as a change of the page
    // on screen, so leaving it stores them.
    if (m_session->isModified())
        m_session->setPageDirty(true);
    return hadReport;
}

bool Workspace::mayClose()
{
    if (m_abandoned || !m_settings)
        return true;
    if (m_session->isModified() && !m_session->AskSaveOrDiscard(ReportSession::CloseProgramCommand))
        return false;
    const int changed = m_settings->notes().clientsWithNewData;
    // Asks only when the count is a multiple of three: 3 or 6 asks, while 4 or 5 does not, and 0
    // never asks.
    if (changed > 0 && changed % 3 == 0) {
        const QString question = QStringLiteral("You have modified client records ")
            + QString::number(changed) + QStringLiteral(" times ")
            + QStringLiteral("since your last backup.  Are you sure you ")
            + QStringLiteral("want to exit without backing up your database?");
        if (MessageService::show(m_window, MessageService::Confirmation, question,
                                 MessageService::Yes | MessageService::No)
            != MessageService::Yes)
            return false;
    }
    return true;
}

void Workspace::recordEnd(const WindowState &state)
{
    if (m_globalSettings) {
        try {
            // Writes false after a clean run or a completed repair, and true when the previous
            // abnormal end is still unanswered.
            m_globalSettings->setAbnormalEnd(m_previousRunAbnormal);
        } catch (const CorvaneError &) {
            // Nothing more can be done on the way out; the next start will
            // offer a repair it does not need.
        }
    }
    m_data->CloseAllTables();
    m_data->DSet_Temp.close();
    // Tables are closed even for an abandoned run; only writing the remembered values needs the
    // settings.
    if (m_abandoned || !m_settings)
        return;
    m_settings->setSavePending(false);
    m_settings->setTreeViewWidth(state.treeViewWidth);
    // Values held in notes are written back through their setters, then sync() flushes the store
    // once.
    m_settings->setClientsWithNewData(m_settings->notes().clientsWithNewData);
    m_settings->setShowParagraphAttributes(m_settings->notes().showParagraphAttributes);
    m_settings->setZoomLevel(m_settings->notes().zoomLevel);
    m_store->sync();
}
