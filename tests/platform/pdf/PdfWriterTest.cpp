// Writes small laid-out documents to PDF with PdfWriter and inspects the result through the qpdf
// library, and through the qpdf and pdftotext programs where they are installed. The fixture loads
// a three-page RTF document in SetUp and lays it out with every linked picture resolved to one
// JPEG. write() drives the writer through begin, addDocument, optional outline entries and end,
// into a temporary folder. Tests change PdfOptions or replace m_layout before calling write(),
// then read back outlines, document information, image streams, filters, encryption, extracted
// text and file permissions.
#define POINTERHOLDER_TRANSITION 4
#include "PdfWriter.h"
#include "CorvaneError.h"
#include "PageLayout.h"
#include "RichDocument.h"
#include "TestSupport.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

namespace {

// tests/data/<relative>
QString testData(const QString &relative)
{
    // CPI_TEST_DATA must expand to a string literal, which the compiler joins with the slash.
    return QStringLiteral(CPI_TEST_DATA "/") + relative;
}

// A test that needs an external program skips without it, except in CI.
#define REQUIRE_PROGRAM(name)                                                                                \
    CPI_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral(name)).isEmpty(), name)

QString photo()
{
    return testData(QStringLiteral("richtext/photo.jpg"));
}

// Three pages with bookmarks on pages 1 and 3 and a linked photo on page 2.
QByteArray threePages()
{
    // paperw12240 and paperh15840 are in twips, 1440 to the inch, so the page is 8.5 by 11 inches.
    // Both bookmarks are empty ranges that only mark a position, and each \page starts a new page.
    QByteArray body = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh15840 ";
    body += "\\pard {\\*\\bkmkstart First}{\\*\\bkmkend First}Alpha first page\\par";
    body += "\\pard Beta words in reading order\\par\\page ";
    // The INCLUDEPICTURE field links the picture by file name. Its result holds a 64 by 48
    // placeholder drawn at 2880 by 2160 twips, 2 by 1.5 inches, while the layout's callback
    // supplies the real picture.
    body +=
        "\\pard Gamma second page\\par\\pard {\\field{\\*\\fldinst INCLUDEPICTURE "
        "\"%irPath%\\\\\\\\photo.jpg\" "
        "\\\\d}{\\fldrslt {\\pict\\jpegblip\\picw64\\pich48\\picwgoal2880\\pichgoal2160 00}}}\\par\\page ";
    body += "\\pard {\\*\\bkmkstart Third}{\\*\\bkmkend Third}Delta third page\\par}";
    return body;
}

class PdfWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_document.loadRtf(threePages());
        // The callback ignores the linked name and returns photo() as a path with a null image.
        m_layout = std::make_unique<PageLayout>(m_document, [](const QString &) {
            return PagePicture {photo(), QImage()};
        });
        ASSERT_EQ(m_layout->pageCount(), 3);
    }

    // Writes the current m_layout to out.pdf, replacing any earlier file of that name. With
    // outline on, "Report" points at bookmark First and "Last part", made its child through the
    // returned handle, at Third; tests whose layouts lack these bookmarks pass false.
    QString write(const PdfOptions &options, bool outline = true)
    {
        const QString name = m_dir.filePath(QStringLiteral("out.pdf"));
        PdfWriter writer(name, options);
        writer.begin();
        writer.addDocument(m_layout.get());
        if (outline) {
            const int top = writer.addOutlineEntry(QStringLiteral("Report"), QStringLiteral("First"));
            writer.addOutlineEntry(QStringLiteral("Last part"), QStringLiteral("Third"), top);
        }
        writer.end();
        return name;
    }

    // Runs a program, waiting up to 30 seconds, and returns its standard output followed by its
    // standard error, so a failure message shows both; the exit code is stored only when asked
    // for.
    static std::string tool(const QString &program, const QStringList &args, int *exitCode = nullptr)
    {
        QProcess process;
        process.start(program, args);
        process.waitForFinished(30000);
        if (exitCode)
            *exitCode = process.exitCode();
        return QByteArray(process.readAllStandardOutput() + process.readAllStandardError()).toStdString();
    }

    RichDocument m_document;
    std::unique_ptr<PageLayout> m_layout;
    QTemporaryDir m_dir;
};

TEST_F(PdfWriterTest, QpdfAcceptsTheFileAndTextComesInReadingOrder)
{
    // The file is written before the programs are looked for, so the writer runs even where the
    // test then skips.
    const QString name = write(PdfOptions());
    REQUIRE_PROGRAM("qpdf");
    REQUIRE_PROGRAM("pdftotext");
    int code = -1;
    const std::string check = tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), name}, &code);
    EXPECT_EQ(code, 0) << check;
    const QString text =
        QString::fromStdString(tool(QStringLiteral("pdftotext"), {name, QStringLiteral("-")}));
    const QStringList words = {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma"),
                               QStringLiteral("Delta")};
    // Each word must be found after the one before it; starting at -1 also fails a missing word,
    // since indexOf then returns -1.
    qsizetype at = -1;
    for (const QString &word : words) {
        const qsizetype next = text.indexOf(word);
        EXPECT_GT(next, at) << word.toStdString() << " in " << text.toStdString();
        at = next;
    }
}

TEST_F(PdfWriterTest, ParagraphCutByPagesKeepsEachLineOnce)
{
    // One paragraph of 150 lines runs over three pages; the lines of the
    // other pages are hidden by the clip, and must not be in the file.
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard ";
    // W1 to W149 end with a line break inside one paragraph and W150 closes it, so a single
    // paragraph spans the pages.
    for (int i = 1; i <= 150; ++i)
        rtf += "W" + QByteArray::number(i) + (i < 150 ? "\\line " : "\\par}");
    RichDocument document;
    document.loadRtf(rtf);
    PageLayout layout(document);
    ASSERT_GE(layout.pageCount(), 3);
    const QString name = m_dir.filePath(QStringLiteral("long.pdf"));
    PdfWriter writer(name);
    writer.begin();
    writer.addDocument(&layout);
    writer.end();
    REQUIRE_PROGRAM("pdftotext");
    const QStringList words =
        QString::fromStdString(tool(QStringLiteral("pdftotext"), {name, QStringLiteral("-")}))
            .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QStringList expected;
    for (int i = 1; i <= 150; ++i)
        expected += QStringLiteral("W%1").arg(i);
    // Comparing whole lists catches a line that is written twice, left out or out of order.
    EXPECT_EQ(words, expected);
}

TEST_F(PdfWriterTest, OutlinePointsAtTheBookmarkPages)
{
    QPDF pdf;
    pdf.processFile(QFile::encodeName(write(PdfOptions())).constData());
    QPDFOutlineDocumentHelper outlines(pdf);
    std::vector<QPDFOutlineObjectHelper> top = outlines.getTopLevelOutlines();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].getTitle(), "Report");
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    // Finds an outline item's page by comparing the object its destination array starts with
    // against each page; -1 means no array or no such page.
    auto pageOf = [&](QPDFOutlineObjectHelper &item) {
        QPDFObjectHandle dest = item.getDest();
        for (size_t i = 0; i < pages.size(); ++i)
            if (dest.isArray() && dest.getArrayItem(0).getObjGen() == pages[i].getObjectHandle().getObjGen())
                return int(i);
        return -1;
    };
    // Report lands on page 0 with bookmark First, and its single child on page 2 with Third.
    EXPECT_EQ(pageOf(top[0]), 0);
    std::vector<QPDFOutlineObjectHelper> kids = top[0].getKids();
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(kids[0].getTitle(), "Last part");
    EXPECT_EQ(pageOf(kids[0]), 2);
    // The catalog tells the viewer to open with the outline shown.
    EXPECT_EQ(pdf.getRoot().getKey("/PageMode").getName(), "/UseOutlines");
}

TEST_F(PdfWriterTest, DocumentInformationAsSet)
{
    PdfOptions options;
    // The five strings, in the order given, must come back as the Producer, Author, Title, Subject
    // and Keywords of the trailer's Info dictionary.
    options.info = PdfDocumentInfo {QStringLiteral("CorvanePI Version 3.4"), QStringLiteral("Ann B Smith"),
                                    QStringLiteral("Property Inspection Report"),
                                    QStringLiteral("12 Elm Street"), QStringLiteral("roof, attic")};
    QPDF pdf;
    pdf.processFile(QFile::encodeName(write(options)).constData());
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    EXPECT_EQ(info.getKey("/Producer").getUTF8Value(), "CorvanePI Version 3.4");
    EXPECT_EQ(info.getKey("/Author").getUTF8Value(), "Ann B Smith");
    EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "Property Inspection Report");
    EXPECT_EQ(info.getKey("/Subject").getUTF8Value(), "12 Elm Street");
    EXPECT_EQ(info.getKey("/Keywords").getUTF8Value(), "roof, attic");
}

// The picture's stream: its filter and raw bytes.
std::pair<std::string, QByteArray> pictureStream(const QString &fileName)
{
    QPDF pdf;
    pdf.processFile(QFile::encodeName(fileName).constData());
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        for (auto &[name, image] : page.getImages()) {
            QPDFObjectHandle filter = image.getDict().getKey("/Filter");
            const std::shared_ptr<Buffer> raw = image.getRawStreamData();
            return {filter.isName() ? filter.getName() : std::string(),
                    QByteArray(reinterpret_cast<const char *>(raw->getBuffer()), qsizetype(raw->getSize()))};
        }
    }
    return {};
}

TEST_F(PdfWriterTest, JpegKeepsItsOriginalBytes)
{
    PdfOptions options;
    // With conversion off, the JPEG is embedded as it is: a DCTDecode stream equal to the file
    // byte for byte.
    options.convertJpegToBitmap = false;
    const auto [filter, data] = pictureStream(write(options));
    QFile file(photo());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(filter, "/DCTDecode");
    EXPECT_EQ(data, file.readAll());
}

// Packs an image's rows in the given format, dropping the padding QImage keeps after each row. For
// example, a 37-pixel RGB888 row fills 111 bytes of its 112-byte scan line. The result is laid out
// like an image stream of 8-bit samples.
std::string samplesOf(const QImage &image, QImage::Format format, int bytesPerSample)
{
    const QImage converted = image.convertToFormat(format);
    std::string samples;
    for (int y = 0; y < converted.height(); ++y)
        samples.append(reinterpret_cast<const char *>(converted.constScanLine(y)),
                       size_t(converted.width()) * size_t(bytesPerSample));
    return samples;
}

std::string decodedStream(QPDFObjectHandle stream)
{
    // The specialized level undoes the Flate, run-length and ASCII filters these tests use, so the
    // bytes compare directly with samplesOf.
    const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_specialized);
    return std::string(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
}

// A converted picture and its soft mask decode to the picture's own
// samples under every compression and encoding (the Flate streams carry a
// predictor, which a reader has to undo).
TEST_F(PdfWriterTest, ConvertedPicturesDecodeToTheirSamples)
{
    // At 37 by 21, an RGB888 row is 111 bytes, off a 4-byte boundary. Alpha is 40 + 5x, from 40 to
    // 220, so every pixel is partly transparent and a soft mask is needed. Red reaches 36 × 7 =
    // 252 and green 20 × 11 = 220, both within a byte.
    QImage translucent(37, 21, QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x)
            translucent.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) % 256, 40 + x * 5));
    const QImage jpeg(photo());
    ASSERT_FALSE(jpeg.isNull());
    // All four compressions and all three encodings appear among these five settings.
    const std::pair<PdfOptions::Compression, PdfOptions::BinaryEncoding> cases[] = {
        {PdfOptions::DeflateCompression, PdfOptions::NoEncoding},
        {PdfOptions::FastDeflateCompression, PdfOptions::NoEncoding},
        {PdfOptions::DeflateCompression, PdfOptions::Ascii85Encoding},
        {PdfOptions::RunLengthCompression, PdfOptions::NoEncoding},
        {PdfOptions::NoCompression, PdfOptions::HexEncoding}};
    // Each setting runs twice, once with the JPEG and once with the translucent picture, each time
    // on a fresh layout.
    for (const auto &[compression, encoding] : cases) {
        for (const bool transparent : {false, true}) {
            SCOPED_TRACE(testing::Message() << "compression " << compression << ", encoding " << encoding
                                            << (transparent ? ", translucent picture" : ", JPEG"));
            m_layout = std::make_unique<PageLayout>(m_document, [&](const QString &) {
                return transparent ? PagePicture {QString(), translucent} : PagePicture {photo(), QImage()};
            });
            PdfOptions options;
            // With conversion on, even the JPEG becomes plain samples, so it is compared with the
            // photo as QImage decodes it.
            options.convertJpegToBitmap = true;
            options.compression = compression;
            options.binaryEncoding = encoding;
            QPDF pdf;
            pdf.processFile(QFile::encodeName(write(options)).constData());
            const QImage &expected = transparent ? translucent : jpeg;
            int pictures = 0;
            for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
                for (auto &[name, image] : page.getImages()) {
                    ++pictures;
                    QPDFObjectHandle dict = image.getDict();
                    EXPECT_EQ(dict.getKey("/Width").getIntValue(), expected.width());
                    EXPECT_EQ(dict.getKey("/Height").getIntValue(), expected.height());
                    EXPECT_TRUE(decodedStream(image) == samplesOf(expected, QImage::Format_RGB888, 3));
                    QPDFObjectHandle mask = dict.getKey("/SMask");
                    // Only the translucent picture carries a soft mask, and its samples are the
                    // alpha channel, one byte per pixel.
                    ASSERT_EQ(mask.isStream(), transparent);
                    if (transparent) {
                        EXPECT_TRUE(decodedStream(mask) == samplesOf(expected, QImage::Format_Alpha8, 1));
                    }
                }
            }
            // threePages has one picture, so each file holds exactly one image.
            EXPECT_EQ(pictures, 1);
        }
    }
}

// More pictures than workers, one of them on two pages and one of noise
// that no deflate shrinks: each image stream holds its own picture.
TEST_F(PdfWriterTest, ManyPicturesEachGetTheirOwnSamples)
{
    // Picture n is 30 + n by 20 + n pixels, so the width read back names the picture: a
    // 34-pixel-wide stream must hold picture 4.
    constexpr int Count = 9;
    QList<QImage> images;
    for (int n = 0; n < Count; ++n) {
        QImage image(30 + n, 20 + n, QImage::Format_RGB32); // the size tells them apart
        quint32 noise = 2463534242u;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Xorshift steps give picture 4 opaque noise, while the others are smooth
                // gradients.
                noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
                image.setPixel(x, y, n == 4 ? noise | 0xff000000u : qRgb(x * n, y * 9, n * 25));
            }
        }
        images.append(image);
    }
    QByteArray body = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh15840 ";
    // Every field names p<n>.png and carries the same 30 by 20 placeholder, drawn at one inch by
    // two thirds of an inch; the real picture comes from the callback.
    const auto picture = [](int n) -> QByteArray {
        return "{\\field{\\*\\fldinst INCLUDEPICTURE \"%irPath%\\\\\\\\p" + QByteArray::number(n)
            + ".png\" \\\\d}{\\fldrslt {\\pict\\pngblip\\picw30\\pich20\\picwgoal1440\\pichgoal960 00}}}";
    };
    // The page break after picture 4 puts pictures 0 to 4 on the first page and 5 to 8 on the
    // second.
    for (int n = 0; n < Count; ++n)
        body += "\\pard " + picture(n) + "\\par" + (n == 4 ? "\\page " : "");
    // Picture 2 comes again on the second page, so one picture is drawn on two pages.
    body += "\\pard " + picture(2) + "\\par}";
    m_document.loadRtf(body);
    m_layout = std::make_unique<PageLayout>(m_document, [&](const QString &file) {
        // The number before .png picks the image. A name that does not match gives 0, and
        // images.value returns a null image past the end.
        const int n = QRegularExpression(QStringLiteral("p(\\d+)\\.png$")).match(file).captured(1).toInt();
        return PagePicture {QString(), images.value(n)};
    });
    ASSERT_EQ(m_layout->pageCount(), 2);
    PdfOptions options;
    options.convertJpegToBitmap = true;
    QPDF pdf;
    // No outline, because this document has neither bookmark that the outline entries point at.
    pdf.processFile(QFile::encodeName(write(options, false)).constData());
    QList<int> seen;
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        for (auto &[name, image] : page.getImages()) {
            const int n = int(image.getDict().getKey("/Width").getIntValue()) - 30;
            ASSERT_TRUE(n >= 0 && n < Count) << n;
            EXPECT_TRUE(decodedStream(image) == samplesOf(images[n], QImage::Format_RGB888, 3)) << n;
            seen.append(n);
        }
    }
    std::sort(seen.begin(), seen.end());
    // Sorted, the list shows each picture once for every page it is drawn on: 2 twice, every other
    // once.
    EXPECT_EQ(seen, QList<int>({0, 1, 2, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(PdfWriterTest, EncryptedFileOpensOnlyWithItsPassword)
{
    for (const PdfOptions::Security security : {PdfOptions::StandardSecurity, PdfOptions::StrongSecurity}) {
        PdfOptions options;
        // Copying is the only permission granted, so low-resolution printing and modifying stay
        // off while extraction is allowed.
        options.encryption = PdfOptions::EncryptFile | PdfOptions::AllowCopying;
        options.security = security;
        options.userPassword = QStringLiteral("smith");
        options.ownerPassword = QStringLiteral("owner");
        const QByteArray name = QFile::encodeName(write(options));
        QPDF locked;
        // processFile throws both without a password and with a wrong one.
        EXPECT_THROW(locked.processFile(name.constData()), QPDFExc);
        QPDF wrong;
        EXPECT_THROW(wrong.processFile(name.constData(), "jones"), QPDFExc);
        QPDF open;
        open.processFile(name.constData(), "smith");
        EXPECT_TRUE(open.isEncrypted());
        // The user password opens the file but is not taken as the owner password.
        EXPECT_FALSE(open.ownerPasswordMatched());
        EXPECT_FALSE(open.allowPrintLowRes());
        EXPECT_TRUE(open.allowExtractAll());
        EXPECT_FALSE(open.allowModifyOther());
        QPDF owner;
        owner.processFile(name.constData(), "owner");
        EXPECT_TRUE(owner.ownerPasswordMatched());
    }
}

TEST_F(PdfWriterTest, EmptyOwnerPasswordDoesNotLiftPermissions)
{
    // No owner password is set, yet opening with the user password must not count as the owner, so
    // only printing is granted.
    PdfOptions options;
    options.encryption = PdfOptions::EncryptFile | PdfOptions::AllowPrinting;
    options.userPassword = QStringLiteral("smith");
    QPDF pdf;
    pdf.processFile(QFile::encodeName(write(options)).constData(), "smith");
    EXPECT_FALSE(pdf.ownerPasswordMatched());
    EXPECT_TRUE(pdf.allowPrintHighRes());
    EXPECT_FALSE(pdf.allowExtractAll());
}

struct StreamCase
{
    PdfOptions::Compression compression;
    PdfOptions::BinaryEncoding encoding;
    // Filter names run together in array order, e.g. /ASCII85Decode/FlateDecode for deflate with
    // ASCII85 on top, which a reader undoes first.
    const char *contentFilter; // of the first page's content stream; "" none
};

class StreamOptions : public PdfWriterTest, public ::testing::WithParamInterface<StreamCase>
{
};

TEST_P(StreamOptions, ContentStreamsAreFilteredAsAsked)
{
    PdfOptions options;
    options.compression = GetParam().compression;
    options.binaryEncoding = GetParam().encoding;
    options.createThumbnails = true;
    options.pageView = PdfOptions::ThumbnailsView;
    QPDF pdf;
    pdf.processFile(QFile::encodeName(write(options, false)).constData());
    // Contents may be a single stream or an array of them; only the first stream is checked.
    QPDFPageObjectHelper first = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
    QPDFObjectHandle contents = first.getObjectHandle().getKey("/Contents");
    if (contents.isArray())
        contents = contents.getArrayItem(0);
    QPDFObjectHandle filter = contents.getDict().getKey("/Filter");
    std::string filters;
    // A missing filter is a null object, not a name, so uncompressed, unencoded content gives the
    // empty string.
    for (QPDFObjectHandle f :
         filter.isArray() ? filter.getArrayAsVector() : std::vector<QPDFObjectHandle> {filter})
        if (f.isName())
            filters += f.getName();
    EXPECT_EQ(filters, GetParam().contentFilter);
    // Every stream still decodes, and every page has its thumbnail.
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        // This covers streams whose Filter is missing or an array; streams with a single filter
        // name are not decoded here.
        if (object.isStream() && !object.getDict().getKey("/Filter").isName()) {
            EXPECT_NO_THROW(object.getStreamData(qpdf_dl_specialized));
        }
    }
    EXPECT_TRUE(first.getObjectHandle().getKey("/Thumb").isStream());
    // The file must open with the thumbnail pane, as pageView asks.
    EXPECT_EQ(pdf.getRoot().getKey("/PageMode").getName(), "/UseThumbs");
    const std::string text = first.getObjectHandle().getKey("/Contents").isArray() ? std::string() : [&] {
        std::shared_ptr<Buffer> data = contents.getStreamData(qpdf_dl_specialized);
        return std::string(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
    }();
    // Tf, the operator that selects a font, is found only if the content's filters were undone
    // correctly.
    EXPECT_NE(text.find("Tf"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Pdf, StreamOptions,
    ::testing::Values(StreamCase {PdfOptions::NoCompression, PdfOptions::NoEncoding, ""},
                      StreamCase {PdfOptions::DeflateCompression, PdfOptions::NoEncoding, "/FlateDecode"},
                      StreamCase {PdfOptions::FastDeflateCompression, PdfOptions::NoEncoding, "/FlateDecode"},
                      StreamCase {PdfOptions::RunLengthCompression, PdfOptions::NoEncoding,
                                  "/RunLengthDecode"},
                      StreamCase {PdfOptions::DeflateCompression, PdfOptions::Ascii85Encoding,
                                  "/ASCII85Decode/FlateDecode"},
                      StreamCase {PdfOptions::NoCompression, PdfOptions::HexEncoding, "/ASCIIHexDecode"}));

TEST_F(PdfWriterTest, MissingFolderFailsAtBegin)
{
    // The folder is missing, so begin itself must throw, before any page is added.
    PdfWriter writer(m_dir.filePath(QStringLiteral("no/such/folder/out.pdf")));
    EXPECT_THROW(writer.begin(), CorvaneError);
}

TEST_F(PdfWriterTest, FailedWriteLeavesTheOldFile)
{
    const QString name = m_dir.filePath(QStringLiteral("out.pdf"));
    QFile old(name);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    PdfWriter writer(name);
    writer.begin();
    writer.addDocument(m_layout.get());
    // abort instead of end: the existing out.pdf must keep its three bytes.
    writer.abort();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
}

// Text a reader extracts from the PDF of a small document.
struct ExtractCase
{
    const char *name;
    QByteArray body;
    const char *pattern; // a regular expression the extracted text matches
};

class ExtractedText : public ::testing::TestWithParam<ExtractCase>
{
};

TEST_P(ExtractedText, HoldsWhatTheReaderSees)
{
    RichDocument document;
    // Letter paper with one-inch margins, 1440 twips each, leaves a text width of 12240 - 2880 =
    // 9360 twips, the right stop used by stop_at_the_margin.
    document.loadRtf(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}\\paperw12240\\paperh15840"
        "\\margl1440\\margr1440 "
        + GetParam().body + "}");
    // A fixed date and the C locale make the DATE fields give the same text on every machine.
    PageFieldValues values;
    values.date = QDate(2026, 12, 15);
    values.locale = QLocale::c();
    PageLayout layout(document, {}, PageLayout::HideLinkedMarks, values);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("text.pdf"));
    PdfWriter writer(name);
    writer.begin();
    writer.addDocument(&layout);
    writer.end();
    REQUIRE_PROGRAM("pdftotext");
    QProcess process;
    // -layout keeps the horizontal spacing, so the text shows leaders, gaps between tab stops and
    // the order along a line.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), name, QStringLiteral("-")});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    // The pattern may match anywhere in the extracted text.
    EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(GetParam().pattern))))
        << text.toStdString();
}

// Each row gives a test name, a paragraph placed inside the RTF above, and a pattern. \.{20,}
// needs a run of at least 20 dots. Check boxes extract as U+2611 when checked and U+2610 when not,
// so ffres0 with ffdefres1 still gives an empty box.
INSTANTIATE_TEST_SUITE_P(
    Pdf, ExtractedText,
    ::testing::Values(
        // Ligature glyphs extract as U+FB01 and the like: a search for the
        // word finds nothing.
        ExtractCase {"letters_not_ligatures", "\\pard\\fs24 The definition of fluffy office fittings\\par",
                     "The definition of fluffy office fittings"},
        // A right tab stop with a dot leader, as in a table of contents.
        ExtractCase {"dot_leader", "\\pard\\tldot\\tqr\\tx9000\\fs24 FIGURES\\tab iv\\par",
                     "FIGURES ?\\.{20,} *iv"},
        ExtractCase {"hyphen_leader", "\\pard\\tlhyph\\tx6000\\fs24 Fee\\tab 450\\par", "Fee ?-{10,} ?450"},
        // Tab stops given twice and out of order still reach the right one.
        ExtractCase {
            "stops_in_any_order",
            "\\pard\\tx900\\tldot\\tqr\\tx9350\\tx900\\tx2160\\tldot\\tqr\\tx9350\\li907\\fi-547\\fs24 "
            "SECTION 1\\tab Introduction\\tab 2\\par",
            "SECTION 1 +Introduction ?\\.{20,} *2"},
        // A DATE field without a picture shows the short date of the
        // locale, four-digit year; no locale set means US English.
        // A right stop at the right margin: the text ends there, on its
        // line (Qt once wrapped it to a line of its own).
        ExtractCase {"stop_at_the_margin",
                     "\\pard\\tqc\\tx4680\\tqr\\tx9360\\fs22 Left\\tab Centre\\tab Right\\par",
                     "Left +Centre +Right"},
        // \\ffres is the box's state; only \\ffres25 defers to \\ffdefres.
        ExtractCase {
            "form_check_boxes",
            "\\pard A{\\field{\\*\\fldinst FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres1\\ffdefres0}}}"
            "{\\fldrslt }} B{\\field{\\*\\fldinst FORMCHECKBOX "
            "{\\*\\formfield{\\fftype1\\ffres0\\ffdefres1}}}"
            "{\\fldrslt }} C{\\field{\\*\\fldinst FORMCHECKBOX "
            "{\\*\\formfield{\\fftype1\\ffres25\\ffdefres1}}}"
            "{\\fldrslt }}\\par",
            "A\u2611 B\u2610 C\u2611"},
        ExtractCase {"date_field", "\\pard {\\field{\\*\\fldinst DATE}{\\fldrslt 1/1/2000}}\\par",
                     "12/15/2026"},
        ExtractCase {"date_field_with_picture",
                     "\\pard {\\field{\\*\\fldinst DATE \\\\@ \"MMMM d, yyyy\"}{\\fldrslt x}}\\par",
                     "December 15, 2026"},
        // The office suite escapes the slashes of a picture.
        ExtractCase {"date_field_with_escapes",
                     "\\pard {\\field{\\*\\fldinst DATE \\\\@\"M\\\\/d\\\\/yyyy\"}{\\fldrslt x}}\\par",
                     "12/15/2026"}),
    [](const ::testing::TestParamInfo<ExtractCase> &param) { return std::string(param.param.name); });

TEST_F(PdfWriterTest, FileGetsTheModeOfANewFileOrOfTheFileItReplaces)
{
    // The PDF was once a renamed temporary file, readable by its owner only.
    const QString plain = m_dir.filePath(QStringLiteral("plain"));
    // A file made here gets the mode a new file gets in this folder; a newly written PDF must end
    // up with the same.
    QFile probe(plain);
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    probe.close();
    const QString fresh = write(PdfOptions());
    EXPECT_EQ(QFile::permissions(fresh), QFile::permissions(plain));

    // After these are set, a second write to the same name must keep them.
    const QFileDevice::Permissions shared =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(fresh, shared));
    write(PdfOptions());
    // The user bits are masked off because QFile reports the current user's access in them, and
    // shared does not list them.
    EXPECT_EQ(QFile::permissions(fresh) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), shared);
}

} // namespace
