#pragma once

#include "ArchiveGroups.h"
#include "Folders.h"

#include <QList>
#include <QString>

#include <functional>

/*
    BackupDatabaseFiles: which files of the data root go into an archive for
    the chosen groups, and writing them.

        group               files                                  searched
        Report Database     the report tables (list below)          inspector folder
                            *.BMP *.JPG *.JPEG *.EMF *.WMF           data root and below
        Prepared Comments   the prepared comment tables             inspector folder
                            *.* (only without Report Database)      PreparedComments_Images
        either of the two   *.pck (tables set aside)                inspector folder only
        Custom Dictionary   InspDct.txt *.adu *.adl                 data root and below
        Inspectors          DB_Inspectors, DB_Profiles (.dbf .cdx)  shared database folder

    Names match without regard to case (the tables of a database made on
    Windows differ in case from ours).  The searches below the data root
    follow no symbolic links and pass over the scratch folder (WorkDir,
    where the working tables and a restore's staging live).  Each file is
    archived once, in group order, under its path relative to the data root
    with backslashes ("Database\00001\DB_PIReports.dbf"), marked as made on
    MS-DOS so that unzip makes folders of it; Deflate at level 6, except
    JPEG pictures, which are stored (Deflate gains about 1% on them and
    costs most of the time).

    The archive is written to a temporary file renamed over the target only
    when complete, so a failure or a cancel leaves the old archive as it
    was.  The caller closes the tables first.  Any thread; progress and the
    cancel check are called on the thread that writes.
*/
class DatabaseBackup
{
public:
    struct File
    {
        QString path; // absolute
        QString entryName; // relative to the data root, with backslashes
    };

    explicit DatabaseBackup(const Folders &folders);

    // The file names of each group's tables, as the table list names them.
    static QStringList reportTableFiles();
    static QStringList preparedCommentTableFiles();
    static QStringList inspectorTableFiles();

    // The files the groups archive, in order.
    QList<File> files(const ArchiveGroups &groups) const;

    void setProgressHandler(const std::function<void(int percent)> &progress) { m_progress = progress; }
    void setCancelCheck(const std::function<bool()> &cancelled) { m_cancelled = cancelled; }

    // Writes the archive; returns the number of files written.  Throws
    // CorvaneError; a cancel throws with ZipArchive::CancelledMessage.
    int write(const QString &archiveFile, const ArchiveGroups &groups) const;

    // Whether an entry is stored rather than deflated.
    static bool isStoredAsIs(const QString &fileName);

private:
    QString entryNameOf(const QString &path) const;

    Folders m_folders;
    std::function<void(int)> m_progress;
    std::function<bool()> m_cancelled;
};
