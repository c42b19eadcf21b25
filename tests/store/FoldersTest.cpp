/*
 * Tests how Folders resolves its folders from a set of Sources, turns report numbers into image
 * folder names, expands the path macros stored in picture links, and copies a comment's pictures
 * between a report's folder and the library folder. It also tests when DatabaseRelocation offers a
 * move and what relocate carries over. Tests that only compare paths use the root "/r" and never
 * touch the disk. Tests that create files work inside a QTemporaryDir. The helpers below build the
 * Folders and the files those tests need.
 */
#include "Folders.h"
#include "DatabaseRelocation.h"
#include "RichDocument.h"
#include "RichTextFormat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

// Leaves appDataSetting empty, so the data root comes from shellAppData. It sets the inspector
// code so that inspectorDatabaseDir gains its "00001" level, which later expectations spell out.
Folders inspectorFolders(const QString &root)
{
    Folders::Sources s;
    s.executableDir = root + QLatin1String("/program");
    s.shellAppData = root + QLatin1String("/appdata");
    s.personalFolder = root + QLatin1String("/docs");
    Folders f = Folders::resolve(s);
    f.setInspectorDBCode(QStringLiteral("00001"));
    return f;
}

// Creates the parent folders and then an empty file. An ASSERT in a void helper ends only the
// helper, not the calling test.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

// Every folder comes back with a trailing slash. "CorvanePI/" is appended to the shell's
// application data folder, and Database, the inspector code and Temp sit below it.
TEST(Folders, ResolvesBelowTheApplicationDataFolder)
{
    const Folders f = inspectorFolders(QStringLiteral("/r"));
    EXPECT_EQ(f.installDir(), QStringLiteral("/r/program/"));
    EXPECT_EQ(f.templatesDir(), QStringLiteral("/r/program/Templates/"));
    EXPECT_EQ(f.documentsDir(), QStringLiteral("/r/docs/"));
    EXPECT_EQ(f.dataRoot(), QStringLiteral("/r/appdata/CorvanePI/"));
    EXPECT_EQ(f.sharedDatabaseDir(), QStringLiteral("/r/appdata/CorvanePI/Database/"));
    EXPECT_EQ(f.inspectorDatabaseDir(), QStringLiteral("/r/appdata/CorvanePI/Database/00001/"));
    EXPECT_EQ(f.workDir(), QStringLiteral("/r/appdata/CorvanePI/Temp/"));
}

// The installation's "AppData" wins only when it names a folder that exists.
TEST(Folders, AppDataSettingOverridesOnlyWhenTheFolderExists)
{
    // The folders are paths under the temporary folder, and none of them is created up front.
    QTemporaryDir dir;
    Folders::Sources s;
    s.executableDir = dir.filePath(QStringLiteral("program"));
    s.shellAppData = dir.filePath(QStringLiteral("appdata"));
    s.appDataSetting = dir.filePath(QStringLiteral("company-data"));
    // The setting names a folder that does not exist yet, so the shell's folder plus "CorvanePI/"
    // is used.
    EXPECT_EQ(Folders::resolve(s).dataRoot(), dir.filePath(QStringLiteral("appdata/CorvanePI/")));
    // Once the folder exists, the setting itself becomes the data root, with only a slash appended
    // and no "CorvanePI".
    QDir().mkpath(s.appDataSetting);
    EXPECT_EQ(Folders::resolve(s).dataRoot(), s.appDataSetting + QLatin1Char('/'));
    // Without a documents folder the program's folder stands in.
    EXPECT_EQ(Folders::resolve(s).documentsDir(), s.executableDir + QLatin1Char('/'));
}

// The raw report number and the folder name expected from it.
struct RepositoryCase
{
    const char *name;
    const char *folder;
};

class ImageRepositoryNames : public ::testing::TestWithParam<RepositoryCase>
{
};

TEST_P(ImageRepositoryNames, AreSafeFolderNames)
{
    EXPECT_EQ(Folders::imageRepositoryName(QLatin1String(GetParam().name)), QLatin1String(GetParam().folder));
}

INSTANTIATE_TEST_SUITE_P(, ImageRepositoryNames,
                         ::testing::Values(RepositoryCase {"  12/3  ", "12_3"},
                                           RepositoryCase {"", "PreparedComments_Images"},
                                           RepositoryCase {"   ", "PreparedComments_Images"},
                                           RepositoryCase {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
                                           RepositoryCase {"..", ".."},
                                           RepositoryCase {"2026-0001", "2026-0001"}));

struct MacroCase
{
    const char *stored;
    const char *expanded;
};

class PathMacros : public ::testing::TestWithParam<MacroCase>
{
};

TEST_P(PathMacros, ExpandOnlyAtTheStart)
{
    // The report number "  12/3  " is set so that each macro can be checked against its trimmed or
    // sanitised form.
    Folders f = inspectorFolders(QStringLiteral("/r"));
    f.setCurrentReportNumber(QStringLiteral("  12/3  "));
    EXPECT_EQ(f.ExpandPathMacro(QLatin1String(GetParam().stored)), QLatin1String(GetParam().expanded));
}

// %irPath% gives the report's folder ("12_3"), and %pcPath% gives the library folder. %dbPath%
// keeps the trimmed number unsanitised, so its '/' adds a folder level. ".\\" maps to the install
// folder. A macro that is not at the start or is in another case is left untouched, and the rest
// of the path keeps its backslashes.
INSTANTIATE_TEST_SUITE_P(
    , PathMacros,
    ::testing::Values(MacroCase {"%irPath%\\a.jpg", "/r/appdata/CorvanePI/Database/00001/12_3\\a.jpg"},
                      MacroCase {"%pcPath%\\b.jpg",
                                 "/r/appdata/CorvanePI/Database/00001/PreparedComments_Images\\b.jpg"},
                      MacroCase {"%dbPath%\\c.jpg", "/r/appdata/CorvanePI/Database/00001/12/3\\c.jpg"},
                      MacroCase {".\\BrokenLink.bmp", "/r/program/BrokenLink.bmp"},
                      MacroCase {"C:\\pics\\%irPath%\\a.jpg", "C:\\pics\\%irPath%\\a.jpg"},
                      MacroCase {"%IRPATH%\\a.jpg", "%IRPATH%\\a.jpg"}, MacroCase {"", ""}));

// Unlike ExpandPathMacro, localFilePath also turns every backslash into '/', so the path opens
// here.
TEST(Folders, LocalFilePathOpensOnThisSystem)
{
    Folders f = inspectorFolders(QStringLiteral("/r"));
    f.setCurrentReportNumber(QStringLiteral("7"));
    EXPECT_EQ(f.localFilePath(QStringLiteral("%irPath%\\sub\\a.jpg")),
              QStringLiteral("/r/appdata/CorvanePI/Database/00001/7/sub/a.jpg"));
}

TEST(Folders, EnsureImageRepositoryCreatesOrReportsEmpty)
{
    QTemporaryDir dir;
    Folders f = inspectorFolders(dir.path());
    // Creates the folder and returns it with a trailing slash.
    const QString folder = f.EnsureImageRepository(QStringLiteral("R-1"));
    EXPECT_EQ(folder, f.inspectorDatabaseDir() + QLatin1String("R-1/"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // A file where the inspector folder should be: nothing can be created.
    QDir(f.inspectorDatabaseDir()).removeRecursively();
    // chopped(1) drops the trailing slash, so the file takes the folder's exact path and blocks
    // its creation. The call then returns an empty string.
    touch(f.inspectorDatabaseDir().chopped(1));
    EXPECT_TRUE(f.EnsureImageRepository(QStringLiteral("R-2")).isEmpty());
}

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// The stored names of the document's linked pictures, in order.
QStringList linkedPictures(const RichDocument &document)
{
    QStringList names;
    // Walks every fragment of every block and collects the PictureFileName property of the image
    // fragments.
    for (QTextBlock block = document.body()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                names.append(it.fragment().charFormat().stringProperty(RichText::PictureFileName));
        }
    }
    return names;
}

// Appends an image at the end of the body. The stored link goes in PictureFileName and the
// format's name comes from linkedPictureName.
void addPicture(RichDocument &document, const QString &stored)
{
    QTextImageFormat format;
    format.setProperty(RichText::PictureFileName, stored);
    format.setName(RichTextPart::linkedPictureName(stored));
    QTextCursor cursor(document.body());
    cursor.movePosition(QTextCursor::End);
    cursor.insertImage(format);
}

} // namespace

// Pictures follow a comment from a report to the library and back: copied,
// relinked, an equal file of the same name reused, a different one kept
// and the copy given a free name.
TEST(Folders, CopyCommentImagesBothWays)
{
    QTemporaryDir dir;
    Folders f = inspectorFolders(dir.path());
    // An empty report number gives the library folder. Neither folder exists until write creates
    // it.
    const QString report = f.ImageRepositoryDir(QStringLiteral("R-1"));
    const QString library = f.ImageRepositoryDir(QString());
    write(report + QLatin1String("roof.jpg"), "roof bytes");
    write(report + QLatin1String("deck.jpg"), "deck bytes");
    write(report + QLatin1String("same.jpg"), "same bytes");
    // The library already holds a deck.jpg with other bytes and a same.jpg with equal bytes, which
    // sets up the rename and reuse cases.
    write(library + QLatin1String("deck.jpg"), "another deck");
    write(library + QLatin1String("same.jpg"), "same bytes");

    RichDocument comment;
    // roof.jpg is linked twice, and missing.jpg has no file behind it.
    for (const char *name : {"%irPath%\\roof.jpg", "%irPath%\\deck.jpg", "%irPath%\\same.jpg",
                             "%irPath%\\missing.jpg", "%irPath%\\roof.jpg"})
        addPicture(comment, QLatin1String(name));
    QString message;
    ASSERT_TRUE(f.CopyCommentImages(QStringLiteral("R-1"), QString(), &comment, &message))
        << message.toStdString();
    // Both roof links are relinked to %pcPath%. deck becomes deck-2 because the library's deck.jpg
    // differs. same.jpg is reused, and the missing picture keeps its %irPath% link.
    EXPECT_EQ(linkedPictures(comment),
              QStringList({QStringLiteral("%pcPath%\\roof.jpg"), QStringLiteral("%pcPath%\\deck-2.jpg"),
                           QStringLiteral("%pcPath%\\same.jpg"), QStringLiteral("%irPath%\\missing.jpg"),
                           QStringLiteral("%pcPath%\\roof.jpg")}));
    EXPECT_EQ(read(library + QLatin1String("roof.jpg")), "roof bytes");
    EXPECT_EQ(read(library + QLatin1String("deck.jpg")), "another deck");
    EXPECT_EQ(read(library + QLatin1String("deck-2.jpg")), "deck bytes");
    EXPECT_FALSE(QFileInfo::exists(library + QLatin1String("same-2.jpg")));

    // Back into another report, whose folder is made.
    ASSERT_TRUE(f.CopyCommentImages(QString(), QStringLiteral("R-2"), &comment));
    EXPECT_EQ(linkedPictures(comment).constFirst(), QStringLiteral("%irPath%\\roof.jpg"));
    EXPECT_EQ(read(f.ImageRepositoryDir(QStringLiteral("R-2")) + QLatin1String("deck-2.jpg")), "deck bytes");

    // No source folder: nothing to do, nothing changed.
    RichDocument other;
    addPicture(other, QStringLiteral("%irPath%\\roof.jpg"));
    // R-9's folder was never made: the call still succeeds and leaves the link alone.
    EXPECT_TRUE(f.CopyCommentImages(QStringLiteral("R-9"), QString(), &other));
    EXPECT_EQ(linkedPictures(other), QStringList({QStringLiteral("%irPath%\\roof.jpg")}));
}

TEST(DatabaseRelocation, OfferedOnlyBeforeAnyInspectorDatabaseExists)
{
    QTemporaryDir dir;
    const Folders f = inspectorFolders(dir.path());
    // Nothing exists yet, so there is nothing to move.
    EXPECT_FALSE(DatabaseRelocation::isOffered(f));
    touch(f.installDir() + QLatin1String("Database/DB_Inspectors.dbf"));
    // An old database in the install folder makes the move available.
    EXPECT_TRUE(DatabaseRelocation::isOffered(f));
    touch(f.sharedDatabaseDir() + QLatin1String("DB_Inspectors.dbf"));
    // A DB_Inspectors.dbf in the shared folder does not withdraw the offer.
    EXPECT_TRUE(DatabaseRelocation::isOffered(f));
    QDir().mkpath(f.sharedDatabaseDir() + QLatin1String("00001"));
    // A first inspector folder in the shared folder ends the offer.
    EXPECT_FALSE(DatabaseRelocation::isOffered(f));
}

TEST(DatabaseRelocation, MovesTheOldDatabaseAndDropsOldTemplates)
{
    QTemporaryDir dir;
    const Folders f = inspectorFolders(dir.path());
    touch(f.installDir() + QLatin1String("Database/00001/DB_PIReports.dbf"));
    touch(f.installDir() + QLatin1String("Database/DB_ReportSections_XX.DBF"));
    touch(f.installDir() + QLatin1String("Database/WDI_BlankGrid5.jpg"));
    touch(f.installDir() + QLatin1String("custom.adu"));
    touch(f.installDir() + QLatin1String("PDFExcludedFonts.txt"));
    // The old install folder holds one inspector's table, two files that belong to the old layout,
    // and two files at the install root.
    DatabaseRelocation::relocate(f);
    EXPECT_TRUE(QFile::exists(f.sharedDatabaseDir() + QLatin1String("00001/DB_PIReports.dbf")));
    EXPECT_TRUE(QFile::exists(f.dataRoot() + QLatin1String("custom.adu")));
    EXPECT_TRUE(QFile::exists(f.dataRoot() + QLatin1String("PDFExcludedFonts.txt")));
    EXPECT_FALSE(QFile::exists(f.sharedDatabaseDir() + QLatin1String("DB_ReportSections_XX.DBF")));
    EXPECT_FALSE(QFile::exists(f.sharedDatabaseDir() + QLatin1String("WDI_BlankGrid5.jpg")));
    // After the move, the whole old Database folder is gone from the install folder.
    EXPECT_FALSE(QFileInfo::exists(f.installDir() + QLatin1String("Database")));
}
