// Backup and restore of a data root of about 1 GB beside the tools a user
// would otherwise take: `cp -r`, Info-ZIP's zip and unzip.
//
// The data root is generated once and kept (CPI_BENCH_ARCHIVE_DATA, or
// bench-data/archive in the build folder): 100 report folders of 30
// photographs each, JPEG files of random noise of about 350 KB, and the
// report, prepared comment and inspector tables, about 15 MB of
// table-like records that compress as tables do.  Each case reads from a
// warm cache, writes into an empty place and ends with sync(), so the
// times include getting the bytes to the disk.  The x_ counters give the
// time of the tool named divided by the case's time: above 1 is faster.

#include "ArchiveGroups.h"
#include "CorvaneError.h"
#include "DatabaseBackup.h"
#include "DatabaseRestore.h"
#include "Folders.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <atomic>
#include <map>
#include <thread>

#include <unistd.h>

namespace {

constexpr int Reports = 100;
constexpr int PicturesPerReport = 30;
// Noise at 800 x 600 and quality 85 gives JPEG files of about 350 KB.
constexpr int PictureWidth = 800;
constexpr int PictureHeight = 600;
constexpr int PictureQuality = 85;
// Bumped when the generated data changes, so an old cache is made anew.
constexpr int DataVersion = 1;
const QString DbCode = QStringLiteral("00001");

QString dataFolder()
{
    const QString set = qEnvironmentVariable("CPI_BENCH_ARCHIVE_DATA");
    return QDir::cleanPath(set.isEmpty() ? QStringLiteral(CPI_BENCH_DATA_DIR) : set) + QLatin1Char('/');
}
QString sourceRoot()
{
    return dataFolder() + QLatin1String("source/");
}
QString workFolder()
{
    return dataFolder() + QLatin1String("work/");
}

Folders foldersAt(const QString &root)
{
    // The setting is followed only when it names an existing folder.
    QDir().mkpath(root);
    Folders::Sources sources;
    sources.executableDir = dataFolder() + QLatin1String("program");
    sources.appDataSetting = root;
    Folders folders = Folders::resolve(sources);
    folders.setInspectorDBCode(DbCode);
    return folders;
}

struct Noise
{
    quint64 state;
    quint64 next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Records as a table holds them: fixed-width text fields, numbers and
// dates, blank padded, with some variety between records.
QByteArray tableBytes(qsizetype size, quint64 seed)
{
    static const char *const words[] = {"roof",   "gutter",  "flashing", "chimney", "soffit", "fascia",
                                        "porch",  "siding",  "window",   "door",    "attic",  "furnace",
                                        "outlet", "breaker", "water",    "heater",  "slab",   "crack"};
    Noise noise {seed * 2654435761u + 1};
    QByteArray out;
    out.reserve(size + 512);
    int record = 0;
    while (out.size() < size) {
        QByteArray r = QByteArray::number(++record).rightJustified(8, ' ');
        r += QByteArray("R") + QByteArray::number(100000 + record) + "  ";
        r += "2026" + QByteArray::number(101 + noise.next() % 1130).rightJustified(4, '0');
        for (int field = 0; field < 12; ++field) {
            QByteArray text = words[noise.next() % std::size(words)];
            text += ' ';
            text += words[noise.next() % std::size(words)];
            r += text.leftJustified(20 + field % 4 * 10, ' ');
        }
        r += QByteArray::number(double(noise.next() % 100000) / 100.0, 'f', 2).rightJustified(12, ' ');
        out += r;
    }
    out.resize(size);
    return out;
}

// One photograph of noise, different for every seed.
QByteArray noisePicture(quint64 seed)
{
    QImage image(PictureWidth, PictureHeight, QImage::Format_RGB32);
    Noise noise {seed * 0x9E3779B97F4A7C15ull + 7};
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); x += 2) {
            const quint64 v = noise.next();
            line[x] = 0xff000000u | quint32(v & 0xffffff);
            if (x + 1 < image.width())
                line[x + 1] = 0xff000000u | quint32((v >> 32) & 0xffffff);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(PictureQuality);
    return writer.write(image) ? bytes : QByteArray();
}

// Makes the data root unless a complete one of this version is there.
bool prepareData(QString *error)
{
    const QString marker = dataFolder() + QLatin1String("source.complete");
    QFile done(marker);
    if (done.open(QIODevice::ReadOnly) && done.readAll().trimmed() == QByteArray::number(DataVersion))
        return true;
    done.close();
    QFile::remove(marker);
    QDir(sourceRoot()).removeRecursively();
    if (!QImageWriter::supportedImageFormats().contains("jpg")) {
        *error = QStringLiteral("Qt has no JPEG writer here");
        return false;
    }
    fprintf(stderr, "Generating the data root in %s (once)...\n", qPrintable(sourceRoot()));
    const Folders folders = foldersAt(sourceRoot());
    const QString space = folders.inspectorDatabaseDir();

    // The tables: report tables with their memo files the largest.
    const std::map<QString, qsizetype> tables = {
        {QStringLiteral("DB_PIReports.dbf"), 1800 * 1024},
        {QStringLiteral("DB_PIReports.cdx"), 400 * 1024},
        {QStringLiteral("DB_PIReports.fpt"), 9 * 1024 * 1024},
        {QStringLiteral("DB_WDIReports.dbf"), 200 * 1024},
        {QStringLiteral("DB_WDIReports.cdx"), 60 * 1024},
        {QStringLiteral("DB_WDIReports.fpt"), 300 * 1024},
        {QStringLiteral("DB_Agents.dbf"), 120 * 1024},
        {QStringLiteral("DB_Agents.cdx"), 40 * 1024},
        {QStringLiteral("DB_Agents.fpt"), 20 * 1024},
        {QStringLiteral("DB_Realtors.dbf"), 120 * 1024},
        {QStringLiteral("DB_Realtors.cdx"), 40 * 1024},
        {QStringLiteral("DB_Realtors.fpt"), 20 * 1024},
        {QStringLiteral("DB_InspectionServices.dbf"), 20 * 1024},
        {QStringLiteral("DB_InspectionServices.cdx"), 8 * 1024},
        {QStringLiteral("DB_ServiceHistory.dbf"), 300 * 1024},
        {QStringLiteral("DB_ServiceHistory.cdx"), 100 * 1024},
        {QStringLiteral("DB_PullDowns2.dbf"), 400 * 1024},
        {QStringLiteral("DB_PullDowns2.cdx"), 100 * 1024},
        {QStringLiteral("DB_PreparedFolders.dbf"), 30 * 1024},
        {QStringLiteral("DB_PreparedFolders.cdx"), 10 * 1024},
        {QStringLiteral("DB_PreparedComments.dbf"), 300 * 1024},
        {QStringLiteral("DB_PreparedComments.cdx"), 60 * 1024},
        {QStringLiteral("DB_PreparedComments.fpt"), 1600 * 1024},
    };
    quint64 seed = 1;
    for (const auto &[name, size] : tables) {
        if (!writeFile(space + name, tableBytes(size, seed++))) {
            *error = space + name + QLatin1String(": cannot be written");
            return false;
        }
    }
    for (const char *name : {"DB_Inspectors.dbf", "DB_Inspectors.cdx", "DB_Profiles.dbf", "DB_Profiles.cdx"})
        writeFile(folders.sharedDatabaseDir() + QLatin1String(name), tableBytes(16 * 1024, seed++));
    writeFile(folders.dataRoot() + QLatin1String("InspDct.txt"), "porch\nsoffit\nfascia\n");

    // The photographs, on two threads.
    std::atomic<int> next {0};
    std::atomic<bool> failed {false};
    const auto work = [&] {
        for (int i = next++; i < Reports * PicturesPerReport && !failed; i = next++) {
            const int report = i / PicturesPerReport;
            const QString path = space
                + QStringLiteral("R%1/photo%2.jpg")
                      .arg(report + 1, 6, 10, QLatin1Char('0'))
                      .arg(i % PicturesPerReport + 1, 2, 10, QLatin1Char('0'));
            const QByteArray bytes = noisePicture(quint64(i) + 1);
            if (bytes.isEmpty() || !writeFile(path, bytes))
                failed = true;
        }
    };
    std::thread other(work);
    work();
    other.join();
    if (failed) {
        *error = QStringLiteral("the photographs could not be written below ") + space;
        return false;
    }
    ::sync();
    return done.open(QIODevice::WriteOnly) && done.write(QByteArray::number(DataVersion) + '\n') > 0;
}

struct Tree
{
    qint64 bytes = 0;
    int files = 0;
};

// Reads every file below `folder`, so the cases start from a warm cache.
Tree readAll(const QString &folder)
{
    Tree tree;
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (qint64 n; (n = f.read(buffer.data(), buffer.size())) > 0;)
            tree.bytes += n;
        ++tree.files;
    }
    return tree;
}

Tree &source()
{
    static Tree tree;
    return tree;
}

// The mean time of each case that ran, in seconds.
std::map<std::string, double> &seconds()
{
    static std::map<std::string, double> s;
    return s;
}

QString runTool(const QString &program, const QStringList &arguments, const QString &folder = QString())
{
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, arguments);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QLatin1String(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return QString();
}

// The place a case writes to, emptied (and the disk settled) before each
// run, outside the time taken.
void clear(const QString &path)
{
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
    ::sync();
}

// Runs `step` per iteration (clearing `output` first, untimed), ending with
// sync(); records the mean time and sets the ratio counters against the
// cases named in `against`.
template<typename Step>
void measure(benchmark::State &state, const char *name, const QString &output, Step step,
             std::initializer_list<const char *> against)
{
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clear(output);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const QString error = step();
        ::sync();
        total += double(timer.nsecsElapsed()) / 1e9;
        ++runs;
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    const double mean = total / qMax(runs, 1);
    seconds()[name] = mean;
    state.SetBytesProcessed(source().bytes * state.iterations());
    state.counters["files"] = source().files;
    for (const char *other : against) {
        const auto found = seconds().find(other);
        if (found != seconds().end())
            state.counters[std::string("x_") + other] = found->second / mean;
    }
}

bool haveTool(const char *name)
{
    return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty();
}

const QStringList ZipArguments = {QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-n"),
                                  QStringLiteral(".jpg:.JPG:.jpeg:.JPEG")};

QString zipArchive()
{
    return workFolder() + QLatin1String("zip.zip");
}
QString ourArchive()
{
    return workFolder() + QLatin1String("backup.zip");
}

QString makeOurArchive()
{
    try {
        DatabaseBackup(foldersAt(sourceRoot())).write(ourArchive(), ArchiveGroups::all());
    } catch (const CorvaneError &e) {
        return e.fullMessage();
    }
    return QString();
}

void Copy(benchmark::State &state)
{
    const QString target = workFolder() + QLatin1String("copy");
    measure(state, "cp", target,
            [&] {
                return runTool(QStringLiteral("cp"),
                               {QStringLiteral("-r"), QDir::cleanPath(sourceRoot()), target});
            },
            {});
    clear(target);
}
BENCHMARK(Copy)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

void Zip(benchmark::State &state)
{
    if (!haveTool("zip")) {
        state.SkipWithError("zip is not installed");
        return;
    }
    measure(state, "zip", zipArchive(),
            [&] {
                return runTool(QStringLiteral("zip"),
                               ZipArguments + QStringList {zipArchive(), QStringLiteral(".")}, sourceRoot());
            },
            {"cp"});
}
BENCHMARK(Zip)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

void Unzip(benchmark::State &state)
{
    if (!haveTool("unzip") || !haveTool("zip")) {
        state.SkipWithError("zip or unzip is not installed");
        return;
    }
    if (!QFileInfo::exists(zipArchive()))
        runTool(QStringLiteral("zip"), ZipArguments + QStringList {zipArchive(), QStringLiteral(".")},
                sourceRoot());
    readAll(zipArchive());
    const QString target = workFolder() + QLatin1String("unzip");
    measure(state, "unzip", target,
            [&] {
                return runTool(
                    QStringLiteral("unzip"),
                    {QStringLiteral("-q"), QStringLiteral("-o"), zipArchive(), QStringLiteral("-d"), target});
            },
            {"cp"});
    clear(target);
}
BENCHMARK(Unzip)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

// Every group, as Backup Database writes it.
void Backup(benchmark::State &state)
{
    measure(state, "backup", ourArchive(), makeOurArchive, {"cp", "zip"});
}
BENCHMARK(Backup)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

// Every group of our archive into an empty data root, as Restore Database
// does it: checked, staged, flushed, journalled, renamed.
void Restore(benchmark::State &state)
{
    if (!QFileInfo::exists(ourArchive())) {
        const QString error = makeOurArchive();
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    readAll(ourArchive());
    const QString target = workFolder() + QLatin1String("restore/");
    measure(state, "restore", target,
            [&] {
                QDir().mkpath(target);
                DatabaseRestore restore(foldersAt(target));
                if (restore.run(ourArchive(), target, DatabaseRestore::OverwriteAlways, ArchiveGroups::all(),
                                false)
                    != DatabaseRestore::Restored)
                    return restore.errorText();
                return QString();
            },
            {"cp", "unzip"});
    clear(target);
}
BENCHMARK(Restore)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QString error;
    if (!prepareData(&error)) {
        fprintf(stderr, "bench_archive: %s\n", qPrintable(error));
        return 1;
    }
    QDir().mkpath(workFolder());
    source() = readAll(sourceRoot());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
