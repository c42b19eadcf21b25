/*
 * Carries out XbTable's whole-table work: parsing a textual field list, creating the data, memo
 * and index files of a new table, copying a structure, emptying, reindexing, flushing, packing,
 * adding fields, and checking a table against its index. Pack and restructure share rewriteTable,
 * which copies each kept record into new .pck and .fpk files, lets a pack hook edit each copy,
 * then removes the old data file and renames the new files into place before the table is
 * reopened. XbPackedRecordAccess is the friend that binds an XbPackedRecord to a record buffer of
 * that copy. check() runs Private::verifyOnce repeatedly, comparing its findings and writeMark()
 * snapshots to tell damage from another program's write in progress.
 */
#include "XbTable.h"
#include "XbTable_p.h"

#include "Cp1252.h"
#include "XbCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <optional>

/*
    The whole-table operations of XbTable: parse a field list, create, copy
    the structure, zap, reindex, flush, pack and restructure (through new
    files renamed into place), and the check of the whole table.
*/

using namespace XbTableInternal;

// Splits on ';' dropping empty entries, so "a,c,10;;" gives one field, and each entry on ','; only
// name and type are required. Width and decimals default to 0 when absent, e.g. "price,n,10,2"
// gives PRICE-like name "price", type 'N', length 10, decimals 2. No size is range-checked here;
// createWithVersion() does that when the list is used to create a table.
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
        // The trimmed, lowercased type word is looked up in these lists; a word in none of them
        // leaves type 0 and throws below. The f/float entry maps to 'F'.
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
        // ok stays true when there is no width part, so a missing width becomes 0 rather than an
        // error; only a width that is present and not a number throws.
        f.length = parts.size() > 2 ? parts.at(2).trimmed().toInt(&ok) : 0;
        if (!ok)
            throw usage(QString(), QStringLiteral("The width in \"%1\" is not a number.").arg(entry));
        // ok is reused for the decimals, which also default to 0 when absent.
        f.decimals = parts.size() > 3 ? parts.at(3).trimmed().toInt(&ok) : 0;
        if (!ok)
            throw usage(QString(), QStringLiteral("The decimals in \"%1\" are not a number.").arg(entry));
        list.append(f);
    }
    return list;
}

// Chooses the header version byte from format and leaves all validation and file work to
// createWithVersion. With DBaseFormat any memo field, upper- or lowercase 'M', turns 0x03 into
// 0x83, which createWithVersion pairs with a .dbt memo file instead of an .fpt one.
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

// Validates every field and every tag before any file is written, then creates the data file, a
// memo file only when a memo field exists, and an index file only when tags are given, each opened
// with CreateNew and exclusive access; the folder is flushed last.
void XbTable::createWithVersion(const QString &path, quint8 version, const QList<XbFieldDef> &fieldsIn,
                                const QList<XbTagDef> &tags, XbFileSystem *fileSystem)
{
    XbFileSystem *fs = fileSystem ? fileSystem : XbFileSystem::system();
    const bool vfp = XbDbf::isVisualFoxPro(version);
    QList<XbFieldDef> fields;
    QSet<QString> names;
    bool hasMemo = false;
    // Starts at 1 for the deletion flag byte that leads every record, the same byte field offsets
    // below start after.
    int recordLength = 1;
    for (const XbFieldDef &in : fieldsIn) {
        // Validation works on the normalized definition, but the error message quotes the name as
        // the caller gave it.
        XbFieldDef f = normalized(in, vfp);
        static const QByteArrayView allowed("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
        // A name must have 1 to 10 characters, start with a letter and use only ASCII uppercase
        // letters, digits and '_'; e.g. "CUST_NO" passes, while "1ST" and "ÄNDERUNG" fail.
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
            throw usage(
                path,
                QStringLiteral("Field %1 has the unknown type '%2'.").arg(f.name, QChar::fromLatin1(f.type)));
        // Only C, N and F sizes are checked: C from 1 to 254; N and F from 1 to 20, with decimals,
        // when any, at most the width minus 2. E.g. N 10.2 passes, N 3.2 fails since 2 > 1. Other
        // types keep whatever length normalized() gave them.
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
    // The limit counts the deletion flag byte too.
    if (recordLength > 65500)
        throw usage(path, QStringLiteral("The record is too long (%1 bytes).").arg(recordLength));
    // A memo field under a plain dBase III header promotes the table to FoxPro 2.x, so it gets an
    // .fpt memo file; 0x83 from DBaseFormat is left as it is.
    if (hasMemo && version == 0x03)
        version = 0xF5;
    // Bit 0x01 is set when tags are given and bit 0x02 when a Visual FoxPro header has memo
    // fields.
    quint8 flags = 0;
    if (!tags.isEmpty())
        flags |= 0x01;
    if (hasMemo && vfp)
        flags |= 0x02;

    // Check every tag before any file is written.
    XbDbf dbf;
    // A header description built only so tagBuildFor can compile each tag expression against real
    // field offsets; e.g. fields C10 then N5 get offsets 1 and 11.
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
        // Tag names are compared uppercased, so "name" and "NAME" collide; more than 10 characters
        // is refused.
        if (name.isEmpty() || name.size() > 10 || tagNames.contains(name))
            throw usage(path,
                        QStringLiteral("The tag name \"%1\" is empty, too long or used twice.").arg(t.name));
        tagNames.insert(name);
        XbExpression e;
        builds.push_back(tagBuildFor(t, dbf.fields, &e));
    }

    QByteArray header = XbDbf::makeHeader(version, fields, flags);
    // The end-of-file marker follows the header directly, as the new table holds no records.
    header.append('\x1A');
    {
        // The scope closes the data file before the memo and index files are made.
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

// Takes the open table's version byte and field definitions but no tags, so the copy gets no index
// file, and createWithVersion removes an index file already at the copy's name.
void XbTable::copyStructure(const QString &path) const
{
    d->requireOpen();
    createWithVersion(path, d->dbf.version, d->dbf.fieldDefs(), {}, d->fs);
}

// Needs Browse state and exclusive mode. The index is marked as changing first; the record count
// is set to 0 and flushed before the file is cut back to its header, so a kill between the two
// leaves a zero count over surplus bytes rather than a count past the file's end. The memo file is
// recreated with its old kind and block size and reopened, and the index is rebuilt from the now
// empty data.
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
    // In a shared table the index lock is held exclusively through the rebuild and released on
    // both the normal and the throwing path.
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
    // The saved tag cursor is reset because the rebuild replaced the tags it walked; the current
    // record is then sought again so the position follows the new order, while at Eof or Bof the
    // position is left as it is.
    d->cursor = XbCdx::Cursor();
    if (d->recno && !d->eof && !d->bof)
        goTo(d->recno);
}

void XbTable::flush()
{
    d->requireOpen();
    d->flushFiles();
}

// Friend gate to XbPackedRecord's private members, so only this file can make one and bind it.
// m_fields holds the new file's field list as a void pointer and is cast back here; the list and
// the record buffer belong to rewriteTable and are valid only for one hook call.
struct XbPackedRecordAccess
{
    static XbPackedRecord make() { return XbPackedRecord(); }
    static const QList<XbDbf::Field> &fields(const XbPackedRecord &r)
    {
        return *static_cast<const QList<XbDbf::Field> *>(r.m_fields);
    }
    static void bind(XbPackedRecord &r, const XbDbf &target, char *record, quint32 number,
                     const QString &fileName)
    {
        r.m_fields = &target.fields;
        r.m_record = record;
        r.m_number = number;
        r.m_fileName = fileName;
    }
    static const XbDbf::Field &field(const XbPackedRecord &r, int field)
    {
        const QList<XbDbf::Field> &all = fields(r);
        // Field numbers count in the packed table's field list, which starts with the old table's
        // fields in the same order.
        if (field < 0 || field >= all.size())
            throw usage(r.m_fileName, QStringLiteral("The table has no field %1.").arg(field));
        return all.at(field);
    }
    static char *record(XbPackedRecord &r) { return r.m_record; }
    static const char *record(const XbPackedRecord &r) { return r.m_record; }
};

QString XbPackedRecord::text(int field) const
{
    const XbDbf::Field &f = XbPackedRecordAccess::field(*this, field);
    // Returns the full width, trailing blanks included, decoded from Windows-1252; any field type
    // is read this way, not only C.
    return Cp1252::toUnicode(XbPackedRecordAccess::record(*this) + f.offset, f.def.length);
}

void XbPackedRecord::setText(int field, const QString &text)
{
    const XbDbf::Field &f = XbPackedRecordAccess::field(*this, field);
    if (f.def.type != 'C')
        throw usage(m_fileName,
                    QStringLiteral("Field %1 of a packed record is not a character field.").arg(f.def.name));
    // The text is encoded first and then cut to the width in bytes; the rest of the field is
    // blank-padded, e.g. "AB" in a C5 field stores "AB" followed by three blanks.
    const QByteArray bytes = Cp1252::fromUnicode(text).left(f.def.length);
    char *p = XbPackedRecordAccess::record(*this) + f.offset;
    std::memcpy(p, bytes.constData(), size_t(bytes.size()));
    std::memset(p + bytes.size(), ' ', size_t(f.def.length - bytes.size()));
}

namespace {

// Copies the records of an open table into new files (".pck" data and
// ".fpk" memo), keeping deleted ones or not, with extra blank fields at the
// end; then swaps them in.  The swap's commit point is the removal of the old
// data file: before it the old table is whole, after it recoverPack() finishes
// the renames.
void rewriteTable(XbFileSystem *fs, XbTable::Private *d, const QList<XbFieldDef> &added, bool keepDeleted,
                  const XbTable::PackRecordHook &eachRecord = {})
{
    // The new files take the data file's base name with .pck and .fpk, the names pack() cleans up
    // after a failure.
    const QString data = d->dataPath();
    const QString base = stripExtension(data);
    const QString pck = base + QLatin1String(".pck");
    const QString fpk = base + QLatin1String(".fpk");
    QList<XbFieldDef> fields = d->dbf.fieldDefs();
    const bool vfp = XbDbf::isVisualFoxPro(d->dbf.version);
    for (const XbFieldDef &f : added)
        fields.append(normalized(f, vfp));
    // memoAfter is true when any field of the new structure, old or added, is a memo.
    bool memoAfter = false;
    for (const XbFieldDef &f : fields)
        memoAfter = memoAfter || f.type == 'M';
    quint8 version = d->dbf.version;
    if (memoAfter && version == 0x03)
        version = 0xF5;
    // Bit 0x02 is dropped from the old flags and set again only when a Visual FoxPro header still
    // has memo fields; the other bits carry over unchanged.
    quint8 flags = quint8(d->dbf.tableFlags & ~0x02);
    if (memoAfter && vfp)
        flags |= 0x02;

    XbDbf target;
    {
        // The header is written, closed and read back into target, so the field offsets and record
        // offsets used below come from reading the new file's own header.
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
        // The old memo block size is kept; a table gaining its first memo field gets 64.
        const quint32 blockSize = d->memoFile ? d->memo.blockSize() : 64;
        memoOut = fs->open(fpk, XbFileSystem::CreateNew, XbFileSystem::ExclusiveAccess);
        XbMemo::create(memoOut.get(), kind, blockSize);
        newMemo.emplace(memoOut.get(), kind, blockSize);
    }
    // The count is taken once; both callers work on an exclusive table (pack() checks it,
    // restructure() forces it).
    const quint32 count = d->freshCount();
    quint32 written = 0;
    quint32 batchFirst = 1;
    QByteArray batch;
    QByteArray chunk;
    quint32 chunkFirst = 0;
    const QByteArray blank = target.blankRecord();
    for (quint32 n = 1; n <= count; ++n) {
        // Records are read ChunkRecords at a time: a chunk starts at record 1 and again whenever n
        // passes the current one, and the last is shortened to the records left; if ChunkRecords
        // were 4 with a count of 10, reads would cover 1-4, 5-8 and 9-10. A short read means the
        // file ends before the count says.
        if (n == 1 || n >= chunkFirst + ChunkRecords) {
            chunkFirst = n;
            const qint64 bytes = qint64(qMin<quint32>(ChunkRecords, count - n + 1)) * d->dbf.recordLength;
            chunk = d->dbfFile->readAll(d->dbf.recordOffset(n), bytes);
            if (chunk.size() != bytes)
                throw CorvaneError(CorvaneError::FormatError, d->fileName(),
                                   QStringLiteral("The table is truncated."));
        }
        // A view into the chunk without copying, valid until the next chunk is read.
        const QByteArray rec = QByteArray::fromRawData(
            chunk.constData() + qint64(n - chunkFirst) * d->dbf.recordLength, d->dbf.recordLength);
        // Pack drops records flagged '*'; restructure keeps them with their flag.
        if (!keepDeleted && rec.at(0) == '*')
            continue;
        // Each copy starts from the blank record, so added fields stay blank, and takes the old
        // deletion flag; old fields keep their widths and positions in the list, so non-memo
        // fields are copied byte for byte.
        QByteArray copy = blank;
        copy[0] = rec.at(0);
        for (int i = 0; i < d->dbf.fields.size(); ++i) {
            const XbDbf::Field &from = d->dbf.fields.at(i);
            const XbDbf::Field &to = target.fields.at(i);
            if (from.def.type == 'M') {
                // A memo is copied only when its block is nonzero, otherwise the new field also
                // holds 0. The memo's type is carried into the new file, and the block append
                // returns replaces the old one in the copy.
                const quint32 block = XbField::memoBlock(from, rec.constData());
                quint32 newBlock = 0;
                if (block) {
                    quint32 type = 1;
                    const QByteArray memo = d->memo.read(block, &type);
                    newBlock = newMemo->append(memo, type);
                }
                XbField::setMemoBlock(to, copy.data(), newBlock);
            } else {
                std::memcpy(copy.data() + to.offset, rec.constData() + from.offset, size_t(from.def.length));
            }
        }
        // The hook sees the copy after all its fields are filled and before it is batched,
        // numbered by its place in the new file (written + 1), so skipped deleted records leave no
        // gaps in the numbering.
        if (eachRecord) {
            XbPackedRecord packed = XbPackedRecordAccess::make();
            XbPackedRecordAccess::bind(packed, target, copy.data(), written + 1, d->fileName());
            eachRecord(packed);
        }
        // Copies are gathered and written once the batch passes 1 MiB; batchFirst is the new
        // number of the batch's first record, which gives each write its offset.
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
    // The end-of-file marker goes after the last record, then the count into the header; the new
    // data file is flushed and closed before the memo is finished.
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
    // The new memo takes the old memo file's exact name; without an old memo file it becomes the
    // .fpt beside the data.
    const QString memoPath = d->memoFile ? d->memoFile->fileName() : sibling(fs, data, QStringLiteral("fpt"));
    // Every handle is released before the old data file is removed; that removal is flushed before
    // the renames, and the memo is renamed before the data file gets its name back.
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

void XbTable::pack(const PackRecordHook &eachRecord)
{
    // Needs Browse state, exclusive mode and, with an index, requireMaintainable(). The tag is
    // remembered because the files are closed and reopened after the swap.
    d->requireBrowse("Packing");
    if (!d->exclusive)
        throw usage(d->fileName(), QStringLiteral("Only a table opened exclusively can be packed."));
    if (d->cdx)
        d->requireMaintainable();
    const QString tag = indexTag();
    try {
        rewriteTable(d->fs, d.get(), {}, false, eachRecord);
    } catch (...) {
        // Stopped before the swap (the old data file is still there): the
        // new files are dropped and the table stays as it was.  After the
        // swap's commit recoverPack() finishes it at the next open.
        const QString data = d->dataPath();
        // rewriteTable resets dbfFile just before removing the old data file, so a held handle and
        // an existing data file mean the failure came before the commit point and the new files
        // can simply be dropped.
        if (d->dbfFile && d->fs->exists(data)) {
            for (const char *extension : {".pck", ".fpk"}) {
                const QString path = stripExtension(data) + QLatin1String(extension);
                // A failed removal is swallowed so that the original exception is the one
                // rethrown.
                try {
                    if (d->fs->exists(path))
                        d->fs->remove(path);
                } catch (const CorvaneError &) {
                    // A leftover is emptied by the next pack.
                }
            }
        }
        throw;
    }
    // The new files are opened from scratch; the index left marked as changing is handled by
    // open() as the header describes, then the old tag is chosen again and the cursor put on its
    // first record.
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

// Works only on a closed table: it opens exclusively whatever setExclusive said, refuses an added
// field whose name the table already has, rewrites keeping deleted records, then opens once more
// so the new files and their index go through open(), and closes. The caller's exclusive setting
// is restored on both the normal and the throwing path.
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

// Returns at most limit problems from one pass: each record's deletion flag and memo references,
// then for each tag the index's own check followed by a walk of the tag compared entry by entry
// with keys computed from the records.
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
        // The flag must be a blank or '*'; e.g. a zero byte is reported as "deleted flag is 0x00".
        if (rec.at(0) != ' ' && rec.at(0) != '*')
            add(QStringLiteral("record %1: deleted flag is 0x%2")
                    .arg(n)
                    .arg(uchar(rec.at(0)), 2, 16, QLatin1Char('0')));
        for (const XbDbf::Field &f : dbf.fields) {
            if (f.def.type != 'M')
                continue;
            const quint32 block = XbField::memoBlock(f, rec.constData());
            try {
                // Only whether the memo length can be read matters; the length itself is
                // discarded.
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
        // Reported only when the mark is set and this table object is not itself in the middle of
        // a change.
        if (cdx->isMarkedChanging() && !cdx->isChanging())
            add(QStringLiteral("the index is marked as being changed"));
        for (int t = 0; t < cdx->tags().size() && problems.size() < limit; ++t) {
            const XbCdx::Tag &tag = cdx->tags().at(t);
            cdx->verifyTag(t, &problems, limit);
            if (!exprs[size_t(t)].isValid())
                continue;
            auto &want = expected[size_t(t)];
            // Sorted by the first keyLength bytes of the key, then by record number; e.g. key "AB"
            // for records 5 and 2 sorts as (AB,2), (AB,5).
            std::sort(want.begin(), want.end(), [&](const auto &a, const auto &b) {
                const int c = std::memcmp(a.first.constData(), b.first.constData(), size_t(tag.keyLength));
                return c < 0 || (c == 0 && a.second < b.second);
            });
            // With option bit 0x01 set, only the first pair of each equal key is kept, the lowest
            // record number after the sort.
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
            // The walk of a tag stops at its first mismatch, since every later position would be
            // shifted too; a surplus index entry also ends it with one finding.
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
            // Leftover expected keys count as missing only when the walk ran off the end of the
            // tag, not after a break; e.g. 10 expected and 7 walked gives "3 keys missing".
            if (problems.size() < limit && i < want.size() && !c.isValid())
                add(QStringLiteral("tag %1: %2 keys missing").arg(tag.name).arg(want.size() - i));
        }
    }
    return problems;
}

// A snapshot of record count, data file size and index file size (0 without an index); two equal
// snapshots mean nothing visible was written between them.
XbTable::Private::WriteMark XbTable::Private::writeMark()
{
    return {freshCount(), dbfFile->size(), cdxFile ? cdxFile->size() : 0};
}

XbTable::VerifyResult XbTable::check(QStringList *problems, int limit)
{
    // problems must point to a list; every path assigns it. A pass with no findings returns
    // TableSound at once, on any attempt.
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
        // An exclusive table is judged damaged on its first pass with findings. A shared one needs
        // the same findings as the previous pass and a write mark unchanged from before to after
        // this pass, so attempt 0 never gives a verdict and six attempts with 100 ms pauses bound
        // the wait.
        if (d->exclusive || (attempt > 0 && found == previous && d->writeMark() == before)) {
            *problems = found;
            return TableDamaged;
        }
        previous = found;
    }
    *problems = previous;
    return TableBeingWritten;
}

// Maps TableBeingWritten to one entry naming the file without its folder; otherwise returns the
// findings, empty for a sound table.
QStringList XbTable::verify(int limit)
{
    QStringList problems;
    if (check(&problems, limit) == TableBeingWritten)
        return {QStringLiteral("%1: the table was being written by another program throughout the check; "
                               "nothing was judged")
                    .arg(QFileInfo(d->fileName()).fileName())};
    return problems;
}
