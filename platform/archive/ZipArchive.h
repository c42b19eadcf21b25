#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

/*
    A ZIP archive on libzip: create, append, list, extract.

    Changes (added files) are collected and written by commit(): libzip
    writes a temporary file beside the archive and renames it over the old
    one only when everything was written, so a failed or cancelled write
    leaves the previous archive as it was.  Files are read from the disk at
    commit() time.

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

    ZipArchive(const QString &path, OpenMode mode);
    ~ZipArchive();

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

    // The path an entry would be extracted to, or empty when its name is
    // not safe to extract.
    static QString safeTargetPath(const QString &entryName, const QString &targetFolder);

    // Writes the changes; the archive is closed afterwards.
    void commit();
    // Drops the changes; the archive file stays as it was.
    void discard();

private:
    // Takes a libzip source (kept out of this header) and adds it as an entry.
    qint64 addSource(void *source, const QString &entryName, int level);

    struct Private;
    std::unique_ptr<Private> d;
    QString m_path;
};
