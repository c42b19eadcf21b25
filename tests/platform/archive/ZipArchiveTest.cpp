#include "ZipArchive.h"
#include "CorvaneError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ZipArchive, CreateAppendListAndExtract)
{
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("set.zip"));
    writeFile(dir.filePath(QStringLiteral("src/a.dbf")), QByteArray(5000, 'a'));
    {
        ZipArchive zip(zipPath, ZipArchive::Create);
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
    EXPECT_EQ(zip.extractAll(out, ZipArchive::OverwriteExisting).size(), 3);
    EXPECT_EQ(readFile(out + QLatin1String("/Database/00001/a.dbf")), QByteArray(5000, 'a'));

    // Kept files stay as they are.
    writeFile(out + QLatin1String("/notes.txt"), "mine");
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
        zip.discard();
    }
    EXPECT_EQ(readFile(zipPath), before);
}

class UnsafeNames : public ::testing::TestWithParam<const char *>
{
};

// Names that would escape the target folder are refused, never written.
TEST_P(UnsafeNames, AreNotExtracted)
{
    EXPECT_TRUE(
        ZipArchive::safeTargetPath(QLatin1String(GetParam()), QStringLiteral("/tmp/target")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(, UnsafeNames,
                         ::testing::Values("../evil.txt", "a/../../evil.txt", "..\\evil.txt", "/etc/passwd",
                                           "\\evil.txt", "C:\\evil.txt", "c:evil.txt", "", "./", "a/./b"));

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
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out/big.txt"))));
    EXPECT_THROW(ZipArchive(dir.filePath(QStringLiteral("missing.zip")), ZipArchive::ReadOnly), CorvaneError);
}
