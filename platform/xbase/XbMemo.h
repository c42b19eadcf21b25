#pragma once

#include <QByteArray>

class QIODevice;
class XbFile;

/*
    The FPT memo file (FoxPro), and reading the DBT memo file of dBase III.
    Not API; XbTable is the public face.

    FPT header (512 bytes, BIG-endian numbers):

      off size  meaning
        0   4   next free block: the block number where the next memo goes
        4   2   unused
        6   2   block size in bytes (FoxPro: 64 by default; 1..32768)
        8 504   unused (other engines keep their signatures here; kept as is)

    A memo starts at block n (byte n x block size) with an 8-byte header and
    its bytes, and takes whole blocks:

        0   4   type: 0 picture / binary, 1 text, 2 object
        4   4   length of the data in bytes
        8   .   data

    Block numbers below the header's blocks are invalid; 0 in a record means
    "no memo".

    DBT (dBase III, table version 0x83): 512-byte blocks, block 0 the header
    with the next free block as a little-endian number at offset 0; a memo is
    text ended by 0x1A 0x1A (or by a single 0x1A).

    Space: a changed memo is always written to new blocks at the end of the
    file, and the record is pointed at them only after they are written.
    Overwriting the old blocks in place (as FoxPro does when the new text is
    no longer) would leave a torn memo in a record that was already posted
    if the process died in the middle; pack gives the space back.

    Invariants:
      1. the next-free block in the header is at or past the end of every memo
         a record refers to;
      2. a memo's blocks are written before the header's next-free value that
         covers them, and both before the record that refers to them.
*/
class XbMemo
{
public:
    enum Kind {
        FptKind,
        DbtKind,
    };

    // Reads and checks the header.
    void open(XbFile *file, Kind kind);
    // Writes a new empty memo file.
    static void create(XbFile *file, Kind kind, quint32 blockSize = 64);

    quint32 blockSize() const { return m_blockSize; }
    Kind kind() const { return m_kind; }

    // Size of a memo in bytes; 0 for block 0.  Throws FormatError for a
    // block outside the file or a length running past its end.
    qint64 length(quint32 block) const;
    quint32 type(quint32 block) const;
    // The memo's bytes and, when asked, its type (1 for DBT memos).
    QByteArray read(quint32 block, quint32 *type = nullptr) const;
    // Copies the memo to a device in chunks, so its size is not limited by
    // a buffer.
    void readTo(quint32 block, QIODevice *out) const;

    // Writes a memo to new blocks and returns the first; 0 for empty data.
    // The caller holds the memo lock when the file is shared.
    quint32 append(const QByteArray &data, quint32 type);
    quint32 append(QIODevice *in, qint64 length, quint32 type);

    XbFile *file() const { return m_file; }

    // A memo as it lies in its blocks: the FPT block header or the DBT end
    // mark, padded to whole blocks.
    static QByteArray blockImage(Kind kind, quint32 blockSize, const QByteArray &data, quint32 type);

private:
    void checkBlock(quint32 block) const;
    quint32 allocate(qint64 bytes);
    qint64 dbtLength(quint32 block) const;

    XbFile *m_file = nullptr;
    Kind m_kind = FptKind;
    quint32 m_blockSize = 64;
};

/*
    Writes the memos of a new memo file front to back, as pack and
    restructure do: the blocks gather in memory and reach the file in large
    writes, and the header's next-free block is written once, by finish(),
    after every block (invariant 2).  The file must be new (XbMemo::create)
    and used by nothing else until finish() returns.
*/
class XbMemoBulkWriter
{
public:
    XbMemoBulkWriter(XbFile *file, XbMemo::Kind kind, quint32 blockSize);

    // Returns the memo's first block; 0 for empty data.
    quint32 append(const QByteArray &data, quint32 type);
    void finish();

private:
    void writeBuffer();

    XbFile *m_file;
    XbMemo::Kind m_kind;
    quint32 m_blockSize;
    quint32 m_next;
    QByteArray m_buffer; // the blocks from m_bufferBlock on
    quint32 m_bufferBlock;
};
