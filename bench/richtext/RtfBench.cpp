// Reading and writing a comment-style RTF document of about 2 MB with 50
// embedded pictures, in MB/s of RTF.
#include "RichDocument.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

// Draws a 240 x 180 picture, the size the \picw and \pich words below give, and returns it as JPEG
// bytes at quality 90; the same seed always gives the same bytes, so the document is the same on
// every run.
QByteArray picture(int seed)
{
    QImage image(240, 180, QImage::Format_RGB32);
    QRandomGenerator generator(seed);
    QPainter painter(&image);
    for (int i = 0; i < 60; ++i) {
        // OR-ing in 0xFF000000 sets the alpha byte of the ARGB value, so each of the 60 rectangles
        // is opaque.
        painter.fillRect(generator.bounded(240), generator.bounded(180), 40, 30,
                         QColor::fromRgb(generator.generate() | 0xFF000000));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Paragraphs as comments have them: check boxes, locked and linked text,
// merge tags, a table now and then, and pictures.
const QByteArray &commentRtf()
{
    // The lambda runs once, on the first call, and every benchmark shares the one array; both
    // benchmarks call this before their timed loop.
    static const QByteArray rtf = [] {
        QByteArray out =
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Courier New;}{\\f1\\fcharset2 Wingdings;}"
            "{\\f2 Arial;}}{\\colortbl;\\red128\\green0\\blue0;\\red192\\green192\\blue192;}\n";
        int pictures = 0;
        // The size is checked before each paragraph, so the loop stops at the first pass that
        // starts at or above 2,093,056 bytes, and the text can run past that by one paragraph,
        // table and picture.
        for (int i = 0; out.size() < 2 * 1024 * 1024 - 4096; ++i) {
            out +=
                "\\pard\\plain\\f0\\fs20 {\\f1\\'a8} Inspected {\\f1\\'fe} Deficient: {\\b Foundation} "
                "performance opinion, {\\protect\\cf1 the foundation appears to be performing as intended} "
                "with <$CLIENT> present; {\\field{\\*\\fldinst HYPERLINK \"summary\"}{\\fldrslt {\\uldb "
                "minor cracks were noted at the garage slab}}} caf\\'e9 \\u8364? 1,250.00.\\par\n";
            // A two-row table follows every fortieth paragraph: i = 39, 79, 119 and so on.
            if (i % 40 == 39) {
                out += "\\trowd\\trgaph108\\cellx2880\\cellx5760\\pard\\intbl\\f0 Item\\cell "
                       "Condition\\cell\\row"
                       "\\trowd\\trgaph108\\cellx2880\\cellx5760\\pard\\intbl Water heater\\cell "
                       "Serviceable\\cell\\row\n";
            }
            // Pictures follow paragraphs 5, 17, 29 and on in steps of 12, at most 50 of them;
            // toHex doubles each JPEG's length in the RTF.
            if (i % 12 == 5 && pictures < 50) {
                out += "\\pard {\\pict\\jpegblip\\picw240\\pich180\\picwgoal3600\\pichgoal2700\n"
                    + picture(pictures++).toHex() + "}\\par\n";
            }
        }
        out += "}";
        return out;
    }();
    return rtf;
}

void readRtf(benchmark::State &state)
{
    const QByteArray &rtf = commentRtf();
    for (auto _ : state) {
        // A fresh document in each pass, so every iteration parses the whole RTF from empty.
        RichDocument document;
        document.loadRtf(rtf);
        benchmark::DoNotOptimize(document.body()->characterCount());
    }
    // Counts input RTF bytes, so the rate is MB/s of RTF read.
    state.SetBytesProcessed(state.iterations() * rtf.size());
}

void writeRtf(benchmark::State &state)
{
    RichDocument document;
    // Loaded once, outside the loop; only toRtf is timed, and the bytes counted are those it
    // writes.
    document.loadRtf(commentRtf());
    qsizetype written = 0;
    for (auto _ : state) {
        const QByteArray out = document.toRtf();
        written += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(written);
}

} // namespace

BENCHMARK(readRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(writeRtf)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Qt picks its platform when the application object is built, so this must come first; no
    // display is then needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
