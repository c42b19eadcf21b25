#include "XbTable.h"

#include "CorvaneError.h"
#include "Cp1252.h"
#include "XbCdx.h"
#include "XbDbf.h"
#include "XbExpr.h"
#include "XbFile.h"
#include "XbLocking.h"
#include "XbMemo.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>

#include <cmath>
#include <cstring>
#include <optional>

/*
    The table cursor.  Sections:
      1. paths, opening and closing, the ".pck" recovery
      2. index upkeep: locks, stale detection, rebuild
      3. walking and look-ups
      4. changing records
      5. field values and memos
      6. whole-table operations: create, copy structure, zap, pack, restructure,
         verify
*/

namespace {

constexpr int ChunkRecords = 512;

QString stripExtension(const QString &name)
{
    const QFileInfo info(name);
    if (info.suffix().isEmpty())
        return name;
    return name.left(name.size() - info.suffix().size() - 1);
}

// The companion file (memo, index) of a data file: the one on disk whatever
// the case of its name (a table copied from Windows may have
// "DB_PIREPORTS.FPT"), else the data file's name with the extension in lower
// case, which is the name other engines derive whatever the case of the data
// file's extension.
QString sibling(XbFileSystem *fs, const QString &dataPath, const QString &lowerExtension)
{
    const QString wanted = stripExtension(dataPath) + QLatin1Char('.') + lowerExtension;
    if (fs->exists(wanted))
        return wanted;
    const QString found = fs->findIgnoringCase(wanted);
    return found.isEmpty() ? wanted : found;
}

// An exclusive open gives a companion found under another case the name
// other engines look for; when that fails the file keeps its name and is
// used as it is.
QString canonicalSibling(XbFileSystem *fs, const QString &dataPath, const QString &lowerExtension,
                         bool mayRename)
{
    const QString found = sibling(fs, dataPath, lowerExtension);
    const QString wanted = stripExtension(dataPath) + QLatin1Char('.') + lowerExtension;
    if (!mayRename || found == wanted || !fs->exists(found))
        return found;
    try {
        fs->rename(found, wanted);
        fs->flushFolder(QFileInfo(wanted).absolutePath());
        return wanted;
    } catch (const CorvaneError &) {
        return found;
    }
}

CorvaneError usage(const QString &file, const QString &message)
{
    return CorvaneError(CorvaneError::UsageError, file, message);
}

XbFieldDef normalized(XbFieldDef f, bool vfp)
{
    f.name = f.name.toUpper();
    f.type = char(QChar::toUpper(uint(uchar(f.type))));
    switch (f.type) {
    case 'D':
        f.length = 8;
        f.decimals = 0;
        break;
    case 'L':
        f.length = 1;
        f.decimals = 0;
        break;
    case 'M':
        f.length = vfp ? 4 : 10;
        f.decimals = 0;
        break;
    case 'I':
        f.length = 4;
        f.decimals = 0;
        break;
    case 'B':
    case 'Y':
    case 'T':
        f.length = 8;
        break;
    default:
        break;
    }
    return f;
}

// The expression a tag is stored with: wrapped in UPPER() when the tag is
// case-insensitive and the expression gives text.
QString storedExpression(const XbTagDef &def, const QList<XbDbf::Field> &fields)
{
    if (!def.caseInsensitive)
        return def.expression;
    const XbExpression e = XbExpression::parse(def.expression, fields);
    if (e.resultType() != XbExpression::CharacterResult
        || def.expression.trimmed().startsWith(QLatin1String("UPPER("), Qt::CaseInsensitive))
        return def.expression;
    return QStringLiteral("UPPER(%1)").arg(def.expression.trimmed());
}

} // namespace

struct XbTable::Private
{
    XbFileSystem *fs = nullptr;
    QString folder;
    QString name;
    bool exclusive = false;
    FlushPolicy policy = FlushEveryWrite;
    IndexCheck indexCheck = RebuildStaleIndex;

    std::unique_ptr<XbFile> dbfFile;
    std::unique_ptr<XbFile> memoFile;
    std::unique_ptr<XbFile> cdxFile;
    XbDbf dbf;
    XbMemo memo;
    std::unique_ptr<XbCdx> cdx;
    std::vector<XbExpression> exprs;
    QStringList exprErrors;
    XbLocking::TableScheme scheme;

    State state = ClosedState;
    int tag = -1;
    // The current record's bytes.  A walk that needs nothing of the record
    // to decide (deleted records shown) positions without reading it; the
    // bytes are read at their first use (recordPending).
    mutable QByteArray record;
    mutable bool recordPending = false;
    QByteArray original;
    quint32 recno = 0;
    bool eof = true;
    bool bof = true;
    XbCdx::Cursor cursor;
    bool showDeleted = false;
    bool ranged = false;
    QByteArray low, high;
    quint32 lockedRecord = 0;
    bool unflushed = false;

    QString dataPath() const
    {
        QString file = name;
        if (QFileInfo(file).suffix().isEmpty())
            file += QLatin1String(".dbf");
        if (folder.isEmpty())
            return file;
        return QDir(folder).filePath(file);
    }
    QString fileName() const { return dbfFile ? dbfFile->fileName() : dataPath(); }
    bool shared() const { return !exclusive; }
    bool durable() const { return policy == FlushEveryWrite; }

    // 1. opening
    void recoverPack();
    void openFiles();
    void cutUncountedRecords();
    void compileTags();
    void closeFiles();

    // 2. index upkeep
    void lockIndex(XbFile::LockMode mode);
    void unlockIndex();
    void checkIndex();
    void rebuildIndex(const QList<XbTagDef> &extra = {});
    void beginIndexWrite();
    void endIndexWrite();
    void requireMaintainable() const;

    // 3. walking
    QByteArray readRecord(quint32 n);
    quint32 freshCount();
    bool visible(const QByteArray &rec) const { return showDeleted || rec.at(0) != '*'; }
    bool inRange(const QByteArray &key) const;
    bool ascending() const { return !cdx->tags().at(tag).descending; }
    XbCdx::Cursor logicalFirst();
    XbCdx::Cursor logicalLast();
    XbCdx::Cursor step(const XbCdx::Cursor &c, bool forward);
    bool settle(XbCdx::Cursor c, bool forward);
    bool settleNatural(qint64 from, bool forward);
    void positionAt(quint32 n, const QByteArray &rec);
    void positionAtUnread(quint32 n);
    void loadPending() const;
    void emptyPosition();
    QStringList verifyOnce(int limit);
    // What changes when another program writes the table.
    struct WriteMark
    {
        quint32 count = 0;
        qint64 dataSize = 0;
        qint64 indexSize = 0;
        bool operator==(const WriteMark &) const = default;
    };
    WriteMark writeMark();

    // 4. changes
    void requireOpen() const;
    void requireBrowse(const char *what) const;
    void requireEditing() const;
    void lockRecord(quint32 n);
    void unlockRecord();
    void flushFiles();
    const XbDbf::Field &fieldAt(int i) const;
    quint32 writeMemoData(const QByteArray &data, quint32 type);
};

// --- 1. paths, opening and closing ---------------------------------------

void XbTable::Private::recoverPack()
{
    // A pack or restructure that stopped after removing the old data file
    // left the complete new one under ".pck" and maybe the new memo file
    // under ".fpk"; both are given their names.
    const QString data = dataPath();
    if (fs->exists(data))
        return;
    const QString pck = stripExtension(data) + QLatin1String(".pck");
    if (!fs->exists(pck))
        return;
    const QString fpk = stripExtension(data) + QLatin1String(".fpk");
    if (fs->exists(fpk))
        fs->rename(fpk, sibling(fs, data, QStringLiteral("fpt")));
    fs->rename(pck, data);
    fs->flushFolder(QFileInfo(data).absolutePath());
}

void XbTable::Private::openFiles()
{
    const XbFileSystem::ShareMode share =
        exclusive ? XbFileSystem::ExclusiveAccess : XbFileSystem::SharedAccess;
    const QString data = dataPath();
    dbfFile = fs->open(data, XbFileSystem::ReadWrite, share);
    dbf.read(dbfFile.get());
    if (exclusive)
        cutUncountedRecords();
    if (dbf.hasMemo()) {
        const bool dbt = dbf.version == 0x83 || dbf.version == 0x8B;
        const QString memoPath =
            canonicalSibling(fs, data, dbt ? QStringLiteral("dbt") : QStringLiteral("fpt"), exclusive);
        if (!fs->exists(memoPath))
            throw CorvaneError(CorvaneError::NotFoundError, memoPath,
                               QStringLiteral("The memo file of the table is missing."));
        memoFile = fs->open(memoPath, XbFileSystem::ReadWrite, share);
        memo.open(memoFile.get(), dbt ? XbMemo::DbtKind : XbMemo::FptKind);
    }
    scheme = XbLocking::schemeFor(dbf);
    const QString cdxPath = canonicalSibling(fs, data, QStringLiteral("cdx"), exclusive);
    if (fs->exists(cdxPath)) {
        cdxFile = fs->open(cdxPath, XbFileSystem::ReadWrite, share);
        cdx = std::make_unique<XbCdx>();
        if (shared())
            lockIndex(XbFile::SharedLock);
        try {
            cdx->open(cdxFile.get());
        } catch (...) {
            if (shared())
                unlockIndex();
            throw;
        }
        if (shared())
            unlockIndex();
        compileTags();
    }
}

// A writer that died between writing a record and counting it in the header
// left the record after the counted ones.  Its post never returned, so it
// is no record of ours; but engines that count records by the file's size
// would see it, missing from every tag.  With the table to ourselves we cut
// it off (a shared table may be in the middle of another program's append).
void XbTable::Private::cutUncountedRecords()
{
    const qint64 end = dbf.recordOffset(dbf.recordCount + 1);
    if (dbfFile->size() <= end + 1)
        return;
    dbfFile->truncate(end);
    dbfFile->write(end, "\x1A", 1);
    dbfFile->flush();
}

void XbTable::Private::compileTags()
{
    exprs.clear();
    exprErrors.clear();
    for (int i = 0; i < cdx->tags().size(); ++i) {
        const XbCdx::Tag &t = cdx->tags().at(i);
        XbExpression e;
        QString error;
        try {
            e = XbExpression::parse(t.expression, dbf.fields);
            if (e.keyLength() != t.keyLength)
                error = QStringLiteral("its key length %1 does not match the expression (%2)")
                            .arg(t.keyLength)
                            .arg(e.keyLength());
        } catch (const CorvaneError &err) {
            error = err.message();
        }
        if (!t.forExpression.isEmpty())
            error = QStringLiteral("tags with a FOR condition are read only");
        if (!error.isEmpty())
            e = XbExpression();
        else
            cdx->setTrail(i,
                          e.resultType() == XbExpression::CharacterResult
                                  || e.resultType() == XbExpression::LogicalResult
                              ? ' '
                              : '\0');
        exprs.push_back(std::move(e));
        exprErrors.append(error);
        if (!error.isEmpty() && t.keyLength == 8
            && t.expression.contains(QLatin1String("DATE"), Qt::CaseInsensitive))
            cdx->setTrail(i, '\0');
    }
}

void XbTable::Private::closeFiles()
{
    cdx.reset();
    exprs.clear();
    cdxFile.reset();
    memoFile.reset();
    dbfFile.reset();
    state = ClosedState;
    tag = -1;
    recno = 0;
    recordPending = false;
    eof = bof = true;
    ranged = false;
    lockedRecord = 0;
    unflushed = false;
}

// --- 2. index upkeep ------------------------------------------------------

void XbTable::Private::lockIndex(XbFile::LockMode mode)
{
    if (!XbLocking::lock(cdxFile.get(), XbLocking::FileLockOffset, 1, mode, XbLocking::DefaultWait))
        throw CorvaneError(CorvaneError::LockError, cdxFile->fileName(),
                           QStringLiteral("The index is locked by another program."));
}

void XbTable::Private::unlockIndex()
{
    cdxFile->unlock(XbLocking::FileLockOffset, 1);
}

namespace {

// A shared table's index is read under the index lock, after dropping the
// pages another program may have changed; an exclusive table needs neither.
class IndexReadLock
{
public:
    explicit IndexReadLock(XbTable::Private *d)
        : m_d(d->shared() ? d : nullptr)
    {
        if (!m_d)
            return;
        m_d->lockIndex(XbFile::SharedLock);
        try {
            m_d->cdx->refreshIfChanged();
        } catch (...) {
            m_d->unlockIndex();
            throw;
        }
    }
    ~IndexReadLock()
    {
        if (m_d)
            m_d->unlockIndex();
    }

private:
    XbTable::Private *m_d;
    Q_DISABLE_COPY(IndexReadLock)
};

} // namespace

void XbTable::Private::requireMaintainable() const
{
    for (size_t i = 0; i < exprs.size(); ++i)
        if (!exprs[i].isValid())
            throw CorvaneError(CorvaneError::UsageError, cdxFile->fileName(),
                               QStringLiteral("Tag %1 cannot be kept up to date: %2.")
                                   .arg(cdx->tags().at(int(i)).name, exprErrors.at(int(i))));
}

void XbTable::Private::checkIndex()
{
    if (!cdx || indexCheck == KeepIndexAsFound)
        return;
    // An index marked as being changed or with damaged pages was left so by
    // a writer that died, and is rebuilt at once.  A key count other than
    // the record count is rebuilt too, except on a shared table whose
    // record count moves: another program is between writing a record and
    // indexing it, and finishes the index itself.
    constexpr int Attempts = 5;
    constexpr int PauseMs = 50;
    WriteMark previous;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (attempt > 0)
            fs->pause(PauseMs);
        if (shared())
            lockIndex(XbFile::ExclusiveLock);
        try {
            bool damaged = false;
            bool countsDiffer = false;
            WriteMark mark;
            try {
                cdx->refreshIfChanged();
                damaged = cdx->isMarkedChanging();
                mark = writeMark();
                for (int i = 0; !damaged && !countsDiffer && i < cdx->tags().size(); ++i) {
                    const XbCdx::Tag &t = cdx->tags().at(i);
                    if (!exprs[size_t(i)].isValid() || (t.options & 0x01))
                        continue;
                    countsDiffer = cdx->keyCount(i) != mark.count;
                }
            } catch (const CorvaneError &) {
                damaged = true; // damaged pages: rebuilt from the data below
            }
            const bool settled = !shared() || (attempt > 0 && mark == previous);
            if (damaged || (countsDiffer && settled))
                rebuildIndex();
            if (shared())
                unlockIndex();
            if (damaged || !countsDiffer || settled)
                return;
            previous = mark;
        } catch (...) {
            if (shared())
                unlockIndex();
            throw;
        }
    }
}

void XbTable::Private::rebuildIndex(const QList<XbTagDef> &extra)
{
    requireMaintainable();
    std::vector<XbCdx::TagBuild> builds;
    std::vector<XbExpression> extraExprs;
    for (int i = 0; i < cdx->tags().size(); ++i) {
        XbCdx::TagBuild b;
        b.tag = cdx->tags().at(i);
        builds.push_back(std::move(b));
    }
    for (const XbTagDef &def : extra) {
        const QString expression = storedExpression(def, dbf.fields);
        XbExpression e = XbExpression::parse(expression, dbf.fields);
        XbCdx::TagBuild b;
        b.tag.name = def.name.toUpper();
        b.tag.expression = expression;
        b.tag.descending = def.descending;
        b.tag.options = quint8(0x60 | (def.unique ? 0x01 : 0));
        b.tag.keyLength = e.keyLength();
        b.tag.trail =
            e.resultType() == XbExpression::CharacterResult || e.resultType() == XbExpression::LogicalResult
            ? ' '
            : '\0';
        builds.push_back(std::move(b));
        extraExprs.push_back(std::move(e));
    }
    const quint32 count = freshCount();
    for (auto &b : builds)
        b.reserve(count);
    for (quint32 start = 1; start <= count; start += ChunkRecords) {
        const quint32 n = qMin<quint32>(ChunkRecords, count - start + 1);
        const qint64 bytes = qint64(n) * dbf.recordLength;
        const QByteArray chunk = dbfFile->readAll(dbf.recordOffset(start), bytes);
        if (chunk.size() != bytes)
            throw CorvaneError(CorvaneError::FormatError, fileName(),
                               QStringLiteral("The table is truncated."));
        for (quint32 r = 0; r < n; ++r) {
            const char *rec = chunk.constData() + qint64(r) * dbf.recordLength;
            size_t k = 0;
            for (; k < exprs.size(); ++k) {
                exprs[k].appendKey(rec, &builds[k].keys);
                builds[k].recnos.push_back(start + r);
            }
            for (const XbExpression &e : extraExprs) {
                e.appendKey(rec, &builds[k].keys);
                builds[k++].recnos.push_back(start + r);
            }
        }
    }
    XbCdx::build(cdxFile.get(), builds);
    cdxFile->flush();
    XbCdx::clearMark(cdxFile.get());
    if (durable())
        cdxFile->flush();
    cdx->open(cdxFile.get());
    compileTags();
}

void XbTable::Private::beginIndexWrite()
{
    if (!cdx)
        return;
    requireMaintainable();
    if (shared()) {
        lockIndex(XbFile::ExclusiveLock);
        try {
            cdx->refreshIfChanged();
        } catch (...) {
            unlockIndex();
            throw;
        }
    }
    try {
        cdx->beginChange(durable());
    } catch (...) {
        if (shared())
            unlockIndex();
        throw;
    }
}

void XbTable::Private::endIndexWrite()
{
    if (!cdx)
        return;
    // An exclusive table that is flushed on request keeps changed pages in
    // memory until flush() or close(); the changing mark on the file covers
    // them until then.
    if (!durable() && !shared())
        return;
    try {
        cdx->commit();
        if (durable())
            cdxFile->flush();
        if (durable() || shared())
            cdx->endChange();
    } catch (...) {
        if (shared())
            unlockIndex();
        throw;
    }
    if (shared())
        unlockIndex();
}

// --- 3. walking -----------------------------------------------------------

quint32 XbTable::Private::freshCount()
{
    if (shared())
        dbf.recordCount = dbf.readRecordCount(dbfFile.get());
    return dbf.recordCount;
}

QByteArray XbTable::Private::readRecord(quint32 n)
{
    if (n == 0 || n > dbf.recordCount) {
        if (n == 0 || n > freshCount())
            throw CorvaneError(
                CorvaneError::FormatError, fileName(),
                QStringLiteral("Record %1 does not exist (the table has %2).").arg(n).arg(dbf.recordCount));
    }
    QByteArray rec = dbfFile->readAll(dbf.recordOffset(n), dbf.recordLength);
    if (rec.size() != dbf.recordLength)
        throw CorvaneError(CorvaneError::FormatError, fileName(),
                           QStringLiteral("Record %1 is truncated.").arg(n));
    return rec;
}

bool XbTable::Private::inRange(const QByteArray &key) const
{
    if (!ranged)
        return true;
    const int lowLen = int(qMin(low.size(), key.size()));
    if (std::memcmp(key.constData(), low.constData(), size_t(lowLen)) < 0)
        return false;
    const int highLen = int(qMin(high.size(), key.size()));
    return std::memcmp(key.constData(), high.constData(), size_t(highLen)) <= 0;
}

XbCdx::Cursor XbTable::Private::logicalFirst()
{
    if (ascending())
        return ranged ? cdx->lowerBound(tag, low) : cdx->first(tag);
    if (!ranged)
        return cdx->last(tag);
    const XbCdx::Cursor after = cdx->upperBound(tag, high);
    return after.isValid() ? cdx->prior(after) : cdx->last(tag);
}

XbCdx::Cursor XbTable::Private::logicalLast()
{
    if (!ascending())
        return ranged ? cdx->lowerBound(tag, low) : cdx->first(tag);
    if (!ranged)
        return cdx->last(tag);
    const XbCdx::Cursor after = cdx->upperBound(tag, high);
    return after.isValid() ? cdx->prior(after) : cdx->last(tag);
}

XbCdx::Cursor XbTable::Private::step(const XbCdx::Cursor &c, bool forward)
{
    return forward == ascending() ? cdx->next(c) : cdx->prior(c);
}

void XbTable::Private::positionAt(quint32 n, const QByteArray &rec)
{
    recno = n;
    record = rec;
    recordPending = false;
    eof = bof = false;
}

void XbTable::Private::positionAtUnread(quint32 n)
{
    recno = n;
    recordPending = true;
    eof = bof = false;
}

void XbTable::Private::loadPending() const
{
    if (!recordPending)
        return;
    QByteArray rec = dbfFile->readAll(dbf.recordOffset(recno), dbf.recordLength);
    if (rec.size() != dbf.recordLength)
        throw CorvaneError(CorvaneError::FormatError, fileName(),
                           QStringLiteral("Record %1 is truncated.").arg(recno));
    record = rec;
    recordPending = false;
}

void XbTable::Private::emptyPosition()
{
    recno = 0;
    recordPending = false;
    record = dbf.blankRecord();
    cursor = XbCdx::Cursor();
}

// Moves from c in the walking direction to the first visible record in the
// range; false when there is none (the position is then unchanged).
bool XbTable::Private::settle(XbCdx::Cursor c, bool forward)
{
    for (quint64 guard = 0; c.isValid(); ++guard) {
        if (guard > quint64(dbf.recordCount) + 2 && guard > quint64(freshCount()) + 2)
            throw CorvaneError(CorvaneError::FormatError, cdxFile->fileName(),
                               QStringLiteral("Tag %1 holds more keys than the table has records.")
                                   .arg(cdx->tags().at(tag).name));
        if (!inRange(c.key))
            return false;
        if (c.recno >= 1 && (c.recno <= dbf.recordCount || c.recno <= freshCount())) {
            if (showDeleted) {
                cursor = c;
                positionAtUnread(c.recno);
                return true;
            }
            const QByteArray rec = readRecord(c.recno);
            if (visible(rec)) {
                cursor = c;
                positionAt(c.recno, rec);
                return true;
            }
        }
        c = step(c, forward);
    }
    return false;
}

bool XbTable::Private::settleNatural(qint64 from, bool forward)
{
    const qint64 count = freshCount();
    for (qint64 n = from; n >= 1 && n <= count; n += forward ? 1 : -1) {
        const QByteArray rec = readRecord(quint32(n));
        if (visible(rec)) {
            positionAt(quint32(n), rec);
            return true;
        }
    }
    return false;
}

// --- 4. changes -------------------------------------------------------------

void XbTable::Private::requireOpen() const
{
    if (state == ClosedState)
        throw usage(dataPath(), QStringLiteral("The table is not open."));
}

void XbTable::Private::requireBrowse(const char *what) const
{
    requireOpen();
    if (state != BrowseState)
        throw usage(
            fileName(),
            QStringLiteral("%1 is not possible while a record is being edited.").arg(QLatin1String(what)));
}

void XbTable::Private::requireEditing() const
{
    requireOpen();
    if (state != EditState && state != InsertState)
        throw usage(fileName(), QStringLiteral("The table is not in edit or append mode."));
}

void XbTable::Private::lockRecord(quint32 n)
{
    if (!shared())
        return;
    if (!XbLocking::lock(dbfFile.get(), scheme.recordOffset(n), 1, XbFile::ExclusiveLock,
                         XbLocking::DefaultWait))
        throw CorvaneError(CorvaneError::LockError, fileName(),
                           QStringLiteral("Record %1 is locked by another program.").arg(n));
    lockedRecord = n;
}

void XbTable::Private::unlockRecord()
{
    if (lockedRecord && dbfFile)
        dbfFile->unlock(scheme.recordOffset(lockedRecord), 1);
    lockedRecord = 0;
}

void XbTable::Private::flushFiles()
{
    if (memoFile)
        memoFile->flush();
    dbfFile->flush();
    if (cdxFile) {
        if (cdx)
            cdx->commit();
        cdxFile->flush();
        if (cdx && cdx->isChanging() && !shared()) {
            cdx->endChange();
        }
    }
    unflushed = false;
}

// Every reader and setter of a field comes through here, so the current
// record's bytes are read here when the walk left them unread.
const XbDbf::Field &XbTable::Private::fieldAt(int i) const
{
    requireOpen();
    if (i < 0 || i >= dbf.fields.size())
        throw CorvaneError(CorvaneError::NotFoundError, fileName(),
                           QStringLiteral("The table has no field %1.").arg(i));
    loadPending();
    return dbf.fields.at(i);
}

namespace {

// Memo blocks are allocated under the memo file's lock.  Besides the byte
// FoxPro-compatible engines lock far beyond the data, the byte at offset 0
// is locked where locks are advisory, because Harbour's FPT driver orders
// its allocations on that byte; a Windows lock there would keep other
// programs from reading the header.
class MemoWriteLock
{
public:
    explicit MemoWriteLock(XbTable::Private *d)
        : m_file(d->shared() ? d->memoFile.get() : nullptr)
    {
        if (!m_file)
            return;
        if (!XbLocking::lock(m_file, XbLocking::FileLockOffset, 1, XbFile::ExclusiveLock,
                             XbLocking::DefaultWait))
            throw locked();
        if (XbLocking::AdvisoryLocks
            && !XbLocking::lock(m_file, XbLocking::MemoHeaderLockOffset, 1, XbFile::ExclusiveLock,
                                XbLocking::DefaultWait)) {
            m_file->unlock(XbLocking::FileLockOffset, 1);
            throw locked();
        }
    }
    ~MemoWriteLock()
    {
        if (!m_file)
            return;
        if (XbLocking::AdvisoryLocks)
            m_file->unlock(XbLocking::MemoHeaderLockOffset, 1);
        m_file->unlock(XbLocking::FileLockOffset, 1);
    }

private:
    CorvaneError locked() const
    {
        return CorvaneError(CorvaneError::LockError, m_file->fileName(),
                            QStringLiteral("The memo file is locked by another program."));
    }

    XbFile *m_file;
    Q_DISABLE_COPY(MemoWriteLock)
};

} // namespace

quint32 XbTable::Private::writeMemoData(const QByteArray &data, quint32 type)
{
    if (data.isEmpty())
        return 0;
    const MemoWriteLock lock(this);
    return memo.append(data, type);
}

// --- public: setup and opening ------------------------------------------------

XbTable::XbTable(XbFileSystem *fileSystem)
    : d(std::make_unique<Private>())
{
    d->fs = fileSystem ? fileSystem : XbFileSystem::system();
}

XbTable::~XbTable()
{
    close();
}

void XbTable::setFolder(const QString &folder)
{
    d->folder = folder;
}

QString XbTable::folder() const
{
    return d->folder;
}

void XbTable::setTableName(const QString &name)
{
    d->name = name;
}

QString XbTable::tableName() const
{
    return d->name;
}

void XbTable::setExclusive(bool exclusive)
{
    d->exclusive = exclusive;
}

bool XbTable::isExclusive() const
{
    return d->exclusive;
}

QString XbTable::filePath() const
{
    return d->dataPath();
}

void XbTable::setFlushPolicy(FlushPolicy policy)
{
    d->policy = policy;
}

XbTable::FlushPolicy XbTable::flushPolicy() const
{
    return d->policy;
}

void XbTable::setIndexCheck(IndexCheck check)
{
    d->indexCheck = check;
}

void XbTable::open()
{
    if (isOpen())
        return;
    d->recoverPack();
    try {
        d->openFiles();
        d->state = BrowseState;
        d->checkIndex();
    } catch (...) {
        d->closeFiles();
        throw;
    }
    d->tag = -1;
    first();
}

void XbTable::close()
{
    if (!isOpen())
        return;
    try {
        if (d->state != BrowseState)
            cancel();
        if (d->unflushed || (d->cdx && d->cdx->isChanging()))
            d->flushFiles();
    } catch (const CorvaneError &) {
        // close() never throws; the index mark, if left, makes the next open
        // rebuild it.
    }
    d->unlockRecord();
    d->closeFiles();
}

bool XbTable::isOpen() const
{
    return d->state != ClosedState;
}

XbTable::State XbTable::state() const
{
    return d->state;
}

// --- structure and tags ---------------------------------------------------------

int XbTable::fieldCount() const
{
    return int(d->dbf.fields.size());
}

int XbTable::fieldIndex(const QString &name) const
{
    for (int i = 0; i < d->dbf.fields.size(); ++i)
        if (d->dbf.fields.at(i).def.name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int XbTable::field(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw CorvaneError(CorvaneError::NotFoundError, d->fileName(),
                           QStringLiteral("The table has no field %1.").arg(name));
    return i;
}

XbFieldDef XbTable::fieldDef(int field) const
{
    return d->fieldAt(field).def;
}

QList<XbFieldDef> XbTable::fieldDefs() const
{
    return d->dbf.fieldDefs();
}

quint8 XbTable::versionByte() const
{
    return d->dbf.version;
}

QStringList XbTable::tags() const
{
    QStringList names;
    if (d->cdx)
        for (const XbCdx::Tag &t : d->cdx->tags())
            names.append(t.name);
    return names;
}

QList<XbTagDef> XbTable::tagDefs() const
{
    QList<XbTagDef> defs;
    if (d->cdx)
        for (const XbCdx::Tag &t : d->cdx->tags())
            defs.append(XbTagDef {t.name, t.expression, t.descending, bool(t.options & 0x01)});
    return defs;
}

void XbTable::setIndexTag(const QString &name)
{
    d->requireBrowse("Changing the index tag");
    if (name.isEmpty()) {
        d->tag = -1;
    } else {
        const int i = d->cdx ? d->cdx->tagIndex(name) : -1;
        if (i < 0)
            throw CorvaneError(CorvaneError::NotFoundError, d->fileName(),
                               QStringLiteral("The table has no index tag %1.").arg(name));
        d->tag = i;
    }
    d->ranged = false;
    d->cursor = XbCdx::Cursor();
    // Stay on the same record in the new order.
    if (d->recno && !d->eof && !d->bof)
        goTo(d->recno);
}

QString XbTable::indexTag() const
{
    return d->tag >= 0 ? d->cdx->tags().at(d->tag).name : QString();
}

void XbTable::addTag(const XbTagDef &tag)
{
    d->requireBrowse("Adding an index tag");
    if (!d->exclusive)
        throw usage(d->fileName(), QStringLiteral("A tag can be added only to a table opened exclusively."));
    const QString name = tag.name.toUpper();
    if (name.isEmpty() || name.size() > 10)
        throw usage(d->fileName(),
                    QStringLiteral("The tag name \"%1\" is not 1 to 10 characters.").arg(tag.name));
    if (d->cdx && d->cdx->tagIndex(name) >= 0)
        throw usage(d->fileName(), QStringLiteral("The table already has a tag %1.").arg(name));
    XbExpression::parse(tag.expression, d->dbf.fields); // throws for a bad expression
    if (!d->cdx) {
        // First tag: a new structural index, and the header's flag says so.
        const QString cdxPath = sibling(d->fs, d->dataPath(), QStringLiteral("cdx"));
        d->cdxFile = d->fs->open(cdxPath, XbFileSystem::CreateNew, XbFileSystem::ExclusiveAccess);
        std::vector<XbCdx::TagBuild> none;
        XbCdx::build(d->cdxFile.get(), none);
        d->cdx = std::make_unique<XbCdx>();
        d->cdx->open(d->cdxFile.get());
        d->dbf.tableFlags |= 0x01;
        const char flags = char(d->dbf.tableFlags);
        d->dbfFile->write(28, &flags, 1);
    }
    XbTagDef def = tag;
    def.name = name;
    d->rebuildIndex({def});
    d->flushFiles();
}

// --- walking and look-ups -----------------------------------------------------------

void XbTable::first()
{
    d->requireBrowse("Moving");
    if (d->tag < 0) {
        if (!d->settleNatural(1, true)) {
            d->emptyPosition();
            d->eof = d->bof = true;
            return;
        }
        d->bof = false;
        return;
    }
    const IndexReadLock lock(d.get());
    if (!d->settle(d->logicalFirst(), true)) {
        d->emptyPosition();
        d->eof = d->bof = true;
    }
}

void XbTable::last()
{
    d->requireBrowse("Moving");
    if (d->tag < 0) {
        if (!d->settleNatural(d->freshCount(), false)) {
            d->emptyPosition();
            d->eof = d->bof = true;
        }
        return;
    }
    const IndexReadLock lock(d.get());
    if (!d->settle(d->logicalLast(), false)) {
        d->emptyPosition();
        d->eof = d->bof = true;
    }
}

void XbTable::next()
{
    d->requireBrowse("Moving");
    if (d->eof)
        return;
    d->bof = false;
    if (d->tag < 0) {
        if (!d->settleNatural(qint64(d->recno) + 1, true))
            d->eof = true;
        return;
    }
    const IndexReadLock lock(d.get());
    if (!d->settle(d->step(d->cursor, true), true))
        d->eof = true;
}

void XbTable::prior()
{
    d->requireBrowse("Moving");
    if (d->bof)
        return;
    d->eof = false;
    if (d->tag < 0) {
        if (!d->settleNatural(qint64(d->recno) - 1, false))
            d->bof = true;
        return;
    }
    const IndexReadLock lock(d.get());
    if (!d->settle(d->step(d->cursor, false), false))
        d->bof = true;
}

bool XbTable::isEof() const
{
    return d->eof;
}

bool XbTable::isBof() const
{
    return d->bof;
}

bool XbTable::goTo(quint32 recno)
{
    d->requireBrowse("Moving");
    if (recno == 0 || recno > d->freshCount())
        return false;
    const QByteArray rec = d->readRecord(recno);
    d->positionAt(recno, rec);
    if (d->tag >= 0) {
        const QByteArray key =
            d->exprs[size_t(d->tag)].isValid() ? d->exprs[size_t(d->tag)].key(rec.constData()) : QByteArray();
        if (d->shared())
            d->lockIndex(XbFile::SharedLock);
        try {
            if (d->shared())
                d->cdx->refreshIfChanged();
            d->cursor = d->cdx->lowerBound(d->tag, key, recno);
        } catch (...) {
            if (d->shared())
                d->unlockIndex();
            throw;
        }
        if (d->shared())
            d->unlockIndex();
    }
    return true;
}

void XbTable::setShowDeleted(bool show)
{
    d->showDeleted = show;
}

bool XbTable::showsDeleted() const
{
    return d->showDeleted;
}

bool XbTable::findKey(const QVariant &value)
{
    return findKey(QVariantList {value});
}

bool XbTable::findKey(const QVariantList &values)
{
    d->requireBrowse("A look-up");
    if (d->tag < 0)
        throw usage(d->fileName(), QStringLiteral("A key look-up needs an index tag."));
    const XbExpression &e = d->exprs[size_t(d->tag)];
    if (!e.isValid())
        throw usage(d->fileName(),
                    QStringLiteral("Tag %1 cannot be searched: %2.")
                        .arg(d->cdx->tags().at(d->tag).name, d->exprErrors.at(d->tag)));
    const QByteArray key = e.searchKey(values);
    bool found = false;
    {
        const IndexReadLock lock(d.get());
        XbCdx::Cursor c;
        if (d->ascending()) {
            c = d->cdx->lowerBound(d->tag, key);
        } else {
            const XbCdx::Cursor after = d->cdx->upperBound(d->tag, key);
            c = after.isValid() ? d->cdx->prior(after) : d->cdx->last(d->tag);
        }
        // Walk the matching keys to the first visible record.
        d->loadPending();
        const auto saved = std::make_tuple(d->recno, d->record, d->cursor, d->eof, d->bof);
        for (quint64 guard = 0; c.isValid() && c.key.startsWith(key); ++guard) {
            if (guard > quint64(d->dbf.recordCount) + 2)
                break;
            if (d->inRange(c.key) && c.recno >= 1 && c.recno <= d->freshCount()) {
                const QByteArray rec = d->readRecord(c.recno);
                if (d->visible(rec)) {
                    d->cursor = c;
                    d->positionAt(c.recno, rec);
                    found = true;
                    break;
                }
            }
            c = d->step(c, true);
        }
        if (!found) {
            std::tie(d->recno, d->record, d->cursor, d->eof, d->bof) = saved;
            d->recordPending = false;
        }
    }
    return found;
}

bool XbTable::keyInIndex(const QString &tag, const QString &key)
{
    d->requireOpen();
    const int i = d->cdx ? d->cdx->tagIndex(tag) : -1;
    if (i < 0)
        throw CorvaneError(CorvaneError::NotFoundError, d->fileName(),
                           QStringLiteral("The table has no index tag %1.").arg(tag));
    QByteArray k = Cp1252::fromUnicode(key);
    k.truncate(d->cdx->tags().at(i).keyLength);
    const IndexReadLock lock(d.get());
    const XbCdx::Cursor c = d->cdx->lowerBound(i, k);
    return c.isValid() && c.key.startsWith(k);
}

void XbTable::setRange(const QVariantList &low, const QVariantList &high)
{
    d->requireBrowse("Setting a range");
    if (d->tag < 0)
        throw usage(d->fileName(), QStringLiteral("A range needs an index tag."));
    const XbExpression &e = d->exprs[size_t(d->tag)];
    if (!e.isValid())
        throw usage(d->fileName(),
                    QStringLiteral("Tag %1 cannot be searched: %2.")
                        .arg(d->cdx->tags().at(d->tag).name, d->exprErrors.at(d->tag)));
    d->low = e.searchKey(low);
    d->high = e.searchKey(high);
    d->ranged = true;
    first();
}

void XbTable::cancelRange()
{
    d->requireBrowse("Cancelling a range");
    d->ranged = false;
    if (d->recno && !d->eof && !d->bof)
        goTo(d->recno);
    else
        first();
}

QByteArray XbTable::currentKey() const
{
    if (d->tag < 0 || !d->cursor.isValid() || d->eof || d->bof)
        return QByteArray();
    return d->cursor.key;
}

XbTable::KeyKind XbTable::keyKind(const QString &tag) const
{
    const int i = d->cdx ? d->cdx->tagIndex(tag) : -1;
    if (i < 0)
        throw CorvaneError(CorvaneError::NotFoundError, d->fileName(),
                           QStringLiteral("The table has no index tag %1.").arg(tag));
    const XbExpression &e = d->exprs[size_t(i)];
    if (!e.isValid())
        return d->cdx->tags().at(i).trail == ' ' ? CharacterKey : NumericKey;
    switch (e.resultType()) {
    case XbExpression::CharacterResult:
        return CharacterKey;
    case XbExpression::NumericResult:
        return e.isIntegerValued() ? IntegerKey : NumericKey;
    case XbExpression::DateResult:
        return DateKey;
    case XbExpression::LogicalResult:
        return LogicalKey;
    }
    return CharacterKey;
}

double XbTable::numericKeyValue(const QByteArray &key)
{
    return XbExpression::decodeNumber(key);
}

quint32 XbTable::recordNumber() const
{
    return d->recno;
}

quint32 XbTable::recordCount() const
{
    if (!isOpen())
        return 0;
    return d->freshCount();
}

bool XbTable::isDeleted() const
{
    if (!d->recno)
        return false;
    d->loadPending();
    return d->record.size() > 0 && d->record.at(0) == '*';
}

// --- changing records -------------------------------------------------------------------

void XbTable::append()
{
    d->requireBrowse("Appending");
    d->loadPending();
    d->original = d->record;
    d->record = d->dbf.blankRecord();
    d->recordPending = false;
    d->state = InsertState;
}

void XbTable::edit()
{
    d->requireBrowse("Editing");
    if (d->recno == 0 || (d->eof && d->bof))
        throw usage(d->fileName(), QStringLiteral("There is no record to edit."));
    d->lockRecord(d->recno);
    try {
        d->record = d->readRecord(d->recno);
        d->recordPending = false;
    } catch (...) {
        d->unlockRecord();
        throw;
    }
    d->original = d->record;
    d->state = EditState;
}

void XbTable::post()
{
    d->requireEditing();
    // A tag that cannot be kept up to date refuses the change before the
    // record is written, so data and index never part.
    if (d->cdx)
        d->requireMaintainable();
    if (d->durable() && d->memoFile)
        d->memoFile->flush(); // memo blocks before the record that points at them
    if (d->state == InsertState) {
        // Header lock: one appender at a time takes the next record number.
        if (d->shared()
            && !XbLocking::lock(d->dbfFile.get(), d->scheme.headerOffset, 1, XbFile::ExclusiveLock,
                                XbLocking::DefaultWait))
            throw CorvaneError(CorvaneError::LockError, d->fileName(),
                               QStringLiteral("The table is locked by another program (append)."));
        quint32 n = 0;
        try {
            const quint32 count = d->freshCount();
            if (count >= 0xFFFFFFFEu)
                throw usage(d->fileName(), QStringLiteral("The table is full."));
            n = count + 1;
            QByteArray bytes = d->record;
            bytes[0] = ' ';
            bytes.append('\x1A');
            d->dbfFile->write(d->dbf.recordOffset(n), bytes);
            // The record reaches the disk before the count that covers it:
            // a power loss between the two must not leave a count past the
            // end of the file.
            if (d->durable())
                d->dbfFile->flush();
            d->dbf.writeRecordCount(d->dbfFile.get(), n);
            d->dbf.recordCount = n;
            if (d->durable())
                d->dbfFile->flush();
        } catch (...) {
            if (d->shared())
                d->dbfFile->unlock(d->scheme.headerOffset, 1);
            throw;
        }
        if (d->shared()) {
            d->lockRecord(n);
            d->dbfFile->unlock(d->scheme.headerOffset, 1);
        }
        d->record[0] = ' ';
        try {
            d->beginIndexWrite();
            for (size_t i = 0; d->cdx && i < d->exprs.size(); ++i)
                d->cdx->insert(int(i), d->exprs[i].key(d->record.constData()), n);
            d->endIndexWrite();
        } catch (...) {
            d->unlockRecord();
            d->state = BrowseState;
            d->positionAt(n, d->record);
            throw;
        }
        d->unlockRecord();
        d->state = BrowseState;
        d->positionAt(n, d->record);
    } else {
        const quint32 n = d->recno;
        bool stale = false;
        try {
            // The index is marked as being changed before the record is:
            // a change of key fields cut short anywhere after the record
            // write leaves an index that the next open sees as stale.  (An
            // append needs no such care: its record count tells.)
            d->beginIndexWrite();
            d->dbfFile->write(d->dbf.recordOffset(n), d->record);
            if (d->durable())
                d->dbfFile->flush();
            for (size_t i = 0; d->cdx && i < d->exprs.size(); ++i) {
                const QByteArray before = d->exprs[i].key(d->original.constData());
                const QByteArray after = d->exprs[i].key(d->record.constData());
                if (before == after)
                    continue;
                if (!d->cdx->remove(int(i), before, n))
                    stale = true;
                d->cdx->insert(int(i), after, n);
            }
            if (stale) {
                // The tag did not hold this record's old key: it does not
                // match the data, so it is rebuilt now.
                d->cdx->commit();
                d->rebuildIndex();
                if (d->shared())
                    d->unlockIndex();
            } else {
                d->endIndexWrite();
            }
        } catch (...) {
            if (d->shared() && d->cdx)
                d->unlockIndex();
            d->unlockRecord();
            d->state = BrowseState;
            throw;
        }
        d->unlockRecord();
        d->state = BrowseState;
    }
    d->unflushed = !d->durable();
    if (d->tag >= 0)
        goTo(d->recno);
}

void XbTable::cancel()
{
    d->requireOpen();
    if (d->state == BrowseState)
        return;
    const State was = d->state;
    d->state = BrowseState;
    d->unlockRecord();
    if (was == InsertState)
        d->record = d->original;
    else if (d->recno)
        d->record = d->readRecord(d->recno);
    d->recordPending = false;
}

static void setDeletedFlag(XbTable::Private *d, char flag)
{
    d->requireBrowse("Deleting or recalling");
    if (d->recno == 0 || (d->eof && d->bof))
        throw usage(d->fileName(), QStringLiteral("There is no current record."));
    d->lockRecord(d->recno);
    try {
        d->record = d->readRecord(d->recno);
        d->recordPending = false;
        d->record[0] = flag;
        d->dbfFile->write(d->dbf.recordOffset(d->recno), &flag, 1);
        if (d->durable())
            d->dbfFile->flush();
    } catch (...) {
        d->unlockRecord();
        throw;
    }
    d->unlockRecord();
    d->unflushed = !d->durable();
}

void XbTable::deleteRecord()
{
    setDeletedFlag(d.get(), '*');
    if (!d->showDeleted) {
        // The record is hidden now: move on as a data set does.
        next();
        if (d->eof) {
            d->eof = false;
            prior();
            if (d->bof) {
                d->emptyPosition();
                d->eof = d->bof = true;
            } else {
                d->eof = true;
            }
        }
    }
}

void XbTable::recall()
{
    setDeletedFlag(d.get(), ' ');
}

// --- field values ------------------------------------------------------------------------

QString XbTable::text(int field, TrimMode trim) const
{
    const XbDbf::Field &f = d->fieldAt(field);
    QString s;
    if (f.def.type == 'C')
        s = Cp1252::toUnicode(d->record.constData() + f.offset, f.def.length);
    else if (f.def.type == 'M')
        s = Cp1252::toUnicode(memo(field));
    else if (f.def.type == 'D')
        s = QString::fromLatin1(d->record.constData() + f.offset, 8);
    else if (f.def.type == 'N' || f.def.type == 'F')
        s = QString::fromLatin1(d->record.constData() + f.offset, f.def.length).trimmed();
    else
        s = value(field).toString();
    if (trim == TrimTrailingBlanks) {
        qsizetype end = s.size();
        while (end > 0 && s.at(end - 1) == QLatin1Char(' '))
            --end;
        s.truncate(end);
    }
    return s;
}

QString XbTable::text(const QString &name, TrimMode trim) const
{
    return text(field(name), trim);
}

QByteArray XbTable::bytes(int field) const
{
    const XbDbf::Field &f = d->fieldAt(field);
    if (f.def.type == 'M')
        return memo(field);
    return d->record.mid(f.offset, f.def.length);
}

qint64 XbTable::integer(int field) const
{
    const XbDbf::Field &f = d->fieldAt(field);
    return XbField::integer(f, d->record.constData());
}

double XbTable::number(int field) const
{
    const XbDbf::Field &f = d->fieldAt(field);
    return XbField::number(f, d->record.constData());
}

QDate XbTable::date(int field) const
{
    const XbDbf::Field &f = d->fieldAt(field);
    return XbField::date(f, d->record.constData());
}

QDateTime XbTable::dateTime(int field) const
{
    const XbDbf::Field &f = d->fieldAt(field);
    QDate day;
    const qint64 ms = XbField::dateTimeMsecs(f, d->record.constData(), &day);
    if (!day.isValid())
        return QDateTime();
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(qBound(qint64(0), ms, qint64(86399999)))));
}

bool XbTable::logical(int field) const
{
    const XbDbf::Field &f = d->fieldAt(field);
    return XbField::logical(f, d->record.constData()) == 1;
}

QVariant XbTable::value(int field) const
{
    const XbDbf::Field &f = d->fieldAt(field);
    const char *rec = d->record.constData();
    switch (f.def.type) {
    case 'C':
        return text(field);
    case 'M':
        return memo(field);
    case 'D': {
        const QDate v = XbField::date(f, rec);
        return v.isValid() ? QVariant(v) : QVariant();
    }
    case 'T': {
        const QDateTime v = dateTime(field);
        return v.isValid() ? QVariant(v) : QVariant();
    }
    case 'L': {
        const int v = XbField::logical(f, rec);
        return v < 0 ? QVariant() : QVariant(v == 1);
    }
    case 'I':
        return QVariant(qint64(XbField::integer(f, rec)));
    case 'N':
    case 'F':
        if (XbField::isBlank(rec + f.offset, f.def.length))
            return QVariant();
        if (f.def.decimals == 0)
            return QVariant(qint64(std::llround(XbField::number(f, rec))));
        return XbField::number(f, rec);
    case 'B':
    case 'Y':
        return XbField::number(f, rec);
    default:
        return QVariant(d->record.mid(f.offset, f.def.length));
    }
}

QVariant XbTable::value(const QString &name) const
{
    return value(field(name));
}

bool XbTable::isNull(int field) const
{
    const XbDbf::Field &f = d->fieldAt(field);
    const char *rec = d->record.constData();
    switch (f.def.type) {
    case 'M':
        return XbField::memoBlock(f, rec, d->dbf.memoIsBinary()) == 0;
    case 'L':
        return XbField::logical(f, rec) < 0;
    case 'I':
    case 'B':
    case 'Y':
        return false;
    case 'T':
        return !dateTime(field).isValid();
    default:
        return XbField::isBlank(rec + f.offset, f.def.length);
    }
}

int XbTable::definedSize(int field) const
{
    return d->fieldAt(field).def.length;
}

qint64 XbTable::memoLength(int field) const
{
    const XbDbf::Field &f = d->fieldAt(field);
    if (f.def.type != 'M')
        throw usage(d->fileName(), QStringLiteral("Field %1 is not a memo field.").arg(f.def.name));
    return d->memo.length(XbField::memoBlock(f, d->record.constData(), d->dbf.memoIsBinary()));
}

QByteArray XbTable::memo(int field) const
{
    const XbDbf::Field &f = d->fieldAt(field);
    if (f.def.type != 'M')
        throw usage(d->fileName(), QStringLiteral("Field %1 is not a memo field.").arg(f.def.name));
    return d->memo.read(XbField::memoBlock(f, d->record.constData(), d->dbf.memoIsBinary()));
}

void XbTable::readMemo(int field, QIODevice *out) const
{
    const XbDbf::Field &f = d->fieldAt(field);
    if (f.def.type != 'M')
        throw usage(d->fileName(), QStringLiteral("Field %1 is not a memo field.").arg(f.def.name));
    d->memo.readTo(XbField::memoBlock(f, d->record.constData(), d->dbf.memoIsBinary()), out);
}

void XbTable::setText(int field, const QString &text)
{
    d->requireEditing();
    const XbDbf::Field &f = d->fieldAt(field);
    switch (f.def.type) {
    case 'C':
        setBytes(field, Cp1252::fromUnicode(text));
        return;
    case 'M':
        setMemo(field, Cp1252::fromUnicode(text));
        return;
    case 'D':
        setDate(field,
                QDate::fromString(text.trimmed(), QStringLiteral("yyyyMMdd")).isValid()
                    ? QDate::fromString(text.trimmed(), QStringLiteral("yyyyMMdd"))
                    : QDate::fromString(text.trimmed(), QStringLiteral("MM/dd/yyyy")));
        return;
    case 'L':
        setLogical(field, QByteArrayView("TtYy").contains(text.trimmed().left(1).toLatin1()));
        return;
    default:
        if (text.trimmed().isEmpty()) {
            clear(field);
            return;
        }
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok)
            throw usage(d->fileName(),
                        QStringLiteral("\"%1\" is not a number for field %2.").arg(text, f.def.name));
        setNumber(field, v);
    }
}

void XbTable::setText(const QString &name, const QString &text)
{
    setText(field(name), text);
}

void XbTable::setBytes(int field, const QByteArray &bytes)
{
    d->requireEditing();
    const XbDbf::Field &f = d->fieldAt(field);
    if (f.def.type == 'M') {
        setMemo(field, bytes);
        return;
    }
    char *p = d->record.data() + f.offset;
    const qsizetype n = qMin<qsizetype>(bytes.size(), f.def.length);
    std::memcpy(p, bytes.constData(), size_t(n));
    if (n < f.def.length)
        std::memset(p + n, f.def.type == 'C' || f.def.type == 'N' || f.def.type == 'F' ? ' ' : '\0',
                    size_t(f.def.length - n));
}

void XbTable::setInteger(int field, qint64 value)
{
    setNumber(field, double(value));
}

void XbTable::setNumber(int field, double value)
{
    d->requireEditing();
    XbField::setNumber(d->fieldAt(field), d->record.data(), value, d->fileName());
}

void XbTable::setDate(int field, const QDate &value)
{
    d->requireEditing();
    const XbDbf::Field &f = d->fieldAt(field);
    if (f.def.type != 'D' && f.def.type != 'T')
        throw usage(d->fileName(), QStringLiteral("Field %1 does not hold dates.").arg(f.def.name));
    XbField::setDate(f, d->record.data(), value);
}

void XbTable::setDateTime(int field, const QDateTime &value)
{
    d->requireEditing();
    const XbDbf::Field &f = d->fieldAt(field);
    if (f.def.type != 'D' && f.def.type != 'T')
        throw usage(d->fileName(), QStringLiteral("Field %1 does not hold dates.").arg(f.def.name));
    XbField::setDateTime(f, d->record.data(), value.date(), value.time().msecsSinceStartOfDay());
}

void XbTable::setLogical(int field, bool value)
{
    d->requireEditing();
    const XbDbf::Field &f = d->fieldAt(field);
    if (f.def.type != 'L')
        throw usage(d->fileName(), QStringLiteral("Field %1 is not a logical field.").arg(f.def.name));
    XbField::setLogical(f, d->record.data(), value);
}

void XbTable::setValue(int field, const QVariant &value)
{
    const XbDbf::Field &f = d->fieldAt(field);
    if (!value.isValid() || value.isNull()) {
        if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray) {
            clear(field);
            return;
        }
    }
    switch (f.def.type) {
    case 'C':
        if (value.typeId() == QMetaType::QByteArray)
            setBytes(field, value.toByteArray());
        else
            setText(field, value.toString());
        return;
    case 'M':
        if (value.typeId() == QMetaType::QByteArray)
            setMemo(field, value.toByteArray());
        else
            setText(field, value.toString());
        return;
    case 'D':
    case 'T':
        if (value.typeId() == QMetaType::QDateTime)
            setDateTime(field, value.toDateTime());
        else if (value.typeId() == QMetaType::QDate)
            setDate(field, value.toDate());
        else
            setText(field, value.toString());
        return;
    case 'L':
        if (value.typeId() == QMetaType::QString)
            setText(field, value.toString());
        else
            setLogical(field, value.toBool());
        return;
    default:
        if (value.typeId() == QMetaType::QString)
            setText(field, value.toString());
        else
            setNumber(field, value.toDouble());
    }
}

void XbTable::setValue(const QString &name, const QVariant &value)
{
    setValue(field(name), value);
}

void XbTable::clear(int field)
{
    d->requireEditing();
    XbField::clear(d->fieldAt(field), d->record.data(), d->dbf.memoIsBinary());
}

XbTable::MemoKind XbTable::memoKind(int field) const
{
    const XbDbf::Field &f = d->fieldAt(field);
    if (f.def.type != 'M')
        throw usage(d->fileName(), QStringLiteral("Field %1 is not a memo field.").arg(f.def.name));
    return d->memo.type(XbField::memoBlock(f, d->record.constData(), d->dbf.memoIsBinary())) == 0 ? BinaryMemo
                                                                                                  : TextMemo;
}

void XbTable::setMemo(int field, const QByteArray &data, MemoKind kind)
{
    d->requireEditing();
    const XbDbf::Field &f = d->fieldAt(field);
    if (f.def.type != 'M')
        throw usage(d->fileName(), QStringLiteral("Field %1 is not a memo field.").arg(f.def.name));
    const quint32 block = d->writeMemoData(data, kind == BinaryMemo ? 0 : 1);
    XbField::setMemoBlock(f, d->record.data(), d->dbf.memoIsBinary(), block);
}

void XbTable::writeMemo(int field, QIODevice *in, qint64 length)
{
    d->requireEditing();
    const XbDbf::Field &f = d->fieldAt(field);
    if (f.def.type != 'M')
        throw usage(d->fileName(), QStringLiteral("Field %1 is not a memo field.").arg(f.def.name));
    quint32 block = 0;
    {
        const MemoWriteLock lock(d.get());
        block = d->memo.append(in, length, 1);
    }
    XbField::setMemoBlock(f, d->record.data(), d->dbf.memoIsBinary(), block);
}

// --- whole-table operations -------------------------------------------------------------

QList<XbFieldDef> XbTable::parseFieldList(const QString &text)
{
    QList<XbFieldDef> list;
    const QStringList entries = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(QLatin1Char(','));
        if (parts.size() < 2 || parts.at(0).trimmed().isEmpty())
            throw usage(QString(),
                        QStringLiteral("The field entry \"%1\" is not \"name,type,width\".").arg(entry));
        XbFieldDef f;
        f.name = parts.at(0).trimmed();
        const QString type = parts.at(1).trimmed().toLower();
        static const QList<std::pair<QStringList, char>> types = {
            {{QStringLiteral("c"), QStringLiteral("character"), QStringLiteral("char")}, 'C'},
            {{QStringLiteral("n"), QStringLiteral("numeric")}, 'N'},
            {{QStringLiteral("f"), QStringLiteral("float")}, 'F'},
            {{QStringLiteral("d"), QStringLiteral("date")}, 'D'},
            {{QStringLiteral("l"), QStringLiteral("logical")}, 'L'},
            {{QStringLiteral("m"), QStringLiteral("memo")}, 'M'},
            {{QStringLiteral("i"), QStringLiteral("integer")}, 'I'},
            {{QStringLiteral("b"), QStringLiteral("double")}, 'B'},
            {{QStringLiteral("y"), QStringLiteral("currency")}, 'Y'},
            {{QStringLiteral("t"), QStringLiteral("datetime"), QStringLiteral("timestamp")}, 'T'},
        };
        f.type = 0;
        for (const auto &[names, letter] : types)
            if (names.contains(type))
                f.type = letter;
        if (!f.type)
            throw usage(QString(), QStringLiteral("The field type \"%1\" is not known.").arg(parts.at(1)));
        bool ok = true;
        f.length = parts.size() > 2 ? parts.at(2).trimmed().toInt(&ok) : 0;
        if (!ok)
            throw usage(QString(), QStringLiteral("The width in \"%1\" is not a number.").arg(entry));
        f.decimals = parts.size() > 3 ? parts.at(3).trimmed().toInt(&ok) : 0;
        if (!ok)
            throw usage(QString(), QStringLiteral("The decimals in \"%1\" are not a number.").arg(entry));
        list.append(f);
    }
    return list;
}

void XbTable::create(const QString &path, const QList<XbFieldDef> &fields, const QList<XbTagDef> &tags,
                     Format format, XbFileSystem *fileSystem)
{
    quint8 version = 0;
    switch (format) {
    case AutomaticFormat:
        version = XbDbf::versionFor(fields);
        break;
    case DBaseFormat:
        version = 0x03;
        for (const XbFieldDef &f : fields)
            if (f.type == 'M' || f.type == 'm')
                version = 0x83;
        break;
    case FoxProFormat:
        version = 0xF5;
        break;
    case VisualFoxProFormat:
        version = 0x30;
        break;
    }
    createWithVersion(path, version, fields, tags, fileSystem);
}

void XbTable::createWithVersion(const QString &path, quint8 version, const QList<XbFieldDef> &fieldsIn,
                                const QList<XbTagDef> &tags, XbFileSystem *fileSystem)
{
    XbFileSystem *fs = fileSystem ? fileSystem : XbFileSystem::system();
    const bool vfp = XbDbf::isVisualFoxPro(version);
    QList<XbFieldDef> fields;
    QSet<QString> names;
    bool hasMemo = false;
    int recordLength = 1;
    for (const XbFieldDef &in : fieldsIn) {
        XbFieldDef f = normalized(in, vfp);
        static const QByteArrayView allowed("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
        bool nameOk = !f.name.isEmpty() && f.name.size() <= 10 && f.name.at(0).isLetter();
        for (const QChar c : f.name)
            nameOk = nameOk && c.unicode() < 128 && allowed.contains(char(c.unicode()));
        if (!nameOk)
            throw usage(
                path,
                QStringLiteral("\"%1\" is not a field name (1 to 10 letters, digits or _).").arg(in.name));
        if (names.contains(f.name))
            throw usage(path, QStringLiteral("The field %1 is defined twice.").arg(f.name));
        names.insert(f.name);
        if (!QByteArrayView("CNFDLMIBYT").contains(f.type))
            throw usage(path,
                        QStringLiteral("Field %1 has the unknown type '%2'.").arg(f.name, QChar(f.type)));
        if ((f.type == 'C' && (f.length < 1 || f.length > 254))
            || ((f.type == 'N' || f.type == 'F')
                && (f.length < 1 || f.length > 20 || f.decimals < 0
                    || (f.decimals > 0 && f.decimals > f.length - 2))))
            throw usage(path,
                        QStringLiteral("Field %1 has an impossible size %2.%3.")
                            .arg(f.name)
                            .arg(f.length)
                            .arg(f.decimals));
        hasMemo = hasMemo || f.type == 'M';
        recordLength += f.length;
        fields.append(f);
    }
    if (fields.isEmpty())
        throw usage(path, QStringLiteral("A table needs at least one field."));
    if (recordLength > 65500)
        throw usage(path, QStringLiteral("The record is too long (%1 bytes).").arg(recordLength));
    if (hasMemo && version == 0x03)
        version = 0xF5;
    quint8 flags = 0;
    if (!tags.isEmpty())
        flags |= 0x01;
    if (hasMemo && vfp)
        flags |= 0x02;

    // Check every tag before any file is written.
    XbDbf dbf;
    dbf.version = version;
    int offset = 1;
    for (const XbFieldDef &f : fields) {
        XbDbf::Field field;
        field.def = f;
        field.offset = offset;
        offset += f.length;
        dbf.fields.append(field);
    }
    std::vector<XbCdx::TagBuild> builds;
    QSet<QString> tagNames;
    for (const XbTagDef &t : tags) {
        const QString name = t.name.toUpper();
        if (name.isEmpty() || name.size() > 10 || tagNames.contains(name))
            throw usage(path,
                        QStringLiteral("The tag name \"%1\" is empty, too long or used twice.").arg(t.name));
        tagNames.insert(name);
        const QString expression = storedExpression(t, dbf.fields);
        XbExpression e = XbExpression::parse(expression, dbf.fields);
        XbCdx::TagBuild b;
        b.tag.name = name;
        b.tag.expression = expression;
        b.tag.descending = t.descending;
        b.tag.options = quint8(0x60 | (t.unique ? 0x01 : 0));
        b.tag.keyLength = e.keyLength();
        b.tag.trail =
            e.resultType() == XbExpression::CharacterResult || e.resultType() == XbExpression::LogicalResult
            ? ' '
            : '\0';
        builds.push_back(std::move(b));
    }

    QByteArray header = XbDbf::makeHeader(version, fields, flags);
    header.append('\x1A');
    {
        auto file = fs->open(path, XbFileSystem::CreateNew, XbFileSystem::ExclusiveAccess);
        file->write(0, header);
        file->flush();
    }
    const bool dbt = version == 0x83;
    const QString memoPath = sibling(fs, path, dbt ? QStringLiteral("dbt") : QStringLiteral("fpt"));
    const QString cdxPath = sibling(fs, path, QStringLiteral("cdx"));
    if (hasMemo) {
        auto file = fs->open(memoPath, XbFileSystem::CreateNew, XbFileSystem::ExclusiveAccess);
        XbMemo::create(file.get(), dbt ? XbMemo::DbtKind : XbMemo::FptKind);
        file->flush();
    }
    if (!builds.empty()) {
        auto file = fs->open(cdxPath, XbFileSystem::CreateNew, XbFileSystem::ExclusiveAccess);
        XbCdx::build(file.get(), builds);
        XbCdx::clearMark(file.get());
        file->flush();
    } else if (fs->exists(cdxPath)) {
        fs->remove(cdxPath);
    }
    fs->flushFolder(QFileInfo(path).absolutePath());
}

void XbTable::copyStructure(const QString &path) const
{
    d->requireOpen();
    createWithVersion(path, d->dbf.version, d->dbf.fieldDefs(), {}, d->fs);
}

void XbTable::zap()
{
    d->requireBrowse("Emptying the table");
    if (!d->exclusive)
        throw usage(d->fileName(), QStringLiteral("Only a table opened exclusively can be emptied."));
    if (d->cdx)
        d->cdx->beginChange(true);
    d->dbf.writeRecordCount(d->dbfFile.get(), 0);
    d->dbf.recordCount = 0;
    d->dbfFile->flush();
    d->dbfFile->truncate(d->dbf.headerLength);
    d->dbfFile->write(d->dbf.headerLength, "\x1A", 1);
    if (d->memoFile) {
        const quint32 blockSize = d->memo.blockSize();
        XbMemo::create(d->memoFile.get(), d->memo.kind(), blockSize);
        d->memo.open(d->memoFile.get(), d->memo.kind());
    }
    if (d->cdx)
        d->rebuildIndex();
    d->flushFiles();
    first();
}

void XbTable::reindex()
{
    d->requireBrowse("Reindexing");
    if (!d->cdx)
        return;
    if (d->shared())
        d->lockIndex(XbFile::ExclusiveLock);
    try {
        d->rebuildIndex();
    } catch (...) {
        if (d->shared())
            d->unlockIndex();
        throw;
    }
    if (d->shared())
        d->unlockIndex();
    d->cursor = XbCdx::Cursor();
    if (d->recno && !d->eof && !d->bof)
        goTo(d->recno);
}

void XbTable::flush()
{
    d->requireOpen();
    d->flushFiles();
}

namespace {

// Copies the records of an open table into new files (".pck" data and
// ".fpk" memo), keeping deleted ones or not, with extra blank fields at the
// end; then swaps them in.  The swap's commit point is the removal of the old
// data file: before it the old table is whole, after it recoverPack() finishes
// the renames.
void rewriteTable(XbFileSystem *fs, XbTable::Private *d, const QList<XbFieldDef> &added, bool keepDeleted)
{
    const QString data = d->dataPath();
    const QString base = stripExtension(data);
    const QString pck = base + QLatin1String(".pck");
    const QString fpk = base + QLatin1String(".fpk");
    QList<XbFieldDef> fields = d->dbf.fieldDefs();
    const bool vfp = XbDbf::isVisualFoxPro(d->dbf.version);
    for (const XbFieldDef &f : added)
        fields.append(normalized(f, vfp));
    bool memoAfter = false;
    for (const XbFieldDef &f : fields)
        memoAfter = memoAfter || f.type == 'M';
    quint8 version = d->dbf.version;
    if (memoAfter && version == 0x03)
        version = 0xF5;
    quint8 flags = quint8(d->dbf.tableFlags & ~0x02);
    if (memoAfter && vfp)
        flags |= 0x02;

    XbDbf target;
    {
        QByteArray header = XbDbf::makeHeader(version, fields, flags);
        auto out = fs->open(pck, XbFileSystem::CreateNew, XbFileSystem::ExclusiveAccess);
        out->write(0, header);
        out->flush();
        out.reset();
        auto reread = fs->open(pck, XbFileSystem::ReadWrite, XbFileSystem::ExclusiveAccess);
        target.read(reread.get());
    }
    auto out = fs->open(pck, XbFileSystem::ReadWrite, XbFileSystem::ExclusiveAccess);
    std::unique_ptr<XbFile> memoOut;
    std::optional<XbMemoBulkWriter> newMemo;
    const bool dbt = version == 0x83;
    if (memoAfter) {
        const XbMemo::Kind kind = dbt ? XbMemo::DbtKind : XbMemo::FptKind;
        const quint32 blockSize = d->memoFile ? d->memo.blockSize() : 64;
        memoOut = fs->open(fpk, XbFileSystem::CreateNew, XbFileSystem::ExclusiveAccess);
        XbMemo::create(memoOut.get(), kind, blockSize);
        newMemo.emplace(memoOut.get(), kind, blockSize);
    }
    const quint32 count = d->freshCount();
    quint32 written = 0;
    quint32 batchFirst = 1;
    QByteArray batch;
    QByteArray chunk;
    quint32 chunkFirst = 0;
    const QByteArray blank = target.blankRecord();
    for (quint32 n = 1; n <= count; ++n) {
        if (n == 1 || n >= chunkFirst + ChunkRecords) {
            chunkFirst = n;
            const qint64 bytes = qint64(qMin<quint32>(ChunkRecords, count - n + 1)) * d->dbf.recordLength;
            chunk = d->dbfFile->readAll(d->dbf.recordOffset(n), bytes);
            if (chunk.size() != bytes)
                throw CorvaneError(CorvaneError::FormatError, d->fileName(),
                                   QStringLiteral("The table is truncated."));
        }
        const QByteArray rec = QByteArray::fromRawData(
            chunk.constData() + qint64(n - chunkFirst) * d->dbf.recordLength, d->dbf.recordLength);
        if (!keepDeleted && rec.at(0) == '*')
            continue;
        QByteArray copy = blank;
        copy[0] = rec.at(0);
        for (int i = 0; i < d->dbf.fields.size(); ++i) {
            const XbDbf::Field &from = d->dbf.fields.at(i);
            const XbDbf::Field &to = target.fields.at(i);
            if (from.def.type == 'M') {
                const quint32 block = XbField::memoBlock(from, rec.constData(), d->dbf.memoIsBinary());
                quint32 newBlock = 0;
                if (block) {
                    quint32 type = 1;
                    const QByteArray memo = d->memo.read(block, &type);
                    newBlock = newMemo->append(memo, type);
                }
                XbField::setMemoBlock(to, copy.data(), target.memoIsBinary(), newBlock);
            } else {
                std::memcpy(copy.data() + to.offset, rec.constData() + from.offset, size_t(from.def.length));
            }
        }
        if (batch.isEmpty())
            batchFirst = written + 1;
        batch.append(copy);
        ++written;
        if (batch.size() > (1 << 20)) {
            out->write(target.recordOffset(batchFirst), batch);
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        out->write(target.recordOffset(batchFirst), batch);
    out->write(target.recordOffset(written + 1), "\x1A", 1);
    target.writeRecordCount(out.get(), written);
    out->flush();
    out.reset();
    if (memoOut) {
        newMemo->finish();
        memoOut->flush();
        memoOut.reset();
    }
    const QString folder = QFileInfo(data).absolutePath();
    fs->flushFolder(folder);

    // The old index is marked stale before the swap, so a table that ends up
    // with the new data always gets its tags rebuilt.
    if (d->cdx) {
        d->cdx->beginChange(true);
    }
    const QString memoPath = d->memoFile ? d->memoFile->fileName() : sibling(fs, data, QStringLiteral("fpt"));
    d->cdx.reset();
    d->cdxFile.reset();
    d->memoFile.reset();
    d->dbfFile.reset();
    fs->remove(data);
    fs->flushFolder(folder);
    if (memoAfter)
        fs->rename(fpk, memoPath);
    fs->rename(pck, data);
    fs->flushFolder(folder);
}

} // namespace

void XbTable::pack()
{
    d->requireBrowse("Packing");
    if (!d->exclusive)
        throw usage(d->fileName(), QStringLiteral("Only a table opened exclusively can be packed."));
    if (d->cdx)
        d->requireMaintainable();
    const QString tag = indexTag();
    rewriteTable(d->fs, d.get(), {}, false);
    d->closeFiles();
    open();
    if (!tag.isEmpty())
        setIndexTag(tag);
    first();
}

void XbTable::restructure(const QString &addedFields)
{
    restructure(parseFieldList(addedFields));
}

void XbTable::restructure(const QList<XbFieldDef> &addedFields)
{
    if (isOpen())
        throw usage(d->fileName(), QStringLiteral("A table is restructured while it is closed."));
    const bool wasExclusive = d->exclusive;
    d->exclusive = true;
    try {
        open();
        for (const XbFieldDef &f : addedFields)
            if (fieldIndex(f.name) >= 0)
                throw usage(d->fileName(), QStringLiteral("The table already has a field %1.").arg(f.name));
        rewriteTable(d->fs, d.get(), addedFields, true);
        d->closeFiles();
        open();
        close();
    } catch (...) {
        close();
        d->exclusive = wasExclusive;
        throw;
    }
    d->exclusive = wasExclusive;
}

QStringList XbTable::Private::verifyOnce(int limit)
{
    QStringList problems;
    auto add = [&](const QString &p) {
        if (problems.size() < limit)
            problems.append(p);
    };
    // The count, the records and the tags are read under one hold of the
    // index lock, so no program sharing the table changes the index between
    // them.  Records may still be written meanwhile (a writer changes the
    // data first and the index after); check() tells such a moment from
    // damage by looking again.
    std::optional<IndexReadLock> lock;
    if (cdx)
        lock.emplace(this);
    const quint32 count = freshCount();
    // Records: flags and memo references.
    std::vector<std::vector<std::pair<QByteArray, quint32>>> expected(cdx ? size_t(cdx->tags().size()) : 0);
    for (quint32 n = 1; n <= count && problems.size() < limit; ++n) {
        QByteArray rec;
        try {
            rec = readRecord(n);
        } catch (const CorvaneError &e) {
            add(e.message());
            break;
        }
        if (rec.at(0) != ' ' && rec.at(0) != '*')
            add(QStringLiteral("record %1: deleted flag is 0x%2")
                    .arg(n)
                    .arg(uchar(rec.at(0)), 2, 16, QLatin1Char('0')));
        for (const XbDbf::Field &f : dbf.fields) {
            if (f.def.type != 'M')
                continue;
            const quint32 block = XbField::memoBlock(f, rec.constData(), dbf.memoIsBinary());
            try {
                memo.length(block);
            } catch (const CorvaneError &e) {
                add(QStringLiteral("record %1 field %2: %3").arg(n).arg(f.def.name, e.message()));
            }
        }
        for (size_t t = 0; t < expected.size(); ++t)
            if (exprs[t].isValid())
                expected[t].emplace_back(exprs[t].key(rec.constData()), n);
    }
    if (!cdx)
        return problems;
    {
        if (cdx->isMarkedChanging() && !cdx->isChanging())
            add(QStringLiteral("the index is marked as being changed"));
        for (int t = 0; t < cdx->tags().size() && problems.size() < limit; ++t) {
            const XbCdx::Tag &tag = cdx->tags().at(t);
            cdx->verifyTag(t, &problems, limit);
            if (!exprs[size_t(t)].isValid())
                continue;
            auto &want = expected[size_t(t)];
            std::sort(want.begin(), want.end(), [&](const auto &a, const auto &b) {
                const int c = std::memcmp(a.first.constData(), b.first.constData(), size_t(tag.keyLength));
                return c < 0 || (c == 0 && a.second < b.second);
            });
            if (tag.options & 0x01) {
                auto end = std::unique(want.begin(), want.end(),
                                       [](const auto &a, const auto &b) { return a.first == b.first; });
                want.erase(end, want.end());
            }
            size_t i = 0;
            XbCdx::Cursor c;
            try {
                c = cdx->first(t);
            } catch (const CorvaneError &e) {
                add(QStringLiteral("tag %1: %2").arg(tag.name, e.message()));
                continue;
            }
            for (; c.isValid() && problems.size() < limit; ++i) {
                if (i >= want.size()) {
                    add(QStringLiteral("tag %1: key for record %2 that the table does not have")
                            .arg(tag.name)
                            .arg(c.recno));
                    break;
                }
                if (c.recno != want[i].second || c.key != want[i].first) {
                    add(QStringLiteral("tag %1: position %2 holds record %3, the data says record %4")
                            .arg(tag.name)
                            .arg(i + 1)
                            .arg(c.recno)
                            .arg(want[i].second));
                    break;
                }
                try {
                    c = cdx->next(c);
                } catch (const CorvaneError &e) {
                    add(QStringLiteral("tag %1: %2").arg(tag.name, e.message()));
                    break;
                }
            }
            if (problems.size() < limit && i < want.size() && !c.isValid())
                add(QStringLiteral("tag %1: %2 keys missing").arg(tag.name).arg(want.size() - i));
        }
    }
    return problems;
}

XbTable::Private::WriteMark XbTable::Private::writeMark()
{
    return {freshCount(), dbfFile->size(), cdxFile ? cdxFile->size() : 0};
}

XbTable::VerifyResult XbTable::check(QStringList *problems, int limit)
{
    d->requireBrowse("Checking");
    // A table another program is writing can disagree with its index for a
    // moment.  A finding counts as damage only when it stays the same while
    // the table does not change; one that keeps moving means the table is
    // being written and nothing can be judged.
    constexpr int Attempts = 6;
    constexpr int PauseMs = 100;
    QStringList previous;
    Private::WriteMark before;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (attempt > 0)
            d->fs->pause(PauseMs);
        before = d->writeMark();
        QStringList found = d->verifyOnce(limit);
        if (found.isEmpty()) {
            *problems = {};
            return TableSound;
        }
        if (d->exclusive || (attempt > 0 && found == previous && d->writeMark() == before)) {
            *problems = found;
            return TableDamaged;
        }
        previous = found;
    }
    *problems = previous;
    return TableBeingWritten;
}

QStringList XbTable::verify(int limit)
{
    QStringList problems;
    if (check(&problems, limit) == TableBeingWritten)
        return {QStringLiteral("%1: the table was being written by another program throughout the check; "
                               "nothing was judged")
                    .arg(QFileInfo(d->fileName()).fileName())};
    return problems;
}
