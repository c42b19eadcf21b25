#define POINTERHOLDER_TRANSITION 4
#include "PdfWriter.h"

#include "CorvaneError.h"
#include "PageLayout.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QThread>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_RunLength.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <isa-l/igzip_lib.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

/*
    Two passes.  Qt's PDF engine paints the pages into a temporary file;
    libqpdf then opens it and finishes it:

      1. pictures: each picture was painted as a stand-in image one sample
         wide and MarkerBase + id samples high (no real picture has that
         shape in a report); the stand-in's stream is replaced by the
         picture: original JPEG bytes, or RGB samples (+ soft mask), which
         worker threads have been decoding and compressing since the
         picture was first painted
      2. thumbnails (/Thumb of each page), outline (/Outlines), open mode
         (/PageMode), document information (/Info)
      3. every stream is compressed (Flate or RunLength) or left plain, then
         ASCII85- or hex-encoded when asked
      4. written (encrypted when asked) through QSaveFile: a temporary file
         beside the target, renamed over it; a new file gets the mode the
         user's umask gives, a replaced one keeps its mode
*/

namespace {

constexpr int MarkerBase = 7919;
// Longest side of a page thumbnail in pixels; the other side keeps the page's proportions.
constexpr int ThumbnailSize = 106;

struct JpegShape
{
    int width = 0;
    int height = 0;
    int components = 0;
};

// The frame header of a JPEG stream; zero width when none is found.
JpegShape jpegShape(const QByteArray &data)
{
    JpegShape shape;
    // Bytes are read unsigned, so markers such as 0xD8 compare as numbers.
    const auto byte = [&](qsizetype i) { return quint8(data.at(i)); };
    // A JPEG stream starts with the start-of-image marker FF D8; anything else gives the zero
    // shape.
    if (data.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return shape;
    qsizetype at = 2;
    while (at + 4 <= data.size()) {
        if (byte(at) != 0xFF)
            return shape;
        const int marker = byte(at + 1);
        // Extra FF bytes are fill before a marker and are skipped one at a time.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // The two-byte big-endian segment length counts itself but not the marker. A segment at
        // offset 2 with length 16 therefore ends where the next marker begins, at 2 + 2 + 16 = 20.
        const int length = byte(at + 2) << 8 | byte(at + 3);
        if (length < 2 || at + 2 + length > data.size())
            return shape;
        // Start-of-frame markers are C0 to CF, except C4, C8 and CC, which the JPEG standard uses
        // for other segments.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8)
                return shape;
            // After the length come the sample precision at at + 4, then height, width and
            // component count. A length of at least 8 keeps these reads inside the segment already
            // checked against the data size.
            shape.height = byte(at + 5) << 8 | byte(at + 6);
            shape.width = byte(at + 7) << 8 | byte(at + 8);
            shape.components = byte(at + 9);
            return shape;
        }
        // A start of scan or end of image before any frame means entropy-coded data follows, and
        // that data has no segment lengths to walk.
        if (marker == 0xDA || marker == 0xD9)
            return shape;
        at += 2 + length;
    }
    return shape;
}

// Copies the bytes, embedded zeros included, into the std::string form that libqpdf's calls take.
std::string bytes(const QByteArray &data)
{
    return std::string(data.constData(), size_t(data.size()));
}

// Runs the input through a pipeline chain built by make, ending in a buffer. keep owns the stages
// so they live until finish() has flushed them. The Buffer the chain produces is the caller's to
// delete, and its bytes are copied out.
QByteArray filtered(Pipeline &(*make)(Pipeline *, std::vector<std::unique_ptr<Pipeline>> &),
                    const std::string &in)
{
    Pl_Buffer out("out");
    std::vector<std::unique_ptr<Pipeline>> keep;
    Pipeline &head = make(&out, keep);
    head.write(reinterpret_cast<const unsigned char *>(in.data()), in.size());
    head.finish();
    std::unique_ptr<Buffer> buffer(out.getBuffer());
    return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// Whole-stream zlib compression by libqpdf's Pl_Flate, at whatever level
// Pl_Flate::setCompressionLevel last set; finish() sets that level around encodeStreams().
QByteArray deflate(const std::string &in)
{
    return filtered(
        [](Pipeline *next, std::vector<std::unique_ptr<Pipeline>> &keep) -> Pipeline & {
            keep.push_back(std::make_unique<Pl_Flate>("flate", next, Pl_Flate::a_deflate));
            return *keep.back();
        },
        in);
}

// Encoding for the PDF RunLengthDecode filter, done by libqpdf; used when run-length compression
// is chosen.
QByteArray runLength(const std::string &in)
{
    return filtered(
        [](Pipeline *next, std::vector<std::unique_ptr<Pipeline>> &keep) -> Pipeline & {
            keep.push_back(std::make_unique<Pl_RunLength>("rl", next, Pl_RunLength::a_encode));
            return *keep.back();
        },
        in);
}

// Each four bytes become five characters in base 85, most significant digit first, counted from
// '!'. For example, 00 00 00 01 gives v = 1, which is written as four '!' followed by '"'.
QByteArray ascii85(const std::string &in)
{
    QByteArray out;
    // Five output bytes per four input bytes, plus room for the tail and "~>".
    out.reserve(qsizetype(in.size() * 5 / 4 + 8));
    size_t i = 0;
    int column = 0;
    for (; i + 4 <= in.size(); i += 4) {
        quint32 v = quint32(quint8(in[i])) << 24 | quint32(quint8(in[i + 1])) << 16
            | quint32(quint8(in[i + 2])) << 8 | quint32(quint8(in[i + 3]));
        // An all-zero group is written as the single 'z' the format allows.
        if (v == 0) {
            out += 'z';
            ++column;
        } else {
            char group[5];
            for (int k = 4; k >= 0; --k) {
                group[k] = char('!' + v % 85);
                v /= 85;
            }
            out.append(group, 5);
            column += 5;
        }
        // A newline once a line reaches 75 characters keeps the lines short; the decoder ignores
        // whitespace.
        if (column >= 75) {
            out += '\n';
            column = 0;
        }
    }
    // A partial last group is padded with zero bytes, and only rest + 1 of its characters are
    // kept: two leftover bytes give three characters.
    if (const size_t rest = in.size() - i) {
        quint32 v = 0;
        for (size_t k = 0; k < 4; ++k)
            v = v << 8 | (k < rest ? quint8(in[i + k]) : 0);
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = char('!' + v % 85);
            v /= 85;
        }
        out.append(group, qsizetype(rest + 1));
    }
    // "~>" marks the end of the data for the ASCII85Decode filter.
    out += "~>";
    return out;
}

// Writes two hex digits per byte, in lines of 64 digits (32 bytes), ended by the '>' the
// ASCIIHexDecode filter expects.
QByteArray hexEncode(const std::string &in)
{
    QByteArray hex = QByteArray(in.data(), qsizetype(in.size())).toHex();
    QByteArray out;
    out.reserve(hex.size() + hex.size() / 64 + 2);
    for (qsizetype i = 0; i < hex.size(); i += 64) {
        out += hex.mid(i, 64);
        out += '\n';
    }
    out += '>';
    return out;
}

// Hands libqpdf's output to a file; a failed write makes commit() fail.
class SaveFilePipeline : public Pipeline
{
public:
    // The pipeline has no successor, so every byte ends in the QSaveFile; finish() commits that
    // file after QPDFWriter::write().
    explicit SaveFilePipeline(QSaveFile *file)
        : Pipeline("save file", nullptr)
        , m_file(file)
    { }

    void write(unsigned char const *data, size_t len) override
    {
        m_file->write(reinterpret_cast<const char *>(data), qint64(len));
    }
    // Nothing is buffered here, so there is nothing to flush.
    void finish() override { }

private:
    QSaveFile *m_file;
};

// A picture as the samples of its image stream (and soft mask).
struct PictureSamples
{
    int width = 0;
    int height = 0;
    std::shared_ptr<Buffer> colour; // RGB
    std::shared_ptr<Buffer> alpha; // null: opaque
};

// How picture samples are stored: plain, or compressed at a level of
// ISA-L's deflate (see planeSamples()).
constexpr int PlainSamples = -1;

// Deflate maps to ISA-L level 3 and Fast Deflate to level 1. No compression and run-length both
// give plain samples, which encodeStreams() later run-length encodes or leaves as they are.
int sampleLevel(PdfOptions::Compression compression)
{
    switch (compression) {
    case PdfOptions::DeflateCompression:
        return 3;
    case PdfOptions::FastDeflateCompression:
        return 1;
    case PdfOptions::NoCompression:
    case PdfOptions::RunLengthCompression:
        break;
    }
    return PlainSamples;
}

// Buffers a worker keeps from one picture to the next: allocating and
// clearing a megabyte per picture costs as much as decoding it.
struct SampleScratch
{
    std::string rows;
    std::string compressed;
    // current and previous each hold one unpredicted row, for the Up predictor.
    std::vector<uchar> current, previous;
    // ISA-L's working memory, sized with its default for the chosen level.
    std::vector<uint8_t> levelBuffer;
};

/*
    One plane of a picture (RGB, or the alpha of a translucent one) as
    stream data.  Compressed, it is a Flate stream with the PNG "Up"
    predictor: each row goes in as its difference from the row above, which
    turns the shading of a photograph into runs of small numbers.  The
    samples are compressed in one call with ISA-L's deflate, made for
    speed: on a photograph's predicted rows its level 3 gives the size of
    libdeflate's level 1 (within 1 %) in 40 % of the time, and a quarter of
    zlib's level 1 time.  Its level 1 is for "Fast Deflate": about 8 %
    larger again and a little faster.
*/
std::shared_ptr<Buffer> planeSamples(const QImage &image, bool alpha, int level, SampleScratch &scratch)
{
    const bool deflated = level != PlainSamples;
    const int width = image.width(), height = image.height();
    const size_t rowBytes = size_t(width) * (alpha ? 1 : 3);
    // With deflate, each row is preceded by its predictor byte. Thus 100 RGB pixels take 300 + 1
    // bytes per row, and 50 rows need 15050 bytes.
    scratch.rows.resize((rowBytes + (deflated ? 1 : 0)) * size_t(height));
    scratch.current.resize(rowBytes);
    // The row above the first counts as all zeros, as the Up predictor defines, so the first row
    // is stored unchanged.
    scratch.previous.assign(rowBytes, 0);
    char *out = scratch.rows.data();
    for (int y = 0; y < height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uchar *row = scratch.current.data();
        if (alpha) {
            for (int x = 0; x < width; ++x)
                row[x] = uchar(qAlpha(line[x]));
        } else {
            for (int x = 0; x < width; ++x) {
                row[3 * x] = uchar(qRed(line[x]));
                row[3 * x + 1] = uchar(qGreen(line[x]));
                row[3 * x + 2] = uchar(qBlue(line[x]));
            }
        }
        // Plain samples skip prediction, since only the deflated form is read with the predictor
        // parameters that setSamples() writes.
        if (!deflated) {
            std::memcpy(out, row, rowBytes);
            out += rowBytes;
            continue;
        }
        *out++ = 2; // Up
        // The difference wraps modulo 256. A value of 200 under 210 is stored as 246, and adding
        // 246 back to 210 modulo 256 gives 200.
        const uchar *above = scratch.previous.data();
        for (size_t i = 0; i < rowBytes; ++i)
            *out++ = char(row[i] - above[i]);
        // Swapping makes this row the next row's "above" without a copy; the old buffer is
        // overwritten by the next row.
        scratch.current.swap(scratch.previous);
    }
    // One copy into a buffer of the exact size, which the stream then owns.
    const auto stored = [](const std::string &data, size_t size) {
        auto buffer = std::make_shared<Buffer>(size);
        std::memcpy(buffer->getBuffer(), data.data(), size);
        return buffer;
    };
    if (!deflated)
        return stored(scratch.rows, scratch.rows.size());

    scratch.levelBuffer.resize(level == 1 ? ISAL_DEF_LVL1_DEFAULT : ISAL_DEF_LVL3_DEFAULT);
    // Incompressible input falls back to stored blocks, a few bytes of
    // header for each 64 KB, and the zlib wrapper; the room is generous.
    const size_t input = scratch.rows.size();
    // For 15050 bytes of rows this gives 15050 + 940 + 1024 = 17014 bytes of room.
    scratch.compressed.resize(input + input / 16 + 1024);
    isal_zstream stream;
    isal_deflate_stateless_init(&stream);
    stream.level = uint32_t(level);
    stream.level_buf = scratch.levelBuffer.data();
    stream.level_buf_size = uint32_t(scratch.levelBuffer.size());
    // The zlib wrapper lets the output go into a FlateDecode stream as it is.
    stream.gzip_flag = IGZIP_ZLIB;
    // With end_of_stream set, the stateless call compresses the whole input at once. Its output
    // must fit in avail_out, or the call returns an error status, which is thrown below.
    stream.end_of_stream = 1;
    stream.flush = NO_FLUSH;
    stream.next_in = reinterpret_cast<uint8_t *>(scratch.rows.data());
    stream.avail_in = uint32_t(input);
    stream.next_out = reinterpret_cast<uint8_t *>(scratch.compressed.data());
    stream.avail_out = uint32_t(scratch.compressed.size());
    const int status = isal_deflate_stateless(&stream);
    // The exception reaches PictureWork::run(), which records it for results() to rethrow, or
    // reaches replacePictures() directly.
    if (status != COMP_OK) {
        throw std::runtime_error("The picture samples could not be compressed (ISA-L status "
                                 + std::to_string(status) + ").");
    }
    return stored(scratch.compressed, stream.total_out);
}

PictureSamples pictureSamples(const PictureSource &source, int level, SampleScratch &scratch)
{
    QImage picture = source.decoded();
    // A picture that cannot be decoded goes in as an 8 × 8 light grey square, so the page still
    // has an image there.
    if (picture.isNull()) {
        picture = QImage(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::lightGray);
    }
    // A JPEG decodes to RGB32 already: no conversion, no copy.
    const bool translucent = picture.hasAlphaChannel();
    // Both formats hold one QRgb per pixel, the layout planeSamples() reads. ARGB32 is
    // unpremultiplied, so the colour values come out as stored.
    picture = std::move(picture).convertToFormat(translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    PictureSamples samples;
    samples.width = picture.width();
    samples.height = picture.height();
    samples.colour = planeSamples(picture, false, level, scratch);
    if (translucent)
        samples.alpha = planeSamples(picture, true, level, scratch);
    return samples;
}

// Puts samples made by pictureSamples() into an image stream.
void setSamples(QPDFObjectHandle stream, const std::shared_ptr<Buffer> &data, int width, int height,
                int colours, bool deflated)
{
    // A null filter and null parameters leave plain samples unfiltered.
    QPDFObjectHandle filter = QPDFObjectHandle::newNull(), parms = QPDFObjectHandle::newNull();
    if (deflated) {
        filter = QPDFObjectHandle::newName("/FlateDecode");
        parms = QPDFObjectHandle::newDictionary();
        // Predictor 12 is the PNG Up predictor. Colors, BitsPerComponent and Columns must match
        // the rows planeSamples() built, e.g. 3 colours and the image width for the RGB plane.
        parms.replaceKey("/Predictor", QPDFObjectHandle::newInteger(12));
        parms.replaceKey("/Colors", QPDFObjectHandle::newInteger(colours));
        parms.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(width));
    }
    // replaceStreamData() also records the filter and its parameters in the stream's dictionary;
    // Width and Height are set separately below.
    stream.replaceStreamData(data, filter, parms);
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
}

/*
    Turns pictures into samples on worker threads from the moment the
    first one is painted: decoding and compressing them is nearly all the
    time a report with photographs takes, and the pages are painted and
    reopened meanwhile.  One worker per core; the pictures are independent.
    Results keep the order in which the pictures were added.  libqpdf's
    objects are never touched here.
*/
class PictureWork
{
public:
    // One result per picture, in the order add() was called, so its index is the picture's id.
    struct Result
    {
        PictureSamples samples;
        bool keptJpeg = false; // a JPEG that goes in with its own bytes
    };

    // With convertJpeg false, JPEG sources pass through undecoded; level is handed on to
    // planeSamples().
    PictureWork(bool convertJpeg, int level)
        : m_convertJpeg(convertJpeg)
        , m_level(level)
    { }
    // Setting m_stopped makes each worker return at its next look at the queue. Pictures not yet
    // taken are dropped, and joining waits for those already in progress.
    ~PictureWork()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stopped = true;
        }
        m_wake.notify_all();
        for (std::thread &worker : m_workers)
            worker.join();
    }
    Q_DISABLE_COPY_MOVE(PictureWork)

    void add(const PictureSource &source)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_sources.push_back(source);
            m_results.emplace_back();
        }
        // Starts a new thread per picture until there are QThread::idealThreadCount() of them;
        // after that, an idle worker is woken instead.
        if (int(m_workers.size()) < QThread::idealThreadCount())
            m_workers.emplace_back([this] { run(); });
        else
            m_wake.notify_one();
    }

    // Waits until every picture added is done, working alongside; a
    // worker's failure is thrown here.
    std::deque<Result> &results()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // m_closed lets the workers return once the queue is empty instead of waiting for more
            // pictures.
            m_closed = true;
        }
        m_wake.notify_all();
        // The calling thread takes pictures too, rather than only waiting for the workers.
        run();
        for (std::thread &worker : m_workers)
            worker.join();
        m_workers.clear();
        // Only the first failure is kept, and throwing it ends the export, so incomplete results
        // are never returned.
        if (m_failure)
            std::rethrow_exception(m_failure);
        return m_results;
    }

private:
    void run()
    {
        // Each thread has scratch buffers of its own, including the one that called results(), and
        // reuses them for every picture it takes.
        SampleScratch scratch;
        for (;;) {
            const PictureSource *source;
            Result *result;
            {
                std::unique_lock<std::mutex> hold(m_lock);
                m_wake.wait(hold, [this] { return m_stopped || m_closed || m_next < m_sources.size(); });
                // Returns when stopped, or when closed with every picture taken. Each index goes
                // to exactly one thread, which writes its result outside the lock; results() reads
                // the results only after joining.
                if (m_stopped || m_next == m_sources.size())
                    return;
                // deque::push_back leaves references to earlier elements valid
                source = &m_sources[m_next];
                result = &m_results[m_next];
                ++m_next;
            }
            try {
                // Kept JPEGs are not decoded here; replacePictures() puts their own bytes in.
                if (!m_convertJpeg && source->isJpeg())
                    result->keptJpeg = true;
                else
                    result->samples = pictureSamples(*source, m_level, scratch);
            } catch (...) {
                std::lock_guard<std::mutex> hold(m_lock);
                // Setting m_stopped and waking everyone makes the other workers quit without
                // starting further pictures.
                if (!m_failure)
                    m_failure = std::current_exception();
                m_stopped = true;
                m_wake.notify_all();
                return;
            }
        }
    }

    const bool m_convertJpeg;
    const int m_level; // of planeSamples()
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<PictureSource> m_sources;
    std::deque<Result> m_results;
    // Index of the next picture that no thread has taken yet.
    size_t m_next = 0;
    bool m_closed = false; // no more pictures come
    bool m_stopped = false; // a failure, or the writer is going away
    std::exception_ptr m_failure;
    std::vector<std::thread> m_workers; // touched by the writer's thread only
};

// Hands the UTF-8 of the value to libqpdf, which encodes it as a PDF text string.
QPDFObjectHandle text(const QString &value)
{
    return QPDFObjectHandle::newUnicodeString(value.toStdString());
}

} // namespace

struct PdfWriter::Private
{
    QString fileName;
    PdfOptions options;
    // The file Qt paints into. Resetting it removes the file, since QTemporaryFile deletes its
    // file by default.
    std::unique_ptr<QTemporaryFile> paintFile;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    bool begun = false;
    // True between painter.begin() on the first page and painter.end(). The first page needs
    // begin(), later pages need newPage().
    bool painting = false;
    int pages = 0;

    // Indexed by picture id, as are markers and PictureWork's results.
    std::vector<PictureSource> pictures;
    std::unique_ptr<PictureWork> work;
    std::vector<QImage> markers;
    QHash<QString, int> pictureIds;

    // One thumbnail per PDF page, in page order, when thumbnails are asked for.
    std::vector<QImage> thumbnails;
    std::vector<QSizeF> pageSizes; // points

    struct Exported
    {
        PageLayout *layout;
        // Pages first to last of layout became the PDF pages numbered from pdfFirst onwards.
        int first, last, pdfFirst;
    };
    std::vector<Exported> exported;

    struct Entry
    {
        QString caption;
        // Index of an earlier entry, or -1 for the top level.
        int parent;
        int page; // -1: no destination
        qreal top; // points from the top of the page
    };
    std::vector<Entry> outline;

    // I/O failures go out as an IoError naming the target file.
    [[noreturn]] void fail(const QString &message) const
    {
        throw CorvaneError(CorvaneError::IoError, fileName, message);
    }

    bool drawPicture(QPainter *p, const QRectF &rect, const PictureSource &source);
    void finish();
    void replacePictures(QPDF &pdf);
    void addThumbnails(QPDF &pdf, std::vector<QPDFPageObjectHelper> &pageList);
    void addOutline(QPDF &pdf, std::vector<QPDFPageObjectHelper> &pageList);
    void encodeStreams(QPDF &pdf);
};

bool PdfWriter::Private::drawPicture(QPainter *p, const QRectF &rect, const PictureSource &source)
{
    // Pictures are told apart by file name, then by the SHA-1 of their encoded bytes, then by the
    // QImage's cache key. The prefixes keep the three kinds of key from colliding.
    QString key;
    if (!source.fileName.isEmpty())
        key = QLatin1String("f:") + source.fileName;
    else if (!source.bytes.isEmpty())
        key = QLatin1String("b:")
            + QString::fromLatin1(QCryptographicHash::hash(source.bytes, QCryptographicHash::Sha1).toHex());
    else
        key = QLatin1String("i:") + QString::number(source.image.cacheKey());
    int id = pictureIds.value(key, -1);
    if (id < 0) {
        id = int(pictures.size());
        pictures.push_back(source);
        // The workers start only when the first picture is painted, with the options in force at
        // that moment.
        if (!work) {
            work =
                std::make_unique<PictureWork>(options.convertJpegToBitmap, sampleLevel(options.compression));
        }
        work->add(source);
        // A stand-in one sample wide; its height says which picture it is.
        QImage marker(1, MarkerBase + id, QImage::Format_Grayscale8);
        marker.fill(255);
        markers.push_back(marker);
        pictureIds.insert(key, id);
    }
    p->drawImage(rect, markers[size_t(id)]);
    return true;
}

void PdfWriter::Private::replacePictures(QPDF &pdf)
{
    if (!work)
        return;
    // Blocks until every picture is done; a worker's exception propagates from here out of
    // finish().
    std::deque<PictureWork::Result> &results = work->results();
    const int level = sampleLevel(options.compression);
    const bool deflated = level != PlainSamples;
    // An image used on several pages is one object and is replaced only once.
    std::set<QPDFObjGen> done;
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        for (auto &[name, image] : page.getImages()) {
            if (done.count(image.getObjGen()))
                continue;
            QPDFObjectHandle dict = image.getDict();
            if (!dict.getKey("/Width").isInteger() || !dict.getKey("/Height").isInteger())
                continue;
            const long long w = dict.getKey("/Width").getIntValue();
            const long long h = dict.getKey("/Height").getIntValue();
            if (w != 1 || h < MarkerBase || h >= MarkerBase + qint64(pictures.size()))
                continue;
            done.insert(image.getObjGen());
            const size_t id = size_t(h - MarkerBase);
            PictureWork::Result &result = results[id];

            for (const char *key :
                 {"/SMask", "/Mask", "/Decode", "/DecodeParms", "/ImageMask", "/Interpolate"})
                dict.removeKey(key);
            dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
            if (result.keptJpeg) {
                const QByteArray data = pictures[id].encodedBytes();
                const JpegShape shape = jpegShape(data);
                // Only grey (1) and RGB (3) JPEGs go in as /DCTDecode. Any other component count,
                // or no frame header found, falls through to decoding.
                if (shape.width > 0 && shape.height > 0 && (shape.components == 1 || shape.components == 3)) {
                    image.replaceStreamData(bytes(data), QPDFObjectHandle::newName("/DCTDecode"),
                                            QPDFObjectHandle::newNull());
                    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(shape.width));
                    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(shape.height));
                    dict.replaceKey(
                        "/ColorSpace",
                        QPDFObjectHandle::newName(shape.components == 1 ? "/DeviceGray" : "/DeviceRGB"));
                    continue;
                }
                // A JPEG whose frame this reader does not take goes in as samples.
                SampleScratch scratch;
                // Decoded here on the writer's thread, into the same result, with scratch buffers
                // of its own.
                result.samples = pictureSamples(pictures[id], level, scratch);
            }
            PictureSamples &picture = result.samples;
            // A sampled picture is always RGB, with any transparency in a separate soft-mask
            // stream.
            setSamples(image, picture.colour, picture.width, picture.height, 3, deflated);
            dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
            if (picture.alpha) {
                QPDFObjectHandle smask = QPDFObjectHandle::newStream(&pdf);
                setSamples(smask, picture.alpha, picture.width, picture.height, 1, deflated);
                QPDFObjectHandle smaskDict = smask.getDict();
                smaskDict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
                smaskDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
                smaskDict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
                smaskDict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
                dict.replaceKey("/SMask", smask);
            }
        }
    }
}

void PdfWriter::Private::addThumbnails(QPDF &pdf, std::vector<QPDFPageObjectHelper> &pageList)
{
    // The shorter of the two lists decides; a page without a thumbnail, such as end()'s blank
    // page, gets no /Thumb.
    for (size_t i = 0; i < pageList.size() && i < thumbnails.size(); ++i) {
        const QImage rgb = thumbnails[i].convertToFormat(QImage::Format_RGB888);
        std::string samples;
        // Rows are copied one by one because QImage pads each scan line to a multiple of four
        // bytes, while the stream wants exactly width × 3 bytes per row.
        for (int y = 0; y < rgb.height(); ++y)
            samples.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), size_t(rgb.width()) * 3);
        // Left unfiltered here; encodeStreams() compresses or encodes it like any other plain
        // stream.
        QPDFObjectHandle thumb = QPDFObjectHandle::newStream(&pdf, samples);
        QPDFObjectHandle dict = thumb.getDict();
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(rgb.width()));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(rgb.height()));
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        pageList[i].getObjectHandle().replaceKey("/Thumb", thumb);
    }
}

void PdfWriter::Private::addOutline(QPDF &pdf, std::vector<QPDFPageObjectHelper> &pageList)
{
    if (outline.empty())
        return;
    // Every item is made as an indirect object before linking, so /Parent, /Prev and /Next can
    // refer to one another.
    QPDFObjectHandle root = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    root.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    std::vector<QPDFObjectHandle> items;
    for (const Entry &entry : outline) {
        QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", text(entry.caption));
        // An entry whose page lies outside the file's pages keeps its title but gets no /Dest.
        if (entry.page >= 0 && entry.page < int(pageList.size())) {
            // PDF measures from the bottom of the page. On a letter page 792 points high, a top of
            // 72 points becomes y = 720. The null left and zoom keep the viewer's own values.
            const qreal height = pageSizes[size_t(entry.page)].height();
            item.replaceKey(
                "/Dest",
                QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle> {
                    pageList[size_t(entry.page)].getObjectHandle(), QPDFObjectHandle::newName("/XYZ"),
                    QPDFObjectHandle::newNull(), QPDFObjectHandle::newReal(double(height - entry.top), 2),
                    QPDFObjectHandle::newNull()}));
        }
        items.push_back(item);
    }
    // Children in order under each parent (-1: the root); every level open.
    std::function<int(int, QPDFObjectHandle)> link = [&](int parent, QPDFObjectHandle parentObject) {
        QPDFObjectHandle previous;
        int count = 0;
        // Each call scans every entry for its children. addOutlineEntry() only keeps a parent
        // below the entry's own index, so each recursion goes down to later entries.
        for (size_t i = 0; i < outline.size(); ++i) {
            if (outline[i].parent != parent)
                continue;
            QPDFObjectHandle item = items[i];
            item.replaceKey("/Parent", parentObject);
            if (previous.isInitialized()) {
                previous.replaceKey("/Next", item);
                item.replaceKey("/Prev", previous);
            } else {
                parentObject.replaceKey("/First", item);
            }
            parentObject.replaceKey("/Last", item);
            previous = item;
            // Positive counts keep each level open. For example, A with children B and C, followed
            // by D, gives A a /Count of 2 and the root a /Count of 4.
            const int below = link(int(i), item);
            if (below > 0)
                item.replaceKey("/Count", QPDFObjectHandle::newInteger(below));
            count += 1 + below;
        }
        return count;
    };
    const int total = link(-1, root);
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(total));
    pdf.getRoot().replaceKey("/Outlines", root);
}

void PdfWriter::Private::encodeStreams(QPDF &pdf)
{
    const PdfOptions::Compression compression = options.compression;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isStream())
            continue;
        QPDFObjectHandle dict = object.getDict();
        QPDFObjectHandle filter = dict.getKey("/Filter");
        // No filter, or an empty filter array.
        const bool unfiltered = filter.isNull() || (filter.isArray() && filter.getArrayNItems() == 0);
        bool special = false; // DCT and the like stay as they are
        for (QPDFObjectHandle name :
             filter.isArray() ? filter.getArrayAsVector() : std::vector<QPDFObjectHandle> {filter}) {
            if (name.isName() && name.getName() != "/FlateDecode")
                special = true;
        }
        // The stream's current filter list, which is kept only when its data is taken raw below.
        std::vector<QPDFObjectHandle> filters = filter.isArray() ? filter.getArrayAsVector()
            : unfiltered                                         ? std::vector<QPDFObjectHandle> {}
                                                                 : std::vector<QPDFObjectHandle> {filter};
        // When deflating, Flate streams already in the file keep their data; these are Qt's page
        // contents and the workers' pictures.
        const bool deflating = compression == PdfOptions::DeflateCompression
            || compression == PdfOptions::FastDeflateCompression;
        // Already in their final form (pictures compressed by the workers,
        // JPEG data): copying them out and back would change nothing.
        if ((special || (deflating && !unfiltered)) && options.binaryEncoding == PdfOptions::NoEncoding)
            continue;
        // Kept parameters belong to the filters kept; re-encoded data gets none.
        QPDFObjectHandle parms = dict.getKey("/DecodeParms");
        std::string data;
        if (special || (deflating && !unfiltered)) {
            const std::shared_ptr<Buffer> raw = object.getRawStreamData();
            data.assign(reinterpret_cast<const char *>(raw->getBuffer()), raw->getSize());
        } else {
            // Decodes every general-purpose filter, Flate included. Under run-length or no
            // compression, Qt's compressed page contents therefore come out plain before being
            // re-encoded.
            std::shared_ptr<Buffer> plain = object.getStreamData(qpdf_dl_generalized);
            data.assign(reinterpret_cast<const char *>(plain->getBuffer()), plain->getSize());
            filters.clear();
            parms = QPDFObjectHandle::newNull();
            if (compression == PdfOptions::RunLengthCompression) {
                data = bytes(runLength(data));
                filters.push_back(QPDFObjectHandle::newName("/RunLengthDecode"));
            } else if (compression != PdfOptions::NoCompression) {
                data = bytes(deflate(data));
                filters.push_back(QPDFObjectHandle::newName("/FlateDecode"));
            }
        }
        // The ASCII filter goes first in the list because a reader applies the filters in order,
        // undoing the text encoding before the compression.
        if (options.binaryEncoding != PdfOptions::NoEncoding) {
            const bool a85 = options.binaryEncoding == PdfOptions::Ascii85Encoding;
            data = bytes(a85 ? ascii85(data) : hexEncode(data));
            filters.insert(filters.begin(),
                           QPDFObjectHandle::newName(a85 ? "/ASCII85Decode" : "/ASCIIHexDecode"));
            if (!parms.isNull()) {
                std::vector<QPDFObjectHandle> list =
                    parms.isArray() ? parms.getArrayAsVector() : std::vector<QPDFObjectHandle> {parms};
                // A null first entry lines the parameters up with the filters: [/ASCIIHexDecode
                // /FlateDecode] gets [null, predictor dictionary].
                list.insert(list.begin(), QPDFObjectHandle::newNull());
                parms = QPDFObjectHandle::newArray(list);
            }
        }
        // A single filter is written as a name, several filters as an array.
        QPDFObjectHandle newFilter = filters.empty() ? QPDFObjectHandle::newNull()
            : filters.size() == 1                    ? filters.front()
                                                     : QPDFObjectHandle::newArray(filters);
        object.replaceStreamData(data, newFilter, parms);
    }
}

void PdfWriter::Private::finish()
{
    QPDF pdf;
    // Warnings about the painted file are not printed; errors still throw.
    pdf.setSuppressWarnings(true);
    const QByteArray painted = QFile::encodeName(paintFile->fileName());
    pdf.processFile(painted.constData());
    // The pages are listed once, before any change, and the list is passed to the thumbnail and
    // outline steps.
    std::vector<QPDFPageObjectHelper> pageList = QPDFPageDocumentHelper(pdf).getAllPages();

    replacePictures(pdf);
    if (options.createThumbnails)
        addThumbnails(pdf, pageList);
    addOutline(pdf, pageList);

    const char *mode = "/UseNone";
    switch (options.pageView) {
    case PdfOptions::OutlinesView:
        // Without any outline entry, the file opens in the normal view.
        mode = outline.empty() ? "/UseNone" : "/UseOutlines";
        break;
    case PdfOptions::ThumbnailsView:
        mode = "/UseThumbs";
        break;
    case PdfOptions::FullScreenView:
        mode = "/FullScreen";
        break;
    case PdfOptions::NormalView:
        break;
    }
    pdf.getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName(mode));

    // The info dictionary Qt wrote is reused; a new one is made when the trailer has none.
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    if (!info.isDictionary()) {
        info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        pdf.getTrailer().replaceKey("/Info", info);
    }
    const std::pair<const char *, QString> fields[] = {{"/Producer", options.info.producer},
                                                       {"/Author", options.info.author},
                                                       {"/Title", options.info.title},
                                                       {"/Subject", options.info.subject},
                                                       {"/Keywords", options.info.keywords}};
    for (const auto &[key, value] : fields) {
        // An empty field removes the entry, so a title Qt wrote is dropped when the option is
        // empty.
        if (value.isEmpty())
            info.removeKey(key);
        else
            info.replaceKey(key, text(value));
    }

    // Fast deflate trades size for speed on the streams compressed here
    // (pictures); the page contents keep the compression Qt gave them.
    if (options.compression == PdfOptions::FastDeflateCompression)
        Pl_Flate::setCompressionLevel(1);
    try {
        encodeStreams(pdf);
    } catch (...) {
        // Pl_Flate's level is global to libqpdf, so it goes back to the default (-1) on failure
        // too; otherwise later writers in the process would inherit level 1.
        Pl_Flate::setCompressionLevel(-1);
        throw;
    }
    Pl_Flate::setCompressionLevel(-1);

    // QSaveFile rather than a temporary file of our own: a temporary file
    // is created with mode 0600, and the user's PDF would keep it.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        fail(out.errorString());
    SaveFilePipeline pipeline(&out);
    QPDFWriter w(pdf);
    w.setOutputPipeline(&pipeline);
    // With no decoding, no compression and stream data preserved, the writer copies each stream
    // exactly as encodeStreams() left it.
    w.setDecodeLevel(qpdf_dl_none);
    w.setCompressStreams(false);
    w.setStreamDataMode(qpdf_s_preserve);
    if (options.encryption & PdfOptions::EncryptFile) {
        QString owner = options.ownerPassword;
        if (owner.isEmpty()) {
            // Without an owner password anyone could lift the permissions.
            quint32 random[4];
            // 16 random bytes from the system generator, written as 32 hex digits.
            QRandomGenerator::system()->fillRange(random);
            owner = QString::fromLatin1(
                QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex());
        }
        const int bits = options.encryption;
        const bool print = bits & PdfOptions::AllowPrinting, change = bits & PdfOptions::AllowChanging;
        // Permission to change also grants form filling.
        const bool copy = bits & PdfOptions::AllowCopying,
                   fill = (bits & PdfOptions::AllowFormFilling) || change;
        const qpdf_r3_print_e printing = print ? qpdf_r3p_full : qpdf_r3p_none;
        if (options.security == PdfOptions::StrongSecurity) {
            const QByteArray user = options.userPassword.toUtf8(), own = owner.toUtf8();
            // Strong security is R6 (AES-256) with UTF-8 passwords. In libqpdf's argument order:
            // accessibility allowed, then copying, then assembly, annotation and other changes
            // from the change flag, then form filling from fill, then the print level, then
            // encrypted metadata.
            w.setR6EncryptionParameters(user.constData(), own.constData(), true, copy, change, change, fill,
                                        change, printing, true);
        } else {
            const QByteArray user = options.userPassword.toLatin1(), own = owner.toLatin1();
            // R4 takes Latin-1 passwords, so characters outside Latin-1 are replaced; the last
            // argument chooses AES rather than RC4.
            w.setR4EncryptionParametersInsecure(user.constData(), own.constData(), true, copy, change, change,
                                                fill, change, printing, true, true);
        }
    }
    w.write();
    // commit() renames the temporary file over the target; a write that failed earlier surfaces
    // here.
    if (!out.commit())
        fail(out.errorString());
}

PdfWriter::PdfWriter(const QString &fileName, const PdfOptions &options)
    : d(std::make_unique<Private>())
{
    d->fileName = fileName;
    d->options = options;
}

PdfWriter::~PdfWriter()
{
    // Ends any painting and removes the temporary file when the writer is destroyed without end().
    abort();
}

QString PdfWriter::fileName() const
{
    return d->fileName;
}

PdfOptions PdfWriter::options() const
{
    return d->options;
}

void PdfWriter::begin()
{
    const QFileInfo target(d->fileName);
    // Checked early, so the user hears of a missing folder or a protected file before any page is
    // painted; finish() fails again if QSaveFile cannot open.
    if (!target.absoluteDir().exists())
        d->fail(QStringLiteral("The folder does not exist."));
    if (target.exists() && !target.isWritable())
        d->fail(QStringLiteral("The file is write protected."));
    // The painted pass goes to the system temp folder; the final file is written later, beside the
    // target.
    d->paintFile = std::make_unique<QTemporaryFile>(QDir::tempPath() + QLatin1String("/cpi-pdf-XXXXXX.pdf"));
    if (!d->paintFile->open())
        d->fail(d->paintFile->errorString());
    d->begun = true;
}

void PdfWriter::addDocument(PageLayout *layout)
{
    // A layout with no pages gives last = -1, and addPages() returns without painting.
    addPages(layout, 0, layout->pageCount() - 1);
}

void PdfWriter::addPages(PageLayout *layout, int first, int last)
{
    if (!d->begun)
        throw CorvaneError(CorvaneError::UsageError, d->fileName,
                           QStringLiteral("The PDF file was not begun."));
    // The range is clamped to the layout's pages: asking for 0 to 99 on a 10-page layout paints
    // pages 0 to 9.
    first = qMax(first, 0);
    last = qMin(last, layout->pageCount() - 1);
    if (first > last)
        return;
    const QSizeF size = layout->pageSizePoints();
    const QPageSize pageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch);
    if (!d->writer) {
        d->writer = std::make_unique<QPdfWriter>(d->paintFile.get());
        // At 720 dots per inch, one device unit is a tenth of a point, and with zero margins the
        // device's width and height cover the whole page.
        d->writer->setResolution(720);
        d->writer->setPageMargins(QMarginsF(0, 0, 0, 0));
        d->writer->setPageSize(pageSize);
        d->writer->setCreator(d->options.info.producer);
        d->writer->setTitle(d->options.info.title);
    }
    layout->setPictureHook([this](QPainter *p, const QRectF &rect, const PictureSource &source) {
        return d->drawPicture(p, rect, source);
    });
    // Records which layout pages become which PDF pages, for addOutlineEntry().
    d->exported.push_back(Private::Exported {layout, first, last, d->pages});
    for (int page = first; page <= last; ++page) {
        // The first page starts with painter.begin(), which uses the size set when the writer was
        // made; later pages set their size before newPage().
        if (!d->painting) {
            if (!d->painter.begin(d->writer.get()))
                d->fail(QStringLiteral("The PDF file could not be started."));
            d->painting = true;
        } else {
            d->writer->setPageSize(pageSize);
            if (!d->writer->newPage())
                d->fail(QStringLiteral("A page could not be added."));
        }
        const QRectF target(0, 0, d->writer->width(), d->writer->height());
        layout->drawPage(&d->painter, page, target);
        // Read by addOutline() for the page height.
        d->pageSizes.push_back(size);
        if (d->options.createThumbnails) {
            // A letter page of 612 × 792 points fits 106 × 106 as 82 × 106 pixels; expandedTo
            // keeps a degenerate page at least 1 × 1.
            const QSize thumbSize = size.scaled(ThumbnailSize, ThumbnailSize, Qt::KeepAspectRatio).toSize();
            QImage thumb(thumbSize.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
            thumb.fill(Qt::white);
            layout->setPictureHook({});
            QPainter tp(&thumb);
            tp.setRenderHint(QPainter::SmoothPixmapTransform);
            layout->drawPage(&tp, page, QRectF(QPointF(0, 0), QSizeF(thumb.size())));
            tp.end();
            layout->setPictureHook([this](QPainter *p, const QRectF &rect, const PictureSource &source) {
                return d->drawPicture(p, rect, source);
            });
            d->thumbnails.push_back(thumb);
        }
        ++d->pages;
    }
    // Cleared when done, so the layout keeps no callback into this writer.
    layout->setPictureHook({});
}

int PdfWriter::pageCount() const
{
    return d->pages;
}

int PdfWriter::addOutlineEntry(const QString &caption, const QString &bookmark, int parent)
{
    // A parent index not yet returned is treated as -1, the top level.
    Private::Entry entry {caption, parent < int(d->outline.size()) ? parent : -1, -1, 0};
    for (const Private::Exported &range : d->exported) {
        qreal top = 0;
        // Ranges are tried in the order they were added, and the first layout that knows the
        // bookmark decides. A bookmark outside that range's pages gives an entry with no
        // destination.
        const int page = range.layout->bookmarkPage(bookmark, &top);
        if (page < 0)
            continue;
        if (page >= range.first && page <= range.last) {
            entry.page = range.pdfFirst + page - range.first;
            // For example, 200 units from the top are 150 points.
            entry.top = top * 0.75; // units (1/96 in) to points
        }
        break;
    }
    d->outline.push_back(entry);
    // The index returned serves as the parent for later entries.
    return int(d->outline.size()) - 1;
}

void PdfWriter::end()
{
    if (!d->begun)
        throw CorvaneError(CorvaneError::UsageError, d->fileName,
                           QStringLiteral("The PDF file was not begun."));
    if (!d->writer) {
        // No page at all: one blank page of letter size.
        d->writer = std::make_unique<QPdfWriter>(d->paintFile.get());
        d->writer->setPageSize(QPageSize(QPageSize::Letter));
        // The blank page's size in points, for addOutline().
        d->pageSizes.push_back(QSizeF(612, 792));
    }
    if (!d->painting) {
        // A painter never begun is begun now, so the file gets its page.
        d->painting = d->painter.begin(d->writer.get());
    }
    if (!d->painter.end())
        d->fail(QStringLiteral("The pages could not be written."));
    d->painting = false;
    // Flushed so that libqpdf, which opens the file by name, reads all of it.
    d->paintFile->flush();
    try {
        d->finish();
    } catch (const CorvaneError &) {
        // abort() removes the temporary file; the CorvaneError goes on unchanged.
        abort();
        throw;
    } catch (const std::exception &error) {
        abort();
        // libqpdf and ISA-L failures arrive here as std::exception and are reported as I/O errors
        // carrying their message.
        d->fail(QString::fromLocal8Bit(error.what()));
    }
    abort();
}

void PdfWriter::abort()
{
    // Can run more than once: after the first call there is nothing left to close.
    if (d->painting)
        d->painter.end();
    d->painting = false;
    d->writer.reset();
    d->paintFile.reset();
    // After this, addPages() and end() throw until begin() is called again.
    d->begun = false;
}
