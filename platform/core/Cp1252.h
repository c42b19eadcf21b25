#pragma once

#include <QByteArray>
#include <QString>

/*
    Windows-1252, the code page of every table byte and of RTF's \'xx escapes.

    Qt 6 has no converter for it, and the whole project must agree on one
    table, so this is the only place that maps bytes to characters.  The five
    bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to
    the C1 controls of the same value, as Windows does, so every byte string
    survives a decode and encode unchanged.
*/
namespace Cp1252 {

QString toUnicode(const char *data, qsizetype size);
inline QString toUnicode(const QByteArray &bytes)
{
    return toUnicode(bytes.constData(), bytes.size());
}

// Characters outside the code page become '?' (or replacement when given).
QByteArray fromUnicode(QStringView text, char replacement = '?');

// The byte for one character, or -1 when the code page has no such character.
int byteFor(char16_t ch);

// The character a byte stands for.
char16_t charFor(unsigned char byte);

} // namespace Cp1252
