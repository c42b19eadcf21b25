/*
 * Implements the XbTable cursor over a DBF file, its memo file and its structural CDX index, with
 * all state held in XbTable::Private. open() recovers an interrupted pack, opens the files with
 * one share mode, compiles each tag's expression and checks the index against the data. The table
 * moves through Closed, Browse, Edit and Insert: walking, look-ups and tag changes need Browse,
 * setters need Edit or Insert, and post() writes the record, the header count and the keys.
 * Byte-range locks are taken only when the table is shared.
 */
#include "XbTable.h"
#include "XbTable_p.h"

#include "Cp1252.h"
#include "XbCodec.h"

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
    The whole-table operations (create, copy structure, zap, reindex, pack,
    restructure, verify) are in XbTableFile.cpp.
*/

namespace XbTableInternal {

// Drops the last suffix and its dot: "data/Sales.DBF" gives "data/Sales"; a name without a suffix
// comes back unchanged.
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
    // When no file matches under any case, the lower-case name is returned, so a file created from
    // it gets the name other engines derive.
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
    // Nothing is renamed on a shared open, when the found name already is the wanted one, or when
    // no file exists to rename.
    if (!mayRename || found == wanted || !fs->exists(found))
        return found;
    try {
        fs->rename(found, wanted);
        fs->flushFolder(QFileInfo(wanted).absolutePath());
        return wanted;
    } catch (const CorvaneError &) {
        // A failed rename leaves the companion under the name it was found by.
        return found;
    }
}

CorvaneError usage(const QString &file, const QString &message)
{
    return CorvaneError(CorvaneError::UsageError, file, message);
}

XbFieldDef normalized(XbFieldDef f, bool vfp)
{
    // Names and type letters are upper-cased, and fixed-width types get their width forced,
    // whatever the caller gave. An 'M' field is 4 bytes in a Visual FoxPro table and 10 otherwise.
    // 'B', 'Y' and 'T' keep their decimals.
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
    // Only text results are wrapped, and an expression already starting with UPPER( is kept as
    // given: "name" becomes "UPPER(name)", "upper(name)" stays.
    if (e.resultType() != XbExpression::CharacterResult
        || def.expression.trimmed().startsWith(QLatin1String("UPPER("), Qt::CaseInsensitive))
        return def.expression;
    return QStringLiteral("UPPER(%1)").arg(def.expression.trimmed());
}

XbCdx::TagBuild tagBuildFor(const XbTagDef &def, const QList<XbDbf::Field> &fields, XbExpression *expression)
{
    const QString stored = storedExpression(def, fields);
    *expression = XbExpression::parse(stored, fields);
    XbCdx::TagBuild b;
    b.tag.name = def.name.toUpper();
    b.tag.expression = stored;
    b.tag.descending = def.descending;
    // Bit 0x01 of the options marks a unique tag; tagDefs() and checkIndex() read it back.
    b.tag.options = quint8(0x60 | (def.unique ? 0x01 : 0));
    b.tag.keyLength = expression->keyLength();
    const XbExpression::ResultType type = expression->resultType();
    // Keys are padded with blanks for character and logical results and with zero bytes otherwise,
    // the same trail compileTags() sets on opening.
    b.tag.trail = type == XbExpression::CharacterResult || type == XbExpression::LogicalResult ? ' ' : '\0';
    return b;
}

} // namespace XbTableInternal

using namespace XbTableInternal;

// --- 1. paths, opening and closing ---------------------------------------

void XbTable::Private::recoverPack()
{
    // A pack or restructure that stopped after removing the old data file
    // left the complete new one under ".pck" and maybe the new memo file
    // under ".fpk"; both are given their names.
    const QString data = dataPath();
    // With the data file in place there is nothing to recover.
    if (fs->exists(data))
        return;
    const QString pck = stripExtension(data) + QLatin1String(".pck");
    if (!fs->exists(pck))
        return;
    const QString fpk = stripExtension(data) + QLatin1String(".fpk");
    // The memo file is renamed before the data file. Once the data file exists this recovery no
    // longer runs, so a stop between the two renames must not leave the memo under ".fpk".
    if (fs->exists(fpk))
        fs->rename(fpk, sibling(fs, data, QStringLiteral("fpt")));
    fs->rename(pck, data);
    fs->flushFolder(QFileInfo(data).absolutePath());
}

void XbTable::Private::openFiles()
{
    // All files are opened with the same share mode, and that mode later decides whether
    // byte-range locks are taken.
    const XbFileSystem::ShareMode share =
        exclusive ? XbFileSystem::ExclusiveAccess : XbFileSystem::SharedAccess;
    const QString data = dataPath();
    dbfFile = fs->open(data, XbFileSystem::ReadWrite, share);
    dbf.read(dbfFile.get());
    if (exclusive)
        cutUncountedRecords();
    if (dbf.hasMemo()) {
        // Version bytes 0x83 and 0x8B select a DBT memo file; any other version with memo fields
        // uses FPT.
        const bool dbt = dbf.version == 0x83 || dbf.version == 0x8B;
        const QString memoPath =
            canonicalSibling(fs, data, dbt ? QStringLiteral("dbt") : QStringLiteral("fpt"), exclusive);
        // A missing memo file is an error, not created afresh, since records may point at its
        // blocks.
        if (!fs->exists(memoPath))
            throw CorvaneError(CorvaneError::NotFoundError, memoPath,
                               QStringLiteral("The memo file of the table is missing."));
        memoFile = fs->open(memoPath, XbFileSystem::ReadWrite, share);
        memo.open(memoFile.get(), dbt ? XbMemo::DbtKind : XbMemo::FptKind);
    }
    // The lock scheme depends on the header's lengths and flags, so it is set after dbf.read().
    scheme = XbLocking::schemeFor(dbf);
    const QString cdxPath = canonicalSibling(fs, data, QStringLiteral("cdx"), exclusive);
    // A table without a CDX file simply has no tags.
    if (fs->exists(cdxPath)) {
        cdxFile = fs->open(cdxPath, XbFileSystem::ReadWrite, share);
        cdx = std::make_unique<XbCdx>();
        // On a shared table the index pages are read under the shared index lock, which is
        // released on every path out.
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
    // end is where a record after the last counted one would start, and a file one byte longer
    // holds only the end mark and is left alone. With 10 counted records, everything from record
    // 11's offset on is cut and a fresh 0x1A is written there.
    const qint64 end = dbf.recordOffset(dbf.recordCount + 1);
    if (dbfFile->size() <= end + 1)
        return;
    dbfFile->truncate(end);
    dbfFile->write(end, "\x1A", 1);
    dbfFile->flush();
}

void XbTable::Private::compileTags()
{
    // exprs and exprErrors stay parallel to cdx->tags(): entry i belongs to tag i, with an empty
    // error for a usable tag.
    exprs.clear();
    exprErrors.clear();
    for (int i = 0; i < cdx->tags().size(); ++i) {
        const XbCdx::Tag &t = cdx->tags().at(i);
        XbExpression e;
        QString error;
        try {
            e = XbExpression::parse(t.expression, dbf.fields);
            // A tag whose stored key length disagrees with what its expression gives is not used
            // for writing or searching.
            if (e.keyLength() != t.keyLength)
                error = QStringLiteral("its key length %1 does not match the expression (%2)")
                            .arg(t.keyLength)
                            .arg(e.keyLength());
        } catch (const CorvaneError &err) {
            error = err.message();
        }
        if (!t.forExpression.isEmpty())
            error = QStringLiteral("tags with a FOR condition are read only");
        // Unusable tags get an empty expression, which isValid() reports and requireMaintainable()
        // turns into a refusal of any change.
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
        // An unusable tag with an 8-byte key whose expression mentions DATE still gets the zero
        // trail that a date-result tag gets above.
        if (!error.isEmpty() && t.keyLength == 8
            && t.expression.contains(QLatin1String("DATE"), Qt::CaseInsensitive))
            cdx->setTrail(i, '\0');
    }
}

void XbTable::Private::closeFiles()
{
    // The index object is released before the file it was opened on, and every position field is
    // reset, so a later open() starts fresh.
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
    // The CDX lock byte is retried for up to DefaultWait (5000 ms) before a LockError is thrown.
    if (!XbLocking::lock(cdxFile.get(), XbLocking::FileLockOffset, 1, mode, XbLocking::DefaultWait))
        throw CorvaneError(CorvaneError::LockError, cdxFile->fileName(),
                           QStringLiteral("The index is locked by another program."));
}

void XbTable::Private::unlockIndex()
{
    cdxFile->unlock(XbLocking::FileLockOffset, 1);
}

void XbTable::Private::requireMaintainable() const
{
    // One unusable tag blocks every index change; otherwise the other tags would move on while it
    // fell behind the data.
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
    // Up to five checks, 50 ms apart. On a shared table a key-count mismatch is trusted only when
    // two write marks in a row agree.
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
                    // Unusable tags and unique tags are not counted; a unique tag may hold fewer
                    // keys than the table has records.
                    if (!exprs[size_t(i)].isValid() || (t.options & 0x01))
                        continue;
                    countsDiffer = cdx->keyCount(i) != mark.count;
                }
            } catch (const CorvaneError &) {
                damaged = true; // damaged pages: rebuilt from the data below
            }
            // An exclusive table is settled at once. On a shared one, attempt 0 with differing
            // counts stores its mark and retries; if attempt 1 sees the same mark the index is
            // rebuilt, and if the mark moved the wait goes on. After five moving marks the index
            // is left as it is.
            const bool settled = !shared() || (attempt > 0 && mark == previous);
            if (damaged || (countsDiffer && settled))
                rebuildIndex();
            if (shared())
                unlockIndex();
            // The loop ends after a rebuild for damage, when the counts agree, or once the table
            // was found settled.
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
    // Refuses before anything is built when any tag cannot be computed.
    requireMaintainable();
    std::vector<XbCdx::TagBuild> builds;
    std::vector<XbExpression> extraExprs;
    for (int i = 0; i < cdx->tags().size(); ++i) {
        // Existing tags are rebuilt from their stored definitions and the extra tags follow them.
        // So builds[k] is tag k for k below exprs.size(), and the rest line up with extraExprs.
        XbCdx::TagBuild b;
        b.tag = cdx->tags().at(i);
        builds.push_back(std::move(b));
    }
    for (const XbTagDef &def : extra) {
        XbExpression e;
        builds.push_back(tagBuildFor(def, dbf.fields, &e));
        extraExprs.push_back(std::move(e));
    }
    // Every counted record gets a key in every tag, deleted ones included; visibility is decided
    // while walking, not here.
    const quint32 count = freshCount();
    for (auto &b : builds)
        b.reserve(count);
    for (quint32 start = 1; start <= count; start += ChunkRecords) {
        // The last chunk holds what is left: with 1000 records per chunk and 2500 records, the
        // reads hold 1000, 1000 and 500.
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
    // The new pages are flushed before clearMark(), and the cleared mark is flushed only when
    // durable. A stop before the mark is cleared leaves an index marked as changing, which the
    // next open rebuilds.
    XbCdx::build(cdxFile.get(), builds);
    cdxFile->flush();
    XbCdx::clearMark(cdxFile.get());
    if (durable())
        cdxFile->flush();
    // The index is reopened and recompiled, so cdx, exprs and exprErrors describe the tags just
    // written, extra ones included.
    cdx->open(cdxFile.get());
    compileTags();
}

void XbTable::Private::beginIndexWrite()
{
    if (!cdx)
        return;
    requireMaintainable();
    // A shared table takes the exclusive index lock and picks up pages other programs changed
    // before changing any. The lock stays held until endIndexWrite() or an error path releases it.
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
        // The index is marked as being changed; a failure here gives the lock back at once.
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
    // A durable table commits and flushes its pages, then ends the change. A shared one that is
    // not durable commits and ends the change without a flush. On a shared table the index lock is
    // released on both the normal and the failing path.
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
    // Only a shared table rereads the header's count, since other programs may have appended; an
    // exclusive table uses the cached count.
    if (shared())
        dbf.recordCount = dbf.readRecordCount(dbfFile.get());
    return dbf.recordCount;
}

QByteArray XbTable::Private::readRecord(quint32 n)
{
    // The cached count is tried first, and the header is reread only for a number past it. On a
    // shared table with 10 cached records, record 11 appended by another program is found after
    // the reread.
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
    // Keys are compared over the shorter length, so low and high act as prefixes: with low "AB"
    // and high "AD", the key "ADZ" is in range and "AE" is not.
    const int lowLen = int(qMin(low.size(), key.size()));
    if (std::memcmp(key.constData(), low.constData(), size_t(lowLen)) < 0)
        return false;
    const int highLen = int(qMin(high.size(), key.size()));
    return std::memcmp(key.constData(), high.constData(), size_t(highLen)) <= 0;
}

XbCdx::Cursor XbTable::Private::logicalFirst()
{
    // In an ascending tag the walk starts at lowerBound(low). In a descending one it starts at the
    // entry before upperBound(high), or at the tag's last entry when upperBound finds nothing.
    if (ascending())
        return ranged ? cdx->lowerBound(tag, low) : cdx->first(tag);
    if (!ranged)
        return cdx->last(tag);
    const XbCdx::Cursor after = cdx->upperBound(tag, high);
    return after.isValid() ? cdx->prior(after) : cdx->last(tag);
}

XbCdx::Cursor XbTable::Private::logicalLast()
{
    // The mirror of logicalFirst(): the logical last entry of a descending tag is found where an
    // ascending tag's first one is.
    if (!ascending())
        return ranged ? cdx->lowerBound(tag, low) : cdx->first(tag);
    if (!ranged)
        return cdx->last(tag);
    const XbCdx::Cursor after = cdx->upperBound(tag, high);
    return after.isValid() ? cdx->prior(after) : cdx->last(tag);
}

XbCdx::Cursor XbTable::Private::step(const XbCdx::Cursor &c, bool forward)
{
    // Forward means next() in an ascending tag and prior() in a descending one.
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
    // The record's bytes are left unread; loadPending() fetches them when a field or the deleted
    // flag is asked for.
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
    // A blank record lets field reads on an empty position return blank values instead of failing.
    record = dbf.blankRecord();
    cursor = XbCdx::Cursor();
}

// Moves from c in the walking direction to the first visible record in the
// range; false when there is none (the position is then unchanged).
bool XbTable::Private::settle(XbCdx::Cursor c, bool forward)
{
    for (quint64 guard = 0; c.isValid(); ++guard) {
        // More steps than records plus two means the tag holds extra keys. The cached count is
        // checked first, so the header is reread only once that count is exceeded.
        if (guard > quint64(dbf.recordCount) + 2 && guard > quint64(freshCount()) + 2)
            throw CorvaneError(CorvaneError::FormatError, cdxFile->fileName(),
                               QStringLiteral("Tag %1 holds more keys than the table has records.")
                                   .arg(cdx->tags().at(tag).name));
        // Keys come in order, so the first key outside the range ends the walk.
        if (!inRange(c.key))
            return false;
        // Entries for record 0, or for records past the count such as another program's append not
        // yet counted, are stepped over.
        if (c.recno >= 1 && (c.recno <= dbf.recordCount || c.recno <= freshCount())) {
            // With deleted records shown, the first counted record is taken without being read.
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
    // A start of 0 or past the count makes no move; last() on an empty table passes 0.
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
    // Record n's lock byte comes from the table's scheme, and the number is remembered so
    // unlockRecord() knows what to release.
    if (!XbLocking::lock(dbfFile.get(), scheme.recordOffset(n), 1, XbFile::ExclusiveLock,
                         XbLocking::DefaultWait))
        throw CorvaneError(CorvaneError::LockError, fileName(),
                           QStringLiteral("Record %1 is locked by another program.").arg(n));
    lockedRecord = n;
}

void XbTable::Private::unlockRecord()
{
    // dbfFile may already be gone; the remembered number is cleared either way.
    if (lockedRecord && dbfFile)
        dbfFile->unlock(scheme.recordOffset(lockedRecord), 1);
    lockedRecord = 0;
}

void XbTable::Private::flushFiles()
{
    // The memo file is flushed first, then the data file, then the index: blocks reach the disk
    // before the records that point at them, and records before their keys.
    if (memoFile)
        memoFile->flush();
    dbfFile->flush();
    if (cdxFile) {
        if (cdx)
            cdx->commit();
        cdxFile->flush();
        // Only an exclusive table ends the index change here; a shared one ended it in
        // endIndexWrite().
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
    // Locks are taken only on a shared table; on an exclusive one m_file is null, and the
    // constructor and destructor do nothing.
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
            // A throwing constructor means the destructor never runs, so the first lock is given
            // back here by hand.
            m_file->unlock(XbLocking::FileLockOffset, 1);
            throw locked();
        }
    }
    ~MemoWriteLock()
    {
        if (!m_file)
            return;
        // Released in the reverse order of taking.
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
    // Empty data needs no blocks: block 0 means no memo.
    if (data.isEmpty())
        return 0;
    // The memo lock is held only while the blocks and the header's next-free number are written.
    const MemoWriteLock lock(this);
    return memo.append(data, type);
}

// --- public: setup and opening ------------------------------------------------

XbTable::XbTable(XbFileSystem *fileSystem)
    : d(std::make_unique<Private>())
{
    // A null file system falls back to XbFileSystem::system().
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
    // Recovery runs before the files are opened, so a table left in the middle of a pack opens
    // under its own name.
    d->recoverPack();
    try {
        d->openFiles();
        // Browse is set inside the try, so a failure in checkIndex() still ends in closeFiles(),
        // which sets Closed again.
        d->state = BrowseState;
        d->checkIndex();
    } catch (...) {
        d->closeFiles();
        throw;
    }
    // After opening, the walk starts in natural order on the first visible record.
    d->tag = -1;
    first();
}

void XbTable::close()
{
    if (!isOpen())
        return;
    try {
        // A pending edit is dropped, not posted.
        if (d->state != BrowseState)
            cancel();
        // Flushing also runs when the index is still marked as changing, which an exclusive
        // non-durable table leaves for flush() or close().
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
    // Field names are matched ignoring case; -1 when none matches.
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
    // Goes through fieldAt(), so it needs an open table and reads the current record if the walk
    // left it unread.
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
        // An empty name returns to natural order.
        d->tag = -1;
    } else {
        const int i = d->cdx ? d->cdx->tagIndex(name) : -1;
        if (i < 0)
            throw CorvaneError(CorvaneError::NotFoundError, d->fileName(),
                               QStringLiteral("The table has no index tag %1.").arg(name));
        d->tag = i;
    }
    // Any range belonged to the old tag and is dropped.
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
    // Only an exclusive table may get a tag, since the whole index file is rebuilt.
    if (!d->exclusive)
        throw usage(d->fileName(), QStringLiteral("A tag can be added only to a table opened exclusively."));
    const QString name = tag.name.toUpper();
    // Names are upper-cased and must be 1 to 10 characters: "Price" becomes "PRICE".
    if (name.isEmpty() || name.size() > 10)
        throw usage(d->fileName(),
                    QStringLiteral("The tag name \"%1\" is not 1 to 10 characters.").arg(tag.name));
    if (d->cdx && d->cdx->tagIndex(name) >= 0)
        throw usage(d->fileName(), QStringLiteral("The table already has a tag %1.").arg(name));
    XbExpression::parse(tag.expression, d->dbf.fields); // throws for a bad expression
    if (!d->cdx) {
        // First tag: a new structural index, and the header's flag says so.
        const QString cdxPath = sibling(d->fs, d->dataPath(), QStringLiteral("cdx"));
        // The empty index built here is the one rebuildIndex() then fills.
        d->cdxFile = d->fs->open(cdxPath, XbFileSystem::CreateNew, XbFileSystem::ExclusiveAccess);
        std::vector<XbCdx::TagBuild> none;
        XbCdx::build(d->cdxFile.get(), none);
        d->cdx = std::make_unique<XbCdx>();
        d->cdx->open(d->cdxFile.get());
        // Bit 0 of the flags at header byte 28 marks a table with a structural index; it is
        // written straight into the data file.
        d->dbf.tableFlags |= 0x01;
        const char flags = char(d->dbf.tableFlags);
        d->dbfFile->write(28, &flags, 1);
    }
    XbTagDef def = tag;
    def.name = name;
    // The new tag is appended after the existing ones, and those are rebuilt too.
    d->rebuildIndex({def});
    // Everything is flushed at once, index and header flag included.
    d->flushFiles();
}

// --- walking and look-ups -----------------------------------------------------------

void XbTable::first()
{
    d->requireBrowse("Moving");
    // In natural order the walk starts at record 1; an empty table, or one whose records are all
    // hidden, ends with both eof and bof set.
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
    // At the end nothing moves; a step forward otherwise leaves the start, so bof is cleared.
    if (d->eof)
        return;
    d->bof = false;
    if (d->tag < 0) {
        // A failed step keeps the position on the last record and only sets eof.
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
    // Number 0, or one past the count, returns false and leaves the position alone.
    if (recno == 0 || recno > d->freshCount())
        return false;
    const QByteArray rec = d->readRecord(recno);
    d->positionAt(recno, rec);
    if (d->tag >= 0) {
        const QByteArray key =
            d->exprs[size_t(d->tag)].isValid() ? d->exprs[size_t(d->tag)].key(rec.constData()) : QByteArray();
        // The cursor is looked up by key and record number, so among equal keys it lands on this
        // record's entry; on a shared table this happens under the shared lock, after other
        // programs' changes are picked up.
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
    // Entries are matched by prefix below, so a shorter search key finds the first visible entry
    // that starts with it.
    const QByteArray key = e.searchKey(values);
    bool found = false;
    {
        const IndexReadLock lock(d.get());
        XbCdx::Cursor c;
        if (d->ascending()) {
            // Ascending tags start at lowerBound(key); descending ones start at the entry before
            // upperBound(key), or at the last entry.
            c = d->cdx->lowerBound(d->tag, key);
        } else {
            const XbCdx::Cursor after = d->cdx->upperBound(d->tag, key);
            c = after.isValid() ? d->cdx->prior(after) : d->cdx->last(d->tag);
        }
        // Walk the matching keys to the first visible record.
        d->loadPending();
        const auto saved = std::make_tuple(d->recno, d->record, d->cursor, d->eof, d->bof);
        for (quint64 guard = 0; c.isValid() && c.key.startsWith(key); ++guard) {
            // Bounded by the cached record count plus two steps.
            if (guard > quint64(d->dbf.recordCount) + 2)
                break;
            // Entries outside a set range, past the count or for hidden records are stepped over.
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
        // Nothing found: position, record, cursor and flags are as they were before the call.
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
    // The text is converted with Cp1252::fromUnicode and cut to the tag's key length. Any entry
    // that starts with it counts, deleted records and those outside a range included.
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
    // Both ends are search keys of the current tag and are compared as prefixes by inRange(); the
    // walk then restarts at the range's first record.
    d->low = e.searchKey(low);
    d->high = e.searchKey(high);
    d->ranged = true;
    first();
}

void XbTable::cancelRange()
{
    d->requireBrowse("Cancelling a range");
    d->ranged = false;
    // The current record is kept when there is one; otherwise the walk restarts.
    if (d->recno && !d->eof && !d->bof)
        goTo(d->recno);
    else
        first();
}

QByteArray XbTable::currentKey() const
{
    // Empty in natural order, off either end, or before a cursor was set.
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
    // Unusable tags are judged by their trail byte: a blank means character keys, anything else
    // numeric.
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
    // A closed table reports 0; a shared one rereads the header.
    if (!isOpen())
        return 0;
    return d->freshCount();
}

bool XbTable::isDeleted() const
{
    if (!d->recno)
        return false;
    d->loadPending();
    // A record's first byte is its deleted flag, '*' when deleted.
    return d->record.size() > 0 && d->record.at(0) == '*';
}

// --- changing records -------------------------------------------------------------------

void XbTable::append()
{
    d->requireBrowse("Appending");
    // The current record is loaded and kept in original so cancel() can bring it back; the new
    // record gets its number only at post().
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
    // The record is locked before it is reread, so the edit starts from its bytes as they stand
    // under the lock; a failed read releases the lock.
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
        // The count is reread under the header lock, and its limit keeps n below 0xFFFFFFFF.
        quint32 n = 0;
        try {
            const quint32 count = d->freshCount();
            if (count >= 0xFFFFFFFEu)
                throw usage(d->fileName(), QStringLiteral("The table is full."));
            n = count + 1;
            QByteArray bytes = d->record;
            // The stored record is never marked deleted, and the 0x1A after it marks the new end
            // of the file.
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
            // The new record is locked before the header lock is released, so it stays locked
            // while its keys are added.
            d->lockRecord(n);
            d->dbfFile->unlock(d->scheme.headerOffset, 1);
        }
        d->record[0] = ' ';
        try {
            d->beginIndexWrite();
            // Keys go into every tag. If the index fails, the record is still written and counted
            // and becomes current, and the tag's key count then differs from the record count,
            // which checkIndex() rebuilds.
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
                // Only tags whose key changed are touched: the old key is removed and the new one
                // inserted.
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
                // Pages are committed first, and rebuildIndex() does not release the index lock,
                // so a shared table releases it here.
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
    // With a non-durable policy the changes wait for flush() or close().
    d->unflushed = !d->durable();
    // The cursor is looked up again, because the record's key, and so its place in the tag, may
    // have changed.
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
        // The record is reread under its lock and only its first byte is written. The index is not
        // touched, so deleted records keep their keys.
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
    // Deleting the last visible record sends next() to eof. The walk then steps back with prior()
    // and sets eof again, leaving the previous record current; with none left, the position is
    // emptied.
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
    // Character fields are decoded as stored, numeric text is trimmed on both sides, dates come as
    // their 8 stored characters, and other types go through value().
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
    // Only trailing blanks go; leading ones stay.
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
    // The time is clamped to the day: below 0 gives midnight, past 86399999 ms gives 23:59:59.999.
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(qBound(qint64(0), ms, qint64(86399999)))));
}

bool XbTable::logical(int field) const
{
    const XbDbf::Field &f = d->fieldAt(field);
    // Only a stored true gives true; an unset value reads as false.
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
        // A blank numeric is null. With no decimals the value is rounded to a qint64, so a stored
        // "  12" gives the integer 12.
        if (XbField::isBlank(rec + f.offset, f.def.length))
            return QVariant();
        if (f.def.decimals == 0)
            return QVariant(qint64(std::llround(XbField::number(f, rec))));
        return XbField::number(f, rec);
    case 'B':
    case 'Y':
        return XbField::number(f, rec);
    default:
        // Other types give their raw bytes.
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
        // A memo is null when the record points at block 0; I, B and Y hold binary numbers and are
        // never null.
        return XbField::memoBlock(f, rec) == 0;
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
    return d->memo.length(XbField::memoBlock(f, d->record.constData()));
}

QByteArray XbTable::memo(int field) const
{
    const XbDbf::Field &f = d->fieldAt(field);
    if (f.def.type != 'M')
        throw usage(d->fileName(), QStringLiteral("Field %1 is not a memo field.").arg(f.def.name));
    return d->memo.read(XbField::memoBlock(f, d->record.constData()));
}

void XbTable::readMemo(int field, QIODevice *out) const
{
    const XbDbf::Field &f = d->fieldAt(field);
    if (f.def.type != 'M')
        throw usage(d->fileName(), QStringLiteral("Field %1 is not a memo field.").arg(f.def.name));
    d->memo.readTo(XbField::memoBlock(f, d->record.constData()), out);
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
        setDate(field, XbCodec::dateFromText(text));
        return;
    case 'L':
        // True when the first character after trimming is T, t, Y or y; anything else, empty text
        // included, gives false.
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
    // Longer input is cut to the field's width. Shorter input is padded with blanks for C, N and F
    // and with zero bytes otherwise: "AB" in a 5-wide C field becomes "AB   ".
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
    // An invalid or null value clears the field, except a null string or byte array, which goes on
    // to the type's setter; a null string sets a C field to blanks.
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
        // Text for a logical field is parsed as setText() does; other values convert with
        // toBool().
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
    // Type 0 is binary; every other type counts as text, including block 0 and DBT memos.
    return d->memo.type(XbField::memoBlock(f, d->record.constData())) == 0 ? BinaryMemo : TextMemo;
}

void XbTable::setMemo(int field, const QByteArray &data, MemoKind kind)
{
    d->requireEditing();
    const XbDbf::Field &f = d->fieldAt(field);
    if (f.def.type != 'M')
        throw usage(d->fileName(), QStringLiteral("Field %1 is not a memo field.").arg(f.def.name));
    // The blocks are written now, under the memo lock on a shared table; the record points at them
    // only once it is posted. Empty data stores block 0.
    const quint32 block = d->writeMemoData(data, kind == BinaryMemo ? 0 : 1);
    XbField::setMemoBlock(f, d->record.data(), block);
}

void XbTable::writeMemo(int field, QIODevice *in, qint64 length)
{
    d->requireEditing();
    const XbDbf::Field &f = d->fieldAt(field);
    if (f.def.type != 'M')
        throw usage(d->fileName(), QStringLiteral("Field %1 is not a memo field.").arg(f.def.name));
    quint32 block = 0;
    {
        // Streamed memos are always stored with type 1 (text), and the memo lock covers only the
        // append.
        const MemoWriteLock lock(d.get());
        block = d->memo.append(in, length, 1);
    }
    XbField::setMemoBlock(f, d->record.data(), block);
}
