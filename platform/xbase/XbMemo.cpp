/*
 * Reads and appends memos in FPT and DBT memo files: XbMemo handles one block-addressed memo at a
 * time, and XbMemoBulkWriter fills a new file front to back. open() reads the block size once.
 * Every read checks the block and its claimed length against the file's current size. Every append
 * takes its first block from allocate(), writes the memo's blocks, and only then writes the
 * header's next-free number. blockImage() gives both writers the same layout.
 */
#include "XbMemo.h"

#include "CorvaneError.h"
#include "XbFile.h"

#include <QIODevice>
#include <QtEndian>

namespace {

constexpr qint64 HeaderSize = 512;
constexpr qint64 DbtBlock = 512;
// Chunk (1 MiB) bounds each stream read and copy and each bulk-writer flush; MaxDbtScan (64 MiB)
// bounds the search for a DBT end mark.
constexpr qint64 Chunk = 1 << 20;
constexpr qint64 MaxDbtScan = qint64(64) << 20;

CorvaneError damaged(const XbFile *file, qint64 offset, const QString &what)
{
    return CorvaneError(CorvaneError::FormatError, file->fileName(),
                        QStringLiteral("The memo file is damaged at offset %1: %2").arg(offset).arg(what));
}

} // namespace

void XbMemo::open(XbFile *file, Kind kind)
{
    m_file = file;
    m_kind = kind;
    const QByteArray h = file->readAll(0, HeaderSize);
    if (h.size() < (kind == FptKind ? 8 : 4))
        throw CorvaneError(CorvaneError::FormatError, file->fileName(),
                           QStringLiteral("The memo file is too short (%1 bytes).").arg(h.size()));
    if (kind == DbtKind) {
        m_blockSize = DbtBlock;
        return;
    }
    // The block size is big-endian and 0 is refused, since every block offset and rounding
    // multiplies or divides by it.
    m_blockSize = qFromBigEndian<quint16>(h.constData() + 6);
    if (m_blockSize == 0)
        throw damaged(file, 6, QStringLiteral("the block size is 0."));
}

void XbMemo::create(XbFile *file, Kind kind, quint32 blockSize)
{
    QByteArray h(HeaderSize, '\0');
    if (kind == FptKind) {
        // The first free block is the first one past the 512-byte header: 8 with 64-byte blocks, 1
        // with 1000-byte blocks.
        const quint32 first = quint32((HeaderSize + blockSize - 1) / blockSize);
        qToBigEndian<quint32>(first, h.data());
        qToBigEndian<quint16>(quint16(blockSize), h.data() + 6);
    } else {
        qToLittleEndian<quint32>(1, h.data());
        h[16] = 0x03;
    }
    file->truncate(0);
    file->write(0, h);
}

void XbMemo::checkBlock(quint32 block) const
{
    const qint64 offset = qint64(block) * m_blockSize;
    // Blocks inside the header are refused, and so is any block whose start lies too near the end:
    // an FPT memo needs its 8-byte block header inside the file, a DBT memo at least one byte.
    // With 64-byte blocks, block 7 starts at offset 448, inside the header.
    if (offset < HeaderSize || offset + (m_kind == FptKind ? 8 : 1) > m_file->size())
        throw damaged(m_file, offset, QStringLiteral("memo block %1 lies outside the file.").arg(block));
}

qint64 XbMemo::dbtLength(quint32 block) const
{
    // The length is where the 0x1A end mark is; the scan is bounded.
    const qint64 start = qint64(block) * m_blockSize;
    const qint64 end = m_file->size();
    qint64 pos = start;
    while (pos < end) {
        // More than 64 MiB without a 0x1A is taken as damage; the reads themselves take 8 KB (16
        // DBT blocks) at a time.
        if (pos - start > MaxDbtScan)
            throw damaged(m_file, start, QStringLiteral("memo block %1 has no end mark.").arg(block));
        const QByteArray chunk = m_file->readAll(pos, qMin<qint64>(DbtBlock * 16, end - pos));
        if (chunk.isEmpty())
            break;
        // The first 0x1A ends the memo, so a memo closed by 0x1A 0x1A reports its length up to the
        // first of the pair.
        const qsizetype at = chunk.indexOf('\x1A');
        if (at >= 0)
            return pos - start + at;
        pos += chunk.size();
    }
    return end - start;
}

qint64 XbMemo::length(quint32 block) const
{
    if (block == 0)
        return 0;
    checkBlock(block);
    const qint64 offset = qint64(block) * m_blockSize;
    if (m_kind == DbtKind)
        return dbtLength(block);
    char h[8];
    m_file->read(offset, h, 8);
    const qint64 len = qFromBigEndian<quint32>(h + 4);
    // The claimed length is checked against the file size, so a damaged block header cannot send a
    // read past the end.
    if (offset + 8 + len > m_file->size())
        throw damaged(
            m_file, offset + 4,
            QStringLiteral("memo block %1 claims %2 bytes, past the end of the file.").arg(block).arg(len));
    return len;
}

quint32 XbMemo::type(quint32 block) const
{
    // DBT memos have no type field and count as text (1), as does block 0.
    if (block == 0 || m_kind == DbtKind)
        return 1;
    checkBlock(block);
    char h[4];
    m_file->read(qint64(block) * m_blockSize, h, 4);
    return qFromBigEndian<quint32>(h);
}

QByteArray XbMemo::read(quint32 block, quint32 *type) const
{
    if (type)
        *type = 1;
    if (block == 0)
        return QByteArray();
    checkBlock(block);
    const qint64 offset = qint64(block) * m_blockSize;
    qint64 len = 0;
    if (m_kind == DbtKind) {
        len = dbtLength(block);
    } else {
        char h[8];
        if (m_file->read(offset, h, 8) != 8)
            throw damaged(m_file, offset, QStringLiteral("memo block %1 is truncated.").arg(block));
        if (type)
            *type = qFromBigEndian<quint32>(h);
        len = qFromBigEndian<quint32>(h + 4);
        if (offset + 8 + len > m_file->size())
            throw damaged(m_file, offset + 4,
                          QStringLiteral("memo block %1 claims %2 bytes, past the end of the file.")
                              .arg(block)
                              .arg(len));
    }
    if (len == 0)
        return QByteArray();
    // A memo too large for one QByteArray is refused here; readTo() streams it instead.
    if (len > qint64(0x7FFFFFFF) - 64)
        throw damaged(
            m_file, offset,
            QStringLiteral("memo block %1 is too large to hold in memory; read it as a stream.").arg(block));
    const qint64 start = offset + (m_kind == FptKind ? 8 : 0);
    QByteArray data = m_file->readAll(start, len);
    if (data.size() != len)
        throw damaged(m_file, start, QStringLiteral("memo block %1 is truncated.").arg(block));
    return data;
}

void XbMemo::readTo(quint32 block, QIODevice *out) const
{
    // length() checks the block and its size; block 0 gives 0, so the loop writes nothing.
    const qint64 len = length(block);
    const qint64 start = qint64(block) * m_blockSize + (m_kind == FptKind ? 8 : 0);
    for (qint64 done = 0; done < len;) {
        // Copies in 1 MiB pieces; a short read from the memo file ends in FormatError, a short
        // write to the device in IoError.
        const QByteArray chunk = m_file->readAll(start + done, qMin(Chunk, len - done));
        if (chunk.isEmpty())
            throw damaged(m_file, start + done, QStringLiteral("memo block %1 is truncated.").arg(block));
        if (out->write(chunk) != chunk.size())
            throw CorvaneError(CorvaneError::IoError, m_file->fileName(),
                               QStringLiteral("A memo could not be copied: %1").arg(out->errorString()));
        done += chunk.size();
    }
}

quint32 XbMemo::allocate(qint64 bytes)
{
    // The header is reread: another process may have appended.
    char h[4];
    if (m_file->read(0, h, 4) != 4)
        throw damaged(m_file, 0, QStringLiteral("the header is truncated."));
    const quint32 headerBlocks = quint32((HeaderSize + m_blockSize - 1) / m_blockSize);
    quint32 next = m_kind == FptKind ? qFromBigEndian<quint32>(h) : qFromLittleEndian<quint32>(h);
    // A next-free value inside the header or behind the end of the file is
    // damage; the end of the file is a safe place for new blocks.
    const qint64 endBlock = (m_file->size() + m_blockSize - 1) / m_blockSize;
    if (next < headerBlocks || next > endBlock)
        next = quint32(qMax<qint64>(endBlock, headerBlocks));
    // bytes serves only the overflow check; nothing is written here, and the caller updates the
    // header after the blocks.
    const qint64 blocks = (bytes + m_blockSize - 1) / m_blockSize;
    if (qint64(next) + blocks > qint64(0xFFFFFFFFu))
        throw CorvaneError(CorvaneError::IoError, m_file->fileName(),
                           QStringLiteral("The memo file is full."));
    return next;
}

QByteArray XbMemo::blockImage(Kind kind, quint32 blockSize, const QByteArray &data, quint32 type)
{
    // FPT adds its 8-byte block header, DBT its two end marks; with 64-byte blocks, 100 bytes of
    // FPT data make 108, padded to 128, two blocks.
    const qint64 total = data.size() + (kind == FptKind ? 8 : 2);
    const qint64 padded = (total + blockSize - 1) / blockSize * blockSize;
    QByteArray bytes;
    bytes.reserve(padded);
    if (kind == FptKind) {
        char h[8];
        qToBigEndian<quint32>(type, h);
        qToBigEndian<quint32>(quint32(data.size()), h + 4);
        bytes.append(h, 8);
        bytes.append(data);
    } else {
        bytes.append(data);
        bytes.append("\x1A\x1A", 2);
    }
    bytes.append(QByteArray(padded - bytes.size(), '\0'));
    return bytes;
}

quint32 XbMemo::append(const QByteArray &data, quint32 type)
{
    if (data.isEmpty())
        return 0;
    const QByteArray bytes = blockImage(m_kind, m_blockSize, data, type);
    const quint32 block = allocate(bytes.size());
    m_file->write(qint64(block) * m_blockSize, bytes);
    // The image is whole blocks, so the division is exact: a 128-byte image at block 8 with
    // 64-byte blocks gives next 10.
    const quint32 next = quint32(block + bytes.size() / m_blockSize);
    char h[4];
    if (m_kind == FptKind)
        qToBigEndian<quint32>(next, h);
    else
        qToLittleEndian<quint32>(next, h);
    m_file->write(0, h, 4);
    return block;
}

quint32 XbMemo::append(QIODevice *in, qint64 length, quint32 type)
{
    if (length <= 0)
        return 0;
    // The cap keeps the length within the 32-bit length field of the block header.
    if (length > qint64(0xFFFFFFFFu) - 16)
        throw CorvaneError(CorvaneError::UsageError, m_file->fileName(),
                           QStringLiteral("A memo is limited to 4 GB."));
    const qint64 total = length + (m_kind == FptKind ? 8 : 2);
    const quint32 block = allocate(total);
    qint64 pos = qint64(block) * m_blockSize;
    if (m_kind == FptKind) {
        char h[8];
        qToBigEndian<quint32>(type, h);
        qToBigEndian<quint32>(quint32(length), h + 4);
        m_file->write(pos, h, 8);
        pos += 8;
    }
    for (qint64 done = 0; done < length;) {
        // A source that runs dry throws before the header is written, so the partly written blocks
        // lie past the next-free number and are reused by the next append.
        const QByteArray chunk = in->read(qMin(Chunk, length - done));
        if (chunk.isEmpty())
            throw CorvaneError(
                CorvaneError::IoError, m_file->fileName(),
                QStringLiteral("The memo source ended after %1 of %2 bytes.").arg(done).arg(length));
        m_file->write(pos, chunk);
        pos += chunk.size();
        done += chunk.size();
    }
    if (m_kind == DbtKind) {
        m_file->write(pos, "\x1A\x1A", 2);
        pos += 2;
    }
    // The tail is zero-filled to the block boundary, so end divided by the block size counts whole
    // blocks, as in blockImage().
    const qint64 padded = (total + m_blockSize - 1) / m_blockSize * m_blockSize;
    const qint64 end = qint64(block) * m_blockSize + padded;
    if (end > pos)
        m_file->write(pos, QByteArray(end - pos, '\0'));
    const quint32 next = quint32(end / m_blockSize);
    char h[4];
    if (m_kind == FptKind)
        qToBigEndian<quint32>(next, h);
    else
        qToLittleEndian<quint32>(next, h);
    m_file->write(0, h, 4);
    return block;
}

// m_next is computed from m_blockSize, and m_bufferBlock from m_next, which relies on their
// declaration order; a DBT file always uses 512-byte blocks.
XbMemoBulkWriter::XbMemoBulkWriter(XbFile *file, XbMemo::Kind kind, quint32 blockSize)
    : m_file(file)
    , m_kind(kind)
    , m_blockSize(kind == XbMemo::DbtKind ? quint32(DbtBlock) : blockSize)
    , m_next(quint32((HeaderSize + m_blockSize - 1) / m_blockSize))
    , m_bufferBlock(m_next)
{ }

quint32 XbMemoBulkWriter::append(const QByteArray &data, quint32 type)
{
    if (data.isEmpty())
        return 0;
    // Block numbers are handed out from memory; the file's header is never read.
    const QByteArray bytes = XbMemo::blockImage(m_kind, m_blockSize, data, type);
    const qint64 blocks = bytes.size() / m_blockSize;
    if (qint64(m_next) + blocks > qint64(0xFFFFFFFFu))
        throw CorvaneError(CorvaneError::IoError, m_file->fileName(),
                           QStringLiteral("The memo file is full."));
    const quint32 block = m_next;
    m_buffer.append(bytes);
    m_next = quint32(m_next + blocks);
    if (m_buffer.size() >= Chunk)
        writeBuffer();
    return block;
}

void XbMemoBulkWriter::writeBuffer()
{
    if (!m_buffer.isEmpty())
        m_file->write(qint64(m_bufferBlock) * m_blockSize, m_buffer);
    m_buffer.clear();
    m_bufferBlock = m_next;
}

void XbMemoBulkWriter::finish()
{
    // Buffered blocks reach the file before the next-free number that covers them.
    writeBuffer();
    char h[4];
    if (m_kind == XbMemo::FptKind)
        qToBigEndian<quint32>(m_next, h);
    else
        qToLittleEndian<quint32>(m_next, h);
    m_file->write(0, h, 4);
}
