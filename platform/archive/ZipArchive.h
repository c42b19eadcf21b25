#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

/*
    A ZIP archive on libzip: create, append, list, extract.

    Changes (added files) are collected and written by commit() into a
    temporary file beside the archive, through a buffer of our own (libzip's
    file source writes 4 KB at a time); the file is flushed to the disk and
    renamed over the old archive only when everything was written, so a
    failed or cancelled write leaves the previous archive as it was and no
    temporary file.  Files are read from the disk at commit() time, ahead
    of the writing on a thread of their own; a file that changed or went
    since addFile() fails the commit naming it.

    Long work (commit(), extractEntries()) reports progress through
    setProgressHandler() and asks setCancelCheck() between blocks; a
    cancelled run throws CorvaneError of kind UsageError with
    CancelledMessage.  Both functions are called on the thread doing the
    work.

    Entry names are kept as given.  Archives made by Windows programs often
    separate folders with backslashes; extraction accepts both separators and
    refuses any name that would land outside the target folder (an absolute
    path, a drive letter, a ".." step), so a hostile archive cannot write
    elsewhere.  Every failure throws CorvaneError naming the archive (and the
    entry).  Not thread-safe.
*/
class ZipArchive
{
public:
    enum OpenMode {
        ReadOnly, // an existing archive
        Create, // a new archive; an existing file is replaced at commit()
        Append, // an existing archive, or a new one when there is none
    };
    enum ExistingFiles {
        OverwriteExisting,
        KeepExisting,
    };

    struct Entry
    {
        QString name;
        qint64 size = 0;
        qint64 compressedSize = 0;
        QDateTime modified;
        bool isDirectory = false;
    };

    // What an extraction that must not be refused takes from an archive:
    // the entry, and the file it goes to.
    struct Extraction
    {
        QString entryName;
        QString targetPath;
    };

    // The text of the error a cancelled run throws.
    static const QString CancelledMessage;

    ZipArchive(const QString &path, OpenMode mode);
    ~ZipArchive();

    // Fraction done, 0.0 to 1.0.
    void setProgressHandler(const std::function<void(double fraction)> &handler);
    // True stops the work at the next block.
    void setCancelCheck(const std::function<bool()> &cancelled);

    QString fileName() const { return m_path; }

    QList<Entry> entries() const;
    QStringList entryNames() const;
    bool contains(const QString &name) const;

    // Adds (or replaces) an entry from a file, compressed with Deflate at
    // the given level (1-9), or stored as it is with level 0.
    void addFile(const QString &sourcePath, const QString &entryName, int level = 6);
    void addData(const QByteArray &data, const QString &entryName, int level = 6);

    // The content of one entry; entries larger than maxSize throw.
    QByteArray readEntry(const QString &name, qint64 maxSize = 256 * 1024 * 1024) const;

    // Extracts one entry below targetFolder, creating its folders.  Returns
    // false when the file existed and was kept.  Each file is written to a
    // temporary name and renamed, so a damaged entry leaves no half file.
    bool extractEntry(const QString &name, const QString &targetFolder, ExistingFiles existing) const;
    // Extracts every entry that `accept` takes (all without one); returns
    // the names extracted.
    QStringList extractAll(const QString &targetFolder, ExistingFiles existing,
                           const std::function<bool(const QString &name)> &accept = {}) const;

    /*
        Whether the file is one part of a ZIP archive spanned over several
        disks or split into several files, which libzip cannot read: the
        first part begins with the spanning marker "PK\7\8" (or "PK00"),
        and the last one's end record, the 22 bytes that begin "PK\5\6",
        gives a disk number other than 0 at offset 4 (2 bytes) or 6.
    */
    static bool isSpannedSet(const QString &path);

    // The path an entry would be extracted to, or empty when its name is
    // not safe to extract.
    static QString safeTargetPath(const QString &entryName, const QString &targetFolder);

    /*
        The check of the central directory before anything is extracted
        below targetFolder: every entry must have a safe name, none may be
        a symbolic link, no two may name the same file once separators and
        letter case are folded, and the declared sizes of the entries
        `accept` takes (all without one) must fit into the free space of
        targetFolder's volume.  Throws CorvaneError (FormatError, or IoError
        for the space) naming the archive and the entry.
    */
    void checkForExtraction(const QString &targetFolder,
                            const std::function<bool(const QString &name)> &accept = {}) const;

    // Writes each entry to its target path (folders created), through a
    // temporary name renamed when complete, on two threads when there is
    // much to write; every file is on the disk when this returns (flushed
    // together at the end); an entry
    // that inflates past its declared size, or fails its checksum, stops
    // the run as damaged.  Progress counts declared bytes.  On failure or
    // cancel the files written so far stay; the caller owns the targets.
    void extractEntries(const QList<Extraction> &extractions) const;

    // The entry is marked as made on MS-DOS (so unzip reads backslashes in
    // its name as folders); call after adding it.
    void setMadeOnDos(const QString &entryName);

    // Writes the changes; the archive is closed afterwards.  An archive
    // left without entries is written as an empty ZIP file.
    void commit();
    // Drops the changes; the archive file stays as it was.
    void discard();

private:
    // Takes a libzip source (kept out of this header) and adds it as an entry.
    qint64 addSource(void *source, const QString &entryName, int level);

    struct Private;
    std::unique_ptr<Private> d;
    QString m_path;
    bool m_createMode = false;
};
