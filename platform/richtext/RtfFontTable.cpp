/*
    RTF reader: the font table and code pages.

    Format notes

      \fonttbl        {\fN\fcharsetC name;}  charset 2 = symbol font
      A font's \fcharset chooses the code page of its \'hh bytes and plain
      bytes (0 and 1: the document's \ansicpg, 2: symbol, the byte is the
      character code); without one the document's code page holds.
*/
#include "RtfReader_p.h"

#include "Cp1252.h"

#include <QStringDecoder>

namespace {

int codePageForCharset(int charset)
{
    switch (charset) {
    case 0:
    case 1:
        return 0; // the document's code page
    case 2:
        return -1; // symbol
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    default:
        return 0;
    }
}

QByteArray codecName(int codePage)
{
    switch (codePage) {
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
    case 949:
        return "EUC-KR";
    case 950:
        return "Big5";
    case 10000:
        return "macintosh";
    case 874:
        return "windows-874";
    default:
        return "windows-" + QByteArray::number(codePage);
    }
}

} // namespace

const RtfReader::Private::Font *RtfReader::Private::font(int id) const
{
    const auto it = fonts.find(id);
    return it == fonts.end() ? nullptr : &it->second;
}

int RtfReader::Private::codePageFor(const CharState &c) const
{
    if (const Font *f = font(c.font)) {
        if (f->symbol)
            return -1;
        if (f->codePage > 0)
            return f->codePage;
    }
    return documentCodePage;
}

QString RtfReader::Private::decodeBytes(const QByteArray &bytes, int codePage) const
{
    if (codePage == 1252 || codePage <= 0)
        return Cp1252::toUnicode(bytes);
    QStringDecoder decoder(codecName(codePage).constData());
    if (!decoder.isValid())
        return Cp1252::toUnicode(bytes);
    return decoder.decode(bytes);
}

void RtfReader::Private::flushFontEntry()
{
    QString name = currentFontName.trimmed();
    if (name.endsWith(QLatin1Char(';')))
        name.chop(1);
    if (currentFontId >= 0) {
        Font f;
        f.name = name.trimmed();
        f.symbol = currentFontCharset == 2;
        f.codePage = codePageForCharset(currentFontCharset);
        if (fonts.size() < 4096 && currentFontId >= 0)
            fonts[currentFontId] = f;
    }
    currentFontName.clear();
    currentFontCharset = 0;
    currentFontId = -1;
}

void RtfReader::Private::fontTableWord(const ControlWord &w)
{
    if (is(w.name, "f")) {
        flushFontEntry();
        currentFontId = w.param;
        state.dest = Destination::FontEntry;
    } else if (is(w.name, "fcharset")) {
        currentFontCharset = w.param;
    }
    // The family words (\fswiss ...) say nothing we use; \falt and
    // \panose groups are skipped.
    if (w.starred || is(w.name, "falt") || is(w.name, "panose"))
        state.dest = Destination::Skip;
}

void RtfReader::Private::fontTableText(char b)
{
    if (b == ';')
        flushFontEntry();
    else if (currentFontName.size() < 256)
        currentFontName += QChar(Cp1252::charFor(quint8(b)));
}
