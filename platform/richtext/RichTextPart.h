#pragma once

#include <QTextDocument>

#include <functional>

class QImage;
class QTextCharFormat;

/*
    One part of a report document (body, a header or a footer): a
    QTextDocument that finds its pictures itself.

    Pictures are image formats whose name says where the picture comes from:
      "cpi-embedded:<hash>"  the bytes are in the format's PictureData
                          property; they are decoded on first use (no decoder,
                          as for EMF and WMF: a grey box)
      "cpi-linked:<ref>"  a linked picture; <ref> is the percent-encoded stored
                          file name, handed to the resolver the owner set
    so a picture keeps working after its text is copied into another part.
    Lives on the GUI thread like every QTextDocument.
*/
class RichTextPart : public QTextDocument
{
    Q_OBJECT
public:
    using PictureResolver = std::function<QImage(const QString &storedFileName)>;

    explicit RichTextPart(QObject *parent = nullptr);

    void setPictureResolver(const PictureResolver &resolver);
    PictureResolver pictureResolver() const { return m_resolver; }

    static QString embeddedPictureName(const QByteArray &data);
    // The picture of an image format that carries its bytes; null when none
    // or when no decoder exists.
    static QImage decodePicture(const QTextCharFormat &format);
    static QString linkedPictureName(const QString &storedFileName);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    PictureResolver m_resolver;
};
