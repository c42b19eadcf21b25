#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

/*
    The raw I/O adapter of the xBase engine.

    Every byte the engine reads or writes, every flush to the disk, every
    share mode and every byte-range lock goes through these two interfaces,
    and nothing else in platform/xbase calls the operating system.  Tests
    replace XbFileSystem to hold, drop or tear writes, or to stop a process
    at a chosen write, and then reopen the table and run its verify().

    Sections:
      1. XbFile        one open file: positioned read/write, size, flush, locks
      2. XbFileSystem  opening with a share mode, rename, remove, exists
      3. the operating system's implementation (XbFile.cpp)

    Reads and writes are positioned (no shared file pointer), so one XbFile
    may serve several cursors.  Errors of the operating system are thrown as
    CorvaneError(IoError) naming the file; a failed lock is a false result,
    not an error, because waiting and retrying is the caller's decision.
*/
class XbFile
{
public:
    enum LockMode {
        SharedLock,
        ExclusiveLock,
    };

    virtual ~XbFile() = default;

    virtual QString fileName() const = 0;
    virtual qint64 size() const = 0;

    // Reads up to length bytes at offset; returns how many were read (short
    // at the end of the file).
    virtual qint64 read(qint64 offset, char *data, qint64 length) const = 0;
    // Writes all of length bytes at offset, or throws.
    virtual void write(qint64 offset, const char *data, qint64 length) = 0;
    virtual void truncate(qint64 size) = 0;
    // Writes the operating system's buffers of this file to the disk
    // (fsync / FlushFileBuffers), not only to the cache.
    virtual void flush() = 0;

    // Byte-range locks in the manner of FoxPro-compatible engines.  The range
    // may lie beyond the end of the file.  Never waits.
    virtual bool lock(qint64 offset, qint64 length, LockMode mode) = 0;
    virtual void unlock(qint64 offset, qint64 length) = 0;

    QByteArray readAll(qint64 offset, qint64 length) const;
    void write(qint64 offset, const QByteArray &bytes) { write(offset, bytes.constData(), bytes.size()); }
};

class XbFileSystem
{
public:
    enum OpenMode {
        ReadOnly,
        ReadWrite,
        CreateNew, // read/write; an existing file is emptied
    };
    // Shared opens coexist; an exclusive open fails while any other open of
    // the file exists, in this process or another.
    enum ShareMode {
        SharedAccess,
        ExclusiveAccess,
    };

    virtual ~XbFileSystem() = default;

    // Throws CorvaneError: NotFoundError when absent, LockError when the
    // share mode conflicts with another open, IoError otherwise.
    virtual std::unique_ptr<XbFile> open(const QString &path, OpenMode mode, ShareMode share) = 0;
    virtual bool exists(const QString &path) const = 0;
    // The file in path's folder whose name equals path's without regard to
    // case, as it is spelled on the disk; empty when there is none.  The
    // default knows only the exact name.
    virtual QString findIgnoringCase(const QString &path) const { return exists(path) ? path : QString(); }
    // Replaces an existing target.
    virtual void rename(const QString &from, const QString &to) = 0;
    virtual void remove(const QString &path) = 0;
    // Makes renames and creations in the folder durable.
    virtual void flushFolder(const QString &folder) = 0;
    // Waits before looking at a shared file again (another program may be
    // in the middle of a change).  Files that no other program can reach
    // need not wait.
    virtual void pause(int milliseconds);

    // The operating system's file system; the default of every table.
    static XbFileSystem *system();
};
