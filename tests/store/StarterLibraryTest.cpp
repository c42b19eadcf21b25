// The starter library a new inspector's database comes with: the prepared
// comment tables inside VirginDatabase.zip, made at build time from
// library/starter/, and the two sample bodies installed beside the program.

#include "CorvaneError.h"
#include "Inspectors.h"
#include "PreparedFolders.h"
#include "ReportCatalogue.h"
#include "RichDocument.h"
#include "TestSupport.h"
#include "XbTable.h"
#include "ZipArchive.h"

#include "../workspace/FreshProfile.h"

#include <QMultiMap>
#include <QSet>

#include <gtest/gtest.h>

namespace {

struct Folder
{
    QString parent, nodeIndex, code, desc;
    bool readOnly = false, allowAdds = false;
    qint64 leftMargin = 0, rightMargin = 0;
};

struct Comment
{
    QString desc;
    QByteArray body;
};

// The margins each top-level folder and its subfolders are edited with, by
// category: cover page, additional information, the six systems, summary,
// WDI.
struct CategoryMargins
{
    int left, right;
};
constexpr CategoryMargins Margins[ReportCatalogue::CategoryCount] = {
    {360, 360},  {1440, 1440}, {3600, 720}, {3600, 720}, {3600, 720},
    {3600, 720}, {3600, 720},  {3600, 720}, {360, 360},  {360, 360},
};

class StarterLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZipArchive zip(QStringLiteral(CPI_BIN_DIR "/VirginDatabase.zip"), ZipArchive::ReadOnly);
        zip.extractAll(m_dir.path(), ZipArchive::KeepExisting,
                       [](const QString &name) { return name.startsWith(QLatin1String("DB_Prepared")); });
        open(m_folders, QStringLiteral("DB_PreparedFolders.DBF"));
        open(m_comments, QStringLiteral("DB_PreparedComments.DBF"));
        for (m_folders.first(); !m_folders.isEof(); m_folders.next()) {
            Folder f;
            f.parent = m_folders.text(QStringLiteral("ParentCode"));
            f.nodeIndex = m_folders.text(QStringLiteral("NodeIndex"));
            f.code = m_folders.text(QStringLiteral("Code"));
            f.desc = m_folders.text(QStringLiteral("Desc"), XbTable::TrimTrailingBlanks);
            f.readOnly = m_folders.logical(m_folders.field(QStringLiteral("ReadOnly")));
            f.allowAdds = m_folders.logical(m_folders.field(QStringLiteral("AllowAdds")));
            f.leftMargin = m_folders.integer(m_folders.field(QStringLiteral("LMargin")));
            f.rightMargin = m_folders.integer(m_folders.field(QStringLiteral("RMargin")));
            m_byCode.insert(f.code, f);
        }
        for (m_comments.first(); !m_comments.isEof(); m_comments.next()) {
            m_inFolder.insert(m_comments.text(QStringLiteral("FolderCode")),
                              {m_comments.text(QStringLiteral("Desc"), XbTable::TrimTrailingBlanks),
                               m_comments.memo(m_comments.field(QStringLiteral("Comment")))});
        }
    }

    void open(XbTable &table, const QString &name)
    {
        table.setFolder(m_dir.path());
        table.setTableName(name);
        table.setExclusive(true);
        table.open();
    }

    int width(const char *field) const
    {
        return m_folders.definedSize(m_folders.field(QLatin1String(field)));
    }

    QTemporaryDir m_dir;
    XbTable m_folders, m_comments;
    QMap<QString, Folder> m_byCode;
    QMultiMap<QString, Comment> m_inFolder;
};

} // namespace

// Both tables pass our engine's check and the other engine's, so no index
// tag was left behind by the records the build appended.
TEST_F(StarterLibraryTest, TablesAreSoundForBothEngines)
{
    EXPECT_GT(m_folders.recordCount(), 40u);
    EXPECT_GT(m_comments.recordCount(), 150u);
    EXPECT_EQ(m_folders.tags(), (QStringList {QStringLiteral("CODE"), QStringLiteral("PARINDESC")}));
    EXPECT_EQ(m_comments.tags(),
              (QStringList {QStringLiteral("CODE"), QStringLiteral("FLDINDESC"), QStringLiteral("FLDDESC")}));
    EXPECT_EQ(m_folders.verify(), QStringList());
    EXPECT_EQ(m_comments.verify(), QStringList());
    m_folders.close();
    m_comments.close();

    CPI_REQUIRE(!TestSupport::peerTool(QStringLiteral("dumpfx")).isEmpty(),
                "the other engine's checker in ../shared/peer/xbase");
    for (const char *table : {"DB_PreparedFolders.DBF", "DB_PreparedComments.DBF"}) {
        const TestSupport::PeerCheck peer = TestSupport::peerCheck(m_dir.filePath(QLatin1String(table)));
        EXPECT_EQ(peer.exitCode, 0) << table << ": " << qPrintable(peer.output);
    }
}

// Every page of a standard report finds its folder: the category's
// top-level folder (code category + 1, so "00003" is Structural as the
// Stairways rule expects) and one subfolder per section of XX and TX, each
// read-only, open to additions and with its editor's margins.  Each section
// offers three to five comments.
TEST_F(StarterLibraryTest, EveryCategoryAndSectionHasItsFolder)
{
    for (int c = 0; c < ReportCatalogue::CategoryCount; ++c) {
        SCOPED_TRACE(c);
        const QString top = PreparedFolders::FolderForPage(m_folders, c, -1, false);
        ASSERT_EQ(top, PreparedFolders::FormatIndex(c + 1, width("Code")));
        const Folder &f = m_byCode[top];
        EXPECT_EQ(f.parent, QString(width("Code"), QLatin1Char('0')));
        EXPECT_TRUE(f.readOnly && f.allowAdds);
        EXPECT_EQ(f.leftMargin, Margins[c].left);
        EXPECT_EQ(f.rightMargin, Margins[c].right);

        const qsizetype sections = ReportCatalogue::sections(ReportCatalogue::Layout::XX, c).size();
        EXPECT_EQ(sections, ReportCatalogue::sections(ReportCatalogue::Layout::TX, c).size());
        for (int s = 0; s < sections; ++s) {
            SCOPED_TRACE(s);
            const QString code = PreparedFolders::FolderForPage(m_folders, c, s, false);
            ASSERT_FALSE(code.isEmpty());
            const Folder &section = m_byCode[code];
            EXPECT_EQ(section.parent, top);
            EXPECT_TRUE(section.readOnly && section.allowAdds);
            EXPECT_EQ(section.leftMargin, 3600);
            EXPECT_EQ(section.rightMargin, 720);
            EXPECT_GE(m_inFolder.count(code), 3);
            EXPECT_LE(m_inFolder.count(code), 5);
        }
    }
    // The REI 7A-1/7-2 stairways and other built-in appliances pages use the
    // Stairways folder and the standard "other appliances" section.
    for (const auto &[category, section] : {std::pair {2, 8}, std::pair {7, 8}}) {
        const QString code = PreparedFolders::FolderForPage(m_folders, category, section, true);
        ASSERT_FALSE(code.isEmpty()) << category << " " << section;
        EXPECT_GE(m_inFolder.count(code), 3) << qPrintable(m_byCode[code].desc);
    }
}

// The folders the program makes when it opens the tables are all there, so
// the first open adds nothing; the four custom page folders are empty,
// since a comment in one would replace that part of every printed report.
TEST_F(StarterLibraryTest, RequiredFoldersExistAndCustomOnesAreEmpty)
{
    const quint32 before = m_folders.recordCount();
    const PreparedFolders::CustomFolderCodes custom = PreparedFolders::EnsureRequiredFolders(m_folders);
    EXPECT_EQ(m_folders.recordCount(), before);
    for (const QString &code :
         {custom.titlePageHeader, custom.footer, custom.disclaimer, custom.inspectionDetails}) {
        ASSERT_FALSE(code.isEmpty());
        EXPECT_EQ(m_byCode[code].parent, PreparedFolders::FormatIndex(1, width("Code")));
        EXPECT_EQ(m_inFolder.count(code), 0) << qPrintable(m_byCode[code].desc);
    }
    EXPECT_EQ(m_byCode[custom.disclaimer].leftMargin, 1440);
    EXPECT_EQ(m_byCode[custom.footer].leftMargin, 360);
}

// Every comment sits in a folder, has a description the tree shows whole
// whose first word AutoPaste completes to it alone (no keyword of the folder
// starts another), and a body the comment editor loads without complaint in
// its font.
TEST_F(StarterLibraryTest, EveryCommentIsUsable)
{
    for (const QString &folder : m_inFolder.uniqueKeys()) {
        SCOPED_TRACE(folder.toStdString());
        ASSERT_TRUE(m_byCode.contains(folder));
        QSet<QString> firstWords;
        for (auto it = m_inFolder.constFind(folder); it != m_inFolder.cend() && it.key() == folder; ++it) {
            const Comment &c = it.value();
            SCOPED_TRACE(c.desc.toStdString());
            EXPECT_FALSE(c.desc.isEmpty());
            EXPECT_LE(c.desc.size(), 50);
            qsizetype end = 0;
            while (end < c.desc.size() && c.desc.at(end).isLetterOrNumber())
                ++end;
            const QString word = c.desc.left(end).toUpper();
            EXPECT_FALSE(word.isEmpty());
            for (const QString &other : std::as_const(firstWords))
                EXPECT_FALSE(other.startsWith(word) || word.startsWith(other)) << qPrintable(other);
            firstWords.insert(word);

            RichDocument body;
            EXPECT_EQ(body.loadRtf(c.body), QStringList());
            EXPECT_GT(body.plainText().trimmed().size(), 20);
            EXPECT_TRUE(body.toRtf().contains("Courier New"));
            EXPECT_TRUE(body.toRtf().contains("\\fs20"));
        }
    }
}

// The sample bodies offered for a new custom disclaimer and inspection
// details comment are installed beside the program and read cleanly.
TEST(StarterSamples, SampleBodiesLoad)
{
    for (const char *name : {"SampleDisclaimer.rtf", "SampleInspectionDetails.rtf"}) {
        RichDocument document;
        EXPECT_EQ(document.loadRtfFile(QStringLiteral(CPI_BIN_DIR "/") + QLatin1String(name)), QStringList())
            << name;
        EXPECT_GT(document.plainText().trimmed().size(), 200) << name;
    }
}

// A new inspector's database folder, made by the program's fill from the
// installed set, starts with the library: the Foundations page of a report
// finds its folder and its comments.
TEST(StarterProfile, NewInspectorHasTheStarterComments)
{
    QTemporaryDir dir;
    Folders folders = Folders::resolve(freshProfile(dir));
    QString problem;
    ASSERT_EQ(Inspectors::PrepareSharedDatabase(folders, &problem), Inspectors::SpaceReady)
        << qPrintable(problem);
    ASSERT_EQ(Inspectors::PrepareDatabaseSpace(&folders, QStringLiteral("00001"), &problem),
              Inspectors::SpaceReady)
        << qPrintable(problem);

    XbTable prepared, comments;
    prepared.setFolder(folders.inspectorDatabaseDir());
    prepared.setTableName(QStringLiteral("DB_PreparedFolders.DBF"));
    prepared.open();
    comments.setFolder(folders.inspectorDatabaseDir());
    comments.setTableName(QStringLiteral("DB_PreparedComments.DBF"));
    comments.open();
    const QString foundations = PreparedFolders::FolderForPage(prepared, 2, 0, false);
    ASSERT_FALSE(foundations.isEmpty());
    comments.setIndexTag(QStringLiteral("FLDDESC"));
    comments.setRange({foundations}, {foundations});
    int count = 0;
    for (comments.first(); !comments.isEof(); comments.next())
        ++count;
    EXPECT_GE(count, 3);
}

// The fill brings whole tables only: a user's table that lost its memo file
// does not get the starter's beside it, which would show starter text in
// his comments.
TEST(StarterProfile, FillNeverPutsStarterFilesBesideAUsersTable)
{
    QTemporaryDir dir;
    Folders folders = Folders::resolve(freshProfile(dir));
    QString problem;
    ASSERT_EQ(Inspectors::PrepareSharedDatabase(folders, &problem), Inspectors::SpaceReady);
    ASSERT_EQ(Inspectors::PrepareDatabaseSpace(&folders, QStringLiteral("00001"), &problem),
              Inspectors::SpaceReady);
    const QDir database(folders.inspectorDatabaseDir());
    QString memo;
    for (const QString &name : database.entryList(QDir::Files)) {
        if (name.compare(QLatin1String("DB_PreparedComments.fpt"), Qt::CaseInsensitive) == 0)
            memo = name;
    }
    ASSERT_FALSE(memo.isEmpty());
    ASSERT_TRUE(QFile::remove(database.filePath(memo)));
    // A table missing altogether comes back whole.
    QString folderTable;
    for (const QString &name : database.entryList({QStringLiteral("DB_PreparedFolders.*")}, QDir::Files)) {
        if (name.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
            folderTable = name;
        ASSERT_TRUE(QFile::remove(database.filePath(name)));
    }
    ASSERT_FALSE(folderTable.isEmpty());

    ASSERT_EQ(Inspectors::PrepareDatabaseSpace(&folders, QStringLiteral("00001"), &problem),
              Inspectors::SpaceReady);
    EXPECT_FALSE(QFileInfo::exists(database.filePath(memo)));
    EXPECT_TRUE(QFileInfo::exists(database.filePath(folderTable)));
}
