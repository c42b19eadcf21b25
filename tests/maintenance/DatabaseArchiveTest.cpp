// Backup and restore on a data root made by a first start: which entries
// each choice of groups takes, that the archive is a standard ZIP file,
// the staged restore and its refusals, cancel, and the journal a killed
// restore leaves.

#include "ArchiveFixture.h"
#include "ArchiveJob.h"
#include "DatabaseBackup.h"
#include "DatabaseRestore.h"
#include "RawZip.h"
#include "RestoreJournal.h"
#include "RestoreRecovery.h"
#include "ScriptedResponder.h"
#include "ZipArchive.h"

#include <QProcess>
#include <QSet>
#include <QStandardPaths>

namespace {

// Lower-cases each name and sorts the list, so two entry lists compare equal whatever the case or
// order of their names; duplicates are kept.
QStringList lowerNames(const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        out.append(n.toLower());
    out.sort();
    return out;
}

// Builds a QStringList from C string literals read as Latin-1; the fixed name lists below are
// built with it at static initialisation.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *n : list)
        out.append(QLatin1String(n));
    return out;
}

// The groups' files of the fixture, as entry names in lower case, "S" for
// the database space.
const QStringList ReportTables = names(
    {"db_pireports.dbf", "db_pireports.cdx", "db_pireports.fpt", "db_wdireports.dbf", "db_wdireports.cdx",
     "db_wdireports.fpt", "db_agents.dbf", "db_agents.cdx", "db_agents.fpt", "db_realtors.dbf",
     "db_realtors.cdx", "db_realtors.fpt", "db_inspectionservices.dbf", "db_inspectionservices.cdx",
     "db_servicehistory.dbf", "db_servicehistory.cdx", "db_pulldowns2.dbf", "db_pulldowns2.cdx"});
// Like ReportTables, these are bare table names; the test adds the space folder to both lists
// whole instead of relying on a leading "S".
const QStringList PreparedTables =
    names({"db_preparedfolders.dbf", "db_preparedfolders.cdx", "db_preparedcomments.dbf",
           "db_preparedcomments.cdx", "db_preparedcomments.fpt"});
// Inspector tables sit in the database folder outside any space, so their names are written out in
// full and pass through the test unchanged.
const QStringList InspectorTables = names({"database\\db_inspectors.dbf", "database\\db_inspectors.cdx",
                                           "database\\db_profiles.dbf", "database\\db_profiles.cdx"});
// Only the names that begin with a capital "S" lie in the space; "other\\pic.jpeg" and
// "other\\plan.emf" stay relative to the data root.
const QStringList Images =
    names({"S100\\kitchen.jpg", "S100\\roof.bmp", "Spreparedcomments_images\\roof1.jpg", "other\\pic.jpeg",
           "other\\plan.emf"});
// The prepared-comments image folder, including a file that is not a picture; the all-groups case
// lists Images instead, which has roof1.jpg but not notes.txt.
const QStringList PreparedImageFolder =
    names({"Spreparedcomments_images\\roof1.jpg", "Spreparedcomments_images\\notes.txt"});
// The cases expect this file of the space with the report database group and with the
// prepared-comments group, but not with the dictionary or inspectors alone.
const QStringList SetAside = names({"Sdb_agents.pck"});
// "spell\\..." begins with a lower-case "s", so the case-sensitive startsWith check in the test
// leaves these names as written instead of moving them into the space.
const QStringList Dictionary = names({"inspdct.txt", "spell\\user.adu", "spell\\user.adl"});

// One row of the backup table: the test-name suffix, the groups given to write(), and pointers to
// the name lists whose union is expected; the test tells the lists apart by address, so parts must
// point at the lists above.
struct GroupCase
{
    const char *label;
    ArchiveGroups groups;
    std::vector<const QStringList *> parts;
};

class BackupEntries : public ArchiveTest, public ::testing::WithParamInterface<GroupCase>
{
};

// Each choice of groups archives exactly its files, never the scratch
// folder or a linked folder, under names relative to the data root.
TEST_P(BackupEntries, AreTheGroupsFiles)
{
    // The space's folder prefix, e.g. "database\\00001\\" for space 00001, which turns
    // "S100\\kitchen.jpg" into "database\\00001\\100\\kitchen.jpg".
    const QString s = QLatin1String("database\\") + space + QLatin1Char('\\');
    QStringList expected;
    for (const QStringList *part : GetParam().parts) {
        for (QString name : *part) {
            // This compares addresses, not contents: only the two table lists get the prefix in
            // front of every name; other names trade a leading "S" for it, and the rest stay as
            // written.
            if (part == &ReportTables || part == &PreparedTables)
                name = s + name;
            else if (name.startsWith(QLatin1Char('S')))
                name = s + name.mid(1);
            expected.append(name.toLower());
        }
    }
    // A name that two parts list is expected once; sorting matches what lowerNames does to the
    // archive's names.
    expected.removeDuplicates();
    expected.sort();
    const QString archive = m_dir.filePath(QStringLiteral("docs/backup.zip"));
    QDir().mkpath(QFileInfo(archive).path());
    DatabaseBackup backup(folders());
    // write() returns the number of entries written, so it must equal the expected count; the
    // "None" case expects 0 and an archive with no entries.
    EXPECT_EQ(backup.write(archive, GetParam().groups), expected.size());
    EXPECT_EQ(lowerNames(ZipArchive(archive, ZipArchive::ReadOnly).entryNames()), expected);
}

// The empty first argument gives the instantiation no prefix, and the lambda names each generated
// test after its label, so a failure shows which choice of groups broke.
INSTANTIATE_TEST_SUITE_P(
    , BackupEntries,
    ::testing::Values(
        GroupCase {"all",
                   ArchiveGroups::all(),
                   {&ReportTables, &Images, &PreparedTables, &SetAside, &Dictionary, &InspectorTables}},
        GroupCase {"ReportDatabase", {true, false, false, false}, {&ReportTables, &Images, &SetAside}},
        GroupCase {"PreparedCommentsAlone",
                   {false, true, false, false},
                   {&PreparedTables, &PreparedImageFolder, &SetAside}},
        GroupCase {"CustomDictionaryAlone", {false, false, true, false}, {&Dictionary}},
        GroupCase {"InspectorsAlone", {false, false, false, true}, {&InspectorTables}},
        GroupCase {"None", {}, {}}),
    [](const ::testing::TestParamInfo<GroupCase> &param) { return std::string(param.param.label); });

// True when the program is on the search path; the tests that need Info-ZIP skip without it rather
// than fail.
bool haveTool(const char *name)
{
    return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty();
}

// Runs the program, in folder when one is given, and waits up to 60 seconds; a timeout, a failed
// start or a crash all give -1, so a caller's check against 0 fails on those too.
int runTool(const QString &program, const QStringList &arguments, const QString &folder = QString())
{
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, arguments);
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

using BackupArchive = ArchiveTest;

// Info-ZIP tests our archive and unpacks the same tree (backslash names
// made on MS-DOS become folders); JPEG pictures are stored, the rest
// deflated.
TEST_F(BackupArchive, IsAStandardZipFileThatUnzipUnpacksAsTheTree)
{
    if (!haveTool("unzip"))
        GTEST_SKIP() << "unzip is not installed";
    const QString archive = m_dir.filePath(QStringLiteral("backup.zip"));
    const int count = DatabaseBackup(folders()).write(archive, ArchiveGroups::all());
    // The all-groups fixture gives more than 30 entries, so the loop below checks a real spread of
    // files rather than passing on an empty archive.
    ASSERT_GT(count, 30);
    // "-t" checks each entry's data and checksum without writing anything.
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), QStringLiteral("-q"), archive}), 0);
    const QString out = m_dir.filePath(QStringLiteral("unzipped"));
    // Exit status 1, which unzip uses for warnings, is accepted as well as 0, as turning backslash
    // names into folders may warn; the byte checks below catch any real loss.
    EXPECT_LE(runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), out}),
              1);
    for (const ZipArchive::Entry &e : ZipArchive(archive, ZipArchive::ReadOnly).entries()) {
        // Entry names use backslashes; swapping them gives the path unzip created, e.g. "a\\b.jpg"
        // becomes "a/b.jpg".
        QString relative = e.name;
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        QFile unpacked(out + QLatin1Char('/') + relative);
        ASSERT_TRUE(unpacked.open(QIODevice::ReadOnly)) << qPrintable(relative);
        // bytesOf reads the same relative path under the data root, so each unpacked file must
        // equal the live one byte for byte.
        EXPECT_EQ(unpacked.readAll(), bytesOf(relative)) << qPrintable(relative);
        const bool jpeg = relative.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)
            || relative.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive);
        // A stored entry has equal compressed and full sizes; a JPEG is compressed already.
        if (jpeg) {
            EXPECT_EQ(e.compressedSize, e.size) << qPrintable(relative);
        } else if (e.size > 1000) {
            EXPECT_LT(e.compressedSize, e.size) << qPrintable(relative);
        }
    }
}

// An archive made by Info-ZIP's zip with forward slashes restores.
TEST_F(BackupArchive, AZipMadeArchiveRestores)
{
    if (!haveTool("zip"))
        GTEST_SKIP() << "zip is not installed";
    const QString archive = m_dir.filePath(QStringLiteral("zipped.zip"));
    // zip runs in the data root, so entry names start at "Database/" with forward slashes; it
    // takes the whole Database folder, not just the groups' files.
    ASSERT_EQ(runTool(QStringLiteral("zip"),
                      {QStringLiteral("-r"), QStringLiteral("-q"), archive, QStringLiteral("Database"),
                       QStringLiteral("InspDct.txt")},
                      root),
              0);
    // Taken before changeEveryGroup, this is the state a full restore has to bring back exactly.
    const QMap<QString, QByteArray> before = snapshot();
    changeEveryGroup();
    DatabaseRestore restore(folders());
    // The forward-slash names must match the groups' patterns as backslash names do, or the
    // changed files would stay and the snapshot check below would fail.
    ASSERT_EQ(restore.run(archive, root, DatabaseRestore::OverwriteAlways, ArchiveGroups::all(), false),
              DatabaseRestore::Restored)
        << qPrintable(restore.errorText());
    EXPECT_EQ(snapshot(), before);
    // A successful restore also removes its staging folder.
    EXPECT_FALSE(stagingLeft());
}

using RestoreTest = ArchiveTest;

// Tables come back only into the space they were saved from; images and
// dictionary files wherever they were stored.
TEST_F(RestoreTest, IntoAnotherSpaceBringsImagesAndDictionaryButNoTables)
{
    const QString archive = m_dir.filePath(QStringLiteral("backup.zip"));
    // The archive holds the tables of the fixture's own space, not of 00002.
    ASSERT_GT(DatabaseBackup(folders()).write(archive, ArchiveGroups::all()), 0);
    changeEveryGroup();
    // A table in space 00002 that the restore must leave alone, as the archive has no tables of
    // that space.
    put(QStringLiteral("Database/00002/DB_PIReports.dbf"), "space two");
    Folders other = folders();
    // The restore runs with 00002 as the current space, while the archive's tables were saved from
    // the fixture's space.
    other.setInspectorDBCode(QStringLiteral("00002"));
    // The fixture space's table after changeEveryGroup; it has to stay changed, which shows tables
    // saved from another space are skipped.
    const QByteArray changedTable = bytesOf(spacePath + QLatin1String("DB_PIReports.DBF"));

    DatabaseRestore restore(other);
    ASSERT_EQ(restore.run(archive, root, DatabaseRestore::OverwriteAlways, {true, true, true, false}, false),
              DatabaseRestore::Restored);
    // Only pictures and dictionary files come back, 5 + 3 = 8 entries: the inspector group is off
    // in the groups passed, and no table is restored.
    EXPECT_EQ(restore.count(), Images.size() + Dictionary.size());
    // The kitchen picture returns to the folder it was stored under, the fixture's space, even
    // though the current space is 00002.
    EXPECT_EQ(bytesOf(spacePath + QLatin1String("100/kitchen.jpg")), QByteArray(20000, 'k'));
    EXPECT_EQ(bytesOf(QStringLiteral("InspDct.txt")), QByteArray("porch\nsoffit\n"));
    EXPECT_EQ(bytesOf(QStringLiteral("Database/00002/DB_PIReports.dbf")), QByteArray("space two"));
    EXPECT_EQ(bytesOf(spacePath + QLatin1String("DB_PIReports.DBF")), changedTable);
}

TEST_F(RestoreTest, PatternsMatchAnyFolderCaseAndSeparator)
{
    struct Case
    {
        const char *pattern, *name;
        bool matches;
    } cases[] = {
        {"*.JPG", "Database\\00001\\100\\a.jpg", true},
        {"*.JPG", "Database/00001/100/a.JPG", true},
        {"*.JPG", "a.jpeg", false},
        {"Database\\00001\\DB_PIReports.dbf", "database/00001/db_pireports.DBF", true},
        {"Database\\00001\\DB_PIReports.dbf", "Database\\00002\\DB_PIReports.dbf", false},
        {"InspDct.txt", "Spell\\InspDct.txt", false},
        {"*.adu", "Spell\\user.adu", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DatabaseRestore::matchesPattern(QLatin1String(c.pattern), QLatin1String(c.name)), c.matches)
            << c.pattern << " / " << c.name;
}

// One hostile archive: the test-name suffix, the raw entries written as given, and text the error
// must contain; "SPACE" in entry names and in that text stands for the fixture's space folder.
struct HostileRestore
{
    const char *label;
    QList<RawEntry> entries;
    const char *named;
};

class HostileRestores : public ArchiveTest, public ::testing::WithParamInterface<HostileRestore>
{
};

// An entry holding "evil" by default; every other field keeps RawEntry's default.
RawEntry entry(const QByteArray &name, const QByteArray &data = "evil")
{
    RawEntry e;
    e.name = name;
    e.data = data;
    return e;
}

// A hostile archive changes nothing: the message names the entry, the live
// data stays byte-equal, nothing lands outside the data root, no staging
// is left.
TEST_P(HostileRestores, ChangeNothing)
{
    const QString archive = m_dir.filePath(QStringLiteral("hostile.zip"));
    QList<RawEntry> entries = GetParam().entries;
    // The loop takes entries by reference, so the list written below holds the names with the real
    // space folder.
    for (RawEntry &e : entries)
        e.name.replace("SPACE", space.toLatin1());
    {
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rawZip(entries));
    }
    const QMap<QString, QByteArray> before = snapshot();
    // A top-level listing of the test's temporary folder, compared after the run to catch a file
    // created there through a name such as "../x.jpg".
    const QStringList outsideBefore = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    DatabaseRestore restore(folders());
    // Each hostile archive is refused whole, with NotChanged, before anything live is replaced,
    // including valid entries placed ahead of the bad one.
    EXPECT_EQ(restore.run(archive, root, DatabaseRestore::OverwriteAlways, ArchiveGroups::all(), false),
              DatabaseRestore::NotChanged);
    QString named = QLatin1String(GetParam().named);
    named.replace(QLatin1String("SPACE"), space);
    // The message must contain the offending entry's name as written, e.g. "../x.jpg", or "need"
    // in the oversized case.
    EXPECT_TRUE(restore.errorText().contains(named)) << qPrintable(restore.errorText());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), outsideBefore);
    EXPECT_FALSE(stagingLeft());
}

RawEntry inflating()
{
    // 200,000 repeated bytes deflate to very little; with a declared size of 100 the stream
    // inflates far past what its header says, which the restore has to notice rather than trust
    // the header.
    RawEntry e = entry("Database\\SPACE\\DB_Agents.dbf", QByteArray(200000, 'z'));
    e.deflated = rawDeflate(e.data);
    e.declaredSize = 100;
    return e;
}

RawEntry declaringTerabyte()
{
    // Declares 1LL << 40 bytes, 1,099,511,627,776, for a four-byte payload; the restore is
    // expected to refuse it for want of room, with "need" in the message, before writing anything.
    RawEntry e = entry("Database\\SPACE\\100\\huge.jpg", "tiny");
    e.declaredSize = 1LL << 40;
    return e;
}

RawEntry badCrc()
{
    // 5000 bytes whose stored checksum does not match; it follows a valid InspDct.txt entry, so
    // the dictionary has to stay unchanged too.
    RawEntry e = entry("Database\\SPACE\\DB_Realtors.dbf", QByteArray(5000, 'c'));
    e.wrongChecksum = true;
    return e;
}

RawEntry linkEntry()
{
    // In ZIP's Unix convention, host 3 puts the file mode in the high 16 bits of the external
    // attributes; 0120777 is the symbolic-link type, and "/tmp" is the link's target.
    RawEntry e = entry("Database\\SPACE\\pics", "/tmp");
    e.host = 3;
    e.externalAttributes = 0120777u << 16;
    return e;
}

// Parent starts with a valid entry, so the refusal must come before that entry is applied; in the
// duplicate case the later name is the one reported.
INSTANTIATE_TEST_SUITE_P(
    , HostileRestores,
    ::testing::Values(
        HostileRestore {"Parent", {entry("Database\\SPACE\\a.jpg"), entry("../x.jpg")}, "../x.jpg"},
        HostileRestore {"ParentBackslash", {entry("..\\x.jpg")}, "..\\x.jpg"},
        HostileRestore {"Absolute", {entry("/etc/x.jpg")}, "/etc/x.jpg"},
        HostileRestore {"Drive", {entry("C:\\x.jpg")}, "C:\\x.jpg"},
        HostileRestore {"SymlinkThenAFileThroughIt",
                        {linkEntry(), entry("Database\\SPACE\\pics\\x.jpg")},
                        "Database\\SPACE\\pics"},
        HostileRestore {"DuplicateByCaseAndSeparator",
                        {entry("Database\\SPACE\\100\\a.jpg"), entry("database/SPACE/100/A.JPG")},
                        "database/SPACE/100/A.JPG"},
        HostileRestore {"InflatingPastItsSize", {inflating()}, "Database\\SPACE\\DB_Agents.dbf"},
        HostileRestore {"TerabyteDeclared", {declaringTerabyte()}, "need"},
        HostileRestore {
            "BadCrc", {entry("InspDct.txt", "fine"), badCrc()}, "Database\\SPACE\\DB_Realtors.dbf"}),
    [](const ::testing::TestParamInfo<HostileRestore> &param) { return std::string(param.param.label); });

TEST_F(RestoreTest, TruncatedArchiveChangesNothing)
{
    const QString archive = m_dir.filePath(QStringLiteral("backup.zip"));
    ASSERT_GT(DatabaseBackup(folders()).write(archive, ArchiveGroups::all()), 0);
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Halving the file cuts off the central directory at the end of a ZIP, so the archive cannot
    // be read; the message must name the file.
    ASSERT_TRUE(f.resize(f.size() / 2));
    f.close();
    const QMap<QString, QByteArray> before = snapshot();
    DatabaseRestore restore(folders());
    EXPECT_EQ(restore.run(archive, root, DatabaseRestore::OverwriteAlways, ArchiveGroups::all(), false),
              DatabaseRestore::NotChanged);
    EXPECT_TRUE(restore.errorText().contains(QStringLiteral("backup.zip")));
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(stagingLeft());
}

// A restore onto a disk that fills up, and onto one that is read-only, for
// real: the data root moved onto a small tmpfs in a user and mount
// namespace of its own (file modes do not stop root), nearly filled, then
// remounted read-only; the restoring process is restorehelper.  The
// archive's entries are small enough for the free space as declared, but
// each takes a page of the disk.  Each run fails naming the file and the
// reason; the live files stay byte-equal and no staging is left.
TEST_F(RestoreTest, AFullOrReadOnlyDiskChangesNothing)
{
    // The test needs user and mount namespaces and is skipped where unshare is missing.
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        GTEST_SKIP() << "unshare is not installed";
    const QString archive = m_dir.filePath(QStringLiteral("small-files.zip"));
    {
        ZipArchive zip(archive, ZipArchive::Create);
        zip.addData("from the archive", QStringLiteral("InspDct.txt"));
        // 200 entries of 100 bytes declare 20,000 bytes, well under the 256 KiB left free below,
        // so a check of declared sizes passes and the writes themselves run out of room.
        for (int i = 0; i < 200; ++i)
            zip.addData(
                QByteArray(100, char('a' + i % 26)),
                QStringLiteral("Database\\%1\\300\\tiny%2.jpg").arg(space).arg(i, 3, 10, QLatin1Char('0')));
        zip.commit();
    }
    const QString saved = m_dir.filePath(QStringLiteral("saved"));
    QDir().mkpath(saved);
    // Digests of the live files (the scratch folder aside), then the
    // scratch folder's names.
    const QString state =
        QStringLiteral("(cd \"$1\" && find . -path ./Temp -prune -o -type f -print | LC_ALL=C sort"
                       " | xargs -d '\\n' sha1sum; ls -A Temp | tr '\\n' ' '; echo)");
    // $1 is the data root, $2 the saved copy, $3 restorehelper and $4 to $6 its arguments; the
    // tmpfs is mounted over the root, dd fills it until it fails, and truncate frees 256 KiB. Exit
    // 77 marks only a failed mount; 78 marks any other setup failure, which fails the exit-code
    // assertion.
    const QString script = QStringLiteral("cp -a \"$1/.\" \"$2/\" || exit 78\n"
                                          "mount -t tmpfs -o size=16m tmpfs \"$1\" || exit 77\n"
                                          "cp -a \"$2/.\" \"$1/\" || exit 78\n"
                                          "dd if=/dev/zero of=\"$1/Temp/ballast\" bs=64k 2>/dev/null\n"
                                          "truncate -s -256K \"$1/Temp/ballast\" || exit 78\n")
        + state
        + QStringLiteral(" > \"$2/../before-full\"\n"
                         "\"$3\" \"$4\" \"$5\" \"$6\" > /dev/null; echo \"full=$?\"\n")
        + state
        + QStringLiteral(" > \"$2/../after-full\"\n"
                         "rm -f \"$1/Temp/ballast\"\n"
                         "mount -o remount,ro \"$1\" || exit 78\n")
        + state
        + QStringLiteral(" > \"$2/../before-readonly\"\n"
                         "\"$3\" \"$4\" \"$5\" \"$6\" > /dev/null; echo \"readonly=$?\"\n")
        + state + QStringLiteral(" > \"$2/../after-readonly\"\n");
    QProcess p;
    // The "sh" after the script becomes $0, so root, saved and the rest are $1 onward; -U with -r
    // runs the shell as root of a new user namespace, and -m makes the tmpfs mount private to it.
    p.start(QStringLiteral("unshare"),
            {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
             QDir::cleanPath(root), saved, QStringLiteral(CPI_TEST_BIN_DIR "/restorehelper"), m_dir.path(),
             space, archive});
    ASSERT_TRUE(p.waitForFinished(120000));
    // Exit 77 or an abnormal end means the sandbox could not be set up, so the test is skipped
    // rather than failed.
    if (p.exitCode() == 77 || p.exitStatus() != QProcess::NormalExit)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << p.readAllStandardError().constData();
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    ASSERT_EQ(p.exitCode(), 0) << qPrintable(out) << qPrintable(err);
    // restorehelper must exit with 2 in both runs; the script echoes each status.
    EXPECT_EQ(out, QStringLiteral("full=2\nreadonly=2\n")) << qPrintable(err);
    const auto read = [&](const char *name) {
        QFile f(m_dir.filePath(QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    const QByteArray before = read("before-full");
    // InspDct.txt among the digests shows the listing ran over the copied tree and not over an
    // empty mount.
    EXPECT_TRUE(before.contains("InspDct.txt")) << before.constData();
    EXPECT_EQ(read("after-full"), before);
    // The ballast is gone by then; the rest is as it was.
    const QByteArray readOnly = read("before-readonly");
    // A state file's last line is Temp's listing, which still named the ballast in the full run;
    // searching back from size - 2 skips the final newline, so both sides keep only the digests.
    EXPECT_EQ(readOnly.left(readOnly.lastIndexOf('\n', readOnly.size() - 2)),
              before.left(before.lastIndexOf('\n', before.size() - 2)));
    EXPECT_EQ(read("after-readonly"), readOnly);
    // The staging folder's name must be absent from Temp's listing in both runs.
    EXPECT_FALSE(before.contains("CorvaneRestore"));
    EXPECT_FALSE(readOnly.contains("CorvaneRestore"));

    const QStringList errors = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One stderr line for each failed run, the full disk's first.
    ASSERT_EQ(errors.size(), 2) << qPrintable(err);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("No space left on device"))) << qPrintable(errors[0]);
    // Either a picture or the dictionary may be the write that runs out of room.
    EXPECT_TRUE(errors[0].contains(QStringLiteral(".jpg"))
                || errors[0].contains(QStringLiteral("InspDct.txt")))
        << qPrintable(errors[0]);
    EXPECT_TRUE(errors[1].contains(QStringLiteral("Read-only file system"))) << qPrintable(errors[1]);
    // The read-only failure names the data root.
    EXPECT_TRUE(errors[1].contains(QDir::cleanPath(root))) << qPrintable(errors[1]);
}

// Cancel during the write keeps the old archive and leaves no temporary
// file; cancel during the extraction leaves the live data as it was.
TEST_F(RestoreTest, CancelMidBackupOrMidRestoreChangesNothing)
{
    // 30 pictures of 300,000 bytes, 9,000,000 in all, keep the backup running long enough for
    // progress to pass 10 percent and the handler to cancel mid-write.
    for (int i = 0; i < 30; ++i)
        put(spacePath + QStringLiteral("100/photo%1.bmp").arg(i), QByteArray(300000, char('a' + i % 20)));
    const QString archive = m_dir.filePath(QStringLiteral("docs/backup.zip"));
    QDir().mkpath(QFileInfo(archive).path());
    ASSERT_GT(DatabaseBackup(folders()).write(archive, ArchiveGroups::all()), 0);
    const QByteArray oldArchive = [&] {
        QFile f(archive);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // A new file makes any archive written now differ from oldArchive, so one replaced by the
    // cancelled run would be caught.
    put(spacePath + QLatin1String("100/new.bmp"), "new");

    ArchiveJob job(folders());
    // Cancels from inside the progress signal once it reaches 10 percent; the connection stays in
    // place for the restore below.
    QObject::connect(&job, &ArchiveJob::progressChanged, &job, [&job](int percent) {
        if (percent >= 10)
            job.cancel();
    });
    // A cancelled backup returns -1 and sets wasCancelled, with no error text.
    EXPECT_EQ(job.backup(archive, ArchiveGroups::all()), -1);
    EXPECT_TRUE(job.wasCancelled());
    EXPECT_TRUE(job.errorText().isEmpty());
    QFile after(archive);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), oldArchive);
    // Only backup.zip in the folder: no temporary archive is left beside it.
    EXPECT_EQ(QDir(QFileInfo(archive).path()).entryList(QDir::Files),
              QStringList {QStringLiteral("backup.zip")});

    changeEveryGroup();
    const QMap<QString, QByteArray> before = snapshot();
    // The same job and connection are reused, so the restore is cancelled at 10 percent and must
    // leave the changed data untouched.
    EXPECT_EQ(job.restore(archive, root, DatabaseRestore::OverwriteAlways, ArchiveGroups::all(), false),
              DatabaseRestore::Cancelled);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(stagingLeft());
}

// A rename that fails leaves the journal; the recovery copy put back gives
// the chosen groups as they were before the restore.
TEST_F(RestoreTest, FailureWhileReplacingIsRecoveredFromTheCopy)
{
    const QString archive = m_dir.filePath(QStringLiteral("backup.zip"));
    ASSERT_GT(DatabaseBackup(folders()).write(archive, ArchiveGroups::all()), 0);
    changeEveryGroup();
    // A folder (with a file in it) where the archive has a file: that
    // rename fails, after others succeeded.
    const QStringList pulldowns = QDir(root + spacePath).entryList({QStringLiteral("DB_PullDowns2.cdx")});
    ASSERT_EQ(pulldowns.size(), 1);
    QFile::remove(root + spacePath + pulldowns[0]);
    // A folder that holds a file, at that name, makes renaming the archived file onto it fail.
    put(spacePath + pulldowns[0] + QLatin1String("/blocker"), "in the way");
    // The recovery copy is made after the damage, so putting it back must give the state in
    // before, blocker included.
    const QString copy = DatabaseRestore::recoveryArchive(folders());
    ASSERT_GT(DatabaseBackup(folders()).write(copy, ArchiveGroups::all()), 0);
    const QMap<QString, QByteArray> before = snapshot();

    DatabaseRestore restore(folders());
    // Interrupted: renames done before the failing one leave the live data different from before,
    // and the journal is kept for recovery.
    ASSERT_EQ(restore.run(archive, root, DatabaseRestore::OverwriteAlways, ArchiveGroups::all(), true),
              DatabaseRestore::Interrupted);
    EXPECT_TRUE(restore.errorText().contains(pulldowns[0])) << qPrintable(restore.errorText());
    EXPECT_NE(snapshot(), before);
    ASSERT_TRUE(RestoreJournal::read(RestoreJournal::stagingFolder(folders())).has_value());

    // Putting the copy back must restore before exactly and clear the staging and journal.
    EXPECT_EQ(restore.recover(copy), DatabaseRestore::Restored) << qPrintable(restore.errorText());
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(stagingLeft());
}

// What a start finds of a restore: a crafted journal over staged files.
class StartRecovery : public ArchiveTest
{
protected:
    // A journal naming the dictionary and one table, with their staged
    // copies, as if the run was killed before any rename.
    void craftJournal(bool recoveryCopyMade)
    {
        // stagedSubfolder "files" must name the subfolder the staged copies are put in below, or
        // the journal's files would not be found.
        const QString staging = RestoreJournal::stagingFolder(folders());
        RestoreJournal j;
        j.root = root;
        j.stagedSubfolder = QStringLiteral("files");
        j.space = space;
        j.groups = ArchiveGroups::all();
        j.recoveryCopyMade = recoveryCopyMade;
        // File names are relative to the data root with forward slashes; each has a staged copy
        // under the same relative name.
        j.files = {QStringLiteral("InspDct.txt"), spacePath + QLatin1String("100/kitchen.jpg")};
        put(QStringLiteral("Temp/CorvaneRestore/files/InspDct.txt"), "from the archive");
        put(QStringLiteral("Temp/CorvaneRestore/files/") + spacePath + QLatin1String("100/kitchen.jpg"),
            "archived kitchen");
        QString error;
        ASSERT_TRUE(j.write(staging, &error)) << qPrintable(error);
    }
};

TEST_F(StartRecovery, YesPutsTheCopyBackNoFinishesTheRestore)
{
    // The recovery archive is made from the untouched fixture, so putting it back gives the before
    // snapshot.
    ASSERT_GT(
        DatabaseBackup(folders()).write(DatabaseRestore::recoveryArchive(folders()), ArchiveGroups::all()),
        0);
    const QMap<QString, QByteArray> before = snapshot();
    // A killed run had renamed the kitchen picture already.
    craftJournal(true);
    // Acts out a rename the killed run had done: the live kitchen picture is replaced by its
    // staged copy, which is then gone from staging.
    QFile::remove(root + spacePath + QLatin1String("100/kitchen.jpg"));
    QFile::rename(root + QLatin1String("Temp/CorvaneRestore/files/") + spacePath
                      + QLatin1String("100/kitchen.jpg"),
                  root + spacePath + QLatin1String("100/kitchen.jpg"));
    {
        // Answers the recovery question with Yes and the completion notice with Ok, recording each
        // message; its block ends before the checks below.
        ScriptedResponder responder({MessageService::Yes, MessageService::Ok});
        EXPECT_EQ(RestoreRecovery::resolveAtStart(folders(), nullptr), RestoreRecovery::Recovered);
        ASSERT_EQ(responder.shown().size(), 2u);
        EXPECT_EQ(responder.shown()[0].kind, MessageService::Error);
        EXPECT_TRUE(responder.shown()[0].text.endsWith(
            QStringLiteral(".  Do you want to recover using the temporary saved copy? (recommended)")));
        EXPECT_TRUE(responder.shown()[1].text.startsWith(QStringLiteral("Recover completed.  Number of files "
                                                                        "recovered: ")));
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(stagingLeft());

    // A second journal, declined this time: No finishes the restore from the staged files instead.
    craftJournal(true);
    {
        // Declining leads to no further message, so one answer is enough.
        ScriptedResponder responder({MessageService::No});
        EXPECT_EQ(RestoreRecovery::resolveAtStart(folders(), nullptr), RestoreRecovery::Finished);
        EXPECT_EQ(responder.shown().size(), 1u);
    }
    EXPECT_EQ(bytesOf(QStringLiteral("InspDct.txt")), QByteArray("from the archive"));
    EXPECT_EQ(bytesOf(spacePath + QLatin1String("100/kitchen.jpg")), QByteArray("archived kitchen"));
    EXPECT_FALSE(stagingLeft());
}

TEST_F(StartRecovery, WithoutACopyTheRestoreIsFinishedWithoutAQuestion)
{
    // With no recovery copy there is nothing to offer, so the staged files are applied without a
    // question.
    craftJournal(false);
    // A responder with no answers; nothing may be shown.
    ScriptedResponder responder;
    EXPECT_EQ(RestoreRecovery::resolveAtStart(folders(), nullptr), RestoreRecovery::Finished);
    EXPECT_TRUE(responder.shown().empty());
    EXPECT_EQ(bytesOf(QStringLiteral("InspDct.txt")), QByteArray("from the archive"));
    EXPECT_FALSE(stagingLeft());
}

// Staging without a complete journal (killed while extracting, or while
// writing the journal) is removed; the live files were never touched.
TEST_F(StartRecovery, StagingWithoutAJournalIsRemovedAndNothingAsked)
{
    const QMap<QString, QByteArray> before = snapshot();
    // A staged file and a journal under a temporary name with no end line, as a run killed
    // mid-write leaves; neither counts as a complete journal.
    put(QStringLiteral("Temp/CorvaneRestore/files/InspDct.txt"), "half");
    put(QStringLiteral("Temp/CorvaneRestore/journal.XXXXXX"), "CorvaneRestore journal 1\nroot /");
    ScriptedResponder responder;
    EXPECT_EQ(RestoreRecovery::resolveAtStart(folders(), nullptr), RestoreRecovery::StagingRemoved);
    EXPECT_TRUE(responder.shown().empty());
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(stagingLeft());
}

// A journal whose file names step out of the root is not followed.
TEST_F(StartRecovery, AJournalNamingFilesOutsideTheRootIsNotFollowed)
{
    // A complete journal, end line included, whose only file climbs two folders out; the start
    // must discard the staging rather than rename anything.
    put(QStringLiteral("Temp/CorvaneRestore/journal"),
        "CorvaneRestore journal 1\nroot " + root.toUtf8()
            + "\nstaged files\nspace 00001\ngroups RPDI\n"
              "recovery 0\nfile ../../outside.txt\nend\n");
    ScriptedResponder responder;
    EXPECT_EQ(RestoreRecovery::resolveAtStart(folders(), nullptr), RestoreRecovery::StagingRemoved);
    EXPECT_FALSE(QFileInfo::exists(root + QLatin1String("../outside.txt")));
}

} // namespace
