#pragma once

#include "XbTypes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class XbFile;

/*
    The CDX compound index file (FoxPro compact index).  Not API.

    The file is a sequence of 512-byte pages.  Numbers are little-endian
    except where a node says big-endian.

    Tag header (two pages; the first one at offset 0 is the compound header,
    whose own "tag" is the tag directory):

      off size  meaning
        0   4   root node offset
        4   4   head of the free-page list (compound header only; 0 or -1 = none)
        8   4   change counter (compound header): bumped by every writer, so
                readers in other processes know their cached pages are old
       12   2   key length
       14   1   options: 0x01 unique, 0x08 has FOR clause, 0x20 compact,
                0x40 compound, 0x80 tag directory
       15   1   signature (1)
       16   2   header size (1024)           18  2  page size (512)
      480   4   "CPIW" while this engine is changing the file (our own mark
                in the reserved area; other engines ignore it): a file found
                so marked was left half-written and is rebuilt
      502   2   0 ascending, 1 descending
      504   2   offset of the FOR expression in the pool
      506   2   length of the FOR expression + 1
      508   2   offset of the key expression in the pool
      510   2   length of the key expression + 1
      512 512   expression pool: key expression, NUL, FOR expression, NUL

    The tag directory is a tree like any tag, with 10-byte keys (tag names
    in upper case, blank-padded) whose record numbers are the offsets of the
    tags' headers.  The order of tags is the order of their headers in the
    file (the order they were created in).

    Node (512 bytes):

        0   2   attributes: 0 interior, 1 root, 2 leaf, 3 root and leaf
        2   2   number of keys
        4   4   left sibling (-1 none)
        8   4   right sibling (-1 none)

    Interior node, from 12: per key the full key (key length bytes), the
    record number (4 bytes BIG-endian) and the child offset (4 bytes
    BIG-endian).  The key and record number are those of the LAST entry of
    the child's subtree, so a child holds every entry up to its key.

    Compact leaf node:

       12   2   free bytes in the key area
       14   4   record number mask
       18   1   duplicate count mask     19  1  trailing count mask
       20   1   bits of record number    21  1  bits of duplicate count
       22   1   bits of trailing count   23  1  bytes per entry record
       24 488   entry records from the front, key bytes from the back

        entry record (bytes per entry, little-endian bit field):
        +---------------+----------------+---------------+
        | record number | duplicate count| trailing count|
        +---------------+----------------+---------------+
          low bits                                  high bits

    A key is the first "duplicate count" bytes of the previous key, then
    key length - duplicate - trailing bytes taken backwards from the end of
    the page, then "trailing count" trail bytes: blanks for character keys,
    zero bytes for numeric and date keys.

    Free pages: a freed page holds the offset of the next free page in its
    first 4 bytes; the compound header holds the head.

    Order: entries are sorted by key bytes, then by record number.  A
    descending tag keeps the same ascending tree; only the walk is reversed.

    Invariants:
      1. every node of a tag is reachable from its root exactly once and all
         leaves are on one level, linked left to right;
      2. entries are in (key, record number) order across the leaf chain;
      3. an interior key equals the last entry of its child;
      4. while a writer changes pages, offset 480 of the compound header holds
         the mark, and it is removed only after the pages are written.

    Walks: every descent and sibling walk is bounded by the number of pages
    in the file, so a looped or damaged file raises FormatError instead of
    hanging.
*/
class XbCdx
{
public:
    struct Entry
    {
        QByteArray key;
        quint32 recno = 0;
        quint32 child = 0;
        // The first 8 key bytes as a big-endian number: most comparisons end
        // here without touching the key's bytes.
        quint64 head = 0;

        Entry() = default;
        Entry(const QByteArray &k, quint32 r, quint32 c)
            : key(k)
            , recno(r)
            , child(c)
            , head(headOf(k))
        { }
        void setKey(const QByteArray &k, quint64 h)
        {
            key = k;
            head = h;
        }
        static quint64 headOf(const QByteArray &k)
        {
            quint64 h = 0;
            const qsizetype n = qMin<qsizetype>(8, k.size());
            for (qsizetype i = 0; i < 8; ++i)
                h = (h << 8) | (i < n ? uchar(k.at(i)) : 0u);
            return h;
        }
    };

    struct Node
    {
        quint32 offset = 0;
        quint16 attributes = 0;
        quint32 left = 0xFFFFFFFF;
        quint32 right = 0xFFFFFFFF;
        std::vector<Entry> entries;
        int tag = -1;
        // Leaf size cache: key bytes stored (after compression) and the
        // highest record number; stored < 0 means not known.
        int stored = -1;
        quint32 maxRecno = 0;

        bool isLeaf() const { return attributes & 2; }
        bool isRoot() const { return attributes & 1; }
    };

    struct Tag
    {
        QString name;
        quint32 header = 0;
        quint32 root = 0;
        int keyLength = 0;
        quint8 options = 0x60;
        bool descending = false;
        QString expression;
        QString forExpression;
        char trail = ' ';
    };

    // A place in a tag: a leaf and an entry index, with the entry's key and
    // record number so it can be found again after the tree changed.
    struct Cursor
    {
        int tag = -1;
        quint32 leaf = 0;
        int index = -1;
        QByteArray key;
        quint32 recno = 0;
        quint64 generation = 0;

        bool isValid() const { return index >= 0; }
    };

    // What a bulk build of one tag needs: every key, tag.keyLength bytes
    // each, one after the other in `keys`, with its record number at the
    // same position in `recnos`; any order (build() sorts them).
    struct TagBuild
    {
        Tag tag;
        QByteArray keys;
        std::vector<quint32> recnos;

        void reserve(quint32 count)
        {
            keys.reserve(qsizetype(count) * tag.keyLength);
            recnos.reserve(count);
        }
        void add(const QByteArray &key, quint32 recno)
        {
            Q_ASSERT(key.size() == tag.keyLength);
            keys.append(key);
            recnos.push_back(recno);
        }
    };

    XbCdx();
    ~XbCdx();

    // Reads the compound header and every tag header.  Throws FormatError
    // naming the file, structure and offset.
    void open(XbFile *file);
    XbFile *file() const { return m_file; }

    // Writes a whole new index over the file, in place.  The image carries
    // the changing mark (invariant 4) and puts the compound header, the tag
    // directory and every tag header before any tree page, so a write cut
    // short leaves the tag definitions readable and the file marked for a
    // rebuild.  The caller flushes, then calls endChange() on a reopened
    // XbCdx, or clearMark().  At most 32 tags.
    static void build(XbFile *file, std::vector<TagBuild> &tags);
    static void clearMark(XbFile *file);

    const QList<Tag> &tags() const { return m_tags; }
    int tagIndex(const QString &name) const;
    // The byte that pads a tag's keys: ' ' for character keys, 0 for
    // numeric and date keys.  The file does not say; the key expression does.
    void setTrail(int tag, char trail);

    // True when a writer left the file marked as being changed.
    bool isMarkedChanging() const;
    // Forgets cached pages when another process changed the file.
    void refreshIfChanged();
    // Drops every cached page.
    void clearCache();

    // Ascending tree order.
    Cursor first(int tag);
    Cursor last(int tag);
    Cursor next(const Cursor &c);
    Cursor prior(const Cursor &c);
    // First entry whose key begins with more than prefix... see the .cpp:
    // lowerBound: first entry >= (key, recno) comparing key.size() bytes;
    // recno 0 = the first of equal keys.  upperBound: first entry whose
    // first key.size() bytes are greater than key.
    Cursor lowerBound(int tag, const QByteArray &key, quint32 recno = 0);
    Cursor upperBound(int tag, const QByteArray &key);
    // The cursor again, after changes: the same entry or the next one.
    Cursor revalidate(int tag, const Cursor &c);

    // Tree changes; commit() writes them.
    void insert(int tag, const QByteArray &key, quint32 recno);
    // False when the entry is not in the tag (the index does not match the data).
    bool remove(int tag, const QByteArray &key, quint32 recno);
    // Marks the file as being changed (invariant 4); sync waits for the disk.
    void beginChange(bool sync);
    // Writes changed pages and headers and bumps the change counter.
    void commit();
    // Removes the mark after the pages are on disk (the caller flushed).
    void endChange();
    bool isChanging() const { return m_marked; }

    // Counts the entries of a tag (bounded walk of the leaf chain).
    quint32 keyCount(int tag);

    // Checks a tag's tree: invariants 1 to 3.  Appends problems ("tag X node
    // at 0x1200: ...") to problems, at most limit of them.
    void verifyTag(int tag, QStringList *problems, int limit);

    quint64 generation() const { return m_generation; }

private:
    Node *node(int tag, quint32 offset);
    Node *loadNode(int tag, quint32 offset);
    QByteArray encode(const Node &n) const;
    bool fits(Node &n) const;
    quint32 allocatePage();
    void freePage(quint32 offset);
    void markDirty(Node *n);
    // A search key prepared for compare(): its head masked to its length.
    struct Probe
    {
        Probe(const QByteArray &k, quint32 r, int keyLength);
        const QByteArray &key;
        quint32 recno;
        int length;
        bool full;
        quint64 head;
        quint64 mask;
    };
    static int compare(const Entry &e, const Probe &p);
    void fixSeparators(std::vector<std::pair<Node *, int>> &path, int level);
    void splitIfNeeded(int tag, std::vector<std::pair<Node *, int>> &path, int level, bool appendAtEnd);
    void removeNode(int tag, std::vector<std::pair<Node *, int>> &path, int level);
    Cursor search(int tag, const std::function<bool(const Entry &)> &atOrAfter);
    Cursor cursorAt(Node *leaf, int index);
    void checkStep(const Cursor &from, const Cursor &to, bool forward) const;
    [[noreturn]] void damaged(quint32 offset, const QString &what) const;
    void readTag(quint32 header, const QString &name);
    quint32 pageLimit() const;

    XbFile *m_file = nullptr;
    QList<Tag> m_tags;
    Tag m_directory;
    // Decoded pages by page number (offset / 512).
    std::vector<std::unique_ptr<Node>> m_nodes;
    size_t m_nodeCount = 0;
    Node *cachedNode(quint32 offset) const
    {
        const size_t i = offset / 512;
        return i < m_nodes.size() ? m_nodes[i].get() : nullptr;
    }
    Node *keepNode(std::unique_ptr<Node> n);
    void dropNode(quint32 offset);
    QSet<quint32> m_dirty;
    QHash<quint32, QByteArray> m_rawWrites;
    QSet<int> m_rootsChanged;
    quint32 m_freeHead = 0;
    bool m_freeChanged = false;
    quint32 m_counter = 0;
    quint32 m_fileEnd = 0;
    bool m_marked = false;
    quint64 m_generation = 1;
};
