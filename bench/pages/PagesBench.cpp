// Pagination and PDF output of a photo report: 100 pages holding 200 JPEG
// photos of 640 x 480 (the size photos are scaled to when inserted).
//
// Counters: pages per second, and the PDF's size against the sum of the
// JPEG files (ratio 1.0 = nothing but the photos' bytes).
#include "PageLayout.h"
#include "PdfWriter.h"
#include "RichDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int Pages = 100;
// Two photos per page: 200 in all.
constexpr int Photos = 2 * Pages;

struct PhotoReport
{
    QTemporaryDir dir;
    // Sum of the JPEG file sizes, the base of the pdf/jpeg ratio.
    qint64 jpegBytes = 0;
    qint64 textBytes = 0;
    RichDocument document;

    PhotoReport()
    {
        // Photos with some structure, so JPEG sizes are like real ones.
        QRandomGenerator random(7);
        for (int i = 0; i < Photos; ++i) {
            QImage image(640, 480, QImage::Format_RGB32);
            QPainter painter(&image);
            // The hue steps by 37 degrees per photo: photo 10 gets 370 mod 360 = 10.
            painter.fillRect(image.rect(), QColor::fromHsv(i * 37 % 360, 90, 200));
            // Sixty ellipses of random colour, with radii from 10 to 79 because bounded's upper
            // limit is exclusive.
            for (int k = 0; k < 60; ++k) {
                painter.setBrush(QColor::fromRgb(random.generate()));
                painter.drawEllipse(QPoint(random.bounded(640), random.bounded(480)), random.bounded(10, 80),
                                    random.bounded(10, 80));
            }
            // The painter is ended before the image is saved.
            painter.end();
            const QString name = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
            image.save(name, "JPEG", 80);
            jpegBytes += QFileInfo(name).size();
        }
        // Letter paper of 12240 by 15840 twips (8.5 by 11 inches), with 0.75-inch side margins and
        // 0.5-inch top and bottom margins.
        QByteArray rtf =
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh15840\\margl1080\\margr1080"
            "\\margt720\\margb720 ";
        for (int p = 0; p < Pages; ++p) {
            // Breaks go only between pages, so 100 pages get 99 breaks.
            if (p)
                rtf += "\\page ";
            const QByteArray text = "Page " + QByteArray::number(p + 1)
                + ": the roof covering shows granule loss and lifted shingles near the ridge; "
                  "evaluation by a qualified roofing contractor is recommended.";
            textBytes += text.size();
            rtf += "\\pard\\f0\\fs20 " + text + "\\par ";
            // Page p links photos 2p and 2p+1: the third page (p = 2) shows photo4 and photo5.
            for (int k = 0; k < 2; ++k) {
                // A linked-picture field: the instruction names the file under %irPath%, and the
                // stored picture sets the shown size to 5760 by 4320 twips, 4 by 3 inches.
                rtf += "\\pard {\\field{\\*\\fldinst INCLUDEPICTURE \"%irPath%\\\\\\\\photo"
                    + QByteArray::number(2 * p + k)
                    + ".jpg\" \\\\d}{\\fldrslt "
                      "{\\pict\\jpegblip\\picw640\\pich480\\picwgoal5760\\pichgoal4320 "
                      "00}}}\\par ";
            }
        }
        rtf += "}";
        document.loadRtf(rtf);
    }

    // Maps a stored name to the file in the temporary folder by its text after the last backslash:
    // a name ending in "\photo7.jpg" becomes folder/photo7.jpg, with an empty QImage.
    PageLayout::PictureProvider pictures() const
    {
        const QString folder = dir.path();
        return [folder](const QString &stored) {
            return PagePicture {QDir(folder).filePath(stored.section(QLatin1Char('\\'), -1)), QImage()};
        };
    }
};

PhotoReport &report()
{
    // Built on first use and shared by both photo benchmarks.
    static PhotoReport instance;
    return instance;
}

void BM_Paginate(benchmark::State &state)
{
    PhotoReport &r = report();
    int pages = 0;
    for (auto _ : state) {
        // The layout is rebuilt each iteration, so the whole pagination is timed.
        const PageLayout layout(r.document, r.pictures());
        pages = layout.pageCount();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = pages;
    // kIsRate divides by elapsed time: 100 pages over 20 iterations in 2 s gives 1,000 pages per
    // second.
    state.counters["pages/s"] =
        benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Paginate)->Unit(benchmark::kMillisecond);

void BM_PhotoReportToPdf(benchmark::State &state)
{
    PhotoReport &r = report();
    const QString name = r.dir.filePath(QStringLiteral("report.pdf"));
    int pages = 0;
    for (auto _ : state) {
        PageLayout layout(r.document, r.pictures());
        PdfOptions options;
        // Turned off so that the PDF's size can be set against the JPEG files.
        options.convertJpegToBitmap = false;
        PdfWriter writer(name, options);
        // begin(), addDocument() and end() run in this order for each file.
        writer.begin();
        writer.addDocument(&layout);
        writer.end();
        pages = layout.pageCount();
    }
    // Read after the loop, so this is the file from the last iteration.
    const double pdfBytes = double(QFileInfo(name).size());
    state.counters["pages"] = pages;
    state.counters["pages/s"] =
        benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
    // A 3 MB PDF over 2.5 MB of JPEG gives 1.2.
    state.counters["pdf/jpeg"] = pdfBytes / double(r.jpegBytes);
    state.counters["pdf/(jpeg+text)"] = pdfBytes / double(r.jpegBytes + r.textBytes);
    state.counters["jpegKB"] = double(r.jpegBytes) / 1024;
    state.counters["pdfKB"] = pdfBytes / 1024;
}
BENCHMARK(BM_PhotoReportToPdf)->Unit(benchmark::kMillisecond);

// A text report of about 100 pages as inspectors write them: findings with
// numbered lists, a fee table with dot leaders, boxed notes and tables of
// check-box columns.
RichDocument &textReport()
{
    static RichDocument document;
    // The document is static and loaded only while its body is empty, so later calls reuse it.
    if (document.isPartEmpty(RichDocument::Body)) {
        QByteArray rtf =
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}"
            "{\\*\\listtable{\\list{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}}"
            "\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
            "\\paperw12240\\paperh15840\\margl1080\\margr1080\\margt720\\margb720 ";
        // Each of the 100 sections has a bordered heading, four list items, a boxed note, a fee
        // line and three table rows.
        for (int s = 0; s < 100; ++s) {
            const QByteArray n = QByteArray::number(s + 1);
            rtf += "\\pard\\brdrb\\brdrs\\brdrw15\\brsp20\\sb240\\fs28\\b Section " + n + "\\par ";
            for (int i = 0; i < 4; ++i)
                rtf += "\\pard\\ls1\\li720\\fi-360\\fs20 The flashing at item " + QByteArray::number(i)
                    + " is loose and lets water in behind the siding; repair is recommended.\\par ";
            rtf +=
                "\\pard\\box\\brdrs\\brdrw10\\brsp80\\li360\\ri360\\fs20 Note: areas hidden by stored goods "
                "were not inspected.\\par ";
            // A right tab at 6000 twips with dot leaders sets the fee at the right.
            rtf += "\\pard\\tldot\\tqr\\tx6000\\fs20 Fee for section " + n + "\\tab $450.00\\par ";
            // Rows have four cells ending at 3000, 3560, 4120 and 4680 twips: a wide first column
            // and three 560-twip check columns.
            for (int r = 0; r < 3; ++r)
                rtf += "\\trowd\\trgaph108\\trleft-108\\trrh300\\cellx3000\\cellx3560\\cellx4120\\cellx4680"
                       "\\pard\\intbl\\fs20 Component\\cell IN\\cell NI\\cell NP\\cell\\row ";
        }
        document.loadRtf(rtf + "}");
    }
    return document;
}

// Drawing every page of the laid-out text report onto a picture: the work
// of preview, print and PDF alike, without the file.
void BM_DrawTextReport(benchmark::State &state)
{
    // The layout is built once outside the loop, so only the drawing is timed.
    const PageLayout layout(textReport());
    // 850 by 1100 pixels has the 8.5 by 11 proportions of the page.
    QImage image(850, 1100, QImage::Format_RGB32);
    for (auto _ : state) {
        for (int p = 0; p < layout.pageCount(); ++p) {
            // A new painter for each page; each page is drawn over the last one on the same image.
            QPainter painter(&image);
            layout.drawPage(&painter, p, QRectF(image.rect()));
        }
    }
    state.counters["pages"] = layout.pageCount();
    state.counters["pages/s"] =
        benchmark::Counter(double(layout.pageCount()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawTextReport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Falls back to the offscreen platform only when none is set; this has to happen before
    // QGuiApplication is created.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
