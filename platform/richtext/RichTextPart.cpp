/*
 * Supplies the pictures of a QTextDocument by overriding loadResource: names made by
 * embeddedPictureName and linkedPictureName start with a scheme prefix, and loadResource picks the
 * source by that prefix. For an embedded name it walks every fragment for the image format with
 * the same name and decodes its PictureData bytes with decodePicture. A linked name is turned back
 * into the stored file name and handed to the resolver set with setPictureResolver, with the bytes
 * stored in a format of the same name as a second source. A picture that cannot be found or
 * decoded is drawn as a 32-pixel grey box with a cross; other resources go to QTextDocument.
 */
#include "RichTextPart.h"

#include "RichTextFormat.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextFragment>
#include <QUrl>

namespace {

const QLatin1String EmbeddedScheme("cpi-embedded");
const QLatin1String LinkedScheme("cpi-linked");

QImage placeholderPicture()
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::lightGray);
    QPainter painter(&image);
    painter.setPen(Qt::darkGray);
    painter.drawRect(0, 0, 31, 31);
    painter.drawLine(0, 0, 31, 31);
    painter.drawLine(0, 31, 31, 0);
    return image;
}

} // namespace

RichTextPart::RichTextPart(QObject *parent)
    : QTextDocument(parent)
{ }

void RichTextPart::setPictureResolver(const PictureResolver &resolver)
{
    m_resolver = resolver;
    // Marks every character dirty so the document is laid out again once the resolver has changed.
    markContentsDirty(0, characterCount());
}

QString RichTextPart::embeddedPictureName(const QByteArray &data)
{
    // Two 64-bit hashes with fixed seeds and the size: the same bytes give
    // the same name in every run, different pictures practically never do.
    return EmbeddedScheme + QLatin1Char(':') + QString::number(quint64(qHash(data, 0x9E3779B9u)), 16)
        + QLatin1Char('-') + QString::number(quint64(qHash(data, 0x85EBCA6Bu)), 16) + QLatin1Char('-')
        + QString::number(data.size());
}

QImage RichTextPart::decodePicture(const QTextCharFormat &format)
{
    QByteArray data = format.property(RichText::PictureData).toByteArray();
    if (data.isEmpty())
        return QImage();
    // Only a BMP picture that lacks the "BM" file signature and has at least 40 bytes is repaired;
    // every byte read below lies in those first 40.
    if (format.intProperty(RichText::PictureType) == RichText::BmpPicture && !data.startsWith("BM")
        && data.size() >= 40) {
        // A device-independent bitmap without its file header: put one in
        // front (the pixel offset follows the header and the colour table).
        const auto u32 = [&](int at) {
            return quint32(quint8(data[at])) | quint32(quint8(data[at + 1])) << 8
                | quint32(quint8(data[at + 2])) << 16 | quint32(quint8(data[at + 3])) << 24;
        };
        const quint32 headerSize = u32(0);
        const quint32 bitCount = quint8(data[14]) | quint8(data[15]) << 8;
        quint32 colours = u32(32);
        // A colour count of 0 with 8 or fewer bits per pixel means a full table, e.g. 8 bits gives
        // 256 entries.
        if (colours == 0 && bitCount <= 8)
            colours = 1u << bitCount;
        if (headerSize < 12 || headerSize > 124 || colours > 256)
            return QImage();
        // With a 40-byte header and 256 colours the pixels start at 14 + 40 + 1024 = 1078; a
        // 24-bit picture with no table gives 14 + 40 = 54.
        const quint32 offset = 14 + headerSize + colours * 4;
        const quint32 fileSize = 14 + quint32(data.size());
        QByteArray header("BM", 2);
        // Size, the reserved fields as one zero and the pixel offset, each as four little-endian
        // bytes, follow the two signature bytes to make the 14-byte file header.
        for (quint32 value : {fileSize, 0u, offset})
            for (int i = 0; i < 4; ++i)
                header.append(char((value >> (8 * i)) & 0xFF));
        data.prepend(header);
    }
    return QImage::fromData(data);
}

QString RichTextPart::linkedPictureName(const QString &storedFileName)
{
    return LinkedScheme + QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(storedFileName));
}

QVariant RichTextPart::loadResource(int type, const QUrl &name)
{
    if (type != QTextDocument::ImageResource)
        return QTextDocument::loadResource(type, name);
    const QString text = name.toString();
    if (text.startsWith(LinkedScheme + QLatin1Char(':'))) {
        // Strips the scheme and its colon and undoes the percent-encoding of linkedPictureName,
        // giving the name the resolver was first handed.
        const QString stored = QUrl::fromPercentEncoding(text.mid(LinkedScheme.size() + 1).toLatin1());
        QImage image;
        if (m_resolver)
            image = m_resolver(stored);
        if (image.isNull()) {
            // A linked picture without file may still carry the picture
            // another program stored with it.
            image = [&] {
                for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
                    for (auto it = block.begin(); !it.atEnd(); ++it) {
                        const QTextCharFormat format = it.fragment().charFormat();
                        if (format.isImageFormat() && format.toImageFormat().name() == text
                            && format.hasProperty(RichText::PictureData))
                            return decodePicture(format);
                    }
                }
                return QImage();
            }();
        }
        // Null from the resolver and from any stored bytes alike ends in the placeholder, so a
        // linked picture always draws something.
        return image.isNull() ? placeholderPicture() : image;
    }
    if (text.startsWith(EmbeddedScheme + QLatin1Char(':'))) {
        // Cells of tables are blocks of the same document, so walking the
        // blocks finds every picture.
        for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (!format.isImageFormat() || format.toImageFormat().name() != text)
                    continue;
                const QImage image = decodePicture(format);
                return image.isNull() ? placeholderPicture() : image;
            }
        }
        return placeholderPicture();
    }
    return QTextDocument::loadResource(type, name);
}
