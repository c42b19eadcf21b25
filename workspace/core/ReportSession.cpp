/*
 * Manages the one open report. OpenReport finds it in the stored report table, sets its layout,
 * lock state and header, and fills the working tables either from the stored record or by adopting
 * a copy recovered after a crash. Edits go to the working tables: SetModified tracks unsaved state
 * and the save-pending note, CommitCurrentPage has the host store the current page, and SaveReport
 * copies the working records back by field position. prepareWorkTable, installed as TMData's hook,
 * decides whether a working table left by an earlier run is offered for recovery, kept, or made
 * anew and empty.
 */
#include "ReportSession.h"

#include "AppSettings.h"
#include "CorvaneError.h"
#include "GeneralInfo.h"
#include "MessageService.h"
#include "ReportNumbers.h"
#include "TMData.h"
#include "XbRecordEdit.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

using namespace ReportCatalogue;

namespace {

const QString LockedWarning = QStringLiteral("This report is locked.  Modifications will not be saved.");
// The warning on a locked report comes again after this many more changes.
constexpr int LockedWarningInterval = 25;

// Copies the working record into the stored one by position, field 0 (the
// report number) aside.  A value the stored field cannot take is skipped,
// so the other fields are still saved.
void assignByPosition(const XbTable &work, XbTable &stored)
{
    // Positions past the shorter table's field count are left alone.
    const int count = std::min(work.fieldCount(), stored.fieldCount());
    for (int i = 1; i < count; ++i) {
        try {
            // Memos are copied only when both fields are memos, an empty one clearing the stored
            // memo; any other field takes the value path, where a null working value clears the
            // stored field.
            if (work.fieldDef(i).isMemo() && stored.fieldDef(i).isMemo()) {
                const QByteArray memo = work.memo(i);
                if (memo.isEmpty())
                    stored.clear(i);
                else
                    stored.setMemo(i, memo, work.memoKind(i));
            } else if (work.isNull(i)) {
                stored.clear(i);
            } else {
                stored.setValue(i, work.value(i));
            }
        } catch (const CorvaneError &) {
        }
    }
}

} // namespace

ReportSession::ReportSession(TMData *data, AppSettings *settings, QObject *window)
    : m_data(data)
    , m_settings(settings)
    , m_window(window)
{
    // The methods below dereference data and settings without checking them.
    Q_ASSERT(data && settings);
}

ReportSession::~ReportSession()
{
    // Clears the hook installed by installWorkTablePreparation, whose lambda captures this, so
    // TMData does not call into a destroyed session.
    m_data->setWorkTablePreparation({});
}

XbTable &ReportSession::work() const
{
    return m_data->DSet_PropDBWork;
}

XbTable &ReportSession::wdiWork() const
{
    return m_data->DSet_WDIWork;
}

// --- working tables ----------------------------------------------------------

void ReportSession::installWorkTablePreparation()
{
    // From now on TMData hands each working table with its stored table to prepareWorkTable;
    // TMData's own argument is unused.
    m_data->setWorkTablePreparation(
        [this](TMData &, XbTable &stored, XbTable &work) { prepareWorkTable(stored, work); });
}

void ReportSession::emptyWorkTable(XbTable &work)
{
    // Closed and reopened exclusively before zap and pack empty the file.
    work.close();
    m_data->OpenTable(work, TMData::ExclusiveOpen);
    work.zap();
    work.pack();
}

void ReportSession::prepareWorkTable(XbTable &stored, XbTable &work)
{
    // A working table that is already open is left as it is.
    if (work.isOpen())
        return;
    const QString folder = m_data->folders().workDir();
    QDir().mkpath(folder);
    // Name filters match without regard to case.
    const bool exists = !QDir(folder).entryList({work.tableName()}, QDir::Files).isEmpty();
    // Only the reports working table decides recovery; it is told apart by address, not by name.
    const bool isReports = &work == &m_data->DSet_PropDBWork;

    if (isReports) {
        // The offer is one-shot: read and cleared on the first preparation of the reports working
        // table, which also forgets any earlier restore.
        const bool offer = m_offerRecovery;
        m_offerRecovery = false;
        m_restoredWorkingCopy = false;
        if (offer && exists) {
            try {
                m_data->OpenTable(work, TMData::ExclusiveOpen);
                work.first();
                const QString last = m_settings->notes().lastReportNumberAccessed;
                // Recovery is offered only when the last run noted a pending save, recorded a last
                // report number, and the leftover table's first record has that same number in
                // field 0; any other leftover is emptied.
                const bool pending = m_settings->notes().savePending && !last.trimmed().isEmpty()
                    && !work.isEof() && work.text(0) == last;
                if (pending) {
                    const QString question = QStringLiteral("You had made modifications to report number ")
                        + last.trimmed() + QStringLiteral(" that were not applied to ")
                        + QStringLiteral("the report due to the abnormal termination of the ")
                        + QStringLiteral("program.  Most or all of those modifications were ")
                        + QStringLiteral("saved for you into a temporary work area.  Would ")
                        + QStringLiteral("you like to recover those saved modifications?  ")
                        + QStringLiteral("(You will still have to select Save for them to ")
                        + QStringLiteral("be applied to the report)");
                    if (MessageService::show(m_window, MessageService::Confirmation, question,
                                             MessageService::Yes | MessageService::No)
                        == MessageService::Yes) {
                        // The table stays open as it is, and OpenReport adopts it instead of
                        // rereading the stored record.
                        m_restoredWorkingCopy = true;
                        return;
                    }
                }
                emptyWorkTable(work);
                return;
            } catch (const CorvaneError &e) {
                // A working table the crash left unreadable is made anew:
                // the stored report is untouched.
                work.close();
                MessageService::error(
                    m_window, QStringLiteral("The unsaved changes of the last run could not be read."), e);
            }
        }
        // Reached when no offer was due, no file existed, or the leftover could not be read.
        TMData::createEmptyWorkTable(*m_data, stored, work);
        return;
    }
    // Other working tables keep their leftover file only when the reports working table was
    // restored; that flag is set in the branch above, so its value depends on the reports table
    // being prepared first.
    if (m_restoredWorkingCopy && exists) {
        m_data->OpenTable(work, TMData::ExclusiveOpen);
        return;
    }
    TMData::createEmptyWorkTable(*m_data, stored, work);
}

// --- opening -----------------------------------------------------------------

void ReportSession::OpenReport()
{
    XbTable &stored = m_data->DSet_PropDB;
    try {
        TMData::OpenGuard open(*m_data, stored);
        // The requested number is taken, and m_number is cleared along with the layout, flags and
        // lock state, so a failed or missing lookup leaves no report open.
        const QString number = m_number;
        m_number.clear();
        m_layout = Layout::XX;
        m_openedLayout = Layout::XX;
        m_reportFlags = 0;
        m_locked = false;
        m_lockedWarnings = 0;
        // A blank number, or one FindReport does not find, leaves everything cleared with no
        // message.
        if (!number.trimmed().isEmpty() && m_data->FindReport(stored, number)) {
            Q_EMIT loadingChanged(true);
            // The guard emits loadingChanged(false) on every way out of this block, a throw
            // included.
            const auto loaded = qScopeGuard([this] { Q_EMIT loadingChanged(false); });
            // m_number takes the stored form of field 0, whatever the padding of the number asked
            // for.
            m_number = stored.text(0);
            const QString houseNumber = stored.text(QStringLiteral("PAdr1No")).trimmed();
            const QString street = stored.text(QStringLiteral("PAdr1Name")).trimmed();
            const QString city = stored.text(QStringLiteral("PCity")).trimmed();
            const QString state = stored.text(QStringLiteral("PState")).trimmed();
            m_reportFlags = int(stored.integer(stored.field(QStringLiteral("FeeCharged"))));
            m_locked = m_reportFlags & ReportLocked;
            m_layout = layoutForOpening(state, m_reportFlags);
            m_openedLayout = m_layout;

            XbTable &wdi = m_data->DSet_WDI;
            // A report with no WDI record gets a new one with ReadOnly false; a failure there is
            // swallowed.
            if (wdi.isOpen() && !m_data->FindReport(wdi, m_number)) {
                try {
                    XbRecordEdit record(wdi, XbRecordEdit::NewRecord);
                    wdi.setText(QStringLiteral("ReportNo"), m_number);
                    wdi.setLogical(wdi.field(QStringLiteral("ReadOnly")), false);
                    record.commit();
                } catch (const CorvaneError &) {
                    // Without its WDI record the report still opens; the
                    // WDI page starts empty.
                }
            }
            showReportHeader(m_number, GeneralInfo::ClientNamesText(stored, QStringLiteral(" && ")),
                             GeneralInfo::propertyHeaderText(houseNumber, street, city, state));
            // Either the restored working copy or the stored values fill the working tables, never
            // both; DiscardChanges also reloads the current page.
            if (m_restoredWorkingCopy)
                AdoptRestoredCopy();
            else
                DiscardChanges(true);
        }
    } catch (const CorvaneError &e) {
        MessageService::error(m_window, QStringLiteral("The report could not be opened."), e);
        m_number.clear();
    }
    // Recorded even when empty, so the next run's recovery check matches only a report that was
    // open.
    m_settings->setLastReportNumberAccessed(m_number);
    if (!isReportOpen()) {
        m_header = Header();
        Q_EMIT headerChanged();
    }
    Q_EMIT reportOpened();

    // The explanation is shown when the setting allows and a host is set, only once across
    // consecutive openings of the same locked report; opening an unlocked one clears the memory,
    // so reopening the locked report explains again.
    if (m_locked) {
        if (m_settings->notes().explainLockedReports && m_number != m_lastExplainedLocked && m_host)
            m_host->explainLockedReport(m_number.trimmed());
        m_lastExplainedLocked = m_number;
    } else {
        m_lastExplainedLocked.clear();
    }
}

void ReportSession::showReportHeader(const QString &number, const QString &names, const QString &property)
{
    m_header.number = number.trimmed();
    m_header.locked = m_locked;
    // Example: number "  42" gives the hint "Report Number 42", or "Report Number 42 is locked".
    m_header.numberHint = QStringLiteral("Report Number ") + m_header.number;
    if (m_locked)
        m_header.numberHint += QStringLiteral(" is locked");
    const GeneralInfo::HeaderText client = GeneralInfo::clientHeader(names);
    m_header.clientText = client.text;
    m_header.clientHint = client.hint;
    m_header.propertyText = property;
    Q_EMIT headerChanged();
}

void ReportSession::setClientHeader(const QString &text, const QString &hint)
{
    m_header.clientText = text;
    m_header.clientHint = hint;
    Q_EMIT headerChanged();
}

void ReportSession::setPropertyHeader(const QString &text)
{
    m_header.propertyText = text;
    Q_EMIT headerChanged();
}

// --- changes -------------------------------------------------------------------

void ReportSession::SetModified(bool changed)
{
    // Clearing always marks the page clean, but clears the save-pending note and signals only when
    // the report was modified.
    if (!changed) {
        m_pageDirty = false;
        if (m_modified) {
            m_modified = false;
            m_settings->setSavePending(false);
            Q_EMIT modifiedChanged(false);
        }
        return;
    }
    // Edits to a locked report never mark it modified, so nothing reaches the save. Trace: the
    // counter is 0 after opening; change 1 warns and sets 25, changes 2 to 26 count it down to 0,
    // change 27 warns again.
    if (m_locked) {
        if (m_lockedWarnings <= 0) {
            m_lockedWarnings = LockedWarningInterval;
            MessageService::show(m_window, MessageService::Warning, LockedWarning);
        } else {
            --m_lockedWarnings;
        }
        return;
    }
    m_pageDirty = true;
    if (!m_modified) {
        m_modified = true;
        // The save-pending note is what prepareWorkTable checks on the next start before offering
        // recovery.
        m_settings->setSavePending(true);
        Q_EMIT modifiedChanged(true);
    }
}

void ReportSession::setCurrentPage(int page, int section)
{
    m_page = page;
    m_section = section;
}

bool ReportSession::isPageLoaded(int page) const
{
    // Pages count from ClientDetailsPage; a page outside the GeneralPageCount range reads as not
    // loaded, and setPageLoaded ignores it.
    const int i = page - ClientDetailsPage;
    return i >= 0 && i < GeneralPageCount && m_pageLoaded[i];
}

void ReportSession::setPageLoaded(int page, bool loaded)
{
    const int i = page - ClientDetailsPage;
    if (i >= 0 && i < GeneralPageCount)
        m_pageLoaded[i] = loaded;
}

void ReportSession::CommitCurrentPage()
{
    // Only when there are unsaved changes and the current page itself was edited since it was last
    // stored.
    if (!m_modified || !m_pageDirty)
        return;
    if (m_host)
        m_host->storePage(m_page, m_section);
    m_pageDirty = false;
}

bool ReportSession::SaveReport()
{
    XbTable &stored = m_data->DSet_PropDB;
    try {
        TMData::OpenGuard open(*m_data, stored);
        // The current page goes into the working tables first, so its edits are part of what is
        // copied.
        CommitCurrentPage();
        if (!m_data->FindReport(stored, m_number))
            throw CorvaneError(
                CorvaneError::NotFoundError, stored.filePath(),
                QStringLiteral("Report number %1 is no longer in the report table.").arg(m_number.trimmed()));
        // Only the first working record is copied; an empty working table leaves the stored record
        // as it was.
        work().first();
        if (!work().isEof()) {
            XbRecordEdit record(stored, XbRecordEdit::CurrentRecord);
            assignByPosition(work(), stored);
            record.commit();
        }
        // The report's image repository is tidied against the saved record
        // once comments can hold pictures.
        XbTable &wdi = m_data->DSet_WDI;
        wdiWork().first();
        // The WDI copy needs the stored WDI table open, a working WDI record, and the report's
        // stored WDI record.
        if (wdi.isOpen() && !wdiWork().isEof() && m_data->FindReport(wdi, m_number)) {
            XbRecordEdit record(wdi, XbRecordEdit::CurrentRecord);
            assignByPosition(wdiWork(), wdi);
            record.commit();
        }
        if (m_host)
            m_host->saveReportData();
    } catch (const CorvaneError &e) {
        MessageService::error(m_window,
                              QStringLiteral("The changes to report %1 could not be saved.  They are kept; "
                                             "try again, or close other programs that use the database.")
                                  .arg(m_number.trimmed()),
                              e);
        // The modified state stays set, so the changes remain in the working tables and can be
        // saved again.
        return false;
    }
    SetModified(false);
    // The clients-with-new-data count rises only on a successful save made while
    // m_countedForBackup is unset.
    if (!m_countedForBackup) {
        m_settings->setClientsWithNewData(m_settings->notes().clientsWithNewData + 1);
        m_countedForBackup = true;
    }
    return true;
}

void ReportSession::DiscardChanges(bool reloadPage)
{
    // Modified state is cleared first, so the save-pending note is dropped even when rereading
    // fails.
    SetModified(false);
    m_pageLoaded.fill(false);
    try {
        emptyWorkTable(work());
        emptyWorkTable(wdiWork());
        XbTable &stored = m_data->DSet_PropDB;
        TMData::OpenGuard open(*m_data, stored);
        if (m_data->FindReport(stored, m_number))
            TMData::CopyRecordInto(stored, work(), m_number);
        XbTable &wdi = m_data->DSet_WDI;
        if (wdi.isOpen() && m_data->FindReport(wdi, m_number))
            TMData::CopyRecordInto(wdi, wdiWork(), m_number);
        work().first();
        wdiWork().first();
    } catch (const CorvaneError &e) {
        MessageService::error(
            m_window,
            QStringLiteral("The stored values of report %1 could not be read.").arg(m_number.trimmed()), e);
    }
    Q_EMIT changesDiscarded();
    if (reloadPage && m_host)
        m_host->reloadPage(m_page, m_section);
}

void ReportSession::AdoptRestoredCopy()
{
    m_restoredWorkingCopy = false;
    // Marks the report modified so the recovered values still need a save; on a locked report
    // SetModified only warns and the state stays unmodified.
    SetModified(true);
    // No page has been edited yet, so CommitCurrentPage stores nothing until one is.
    m_pageDirty = false;
    m_pageLoaded.fill(false);
    work().first();
    wdiWork().first();
}

QString ReportSession::saveOrDiscardQuestion(Command command)
{
    const QString changes =
        QStringLiteral("You have made changes to your data.  These changes must be saved or "
                       "discarded before ");
    const QString ask = QStringLiteral(".  Do you want to save your changes?");
    switch (command) {
    case OpenReportsCommand:
        return changes + QStringLiteral("accessing other reports") + ask;
    case ImportReportsCommand:
        return changes + QStringLiteral("importing client reports/templates") + ask;
    case DatabaseManagerCommand:
        return changes + QStringLiteral("performing any database operation") + ask;
    case InspectorManagementCommand:
        return changes + QStringLiteral("entering Inspector Management") + ask;
    case MergeReportCommand:
        return changes + QStringLiteral("merging a client report/template") + ask;
    // Closing the program asks a short question of its own.
    case CloseProgramCommand:
        return QStringLiteral("Data has been modified, save changes?");
    }
    return QString();
}

bool ReportSession::AskSaveOrDiscard(Command command)
{
    // True lets the caller go on: nothing changed, or the changes were saved or discarded; Cancel
    // or a failed save gives false.
    if (!m_modified)
        return true;
    switch (MessageService::show(m_window, MessageService::Warning, saveOrDiscardQuestion(command),
                                 MessageService::Yes | MessageService::No | MessageService::Cancel)) {
    case MessageService::Yes:
        return SaveReport();
    case MessageService::No:
        // Discarded without reloading the current page.
        DiscardChanges(false);
        return true;
    default:
        return false;
    }
}
