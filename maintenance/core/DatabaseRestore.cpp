/*
 * Brings the chosen groups of an archive back below a root in stages. run() refuses while an
 * earlier restore's journal remains. Otherwise restore() picks entries by pattern, spells each
 * target the way an existing file spells it, applies the overwrite policy, extracts into a staging
 * subfolder, writes the journal and renames each staged file over its live file. recover() repeats
 * restore() from the recovery archive with the journal's root, groups and space. rollForward()
 * finishes a journal's renames and abandon() drops it. Each public entry resets m_count and
 * m_errorText, and fail() sets the error text on the way out.
 */
#include "DatabaseRestore.h"

#include "CorvaneError.h"
#include "DatabaseBackup.h"
#include "RestoreJournal.h"
#include "ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <filesystem>

namespace {

QString dbCodeOf(const Folders &folders)
{
    // The space code is the last step of the inspector database folder, for example "00001" for a
    // folder ending in "Database/00001"; no folder gives an empty code.
    const QString dir = folders.inspectorDatabaseDir();
    return dir.isEmpty() ? QString() : QDir(dir).dirName();
}

// `relative` below `root`, each step spelt as an existing file or folder
// spells it when one differs only in letter case.  `listings` keeps the
// folders listed, for the calls of one pass.
QString resolveNoCase(const QString &root, const QString &relative, QHash<QString, QStringList> *listings)
{
    // Each step is tried as given first. Say "Database" exists but
    // "database/00001/db_pireports.dbf" was asked for and the folder holds "DB_PIReports.DBF": the
    // last step is listed and takes the folder's spelling. `at` must end with "/" because parts
    // are appended to it directly.
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at = root;
    QStringList out;
    bool matching = true;
    for (const QString &part : parts) {
        QString chosen = part;
        // After a step with no match in any case, `matching` stays false, so the deeper steps are
        // kept as given and folders that cannot exist are never listed.
        if (matching && !QFileInfo::exists(at + part)) {
            matching = false;
            auto listed = listings->find(at);
            if (listed == listings->end())
                listed = listings->insert(
                    at, QDir(at).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
            const QStringList &present = *listed;
            // The first case-insensitive match in the listing wins when several entries differ
            // only in case.
            for (const QString &p : present) {
                if (p.compare(part, Qt::CaseInsensitive) == 0) {
                    chosen = p;
                    matching = true;
                    break;
                }
            }
        }
        out.append(chosen);
        at += chosen + QLatin1Char('/');
    }
    return out.join(QLatin1Char('/'));
}

QString withoutFinalStop(QString text)
{
    // Strips every trailing period, so "cannot be read.." becomes "cannot be read".
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

DatabaseRestore::DatabaseRestore(const Folders &folders)
    : m_folders(folders)
    , m_staging(RestoreJournal::stagingFolder(folders))
{ }

QString DatabaseRestore::recoveryArchive(const Folders &folders)
{
    // The data root is joined without a separator, so it is expected to end with one.
    return folders.dataRoot() + QLatin1String("cpi3_recover.zip");
}

QStringList DatabaseRestore::entryPatterns(const QString &dbCode, const ArchiveGroups &groups)
{
    // With space code "00001", each table file f of the chosen table groups becomes
    // "Database\00001\" + f. The picture and dictionary patterns carry no folder and match at any
    // depth because "*" crosses separators. The inspector tables sit directly under "Database\".
    QStringList out;
    const QString space = QLatin1String("Database\\") + dbCode + QLatin1Char('\\');
    if (groups.reportDatabase) {
        for (const QString &f : DatabaseBackup::reportTableFiles())
            out.append(space + f);
    }
    if (groups.preparedComments) {
        for (const QString &f : DatabaseBackup::preparedCommentTableFiles())
            out.append(space + f);
    }
    if (groups.reportDatabase || groups.preparedComments) {
        for (const char *p : {"*.BMP", "*.JPG", "*.JPEG", "*.EMF", "*.WMF"})
            out.append(QLatin1String(p));
    }
    if (groups.customDictionary) {
        for (const char *p : {"InspDct.txt", "*.adu", "*.adl"})
            out.append(QLatin1String(p));
    }
    if (groups.inspectors) {
        for (const QString &f : DatabaseBackup::inspectorTableFiles())
            out.append(QLatin1String("Database\\") + f);
    }
    return out;
}

bool DatabaseRestore::matchesPattern(const QString &pattern, const QString &entryName)
{
    // Folding turns "Database\00001\X.DBF" and "database/00001/x.dbf" into the same text, so case
    // and separator style never decide a match. Only "*" is special, and "?" matches itself.
    const auto fold = [](QString s) { return s.replace(QLatin1Char('\\'), QLatin1Char('/')).toCaseFolded(); };
    const QString p = fold(pattern);
    const QString n = fold(entryName);
    // Greedy match with back-tracking to the last "*".
    qsizetype pi = 0, ni = 0, star = -1, mark = 0;
    while (ni < n.size()) {
        // A "*" first matches an empty run; `mark` remembers where in the name that run began.
        if (pi < p.size() && p[pi] == QLatin1Char('*')) {
            star = pi++;
            mark = ni;
        } else if (pi < p.size() && p[pi] == n[ni]) {
            ++pi;
            ++ni;
        } else if (star >= 0) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty remainder, so "abc*" matches "abc".
    while (pi < p.size() && p[pi] == QLatin1Char('*'))
        ++pi;
    return pi == p.size();
}

// In a restore started by run(), no journal exists yet when this is called, so the whole staging
// folder goes. Under recover(), only the new subfolder goes.
void DatabaseRestore::dropStaged(const QString &staged) const
{
    // The journal of an interrupted restore (which a recovery stages
    // beside) stays; without one the whole staging folder goes.
    if (RestoreJournal::read(m_staging))
        QDir(staged).removeRecursively();
    else
        RestoreJournal::removeStaging(m_staging);
}

DatabaseRestore::Result DatabaseRestore::fail(Result result, const QString &text)
{
    // Returns the given result so that callers can end with `return fail(...)`.
    m_errorText = withoutFinalStop(text);
    return result;
}

DatabaseRestore::Result DatabaseRestore::run(const QString &archive, const QString &destinationRoot,
                                             OverwritePolicy policy, const ArchiveGroups &groups,
                                             bool recoveryCopyMade)
{
    // Staging left without a journal, for example by an extraction that was killed, is removed
    // before a new restore starts.
    m_count = 0;
    m_errorText.clear();
    if (RestoreJournal::read(m_staging))
        return fail(NotChanged,
                    QStringLiteral("An earlier restore was not finished; start CorvanePI3 again "
                                   "to finish it first"));
    RestoreJournal::removeStaging(m_staging);
    return restore(archive, destinationRoot, policy, groups, dbCodeOf(m_folders), recoveryCopyMade,
                   QStringLiteral("files"));
}

DatabaseRestore::Result DatabaseRestore::recover(const QString &recoveryArchive)
{
    // The journal's space code is used instead of the current one, so the tables go back into the
    // space the failed restore wrote. OverwriteAlways puts back every file of the recovery
    // archive's groups. Alternating the subfolder keeps restore() from clearing the failed run's
    // staged files: "files" is followed by "recovery", "recovery" by "recovery2", and "recovery2"
    // by "recovery" again.
    m_count = 0;
    m_errorText.clear();
    const std::optional<RestoreJournal> journal = RestoreJournal::read(m_staging);
    if (!journal)
        return fail(NotChanged, QStringLiteral("No restore is waiting to be recovered"));
    const QString subfolder = journal->stagedSubfolder == QLatin1String("recovery")
        ? QStringLiteral("recovery2")
        : QStringLiteral("recovery");
    return restore(recoveryArchive, journal->root, OverwriteAlways, journal->groups, journal->space, false,
                   subfolder);
}

void DatabaseRestore::abandon()
{
    // The journal goes with the staging folder, so a later start has nothing to finish. Files
    // already renamed stay, and those still staged are lost.
    RestoreJournal::removeStaging(m_staging);
}

DatabaseRestore::Result DatabaseRestore::rollForward()
{
    // With no journal there is nothing to finish: leftovers are cleared and Restored is returned
    // with a count of 0. A negative count from the journal means failure; the journal then stays
    // for another attempt.
    m_count = 0;
    m_errorText.clear();
    const std::optional<RestoreJournal> journal = RestoreJournal::read(m_staging);
    if (!journal) {
        RestoreJournal::removeStaging(m_staging);
        return Restored;
    }
    QString error;
    const int renamed = journal->rollForward(m_staging, &error);
    if (renamed < 0)
        return fail(Interrupted, error);
    RestoreJournal::removeStaging(m_staging);
    m_count = renamed;
    return Restored;
}

DatabaseRestore::Result DatabaseRestore::restore(const QString &archive, const QString &destinationRoot,
                                                 OverwritePolicy policy, const ArchiveGroups &groups,
                                                 const QString &dbCode, bool recoveryCopyMade,
                                                 const QString &subfolder)
{
    // A spanned part is refused before the staging folder is touched.
    if (ZipArchive::isSpannedSet(archive))
        return MultiDiskArchive;
    // The root is absolute and clean and ends with "/", which resolveNoCase() and every `root +
    // relative` below rely on.
    const QString root = QDir::cleanPath(QDir(destinationRoot).absolutePath()) + QLatin1Char('/');
    const QString staged = m_staging + subfolder + QLatin1Char('/');
    QDir(staged).removeRecursively();

    const QStringList patterns = entryPatterns(dbCode, groups);
    // Folder entries, whose names end in a separator, are never chosen. Any other entry needs to
    // match one pattern.
    const auto chosen = [&patterns](const QString &name) {
        if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')))
            return false;
        for (const QString &p : patterns) {
            if (matchesPattern(p, name))
                return true;
        }
        return false;
    };

    RestoreJournal journal;
    journal.root = root;
    journal.stagedSubfolder = subfolder;
    journal.space = dbCode;
    journal.groups = groups;
    journal.recoveryCopyMade = recoveryCopyMade;
    try {
        ZipArchive zip(archive, ZipArchive::ReadOnly);
        // The chooser is passed so that the whole-archive checks look only at the entries that
        // will be extracted.
        zip.checkForExtraction(root, chosen);
        QList<ZipArchive::Extraction> extractions;
        const QStringList names = zip.entryNames();
        QHash<QString, QStringList> listings; // nothing is written in the root meanwhile
        for (const QString &name : names) {
            if (!chosen(name))
                continue;
            // safeTargetPath() places the entry below the root, and the live spelling is then
            // adopted. An entry "database\00001\db_pireports.dbf" therefore replaces a live
            // "Database/00001/DB_PIReports.DBF" rather than landing beside it.
            const QString relative = resolveNoCase(
                root, QDir(root).relativeFilePath(ZipArchive::safeTargetPath(name, root)), &listings);
            const QString live = root + relative;
            // Files that do not exist yet are always extracted. Under OverwriteAsk with no
            // question installed, existing files are kept.
            if (QFileInfo::exists(live)) {
                if (policy == OverwriteNever)
                    continue;
                if (policy == OverwriteAsk && !(m_question && m_question(live)))
                    continue;
            }
            // The staged copy mirrors the relative path, and the journal records only that
            // relative path, which keeps it tied to `root`.
            extractions.append({name, staged + relative});
            journal.files.append(relative);
        }
        if (m_progress)
            zip.setProgressHandler([this](double fraction) { m_progress(int(fraction * 95)); });
        zip.setCancelCheck(m_cancelled);
        zip.extractEntries(extractions);
    } catch (const CorvaneError &e) {
        dropStaged(staged);
        // A cancel is told apart from other failures by its kind and message. It returns Cancelled
        // with the error text left empty.
        if (e.kind() == CorvaneError::UsageError && e.message() == ZipArchive::CancelledMessage)
            return Cancelled;
        return fail(NotChanged, e.fullMessage());
    }
    // A cancel asked for after extraction but before the journal is written still leaves every
    // live file unchanged.
    if (m_cancelled && m_cancelled()) {
        dropStaged(staged);
        return Cancelled;
    }
    QString error;
    if (!journal.write(m_staging, &error)) {
        dropStaged(staged);
        return fail(NotChanged, error);
    }

    // From here on the journal tells a later start what to finish.
    const qsizetype total = journal.files.size();
    // Each rename replaces an existing live file in one step. A failure returns Interrupted with
    // the journal and the remaining staged files left for recover() or rollForward(). An empty
    // list still writes the journal and ends with Restored and a count of 0.
    for (qsizetype i = 0; i < total; ++i) {
        const QString &relative = journal.files[i];
        const QString target = root + relative;
        // Folders that the archive adds below the root are created here, because staging only
        // created them under the staging folder.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return fail(Interrupted,
                        QDir::toNativeSeparators(QFileInfo(target).absolutePath())
                            + QLatin1String(": The folder could not be created"));
        std::error_code e;
        std::filesystem::rename(QFile::encodeName(staged + relative).constData(),
                                QFile::encodeName(target).constData(), e);
        if (e)
            return fail(Interrupted,
                        QDir::toNativeSeparators(target) + QLatin1String(": ")
                            + QString::fromLocal8Bit(e.message()));
        if (m_replaced)
            m_replaced(int(i + 1), int(total));
    }
    // The journal is removed only after the last rename, so a kill before this point is finished
    // by the next start.
    RestoreJournal::removeStaging(m_staging);
    if (m_progress)
        m_progress(100);
    m_count = int(total);
    return Restored;
}
