/*
    RTF reader: pictures.

    Format notes

      \pict           \pngblip \jpegblip \dibitmap \wbitmap \emfblip
                      \wmetafil, \picwN \pichN (pixels or 0.01 mm),
                      \picwgoalN \pichgoalN (twips), \picscalexN (percent),
                      then hex digits or \bin
*/
#include "RtfReader_p.h"

#include "RichTextPart.h"

#include <array>

// Moves the pending picture out and resets pict at once, so the next \pict starts clean whichever
// way this returns. \bin data is used over hex digits when both are present.
void RtfReader::Private::endPict()
{
    PictState p = std::move(pict);
    pict = PictState();
    QByteArray bytes = p.binary;
    if (bytes.isEmpty() && !p.hex.isEmpty()) {
        // Hex digits two by two; anything else (blanks, line ends) is
        // skipped.
        static const auto table = [] {
            std::array<qint8, 256> t;
            t.fill(-1);
            for (int i = 0; i < 10; ++i)
                t['0' + i] = qint8(i);
            for (int i = 0; i < 6; ++i)
                t['a' + i] = t['A' + i] = qint8(10 + i);
            return t;
        }();
        // Room for half the digits plus one; trimmed afterwards to what was written.
        bytes.resize(p.hex.size() / 2 + 1);
        char *outp = bytes.data();
        int high = -1;
        for (const char ch : std::as_const(p.hex)) {
            const int v = table[quint8(ch)];
            if (v < 0)
                continue;
            // Example: "4 1" sets high to 4, skips the blank, then writes the byte 0x41.
            if (high < 0) {
                high = v;
            } else {
                *outp++ = char(high << 4 | v);
                high = -1;
            }
        }
        bytes.resize(outp - bytes.data());
        // A lone last digit is dropped and reported.
        if (high >= 0)
            problem(QStringLiteral("Picture data with an odd number of hex digits"));
    }
    if (bytes.isEmpty()) {
        problem(QStringLiteral("Picture without data"));
        return;
    }
    // A picture inside an INCLUDEPICTURE result carries the link name and sets pictureInResult, so
    // endField adds no second picture.
    if (!fields.empty() && fields.back().kind == FieldKind::IncludePicture && fields.back().resultStarted) {
        fields.back().pictureInResult = true;
        p.binary = bytes;
        insertPicture(p, fields.back().target);
        return;
    }
    p.binary = bytes;
    insertPicture(p, QString());
}

void RtfReader::Private::insertPicture(const PictState &p, const QString &linkedName)
{
    flushRun();
    QTextImageFormat format;
    const QTextCharFormat base = charFormat(state.chr);
    format.merge(base);
    format.setObjectType(QTextFormat::ImageObject);
    if (!p.binary.isEmpty()) {
        format.setProperty(RichText::PictureData, p.binary);
        format.setProperty(RichText::PictureType, p.type);
        if (!p.blipWords.isEmpty())
            format.setProperty(RichText::PictureBlipWords, p.blipWords);
    }
    if (!linkedName.isEmpty()) {
        format.setName(RichTextPart::linkedPictureName(linkedName));
        format.setProperty(RichText::PictureFileName, linkedName);
    } else {
        format.setName(RichTextPart::embeddedPictureName(p.binary));
    }
    // With no goal size, the size is derived: a bitmap with \picw100 is 1500 twips wide, and a
    // metafile with \picw2540 is 1440.
    int goalw = p.goalw, goalh = p.goalh;
    if (goalw <= 0 || goalh <= 0) {
        // Bitmaps give pixels, metafiles 0.01 mm.
        const bool metafile = p.type == RichText::EmfPicture || p.type == RichText::WmfPicture;
        goalw = metafile ? int(qint64(p.picw) * 1440 / 2540) : p.picw * 15;
        goalh = metafile ? int(qint64(p.pich) * 1440 / 2540) : p.pich * 15;
    }
    // Size properties are set only when both sides are positive. Each side is capped at MaxTwips,
    // and scales are capped at 10000 percent, with 100 used when unset or not positive.
    if (goalw > 0 && goalh > 0) {
        goalw = qMin(goalw, MaxTwips);
        goalh = qMin(goalh, MaxTwips);
        format.setProperty(RichText::PictureWidthTwips, goalw);
        format.setProperty(RichText::PictureHeightTwips, goalh);
        const int sx = p.scalex > 0 ? qMin(p.scalex, 10000) : 100;
        const int sy = p.scaley > 0 ? qMin(p.scaley, 10000) : 100;
        format.setProperty(RichText::PictureScaleX, sx);
        format.setProperty(RichText::PictureScaleY, sy);
        // Example: 1440 twips at \picscalex50 gives half of twipsToUnits(1440).
        format.setWidth(RichText::twipsToUnits(goalw) * sx / 100.0);
        format.setHeight(RichText::twipsToUnits(goalh) * sy / 100.0);
    }
    insertRun(QString(QChar::ObjectReplacementCharacter), format);
}

void RtfReader::Private::beginPicture()
{
    flushRun();
    pict = PictState();
    setDestination(Destination::Pict);
}

void RtfReader::Private::pictureWord(const ControlWord &w)
{
    if (is(w.name, "pngblip")) {
        pict.type = RichText::PngPicture;
    } else if (is(w.name, "jpegblip")) {
        pict.type = RichText::JpegPicture;
    } else if (is(w.name, "dibitmap")) {
        pict.type = RichText::BmpPicture;
    } else if (is(w.name, "emfblip")) {
        pict.type = RichText::EmfPicture;
    } else if (is(w.name, "wmetafil")) {
        pict.type = RichText::WmfPicture;
        // A \wmetafil parameter other than 8 is kept in blipWords.
        if (w.hasParam && w.param != 8)
            pict.blipWords = "\\wmetafil" + QByteArray::number(w.param);
    } else if (is(w.name, "wbitmap") || is(w.name, "macpict") || is(w.name, "pmmetafile")
               || w.name.startsWith("wbm") || is(w.name, "picbmp") || is(w.name, "picbpp")) {
        // Kept as they stand so the picture is written back as read.
        if (pict.type == RichText::NoPicture || pict.type == RichText::OtherPicture)
            pict.type = RichText::OtherPicture;
        // blipWords stops growing once it reaches 256 bytes.
        if (pict.blipWords.size() < 256)
            pict.blipWords += "\\" + w.name + (w.hasParam ? QByteArray::number(w.param) : QByteArray());
    } else if (is(w.name, "picw")) {
        pict.picw = checked(w.name, 0, w.param, 100000);
    } else if (is(w.name, "pich")) {
        pict.pich = checked(w.name, 0, w.param, 100000);
    } else if (is(w.name, "picwgoal")) {
        pict.goalw = checked(w.name, 0, w.param, MaxTwips);
    } else if (is(w.name, "pichgoal")) {
        pict.goalh = checked(w.name, 0, w.param, MaxTwips);
    } else if (is(w.name, "picscalex")) {
        pict.scalex = w.param;
    } else if (is(w.name, "picscaley")) {
        pict.scaley = w.param;
    } else if (is(w.name, "bin")) {
        readBinary(w.param, &pict.binary);
    } else if (w.starred || is(w.name, "picprop") || is(w.name, "blipuid")) {
        state.dest = Destination::Skip;
    }
}

// One byte of hex digits.  Past the limit the data stops growing and the
// damage is told once.
void RtfReader::Private::pictureText(char b)
{
    // Hex is held as text at two characters per byte, so the limit is twice MaxPictureBytes. The
    // one blank added at the limit pushes the size past it, so the problem is reported only once,
    // and endPict skips the blank as a non-digit.
    if (pict.hex.size() < MaxPictureBytes * 2) {
        pict.hex += b;
    } else if (pict.hex.size() == MaxPictureBytes * 2) {
        problem(QStringLiteral("Picture larger than the limit"));
        pict.hex += ' ';
    }
}
