/*
 * Implements the file adapter on the operating system: Windows HANDLE calls on Windows, a file
 * descriptor with pread, pwrite, flock and fcntl elsewhere. OsFileSystem::open opens the path and,
 * on POSIX, takes a whole-file flock and a one-byte range lock to enforce the share mode before
 * handing back an OsFile that owns and closes the handle. OsFile reads and writes at explicit
 * offsets in loops until the whole length is done. Operating-system failures become
 * CorvaneError(IoError) through osMessage, while a refused lock is only a false result. system()
 * returns one static OsFileSystem for every caller.
 */
#include "XbFile.h"

#include "CorvaneError.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

/*
    The operating system's side of the adapter.

    Share modes: on Windows they are CreateFile's share flags, which is what
    FoxPro-compatible engines use there.  On POSIX systems an open takes a
    whole-file flock(): LOCK_SH for a shared open, LOCK_EX for an exclusive
    one, without waiting.  Harbour on Linux emulates the DOS deny modes the
    same way, so an exclusive open is refused while either engine holds the
    table.  flock() belongs to the open file description, so two opens of one
    file in this process conflict as they would between processes.

    Engines built without BSD locks take a byte-range lock on the byte at
    0x7FFFFFFF instead (read lock shared, write lock exclusive); an open here
    takes that one too, so it conflicts with either kind.

    Byte-range locks: LockFileEx on Windows; on Linux open-file-description
    locks (F_OFD_SETLK), which conflict with the classic POSIX locks other
    engines take but are not dropped when another descriptor of the same file
    is closed in this process, and are owned per open like Windows locks.
    Elsewhere classic F_SETLK locks.
*/

QByteArray XbFile::readAll(qint64 offset, qint64 length) const
{
    // The buffer is not zeroed; read returns fewer bytes at the end of the file, and the array is
    // cut to that count so no uninitialised bytes leave. A negative count is treated as nothing
    // read.
    QByteArray bytes(length, Qt::Uninitialized);
    const qint64 got = read(offset, bytes.data(), length);
    bytes.truncate(got < 0 ? 0 : got);
    return bytes;
}

namespace {

#ifndef Q_OS_WIN
// open locks this single byte (length 1) alongside flock, shared or exclusive as the share mode
// asks.
constexpr qint64 ShareLockOffset = 0x7FFFFFFF;
#endif

// Call it right after the failing call, before anything can change GetLastError or errno. On
// POSIX, osMessage("Opening") gives "Opening failed: " followed by the strerror text and a period.
QString osMessage(const char *what)
{
#ifdef Q_OS_WIN
    return QStringLiteral("%1 failed (Windows error %2).").arg(QLatin1String(what)).arg(GetLastError());
#else
    return QStringLiteral("%1 failed: %2.").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
#endif
}

#ifdef Q_OS_WIN

class OsFile : public XbFile
{
public:
    OsFile(HANDLE handle, const QString &name)
        : m_handle(handle)
        , m_name(name)
    { }
    // The OsFile owns the handle; destroying it closes the file.
    ~OsFile() override { CloseHandle(m_handle); }

    QString fileName() const override { return m_name; }
    qint64 size() const override
    {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(m_handle, &size))
            throw CorvaneError(CorvaneError::IoError, m_name, osMessage("Reading the file size"));
        return size.QuadPart;
    }
    // An OVERLAPPED offset makes each ReadFile positioned. Each chunk is capped at 1 << 30 bytes
    // because the count is a DWORD, so a 3 GiB read takes three calls. ERROR_HANDLE_EOF or zero
    // bytes ends the loop, giving the short count at end of file.
    qint64 read(qint64 offset, char *data, qint64 length) const override
    {
        qint64 done = 0;
        while (done < length) {
            OVERLAPPED ov = {};
            // The 64-bit offset is split into two DWORDs: offset 0x100000010 gives Offset 0x10 and
            // OffsetHigh 1.
            ov.Offset = DWORD(quint64(offset + done) & 0xFFFFFFFFu);
            ov.OffsetHigh = DWORD(quint64(offset + done) >> 32);
            DWORD got = 0;
            const DWORD chunk = DWORD(qMin<qint64>(length - done, 1 << 30));
            if (!ReadFile(m_handle, data + done, chunk, &got, &ov)) {
                if (GetLastError() == ERROR_HANDLE_EOF)
                    break;
                throw CorvaneError(CorvaneError::IoError, m_name, osMessage("Reading"));
            }
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }
    // A write that reports zero bytes counts as a failure; otherwise the loop would never end.
    void write(qint64 offset, const char *data, qint64 length) override
    {
        qint64 done = 0;
        while (done < length) {
            OVERLAPPED ov = {};
            ov.Offset = DWORD(quint64(offset + done) & 0xFFFFFFFFu);
            ov.OffsetHigh = DWORD(quint64(offset + done) >> 32);
            DWORD put = 0;
            const DWORD chunk = DWORD(qMin<qint64>(length - done, 1 << 30));
            if (!WriteFile(m_handle, data + done, chunk, &put, &ov) || put == 0)
                throw CorvaneError(CorvaneError::IoError, m_name, osMessage("Writing"));
            done += put;
        }
    }
    void truncate(qint64 size) override
    {
        FILE_END_OF_FILE_INFO info;
        info.EndOfFile.QuadPart = size;
        if (!SetFileInformationByHandle(m_handle, FileEndOfFileInfo, &info, sizeof info))
            throw CorvaneError(CorvaneError::IoError, m_name, osMessage("Truncating"));
    }
    void flush() override
    {
        if (!FlushFileBuffers(m_handle))
            throw CorvaneError(CorvaneError::IoError, m_name, osMessage("Flushing"));
    }
    // LOCKFILE_FAIL_IMMEDIATELY makes a range held elsewhere return false at once instead of
    // waiting. The length is split into low and high DWORDs like the offset.
    bool lock(qint64 offset, qint64 length, LockMode mode) override
    {
        OVERLAPPED ov = {};
        ov.Offset = DWORD(quint64(offset) & 0xFFFFFFFFu);
        ov.OffsetHigh = DWORD(quint64(offset) >> 32);
        DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == ExclusiveLock ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        return LockFileEx(m_handle, flags, 0, DWORD(quint64(length) & 0xFFFFFFFFu),
                          DWORD(quint64(length) >> 32), &ov);
    }
    // The result of UnlockFileEx is ignored, so unlocking a range that is not held goes unnoticed
    // by the caller.
    void unlock(qint64 offset, qint64 length) override
    {
        OVERLAPPED ov = {};
        ov.Offset = DWORD(quint64(offset) & 0xFFFFFFFFu);
        ov.OffsetHigh = DWORD(quint64(offset) >> 32);
        UnlockFileEx(m_handle, 0, DWORD(quint64(length) & 0xFFFFFFFFu), DWORD(quint64(length) >> 32), &ov);
    }

private:
    HANDLE m_handle;
    QString m_name;
};

#else

class OsFile : public XbFile
{
public:
    OsFile(int fd, const QString &name)
        : m_fd(fd)
        , m_name(name)
    { }
    ~OsFile() override { ::close(m_fd); }

    QString fileName() const override { return m_name; }
    qint64 size() const override
    {
        struct stat st;
        if (::fstat(m_fd, &st) != 0)
            throw CorvaneError(CorvaneError::IoError, m_name, osMessage("Reading the file size"));
        return st.st_size;
    }
    // A read interrupted by a signal (EINTR) is retried. A zero return means end of file and
    // yields the short count.
    qint64 read(qint64 offset, char *data, qint64 length) const override
    {
        qint64 done = 0;
        while (done < length) {
            const ssize_t got = ::pread(m_fd, data + done, size_t(length - done), off_t(offset + done));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw CorvaneError(CorvaneError::IoError, m_name, osMessage("Reading"));
            }
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }
    // A partial pwrite advances done and the loop writes the rest; EINTR retries.
    void write(qint64 offset, const char *data, qint64 length) override
    {
        qint64 done = 0;
        while (done < length) {
            const ssize_t put = ::pwrite(m_fd, data + done, size_t(length - done), off_t(offset + done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                throw CorvaneError(CorvaneError::IoError, m_name, osMessage("Writing"));
            }
            done += put;
        }
    }
    void truncate(qint64 size) override
    {
        if (::ftruncate(m_fd, off_t(size)) != 0)
            throw CorvaneError(CorvaneError::IoError, m_name, osMessage("Truncating"));
    }
    void flush() override
    {
        if (::fsync(m_fd) != 0)
            throw CorvaneError(CorvaneError::IoError, m_name, osMessage("Flushing"));
    }
    bool lock(qint64 offset, qint64 length, LockMode mode) override
    {
        return rangeLock(offset, length, mode == ExclusiveLock ? F_WRLCK : F_RDLCK);
    }
    void unlock(qint64 offset, qint64 length) override { rangeLock(offset, length, F_UNLCK); }

private:
    // F_SETLK and F_OFD_SETLK never wait: a conflict or any error other than EINTR returns false,
    // and EINTR tries again. The struct is zeroed first because open-file-description locks
    // require l_pid to be 0.
    bool rangeLock(qint64 offset, qint64 length, short type)
    {
        struct flock fl;
        std::memset(&fl, 0, sizeof fl);
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = off_t(offset);
        fl.l_len = off_t(length);
#ifdef F_OFD_SETLK
        const int command = F_OFD_SETLK;
#else
        const int command = F_SETLK;
#endif
        for (;;) {
            if (::fcntl(m_fd, command, &fl) == 0)
                return true;
            if (errno != EINTR)
                return false;
        }
    }

    int m_fd;
    QString m_name;
};

#endif

class OsFileSystem : public XbFileSystem
{
public:
    std::unique_ptr<XbFile> open(const QString &path, OpenMode mode, ShareMode share) override
    {
#ifdef Q_OS_WIN
        // On Windows the share flags do the exclusion: an exclusive open passes none, so it fails
        // with a sharing violation while any other handle is open. CREATE_ALWAYS empties an
        // existing file for CreateNew.
        const DWORD access = mode == ReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
        const DWORD shareFlags = share == ExclusiveAccess ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
        const DWORD disposition = mode == CreateNew ? CREATE_ALWAYS : OPEN_EXISTING;
        HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                               access, shareFlags, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                throw CorvaneError(CorvaneError::NotFoundError, path,
                                   QStringLiteral("The file does not exist."));
            if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
                throw CorvaneError(CorvaneError::LockError, path,
                                   QStringLiteral("The file is in use by another program."));
            throw CorvaneError(CorvaneError::IoError, path, osMessage("Opening"));
        }
        return std::make_unique<OsFile>(h, path);
#else
        // O_CREAT is used without O_TRUNC: the file is emptied only after both locks succeed, so
        // CreateNew on a table another program holds fails with LockError and leaves its contents
        // intact.
        int flags = O_CLOEXEC;
        flags |= mode == ReadOnly ? O_RDONLY : O_RDWR;
        if (mode == CreateNew)
            flags |= O_CREAT;
        const QByteArray native = QFile::encodeName(path);
        // The 0666 mode is reduced by the process umask.
        const int fd = ::open(native.constData(), flags, 0666);
        if (fd < 0) {
            if (errno == ENOENT)
                throw CorvaneError(CorvaneError::NotFoundError, path,
                                   QStringLiteral("The file does not exist."));
            throw CorvaneError(CorvaneError::IoError, path, osMessage("Opening"));
        }
        // The OsFile is made before locking so that a LockError thrown below closes the descriptor
        // through its destructor, dropping any lock already taken.
        auto file = std::make_unique<OsFile>(fd, path);
        const XbFile::LockMode lockMode =
            share == ExclusiveAccess ? XbFile::ExclusiveLock : XbFile::SharedLock;
        // Both locks are needed: flock conflicts with engines that use BSD locks, and the byte
        // lock conflicts with engines that lock that byte. Either failure, including an error
        // rather than a conflict, is reported as LockError.
        if (::flock(fd, (share == ExclusiveAccess ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0
            || !file->lock(ShareLockOffset, 1, lockMode))
            throw CorvaneError(CorvaneError::LockError, path,
                               QStringLiteral("The file is in use by another program."));
        if (mode == CreateNew)
            file->truncate(0);
        return file;
#endif
    }

    bool exists(const QString &path) const override
    {
        return QFileInfo::exists(path);
    }

    // The exact name is tried first. Otherwise the folder listing, hidden and system files
    // included, is scanned and the first case-insensitive match is returned as spelled on disk.
    // For example, "DATA.DBF" finds data.dbf. An unreadable folder or no match gives an empty
    // string.
    QString findIgnoringCase(const QString &path) const override
    {
        if (QFileInfo::exists(path))
            return path;
        const QFileInfo info(path);
        const QDir folder = info.absoluteDir();
        const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : names)
            if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
                return folder.filePath(name);
        return QString();
    }

    void rename(const QString &from, const QString &to) override
    {
#ifdef Q_OS_WIN
        // MOVEFILE_REPLACE_EXISTING replaces the target as the interface requires.
        // MOVEFILE_WRITE_THROUGH returns only once the move has been written to disk.
        if (!MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                         reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throw CorvaneError(CorvaneError::IoError, from, osMessage("Renaming"));
#else
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            throw CorvaneError(CorvaneError::IoError, from, osMessage("Renaming"));
#endif
    }

    // A file that is already absent is not an error.
    void remove(const QString &path) override
    {
        if (!QFileInfo::exists(path))
            return;
        if (!QFile::remove(path))
            throw CorvaneError(CorvaneError::IoError, path, QStringLiteral("The file cannot be removed."));
    }

    // On POSIX, fsync on a descriptor of the folder itself makes its entries durable. A folder
    // that cannot be opened, or an fsync failure, is silently ignored. On Windows nothing is done.
    void flushFolder(const QString &folder) override
    {
#ifndef Q_OS_WIN
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
#else
        Q_UNUSED(folder);
#endif
    }
};

} // namespace

// The function-local static is built on the first call, and C++ makes that first construction
// thread-safe.
XbFileSystem *XbFileSystem::system()
{
    static OsFileSystem fs;
    return &fs;
}

// Blocks the calling thread for the whole wait.
void XbFileSystem::pause(int milliseconds)
{
    QThread::msleep(ulong(milliseconds));
}
