#pragma once

#include "ArchiveGroups.h"
#include "Folders.h"

#include <QString>
#include <QStringList>

#include <optional>

/*
    The journal of a staged restore, and the staging folder it lives in.

    A restore extracts the chosen entries into the staging folder
    (WorkDir + "CorvaneRestore/" + a subfolder), flushes them to the disk,
    then writes this journal and only then renames the staged files over
    the live ones.  So, at any moment:

        1. no staging folder            nothing was left to do
        2. staging, no complete journal the live files were not touched;
                                        the staging folder is removed
        3. a complete journal           some of the listed files may have
                                        been renamed already: a staged file
                                        still present has not; the restore
                                        is finished (rollForward) or the
                                        recovery copy is put back

    The journal is a text file ("journal"), written as "journal.part",
    flushed and renamed, so it is complete or absent:

        CorvaneRestore journal 1
        root <destination root, absolute, ending with />
        staged <subfolder of the staging folder holding the files>
        space <DBCode of the inspector database space of the restore>
        groups <ArchiveGroups::code()>
        recovery <1 when a recovery copy was made, else 0>
        file <target path relative to the root, with />   (one per file)
        end

    A second journal replaces the first by the same rename, which is how
    the recovery copy's own staged restore takes over from a failed one.
*/
class RestoreJournal
{
public:
    QString root;
    QString stagedSubfolder;
    QString space;
    ArchiveGroups groups;
    bool recoveryCopyMade = false;
    QStringList files;

    // WorkDir + "CorvaneRestore/".
    static QString stagingFolder(const Folders &folders);
    static QString journalFile(const QString &stagingFolder);

    // Writes the journal over any earlier one; false with the reason.
    bool write(const QString &stagingFolder, QString *error) const;
    // The complete journal of the staging folder, if there is one.
    static std::optional<RestoreJournal> read(const QString &stagingFolder);

    // Renames every staged file still present over its live file; returns
    // the number renamed, or -1 with the reason.  The journal stays.
    int rollForward(const QString &stagingFolder, QString *error) const;

    // Removes the staging folder with everything in it.
    static void removeStaging(const QString &stagingFolder);
};
