#include "ZipArchive.h"

#include "CorvaneError.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

struct ZipArchive::Private
{
    zip_t *zip = nullptr;
    // Buffers handed to libzip by addData() must live until commit().
    QList<QByteArray> buffers;
};

namespace {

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

} // namespace

ZipArchive::ZipArchive(const QString &path, OpenMode mode)
    : d(std::make_unique<Private>())
    , m_path(path)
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
    d->zip = zip_open(QFile::encodeName(path).constData(), flags, &error);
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
    zip_source_t *source = zip_source_file(d->zip, QFile::encodeName(sourcePath).constData(), 0, 0);
    const zip_int64_t index = addSource(source, entryName, level);
    zip_file_set_mtime(d->zip, zip_uint64_t(index),
                       time_t(QFileInfo(sourcePath).lastModified().toSecsSinceEpoch()), 0);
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

    zip_int64_t index = zip_name_locate(d->zip, name.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        fail(m_path, QStringLiteral("The archive has no entry %1.").arg(name), CorvaneError::NotFoundError);
    zip_file_t *file = zip_fopen_index(d->zip, zip_uint64_t(index), 0);
    if (!file)
        fail(m_path, QStringLiteral("The entry %1 could not be read: %2").arg(name, zipError(d->zip)));
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        zip_fclose(file);
        fail(target, QStringLiteral("The folder could not be created."));
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        zip_fclose(file);
        fail(target, QStringLiteral("The file could not be written: %1").arg(out.errorString()));
    }
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 || out.write(buffer, n) != n) {
            ok = false;
            break;
        }
    }
    const QString reason = QString::fromUtf8(zip_error_strerror(zip_file_get_error(file)));
    zip_fclose(file);
    if (!ok) {
        out.cancelWriting();
        fail(m_path, QStringLiteral("The entry %1 could not be extracted: %2").arg(name, reason),
             CorvaneError::FormatError);
    }
    if (!out.commit())
        fail(target, QStringLiteral("The file could not be written: %1").arg(out.errorString()));
    return true;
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

void ZipArchive::commit()
{
    if (!d->zip)
        return;
    if (zip_close(d->zip) != 0) {
        const QString reason = zipError(d->zip);
        zip_discard(d->zip);
        d->zip = nullptr;
        d->buffers.clear();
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
