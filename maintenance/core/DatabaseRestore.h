#pragma once

#include "ArchiveGroups.h"
#include "Folders.h"

#include <QString>
#include <QStringList>

#include <functional>

/*
    RestoreDatabaseFiles: the archive entries of the chosen groups brought
    back below a destination root, as a staged restore (RestoreJournal
    tells the states):

        1. the archive is opened and its central directory checked
           (ZipArchive::checkForExtraction): an unsafe name, a symbolic
           link, two entries on one file or more than the free space refuse
           the whole archive
        2. the chosen entries are extracted into the staging folder, each
           flushed to the disk; an entry inflating past its size, a bad
           checksum or a cancel ends the run here, the staging folder is
           removed and nothing live has changed (NotChanged, Cancelled)
        3. the journal is written
        4. each staged file is renamed over its live file; a failure here
           ends with Interrupted and leaves the journal, so the caller can
           put the recovery copy back (recover()) or drop it (abandon())
        5. the journal and the staging folder are removed

    Entry patterns (case-insensitive, "*" matches any run of characters
    including folder separators, either separator):

        Report Database         <inspector database path> + each report table file
        Prepared Comments       <inspector database path> + each prepared comment table file
        either of the two       *.BMP *.JPG *.JPEG *.EMF *.WMF
        Custom Dictionary       InspDct.txt *.adu *.adl
        Inspectors              Database\ + DB_Inspectors/DB_Profiles .dbf .cdx

    where the inspector database path is "Database\" + DBCode + "\", so the
    tables come back only into the space they were saved from.  A live file
    whose name differs from the entry only in letter case is the one
    replaced.  Overwrite policies: always, never (existing files kept), ask
    (the question decides per file, before anything is extracted).

    The tables stay closed: the caller closes them first and reopens them
    afterwards (and, when Inspectors was chosen, runs the inspector table
    upgrade and the old pulldown conversion).  Any thread; the callbacks run
    on it.
*/
class DatabaseRestore
{
public:
    enum OverwritePolicy {
        OverwriteAlways,
        OverwriteNever,
        OverwriteAsk,
    };
    enum Result {
        Restored,
        Cancelled, // by the cancel check, before any live file changed
        MultiDiskArchive, // a part of a spanned set, which cannot be read
        NotChanged, // failed before any live file changed
        Interrupted, // failed while renaming; the journal stays
    };

    explicit DatabaseRestore(const Folders &folders);

    static QStringList entryPatterns(const QString &dbCode, const ArchiveGroups &groups);
    // "*" matches any run of characters; case and separators do not count.
    static bool matchesPattern(const QString &pattern, const QString &entryName);

    void setProgressHandler(const std::function<void(int percent)> &progress) { m_progress = progress; }
    void setCancelCheck(const std::function<bool()> &cancelled) { m_cancelled = cancelled; }
    // Asked for each existing file under OverwriteAsk; true replaces it.
    void setOverwriteQuestion(const std::function<bool(const QString &path)> &question)
    {
        m_question = question;
    }
    // Told after each staged file is renamed over its live file.
    void setReplacedHandler(const std::function<void(int done, int total)> &handler) { m_replaced = handler; }

    // A restore of `archive` below `destinationRoot` with its own staging.
    // Refused (NotChanged) while the staging folder holds the journal of
    // an earlier restore.  recoveryCopyMade is recorded in the journal.
    Result run(const QString &archive, const QString &destinationRoot, OverwritePolicy policy,
               const ArchiveGroups &groups, bool recoveryCopyMade);

    // After Interrupted, or for a journal found at start: the recovery
    // archive's groups of the journal restored over the same root, staged
    // beside the failed restore's files; its journal replaces the failed
    // one, so the state on disk is always one of the two.
    Result recover(const QString &recoveryArchive);
    // Drops a failed restore: whatever it renamed stays.
    void abandon();
    // Finishes the renames of the journal left in the staging folder.
    Result rollForward();

    int count() const { return m_count; }
    // LastArchiveError: why the last run failed; empty after success or a
    // cancel.
    QString errorText() const { return m_errorText; }

    // Data root + "cpi3_recover.zip".
    static QString recoveryArchive(const Folders &folders);

private:
    Result restore(const QString &archive, const QString &destinationRoot, OverwritePolicy policy,
                   const ArchiveGroups &groups, const QString &dbCode, bool recoveryCopyMade,
                   const QString &subfolder);
    Result fail(Result result, const QString &text);
    void dropStaged(const QString &staged) const;

    Folders m_folders;
    QString m_staging;
    std::function<void(int)> m_progress;
    std::function<bool()> m_cancelled;
    std::function<bool(const QString &)> m_question;
    std::function<void(int, int)> m_replaced;
    int m_count = 0;
    QString m_errorText;
};
