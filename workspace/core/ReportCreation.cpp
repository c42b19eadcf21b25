/*
 * Carries out new-report and clone requests against the report table DSet_PropDB and its WDI table
 * DSet_WDI. Each request first checks the typed number through ReportNumbers, then writes the PI
 * record and a WDI record under ReportNoTagScope, which sets the REPORTNO tag and restores the
 * previous tag when the scope ends. Flags record which appends succeeded, so a CorvaneError
 * deletes just those records again before the unexpected-error message is shown. A clone's
 * pictures are copied, the recent-source list is updated and the session's number is set only
 * after both records stand. Look-ups compare upper-cased padded keys, so any typed form of a
 * number finds the same record.
 */
#include "ReportCreation.h"

#include "AppSettings.h"
#include "CorvaneError.h"
#include "Folders.h"
#include "GeneralInfo.h"
#include "GlobalSettings.h"
#include "MessageService.h"
#include "ReportCatalogue.h"
#include "ReportSession.h"
#include "RichDocument.h"
#include "RichTextPart.h"
#include "TMData.h"
#include "Workspace.h"
#include "XbCodec.h"
#include "XbRecordEdit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

using namespace ReportCatalogue;

namespace {

const QString ReportNoTag = QStringLiteral("REPORTNO");
// The length cap that promoted applies to the stored recent-source list.
constexpr int RecentCloneSourceCount = 10;

// The client, property, fee and realtor data a clone does not take over.
const char *const ClearedByClone[] = {
    "CCompany",   "CLName",   "CFName",  "CMI",     "CAdr1No",    "CAdr1Name",  "CAdr2",
    "CCity",      "CState",   "CZip",    "CPhone",  "PAdr1No",    "PAdr1Name",  "PAdr2",
    "PCity",      "PState",   "PZip",    "InspLic", "SpInspLic",  "FeeCharged", "FeeOwed",
    "FeeLastPay", "CLName2",  "CFName2", "CMI2",    "CPhoneE",    "CPhoneC",    "CPhoneP",
    "CPhoneF",    "CEmail",   "CNotes",  "FeeBal",  "FeeNotes",   "PNotes",     "BRealtor",
    "BAgent",     "SRealtor", "SAgent",  "RNotes",  "FeePayType", "FeePayInfo",
};

// Positions a table on the REPORTNO tag for the length of a scope and gives
// it its previous tag back afterwards.
class ReportNoTagScope
{
public:
    // The previous tag is read before any change, so the destructor can tell whether the tag was
    // switched.
    explicit ReportNoTagScope(XbTable &table)
        : m_table(table)
        , m_previous(table.indexTag())
    {
        // The comparison ignores case, and a table already on the tag is not set again, because
        // setting a tag cancels any range on the table.
        if (m_previous.compare(ReportNoTag, Qt::CaseInsensitive) != 0)
            table.setIndexTag(ReportNoTag);
    }
    ~ReportNoTagScope()
    {
        if (m_previous.compare(ReportNoTag, Qt::CaseInsensitive) == 0)
            return;
        // A destructor must not throw, so a failed restore is swallowed.
        try {
            m_table.setIndexTag(m_previous);
        } catch (const CorvaneError &) {
            // The table stays in report-number order.
        }
    }

private:
    XbTable &m_table;
    QString m_previous;
    // Copying is disabled because two copies would both restore the tag.
    Q_DISABLE_COPY(ReportNoTagScope)
};

// The look-up key of a number in any form.
QString numberKey(const QString &number, int width)
{
    // Trimming, padding and upper-casing give one key for every written form, so "42" and " 42 "
    // find the same record.
    return XbCodec::upperAscii(ReportNumbers::PadReportNumber(number.trimmed(), width));
}

// Positions on the live (not deleted) record of the key; the table is on
// the REPORTNO tag.
bool findLive(XbTable &table, const QString &key)
{
    // A successful findKey alone is not taken as a match: the upper-cased first field must also
    // equal the key.
    return table.findKey(key) && XbCodec::upperAscii(table.text(0)) == key;
}

// Deletes a record this call appended, when it can still be found; the
// error being reported matters more than a failure here.
void deleteAppended(XbTable &table, const QString &key)
{
    try {
        // A closed table is skipped, and any CorvaneError is swallowed, so the caller's original
        // error is the one shown.
        if (table.isOpen() && findLive(table, key))
            table.deleteRecord();
    } catch (const CorvaneError &) {
    }
}

void showRefusal(QObject *window, ReportNumbers::CheckResult check)
{
    // A missing number is shown as a warning; every other refusal is shown as an error.
    const MessageService::Kind kind =
        check == ReportNumbers::NumberRequired ? MessageService::Warning : MessageService::Error;
    MessageService::show(window, kind, ReportNumbers::checkMessage(check));
}

} // namespace

ReportCreation::ReportCreation(Workspace *workspace, QObject *window)
    : m_workspace(workspace)
    , m_window(window)
{
    Q_ASSERT(workspace);
}

int ReportCreation::numberWidth() const
{
    return m_workspace->data()->ReportNumberWidth();
}

QString ReportCreation::unexpectedErrorMessage(const QString &errorText)
{
    return QStringLiteral("An unexpected error has occured while adding a new report: ") + errorText
        + QStringLiteral("  It is recommended that your database be repaired before continuing.");
}

// --- numbers -------------------------------------------------------------------

ReportCreation::AutoNumber ReportCreation::nextAutoNumber(const QDate &date,
                                                          ReportNumbers::AutoNumberDialog dialog)
{
    AutoNumber result;
    // An empty format turns automatic numbering off, and the result keeps enabled and found false.
    const QString format = m_workspace->settings()->preferences().reportNumberFormat;
    if (format.isEmpty())
        return result;
    result.enabled = true;
    const InspectorDetails &inspector = m_workspace->currentInspector().details;
    const ReportNumbers::InspectorNames names {inspector.firstName, inspector.middleInitial,
                                               inspector.lastName};
    GlobalSettings *global = m_workspace->globalSettings();
    XbTable &reports = m_workspace->data()->DSet_PropDB;
    ReportNumbers::AutoNumber found;
    try {
        // The search starts from the counter kept in the global settings; the callback asks the
        // REPORTNO index whether a key is taken, so numbers in use are skipped.
        found = ReportNumbers::NextAutoReportNumber(
            format, date, names, numberWidth(), global->lastAutoIncReportNumberValue(),
            [&reports](const QString &key) { return reports.keyInIndex(ReportNoTag, key); });
    } catch (const CorvaneError &) {
        // A table error counts as no number found and ends in the same warning.
        found = {};
    }
    if (!found.found) {
        MessageService::show(m_window, MessageService::Warning,
                             ReportNumbers::autoNumberFailedMessage(format, dialog));
        return result;
    }
    try {
        // The counter is stored before the number is used, so the next search starts past it even
        // when no report is then created.
        global->setLastAutoIncReportNumberValue(found.counter);
    } catch (const CorvaneError &) {
        // The counter only shortens the next search; the numbers in use
        // are skipped whatever it says.
    }
    result.found = true;
    result.number = found.number;
    return result;
}

ReportNumbers::CheckResult ReportCreation::checkNumber(const QString &typed, QString *stored)
{
    XbTable &reports = m_workspace->data()->DSet_PropDB;
    // The scope restores the caller's tag after the check, whether the check returns or throws.
    ReportNoTagScope tag(reports);
    // One callback asks the REPORTNO index directly and the other positions on a live record;
    // CheckNewReportNumber judges the results and fills stored with the accepted form.
    return ReportNumbers::CheckNewReportNumber(
        typed, numberWidth(), [&reports](const QString &key) { return reports.keyInIndex(ReportNoTag, key); },
        [&reports](const QString &key) { return findLive(reports, key); }, stored);
}

// --- a blank report ------------------------------------------------------------

QStringList ReportCreation::systemFlagFields(bool trecFamily, int category)
{
    QStringList fields;
    // TREC-family reports take the TX7A1 layout's sections and all others the XX layout's; each
    // section adds its one flag field.
    for (const Section &section : sections(trecFamily ? Layout::TX7A1 : Layout::XX, category))
        fields.append(section.flagField);
    return fields;
}

ReportCreation::Result ReportCreation::createReport(const NewReport &report)
{
    TMData *data = m_workspace->data();
    AppSettings *settings = m_workspace->settings();
    XbTable &reports = data->DSet_PropDB;
    XbTable &wdi = data->DSet_WDI;

    QString stored;
    ReportNumbers::CheckResult check;
    try {
        // A table error during the check is treated as unexpected, not as a refusal.
        check = checkNumber(report.typedNumber, &stored);
    } catch (const CorvaneError &e) {
        MessageService::error(m_window, unexpectedErrorMessage(e.fullMessage()));
        return Failed;
    }
    if (check != ReportNumbers::NumberAccepted) {
        showRefusal(m_window, check);
        return NumberRefused;
    }
    // Out-of-range options fall back to PreCheckInspected; for example, 5 or -1 becomes 2.
    const int option = report.preCheckOption < AllNotPresent || report.preCheckOption > PreCheckInspected
        ? PreCheckInspected
        : report.preCheckOption;
    // The choices are saved once the number is accepted and before any write, so they are kept
    // even when a write fails.
    settings->setNewReportChoices(option, report.view);

    // The upper-cased key serves the WDI look-up and the rollback look-ups.
    const QString key = XbCodec::upperAscii(stored);
    bool reportWritten = false;
    bool wdiWritten = false;
    try {
        // The tag is restored when the try block ends or throws; the rollback in the catch sets it
        // again itself.
        ReportNoTagScope reportTag(reports);
        {
            XbRecordEdit record(reports, XbRecordEdit::NewRecord);
            // Field 0 holds the report number in its stored form.
            reports.setText(0, stored);
            reports.setDate(reports.field(QStringLiteral("ReportDate")), report.date);
            const QString state = settings->company().state;
            reports.setText(QStringLiteral("CState"), state);
            reports.setText(QStringLiteral("PState"), state);
            const int feeCharged = reports.field(QStringLiteral("FeeCharged"));
            // A legacy view sets no TREC form mark in FeeCharged.
            if (report.view == Trec7A1View)
                reports.setInteger(feeCharged, TrecRei7A1);
            else if (report.view == Trec72View)
                reports.setInteger(feeCharged, TrecRei72);
            const bool trec = report.view != LegacyView;
            for (int category = FirstSystemCategory; category <= LastSystemCategory; ++category) {
                // A negative flag leaves that category's sections as the new record holds them.
                const int flag = initialSectionFlag(option, category);
                if (flag < 0)
                    continue;
                for (const QString &field : systemFlagFields(trec, category))
                    reports.setText(field, sectionFlagsText(flag));
            }
            reports.setNumber(reports.field(QStringLiteral("FeeTaxRate")),
                              storedTaxRate(settings->notes().currentTaxRate));
            record.commit();
            // This is set only once commit returns; from here on, a later failure deletes this
            // record again.
            reportWritten = true;
        }
        ReportNoTagScope wdiTag(wdi);
        // A live WDI record already under this number is kept, and wdiWritten stays false, so the
        // rollback leaves it alone.
        if (!findLive(wdi, key)) {
            XbRecordEdit record(wdi, XbRecordEdit::NewRecord);
            wdi.setText(0, stored);
            wdi.setLogical(wdi.field(QStringLiteral("ReadOnly")), false);
            record.commit();
            wdiWritten = true;
        }
    } catch (const CorvaneError &e) {
        // The WDI record is deleted first, then the report; each rollback sets the REPORTNO tag
        // again because the try block's scopes have already ended.
        if (wdiWritten) {
            ReportNoTagScope wdiTag(wdi);
            deleteAppended(wdi, key);
        }
        if (reportWritten) {
            ReportNoTagScope reportTag(reports);
            deleteAppended(reports, key);
        }
        MessageService::error(m_window, unexpectedErrorMessage(e.fullMessage()));
        return Failed;
    }
    // Reached only when both writes stand; on any other result the session's number keeps its
    // value.
    m_workspace->session()->setCurrentReportNumber(stored);
    return Created;
}

// --- a clone -------------------------------------------------------------------

QStringList ReportCreation::pictureFileNames(const QByteArray &memo)
{
    // A memo that does not begin with the RTF header, once blanks are trimmed, has no linked
    // pictures.
    if (!memo.trimmed().startsWith("{\\rtf"))
        return {};
    RichDocument document;
    try {
        document.loadRtf(memo);
    } catch (const CorvaneError &) {
        return {};
    }
    return Folders::linkedPictureNames(document);
}

ReportCreation::Result ReportCreation::cloneReport(const Clone &clone)
{
    TMData *data = m_workspace->data();
    AppSettings *settings = m_workspace->settings();
    XbTable &reports = data->DSet_PropDB;
    XbTable &wdi = data->DSet_WDI;
    const int width = numberWidth();

    QString stored;
    ReportNumbers::CheckResult check;
    try {
        check = checkNumber(clone.typedNumber, &stored);
    } catch (const CorvaneError &e) {
        MessageService::error(m_window, unexpectedErrorMessage(e.fullMessage()));
        return Failed;
    }
    if (check != ReportNumbers::NumberAccepted) {
        showRefusal(m_window, check);
        return NumberRefused;
    }

    const QString key = XbCodec::upperAscii(stored);
    // The source may be typed in any form; the key matches it to the stored number.
    const QString sourceKey = numberKey(clone.sourceNumber, width);
    QString sourceNumber;
    QStringList pictures;
    bool reportWritten = false;
    bool wdiWritten = false;
    try {
        ReportNoTagScope reportTag(reports);
        ReportNoTagScope wdiTag(wdi);
        // Both tables stay on REPORTNO for the whole copy; returning here restores their tags, and
        // nothing has been written yet.
        if (!findLive(reports, sourceKey)) {
            MessageService::error(
                m_window,
                clone.fromRecentList
                    ? QStringLiteral("Error locating the last used report number.  The report number may "
                                     "have been deleted by another application.")
                    : QStringLiteral("Error locating report to clone from.  It is recommended that you pack "
                                     "and repair your database before continuing."));
            return SourceMissing;
        }
        // The source's stored number names its picture folder and is the entry promoted in the
        // recent list.
        sourceNumber = reports.text(0);
        // Read before copying, because the copy's own fields are rewritten below.
        const int sourceFlags = int(reports.integer(reports.field(QStringLiteral("FeeCharged"))));
        const Layout sourceLayout =
            layoutForOpening(reports.text(QStringLiteral("PState")).trimmed(), sourceFlags);

        TMData::CopyRecordInto(reports, reports, stored);
        reportWritten = true;
        // The copy is found again by its key, and findLive leaves the table positioned on it for
        // the edits below.
        if (!findLive(reports, key))
            throw CorvaneError(CorvaneError::NotFoundError, reports.filePath(),
                               QStringLiteral("The copied report could not be found again."));

        // The pictures of the comments the copy keeps.
        QStringList cleared;
        // Fields named in ClearedByClone are cleared on the copy, so pictures linked only from
        // them are not collected.
        for (const char *name : ClearedByClone)
            cleared.append(QLatin1String(name));
        // The scan starts at 1 because field 0 holds the report number.
        for (int i = 1; i < reports.fieldCount(); ++i) {
            if (!reports.fieldDef(i).isMemo()
                || cleared.contains(reports.fieldDef(i).name, Qt::CaseInsensitive))
                continue;
            // Duplicates are dropped without regard to case across all memos, and each name keeps
            // its first position.
            for (const QString &name : pictureFileNames(reports.memo(i))) {
                if (!pictures.contains(name, Qt::CaseInsensitive))
                    pictures.append(name);
            }
        }

        {
            XbRecordEdit record(reports, XbRecordEdit::CurrentRecord);
            for (const QString &name : std::as_const(cleared)) {
                // Tables of older versions lack some of the newer fields.
                const int field = reports.fieldIndex(name);
                // A name this table lacks gives -1 and is passed over.
                if (field >= 0)
                    reports.clear(field);
            }
            reports.setDate(reports.field(QStringLiteral("ReportDate")), clone.date);
            const QString state = settings->company().state;
            reports.setText(QStringLiteral("CState"), state);
            reports.setText(QStringLiteral("PState"), state);
            // Only the TREC form marks survive from the source's FeeCharged, and convertTo72
            // replaces them with TrecRei72. For example, TrecRei7A1 plus other bits keeps only
            // TrecRei7A1.
            const int flags = clone.convertTo72 ? int(TrecRei72) : sourceFlags & (TrecRei7A1 | TrecRei72);
            // When no mark remains, the cleared FeeCharged is left as it is.
            if (flags)
                reports.setInteger(reports.field(QStringLiteral("FeeCharged")), flags);
            // The sections follow the source's layout, worked out from its state and flags before
            // any conversion.
            const bool trec = family(sourceLayout) == Family::Trec7A;
            for (int category = FirstSystemCategory; category <= LastSystemCategory; ++category) {
                for (const QString &field : systemFlagFields(trec, category)) {
                    const int sectionFlags =
                        readSectionFlags(reports.text(field, XbTable::TrimTrailingBlanks));
                    // Only the Completed bit is removed; the section's other flags are kept as
                    // copied.
                    if (sectionFlags & Completed)
                        reports.setText(field, sectionFlagsText(sectionFlags & ~Completed));
                }
            }
            record.commit();
        }

        // A source with a WDI record has it copied and unlocked; a source without one gets a fresh
        // unlocked record, so the clone ends with a WDI record either way.
        if (findLive(wdi, sourceKey)) {
            TMData::CopyRecordInto(wdi, wdi, stored);
            wdiWritten = true;
            if (!findLive(wdi, key))
                throw CorvaneError(CorvaneError::NotFoundError, wdi.filePath(),
                                   QStringLiteral("The copied WDI report could not be found again."));
            XbRecordEdit record(wdi, XbRecordEdit::CurrentRecord);
            wdi.setLogical(wdi.field(QStringLiteral("ReadOnly")), false);
            record.commit();
        } else {
            XbRecordEdit record(wdi, XbRecordEdit::NewRecord);
            wdi.setText(0, stored);
            wdi.setLogical(wdi.field(QStringLiteral("ReadOnly")), false);
            record.commit();
            wdiWritten = true;
        }
    } catch (const CorvaneError &e) {
        // A copy that still holds the source's client or lock is no clone:
        // nothing of it is kept.
        if (wdiWritten) {
            ReportNoTagScope wdiTag(wdi);
            deleteAppended(wdi, key);
        }
        if (reportWritten) {
            ReportNoTagScope reportTag(reports);
            deleteAppended(reports, key);
        }
        MessageService::error(m_window, unexpectedErrorMessage(e.fullMessage()));
        return Failed;
    }

    // Pictures are copied once the records stand; one that cannot be copied
    // is left out, and its comment shows it missing.
    const Folders &folders = m_workspace->folders();
    const QString sourceFolder = folders.ImageRepositoryDir(sourceNumber);
    if (!pictures.isEmpty() && QFileInfo(sourceFolder).isDir()) {
        const QString targetFolder = folders.EnsureImageRepository(stored);
        // An empty path means the folder could not be made: the message names the wanted folder,
        // no picture is copied, and the clone still stands.
        if (targetFolder.isEmpty()) {
            MessageService::error(m_window,
                                  Folders::imageRepositoryMessage(folders.ImageRepositoryDir(stored)));
        } else {
            for (const QString &name : std::as_const(pictures)) {
                const QString source = sourceFolder + name;
                // A picture whose file is gone from the source folder is skipped.
                if (!QFileInfo::exists(source))
                    continue;
                const QString target = targetFolder + name;
                // The target is removed first because QFile::copy does not overwrite an existing
                // file; a failed copy is not reported.
                QFile::remove(target);
                QFile::copy(source, target);
            }
        }
    }

    CloneSettings cloning;
    // The value is 0 for a source from the recent list and 1 for one from the selection;
    // cloneSelection reads it back.
    cloning.cloneSelection = clone.fromRecentList ? 0 : 1;
    // recentCloneSources gives the stored list already cleaned before the source is moved to its
    // top.
    cloning.cloneMRU = promoted(recentCloneSources(), sourceNumber, width);
    settings->setCloning(cloning);

    m_workspace->session()->setCurrentReportNumber(stored);
    return Created;
}

// --- recent clone sources --------------------------------------------------------

QStringList ReportCreation::recentCloneSources()
{
    const int width = numberWidth();
    XbTable &reports = m_workspace->data()->DSet_PropDB;
    QStringList sources;
    QStringList keys;
    try {
        ReportNoTagScope tag(reports);
        for (const QString &entry : m_workspace->settings()->cloning().cloneMRU) {
            if (entry.trimmed().isEmpty())
                continue;
            // Entries are compared by key, so "42" and " 42" count once; the first entry is kept,
            // in padded form.
            const QString key = numberKey(entry, width);
            // Entries whose report is no longer live are dropped as well.
            if (keys.contains(key) || !findLive(reports, key))
                continue;
            keys.append(key);
            sources.append(ReportNumbers::PadReportNumber(entry.trimmed(), width));
        }
    } catch (const CorvaneError &) {
        // A table that cannot be read offers no recent sources.
    }
    // On a table error, the sources found before it are returned.
    return sources;
}

int ReportCreation::cloneSelection()
{
    return m_workspace->settings()->cloning().cloneSelection;
}

QStringList ReportCreation::promoted(const QStringList &recent, const QString &source, int width)
{
    const QString key = numberKey(source, width);
    // The padded source always heads the list, and older entries with the same key are dropped.
    // For example, recent [B, A, C] with source A gives [A, B, C].
    QStringList list {ReportNumbers::PadReportNumber(source.trimmed(), width)};
    for (const QString &entry : recent) {
        if (numberKey(entry, width) != key)
            list.append(entry);
    }
    // Entries are cut from the end, so the oldest ones go first once more than ten remain.
    while (list.size() > RecentCloneSourceCount)
        list.removeLast();
    return list;
}

// --- hints -------------------------------------------------------------------------

QString ReportCreation::reportHint(const QString &number)
{
    XbTable &reports = m_workspace->data()->DSet_PropDB;
    try {
        ReportNoTagScope tag(reports);
        // Blank numbers and numbers of no live report give an empty hint; findLive leaves the
        // table on the record that the static overload reads.
        if (number.trimmed().isEmpty() || !findLive(reports, numberKey(number, numberWidth())))
            return QString();
        return reportHint(reports);
    } catch (const CorvaneError &) {
        return QString();
    }
}

QString ReportCreation::reportHint(const XbTable &record)
{
    const QString names = GeneralInfo::ClientNamesText(record, QStringLiteral(" & "));
    // House number and street name are joined by a blank, and trimming again drops that blank when
    // either part is empty.
    const QString street = QString(record.text(QStringLiteral("PAdr1No")).trimmed() + QLatin1Char(' ')
                                   + record.text(QStringLiteral("PAdr1Name")).trimmed())
                               .trimmed();
    const QString city = record.text(QStringLiteral("PCity")).trimmed();
    const QString state = record.text(QStringLiteral("PState")).trimmed();
    QString place;
    // A city of one or two characters is left out of the place line.
    if (city.size() > 2)
        place = city;
    if (!state.isEmpty())
        place += QStringLiteral(", ") + state;
    // Example: with no city and state TX, place starts as ", TX" and becomes "TX".
    if (place.startsWith(QLatin1String(", ")))
        place.remove(0, 2);
    // The names always take the first line, even when empty; the street line and its line break
    // appear only when there is a street.
    QString hint = names + QLatin1Char('\n') + street;
    if (!street.isEmpty())
        hint += QLatin1Char('\n');
    return hint + place;
}
