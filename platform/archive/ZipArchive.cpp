#include "ZipArchive.h"

#include "CorvaneError.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include <zip.h>
#include <zlib.h>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstring>

const QString ZipArchive::CancelledMessage = QStringLiteral("The operation was cancelled.");

namespace {

/*
    The files addFile() adds are read while commit() writes them.  A reader
    thread reads them ahead, in the order added and at most AheadBytes in
    front, so the writing thread (checksums, the archive's writes) does not
    wait for the disk or spend its time copying from the cache; files over
    BigFile bytes are read where they are written, in steps.  take() hands a
    file's bytes over once; a file asked for again, or one not read ahead,
    is read where it is written (Direct).  Asking for a file drops what was
    read ahead of files before it, which libzip will not ask for any more
    (an entry replaced before commit()).

    Files to be deflated (up to MaxDeflatedAhead bytes) are compressed here
    as well, in pieces of DeflatePiece bytes on one worker per core, and
    handed to libzip as finished Deflate data with their checksum: Deflate
    is the slowest step of an archive of tables, and libzip compresses on
    the one thread that writes.  Each piece after the first is primed with
    the 32 KB before it, so the size is nearly that of one stream; pieces
    but the last end on a byte boundary with an empty stored block
    (Z_SYNC_FLUSH), which makes their concatenation one valid Deflate
    stream.  Such a file is always taken whole (never Direct): when the
    reader does not run, take() reads and compresses it itself.
*/
class ReadAhead
{
public:
    static constexpr qint64 AheadBytes = 32 * 1024 * 1024;
    static constexpr qint64 BigFile = 8 * 1024 * 1024;
    static constexpr qint64 MaxDeflatedAhead = 64 * 1024 * 1024;
    static constexpr qint64 DeflatePiece = 1024 * 1024;
    enum Got { Data, Direct, Failed };

    // What take() hands over: the file's bytes, or its Deflate data.
    struct Piece
    {
        QByteArray bytes;
        quint32 crc = 0; // of the file's bytes, when deflated
    };

    ~ReadAhead() { stop(); }

    // `level` 1 to 9 deflates the file here (see above); 0 leaves it as is.
    int add(const QString &path, qint64 size, int level)
    {
        m_files.append({path, size, size <= MaxDeflatedAhead ? qBound(0, level, 9) : 0});
        return int(m_files.size() - 1);
    }

    bool deflates(int slot) const { return m_files.at(slot).level > 0; }

    void start()
    {
        if (m_thread.joinable() || m_files.isEmpty())
            return;
        m_stopping = false;
        m_thread = std::thread([this] { run(); });
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        for (std::thread &worker : m_workers)
            worker.join();
        m_workers.clear();
        m_tasks.clear();
        m_jobs.clear();
        m_ready.clear();
        m_failed.clear();
        m_ahead = 0;
    }

    Got take(int slot, Piece *piece, QString *reason)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (auto it = m_ready.begin(); it != m_ready.end();) {
            if (it.key() < slot) {
                m_ahead -= m_files.at(it.key()).size;
                it = m_ready.erase(it);
            } else {
                ++it;
            }
        }
        m_wanted = qMax(m_wanted, slot);
        m_changed.notify_all();
        const bool deflated = deflates(slot);
        if (!m_thread.joinable()) {
            if (!deflated)
                return Direct;
            lock.unlock();
            return readWhole(slot, piece, reason) ? Data : Failed;
        }
        if (!deflated && m_files.at(slot).size > BigFile)
            return Direct;
        m_changed.wait(lock, [&] { return m_stopping || (m_done > slot && !m_jobs.contains(slot)); });
        if (m_failed.contains(slot)) {
            *reason = m_failed.take(slot);
            return Failed;
        }
        if (!m_ready.contains(slot)) {
            if (!deflated)
                return Direct;
            lock.unlock();
            return readWhole(slot, piece, reason) ? Data : Failed;
        }
        *piece = m_ready.take(slot);
        m_ahead -= m_files.at(slot).size;
        m_changed.notify_all();
        return Data;
    }

private:
    struct File
    {
        QString path;
        qint64 size;
        int level; // > 0: deflated here
    };

    // A file being deflated: its pieces, compressed by the workers.
    struct Job
    {
        QByteArray input;
        std::vector<QByteArray> pieces;
        int left = 0; // pieces not compressed yet
        quint32 crc = 0;
        QString failure;
    };

    // The file's bytes; empty reason on success.
    static QByteArray readFile(const File &f, QString *reason)
    {
        QFile file(f.path);
        QByteArray bytes;
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            *reason = file.errorString();
            return bytes;
        }
        bytes.resize(f.size);
        const qint64 n = f.size > 0 ? file.read(bytes.data(), f.size) : 0;
        char extra;
        if (n < 0)
            *reason = file.errorString();
        else if (n != f.size || file.read(&extra, 1) != 0)
            *reason = QStringLiteral("The file changed while it was being archived.");
        return bytes;
    }

    static int pieceCount(qint64 size)
    {
        return int(qMax<qint64>(1, (size + DeflatePiece - 1) / DeflatePiece));
    }

    // Piece `index` of `input` as raw Deflate data; empty reason on success.
    static QByteArray deflatePiece(const QByteArray &input, int index, int level, QString *reason)
    {
        const qint64 from = qint64(index) * DeflatePiece;
        const qint64 to = qMin<qint64>(input.size(), from + DeflatePiece);
        const bool last = to == input.size();
        z_stream z {};
        if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            *reason = QStringLiteral("Deflate could not start.");
            return QByteArray();
        }
        if (from > 0) {
            const qint64 window = qMin<qint64>(from, 32 * 1024);
            deflateSetDictionary(&z, reinterpret_cast<const Bytef *>(input.constData() + from - window),
                                 uInt(window));
        }
        // The bound, plus the empty stored block of the flush.
        QByteArray out(qsizetype(deflateBound(&z, uLong(to - from)) + 16), Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData() + from));
        z.avail_in = uInt(to - from);
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        const bool ok = last ? status == Z_STREAM_END : status == Z_OK && z.avail_in == 0 && z.avail_out > 0;
        out.resize(qsizetype(z.total_out));
        deflateEnd(&z);
        if (!ok)
            *reason = QStringLiteral("Deflate failed.");
        return out;
    }

    static quint32 checksum(const QByteArray &bytes)
    {
        return quint32(crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                               z_size_t(bytes.size())));
    }

    // A deflated file read and compressed on the calling thread.
    bool readWhole(int slot, Piece *piece, QString *reason)
    {
        const File &f = m_files.at(slot);
        const QByteArray input = readFile(f, reason);
        if (!reason->isEmpty())
            return false;
        QByteArray out;
        for (int i = 0, n = pieceCount(f.size); i < n; ++i) {
            out += deflatePiece(input, i, f.level, reason);
            if (!reason->isEmpty())
                return false;
        }
        *piece = {out, checksum(input)};
        return true;
    }

    // Hands the pieces of a file read to the workers, starting them the
    // first time (called with m_mutex held).
    void queueJob(int slot, const QByteArray &input)
    {
        Job &job = m_jobs[slot];
        job.input = input;
        job.left = pieceCount(input.size());
        job.pieces.resize(size_t(job.left));
        for (int i = 0; i < job.left; ++i)
            m_tasks.push_back({slot, i});
        const int wanted = qMin(QThread::idealThreadCount(), 8);
        while (int(m_workers.size()) < wanted)
            m_workers.emplace_back([this] { compress(); });
        m_changed.notify_all();
    }

    void compress()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
            if (m_stopping)
                return;
            const auto [slot, index] = m_tasks.front();
            m_tasks.pop_front();
            const QByteArray input = m_jobs[slot].input; // shared, not copied
            const int level = m_files.at(slot).level;
            lock.unlock();
            QString reason;
            QByteArray out = deflatePiece(input, index, level, &reason);
            const quint32 crc = index == 0 ? checksum(input) : 0;
            lock.lock();
            Job &job = m_jobs[slot];
            job.pieces[size_t(index)] = std::move(out);
            if (index == 0)
                job.crc = crc;
            if (!reason.isEmpty())
                job.failure = reason;
            if (--job.left > 0)
                continue;
            if (!job.failure.isEmpty()) {
                m_failed.insert(slot, job.failure);
                m_ahead -= m_files.at(slot).size;
            } else {
                qsizetype total = 0;
                for (const QByteArray &p : job.pieces)
                    total += p.size();
                QByteArray all;
                all.reserve(total);
                for (const QByteArray &p : job.pieces)
                    all += p;
                m_ready.insert(slot, {all, job.crc});
            }
            m_jobs.remove(slot);
            m_changed.notify_all();
        }
    }

    void run()
    {
        for (int i = 0; i < m_files.size(); ++i) {
            const File &f = m_files.at(i);
            const bool deflated = f.level > 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] {
                    return m_stopping || (f.size > BigFile && !deflated) || m_ahead == 0
                        || m_ahead + f.size <= AheadBytes;
                });
                if (m_stopping)
                    return;
                if ((f.size > BigFile && !deflated) || i < m_wanted) {
                    m_done = i + 1;
                    m_changed.notify_all();
                    continue;
                }
            }
            QString reason;
            const QByteArray bytes = readFile(f, &reason);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!reason.isEmpty()) {
                m_failed.insert(i, reason);
            } else if (i >= m_wanted) {
                m_ahead += f.size;
                if (deflated)
                    queueJob(i, bytes);
                else
                    m_ready.insert(i, {bytes, 0});
            }
            m_done = i + 1;
            m_changed.notify_all();
        }
    }

    struct Task
    {
        int slot;
        int piece;
    };
    QList<File> m_files;
    std::thread m_thread;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Task> m_tasks;
    QHash<int, Job> m_jobs; // files being deflated
    QHash<int, Piece> m_ready;
    QHash<int, QString> m_failed;
    qint64 m_ahead = 0; // bytes of the files read and not taken (their size as files)
    int m_done = 0; // files 0 .. m_done - 1 are read, failed or passed over
    int m_wanted = 0; // the latest file asked for
    bool m_stopping = false;
};

} // namespace

struct ZipArchive::Private
{
    zip_t *zip = nullptr;
    // Buffers handed to libzip by addData() must live until commit().
    QList<QByteArray> buffers;
    std::function<void(double)> progress;
    std::function<bool()> cancelled;
    ReadAhead ahead;
    // Why reading a file failed the last commit(), naming the file.
    QString readFailure;
};

namespace {

// Flushes a written file's data to the disk, so a rename that follows
// cannot be seen before the bytes it names.
bool syncFile(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Replaces `target` with `source` in one step (also over an existing file).
bool replaceFile(const QString &source, const QString &target, QString *reason)
{
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(),
                            error);
    if (error && reason)
        *reason = QString::fromLocal8Bit(error.message());
    return !error;
}

// Starts writing a finished file's data to the disk without waiting, so the
// disk works while the next file is extracted (Linux; elsewhere the final
// flush does it all).
void startWriteBack(QFile &file)
{
#ifdef Q_OS_LINUX
    ::sync_file_range(file.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(file);
#endif
}

/*
    Flushes written files to the disk, returning the first file that failed
    (empty when all are on the disk).  On Linux one syncfs() per file system
    holding them, which waits for the write-back started per file, instead
    of one fsync() (a device cache flush each) per file; elsewhere each file
    is flushed on its own.
*/
QString flushToDisk(const QStringList &paths, QString *reason)
{
#ifdef Q_OS_LINUX
    QSet<dev_t> done;
    for (const QString &path : paths) {
        struct stat st;
        const QByteArray name = QFile::encodeName(path);
        if (::stat(name.constData(), &st) != 0) {
            *reason = QString::fromLocal8Bit(strerror(errno));
            return path;
        }
        if (done.contains(st.st_dev))
            continue;
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && ::syncfs(fd) == 0;
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        if (!ok) {
            *reason = QString::fromLocal8Bit(strerror(error));
            return path;
        }
        done.insert(st.st_dev);
    }
#else
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !syncFile(file)) {
            *reason = file.errorString();
            return path;
        }
    }
#endif
    return QString();
}

/*
    A file written under a name of its own beside its target ("x.jpg.part",
    or "x.jpg.1.part" and on when that exists) and renamed over the target
    when complete; unless renamed it is removed when this goes.  Created
    exclusively, so nothing already there (a link, another file) is
    followed or overwritten.  Unlike QTemporaryFile this makes no unnamed
    file, which on ext4 costs a search through recently freed inodes each.
*/
class PartFile
{
public:
    explicit PartFile(const QString &target)
        : m_target(target)
    { }
    ~PartFile()
    {
        if (m_open) {
            m_file.close();
            QFile::remove(m_file.fileName());
        }
    }
    bool open()
    {
        for (int n = 0; n < 1000; ++n) {
            m_file.setFileName(
                n == 0 ? QString(m_target + QLatin1String(".part"))
                       : QString(m_target + QLatin1Char('.') + QString::number(n) + QLatin1String(".part")));
            if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                m_open = true;
                return true;
            }
            if (!QFileInfo::exists(m_file.fileName()) && !QFileInfo(m_file.fileName()).isSymLink())
                return false;
        }
        return false;
    }
    QFile &file() { return m_file; }
    // Closes the file and renames it over the target.
    bool commit(QString *reason)
    {
        m_file.close();
        if (!replaceFile(m_file.fileName(), m_target, reason))
            return false;
        m_open = false;
        return true;
    }

private:
    QString m_target;
    QFile m_file;
    bool m_open = false;
};

// Writes up to `length` bytes at offset `at`; the count, or -1 with errno.
qint64 writeAt(int fd, const char *data, qint64 length, qint64 at)
{
#ifdef Q_OS_WIN
    if (::_lseeki64(fd, at, SEEK_SET) < 0)
        return -1;
    return ::_write(fd, data, unsigned(qMin<qint64>(length, 1 << 30)));
#else
    return ::pwrite(fd, data, size_t(length), off_t(at));
#endif
}

/*
    Flushes what is being written to the disk on a thread of its own, on
    each Window bytes written (Linux; elsewhere the final flush does it
    all).  The disk of a virtual machine may keep written blocks in its
    host's cache until asked to flush them, and the flush then takes about
    as long as writing them did; flushed meanwhile, the final flush of an
    archive or of a restore finds little left.
*/
class BackgroundFlush
{
public:
    static constexpr qint64 Window = 128 * 1024 * 1024;

    explicit BackgroundFlush(std::function<void()> flush)
        : m_flushOnce(std::move(flush))
    { }
    ~BackgroundFlush() { stop(); }
    Q_DISABLE_COPY_MOVE(BackgroundFlush)

    // Counts bytes written; any thread.
    void wrote(qint64 bytes)
    {
#ifdef Q_OS_LINUX
        std::lock_guard<std::mutex> lock(m_mutex);
        m_written += bytes;
        if (m_stopped)
            return;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        if (m_written - m_flushed >= Window)
            m_changed.notify_all();
#else
        Q_UNUSED(bytes);
#endif
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stopped || m_written - m_flushed >= Window; });
            if (m_stopped)
                return;
            const qint64 upTo = m_written;
            lock.unlock();
            m_flushOnce();
            lock.lock();
            m_flushed = upTo;
        }
    }

    std::function<void()> m_flushOnce;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_written = 0;
    qint64 m_flushed = 0;
    bool m_stopped = false;
    std::thread m_thread;
};

/*
    Writes a file on a thread of its own, so that the thread producing the
    data does not spend its time in the kernel copying it into the cache,
    and starts the disk on each DiskWindow bytes written (Linux), so most of
    the data is on the disk by the time the file is flushed.  Blocks are
    written in the order given, each at its own offset; at most MaxQueued
    bytes wait.  The first failure stops the writing; failed() tells it
    (as an errno value) to the producer at its next step.
*/
class DiskWriter
{
public:
    static constexpr qint64 MaxQueued = 8 * 1024 * 1024;
    static constexpr qint64 DiskWindow = 16 * 1024 * 1024;

    explicit DiskWriter(int fd)
        : m_fd(fd)
        , m_flush([fd] {
#ifdef Q_OS_LINUX
            ::fdatasync(fd);
#else
            Q_UNUSED(fd);
#endif
        })
        , m_thread([this] { run(); })
    { }
    ~DiskWriter()
    {
        finish();
    }
    Q_DISABLE_COPY_MOVE(DiskWriter)

    // Queues `data` for offset `at`; false once the writing has failed.
    bool write(QByteArray data, qint64 at)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_error != 0 || m_queued < MaxQueued; });
        if (m_error != 0)
            return false;
        m_queued += data.size();
        m_blocks.push_back({std::move(data), at});
        m_changed.notify_all();
        return true;
    }

    // A buffer of at least `capacity` bytes, empty, reused when one is spare.
    QByteArray buffer(qsizetype capacity)
    {
        QByteArray out;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_spare.empty()) {
                out = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        out.resize(0);
        out.reserve(capacity);
        return out;
    }

    // Waits until every block is written; returns the first failure (0: none).
    int finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closing = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        m_flush.stop();
        return m_error;
    }

    int failed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_error;
    }

private:
    struct Block
    {
        QByteArray data;
        qint64 at;
    };

    void run()
    {
        qint64 windowStart = 0, windowEnd = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_closing || !m_blocks.empty(); });
            if (m_blocks.empty() || m_error != 0)
                break;
            Block block = std::move(m_blocks.front());
            m_blocks.pop_front();
            lock.unlock();
            int error = 0;
            const char *from = block.data.constData();
            qint64 left = block.data.size(), at = block.at;
            while (left > 0) {
                const qint64 n = writeAt(m_fd, from, left, at);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    error = n < 0 ? errno : ENOSPC;
                    break;
                }
                from += n, at += n, left -= n;
            }
#ifdef Q_OS_LINUX
            // The blocks come in order but for small patches behind the end.
            if (error == 0 && block.at == windowEnd) {
                windowEnd = at;
                if (windowEnd - windowStart >= DiskWindow) {
                    ::sync_file_range(m_fd, windowStart, windowEnd - windowStart, SYNC_FILE_RANGE_WRITE);
                    windowStart = windowEnd;
                }
            }
#endif
            lock.lock();
            m_queued -= block.data.size();
            m_flush.wrote(block.data.size());
            if (error != 0)
                m_error = error;
            else if (m_spare.size() < 4 && block.data.capacity() >= 64 * 1024)
                m_spare.push_back(std::move(block.data));
            m_changed.notify_all();
        }
        m_blocks.clear();
        m_queued = 0;
        m_changed.notify_all();
    }

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Block> m_blocks;
    std::vector<QByteArray> m_spare;
    qint64 m_queued = 0;
    int m_error = 0;
    bool m_closing = false;
    BackgroundFlush m_flush;
    std::thread m_thread; // last: starts when the rest is ready
};

/*
    The write side of a new archive, as a libzip source: libzip writes the
    archive through it, local headers, data, then seeks back to each header
    to fill in sizes and checksums, and ends with the central directory.
    Writes collect in a 1 MB buffer holding the end of the file, which goes
    to a DiskWriter when full; a write behind it (a header filled in) is
    made in the buffer, or queued in its place when its bytes have gone
    already.  The archive goes to a temporary file beside the target, which
    commit flushes to the disk and renames over the target; a rollback
    removes it.  The read side answers that there is no archive yet (Create
    mode).
*/
struct BufferedTarget
{
    static constexpr qsizetype BufferSize = 1024 * 1024;

    QString target;
    std::unique_ptr<QTemporaryFile> file;
    std::unique_ptr<DiskWriter> disk;
    QByteArray buffer; // the bytes from bufferStart to the end of the file
    qint64 bufferStart = 0;
    qint64 position = 0; // where the next write goes
    zip_error_t error;

    explicit BufferedTarget(const QString &path)
        : target(path)
    {
        zip_error_init(&error);
    }
    ~BufferedTarget()
    {
        disk.reset();
        zip_error_fini(&error);
    }

    qint64 end() const { return bufferStart + buffer.size(); }

    zip_int64_t failed(int code, int systemError = errno)
    {
        zip_error_set(&error, code, systemError);
        return -1;
    }
    // Hands the buffer to the writer; the next starts at the end of the file.
    bool submit()
    {
        if (!buffer.isEmpty()) {
            const qint64 at = bufferStart;
            bufferStart = end();
            if (!disk->write(std::exchange(buffer, disk->buffer(BufferSize)), at))
                return false;
        }
        return true;
    }
    bool write(const char *data, qint64 length)
    {
        if (position > end()) { // past the end: the gap stays a hole
            if (!submit())
                return false;
            bufferStart = position;
        }
        // Behind the buffer: bytes already handed over are written again.
        if (position < bufferStart) {
            const qint64 n = qMin(length, bufferStart - position);
            if (!disk->write(QByteArray(data, qsizetype(n)), position))
                return false;
            data += n, length -= n, position += n;
        }
        // Inside the buffer.
        if (length > 0 && position < end()) {
            const qint64 n = qMin(length, end() - position);
            std::memcpy(buffer.data() + (position - bufferStart), data, size_t(n));
            data += n, length -= n, position += n;
        }
        // At the end.
        while (length > 0) {
            if (buffer.size() >= BufferSize && !submit())
                return false;
            const qint64 n = qMin(length, BufferSize - buffer.size());
            buffer.append(data, qsizetype(n));
            data += n, length -= n, position += n;
        }
        return true;
    }
    zip_int64_t command(void *data, zip_uint64_t length, zip_source_cmd_t cmd)
    {
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_BEGIN_WRITE,
                ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
        case ZIP_SOURCE_STAT:
            // Nothing to read: the archive is made new (libzip takes a read
            // error with ENOENT as "no such archive").
            zip_error_set(&error, ZIP_ER_READ, ENOENT);
            return -1;
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
            return failed(ZIP_ER_OPNOTSUPP, 0);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_FREE:
            delete this;
            return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
            disk.reset();
            file = std::make_unique<QTemporaryFile>(target + QLatin1String(".XXXXXX.part"));
            if (!file->open())
                return failed(ZIP_ER_TMPOPEN);
            disk = std::make_unique<DiskWriter>(file->handle());
            buffer = disk->buffer(BufferSize);
            bufferStart = position = 0;
            return 0;
        case ZIP_SOURCE_WRITE:
            if (!write(static_cast<const char *>(data), qint64(length)))
                return failed(ZIP_ER_WRITE, disk->failed());
            return zip_int64_t(length);
        case ZIP_SOURCE_SEEK_WRITE: {
            const zip_int64_t at = zip_source_seek_compute_offset(zip_uint64_t(position), zip_uint64_t(end()),
                                                                  data, length, &error);
            if (at < 0)
                return -1;
            position = at;
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return zip_int64_t(position);
        case ZIP_SOURCE_COMMIT_WRITE: {
            if (!submit())
                return failed(ZIP_ER_WRITE, disk->failed());
            if (const int problem = disk->finish())
                return failed(ZIP_ER_WRITE, problem);
            if (!syncFile(*file))
                return failed(ZIP_ER_WRITE);
            file->close();
            QString reason;
            if (!replaceFile(file->fileName(), target, &reason))
                return failed(ZIP_ER_RENAME);
            file->setAutoRemove(false);
            file.reset();
            return 0;
        }
        case ZIP_SOURCE_ROLLBACK_WRITE:
            disk.reset();
            file.reset(); // removes the temporary file
            return 0;
        case ZIP_SOURCE_REMOVE:
            // libzip drops an archive left empty; ours writes it as empty.
            return 0;
        default:
            return failed(ZIP_ER_OPNOTSUPP, 0);
        }
    }
    static zip_int64_t callback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t cmd)
    {
        return static_cast<BufferedTarget *>(state)->command(data, length, cmd);
    }
};

// The 22 bytes of a ZIP file without entries: the end of central directory
// record alone.
QByteArray emptyArchive()
{
    QByteArray bytes(22, '\0');
    bytes[0] = 'P';
    bytes[1] = 'K';
    bytes[2] = 5;
    bytes[3] = 6;
    return bytes;
}

[[noreturn]] void fail(const QString &archive, const QString &message,
                       CorvaneError::Kind kind = CorvaneError::IoError)
{
    throw CorvaneError(kind, archive, message);
}

QString zipError(zip_t *zip)
{
    return QString::fromUtf8(zip_strerror(zip));
}

// Level 0 stores the entry as it is; 1 to 9 deflate it.
void setCompression(zip_t *zip, zip_int64_t index, int level)
{
    if (level <= 0)
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    else
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(qMin(level, 9)));
}

/*
    A file added by addFile(), as a libzip source: its bytes come from the
    read-ahead, or from the file itself in steps; a file the read-ahead
    deflates comes as Deflate data with its size and checksum, which libzip
    writes as they are.  Its size is the one seen when it was added; a file
    that has changed since fails the write, and the file and the reason are
    kept for the message.
*/
struct FileSource
{
    ReadAhead *ahead;
    QString *failure;
    int slot;
    QString path;
    qint64 size;
    time_t modified;
    bool deflated;
    ReadAhead::Piece piece; // deflated: taken once, kept until freed
    bool taken = false;
    QByteArray data;
    bool fromData = false;
    qint64 at = 0;
    std::unique_ptr<QFile> file;
    zip_error_t error;

    FileSource(ReadAhead *readAhead, QString *failed, const QString &filePath, qint64 fileSize, time_t mtime,
               int level)
        : ahead(readAhead)
        , failure(failed)
        , slot(readAhead->add(filePath, fileSize, level))
        , path(filePath)
        , size(fileSize)
        , modified(mtime)
        , deflated(readAhead->deflates(slot))
    {
        zip_error_init(&error);
    }
    ~FileSource() { zip_error_fini(&error); }

    // The deflated data, taken from the read-ahead the first time.
    bool takeDeflated()
    {
        if (taken)
            return true;
        QString reason;
        if (ahead->take(slot, &piece, &reason) != ReadAhead::Data) {
            failed(ZIP_ER_READ, 0, reason);
            return false;
        }
        taken = true;
        return true;
    }

    zip_int64_t failed(int code, int systemError, const QString &reason = QString())
    {
        zip_error_set(&error, code, systemError);
        *failure = QDir::toNativeSeparators(path) + QLatin1String(": ")
            + (reason.isEmpty() ? QString::fromUtf8(zip_error_strerror(&error)) : reason);
        return -1;
    }
    zip_int64_t command(void *buffer, zip_uint64_t length, zip_source_cmd_t cmd)
    {
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(buffer);
            st->size = zip_uint64_t(size);
            st->mtime = modified;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            if (deflated) {
                if (!takeDeflated())
                    return -1;
                st->comp_size = zip_uint64_t(piece.bytes.size());
                st->comp_method = ZIP_CM_DEFLATE;
                st->crc = piece.crc;
                st->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
            }
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_OPEN: {
            QString reason;
            at = 0;
            if (deflated) {
                if (!takeDeflated())
                    return -1;
                data = piece.bytes;
                fromData = true;
                return 0;
            }
            ReadAhead::Piece got;
            switch (ahead->take(slot, &got, &reason)) {
            case ReadAhead::Data:
                data = got.bytes;
                fromData = true;
                return 0;
            case ReadAhead::Failed:
                return failed(ZIP_ER_READ, 0, reason);
            case ReadAhead::Direct:
                fromData = false;
                file = std::make_unique<QFile>(path);
                if (!file->open(QIODevice::ReadOnly))
                    return failed(ZIP_ER_OPEN, 0, file->errorString());
                return 0;
            }
            return failed(ZIP_ER_INTERNAL, 0);
        }
        case ZIP_SOURCE_READ: {
            qint64 n = 0;
            if (fromData) {
                n = qMin<qint64>(qint64(length), data.size() - at);
                memcpy(buffer, data.constData() + at, size_t(n));
            } else {
                n = file->read(static_cast<char *>(buffer), qint64(qMin<zip_uint64_t>(length, 1 << 30)));
                if (n < 0)
                    return failed(ZIP_ER_READ, 0, file->errorString());
            }
            at += n;
            const qint64 expected = deflated ? piece.bytes.size() : size;
            if (at > expected || (n == 0 && at != expected))
                return failed(ZIP_ER_INCONS, 0,
                              QStringLiteral("The file changed while it was being archived."));
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            data = QByteArray();
            file.reset();
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, buffer, length);
        case ZIP_SOURCE_FREE:
            delete this;
            return 0;
        default:
            zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
    static zip_int64_t callback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t cmd)
    {
        return static_cast<FileSource *>(state)->command(data, length, cmd);
    }
};

/*
    Writes entries of an open archive to files, for one thread: each
    through a PartFile renamed when complete.  An entry that inflates past
    its declared size, or ends short of it, or fails its checksum (libzip
    checks it at the end) throws as damaged.  `stopped` is asked before
    each block and throws as cancelled; `wrote` is told each block's size.
*/
struct EntryWriter
{
    zip_t *zip = nullptr;
    QString archive;
    std::function<bool()> stopped;
    std::function<void(qint64 bytes)> wrote;
    // One buffer for all entries; at 1 MB most pictures take one read.
    QByteArray buffer = QByteArray(1024 * 1024, Qt::Uninitialized);

    // flushNow: the file is on the disk when this returns; otherwise its
    // write-back is started and the caller flushes it.
    void write(zip_int64_t index, const QString &name, qint64 declaredSize, const QString &target,
               bool flushNow)
    {
        zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(index), 0);
        if (!file)
            fail(archive, QStringLiteral("The entry %1 could not be read: %2").arg(name, zipError(zip)),
                 CorvaneError::FormatError);
        const QString folder = QFileInfo(target).absolutePath();
        std::error_code error;
        std::filesystem::create_directories(QFile::encodeName(folder).constData(), error);
        if (error) {
            zip_fclose(file);
            fail(folder,
                 QStringLiteral("The folder could not be created: %1")
                     .arg(QString::fromLocal8Bit(error.message())));
        }
        PartFile part(target);
        QFile &out = part.file();
        if (!part.open()) {
            zip_fclose(file);
            fail(target, QStringLiteral("The file could not be written: %1").arg(out.errorString()));
        }
        qint64 written = 0;
        QString problem;
        for (;;) {
            if (stopped && stopped()) {
                zip_fclose(file);
                fail(archive, ZipArchive::CancelledMessage, CorvaneError::UsageError);
            }
            const zip_int64_t n = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()));
            if (n == 0)
                break;
            if (n < 0) {
                problem = QStringLiteral("The entry %1 is damaged: %2")
                              .arg(name, QString::fromUtf8(zip_error_strerror(zip_file_get_error(file))));
                break;
            }
            written += n;
            if (written > declaredSize) {
                problem = QStringLiteral("The entry %1 is damaged: it holds more than its declared %2 bytes.")
                              .arg(name)
                              .arg(declaredSize);
                break;
            }
            if (out.write(buffer.constData(), n) != n) {
                zip_fclose(file);
                fail(target, QStringLiteral("The file could not be written: %1").arg(out.errorString()));
            }
            if (wrote)
                wrote(n);
        }
        zip_fclose(file);
        if (problem.isEmpty() && written != declaredSize)
            problem = QStringLiteral("The entry %1 is damaged: it holds %2 of its declared %3 bytes.")
                          .arg(name)
                          .arg(written)
                          .arg(declaredSize);
        if (!problem.isEmpty())
            fail(archive, problem, CorvaneError::FormatError);
        if (!(flushNow ? syncFile(out) : out.flush()))
            fail(target, QStringLiteral("The file could not be written: %1").arg(out.errorString()));
        if (!flushNow)
            startWriteBack(out);
        QString reason;
        if (!part.commit(&reason))
            fail(target, QStringLiteral("The file could not be written: %1").arg(reason));
    }
};

} // namespace

ZipArchive::ZipArchive(const QString &path, OpenMode mode)
    : d(std::make_unique<Private>())
    , m_path(path)
    , m_createMode(mode == Create)
{
    int flags = 0;
    switch (mode) {
    case ReadOnly:
        flags = ZIP_RDONLY | ZIP_CHECKCONS;
        break;
    case Create:
        flags = ZIP_CREATE | ZIP_TRUNCATE;
        break;
    case Append:
        flags = ZIP_CREATE;
        break;
    }
    int error = 0;
    if (mode == Create) {
        zip_error_t ze;
        zip_error_init(&ze);
        auto *target = new BufferedTarget(path);
        zip_source_t *source = zip_source_function_create(&BufferedTarget::callback, target, &ze);
        if (!source) {
            delete target;
        } else if (!(d->zip = zip_open_from_source(source, flags, &ze))) {
            zip_source_free(source); // frees the target too
        }
        error = zip_error_code_zip(&ze);
        zip_error_fini(&ze);
    } else {
        d->zip = zip_open(QFile::encodeName(path).constData(), flags, &error);
    }
    if (!d->zip) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString reason = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        const bool missing = error == ZIP_ER_NOENT || error == ZIP_ER_OPEN;
        const bool damaged = error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS || error == ZIP_ER_CRC;
        fail(path, QStringLiteral("The archive could not be opened: %1").arg(reason),
             missing       ? CorvaneError::NotFoundError
                 : damaged ? CorvaneError::FormatError
                           : CorvaneError::IoError);
    }
}

ZipArchive::~ZipArchive()
{
    if (d->zip)
        zip_discard(d->zip);
}

void ZipArchive::setProgressHandler(const std::function<void(double)> &handler)
{
    d->progress = handler;
}

void ZipArchive::setCancelCheck(const std::function<bool()> &cancelled)
{
    d->cancelled = cancelled;
}

QList<ZipArchive::Entry> ZipArchive::entries() const
{
    QList<Entry> out;
    if (!d->zip)
        return out;
    const zip_int64_t count = zip_get_num_entries(d->zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(d->zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0)
            continue;
        Entry e;
        e.name = QString::fromUtf8(st.name);
        e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
        if (st.valid & ZIP_STAT_MTIME)
            e.modified = QDateTime::fromSecsSinceEpoch(st.mtime);
        e.isDirectory = e.name.endsWith(QLatin1Char('/')) || e.name.endsWith(QLatin1Char('\\'));
        out.append(e);
    }
    return out;
}

QStringList ZipArchive::entryNames() const
{
    QStringList names;
    const QList<Entry> all = entries();
    for (const Entry &e : all)
        names.append(e.name);
    return names;
}

bool ZipArchive::contains(const QString &name) const
{
    return d->zip && zip_name_locate(d->zip, name.toUtf8().constData(), ZIP_FL_ENC_GUESS) >= 0;
}

void ZipArchive::addFile(const QString &sourcePath, const QString &entryName, int level)
{
    Q_ASSERT(d->zip);
    if (!QFileInfo(sourcePath).isFile())
        fail(sourcePath, QStringLiteral("The file to archive does not exist."), CorvaneError::NotFoundError);
    const QFileInfo info(sourcePath);
    const time_t modified = time_t(info.lastModified().toSecsSinceEpoch());
    auto *state = new FileSource(&d->ahead, &d->readFailure, sourcePath, info.size(), modified, level);
    zip_source_t *source = zip_source_function(d->zip, &FileSource::callback, state);
    if (!source)
        delete state;
    const zip_int64_t index = addSource(source, entryName, level);
    zip_file_set_mtime(d->zip, zip_uint64_t(index), modified, 0);
}

void ZipArchive::addData(const QByteArray &data, const QString &entryName, int level)
{
    Q_ASSERT(d->zip);
    d->buffers.append(data);
    const QByteArray &kept = d->buffers.last();
    addSource(zip_source_buffer(d->zip, kept.constData(), zip_uint64_t(kept.size()), 0), entryName, level);
}

qint64 ZipArchive::addSource(void *sourceHandle, const QString &entryName, int level)
{
    auto *source = static_cast<zip_source_t *>(sourceHandle);
    if (!source)
        fail(m_path, QStringLiteral("%1 could not be added: %2").arg(entryName, zipError(d->zip)));
    const zip_int64_t index =
        zip_file_add(d->zip, entryName.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        fail(m_path, QStringLiteral("%1 could not be added: %2").arg(entryName, zipError(d->zip)));
    }
    setCompression(d->zip, index, level);
    return index;
}

QByteArray ZipArchive::readEntry(const QString &name, qint64 maxSize) const
{
    Q_ASSERT(d->zip);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(d->zip, name.toUtf8().constData(), ZIP_FL_ENC_GUESS, &st) != 0)
        fail(m_path, QStringLiteral("The archive has no entry %1.").arg(name), CorvaneError::NotFoundError);
    if (!(st.valid & ZIP_STAT_SIZE) || qint64(st.size) > maxSize)
        fail(m_path, QStringLiteral("The entry %1 is too large.").arg(name), CorvaneError::FormatError);
    zip_file_t *file = zip_fopen_index(d->zip, st.index, 0);
    if (!file)
        fail(m_path, QStringLiteral("The entry %1 could not be read: %2").arg(name, zipError(d->zip)));
    // Read to the end: libzip checks the entry's checksum only there.
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    qint64 done = 0;
    bool ok = true;
    for (;;) {
        char spare;
        char *at = done < data.size() ? data.data() + done : &spare;
        const zip_uint64_t room = done < data.size() ? zip_uint64_t(data.size() - done) : 1;
        const zip_int64_t n = zip_fread(file, at, room);
        if (n == 0)
            break;
        if (n < 0 || done >= data.size()) {
            ok = false;
            break;
        }
        done += n;
    }
    ok = ok && done == data.size();
    const QString reason = QString::fromUtf8(zip_error_strerror(zip_file_get_error(file)));
    zip_fclose(file);
    if (!ok)
        fail(m_path, QStringLiteral("The entry %1 is damaged: %2").arg(name, reason),
             CorvaneError::FormatError);
    return data;
}

bool ZipArchive::isSpannedSet(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    if (head == QByteArray("PK\x07\x08", 4) || head == QByteArray("PK00", 4))
        return true;
    // The end record sits in the last 22 bytes plus a comment of at most
    // 65535 bytes.
    const qint64 window = qMin<qint64>(file.size(), 22 + 65535);
    if (window < 22 || !file.seek(file.size() - window))
        return false;
    const QByteArray tail = file.read(window);
    const qsizetype at = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (at < 0 || at + 22 > tail.size())
        return false;
    const auto u16 = [&tail](qsizetype offset) {
        return quint16(quint8(tail[offset]) | (quint8(tail[offset + 1]) << 8));
    };
    return u16(at + 4) != 0 || u16(at + 6) != 0;
}

QString ZipArchive::safeTargetPath(const QString &entryName, const QString &targetFolder)
{
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/'))
        || (name.size() > 1 && name.at(1) == QLatin1Char(':')))
        return QString();
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();
    for (const QString &part : parts) {
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return QString();
    }
    const QString root = QDir::cleanPath(QDir(targetFolder).absolutePath());
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + parts.join(QLatin1Char('/')));
    if (!target.startsWith(root + QLatin1Char('/')))
        return QString();
    return target;
}

bool ZipArchive::extractEntry(const QString &name, const QString &targetFolder, ExistingFiles existing) const
{
    Q_ASSERT(d->zip);
    const QString target = safeTargetPath(name, targetFolder);
    if (target.isEmpty()) {
        fail(m_path, QStringLiteral("The entry %1 would be written outside the target folder.").arg(name),
             CorvaneError::FormatError);
    }
    if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))) {
        QDir().mkpath(target);
        return true;
    }
    if (existing == KeepExisting && QFileInfo::exists(target))
        return false;

    const zip_int64_t index = zip_name_locate(d->zip, name.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(d->zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        fail(m_path, QStringLiteral("The archive has no entry %1.").arg(name), CorvaneError::NotFoundError);
    EntryWriter writer;
    writer.zip = d->zip;
    writer.archive = m_path;
    writer.stopped = d->cancelled;
    writer.write(index, name, qint64(st.size), target, true);
    return true;
}

void ZipArchive::setMadeOnDos(const QString &entryName)
{
    Q_ASSERT(d->zip);
    const zip_int64_t index = zip_name_locate(d->zip, entryName.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index >= 0) // 0x20: the archive attribute of a plain file
        zip_file_set_external_attributes(d->zip, zip_uint64_t(index), 0, ZIP_OPSYS_DOS, 0x20);
}

void ZipArchive::checkForExtraction(const QString &targetFolder,
                                    const std::function<bool(const QString &)> &accept) const
{
    Q_ASSERT(d->zip);
    const zip_int64_t count = zip_get_num_entries(d->zip, 0);
    QHash<QString, QString> seen; // folded name -> entry name
    qint64 declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(d->zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0
            || !(st.valid & ZIP_STAT_NAME))
            fail(m_path, QStringLiteral("The entry %1 cannot be read: %2").arg(i).arg(zipError(d->zip)),
                 CorvaneError::FormatError);
        const QString name = QString::fromUtf8(st.name);
        if (safeTargetPath(name, targetFolder).isEmpty())
            fail(m_path, QStringLiteral("The entry %1 would be written outside the target folder.").arg(name),
                 CorvaneError::FormatError);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(d->zip, zip_uint64_t(i), 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0170000) == 0120000)
            fail(m_path, QStringLiteral("The entry %1 is a symbolic link.").arg(name),
                 CorvaneError::FormatError);
        QString folded = name;
        folded.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (folded.endsWith(QLatin1Char('/')))
            folded.chop(1);
        folded = QDir::cleanPath(folded).toCaseFolded();
        const auto previous = seen.constFind(folded);
        if (previous != seen.constEnd())
            fail(m_path,
                 QStringLiteral("The entries %1 and %2 name the same file.").arg(previous.value(), name),
                 CorvaneError::FormatError);
        seen.insert(folded, name);
        if (accept && !accept(name))
            continue;
        if (st.valid & ZIP_STAT_SIZE)
            declared += qint64(qMin<zip_uint64_t>(st.size, zip_uint64_t(1) << 62));
    }
    QString existing = QDir(targetFolder).absolutePath();
    while (!QFileInfo(existing).isDir() && existing != QFileInfo(existing).path())
        existing = QFileInfo(existing).path();
    const QStorageInfo volume(existing);
    if (volume.isValid() && volume.bytesAvailable() >= 0 && declared > volume.bytesAvailable())
        fail(m_path,
             QStringLiteral("The files to extract need %1 bytes, and only %2 bytes are free on %3.")
                 .arg(declared)
                 .arg(volume.bytesAvailable())
                 .arg(QDir::toNativeSeparators(volume.rootPath())),
             CorvaneError::IoError);
}

/*
    Large extractions run on two threads, each with its archive opened on
    its own (a zip_t is not shared between threads): reading, checking and
    writing take as long as the disk takes to store what they write, so a
    second thread nearly halves the time where two processors are free.
    The second thread's archive must list the same entries (name, size,
    checksum) as this one, which the central directory check saw.  The
    calling thread does its share and then waits, reporting progress and
    asking the cancel check; a failure or cancel on either thread stops the
    other.  Everything written is flushed to the disk at the end.
*/
void ZipArchive::extractEntries(const QList<Extraction> &extractions) const
{
    Q_ASSERT(d->zip);
    struct Planned
    {
        zip_int64_t index;
        qint64 size;
        zip_uint32_t crc;
        int thread;
    };
    QList<Planned> planned;
    qint64 total = 0;
    qint64 share[2] = {0, 0};
    for (const Extraction &x : extractions) {
        const zip_int64_t index = zip_name_locate(d->zip, x.entryName.toUtf8().constData(), ZIP_FL_ENC_GUESS);
        zip_stat_t st;
        zip_stat_init(&st);
        if (index < 0 || zip_stat_index(d->zip, zip_uint64_t(index), 0, &st) != 0
            || !(st.valid & ZIP_STAT_SIZE))
            fail(m_path, QStringLiteral("The archive has no entry %1.").arg(x.entryName),
                 CorvaneError::NotFoundError);
        // Each entry to the thread with less to write so far.
        const int thread = share[1] < share[0] ? 1 : 0;
        share[thread] += qint64(st.size) + 4096;
        planned.append({index, qint64(st.size), (st.valid & ZIP_STAT_CRC) ? st.crc : 0, thread});
        total += qint64(st.size);
    }
    // Below this the second thread's start and its own reading of the
    // central directory cost more than they save.
    constexpr qint64 SecondThreadFrom = 4 * 1024 * 1024;
    const bool twoThreads = total >= SecondThreadFrom && std::thread::hardware_concurrency() > 1;

    std::atomic<qint64> done {0};
    std::atomic<bool> stop {false};
    std::atomic<bool> helperFinished {false};
    std::exception_ptr helperError;
    bool helperStoppedFirst = false;
    zip_t *second = nullptr;
    if (twoThreads) {
        int error = 0;
        second = zip_open(QFile::encodeName(m_path).constData(), ZIP_RDONLY, &error);
        for (const Planned &p : planned) {
            if (!second || p.thread != 1)
                continue;
            zip_stat_t mine, theirs;
            zip_stat_init(&mine);
            zip_stat_init(&theirs);
            if (zip_stat_index(d->zip, zip_uint64_t(p.index), ZIP_FL_ENC_RAW, &mine) != 0
                || zip_stat_index(second, zip_uint64_t(p.index), ZIP_FL_ENC_RAW, &theirs) != 0
                || qstrcmp(mine.name, theirs.name) != 0 || mine.size != theirs.size
                || mine.crc != theirs.crc) {
                zip_discard(second);
                second = nullptr;
            }
        }
        if (!second)
            fail(m_path, QStringLiteral("The archive changed while it was being read."));
    }
    QStringList written;
    written.reserve(extractions.size());
    for (const Extraction &x : extractions)
        written.append(x.targetPath);

    // The file system of the first target, flushed as the files are written.
    int folderHandle = -1;
#ifdef Q_OS_LINUX
    if (!written.isEmpty()) {
        QString folder = QFileInfo(written.first()).absolutePath();
        while (!QFileInfo(folder).isDir() && QFileInfo(folder).path() != folder)
            folder = QFileInfo(folder).path();
        folderHandle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
#endif
    const auto closeFolder = qScopeGuard([folderHandle] {
        if (folderHandle >= 0)
            ::close(folderHandle);
    });
    BackgroundFlush flusher([folderHandle] {
#ifdef Q_OS_LINUX
        if (folderHandle >= 0)
            ::syncfs(folderHandle);
#endif
    });

    std::thread helper;
    if (second) {
        helper = std::thread([&] {
            try {
                EntryWriter writer;
                writer.zip = second;
                writer.archive = m_path;
                writer.stopped = [&stop] { return stop.load(); };
                writer.wrote = [&done, &flusher](qint64 n) {
                    done += n;
                    flusher.wrote(n);
                };
                for (qsizetype i = 0; i < planned.size(); ++i) {
                    if (planned[i].thread == 1)
                        writer.write(planned[i].index, extractions[i].entryName, planned[i].size,
                                     extractions[i].targetPath, false);
                }
            } catch (...) {
                helperError = std::current_exception();
                helperStoppedFirst = !stop.exchange(true);
            }
            helperFinished = true;
        });
    }
    const auto report = [&] {
        if (d->progress && total > 0)
            d->progress(double(done.load()) / double(total));
    };
    const auto cancelled = [&] { return stop.load() || (d->cancelled && d->cancelled()); };
    const auto finishHelper = [&] {
        if (helper.joinable())
            helper.join();
        if (second)
            zip_discard(second);
        second = nullptr;
    };
    try {
        EntryWriter writer;
        writer.zip = d->zip;
        writer.archive = m_path;
        writer.stopped = cancelled;
        writer.wrote = [&](qint64 n) {
            done += n;
            flusher.wrote(n);
            report();
        };
        for (qsizetype i = 0; i < planned.size(); ++i) {
            if (!twoThreads || planned[i].thread == 0)
                writer.write(planned[i].index, extractions[i].entryName, planned[i].size,
                             extractions[i].targetPath, false);
        }
        while (helper.joinable() && !helperFinished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            report();
            if (cancelled())
                fail(m_path, CancelledMessage, CorvaneError::UsageError);
        }
    } catch (...) {
        stop = true;
        finishHelper();
        // The second thread's own failure is why this one stopped.
        if (helperError && helperStoppedFirst)
            std::rethrow_exception(helperError);
        throw;
    }
    finishHelper();
    flusher.stop();
    if (helperError)
        std::rethrow_exception(helperError);

    QString reason;
    const QString failed = flushToDisk(written, &reason);
    if (!failed.isEmpty())
        fail(failed, QStringLiteral("The file could not be written: %1").arg(reason));
    if (d->progress)
        d->progress(1.0);
}

QStringList ZipArchive::extractAll(const QString &targetFolder, ExistingFiles existing,
                                   const std::function<bool(const QString &)> &accept) const
{
    QStringList done;
    const QList<Entry> all = entries();
    for (const Entry &e : all) {
        if (accept && !accept(e.name))
            continue;
        if (extractEntry(e.name, targetFolder, existing))
            done.append(e.name);
    }
    return done;
}

namespace {

struct ProgressState
{
    const std::function<void(double)> *progress;
    const std::function<bool()> *cancelled;
};

void progressCallback(zip_t *, double fraction, void *state)
{
    const auto *s = static_cast<ProgressState *>(state);
    if (*s->progress)
        (*s->progress)(fraction);
}

int cancelCallback(zip_t *, void *state)
{
    const auto *s = static_cast<ProgressState *>(state);
    return (*s->cancelled && (*s->cancelled)()) ? 1 : 0;
}

} // namespace

void ZipArchive::commit()
{
    if (!d->zip)
        return;
    if (m_createMode && zip_get_num_entries(d->zip, 0) == 0) {
        // libzip removes an archive without entries instead of writing one.
        zip_discard(d->zip);
        d->zip = nullptr;
        QSaveFile out(m_path);
        if (!out.open(QIODevice::WriteOnly) || out.write(emptyArchive()) != 22 || !out.commit())
            fail(m_path, QStringLiteral("The archive could not be written: %1").arg(out.errorString()));
        return;
    }
    ProgressState state {&d->progress, &d->cancelled};
    zip_register_progress_callback_with_state(d->zip, 0.001, &progressCallback, nullptr, &state);
    zip_register_cancel_callback_with_state(d->zip, &cancelCallback, nullptr, &state);
    d->readFailure.clear();
    d->ahead.start();
    const int closed = zip_close(d->zip);
    d->ahead.stop();
    if (closed != 0) {
        const bool cancelled = zip_error_code_zip(zip_get_error(d->zip)) == ZIP_ER_CANCELLED;
        const QString reason = d->readFailure.isEmpty() ? zipError(d->zip) : d->readFailure;
        zip_discard(d->zip);
        d->zip = nullptr;
        d->buffers.clear();
        if (cancelled)
            fail(m_path, CancelledMessage, CorvaneError::UsageError);
        fail(m_path, QStringLiteral("The archive could not be written: %1").arg(reason));
    }
    d->zip = nullptr;
    d->buffers.clear();
}

void ZipArchive::discard()
{
    if (d->zip)
        zip_discard(d->zip);
    d->zip = nullptr;
    d->buffers.clear();
}
