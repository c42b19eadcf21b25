/*
 * Exercises the file helpers that delete, list and move files matched by wildcard patterns, each
 * test in its own temporary folder. The local touch writes a one-byte file and makes any missing
 * parent folders, so a test can lay out a tree in a few calls and then check which files exist
 * afterwards.
 */
#include "ShellFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void touch(const QString &path)
{
    // mkpath makes the whole parent chain, e.g. Database/00001 for Database/00001/old.txt.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

// Deletes only ever reach folders whose path names a database; anything
// else passed in by mistake is left alone.
TEST(ShellFiles, DeletesOnlyBelowADatabaseFolder)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("Documents/keep.txt"));
    const QString inside = dir.filePath(QStringLiteral("Database/00001/old.txt"));
    touch(outside);
    touch(inside);

    // Neither the pattern nor the folder lies in a Database folder, so both calls leave keep.txt
    // in place.
    ShellFiles::deleteFiles(dir.filePath(QStringLiteral("Documents/*.txt")));
    ShellFiles::deleteFolder(dir.filePath(QStringLiteral("Documents")));
    EXPECT_TRUE(QFile::exists(outside));

    // The upper-case .TXT pattern still removes old.txt, and the folder is removed despite its
    // trailing slash.
    ShellFiles::deleteFiles(dir.filePath(QStringLiteral("Database/00001/*.TXT")));
    EXPECT_FALSE(QFile::exists(inside));
    ShellFiles::deleteFolder(dir.filePath(QStringLiteral("Database/00001/")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Database/00001"))));
}

TEST(ShellFiles, PatternsMatchWithoutCaseAndStarDotStarMatchesAll)
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("DB_ReportSections_XX.DBF")));
    touch(dir.filePath(QStringLiteral("db_reportheadings_xx.cdx")));
    touch(dir.filePath(QStringLiteral("README")));
    EXPECT_EQ(ShellFiles::matchingFiles(dir.filePath(QStringLiteral("DB_Report*.*"))).size(), 2);
    // *.* also matches README, which has no dot, giving 3 files; DB_Report*.* matches 2 names
    // written in different case.
    EXPECT_EQ(ShellFiles::matchingFiles(dir.filePath(QStringLiteral("*.*"))).size(), 3);
    EXPECT_TRUE(ShellFiles::matchingFiles(dir.filePath(QStringLiteral("missing/*.*"))).isEmpty());
}

TEST(ShellFiles, MoveFolderCreatesTheTargetAndKeepsEveryFile)
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("old/Database/00001/DB_PIReports.dbf")));
    touch(dir.filePath(QStringLiteral("old/Database/DB_Inspectors.dbf")));
    // new/deep does not exist yet; the move creates it, carries the 00001 subfolder along and
    // removes the source.
    ShellFiles::moveFolder(dir.filePath(QStringLiteral("old/Database")),
                           dir.filePath(QStringLiteral("new/deep/Database/")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("new/deep/Database/00001/DB_PIReports.dbf"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("new/deep/Database/DB_Inspectors.dbf"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("old/Database"))));
}

// A move never replaces a file that is already at the target.
TEST(ShellFiles, MoveFilesKeepsExistingTargets)
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("from/a.adu")));
    touch(dir.filePath(QStringLiteral("from/b.adu")));
    QDir().mkpath(dir.filePath(QStringLiteral("to")));
    QFile existing(dir.filePath(QStringLiteral("to/a.adu")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("newer");
    existing.close();
    // to/a.adu already exists, so only b.adu is moved; reading "newer" back shows a.adu was not
    // overwritten.
    ShellFiles::moveFiles(dir.filePath(QStringLiteral("from/*.adu")), dir.filePath(QStringLiteral("to/")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("to/b.adu"))));
    QFile kept(dir.filePath(QStringLiteral("to/a.adu")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("newer"));
}
