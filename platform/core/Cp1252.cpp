/*
 * Converts between Windows-1252 bytes and UTF-16 units one to one: every byte outside 0x80..0x9F
 * maps to the same code point, and that band goes through a 32-entry table searched both ways.
 */
#include "Cp1252.h"

#include <array>

namespace {

// 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> HighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

namespace Cp1252 {

char16_t charFor(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return HighTable[byte - 0x80];
    return byte;
}

int byteFor(char16_t ch)
{
    // Characters here are their own byte; any other is looked up in the table, where the entry at
    // index 2 yields byte 0x82.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    for (int i = 0; i < int(HighTable.size()); ++i) {
        if (HighTable[i] == ch)
            return 0x80 + i;
    }
    return -1;
}

QString toUnicode(const char *data, qsizetype size)
{
    // Each byte makes exactly one UTF-16 unit, so the string is sized to the input and filled in
    // place.
    QString out(size, Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < size; ++i)
        dst[i] = charFor(static_cast<unsigned char>(data[i]));
    return out;
}

QByteArray fromUnicode(QStringView text, char replacement)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char *dst = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        const int b = byteFor(ch);
        // A character with no byte, including each half of a surrogate pair, becomes the
        // replacement, so the output always has one byte per input unit.
        dst[i] = b < 0 ? replacement : char(b);
    }
    return out;
}

} // namespace Cp1252
