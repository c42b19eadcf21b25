/*
 * Reads and changes a compound B-tree index file built from 512-byte pages. The first header pages
 * hold the free-list head and a change counter. A tag directory tree maps each tag name to its tag
 * header, and each tag header points to the root of that tag's tree of compressed leaves and
 * interior nodes. Pages are decoded into Nodes cached by page number. Lookups descend through
 * separators, each equal to its child's last (key, record) entry, then walk the leaf sibling chain
 * with Cursors. insert() and remove() change only cached nodes, splitting, freeing and relinking
 * pages, and commit() writes them back with the new roots, free head and a bumped counter. Every
 * cursor carries the cache generation; once that changes, next() and prior() re-seek the cursor's
 * key.
 */
#include "XbCdx.h"

#include "CorvaneError.h"
#include "XbFile.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

constexpr quint32 PageSize = 512;
constexpr quint32 HeaderPages = 2;
// Marks the end of a sibling chain. The free list also uses it as an end marker, next to 0.
constexpr quint32 NoPage = 0xFFFFFFFF;
// The leaf header ends at byte 23. The packed entry table grows up from byte 24, and the
// compressed keys grow down from byte 511.
constexpr int LeafArea = 488; // bytes 24..511
// Each interior entry takes keyLength + 8 bytes after a 12-byte header, so a 10-byte key allows
// 500 / 18 = 27 children per node.
constexpr int InteriorArea = 500; // bytes 12..511
// Deeper descents are reported as damage, so a cycle of interior pages cannot loop forever.
constexpr int MaxDepth = 64;
// Checked only in commit(), which then drops the whole cache.
constexpr size_t MaxCachedNodes = 50000;
// Byte 480 of the first header page; beginChange() writes the mark there and endChange() clears
// it.
constexpr int ChangingMarkOffset = 480;
const char ChangingMark[4] = {'C', 'P', 'I', 'W'};

int bitsFor(quint32 value)
{
    // Returns the bit width of value: 0 gives 0, 1 gives 1, 255 gives 8, 256 gives 9, never more
    // than 32.
    int bits = 0;
    while (bits < 32 && (quint64(1) << bits) <= value)
        ++bits;
    return bits;
}

// Bits of the duplicate and trailing counts: enough for the key length.
int countBits(int keyLength)
{
    // Returns the smallest width that can hold keyLength itself. A 10-byte key gives 4 bits (16 >
    // 10), and a 240-byte key gives 8.
    int bits = 0;
    while ((1 << bits) <= keyLength)
        ++bits;
    return bits;
}

// Describes one leaf entry, packed little-endian in `bytes` bytes. The record number takes the low
// recBits, the duplicate count comes next, and the trailing count sits above it; both counts are
// countBits wide.
struct LeafLayout
{
    int bytes = 3;
    int recBits = 16;
    int countBits = 4;
};

// Worked case: key length 10 and largest record 1000. countBits is 4 and the record needs 10 bits,
// so bytes = (10 + 8 + 7) / 8 = 3 and recBits = 24 - 8 = 16.
LeafLayout layoutFor(int keyLength, quint32 maxRecno)
{
    LeafLayout l;
    l.countBits = countBits(keyLength);
    const int need = qMax(1, bitsFor(maxRecno));
    l.bytes = (need + 2 * l.countBits + 7) / 8;
    // The record field takes every bit the counts leave free, capped at 32.
    l.recBits = qMin(32, l.bytes * 8 - 2 * l.countBits);
    return l;
}

// Counts the run of pad characters at the end of the key; a key made only of pad characters counts
// its full length.
int trailingCount(const QByteArray &key, char trail)
{
    int n = 0;
    for (qsizetype i = key.size() - 1; i >= 0 && key.at(i) == trail; --i)
        ++n;
    return n;
}

// The limit stops the shared prefix from reaching into bytes already counted as trailing, so dup +
// trailing never exceeds the key length.
int commonPrefix(const QByteArray &a, const QByteArray &b, int limit)
{
    const int max = int(qMin<qsizetype>(limit, qMin(a.size(), b.size())));
    const char *pa = a.constData();
    const char *pb = b.constData();
    int n = 0;
    while (n < max && pa[n] == pb[n])
        ++n;
    return n;
}

int trailingCountRaw(const char *key, int length, char trail)
{
    int n = 0;
    while (n < length && key[length - 1 - n] == trail)
        ++n;
    return n;
}

// Bytes entry b stores after entry a (a null for the first of a leaf).
int storedBytes(const QByteArray *a, const QByteArray &b, int keyLength, char trail)
{
    const int tr = trailingCountRaw(b.constData(), int(b.size()), trail);
    // The first entry of a leaf shares nothing, so it stores every byte except its trailing pad.
    const int dup = a ? commonPrefix(*a, b, keyLength - tr) : 0;
    return keyLength - dup - tr;
}

// Bytes a leaf's key area needs for these entries.
int leafBytes(const std::vector<XbCdx::Entry> &entries, int keyLength, char trail)
{
    // The entry width depends on the largest record number in the group, so one high record number
    // can widen every entry of the leaf.
    quint32 maxRec = 0;
    int stored = 0;
    const QByteArray *prev = nullptr;
    for (const XbCdx::Entry &e : entries) {
        maxRec = qMax(maxRec, e.recno);
        const int tr = trailingCount(e.key, trail);
        const int dup = prev ? commonPrefix(*prev, e.key, keyLength - tr) : 0;
        stored += keyLength - dup - tr;
        prev = &e.key;
    }
    // The result is compared with LeafArea, 488 bytes.
    return int(entries.size()) * layoutFor(keyLength, maxRec).bytes + stored;
}

QByteArray makeTagHeader(const XbCdx::Tag &tag, bool directory)
{
    // Builds the two header pages. The root goes at byte 0, the key length at 12 and the options
    // at 14. Fixed values go at 15, 16 and 18, and the descending flag at 502. The expressions are
    // NUL-separated text at the start of the second page.
    QByteArray h(PageSize * HeaderPages, '\0');
    char *p = h.data();
    qToLittleEndian<quint32>(tag.root, p);
    qToLittleEndian<quint16>(quint16(tag.keyLength), p + 12);
    p[14] = char(directory ? 0xE0 : tag.options);
    p[15] = 1;
    qToLittleEndian<quint16>(quint16(PageSize * HeaderPages), p + 16);
    qToLittleEndian<quint16>(quint16(PageSize), p + 18);
    qToLittleEndian<quint16>(tag.descending ? 1 : 0, p + 502);
    const QByteArray key = tag.expression.toLatin1();
    const QByteArray forExpr = tag.forExpression.toLatin1();
    // The key expression is capped at 500 bytes. The for expression gets at most what is left, so
    // both expressions and their two NULs stay inside the second page.
    const int keyLen = int(qMin<qsizetype>(key.size(), 500));
    const int forLen = int(qMin<qsizetype>(forExpr.size(), 510 - keyLen));
    std::memcpy(p + 512, key.constData(), size_t(keyLen));
    std::memcpy(p + 512 + keyLen + 1, forExpr.constData(), size_t(forLen));
    // Offsets 504 and 506 give the for expression's position and length, and 508 and 510 the key
    // expression's. Each length counts its terminating NUL, and readTag() reads the fields the
    // same way.
    qToLittleEndian<quint16>(quint16(keyLen + 1), p + 504);
    qToLittleEndian<quint16>(quint16(forLen + 1), p + 506);
    qToLittleEndian<quint16>(0, p + 508);
    qToLittleEndian<quint16>(quint16(keyLen + 1), p + 510);
    return h;
}

} // namespace

XbCdx::XbCdx() = default;
XbCdx::~XbCdx() = default;

void XbCdx::damaged(quint32 offset, const QString &what) const
{
    // Always throws. Callers rely on this and never continue after a failed check.
    throw CorvaneError(
        CorvaneError::FormatError, m_file ? m_file->fileName() : QString(),
        QStringLiteral("The index is damaged at offset 0x%1: %2").arg(offset, 0, 16).arg(what));
}

quint32 XbCdx::pageLimit() const
{
    // Bounds every sibling-chain walk: a chain with more steps than the file has pages must
    // contain a loop.
    return m_fileEnd / PageSize + 1;
}

void XbCdx::readTag(quint32 header, const QString &name)
{
    const QByteArray h = m_file->readAll(header, PageSize * HeaderPages);
    // The check also requires the header to start on a page boundary.
    if (h.size() < int(PageSize) + 2 || header % PageSize != 0)
        damaged(header, QStringLiteral("the header of tag %1 lies outside the file.").arg(name));
    const char *p = h.constData();
    Tag t;
    t.name = name;
    t.header = header;
    t.root = qFromLittleEndian<quint32>(p);
    t.keyLength = qFromLittleEndian<quint16>(p + 12);
    t.options = quint8(p[14]);
    t.descending = qFromLittleEndian<quint16>(p + 502) != 0;
    // Key lengths outside 1..240 are rejected.
    if (t.keyLength < 1 || t.keyLength > 240)
        damaged(header + 12, QStringLiteral("tag %1 has the key length %2.").arg(name).arg(t.keyLength));
    // Option bit 0x20 must be set.
    if (!(t.options & 0x20))
        damaged(header + 14, QStringLiteral("tag %1 is not a compact index tag.").arg(name));
    // Positions count from the start of the second header page. A stored length of 1 or less means
    // the expression is empty, and the text stops at the first NUL within that length.
    auto expr = [&](int posAt, int lenAt) {
        const int pos = qFromLittleEndian<quint16>(p + posAt);
        const int len = qFromLittleEndian<quint16>(p + lenAt);
        if (len <= 1)
            return QString();
        if (pos + len > int(PageSize) || h.size() < int(PageSize) + pos + len)
            damaged(header + posAt,
                    QStringLiteral("the expression of tag %1 runs past its header.").arg(name));
        const char *s = p + PageSize + pos;
        return QString::fromLatin1(s, int(qstrnlen(s, size_t(len))));
    };
    t.expression = expr(508, 510);
    t.forExpression = expr(504, 506);
    // Only a tag named exactly "\x01" may have an empty key expression.
    if (t.expression.isEmpty() && name != QLatin1String("\x01"))
        damaged(header + 508, QStringLiteral("tag %1 has no key expression.").arg(name));
    // A reload always starts with a space pad. setTrail() changes it per tag, and
    // refreshIfChanged() carries it over by name.
    t.trail = ' ';
    m_tags.append(t);
}

void XbCdx::open(XbFile *file)
{
    m_file = file;
    m_tags.clear();
    clearCache();
    const qint64 size = file->size();
    // The file needs at least two header pages plus the directory page, and it must be a whole
    // number of pages.
    if (size < qint64(PageSize * 3) || size % PageSize != 0)
        throw CorvaneError(CorvaneError::FormatError, file->fileName(),
                           QStringLiteral("The index has an impossible size (%1 bytes).").arg(size));
    // The size limit keeps m_fileEnd and every page offset within quint32.
    if (size > qint64(0xFFFFFE00))
        throw CorvaneError(CorvaneError::FormatError, file->fileName(),
                           QStringLiteral("The index is too large."));
    m_fileEnd = quint32(size);
    const QByteArray h = file->readAll(0, PageSize);
    const char *p = h.constData();
    m_directory = Tag();
    m_directory.name = QStringLiteral("(tag directory)");
    m_directory.root = qFromLittleEndian<quint32>(p);
    m_directory.keyLength = qFromLittleEndian<quint16>(p + 12);
    m_directory.options = quint8(p[14]);
    m_directory.trail = ' ';
    m_freeHead = qFromLittleEndian<quint32>(p + 4);
    // The counter is big-endian, unlike the little-endian free head next to it, and commit()
    // writes it the same way.
    m_counter = qFromBigEndian<quint32>(p + 8);
    // The directory must use 10-byte name keys, and its options must have bits 0x80 and 0x20 set.
    if (m_directory.keyLength != 10)
        damaged(12, QStringLiteral("the tag directory has the key length %1.").arg(m_directory.keyLength));
    if (!(m_directory.options & 0x80) || !(m_directory.options & 0x20))
        damaged(14,
                QStringLiteral("the file is not a compound index (options 0x%1).")
                    .arg(m_directory.options, 2, 16));

    // The directory is walked like a tag, with the temporary index -2.
    m_tags.append(m_directory);
    // The directory is walked as tag index 0, the only entry in m_tags at this point.
    const int dir = 0;
    std::vector<std::pair<QString, quint32>> found;
    Cursor c = first(dir);
    // The limit of 4096 names also stops a directory whose leaves loop.
    for (quint32 steps = 0; c.isValid(); ++steps) {
        if (steps > 4096)
            damaged(m_directory.root, QStringLiteral("the tag directory does not end."));
        // Each directory key is a space-padded tag name, and its record number is the file offset
        // of that tag's header.
        found.emplace_back(QString::fromLatin1(c.key).trimmed(), c.recno);
        c = next(c);
    }
    // Directory pages are cached under tag 0. Left in the cache, node() would report them as
    // belonging to two tags once the first real tag takes index 0.
    m_tags.clear();
    clearCache();
    // Sorting by header offset numbers the tags in file order, not name order.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    for (const auto &[name, header] : found) {
        if (header < PageSize * HeaderPages || header + PageSize * HeaderPages > m_fileEnd)
            damaged(header, QStringLiteral("the header of tag %1 lies outside the file.").arg(name));
        readTag(header, name);
    }
}

int XbCdx::tagIndex(const QString &name) const
{
    // Names match without regard to case; the first match wins, and -1 means no tag has that name.
    for (int i = 0; i < m_tags.size(); ++i)
        if (m_tags.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void XbCdx::setTrail(int tag, char trail)
{
    // The pad character fills the trailing bytes of every decoded leaf key, so cached keys must be
    // decoded again after it changes.
    if (m_tags[tag].trail == trail)
        return;
    m_tags[tag].trail = trail;
    clearCache();
}

bool XbCdx::isMarkedChanging() const
{
    char mark[4] = {};
    m_file->read(ChangingMarkOffset, mark, 4);
    // A short read leaves zeros in the buffer, and those never match the mark.
    return std::memcmp(mark, ChangingMark, 4) == 0;
}

void XbCdx::refreshIfChanged()
{
    // Other writers bump the counter and may move the free list; either, or
    // a new file size, means cached pages may be old.
    char bytes[8];
    // Reads the free head (bytes 4..7) and the counter (8..11) in one read.
    if (m_file->read(4, bytes, 8) != 8)
        damaged(4, QStringLiteral("the header is truncated."));
    const quint32 freeHead = qFromLittleEndian<quint32>(bytes);
    const quint32 counter = qFromBigEndian<quint32>(bytes + 4);
    // Reopening also clears the cache, which drops dirty nodes and pending raw writes not yet
    // committed. It belongs between operations.
    if (counter != m_counter || freeHead != m_freeHead || m_file->size() != qint64(m_fileEnd)) {
        const QList<Tag> before = m_tags;
        open(m_file);
        for (int i = 0; i < m_tags.size(); ++i)
            for (const Tag &old : before)
                if (old.name == m_tags[i].name)
                    m_tags[i].trail = old.trail;
    }
}

void XbCdx::clearCache()
{
    // Pending dirty pages, freed pages and root changes go too, and the generation bump makes
    // every existing cursor re-seek.
    m_nodes.clear();
    m_nodeCount = 0;
    m_dirty.clear();
    m_rawWrites.clear();
    m_rootsChanged.clear();
    ++m_generation;
}

XbCdx::Node *XbCdx::keepNode(std::unique_ptr<Node> n)
{
    // Nodes are indexed by page number. The vector at least doubles when it grows, and m_nodeCount
    // counts occupied slots only.
    const size_t i = n->offset / PageSize;
    if (i >= m_nodes.size())
        m_nodes.resize(qMax<size_t>(i + 1, m_nodes.size() * 2));
    if (!m_nodes[i])
        ++m_nodeCount;
    // A node already cached at this offset is destroyed here, so pointers to it become invalid.
    m_nodes[i] = std::move(n);
    return m_nodes[i].get();
}

void XbCdx::dropNode(quint32 offset)
{
    const size_t i = offset / PageSize;
    if (i < m_nodes.size() && m_nodes[i]) {
        m_nodes[i].reset();
        --m_nodeCount;
    }
}

XbCdx::Node *XbCdx::node(int tag, quint32 offset)
{
    // A page reached from two different tags is treated as damage rather than shared.
    if (Node *n = cachedNode(offset)) {
        if (n->tag != tag)
            damaged(offset, QStringLiteral("a page belongs to two tags."));
        return n;
    }
    return loadNode(tag, offset);
}

XbCdx::Node *XbCdx::loadNode(int tag, quint32 offset)
{
    const Tag &t = m_tags.at(tag);
    // Page 0 and page 1 are the compound header and never hold a node, so offsets below 1024 are
    // rejected.
    if (offset % PageSize != 0 || offset < PageSize * HeaderPages || offset + PageSize > m_fileEnd)
        damaged(offset, QStringLiteral("tag %1 points to a page outside the file.").arg(t.name));
    uchar page[PageSize];
    if (m_file->read(offset, reinterpret_cast<char *>(page), PageSize) != PageSize)
        damaged(offset, QStringLiteral("the page is truncated."));
    auto n = std::make_unique<Node>();
    n->offset = offset;
    n->tag = tag;
    n->attributes = qFromLittleEndian<quint16>(page);
    const int count = qFromLittleEndian<quint16>(page + 2);
    n->left = qFromLittleEndian<quint32>(page + 4);
    n->right = qFromLittleEndian<quint32>(page + 8);
    if (n->attributes > 3)
        damaged(offset, QStringLiteral("tag %1 node has the attributes %2.").arg(t.name).arg(n->attributes));
    const int keyLength = t.keyLength;
    if (n->isLeaf()) {
        // Bytes 20..23 give the bit widths of the record, duplicate and trailing fields, and the
        // entry size in bytes.
        const int bytes = page[23];
        const int recBits = page[20], dupBits = page[21], trailBits = page[22];
        if (bytes < 1 || bytes > 8 || recBits < 1 || recBits > 32 || dupBits > 16 || trailBits > 16
            || recBits + dupBits + trailBits > bytes * 8)
            damaged(offset, QStringLiteral("tag %1 leaf has an impossible bit layout.").arg(t.name));
        // The entry table alone must fit in the 488-byte leaf area.
        if (count * bytes > LeafArea)
            damaged(offset, QStringLiteral("tag %1 leaf claims %2 keys.").arg(t.name).arg(count));
        const quint64 recMask = (quint64(1) << recBits) - 1;
        const quint64 dupMask = (quint64(1) << dupBits) - 1;
        const quint64 trailMask = (quint64(1) << trailBits) - 1;
        // Keys are packed backwards from the page end. floor is where the entry table stops, and a
        // key may not reach below it.
        int pos = PageSize;
        const int floor = 24 + count * bytes;
        QByteArray prev;
        n->entries.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            quint64 v = 0;
            const uchar *e = page + 24 + i * bytes;
            // Entries are little-endian, so the bytes are assembled from the highest down.
            for (int b = bytes - 1; b >= 0; --b)
                v = (v << 8) | e[b];
            const quint32 recno = quint32(v & recMask);
            const int dup = int((v >> recBits) & dupMask);
            const int tr = int((v >> (recBits + dupBits)) & trailMask);
            // The first entry has an empty prev, so its duplicate count must be 0.
            if (dup + tr > keyLength || dup > prev.size())
                damaged(offset,
                        QStringLiteral("tag %1 leaf key %2 has impossible counts.").arg(t.name).arg(i));
            const int stored = keyLength - dup - tr;
            pos -= stored;
            if (pos < floor)
                damaged(offset, QStringLiteral("tag %1 leaf keys overlap the entry table.").arg(t.name));
            // Worked case with a 6-byte key and a space pad: prev "SMITH " and an entry with dup
            // 2, tr 0 and the 4 stored bytes "YTHE" decode to "SMYTHE". The key starts as all pad
            // bytes, so trailing bytes need no copy.
            QByteArray key(keyLength, t.trail);
            char *k = key.data();
            std::memcpy(k, prev.constData(), size_t(dup));
            std::memcpy(k + dup, page + pos, size_t(stored));
            n->entries.push_back(Entry {key, recno, 0});
            prev = key;
        }
    } else {
        // Each interior entry is the full key, then the record number and the child offset, both
        // big-endian; a node needs at least one entry.
        const int entrySize = keyLength + 8;
        if (count < 1 || 12 + count * entrySize > int(PageSize))
            damaged(offset, QStringLiteral("tag %1 interior node claims %2 keys.").arg(t.name).arg(count));
        n->entries.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            const uchar *e = page + 12 + i * entrySize;
            Entry entry;
            const QByteArray key(reinterpret_cast<const char *>(e), keyLength);
            entry.setKey(key, Entry::headOf(key));
            entry.recno = qFromBigEndian<quint32>(e + keyLength);
            entry.child = qFromBigEndian<quint32>(e + keyLength + 4);
            n->entries.push_back(entry);
        }
    }
    return keepNode(std::move(n));
}

bool XbCdx::fits(Node &n) const
{
    const Tag &t = m_tags.at(n.tag);
    // An interior node is checked on its entry count alone.
    if (!n.isLeaf())
        return int(n.entries.size()) * (t.keyLength + 8) <= InteriorArea;
    // A negative stored value means unknown. It is counted once here and cached with maxRecno;
    // insert() keeps it current and remove() and splits reset it.
    if (n.stored < 0) {
        n.stored = 0;
        n.maxRecno = 0;
        const QByteArray *prev = nullptr;
        for (const Entry &e : n.entries) {
            n.stored += storedBytes(prev, e.key, t.keyLength, t.trail);
            n.maxRecno = qMax(n.maxRecno, e.recno);
            prev = &e.key;
        }
    }
    return int(n.entries.size()) * layoutFor(t.keyLength, n.maxRecno).bytes + n.stored <= LeafArea;
}

QByteArray XbCdx::encode(const Node &n) const
{
    const Tag &t = m_tags.at(n.tag);
    QByteArray out(PageSize, '\0');
    auto *page = reinterpret_cast<uchar *>(out.data());
    qToLittleEndian<quint16>(n.attributes, page);
    qToLittleEndian<quint16>(quint16(n.entries.size()), page + 2);
    qToLittleEndian<quint32>(n.left, page + 4);
    qToLittleEndian<quint32>(n.right, page + 8);
    const int keyLength = t.keyLength;
    if (!n.isLeaf()) {
        // Callers must split first; commit() checks fits() before encoding.
        Q_ASSERT(int(n.entries.size()) * (keyLength + 8) <= InteriorArea);
        uchar *e = page + 12;
        for (const Entry &entry : n.entries) {
            // Interior keys are cut or padded to exactly keyLength.
            QByteArray key = entry.key.left(keyLength);
            if (key.size() < keyLength)
                key.append(QByteArray(keyLength - key.size(), t.trail));
            std::memcpy(e, key.constData(), size_t(keyLength));
            qToBigEndian<quint32>(entry.recno, e + keyLength);
            qToBigEndian<quint32>(entry.child, e + keyLength + 4);
            e += keyLength + 8;
        }
        return out;
    }
    quint32 maxRec = 0;
    for (const Entry &e : n.entries)
        maxRec = qMax(maxRec, e.recno);
    // The leaf layout is rebuilt from the current entries, so record width and entry size can
    // change each time the page is written.
    const LeafLayout l = layoutFor(keyLength, maxRec);
    // A full 32-bit mask is special-cased because shifting 1u by 32 is undefined.
    const quint32 recMask = l.recBits >= 32 ? 0xFFFFFFFFu : ((1u << l.recBits) - 1);
    const int countMask = (1 << l.countBits) - 1;
    qToLittleEndian<quint32>(recMask, page + 14);
    page[18] = uchar(countMask);
    page[19] = uchar(countMask);
    page[20] = uchar(l.recBits);
    page[21] = uchar(l.countBits);
    page[22] = uchar(l.countBits);
    page[23] = uchar(l.bytes);
    // Keys are packed the same way loadNode() decodes them: backwards from the page end, each
    // entry dropping the prefix it shares with the entry before it and its trailing pad.
    int pos = PageSize;
    const QByteArray *prev = nullptr;
    for (size_t i = 0; i < n.entries.size(); ++i) {
        const Entry &e = n.entries[i];
        const int tr = trailingCount(e.key, t.trail);
        const int dup = prev ? commonPrefix(*prev, e.key, keyLength - tr) : 0;
        const int stored = keyLength - dup - tr;
        pos -= stored;
        std::memcpy(page + pos, e.key.constData() + dup, size_t(stored));
        const quint64 v =
            quint64(e.recno) | (quint64(dup) << l.recBits) | (quint64(tr) << (l.recBits + l.countBits));
        uchar *entry = page + 24 + int(i) * l.bytes;
        for (int b = 0; b < l.bytes; ++b)
            entry[b] = uchar(v >> (8 * b));
        prev = &e.key;
    }
    Q_ASSERT(pos >= 24 + int(n.entries.size()) * l.bytes);
    // Bytes 12..13 record the free gap between the entry table and the lowest key.
    qToLittleEndian<quint16>(quint16(pos - 24 - int(n.entries.size()) * l.bytes), page + 12);
    return out;
}

// length counts how much of the key takes part, and full says the probe covers the whole key. mask
// keeps the top `length` bytes of the 64-bit head: length 3 gives ~0 << 40, and length 0 gives 0,
// so every entry matches.
XbCdx::Probe::Probe(const QByteArray &k, quint32 r, int keyLength)
    : key(k)
    , recno(r)
    , length(int(qMin<qsizetype>(k.size(), keyLength)))
    , full(length >= keyLength)
    , head(0)
    , mask(length >= 8 ? ~quint64(0) : (length == 0 ? 0 : ~quint64(0) << (8 * (8 - length))))
{
    head = Entry::headOf(k) & mask;
}

int XbCdx::compare(const Entry &e, const Probe &p)
{
    // The masked heads settle most comparisons, and memcmp is needed only for bytes past the
    // eighth.
    const quint64 h = e.head & p.mask;
    if (h != p.head)
        return h < p.head ? -1 : 1;
    if (p.length > 8) {
        const int c = std::memcmp(e.key.constData() + 8, p.key.constData() + 8, size_t(p.length - 8));
        if (c != 0)
            return c;
    }
    // A partial key, or record number 0, compares equal to every entry with that prefix, so a
    // search lands on the first of them.
    if (p.recno == 0 || !p.full)
        return 0;
    return e.recno < p.recno ? -1 : (e.recno > p.recno ? 1 : 0);
}

XbCdx::Cursor XbCdx::cursorAt(Node *leaf, int index)
{
    Cursor c;
    // Skip to the next non-empty leaf; bounded by the page count.
    quint32 steps = 0;
    // An index at or past the end moves to the next leaf in the chain and skips empty leaves. The
    // chain's end gives an invalid cursor.
    while (index >= int(leaf->entries.size())) {
        if (leaf->right == NoPage)
            return Cursor();
        if (++steps > pageLimit())
            damaged(leaf->offset,
                    QStringLiteral("the leaf chain of tag %1 does not end.").arg(m_tags.at(leaf->tag).name));
        leaf = node(leaf->tag, leaf->right);
        if (!leaf->isLeaf())
            damaged(leaf->offset, QStringLiteral("a leaf's sibling is not a leaf."));
        index = 0;
    }
    c.tag = leaf->tag;
    c.leaf = leaf->offset;
    c.index = index;
    c.key = leaf->entries[size_t(index)].key;
    c.recno = leaf->entries[size_t(index)].recno;
    // The generation stamp lets next() and prior() tell whether the leaf and index are still
    // current.
    c.generation = m_generation;
    return c;
}

XbCdx::Cursor XbCdx::search(int tag, const std::function<bool(const Entry &)> &atOrAfter)
{
    Node *n = node(tag, m_tags.at(tag).root);
    for (int depth = 0; !n->isLeaf(); ++depth) {
        if (depth > MaxDepth)
            damaged(n->offset,
                    QStringLiteral("tag %1 is deeper than any index can be.").arg(m_tags.at(tag).name));
        // Separators are ordered and each equals its child's last entry, so the first separator
        // satisfying the test leads to the child holding the first matching entry.
        const auto it = std::partition_point(n->entries.begin(), n->entries.end(),
                                             [&](const Entry &e) { return !atOrAfter(e); });
        // Nothing satisfies the test even at the last separator, so every entry in the tag lies
        // before the target.
        if (it == n->entries.end())
            return Cursor();
        n = node(tag, it->child);
    }
    const auto it = std::partition_point(n->entries.begin(), n->entries.end(),
                                         [&](const Entry &e) { return !atOrAfter(e); });
    // An index equal to the leaf's size makes cursorAt() go on into the right sibling.
    return cursorAt(n, int(it - n->entries.begin()));
}

XbCdx::Cursor XbCdx::first(int tag)
{
    Node *n = node(tag, m_tags.at(tag).root);
    for (int depth = 0; !n->isLeaf(); ++depth) {
        if (depth > MaxDepth)
            damaged(n->offset,
                    QStringLiteral("tag %1 is deeper than any index can be.").arg(m_tags.at(tag).name));
        n = node(tag, n->entries.front().child);
    }
    return cursorAt(n, 0);
}

XbCdx::Cursor XbCdx::last(int tag)
{
    Node *n = node(tag, m_tags.at(tag).root);
    for (int depth = 0; !n->isLeaf(); ++depth) {
        if (depth > MaxDepth)
            damaged(n->offset,
                    QStringLiteral("tag %1 is deeper than any index can be.").arg(m_tags.at(tag).name));
        n = node(tag, n->entries.back().child);
    }
    quint32 steps = 0;
    // The rightmost leaf can be empty, for example an emptied root leaf, so the walk moves left to
    // find an entry.
    while (n->entries.empty()) {
        if (n->left == NoPage)
            return Cursor();
        if (++steps > pageLimit())
            damaged(n->offset,
                    QStringLiteral("the leaf chain of tag %1 does not end.").arg(m_tags.at(tag).name));
        n = node(tag, n->left);
    }
    return cursorAt(n, int(n->entries.size()) - 1);
}

XbCdx::Cursor XbCdx::lowerBound(int tag, const QByteArray &key, quint32 recno)
{
    const Probe probe(key, recno, m_tags.at(tag).keyLength);
    // Gives the first entry at or after (key, recno). With recno 0 or a shorter key, this is the
    // first entry whose key starts with that prefix.
    return search(tag, [&](const Entry &e) { return compare(e, probe) >= 0; });
}

XbCdx::Cursor XbCdx::upperBound(int tag, const QByteArray &key)
{
    // With recno 0, an equal key compares as 0, so the search skips every entry with that key or
    // prefix.
    const Probe probe(key, 0, m_tags.at(tag).keyLength);
    return search(tag, [&](const Entry &e) { return compare(e, probe) > 0; });
}

XbCdx::Cursor XbCdx::revalidate(int tag, const Cursor &c)
{
    if (c.generation == m_generation && c.isValid())
        return c;
    // A stale cursor is re-sought by key, with record 0 raised to 1.
    return lowerBound(tag, c.key, c.recno == 0 ? 1 : c.recno);
}

XbCdx::Cursor XbCdx::next(const Cursor &c)
{
    if (!c.isValid())
        return Cursor();
    Cursor here = c;
    // After a change, the position is found again from the cursor's own key and record number.
    if (c.generation != m_generation) {
        here = lowerBound(c.tag, c.key, c.recno);
        if (!here.isValid())
            return here;
        if (here.key != c.key || here.recno != c.recno)
            return here; // the entry went; the one after it is next
    }
    Node *leaf = node(c.tag, here.leaf);
    const Cursor after = cursorAt(leaf, here.index + 1);
    checkStep(c, after, true);
    return after;
}

// A step must move strictly forward or back in (key, record) order; a leaf
// chain that loops or runs out of order stops here instead of walking
// forever.
void XbCdx::checkStep(const Cursor &from, const Cursor &to, bool forward) const
{
    // Keys are compared over the shorter length, with ties settled by record number. A step that
    // does not strictly advance is reported as damage.
    if (!to.isValid())
        return;
    const int len = int(qMin(from.key.size(), to.key.size()));
    int c = std::memcmp(to.key.constData(), from.key.constData(), size_t(len));
    if (c == 0)
        c = to.recno < from.recno ? -1 : (to.recno > from.recno ? 1 : 0);
    if (forward ? c <= 0 : c >= 0)
        damaged(to.leaf,
                QStringLiteral("the leaf chain of tag %1 runs out of order.").arg(m_tags.at(from.tag).name));
}

XbCdx::Cursor XbCdx::prior(const Cursor &c)
{
    if (!c.isValid())
        return Cursor();
    Cursor here = c;
    if (c.generation != m_generation) {
        here = lowerBound(c.tag, c.key, c.recno);
        // Nothing remains at or after the old entry, so the last entry of the tag is the one
        // before it.
        if (!here.isValid())
            return last(c.tag);
    }
    Node *leaf = node(c.tag, here.leaf);
    int index = here.index - 1;
    quint32 steps = 0;
    while (index < 0) {
        if (leaf->left == NoPage)
            return Cursor();
        if (++steps > pageLimit())
            damaged(leaf->offset,
                    QStringLiteral("the leaf chain of tag %1 does not end.").arg(m_tags.at(c.tag).name));
        leaf = node(c.tag, leaf->left);
        if (!leaf->isLeaf())
            damaged(leaf->offset, QStringLiteral("a leaf's sibling is not a leaf."));
        index = int(leaf->entries.size()) - 1;
    }
    const Cursor before = cursorAt(leaf, index);
    checkStep(c, before, false);
    return before;
}

void XbCdx::markDirty(Node *n)
{
    // Only the offset is kept; commit() finds the node again in the cache.
    m_dirty.insert(n->offset);
}

quint32 XbCdx::allocatePage()
{
    const quint32 head = m_freeHead;
    // The free head is reused only if it is a page-aligned, in-file, non-header page that no
    // cached node occupies.
    if (head != 0 && head != NoPage && head % PageSize == 0 && head >= PageSize * HeaderPages
        && head + PageSize <= m_fileEnd && !cachedNode(head)) {
        quint32 next = 0;
        const auto raw = m_rawWrites.constFind(head);
        // A page freed earlier in this operation has its link only in the pending raw write, not
        // yet in the file.
        if (raw != m_rawWrites.constEnd()) {
            next = qFromLittleEndian<quint32>(raw->constData());
        } else {
            char bytes[4] = {};
            m_file->read(head, bytes, 4);
            next = qFromLittleEndian<quint32>(bytes);
        }
        // A link outside the file, unaligned, or pointing to itself empties the list (0) rather
        // than being followed.
        if (next != NoPage && (next % PageSize != 0 || next + PageSize > m_fileEnd || next == head))
            next = 0; // a damaged list is dropped, not followed
        m_freeHead = next;
        m_freeChanged = true;
        // The reused page will be written as a node, so its pending free-page image is discarded.
        m_rawWrites.remove(head);
        return head;
    }
    // An unusable head is reset to 0, so later calls append instead.
    if (m_freeHead != 0 && m_freeHead != NoPage) {
        m_freeHead = 0;
        m_freeChanged = true;
    }
    const quint32 offset = m_fileEnd;
    // Appending stops before offsets would pass quint32.
    if (offset > 0xFFFFF000u)
        throw CorvaneError(CorvaneError::IoError, m_file->fileName(),
                           QStringLiteral("The index file is full."));
    m_fileEnd += PageSize;
    return offset;
}

void XbCdx::freePage(quint32 offset)
{
    dropNode(offset);
    m_dirty.remove(offset);
    QByteArray page(PageSize, '\0');
    // The freed page becomes the new list head, and its first four bytes link to the old head; an
    // end-of-chain head is stored as 0.
    qToLittleEndian<quint32>(m_freeHead == NoPage ? 0 : m_freeHead, page.data());
    m_rawWrites.insert(offset, page);
    m_freeHead = offset;
    m_freeChanged = true;
}

void XbCdx::fixSeparators(std::vector<std::pair<Node *, int>> &path, int level)
{
    // Walks upward, copying the child's last entry into the parent's separator. It stops once a
    // separator already matches, or once the changed child is not the parent's last, because then
    // the grandparent's separator is still correct.
    for (int l = level; l > 0; --l) {
        Node *child = path[size_t(l)].first;
        if (child->entries.empty())
            return;
        Node *parent = path[size_t(l - 1)].first;
        const int idx = path[size_t(l - 1)].second;
        Entry &pe = parent->entries[size_t(idx)];
        const Entry &lastEntry = child->entries.back();
        if (pe.key == lastEntry.key && pe.recno == lastEntry.recno)
            return;
        pe.setKey(lastEntry.key, lastEntry.head);
        pe.recno = lastEntry.recno;
        markDirty(parent);
        if (idx != int(parent->entries.size()) - 1)
            return;
    }
}

void XbCdx::splitIfNeeded(int tag, std::vector<std::pair<Node *, int>> &path, int level, bool appendAtEnd)
{
    Node *n = path[size_t(level)].first;
    if (fits(*n))
        return;
    const Tag &t = m_tags.at(tag);
    // Partition the entries into pages that fit.  Appending at the very end
    // of a tag leaves the full page full and starts a new one, so tables that
    // grow in key order get packed pages.
    std::vector<std::vector<Entry>> groups;
    // Leaves are measured in compressed bytes and interior nodes by entry count.
    auto groupFits = [&](const std::vector<Entry> &g) {
        if (n->isLeaf())
            return leafBytes(g, t.keyLength, t.trail) <= LeafArea;
        return int(g.size()) * (t.keyLength + 8) <= InteriorArea;
    };
    std::vector<Entry> all = std::move(n->entries);
    // Entries are moved out, so the cached compressed size no longer applies.
    n->stored = -1;
    // When adding at the end of the tag, all but the new last entry stay together if they fit, and
    // the new entry starts a page of its own.
    if (appendAtEnd && all.size() > 1) {
        std::vector<Entry> head(all.begin(), all.end() - 1);
        if (groupFits(head)) {
            groups.push_back(std::move(head));
            groups.push_back({all.back()});
        }
    }
    if (groups.empty()) {
        const size_t half = all.size() / 2;
        std::vector<Entry> a(all.begin(), all.begin() + qsizetype(half));
        std::vector<Entry> b(all.begin() + qsizetype(half), all.end());
        if (!a.empty() && !b.empty() && groupFits(a) && groupFits(b)) {
            groups.push_back(std::move(a));
            groups.push_back(std::move(b));
        } else {
            // The last resort fills each page greedily in key order.
            std::vector<Entry> current;
            for (Entry &e : all) {
                current.push_back(e);
                // A single entry that does not fit alone is still kept as its own page.
                if (!groupFits(current) && current.size() > 1) {
                    current.pop_back();
                    groups.push_back(std::move(current));
                    current = {e};
                }
            }
            groups.push_back(std::move(current));
        }
    }
    n->entries = std::move(groups[0]);
    markDirty(n);
    std::vector<Node *> nodes {n};
    const quint32 oldRight = n->right;
    for (size_t g = 1; g < groups.size(); ++g) {
        auto fresh = std::make_unique<Node>();
        fresh->offset = allocatePage();
        fresh->tag = tag;
        // New pages copy the node's leaf or interior bits but never the root bit.
        fresh->attributes = quint16(n->attributes & ~1);
        fresh->entries = std::move(groups[g]);
        Node *raw = keepNode(std::move(fresh));
        markDirty(raw);
        nodes.push_back(raw);
    }
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
        nodes[i]->right = nodes[i + 1]->offset;
        nodes[i + 1]->left = nodes[i]->offset;
    }
    // The new pages sit between the node and its old right sibling, whose left link is updated.
    nodes.back()->right = oldRight;
    if (oldRight != NoPage) {
        Node *r = node(tag, oldRight);
        r->left = nodes.back()->offset;
        markDirty(r);
    }
    // Splitting the root builds a new interior root with one separator per piece. Its offset is
    // queued so commit() writes it into the tag header.
    if (level == 0) {
        auto root = std::make_unique<Node>();
        root->offset = allocatePage();
        root->tag = tag;
        root->attributes = 1;
        for (Node *child : nodes) {
            child->attributes = quint16(child->attributes & ~1);
            root->entries.push_back(
                Entry {child->entries.back().key, child->entries.back().recno, child->offset});
        }
        Node *raw = keepNode(std::move(root));
        markDirty(raw);
        m_tags[tag].root = raw->offset;
        m_rootsChanged.insert(tag);
        std::vector<std::pair<Node *, int>> rootPath {{raw, 0}};
        // With enough pieces the new root can itself overflow, so it is split the same way.
        splitIfNeeded(tag, rootPath, 0, false);
        return;
    }
    Node *parent = path[size_t(level - 1)].first;
    const int idx = path[size_t(level - 1)].second;
    // The parent's entry for this node takes the first piece's new last key, and the separators
    // for the other pieces are inserted right after it, in order.
    parent->entries[size_t(idx)] = Entry {n->entries.back().key, n->entries.back().recno, n->offset};
    for (size_t i = 1; i < nodes.size(); ++i)
        parent->entries.insert(
            parent->entries.begin() + idx + qsizetype(i),
            Entry {nodes[i]->entries.back().key, nodes[i]->entries.back().recno, nodes[i]->offset});
    markDirty(parent);
    // The parent counts as appended to only if the new separators end up at its end.
    const bool parentAppend = appendAtEnd && idx + int(nodes.size()) == int(parent->entries.size());
    splitIfNeeded(tag, path, level - 1, parentAppend);
}

void XbCdx::insert(int tag, const QByteArray &key, quint32 recno)
{
    Tag &t = m_tags[tag];
    Q_ASSERT(key.size() == t.keyLength);
    // With option bit 0x01, a key already present under any record number is not added a second
    // time.
    if (t.options & 0x01) {
        const Cursor c = lowerBound(tag, key, 0);
        if (c.isValid() && c.key == key)
            return;
    }
    const Probe probe(key, recno, t.keyLength);
    std::vector<std::pair<Node *, int>> path;
    Node *n = node(tag, t.root);
    for (int depth = 0; !n->isLeaf(); ++depth) {
        if (depth > MaxDepth || n->entries.empty())
            damaged(n->offset, QStringLiteral("tag %1 has a broken interior node.").arg(t.name));
        const auto it = std::partition_point(n->entries.begin(), n->entries.end(),
                                             [&](const Entry &e) { return compare(e, probe) < 0; });
        // A key beyond every separator goes down the last child, and fixSeparators() then raises
        // the separators on the way.
        const int i = it == n->entries.end() ? int(n->entries.size()) - 1 : int(it - n->entries.begin());
        path.emplace_back(n, i);
        n = node(tag, n->entries[size_t(i)].child);
    }
    const auto it = std::partition_point(n->entries.begin(), n->entries.end(),
                                         [&](const Entry &e) { return compare(e, probe) < 0; });
    const int i = int(it - n->entries.begin());
    // Keeps a known compressed size current without recounting. It adds the new key's bytes, and
    // the following key is now compressed against the new key instead of the old previous one, so
    // its size changes by the difference.
    if (n->stored >= 0) {
        // The new entry's bytes, and the next entry now follows the new one.
        const QByteArray *prev = i > 0 ? &n->entries[size_t(i - 1)].key : nullptr;
        n->stored += storedBytes(prev, key, t.keyLength, t.trail);
        if (i < int(n->entries.size())) {
            const QByteArray &nextKey = n->entries[size_t(i)].key;
            n->stored += storedBytes(&key, nextKey, t.keyLength, t.trail)
                - storedBytes(prev, nextKey, t.keyLength, t.trail);
        }
        n->maxRecno = qMax(n->maxRecno, recno);
    }
    n->entries.insert(n->entries.begin() + i, Entry {key, recno, 0});
    markDirty(n);
    path.emplace_back(n, i);
    const int level = int(path.size()) - 1;
    // A new last entry changes the leaf's separator. Adding past the rightmost leaf also selects
    // the packed append split.
    const bool isLast = i == int(n->entries.size()) - 1;
    if (isLast)
        fixSeparators(path, level);
    splitIfNeeded(tag, path, level, isLast && n->right == NoPage);
    // Any insert makes every existing cursor re-seek.
    ++m_generation;
}

bool XbCdx::remove(int tag, const QByteArray &key, quint32 recno)
{
    Tag &t = m_tags[tag];
    const Probe probe(key, recno, t.keyLength);
    std::vector<std::pair<Node *, int>> path;
    Node *n = node(tag, t.root);
    for (int depth = 0; !n->isLeaf(); ++depth) {
        if (depth > MaxDepth || n->entries.empty())
            damaged(n->offset, QStringLiteral("tag %1 has a broken interior node.").arg(t.name));
        const auto it = std::partition_point(n->entries.begin(), n->entries.end(),
                                             [&](const Entry &e) { return compare(e, probe) < 0; });
        // Every separator is below the target, so the entry is not in the tag.
        if (it == n->entries.end())
            return false;
        const int i = int(it - n->entries.begin());
        path.emplace_back(n, i);
        n = node(tag, n->entries[size_t(i)].child);
    }
    const auto it = std::partition_point(n->entries.begin(), n->entries.end(),
                                         [&](const Entry &e) { return compare(e, probe) < 0; });
    // Only an exact key and record number match is removed.
    if (it == n->entries.end() || it->key != key || it->recno != recno)
        return false;
    const int i = int(it - n->entries.begin());
    n->entries.erase(it);
    n->stored = -1;
    markDirty(n);
    path.emplace_back(n, i);
    const int level = int(path.size()) - 1;
    // An emptied leaf that is not the root is unlinked and freed. Removing a leaf's last entry
    // changes its separator instead.
    if (n->entries.empty() && !n->isRoot())
        removeNode(tag, path, level);
    else if (i == int(n->entries.size()))
        fixSeparators(path, level);
    ++m_generation;
    return true;
}

void XbCdx::removeNode(int tag, std::vector<std::pair<Node *, int>> &path, int level)
{
    Node *n = path[size_t(level)].first;
    // The node's neighbours are linked to each other before its page is freed.
    if (n->left != NoPage) {
        Node *l = node(tag, n->left);
        l->right = n->right;
        markDirty(l);
    }
    if (n->right != NoPage) {
        Node *r = node(tag, n->right);
        r->left = n->left;
        markDirty(r);
    }
    Node *parent = path[size_t(level - 1)].first;
    const int idx = path[size_t(level - 1)].second;
    freePage(n->offset); // n is gone from here on
    parent->entries.erase(parent->entries.begin() + idx);
    markDirty(parent);
    if (parent->entries.empty()) {
        // An emptied root becomes an empty root leaf (attributes 3) with no siblings, so the tag
        // stays valid with no keys.
        if (parent->isRoot()) {
            parent->attributes = 3;
            parent->left = parent->right = NoPage;
        } else {
            removeNode(tag, path, level - 1);
        }
    } else if (idx == int(parent->entries.size())) {
        // Removing the parent's last entry leaves the previous child last, so the separators above
        // must follow it.
        fixSeparators(path, level - 1);
    }
}

void XbCdx::beginChange(bool sync)
{
    // The mark is written once per change span; later calls do nothing until endChange().
    if (m_marked)
        return;
    m_file->write(ChangingMarkOffset, ChangingMark, 4);
    // Flushing first puts the mark on disk before any page is changed.
    if (sync)
        m_file->flush();
    m_marked = true;
}

void XbCdx::commit()
{
    // Dirty pages are written first, then freed pages, root pointers, the free head, and last the
    // counter that other readers check.
    for (const quint32 offset : std::as_const(m_dirty)) {
        Node *n = cachedNode(offset);
        Q_ASSERT(n && fits(*n));
        m_file->write(offset, encode(*n));
    }
    for (auto it = m_rawWrites.constBegin(); it != m_rawWrites.constEnd(); ++it)
        m_file->write(it.key(), it.value());
    // A tag's root pointer is the first four bytes of its header.
    for (const int tag : std::as_const(m_rootsChanged)) {
        char bytes[4];
        qToLittleEndian<quint32>(m_tags.at(tag).root, bytes);
        m_file->write(m_tags.at(tag).header, bytes, 4);
    }
    const bool changed =
        !m_dirty.isEmpty() || !m_rawWrites.isEmpty() || !m_rootsChanged.isEmpty() || m_freeChanged;
    if (m_freeChanged) {
        char bytes[4];
        qToLittleEndian<quint32>(m_freeHead, bytes);
        m_file->write(4, bytes, 4);
    }
    // The counter rises only when something was written. refreshIfChanged() in other instances
    // compares it.
    if (changed) {
        char bytes[4];
        qToBigEndian<quint32>(++m_counter, bytes);
        m_file->write(8, bytes, 4);
    }
    m_dirty.clear();
    m_rawWrites.clear();
    m_rootsChanged.clear();
    m_freeChanged = false;
    // The cache is trimmed only here, between operations: during one, node
    // pointers on the descent path must stay valid.
    if (m_nodeCount > MaxCachedNodes) {
        m_nodes.clear();
        m_nodeCount = 0;
        // Dropping the cache invalidates node positions, so cursors must re-seek.
        ++m_generation;
    }
}

void XbCdx::endChange()
{
    if (!m_marked)
        return;
    // Clears the mark written by beginChange(); it does nothing when no mark is pending.
    const char clean[4] = {0, 0, 0, 0};
    m_file->write(ChangingMarkOffset, clean, 4);
    m_marked = false;
}

quint32 XbCdx::keyCount(int tag)
{
    Node *n = node(tag, m_tags.at(tag).root);
    for (int depth = 0; !n->isLeaf(); ++depth) {
        if (depth > MaxDepth)
            damaged(n->offset,
                    QStringLiteral("tag %1 is deeper than any index can be.").arg(m_tags.at(tag).name));
        n = node(tag, n->entries.front().child);
    }
    // Counts by walking the leaf chain from the leftmost leaf, reading every leaf page. The total
    // is capped at the quint32 maximum.
    quint64 count = n->entries.size();
    quint32 steps = 0;
    while (n->right != NoPage) {
        if (++steps > pageLimit())
            damaged(n->offset,
                    QStringLiteral("the leaf chain of tag %1 does not end.").arg(m_tags.at(tag).name));
        n = node(tag, n->right);
        if (!n->isLeaf())
            damaged(n->offset, QStringLiteral("a leaf's sibling is not a leaf."));
        count += n->entries.size();
    }
    return quint32(qMin<quint64>(count, 0xFFFFFFFFu));
}

void XbCdx::verifyTag(int tag, QStringList *problems, int limit)
{
    const Tag &t = m_tags.at(tag);
    // Problems stop being recorded once the list reaches limit, and the walk then ends.
    auto problem = [&](quint32 offset, const QString &what) {
        if (problems->size() < limit)
            problems->append(
                QStringLiteral("tag %1 node at 0x%2: %3").arg(t.name).arg(offset, 0, 16).arg(what));
    };
    QSet<quint32> seen;
    std::vector<quint32> leavesInOrder;
    int leafDepth = -1;
    // Depth-first walk with an explicit stack; each page visited once.
    struct Item
    {
        quint32 offset;
        int depth;
        QByteArray key;
        quint32 recno;
        bool hasBound;
    };
    // The root has no bound, since no parent separator applies to it.
    std::vector<Item> stack {{t.root, 0, QByteArray(), 0, false}};
    while (!stack.empty() && problems->size() < limit) {
        const Item item = stack.back();
        stack.pop_back();
        // A page reached twice means two parents, or a cycle, share it.
        if (seen.contains(item.offset)) {
            problem(item.offset, QStringLiteral("page reached twice"));
            continue;
        }
        seen.insert(item.offset);
        if (item.depth > MaxDepth) {
            problem(item.offset, QStringLiteral("tree deeper than %1 levels").arg(MaxDepth));
            continue;
        }
        Node *n = nullptr;
        try {
            // A page that fails to load is recorded and its subtree is skipped.
            n = node(tag, item.offset);
        } catch (const CorvaneError &e) {
            problem(item.offset, e.message());
            continue;
        }
        // Only the node at depth 0 may carry the root mark.
        if ((item.depth == 0) != n->isRoot())
            problem(item.offset, QStringLiteral("root mark wrong"));
        for (size_t i = 1; i < n->entries.size(); ++i) {
            const Entry &a = n->entries[i - 1];
            const Entry &b = n->entries[i];
            const int c = std::memcmp(a.key.constData(), b.key.constData(), size_t(t.keyLength));
            if (c > 0 || (c == 0 && a.recno >= b.recno))
                problem(item.offset, QStringLiteral("key %1 out of order").arg(i));
        }
        // A separator must equal its child's last key and record number.
        if (item.hasBound && !n->entries.empty()) {
            const Entry &lastEntry = n->entries.back();
            if (lastEntry.key != item.key || lastEntry.recno != item.recno)
                problem(item.offset, QStringLiteral("parent key does not match the last key"));
        }
        if (n->isLeaf()) {
            if (leafDepth < 0)
                leafDepth = item.depth;
            else if (leafDepth != item.depth)
                problem(item.offset, QStringLiteral("leaves on different levels"));
            leavesInOrder.push_back(n->offset);
            continue;
        }
        if (n->entries.empty())
            problem(item.offset, QStringLiteral("empty interior node"));
        // Children are pushed in reverse, so they are popped left to right and leavesInOrder
        // follows key order.
        for (auto it = n->entries.rbegin(); it != n->entries.rend(); ++it)
            stack.push_back({it->child, item.depth + 1, it->key, it->recno, true});
    }
    // The leaf chain must link the leaves in tree order.
    for (size_t i = 0; i < leavesInOrder.size() && problems->size() < limit; ++i) {
        // Checks that each leaf's left and right links name its neighbours in tree order, and that
        // no leaf starts before the previous leaf ends.
        Node *n = node(tag, leavesInOrder[i]);
        const quint32 expectLeft = i == 0 ? NoPage : leavesInOrder[i - 1];
        const quint32 expectRight = i + 1 == leavesInOrder.size() ? NoPage : leavesInOrder[i + 1];
        if (n->left != expectLeft || n->right != expectRight)
            problem(n->offset, QStringLiteral("sibling links do not follow the tree"));
        if (i > 0) {
            Node *p = node(tag, leavesInOrder[i - 1]);
            if (!p->entries.empty() && !n->entries.empty()) {
                const Entry &a = p->entries.back();
                const Entry &b = n->entries.front();
                const int c = std::memcmp(a.key.constData(), b.key.constData(), size_t(t.keyLength));
                if (c > 0 || (c == 0 && a.recno >= b.recno))
                    problem(n->offset, QStringLiteral("first key before the previous leaf's last"));
            }
        }
    }
}

void XbCdx::clearMark(XbFile *file)
{
    const char clean[4] = {0, 0, 0, 0};
    // Writes zeros at the mark offset of any file, without opening it as an index.
    file->write(ChangingMarkOffset, clean, 4);
}

void XbCdx::build(XbFile *file, std::vector<TagBuild> &tags)
{
    // At most 32 tags are accepted.
    if (tags.size() > 32)
        throw CorvaneError(CorvaneError::UsageError, file->fileName(),
                           QStringLiteral("An index holds at most 32 tags."));
    // Layout: compound header, the tag directory's one leaf, every tag's
    // header, then the tags' trees.
    const quint32 directoryPage = PageSize * HeaderPages;
    const quint32 firstHeader = directoryPage + PageSize;
    // The image starts with the two compound header pages, the directory's page at 1024 and two
    // header pages per tag. Tree pages are appended after that in order.
    QByteArray image(firstHeader + PageSize * HeaderPages * quint32(tags.size()), '\0');
    auto newPage = [&]() {
        const quint32 offset = quint32(image.size());
        image.append(QByteArray(PageSize, '\0'));
        return offset;
    };
    // writer is never opened. Its m_tags holds the tag descriptions that encode() reads.
    XbCdx writer; // for encode(); holds the tag descriptions
    writer.m_file = file;

    auto buildTree = [&](int tagIndex, const TagBuild &build, quint32 fixedRoot) -> quint32 {
        const Tag &t = writer.m_tags.at(tagIndex);
        const size_t keyLength = size_t(t.keyLength);
        const char *keys = build.keys.constData();
        // keys is one flat array of fixed-length keys, with the i-th key belonging to recnos[i].
        Q_ASSERT(build.keys.size() == qsizetype(build.recnos.size() * keyLength));
        // Sorted as positions into the flat key array: the keys stay put.
        // The first eight key bytes as a big-endian number settle most
        // comparisons without touching the keys.
        const size_t count = build.recnos.size();
        const size_t headBytes = qMin<size_t>(8, keyLength);
        std::vector<quint64> heads(count);
        for (size_t i = 0; i < count; ++i) {
            uchar h[8] = {};
            std::memcpy(h, keys + i * keyLength, headBytes);
            heads[i] = qFromBigEndian<quint64>(h);
        }
        std::vector<quint32> order(count);
        std::iota(order.begin(), order.end(), 0u);
        // Sorts by key bytes, then by record number; comparing the 64-bit heads is equivalent for
        // the first eight bytes.
        std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
            if (heads[a] != heads[b])
                return heads[a] < heads[b];
            const int c = std::memcmp(keys + a * keyLength + headBytes, keys + b * keyLength + headBytes,
                                      keyLength - headBytes);
            return c < 0 || (c == 0 && build.recnos[a] < build.recnos[b]);
        });
        // With option bit 0x01, only the first entry of each key survives, which is the lowest
        // record number after the sort.
        if (t.options & 0x01) {
            auto last = std::unique(order.begin(), order.end(), [&](quint32 a, quint32 b) {
                return std::memcmp(keys + a * keyLength, keys + b * keyLength, keyLength) == 0;
            });
            order.erase(last, order.end());
        }
        // The entries refer to the keys where they lie; nothing outlives
        // this build.
        std::vector<std::pair<QByteArray, quint32>> entries;
        entries.reserve(order.size());
        // fromRawData shares the caller's bytes without copying, so build.keys must stay unchanged
        // until the tree is encoded.
        for (const quint32 i : order)
            entries.emplace_back(QByteArray::fromRawData(keys + i * keyLength, qsizetype(keyLength)),
                                 build.recnos[i]);
        std::vector<Node> level;
        {
            // A leaf holds a few dozen compressed keys at most.
            constexpr size_t LeafEntries = 128;
            Node leaf;
            leaf.tag = tagIndex;
            leaf.attributes = 2;
            leaf.entries.reserve(LeafEntries);
            quint32 maxRec = 0;
            int stored = 0;
            QByteArray prev;
            for (auto &[key, recno] : entries) {
                const int tr = trailingCount(key, t.trail);
                const int dup = leaf.entries.empty() ? 0 : commonPrefix(prev, key, t.keyLength - tr);
                const quint32 newMax = qMax(maxRec, recno);
                const int newStored = stored + t.keyLength - dup - tr;
                const int size =
                    int(leaf.entries.size() + 1) * layoutFor(t.keyLength, newMax).bytes + newStored;
                // The leaf is closed as soon as the next entry would exceed 488 bytes. Any leaf
                // that is not empty holds at least one entry.
                if (size > LeafArea && !leaf.entries.empty()) {
                    level.push_back(std::move(leaf));
                    leaf = Node();
                    leaf.tag = tagIndex;
                    leaf.attributes = 2;
                    leaf.entries.reserve(LeafEntries);
                    maxRec = recno;
                    // The first key of a new leaf shares no prefix, so it stores everything but
                    // its trailing pad.
                    stored = t.keyLength - tr;
                } else {
                    maxRec = newMax;
                    stored = newStored;
                }
                leaf.entries.push_back(Entry {key, recno, 0});
                prev = key;
            }
            level.push_back(std::move(leaf));
        }
        // Each level is encoded once its offsets and sibling links are set. Its parents are then
        // built from each node's last entry, until one node remains.
        const int perInterior = InteriorArea / (t.keyLength + 8);
        for (;;) {
            // Only a level of one node can take a fixed root page; all other nodes get new pages.
            if (level.size() == 1 && fixedRoot)
                level[0].offset = fixedRoot;
            else
                for (Node &n : level)
                    n.offset = newPage();
            for (size_t i = 0; i < level.size(); ++i) {
                level[i].left = i == 0 ? NoPage : level[i - 1].offset;
                level[i].right = i + 1 == level.size() ? NoPage : level[i + 1].offset;
            }
            if (level.size() == 1) {
                level[0].attributes |= 1;
                std::memcpy(image.data() + level[0].offset, writer.encode(level[0]).constData(), PageSize);
                return level[0].offset;
            }
            std::vector<Node> up;
            // Spread the children evenly over the fewest interior nodes.
            const size_t parents = (level.size() + size_t(perInterior) - 1) / size_t(perInterior);
            // Worked case: 60 children at 27 per node need 3 parents with 20 children each, rather
            // than 27, 27 and 6.
            const size_t per = (level.size() + parents - 1) / parents;
            for (size_t i = 0; i < level.size(); ++i) {
                if (i % per == 0) {
                    up.emplace_back();
                    up.back().tag = tagIndex;
                    up.back().attributes = 0;
                }
                const Entry &lastEntry = level[i].entries.back();
                up.back().entries.push_back(Entry {lastEntry.key, lastEntry.recno, level[i].offset});
            }
            for (const Node &n : level)
                std::memcpy(image.data() + n.offset, writer.encode(n).constData(), PageSize);
            level = std::move(up);
        }
    };

    TagBuild directory;
    directory.tag.keyLength = 10;
    for (size_t i = 0; i < tags.size(); ++i) {
        TagBuild &tb = tags[i];
        const int index = int(writer.m_tags.size());
        writer.m_tags.append(tb.tag);
        const quint32 header = firstHeader + PageSize * HeaderPages * quint32(i);
        const quint32 root = buildTree(index, tb, 0);
        Tag &t = writer.m_tags[index];
        t.header = header;
        t.root = root;
        tb.tag.header = header;
        tb.tag.root = root;
        std::memcpy(image.data() + header, makeTagHeader(t, false).constData(), PageSize * HeaderPages);
        // Directory keys are the upper-cased names cut or padded with spaces to 10 bytes.
        QByteArray name = t.name.toUpper().toLatin1().left(10);
        name.append(QByteArray(10 - name.size(), ' '));
        directory.add(name, header);
    }
    Tag dir;
    dir.name = QStringLiteral("(tag directory)");
    dir.keyLength = 10;
    dir.options = 0xE0;
    dir.trail = ' ';
    const int dirIndex = int(writer.m_tags.size());
    writer.m_tags.append(dir);
    // The directory must fit one leaf to land on page 1024. With 32 names of 10 bytes and header
    // offsets below 65536, entries take 3 bytes each, so at most 32 × 13 = 416 of the 488 bytes
    // are used.
    dir.root = buildTree(dirIndex, directory, directoryPage);
    Q_ASSERT(dir.root == directoryPage);
    const QByteArray compound = makeTagHeader(dir, true);
    std::memcpy(image.data(), compound.constData(), PageSize * HeaderPages);
    // The image is written with the changing mark set; clearMark() removes it.
    std::memcpy(image.data() + ChangingMarkOffset, ChangingMark, 4);
    file->write(0, image);
    // Truncating drops any longer old content after the new image.
    file->truncate(image.size());
}
