#pragma once

#include <QByteArray>
#include <QList>
#include <QtEndian>

// ZIP files written byte by byte, for archives no ZIP library would make:
// names that escape, symbolic links, duplicates, sizes and checksums that
// lie.  Entries are stored unless `deflated` holds raw Deflate data.

struct RawEntry
{
    QByteArray name;
    QByteArray data; // what the entry holds once read
    QByteArray deflated; // raw Deflate stream of `data`; empty: stored
    quint8 host = 0; // 0 MS-DOS, 3 Unix
    quint32 externalAttributes = 0;
    qint64 declaredSize = -1; // -1: the real size
    bool wrongChecksum = false;
};

inline quint32 crc32Of(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Raw Deflate data of `data` (qCompress gives a 4-byte length and a zlib
// stream: 2 header bytes, the Deflate data, a 4-byte Adler-32).
inline QByteArray rawDeflate(const QByteArray &data)
{
    const QByteArray z = qCompress(data, 9);
    return z.mid(6, z.size() - 10);
}

inline QByteArray rawZip(const QList<RawEntry> &entries)
{
    QByteArray out, central;
    const auto u16 = [](QByteArray &b, quint32 v) {
        b.append(char(v & 0xFF));
        b.append(char((v >> 8) & 0xFF));
    };
    const auto u32 = [&u16](QByteArray &b, quint32 v) {
        u16(b, v & 0xFFFF);
        u16(b, v >> 16);
    };
    for (const RawEntry &e : entries) {
        const QByteArray body = e.deflated.isEmpty() ? e.data : e.deflated;
        const quint16 method = e.deflated.isEmpty() ? 0 : 8;
        quint32 crc = crc32Of(e.data);
        if (e.wrongChecksum)
            crc ^= 0x5A5A5A5Au;
        const qint64 size = e.declaredSize < 0 ? e.data.size() : e.declaredSize;
        const bool zip64 = size >= 0xFFFFFFFFLL;
        QByteArray extra;
        if (zip64) {
            u16(extra, 1);
            u16(extra, 8);
            u32(extra, quint32(size & 0xFFFFFFFF));
            u32(extra, quint32(size >> 32));
        }
        const quint32 offset = quint32(out.size());
        u32(out, 0x04034b50);
        u16(out, zip64 ? 45 : 20);
        u16(out, 0);
        u16(out, method);
        u16(out, 0);
        u16(out, 0x21);
        u32(out, crc);
        u32(out, quint32(body.size()));
        u32(out, zip64 ? 0xFFFFFFFFu : quint32(size));
        u16(out, quint32(e.name.size()));
        u16(out, quint32(extra.size()));
        out += e.name + extra + body;

        u32(central, 0x02014b50);
        u16(central, (quint32(e.host) << 8) | 20);
        u16(central, zip64 ? 45 : 20);
        u16(central, 0);
        u16(central, method);
        u16(central, 0);
        u16(central, 0x21);
        u32(central, crc);
        u32(central, quint32(body.size()));
        u32(central, zip64 ? 0xFFFFFFFFu : quint32(size));
        u16(central, quint32(e.name.size()));
        u16(central, quint32(extra.size()));
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, e.externalAttributes);
        u32(central, offset);
        central += e.name + extra;
    }
    const quint32 centralOffset = quint32(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, quint32(entries.size()));
    u16(out, quint32(entries.size()));
    u32(out, quint32(central.size()));
    u32(out, centralOffset);
    u16(out, 0);
    return out;
}
