/*
 * Exercises ZipArchive on archives it writes itself and on archives built byte by byte with
 * rawZip: creating, appending, listing, reading and extracting entries; committing through a
 * temporary file with progress and cancel; reading files as they are archived; refusing unsafe
 * names and hostile archives; and recognising spanned sets. Most tests work in a QTemporaryDir of
 * their own, write inputs with writeFile, and compare results with readFile and filesIn. Failures
 * are expected as CorvaneError, and its fullMessage is checked for the archive path, the entry
 * name or a reason.
 */
#include "ZipArchive.h"
#include "CorvaneError.h"
#include "RawZip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Creates the parent folders first, so nested source paths such as "src/a.dbf" can be written in
// one call.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Gives an empty array when the file cannot be opened, so an absent file compares unequal to any
// non-empty expectation.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Entries added by Create and then by Append are listed in the order they were added, across both
// commits.
TEST(ZipArchive, CreateAppendListAndExtract)
{
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("set.zip"));
    writeFile(dir.filePath(QStringLiteral("src/a.dbf")), QByteArray(5000, 'a'));
    {
        ZipArchive zip(zipPath, ZipArchive::Create);
        // The entry name keeps its backslashes inside the archive; extraction maps them to
        // folders, as the a.dbf check below shows.
        zip.addFile(dir.filePath(QStringLiteral("src/a.dbf")), QStringLiteral("Database\\00001\\a.dbf"));
        zip.addData("hello", QStringLiteral("notes.txt"));
        zip.commit();
    }
    {
        ZipArchive zip(zipPath, ZipArchive::Append);
        zip.addData("more", QStringLiteral("later.txt"));
        zip.commit();
    }
    ZipArchive zip(zipPath, ZipArchive::ReadOnly);
    EXPECT_EQ(zip.entryNames(),
              QStringList({QStringLiteral("Database\\00001\\a.dbf"), QStringLiteral("notes.txt"),
                           QStringLiteral("later.txt")}));
    EXPECT_EQ(zip.readEntry(QStringLiteral("later.txt")), QByteArray("more"));

    const QString out = dir.filePath(QStringLiteral("out"));
    // extractAll gives a list of three, one for each entry.
    EXPECT_EQ(zip.extractAll(out, ZipArchive::OverwriteExisting).size(), 3);
    EXPECT_EQ(readFile(out + QLatin1String("/Database/00001/a.dbf")), QByteArray(5000, 'a'));

    // Kept files stay as they are.
    writeFile(out + QLatin1String("/notes.txt"), "mine");
    // With KeepExisting, an entry whose target already exists gives false and the file on disk is
    // left as it was.
    EXPECT_FALSE(zip.extractEntry(QStringLiteral("notes.txt"), out, ZipArchive::KeepExisting));
    EXPECT_EQ(readFile(out + QLatin1String("/notes.txt")), QByteArray("mine"));
}

// A discarded or failed write leaves the earlier archive untouched.
TEST(ZipArchive, DiscardKeepsTheOldArchive)
{
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("set.zip"));
    {
        ZipArchive zip(zipPath, ZipArchive::Create);
        zip.addData("one", QStringLiteral("one.txt"));
        zip.commit();
    }
    const QByteArray before = readFile(zipPath);
    {
        ZipArchive zip(zipPath, ZipArchive::Create);
        zip.addData("two", QStringLiteral("two.txt"));
        // Discarding the second Create leaves the file from the first commit byte for byte.
        zip.discard();
    }
    EXPECT_EQ(readFile(zipPath), before);
}

// Each parameter is an entry name that safeTargetPath must refuse by giving an empty path.
class UnsafeNames : public ::testing::TestWithParam<const char *>
{
};

// Names that would escape the target folder are refused, never written.
TEST_P(UnsafeNames, AreNotExtracted)
{
    EXPECT_TRUE(
        ZipArchive::safeTargetPath(QLatin1String(GetParam()), QStringLiteral("/tmp/target")).isEmpty());
}

// Besides parent, absolute and drive-qualified names, the empty name and any name with a "."
// component are refused as well.
INSTANTIATE_TEST_SUITE_P(, UnsafeNames,
                         ::testing::Values("../evil.txt", "a/../../evil.txt", "..\\evil.txt", "/etc/passwd",
                                           "\\evil.txt", "C:\\evil.txt", "c:evil.txt", "", "./", "a/./b"));

// Backslashes become folder separators below the target, and ".." counts only as a whole
// component, so "a..b" is allowed.
TEST(ZipArchive, SafeNamesLandBelowTheTarget)
{
    EXPECT_EQ(ZipArchive::safeTargetPath(QStringLiteral("Database\\00001\\x.dbf"), QStringLiteral("/tmp/t")),
              QStringLiteral("/tmp/t/Database/00001/x.dbf"));
    EXPECT_EQ(ZipArchive::safeTargetPath(QStringLiteral("a..b/c"), QStringLiteral("/tmp/t")),
              QStringLiteral("/tmp/t/a..b/c"));
}

TEST(ZipArchive, DamagedArchivesThrowNamingTheFile)
{
    QTemporaryDir dir;
    const QString notZip = dir.filePath(QStringLiteral("junk.zip"));
    writeFile(notZip, QByteArray(200, 'x'));
    try {
        // A file of 200 'x' bytes is no archive: the constructor throws a FormatError whose
        // message names the file.
        ZipArchive zip(notZip, ZipArchive::ReadOnly);
        FAIL() << "opened a file that is no archive";
    } catch (const CorvaneError &e) {
        EXPECT_EQ(e.kind(), CorvaneError::FormatError);
        EXPECT_TRUE(e.fullMessage().contains(QStringLiteral("junk.zip")));
    }

    // Flip a byte of the compressed data: the checksum must catch it.
    const QString zipPath = dir.filePath(QStringLiteral("set.zip"));
    {
        ZipArchive zip(zipPath, ZipArchive::Create);
        // The last argument 0 leaves the data uncompressed, so "tail of the text" appears in the
        // archive bytes as it is and indexOf can find it.
        zip.addData(QByteArray(4000, 'q') + QByteArray("tail of the text"), QStringLiteral("big.txt"), 0);
        zip.commit();
    }
    QByteArray bytes = readFile(zipPath);
    const qsizetype at = bytes.indexOf("tail of");
    ASSERT_GT(at, 0);
    bytes[at] = 'X';
    writeFile(zipPath, bytes);
    ZipArchive zip(zipPath, ZipArchive::ReadOnly);
    EXPECT_THROW(zip.readEntry(QStringLiteral("big.txt")), CorvaneError);
    EXPECT_THROW(zip.extractEntry(QStringLiteral("big.txt"), dir.filePath(QStringLiteral("out")),
                                  ZipArchive::OverwriteExisting),
                 CorvaneError);
    // A failed extraction leaves no output file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out/big.txt"))));
    // Opening an archive that does not exist also throws.
    EXPECT_THROW(ZipArchive(dir.filePath(QStringLiteral("missing.zip")), ZipArchive::ReadOnly), CorvaneError);
}

namespace {

// The files of a folder, by name, excluding nothing.
QStringList filesIn(const QString &folder)
{
    // Hidden files are included, so a leftover temporary file would be seen whatever its name.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// The archive is written through our buffer into a temporary file that is
// renamed when complete: progress reaches the end, no temporary file is
// left, and an archive left without entries is still a ZIP file.
TEST(ZipArchive, CommitWritesThroughATemporaryFileWithProgress)
{
    // 40 entries of 70000 bytes give progress several points to report; the values must never fall
    // and must end at exactly 1.0.
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("set.zip"));
    QList<double> seen;
    {
        ZipArchive zip(zipPath, ZipArchive::Create);
        zip.setProgressHandler([&seen](double f) { seen.append(f); });
        for (int i = 0; i < 40; ++i)
            zip.addData(QByteArray(70000, char('a' + i % 26)), QStringLiteral("f%1.txt").arg(i));
        zip.commit();
    }
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ(seen.last(), 1.0);
    // Only set.zip is left in the folder, so the temporary file was renamed into place.
    EXPECT_EQ(filesIn(dir.path()), QStringList {QStringLiteral("set.zip")});
    // Entry 39 is filled with 'a' + 39 % 26, which is 'n'.
    EXPECT_EQ(ZipArchive(zipPath, ZipArchive::ReadOnly).readEntry(QStringLiteral("f39.txt")),
              QByteArray(70000, 'n'));

    const QString emptyPath = dir.filePath(QStringLiteral("empty.zip"));
    // Committing with no entries still gives a file that opens as an archive, with an empty entry
    // list.
    ZipArchive(emptyPath, ZipArchive::Create).commit();
    EXPECT_TRUE(ZipArchive(emptyPath, ZipArchive::ReadOnly).entries().isEmpty());
}

TEST(ZipArchive, CancelledCommitKeepsTheOldArchiveAndNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("set.zip"));
    {
        ZipArchive zip(zipPath, ZipArchive::Create);
        zip.addData("one", QStringLiteral("one.txt"));
        zip.commit();
    }
    const QByteArray before = readFile(zipPath);
    // Create over an existing archive must not touch it until the commit succeeds.
    ZipArchive zip(zipPath, ZipArchive::Create);
    for (int i = 0; i < 20; ++i)
        zip.addData(QByteArray(100000, 'x'), QStringLiteral("f%1.txt").arg(i));
    int calls = 0;
    // The check answers true from its fourth call onward, so the commit is cancelled partway
    // through the 20 entries.
    zip.setCancelCheck([&calls] { return ++calls > 3; });
    try {
        zip.commit();
        FAIL() << "the cancel was not seen";
    } catch (const CorvaneError &e) {
        EXPECT_EQ(e.kind(), CorvaneError::UsageError);
        EXPECT_EQ(e.message(), ZipArchive::CancelledMessage);
    }
    // The cancelled commit throws a UsageError carrying CancelledMessage, leaves the old bytes in
    // place and leaves no other file in the folder.
    EXPECT_EQ(readFile(zipPath), before);
    EXPECT_EQ(filesIn(dir.path()), QStringList {QStringLiteral("set.zip")});
}

// Files are read while the archive is written, partly ahead on a thread of
// their own: small and large files, one added twice (the second replaces
// the first), the files cancelled mid-way, and a file that changed or
// went after it was added, which fails the write naming it and keeps the
// old archive.
TEST(ZipArchive, FilesAreReadAsTheyAreWritten)
{
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("files.zip"));
    const QString source = dir.filePath(QStringLiteral("source/"));
    QList<QByteArray> contents;
    for (int i = 0; i < 60; ++i) {
        // File 7 is 9 MiB and every other file is 300 KiB plus its index; the 'x' at position i
        // makes each file's content different from the others.
        QByteArray bytes(i == 7 ? 9 * 1024 * 1024 : 300 * 1024 + i, char('a' + i % 26));
        bytes[i] = 'x';
        if (i == 8) {
            // Deflated in pieces: text whose repeats reach across them.
            bytes.clear();
            // The fixed seed makes the same text every run, a little over 3 MiB built from the
            // words below.
            quint32 state = 12345;
            const char *words[] = {"roof ", "flashing ", "gutter ", "joist ", "outlet ", "breaker ", "\r\n"};
            while (bytes.size() < 3 * 1024 * 1024 + 17) {
                state = state * 1103515245u + 12345u;
                bytes += words[(state >> 16) % 7];
            }
        }
        contents.append(bytes);
        writeFile(source + QString::number(i), bytes);
    }
    const auto addAll = [&](ZipArchive &zip) {
        for (int i = 0; i < contents.size(); ++i)
            zip.addFile(source + QString::number(i), QStringLiteral("f%1").arg(i), i % 2 ? 0 : 6);
    };
    {
        ZipArchive zip(zipPath, ZipArchive::Create);
        addAll(zip);
        // Source file 3 is added again under the name "f2"; the entry count stays at 60 and
        // reading "f2" gives file 3's bytes.
        zip.addFile(source + QString::number(3), QStringLiteral("f2"), 0);
        zip.commit();
    }
    {
        ZipArchive zip(zipPath, ZipArchive::ReadOnly);
        EXPECT_EQ(zip.entries().size(), contents.size());
        for (int i = 0; i < contents.size(); ++i)
            EXPECT_EQ(zip.readEntry(QStringLiteral("f%1").arg(i)), contents[i == 2 ? 3 : i]) << i;
        for (const ZipArchive::Entry &e : zip.entries()) {
            if (e.name == QLatin1String("f8")) {
                // File 8 is compressed with level 6, so its compressed size must be under a
                // quarter of its real size.
                EXPECT_LT(e.compressedSize * 4, e.size); // deflated, not stored
            }
        }
    }
    // When an unzip program is installed, its test mode must accept the archive; without one this
    // check is skipped.
    if (!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), zipPath});
        ASSERT_TRUE(unzip.waitForFinished(60000));
        EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();
    }
    const QByteArray before = readFile(zipPath);

    {
        ZipArchive zip(zipPath, ZipArchive::Create);
        addAll(zip);
        double reached = 0;
        zip.setProgressHandler([&reached](double f) { reached = f; });
        // The cancel check is true once progress has passed 0.3, so this commit must stop partway
        // and leave the earlier archive as it was.
        zip.setCancelCheck([&reached] { return reached > 0.3; });
        try {
            zip.commit();
            ADD_FAILURE() << "the cancel was not seen";
        } catch (const CorvaneError &e) {
            EXPECT_EQ(e.message(), ZipArchive::CancelledMessage);
        }
    }
    EXPECT_EQ(readFile(zipPath), before);

    // Each change is applied to one source file after it was added but before the commit; the
    // commit must then fail with a message naming the file and containing the reason text.
    struct Change
    {
        const char *label;
        std::function<void(const QString &path)> change;
        const char *reason;
    } changes[] = {
        {"grown",
         [](const QString &path) {
             QFile f(path);
             f.open(QIODevice::Append);
             f.write("more");
         },
         "changed while it was being archived"},
        {"removed", [](const QString &path) { QFile::remove(path); }, "No such file"},
    };
    for (const Change &c : changes) {
        // File 40 is an ordinary 300 KiB file, 7 is the 9 MiB file and 8 is the deflated text, so
        // each size and kind of file is tried.
        for (const int which : {40, 7, 8}) {
            ZipArchive zip(zipPath, ZipArchive::Create);
            addAll(zip);
            const QString path = source + QString::number(which);
            c.change(path);
            try {
                zip.commit();
                ADD_FAILURE() << c.label << " " << which << ": written";
            } catch (const CorvaneError &e) {
                EXPECT_TRUE(e.fullMessage().contains(QDir::toNativeSeparators(path)))
                    << qPrintable(e.fullMessage());
                EXPECT_TRUE(e.fullMessage().contains(QLatin1String(c.reason))) << qPrintable(e.fullMessage());
            }
            EXPECT_EQ(readFile(zipPath), before) << c.label << " " << which;
            EXPECT_EQ(filesIn(dir.path()), QStringList {QStringLiteral("files.zip")});
            // The file's original content is written back so the next case starts from the same
            // sources.
            writeFile(path, contents[which]);
        }
    }
}

// label names the test case; named is a string the error message must contain; refusedByCheck says
// checkForExtraction itself must throw.
struct HostileCase
{
    const char *label;
    QList<RawEntry> entries;
    const char *named; // the message names this entry
    bool refusedByCheck; // before anything is extracted
};

class HostileArchives : public ::testing::TestWithParam<HostileCase>
{
};

// Each archive is refused with a message naming the archive and the entry,
// and nothing is written outside the target folder; the check of the
// central directory refuses before anything is written at all.
TEST_P(HostileArchives, AreRefusedNamingTheEntry)
{
    const HostileCase &c = GetParam();
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("hostile.zip"));
    writeFile(zipPath, rawZip(c.entries));
    // The target lies two levels down, so a name escaping by one level would land in "target" and
    // one escaping by two in the temporary folder, and the checks below look in both.
    const QString target = dir.filePath(QStringLiteral("target/inner"));
    QDir().mkpath(target);
    QString message;
    bool checked = false;
    try {
        ZipArchive zip(zipPath, ZipArchive::ReadOnly);
        zip.checkForExtraction(target);
        checked = true;
        QList<ZipArchive::Extraction> all;
        for (const QString &name : zip.entryNames())
            all.append({name, ZipArchive::safeTargetPath(name, target)});
        zip.extractEntries(all);
        FAIL() << c.label << ": extracted";
    } catch (const CorvaneError &e) {
        message = e.fullMessage();
    }
    EXPECT_TRUE(message.contains(QStringLiteral("hostile.zip"))) << qPrintable(message);
    EXPECT_TRUE(message.contains(QLatin1String(c.named))) << qPrintable(message);
    // checked is true only when checkForExtraction let the archive through, which must hold
    // exactly for the cases found during extraction.
    EXPECT_EQ(checked, !c.refusedByCheck) << qPrintable(message);
    // Only the archive and the (empty, or partly written) target exist.
    EXPECT_EQ(filesIn(dir.path()), QStringList {QStringLiteral("hostile.zip")});
    EXPECT_TRUE(filesIn(dir.filePath(QStringLiteral("target"))).isEmpty());
    if (c.refusedByCheck) {
        EXPECT_TRUE(QDir(target).isEmpty());
    }
}

// An entry with the given name and, by default, the four bytes "data", stored with its real size
// and checksum.
RawEntry plain(const char *name, const QByteArray &data = "data")
{
    RawEntry e;
    e.name = name;
    e.data = data;
    return e;
}

RawEntry symlinkEntry(const char *name, const QByteArray &pointsTo)
{
    // Host 3 with these external attributes marks the entry as a symbolic link, and its data is
    // the path it points to.
    RawEntry e = plain(name, pointsTo);
    e.host = 3;
    e.externalAttributes = 0120777u << 16;
    return e;
}

RawEntry inflatingPastItsSize()
{
    // 100000 bytes are deflated but declared as 1000, so inflating runs past the declared size.
    RawEntry e = plain("Database\\big.dbf", QByteArray(100000, 'z'));
    e.deflated = rawDeflate(e.data);
    e.declaredSize = 1000;
    return e;
}

// Only the declared size is false; with 1 << 40, the size is over 0xFFFFFFFF, so rawZip writes it
// as a zip64 extra field.
RawEntry declaring(qint64 size)
{
    RawEntry e = plain("huge.jpg", "small");
    e.declaredSize = size;
    return e;
}

RawEntry badChecksum()
{
    RawEntry e = plain("bad.txt", QByteArray(3000, 'c'));
    e.wrongChecksum = true;
    return e;
}

// The first two kinds are refused by the check of the central directory; the inflating entry and
// the bad checksum are found only while extracting; for the declared terabyte the message must
// contain "need" rather than the entry name.
INSTANTIATE_TEST_SUITE_P(
    , HostileArchives,
    ::testing::Values(
        HostileCase {"parent", {plain("ok.txt"), plain("../x")}, "../x", true},
        HostileCase {"parent, backslash", {plain("..\\x")}, "..\\x", true},
        HostileCase {"absolute", {plain("/etc/x")}, "/etc/x", true},
        HostileCase {"drive", {plain("C:\\x")}, "C:\\x", true},
        HostileCase {
            "symlink, then a file through it", {symlinkEntry("link", ".."), plain("link/x")}, "link", true},
        HostileCase {"same file by case and separator",
                     {plain("Database\\00001\\DB_PIReports.dbf"), plain("database/00001/db_pireports.DBF")},
                     "database/00001/db_pireports.DBF",
                     true},
        HostileCase {"inflating past its size", {inflatingPastItsSize()}, "Database\\big.dbf", false},
        HostileCase {"1 TB declared", {declaring(1LL << 40)}, "need", true},
        HostileCase {"bad checksum", {plain("ok.txt"), badChecksum()}, "bad.txt", false}),
    [](const ::testing::TestParamInfo<HostileCase> &param) {
        // Every character that is not a letter or a digit becomes '_', so "parent, backslash"
        // gives "parent__backslash".
        QString name = QString::fromLatin1(param.param.label);
        for (QChar &c : name) {
            if (!c.isLetterOrNumber())
                c = QLatin1Char('_');
        }
        return name.toStdString();
    });

// badEntry is the index of the entry written with a wrong checksum; cancelHalfWay asks for a
// cancel once progress reaches 0.5.
struct LargeExtraction
{
    const char *label;
    int badEntry; // -1: none
    bool cancelHalfWay;
};

class LargeExtractions : public ::testing::TestWithParam<LargeExtraction>
{
};

// Enough to extract that two threads share the entries (they alternate):
// every file lands byte-equal with progress rising to the end; a damaged
// entry in either thread's share, or a cancel, stops the whole run naming
// it, and no temporary file is left.
TEST_P(LargeExtractions, ShareTheEntriesBetweenTwoThreads)
{
    const LargeExtraction &c = GetParam();
    QTemporaryDir dir;
    QList<RawEntry> entries;
    // 24 entries of 256 KiB each, each filled with its own letter and with an 'x' at its own
    // index, so no two files are alike.
    for (int i = 0; i < 24; ++i) {
        RawEntry e;
        e.name = "pics\\" + QByteArray::number(i) + ".jpg";
        e.data = QByteArray(256 * 1024, char('a' + i));
        e.data[i] = 'x';
        e.wrongChecksum = i == c.badEntry;
        entries.append(e);
    }
    const QString zipPath = dir.filePath(QStringLiteral("large.zip"));
    writeFile(zipPath, rawZip(entries));
    const QString target = dir.filePath(QStringLiteral("target"));
    QList<double> progress;
    QString message;
    try {
        ZipArchive zip(zipPath, ZipArchive::ReadOnly);
        zip.setProgressHandler([&progress](double f) { progress.append(f); });
        // The cancel check reads the last progress value the handler stored, so it is true only
        // from 0.5 onward and only in the cancelling case.
        zip.setCancelCheck([&] { return c.cancelHalfWay && !progress.isEmpty() && progress.last() >= 0.5; });
        QList<ZipArchive::Extraction> all;
        for (const QString &name : zip.entryNames())
            all.append({name, ZipArchive::safeTargetPath(name, target)});
        zip.extractEntries(all);
    } catch (const CorvaneError &e) {
        message = e.fullMessage();
    }
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    if (c.badEntry < 0 && !c.cancelHalfWay) {
        EXPECT_TRUE(message.isEmpty()) << qPrintable(message);
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.last(), 1.0);
        // Backslashes in the entry names become folders below the target, so "pics\\3.jpg" is read
        // back from target/pics/3.jpg.
        for (const RawEntry &e : entries)
            EXPECT_EQ(readFile(target + QLatin1Char('/') + QString::fromLatin1(e.name).replace(u'\\', u'/')),
                      e.data)
                << e.name.constData();
    } else if (c.cancelHalfWay) {
        // A cancel gives exactly the archive path, a colon and CancelledMessage.
        EXPECT_EQ(message, QStringLiteral("%1: %2").arg(zipPath, ZipArchive::CancelledMessage));
    } else {
        EXPECT_TRUE(message.contains(QString::fromLatin1(entries[c.badEntry].name))) << qPrintable(message);
    }
    // No ".part" file may be left in the target, whether the run succeeded, failed or was
    // cancelled.
    const QStringList left = QDir(target + QLatin1String("/pics")).entryList({QStringLiteral("*.part")});
    EXPECT_TRUE(left.isEmpty()) << qPrintable(left.join(u' '));
}

INSTANTIATE_TEST_SUITE_P(, LargeExtractions,
                         ::testing::Values(LargeExtraction {"AllGood", -1, false},
                                           LargeExtraction {"DamagedInTheFirstThreadsShare", 20, false},
                                           LargeExtraction {"DamagedInTheSecondThreadsShare", 3, false},
                                           LargeExtraction {"Cancelled", -1, true}),
                         [](const ::testing::TestParamInfo<LargeExtraction> &param) {
                             return std::string(param.param.label);
                         });

TEST(ZipArchive, TruncatedArchiveIsRefusedAtOpen)
{
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("cut.zip"));
    const QByteArray whole = rawZip({plain("a.txt", QByteArray(5000, 'a')), plain("b.txt", "b")});
    // Half the bytes are kept, so the end of the archive is missing and opening it must throw.
    writeFile(zipPath, whole.left(whole.size() / 2));
    EXPECT_THROW(ZipArchive(zipPath, ZipArchive::ReadOnly), CorvaneError);
}

TEST(ZipArchive, SpannedSetsAreRecognised)
{
    QTemporaryDir dir;
    const QString single = dir.filePath(QStringLiteral("single.zip"));
    writeFile(single, rawZip({plain("a.txt")}));
    EXPECT_FALSE(ZipArchive::isSpannedSet(single));
    // The first part of a split set begins with the spanning marker.
    const QString first = dir.filePath(QStringLiteral("first.zip"));
    writeFile(first, QByteArray("PK\x07\x08", 4) + rawZip({plain("a.txt")}));
    EXPECT_TRUE(ZipArchive::isSpannedSet(first));
    // The last part's end record names disk 2.
    QByteArray last = rawZip({plain("a.txt")});
    // rawZip writes no archive comment, so its end record is the last 22 bytes, and byte 4 is the
    // first field after the 4-byte signature.
    last[last.size() - 22 + 4] = 2;
    const QString lastPath = dir.filePath(QStringLiteral("last.zip"));
    writeFile(lastPath, last);
    EXPECT_TRUE(ZipArchive::isSpannedSet(lastPath));
}
