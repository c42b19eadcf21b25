#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class PageLayout;

// The document information of a PDF file.
struct PdfDocumentInfo
{
    QString producer;
    QString author;
    QString title;
    QString subject;
    QString keywords;
};

/*
    The options of a PDF file, with the values the settings store keeps.

    Font modes: every mode embeds a subset of the fonts used (Qt's PDF engine
    can do nothing else, and a file that names fonts without embedding them
    only looks right where the same fonts are installed).  The excluded font
    list is therefore kept and passed on, but not acted on.
*/
struct PdfOptions
{
    enum PageView { NormalView = 0, OutlinesView = 1, ThumbnailsView = 2, FullScreenView = 3 };
    enum Compression {
        NoCompression = 0,
        DeflateCompression = 1,
        RunLengthCompression = 2,
        FastDeflateCompression = 3
    };
    enum BinaryEncoding { NoEncoding = 0, Ascii85Encoding = 1, HexEncoding = 2 };
    // The bits of "Encryption".
    enum EncryptionBit {
        EncryptFile = 1,
        AllowPrinting = 2,
        AllowChanging = 4,
        AllowCopying = 8,
        AllowFormFilling = 16
    };
    enum Security { StandardSecurity = 0, StrongSecurity = 1 };

    bool convertJpegToBitmap = true;
    bool createThumbnails = false;
    PageView pageView = OutlinesView;
    int fontMode = 5;
    Compression compression = DeflateCompression;
    BinaryEncoding binaryEncoding = NoEncoding;
    int encryption = AllowPrinting | AllowCopying;
    Security security = StandardSecurity;
    QString ownerPassword;
    QString userPassword;
    PdfDocumentInfo info;
    QStringList excludedFonts;
};

/*
    Writes pages painted by the page painter into a PDF file.

    Use: begin(), addPages() for each document in order, addOutlineEntry()
    for the outline, end().  Pages are painted into QPdfWriter (a temporary
    file); end() then finishes the file with libqpdf: pictures, outline,
    document information, open mode, thumbnails, compression, binary
    encoding and encryption, written to a temporary file beside the target
    and renamed over it only when everything succeeded.  On any failure
    CorvaneError (naming the target file) is thrown and the target is left
    as it was.

    Pictures: every picture is drawn as a small stand-in and replaced in
    the finished file.  A JPEG picture is stored as its original bytes
    (DCTDecode) unless convertJpegToBitmap is set; every other picture, and
    every JPEG when it is set, is stored as plain RGB samples (with a soft
    mask when it has transparency), compressed as the options say.

    Encryption (bit 1 of `encryption`): AES with 128-bit keys for
    StandardSecurity and 256-bit keys for StrongSecurity; when no owner
    password is given a random one is used, so the permissions cannot be
    lifted with the user password.
*/
class PdfWriter
{
public:
    explicit PdfWriter(const QString &fileName, const PdfOptions &options = PdfOptions());
    ~PdfWriter();

    QString fileName() const;
    PdfOptions options() const;

    // Checks that the file can be written and starts the document.
    void begin();
    // Paints pages first to last (0-based, both included) of a layout.
    void addPages(PageLayout *layout, int first, int last);
    void addDocument(PageLayout *layout);
    int pageCount() const;

    // An outline entry pointing at a bookmark of the pages added so far
    // (the first document that has it); parent -1 makes a top entry.
    // Returns the entry's id.  A bookmark not found gives an entry without
    // destination.
    int addOutlineEntry(const QString &caption, const QString &bookmark, int parent = -1);

    void end();
    // Ends without writing: the target is not touched.
    void abort();

private:
    Q_DISABLE_COPY(PdfWriter)
    struct Private;
    std::unique_ptr<Private> d;
};
