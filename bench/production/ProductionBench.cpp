// From the open report to the finished PDF: a TX report of about sixty
// pages, every section with a few paragraphs of findings and 150 linked
// photographs of 640 x 480, built from the installed templates and written
// to PDF as the Create PDF dialog does.  Beside it, LibreOffice converting
// the same built documents, saved as one RTF file, to PDF.
//
// Runs on Qt's offscreen platform in a private profile below a temporary
// folder; LibreOffice gets a profile of its own there too.  The times
// measured and LibreOffice's ratio to ours are in README.md beside it.

#include "AppSettings.h"
#include "Inspectors.h"
#include "MessageService.h"
#include "PdfCreation.h"
#include "ReportAssembly.h"
#include "ReportCatalogue.h"
#include "ReportNumbers.h"
#include "ReportPages.h"
#include "ReportProduction.h"
#include "ReportSession.h"
#include "RichDocument.h"
#include "RichTextFormat.h"
#include "TMData.h"
#include "Workspace.h"
#include "XbRecordEdit.h"

#include "BenchHome.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <iostream>

namespace {

constexpr int Photos = 150;
constexpr int ParagraphsPerSection = 4;

// What an inspector writes, a sentence at a time.
const char *const Findings[] = {
    "The unit was operating at the time of the inspection and responded to normal controls.",
    "Recommend further evaluation by a licensed contractor to determine the extent of the "
    "condition and the cost of repair.",
    "Water staining was observed at the ceiling below, which could indicate a past or present "
    "leak; moisture readings were not elevated on the day of the inspection.",
    "Several fasteners are loose or missing, and the sealant at the penetrations has dried and "
    "cracked with age.",
    "The installation does not meet current building standards, which may not have been required "
    "at the time the home was built.",
    "Minor settlement cracks were noted in the visible portions; these are common in homes of "
    "this age and do not in themselves indicate a structural problem.",
    "Debris and organic growth should be cleared so that water drains freely away from the "
    "structure.",
    "The clearance to combustible materials appears adequate in the areas that could be seen "
    "without moving stored items.",
    "Wood rot was probed at the lower trim boards and at the corner of the frame; replace the "
    "damaged wood and seal the joints.",
    "A ground fault circuit interrupter did not trip when tested; replace it so the outlets it "
    "protects are safe to use near water.",
    "The temperature difference between supply and return air was within the expected range of "
    "fifteen to twenty-two degrees.",
    "Access was limited by stored personal belongings, so portions of this system could not be "
    "inspected.",
    "The drain line shows a slow flow and a gurgling sound when fixtures upstream are run at the "
    "same time.",
    "Insulation in the attic averages about eight inches in depth and is displaced near the "
    "access opening.",
    "Flashing at the wall intersection is bent and lifted in places, which allows wind-driven "
    "rain to reach the decking.",
    "The door does not latch and the self-closing hinges are missing; adjust or repair so it "
    "closes and latches on its own.",
};

// A paragraph of findings; `seed` picks and orders them.
QString paragraph(int seed)
{
    QString text;
    const int count = int(std::size(Findings));
    for (int s = 0; s < 4 + seed % 3; ++s) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QLatin1String(Findings[(seed * 7 + s * 5) % count]);
    }
    return text;
}

// The RTF of a section comment: its paragraphs, the first one linked to
// the summary in a deficient section, and its photographs two to a line.
// Each link carries a small stored preview that fixes the shown size
// (3 x 2.25 inches), as a linked picture inserted in Word does; the pages
// show the linked file itself.
QByteArray sectionComment(int section, bool deficient, const QList<int> &photos, const QByteArray &preview)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    auto escaped = [](const QString &text) {
        QByteArray out;
        for (const QChar c : text) {
            if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
                out += '\\';
            out += char(c.unicode());
        }
        return out;
    };
    for (int p = 0; p < ParagraphsPerSection; ++p) {
        const QByteArray text = escaped(paragraph(section * ParagraphsPerSection + p));
        // Linked to the summary: what the report lists as in need of repair.
        if (p == 0 && deficient)
            rtf += "{\\field{\\*\\fldinst HYPERLINK \"\"}{\\fldrslt " + text + "}}\\par ";
        else
            rtf += text + "\\par ";
        if (p == 0) {
            for (int i = 0; i < photos.size(); ++i) {
                rtf += "{\\field{\\*\\fldinst INCLUDEPICTURE \"%irPath%\\\\\\\\photo"
                    + QByteArray::number(photos[i])
                    + ".jpg\" \\\\d}{\\fldrslt "
                      "{\\pict\\jpegblip\\picw640\\pich480\\picwgoal4320\\pichgoal3240 "
                    + preview.toHex() + "}}}";
                rtf += i % 2 == 0 && i + 1 < photos.size() ? " " : "\\par ";
            }
        }
    }
    return rtf + "}";
}

// A photograph as a camera gives it: shades and detail that JPEG cannot
// squeeze to nothing.
QImage photo(int n)
{
    QImage image(640, 480, QImage::Format_RGB32);
    QRandomGenerator random(quint32(n + 1));
    const QColor base = QColor::fromHsv(n * 37 % 360, 90, 170);
    const int red = base.red() - 40, green = base.green() - 40, blue = base.blue();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int shade = (x + y) / 12 + int(random.bounded(40)) - 20;
            line[x] = qRgb(qBound(0, red + shade, 255), qBound(0, green + shade, 255),
                           qBound(0, blue - shade / 2, 255));
        }
    }
    QPainter painter(&image);
    painter.setBrush(QColor(0x7a, 0x4e, 0x2a));
    painter.drawRect(80 + n % 100, 120, 260, 180);
    painter.setPen(QPen(Qt::white, 3));
    painter.drawText(QRect(20, 20, 300, 40), QStringLiteral("Photo %1").arg(n));
    return image;
}

class NoPages : public ReportSession::PageHost
{
public:
    void storePage(int, int) override { }
    void reloadPage(int, int) override { }
    void explainLockedReport(const QString &) override { }
};

bool newInspector(Inspectors *inspectors, const QString &, CurrentInspector *chosen)
{
    InspectorDetails ann;
    ann.firstName = QStringLiteral("Ann");
    ann.lastName = QStringLiteral("Lee");
    const QString code = inspectors->saveInspector(QString(), ann, Inspectors::WriteCertifications);
    return inspectors->LoadCurrentInspector(code, chosen);
}

// A first start of the program on a fresh profile with the built templates,
// one TX report open and filled.
struct OpenReport
{
    QTemporaryDir dir;
    TMData data;
    std::unique_ptr<Workspace> workspace;
    NoPages pages;
    QString problem;

    OpenReport()
    {
        QSettings(QSettings::NativeFormat, QSettings::UserScope,
                  QStringLiteral("Corvane Computer Solutions, Inc."), QStringLiteral("CorvanePI3"))
            .clear();
        Folders::Sources sources;
        sources.executableDir = dir.filePath(QStringLiteral("program"));
        sources.shellAppData = dir.filePath(QStringLiteral("appdata"));
        sources.personalFolder = dir.filePath(QStringLiteral("docs"));
        QDir().mkpath(sources.executableDir + QLatin1String("/Templates"));
        QFile::copy(QStringLiteral(CPI_BIN_DIR "/VirginDatabase.zip"),
                    sources.executableDir + QLatin1String("/VirginDatabase.zip"));
        QFile::copy(QStringLiteral(CPI_BIN_DIR "/BrokenLink.bmp"),
                    sources.executableDir + QLatin1String("/BrokenLink.bmp"));
        const QDir built(QStringLiteral(CPI_BIN_DIR "/Templates"));
        for (const QString &name : built.entryList(QDir::Files))
            QFile::copy(built.filePath(name), sources.executableDir + QLatin1String("/Templates/") + name);

        workspace = std::make_unique<Workspace>(&data, nullptr);
        workspace->setFolderSources(sources);
        if (workspace->prepare(&newInspector, 96) != Workspace::Started) {
            problem = QStringLiteral("the program did not start");
            return;
        }
        workspace->session()->setPageHost(&pages);
        workspace->recordRunStart();
        workspace->loadAfterStart();
        addReport();
        if (!workspace->session()->isReportOpen()) {
            problem = QStringLiteral("the report did not open");
            return;
        }
        fill();
    }

    ~OpenReport()
    {
        if (workspace)
            workspace->recordEnd({});
    }

    void addReport()
    {
        const QString number =
            ReportNumbers::PadReportNumber(QStringLiteral("R-1"), data.ReportNumberWidth());
        XbTable &t = data.DSet_PropDB;
        XbRecordEdit record(t, XbRecordEdit::NewRecord);
        t.setText(QStringLiteral("ReportNo"), number);
        t.setText(QStringLiteral("CFName"), QStringLiteral("John"));
        t.setText(QStringLiteral("CLName"), QStringLiteral("Smith"));
        t.setText(QStringLiteral("PAdr1No"), QStringLiteral("1234"));
        t.setText(QStringLiteral("PAdr1Name"), QStringLiteral("Elm St"));
        t.setText(QStringLiteral("PCity"), QStringLiteral("Dallas"));
        t.setText(QStringLiteral("PState"), QStringLiteral("TX"));
        record.commit();
        workspace->session()->setCurrentReportNumber(number);
        workspace->session()->OpenReport();
    }

    // The photographs into the report's picture folder, the comments into
    // every section.
    void fill()
    {
        using namespace ReportCatalogue;
        const QString images =
            workspace->folders().ImageRepositoryDir(workspace->session()->currentReportNumber().trimmed());
        QDir().mkpath(images);
        for (int n = 1; n <= Photos; ++n)
            photo(n).save(QDir(images).filePath(QStringLiteral("photo%1.jpg").arg(n)), "JPG", 85);
        QByteArray preview;
        {
            QImage small = photo(0).scaled(32, 24);
            QBuffer buffer(&preview);
            buffer.open(QIODevice::WriteOnly);
            small.save(&buffer, "JPG", 50);
        }

        QList<Section> all;
        for (int category = FirstSystemCategory; category <= LastSystemCategory; ++category)
            all += sections(Layout::TX, category);
        XbTable &work = workspace->session()->work();
        work.first();
        XbRecordEdit record(work, XbRecordEdit::CurrentRecord);
        int next = 1;
        for (int s = 0; s < all.size(); ++s) {
            QList<int> photos;
            const int share = (Photos - next + 1) / int(all.size() - s);
            for (int i = 0; i < share; ++i)
                photos.append(next++);
            const bool deficient = s % 3 == 0;
            work.setText(all[s].flagField, sectionFlagsText(Inspected | (deficient ? Deficient : 0)));
            work.setMemo(work.field(all[s].commentField), sectionComment(s, deficient, photos, preview));
        }
        work.setMemo(work.field(QStringLiteral("CoverPage")),
                     QByteArrayLiteral("{\\rtf1\\ansi Prepared for John Smith.\\par}"));
        work.setMemo(
            work.field(QStringLiteral("AddPages")),
            QByteArrayLiteral("{\\rtf1\\ansi Items in need of repair:\\par <$INNEEDOFREPAIR:ALL>\\par}"));
        record.commit();
    }
};

// Made at first use, ended before the application.
std::unique_ptr<OpenReport> theReport;

OpenReport &openReport()
{
    if (!theReport)
        theReport = std::make_unique<OpenReport>();
    return *theReport;
}

// Where the files made go: CPI_BENCH_KEEP names a folder that keeps them
// for a look; else they go with the temporary folder.
QDir outputDir(const QTemporaryDir &temporary)
{
    const QString keep = qEnvironmentVariable("CPI_BENCH_KEEP");
    if (keep.isEmpty())
        return QDir(temporary.path());
    QDir().mkpath(keep);
    return QDir(keep);
}

// Seconds per iteration of ReportToPdf with the dialog's options, for the
// ratio LibreOffice reports.
double ownSeconds = 0;

// Build and write as the Create PDF dialog does: a fresh assembly of the
// open report, its initial choices, every page into the file.  Argument 0
// keeps the dialog's options (photographs written as bitmaps, "Convert
// JPEG data to bitmap" being on by default); 1 turns that option off, so
// the photographs go in as the JPEG files they are; 2 keeps the bitmaps
// with the fast compression the dialog offers.  The counters split
// the time between the build (assembly and page layout) and the writing.
void ReportToPdf(benchmark::State &state)
{
    OpenReport &report = openReport();
    if (!report.problem.isEmpty()) {
        state.SkipWithError(qPrintable(report.problem));
        return;
    }
    QTemporaryDir out;
    const QString fileName = outputDir(out).filePath(QStringLiteral("report%1.pdf").arg(state.range(0)));
    PdfCreationSettings settings = report.workspace->settings()->pdfCreation();
    PdfOptions options = PdfCreation::optionsFromSettings(settings);
    if (state.range(0) == 1)
        options.convertJpegToBitmap = false;
    if (state.range(0) == 2)
        options.compression = PdfOptions::FastDeflateCompression;
    int pages = 0;
    QElapsedTimer timer;
    qint64 building = 0, writing = 0;
    for (auto _ : state) {
        timer.start();
        ReportAssembly assembly(ReportProduction::macroSources(*report.workspace),
                                report.workspace->folders());
        if (!assembly.build(assembly.initialChoices()) || !assembly.pages()) {
            state.SkipWithError("the report was not built");
            return;
        }
        pages = assembly.totalPages();
        building += timer.restart();
        QString error;
        if (PdfCreation::writeReport(*assembly.pages(), 1, pages, options,
                                     settings.createOutlines ? PdfCreation::WithOutlines
                                                             : PdfCreation::WithoutOutlines,
                                     fileName, &error)
            != PdfCreation::Written) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        writing += timer.elapsed();
    }
    const double iterations = double(state.iterations());
    if (state.range(0) == 0)
        ownSeconds = double(building + writing) / 1e3 / iterations;
    state.counters["pages"] = pages;
    state.counters["bytes"] = double(QFileInfo(fileName).size());
    state.counters["build_ms"] = double(building) / iterations;
    state.counters["write_ms"] = double(writing) / iterations;
}
BENCHMARK(ReportToPdf)
    ->ArgName("options")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The built documents of the report as one RTF file: the bodies one after
// the other, each document on a new page, the systems document's headers
// and footers; linked photographs embedded, since LibreOffice cannot
// expand "%irPath%".
void saveOneRtf(OpenReport &report, const QString &fileName)
{
    ReportAssembly assembly(ReportProduction::macroSources(*report.workspace), report.workspace->folders());
    assembly.build(assembly.initialChoices());
    RichDocument whole;
    bool first = true;
    for (int d = 0; d < BuiltReport::DocumentCount; ++d) {
        const RichDocument *document = assembly.document(BuiltReport::Document(d));
        if (!document || document->isPartEmpty(RichDocument::Body))
            continue;
        if (d == BuiltReport::Systems) {
            whole.setPageSetup(document->pageSetup());
            for (auto part : {RichDocument::FirstPageHeader, RichDocument::Header,
                              RichDocument::FirstPageFooter, RichDocument::Footer})
                whole.setPart(part, *document, part);
        }
        QTextCursor end(whole.body());
        end.movePosition(QTextCursor::End);
        const int start = first ? 0 : end.position() + 1;
        whole.appendBody(*document);
        if (!first) {
            QTextCursor at(whole.body());
            at.setPosition(start);
            QTextBlockFormat breakBefore;
            breakBefore.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            at.mergeBlockFormat(breakBefore);
        }
        first = false;
    }

    // Every linked picture with the file's bytes as its stored picture.
    Folders folders = report.workspace->folders();
    folders.setCurrentReportNumber(report.workspace->session()->currentReportNumber().trimmed());
    QList<std::pair<QTextCursor, QTextImageFormat>> pictures;
    for (QTextBlock block = whole.body()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString stored = format.stringProperty(RichText::PictureFileName);
            if (!format.isImageFormat() || stored.isEmpty())
                continue;
            QFile file(folders.localFilePath(stored));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QTextImageFormat image = format.toImageFormat();
            image.clearProperty(RichText::PictureFileName);
            image.setProperty(RichText::PictureData, file.readAll());
            image.setProperty(RichText::PictureType, int(RichText::JpegPicture));
            QTextCursor cursor(whole.body());
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            pictures.append({cursor, image});
        }
    }
    for (auto &[cursor, image] : pictures)
        cursor.setCharFormat(image);
    whole.saveRtfFile(fileName);
}

// Pages of a PDF file, by its page objects.
int pdfPages(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    return int(QString::fromLatin1(file.readAll()).count(page));
}

// LibreOffice converting the same report, saved once as RTF, to PDF: one
// run of soffice per iteration on a profile that was started once before.
void LibreOfficeToPdf(benchmark::State &state)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        state.SkipWithError("soffice is not installed");
        return;
    }
    OpenReport &report = openReport();
    if (!report.problem.isEmpty()) {
        state.SkipWithError(qPrintable(report.problem));
        return;
    }
    QTemporaryDir dir;
    const QString rtf = outputDir(dir).filePath(QStringLiteral("report.rtf"));
    const QString outDir = outputDir(dir).filePath(QStringLiteral("out"));
    saveOneRtf(report, rtf);
    const QStringList arguments = {
        QStringLiteral("-env:UserInstallation=")
            + QUrl::fromLocalFile(dir.filePath(QStringLiteral("lo"))).toString(),
        QStringLiteral("--headless"),
        QStringLiteral("--convert-to"),
        QStringLiteral("pdf"),
        QStringLiteral("--outdir"),
        outDir,
        rtf,
    };
    auto convert = [&] {
        QProcess process;
        process.start(soffice, arguments);
        return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    };
    // The first run makes the profile.
    if (!convert()) {
        state.SkipWithError("soffice failed");
        return;
    }
    const QString pdf = outDir + QLatin1String("/report.pdf");
    QElapsedTimer timer;
    qint64 elapsed = 0;
    for (auto _ : state) {
        QFile::remove(pdf);
        timer.start();
        if (!convert()) {
            state.SkipWithError("soffice failed");
            return;
        }
        elapsed += timer.nsecsElapsed();
    }
    state.counters["pages"] = pdfPages(pdf);
    state.counters["bytes"] = double(QFileInfo(pdf).size());
    state.counters["rtf_bytes"] = double(QFileInfo(rtf).size());
    if (ownSeconds > 0)
        state.counters["x_ReportToPdf"] = double(elapsed) / 1e9 / double(state.iterations()) / ownSeconds;
}
BENCHMARK(LibreOfficeToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    useTemporaryHome(home);
    QGuiApplication app(argc, argv);
    // Messages of the build go to standard error, questions get their
    // closing answer.
    MessageService::setPresenter(
        [](QObject *, MessageService::Kind, const QString &text, MessageService::Buttons buttons) {
            std::cerr << "message: " << text.toStdString() << '\n';
            return MessageService::closeAnswer(buttons);
        });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theReport.reset();
    return 0;
}
