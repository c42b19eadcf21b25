/*
 * Exercises the TMData table layer, and the Inspectors setup beside it, against real xBase files
 * in a temporary folder. The fixture places the starter archive in a fake program folder, resolves
 * the folders, prepares the shared database and the inspector space "00001", and points TMData's
 * tables there, so each test starts from a fresh new database. Most tests damage or age those
 * files first: a renamed data file, missing tags or fields, an old pulldown table, deleted files.
 * They then check that opening, converting or preparing repairs them, and that a second pass
 * changes nothing. Others cover code numbering, record copying, rich-text memos, inspector
 * records, and whether a second xBase engine accepts every table.
 */
#include "TMData.h"
#include "CorvaneError.h"
#include "Inspectors.h"
#include "PreparedFolders.h"
#include "RefusedWrites.h"
#include "RichDocument.h"
#include "TableSchemas.h"
#include "TestSupport.h"
#include "ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class TMDataTest : public ::testing::Test
{
protected:
    // The starter archive must be in the program folder before preparation runs, because preparing
    // the databases reads it from there. A later test deletes it again to see preparation fail. An
    // ASSERT failure here makes gtest skip the test body.
    void SetUp() override
    {
        Folders::Sources s;
        s.executableDir = m_dir.filePath(QStringLiteral("program"));
        s.shellAppData = m_dir.filePath(QStringLiteral("appdata"));
        QDir().mkpath(s.executableDir);
        QFile::copy(QStringLiteral(CPI_BIN_DIR "/VirginDatabase.zip"),
                    s.executableDir + QLatin1String("/VirginDatabase.zip"));
        m_folders = Folders::resolve(s);
        QString problem;
        ASSERT_EQ(Inspectors::PrepareSharedDatabase(m_folders, &problem), Inspectors::SpaceReady);
        // Every test works in the space for database code "00001". The shared database has to be
        // ready before this call.
        ASSERT_EQ(Inspectors::PrepareDatabaseSpace(&m_folders, QStringLiteral("00001"), &problem),
                  Inspectors::SpaceReady)
            << problem.toStdString();
        // TMData needs the resolved folders before its tables can be pointed at the inspector's
        // folder.
        m_data.setFolders(m_folders);
        m_data.PointTablesAtInspector();
    }

    // Tests build paths by appending a file name straight to this, with no separator, so it
    // already ends in one.
    QString db() const { return m_folders.inspectorDatabaseDir(); }

    // Appends a report that has only ReportNo set. Callers pass numbers already left-padded to the
    // field's 15 characters.
    void appendReport(XbTable &t, const QString &number)
    {
        t.append();
        t.setText(QStringLiteral("ReportNo"), number);
        t.post();
    }

    // Members are destroyed in reverse order, so TMData and its tables go before the temporary
    // folder is removed.
    QTemporaryDir m_dir;
    Folders m_folders;
    TMData m_data;
};

} // namespace

// A pack interrupted between its renames leaves the data file as ".pck";
// the next open must find it under its own name.
TEST_F(TMDataTest, PckDataFileIsRenamedBack)
{
    // Imitates a pack that stopped halfway, so that only the ".pck" name is left on disk.
    ASSERT_TRUE(
        QFile::rename(db() + QLatin1String("DB_PIReports.DBF"), db() + QLatin1String("DB_PIReports.pck")));
    m_data.OpenTable(m_data.DSet_PropDB, TMData::SharedOpen);
    EXPECT_TRUE(m_data.DSet_PropDB.isOpen());
    EXPECT_TRUE(QFile::exists(db() + QLatin1String("DB_PIReports.DBF")));
    EXPECT_FALSE(QFile::exists(db() + QLatin1String("DB_PIReports.pck")));
    // The open still selects the default REPORTNO tag after renaming the file back.
    EXPECT_EQ(m_data.DSet_PropDB.indexTag(), QStringLiteral("REPORTNO"));
}

// Older databases lack the street tags; they are added on the first open,
// and only then.
TEST_F(TMDataTest, StreetTagsAreAddedOnce)
{
    // Builds the older layout of the report table: the same schema minus every PropStr tag except
    // PropStrNam.
    TableSchema old = TableSchemas::piReports();
    old.tags.removeIf([](const XbTagDef &t) {
        return t.name.startsWith(QLatin1String("PropStr")) && t.name != QLatin1String("PropStrNam");
    });
    // All three files go, so that create() writes a clean old-style table with its index and memo.
    for (const char *ext : {"DB_PIReports.DBF", "DB_PIReports.cdx", "DB_PIReports.fpt"})
        QFile::remove(db() + QLatin1String(ext));
    TableSchemas::create(old, db());

    m_data.OpenAllTables(TMData::SharedOpen);
    QStringList tags = m_data.DSet_PropDB.tags();
    // Each street tag must appear exactly once, which shows it was added and not duplicated.
    EXPECT_EQ(tags.filter(QStringLiteral("PROPSTRNO"), Qt::CaseInsensitive).size(), 1);
    EXPECT_EQ(tags.filter(QStringLiteral("PROPSTR2"), Qt::CaseInsensitive).size(), 1);
    // The report number width is read from the opened table; here it is 15.
    EXPECT_EQ(m_data.ReportNumberWidth(), 15);
    m_data.CloseAllTables();
    // The reopen must find the tags already present and add none, so the tag count is unchanged.
    m_data.OpenAllTables(TMData::SharedOpen);
    EXPECT_EQ(m_data.DSet_PropDB.tags().size(), tags.size());
}

// Codes wrap around to zero when the field is full, and a code held by a
// deleted record is never given out again before a pack.
TEST_F(TMDataTest, NextCodeWrapsAndSkipsDeletedCodes)
{
    // Worked example: the counter at 98 gives "99". The next step, 100, no longer fits in two
    // characters, so it gives "00" and resets the counter to 0.
    qint64 counter = 98;
    EXPECT_EQ(TMData::NextCode(counter, 2), QStringLiteral("99"));
    EXPECT_EQ(TMData::NextCode(counter, 2), QStringLiteral("00"));
    EXPECT_EQ(counter, 0);

    const QString path = m_dir.filePath(QStringLiteral("codes.dbf"));
    // Creates a table with a single two-character field named Code and one tag on it.
    XbTable::create(path, {{QStringLiteral("Code"), 'C', 2, 0}},
                    {{QStringLiteral("CODE"), QStringLiteral("CODE")}});
    XbTable t;
    t.setFolder(m_dir.path());
    t.setTableName(QStringLiteral("codes.dbf"));
    t.open();
    for (const char *code : {"99", "00", "01"}) {
        t.append();
        t.setText(0, QLatin1String(code));
        t.post();
    }
    // The tag is needed only to find record "00"; it is cleared again before NextFreeCode runs.
    t.setIndexTag(QStringLiteral("CODE"));
    ASSERT_TRUE(t.findKey(QStringLiteral("00")));
    // The record is only marked deleted; it stays in the file and the index until a pack.
    t.deleteRecord();
    t.setIndexTag(QString());
    // "00" is held by the deleted record and "01" by a live one. That leaves "02" as the expected
    // free code; "00" would come back only if deleted records were ignored.
    EXPECT_EQ(TMData::NextFreeCode(t, QStringLiteral("Code"), QStringLiteral("CODE")), QStringLiteral("02"));
    // NextFreeCode works through the CODE tag, but it must hand the table back with the tag it
    // found, here none.
    EXPECT_EQ(t.indexTag(), QString());
}

TEST_F(TMDataTest, OldPulldownsAreConvertedOnce)
{
    // An older database: the new pulldown table empty beside the old one.
    TableSchemas::create(TableSchemas::pullDowns(), db());
    const QString oldPath = db() + QLatin1String("DB_PullDowns.DBF");
    XbTable::create(oldPath,
                    {{QStringLiteral("Parent"), 'N', 2, 0},
                     {QStringLiteral("Index"), 'N', 3, 0},
                     {QStringLiteral("Desc"), 'C', 30, 0}});
    {
        XbTable old;
        old.setFolder(db());
        old.setTableName(QStringLiteral("DB_PullDowns.DBF"));
        // The old table is filled inside this block so that its XbTable has gone before the
        // conversion opens the file.
        old.open();
        const struct
        {
            int parent;
            int index;
            const char *desc;
        } rows[] = {{4, 7, "Slab"}, {4, 8, "Pier and Beam"}, {12, 1, "Skipped"}, {1, 2, "Austin"}};
        for (const auto &r : rows) {
            old.append();
            old.setValue(0, r.parent);
            old.setValue(1, r.index);
            old.setText(2, QLatin1String(r.desc));
            old.post();
        }
    }
    // "Pier and Beam" is already in list 0030, numbered 0000, so converting the old row with that
    // text must not add a second copy.
    m_data.AddPulldownItem(QStringLiteral("0030"), QStringLiteral("Pier and Beam"));
    m_data.ConvertOldPulldowns();
    // A second conversion must find nothing left to do.
    m_data.ConvertOldPulldowns();

    EXPECT_FALSE(QFile::exists(oldPath));
    // The old table is kept under the ".dbf_" name rather than deleted, and that rename is what
    // makes the second call a no-op.
    EXPECT_TRUE(QFile::exists(db() + QLatin1String("DB_PullDowns.dbf_")));
    XbTable &p = m_data.DSet_PullDowns;
    m_data.OpenTable(p, TMData::SharedOpen);
    // With the PI tag the items come out ordered by parent, then index, which is the order the
    // expected list is written in.
    p.setIndexTag(QStringLiteral("PI"));
    QStringList items;
    for (p.first(); !p.isEof(); p.next())
        items.append(p.text(QStringLiteral("Parent")) + QLatin1Char('|') + p.text(QStringLiteral("Index"))
                     + QLatin1Char('|') + p.text(QStringLiteral("Desc"), XbTable::TrimTrailingBlanks));
    EXPECT_EQ(items, QStringList({u"0010|0102|Austin"_s, u"0030|0000|Pier and Beam"_s, u"0030|0107|Slab"_s}));
}

TEST_F(TMDataTest, AddPulldownItemNumbersTheList)
{
    // Recreating the table empties it, so list 0050 starts without items.
    TableSchemas::create(TableSchemas::pullDowns(), db()); // no starter items
    m_data.AddPulldownItem(QStringLiteral("0050"), QStringLiteral("Gas"));
    m_data.AddPulldownItem(QStringLiteral("0050"), QStringLiteral("Electric"));
    m_data.AddPulldownItem(QStringLiteral("0060"), QStringLiteral("Other list"));
    XbTable &p = m_data.DSet_PullDowns;
    // AddPulldownItem opens the table itself and leaves it closed when it found it closed.
    EXPECT_FALSE(p.isOpen());
    m_data.OpenTable(p, TMData::SharedOpen);
    // PD locates an item by its parent code together with its text.
    p.setIndexTag(QStringLiteral("PD"));
    ASSERT_TRUE(p.findKey(QVariantList {QStringLiteral("0050"), QStringLiteral("Electric")}));
    // Numbering is per list and starts at 0000: Gas took 0000, so Electric gets 0001.
    EXPECT_EQ(p.text(QStringLiteral("Index")), QStringLiteral("0001"));
}

// A write the disk refuses is reported with the engine's text and leaves
// the list as it was; an empty or blank text adds nothing and says nothing.
TEST_F(TMDataTest, AddPulldownItemReportsWhatItCouldNotWrite)
{
    TableSchemas::create(TableSchemas::pullDowns(), db());
    // Counts the items of one list. The guards restore the table's open state and tag afterwards,
    // so a count does not disturb what is checked next.
    const auto count = [this](const QString &code) {
        TMData::OpenGuard open(m_data, m_data.DSet_PullDowns);
        TMData::TagGuard guard(m_data.DSet_PullDowns);
        m_data.DSet_PullDowns.setIndexTag(QStringLiteral("PI"));
        m_data.DSet_PullDowns.setRange({code}, {code});
        int n = 0;
        for (m_data.DSet_PullDowns.first(); !m_data.DSet_PullDowns.isEof(); m_data.DSet_PullDowns.next())
            ++n;
        return n;
    };
    // Seeded with text, so the test can see that a successful add clears the message.
    QString error = QStringLiteral("left over");
    EXPECT_TRUE(m_data.AddPulldownItem(QStringLiteral("0010"), QStringLiteral("Austin"), &error));
    EXPECT_EQ(error, QString());
    // Both a null text and an all-blank text must be refused without setting an error.
    for (const QString &empty : {QString(), QStringLiteral("   ")}) {
        EXPECT_FALSE(m_data.AddPulldownItem(QStringLiteral("0010"), empty, &error));
        EXPECT_EQ(error, QString());
    }
    EXPECT_EQ(count(QStringLiteral("0010")), 1);

    // The table open, as the Pulldown Items Manager keeps it.
    m_data.OpenTable(m_data.DSet_PullDowns, TMData::SharedOpen);
    {
        // While this object exists, disk writes are refused. The assert makes sure that refusal is
        // really in force before relying on it.
        RefusedWrites refused;
        ASSERT_TRUE(refused.isActive());
        EXPECT_FALSE(m_data.AddPulldownItem(QStringLiteral("0010"), QStringLiteral("Dallas"), &error));
    }
    // The message carries the engine's text, which names the file that could not be written.
    EXPECT_TRUE(error.contains(QStringLiteral("DB_PullDowns2"), Qt::CaseInsensitive)) << error.toStdString();
    // The failed append must not leave the open table mid-edit; it is back in browse state.
    EXPECT_EQ(m_data.DSet_PullDowns.state(), XbTable::BrowseState);
    m_data.DSet_PullDowns.close();
    EXPECT_EQ(count(QStringLiteral("0010")), 1);
    // The next item is numbered as if the refused one never was.
    EXPECT_TRUE(m_data.AddPulldownItem(QStringLiteral("0010"), QStringLiteral("Dallas"), &error));
    m_data.OpenTable(m_data.DSet_PullDowns, TMData::SharedOpen);
    m_data.DSet_PullDowns.setIndexTag(QStringLiteral("PD"));
    ASSERT_TRUE(
        m_data.DSet_PullDowns.findKey(QVariantList {QStringLiteral("0010"), QStringLiteral("Dallas")}));
    // Austin holds 0000, so Dallas gets 0001; the refused attempt used up no number.
    EXPECT_EQ(m_data.DSet_PullDowns.text(QStringLiteral("Index")), QStringLiteral("0001"));
}

// The working copy and the save work by position, so a record copied there
// and back must keep every field, memos included.
TEST_F(TMDataTest, CopyRecordIntoKeepsEveryField)
{
    m_data.OpenAllTables(TMData::SharedOpen);
    XbTable &pi = m_data.DSet_PropDB;
    pi.append();
    // Report numbers are stored left-padded to the field's 15 characters.
    pi.setText(QStringLiteral("ReportNo"), QStringLiteral("        2024-17"));
    pi.setDate(pi.field(QStringLiteral("ReportDate")), QDate(2024, 3, 7));
    pi.setText(QStringLiteral("CLName"), QString::fromUtf8("M\u00fcller"));
    pi.setInteger(pi.field(QStringLiteral("FeeCharged")), 33);
    pi.setNumber(pi.field(QStringLiteral("FeeBal")), 123.45);
    pi.setNumber(pi.field(QStringLiteral("FeeTaxRate")), 0.775);
    pi.setText(QStringLiteral("FndFlg"), QString(QChar(5)));
    pi.setMemo(pi.field(QStringLiteral("FndCmt")), QByteArray("{\\rtf1 Foundation is sound.}"));
    // A 70000-byte memo, beyond 65535 bytes, so a copied memo must keep its full length.
    pi.setMemo(pi.field(QStringLiteral("CoverPage")), QByteArray(70000, 'x'));
    pi.post();

    // Passing an empty number leaves field 0, the report number, blank in the copy.
    TMData::CopyRecordInto(pi, m_data.DSet_PropDBWork, QString());
    XbTable &work = m_data.DSet_PropDBWork;
    work.first();
    ASSERT_FALSE(work.isEof());
    ASSERT_EQ(work.fieldCount(), pi.fieldCount());
    EXPECT_TRUE(work.text(0).trimmed().isEmpty()) << "field 0 is set only from the number given";
    // Fields are compared by position from 1 on, since copying works by position and field 0 was
    // set from the given number.
    for (int i = 1; i < pi.fieldCount(); ++i)
        EXPECT_EQ(work.value(i), pi.value(i)) << pi.fieldDef(i).name.toStdString();

    // The copy back carries a new number, so it becomes a second report and does not overwrite the
    // first.
    TMData::CopyRecordInto(work, pi, QStringLiteral("       2024-17B"));
    pi.setIndexTag(QStringLiteral("REPORTNO"));
    ASSERT_TRUE(pi.findKey(QStringLiteral("       2024-17B")));
    EXPECT_EQ(pi.memo(pi.field(QStringLiteral("CoverPage"))), QByteArray(70000, 'x'));
}

// A typed number is checked against live reports and against reports only
// marked for deletion; the index look-up must see the latter, the seek not.
TEST_F(TMDataTest, KeyInIndexSeesDeletedReports)
{
    m_data.OpenAllTables(TMData::SharedOpen);
    XbTable &pi = m_data.DSet_PropDB;
    appendReport(pi, QStringLiteral("            abc"));
    appendReport(pi, QStringLiteral("          OLD-1"));
    // No tag is set here; the REPORTNO tag chosen when the tables were opened is still active.
    ASSERT_TRUE(pi.findKey(QStringLiteral("          OLD-1")));
    pi.deleteRecord();
    // The number was stored in lower case and is looked up in upper case, yet it is found through
    // REPORTNO.
    EXPECT_TRUE(pi.keyInIndex(QStringLiteral("REPORTNO"), QStringLiteral("            ABC")));
    // keyInIndex still finds a report that is only marked deleted, so the number stays unavailable
    // for reuse.
    EXPECT_TRUE(pi.keyInIndex(QStringLiteral("REPORTNO"), QStringLiteral("          OLD-1")));
    EXPECT_TRUE(pi.findKey(QStringLiteral("            ABC")));
    // findKey, unlike keyInIndex, passes over deleted records.
    EXPECT_FALSE(pi.findKey(QStringLiteral("          OLD-1")));
}

TEST_F(TMDataTest, MapRealtorCodeReusesByNameAndCreatesWhenMissing)
{
    m_data.OpenAllTables(TMData::SharedOpen);
    const QString sourceFolder = m_dir.filePath(QStringLiteral("source"));
    QDir().mkpath(sourceFolder);
    TableSchemas::create(TableSchemas::realtors(), sourceFolder);
    XbTable source;
    source.setFolder(sourceFolder);
    source.setTableName(QStringLiteral("DB_Realtors.dbf"));
    source.open();
    auto addRealtor = [](XbTable &t, const char *code, const char *name, const char *city) {
        t.append();
        t.setText(QStringLiteral("RCode"), QLatin1String(code));
        t.setText(QStringLiteral("Realtor"), QLatin1String(name));
        t.setText(QStringLiteral("City"), QLatin1String(city));
        t.post();
    };
    addRealtor(source, "00007", "Lone Star Realty", "Austin");
    addRealtor(source, "00008", "Hill Country Homes", "Kerrville");
    XbTable &target = m_data.DSet_Realtors;
    addRealtor(target, "00001", "Lone Star Realty", "Austin");
    // The source is left on REALTOR so the test can check afterwards that MapRealtorCode restores
    // it.
    source.setIndexTag(QStringLiteral("REALTOR"));

    // Source 00007 has the same name as target 00001, so the existing target code is reused and no
    // record is added.
    EXPECT_EQ(TMData::MapRealtorCode(QStringLiteral("00007"), source, target), QStringLiteral("00001"));
    // Source 00008 has no namesake in the target, so a record is added under the next code, 00002,
    // carrying the source's city.
    const QString created = TMData::MapRealtorCode(QStringLiteral("00008"), source, target);
    EXPECT_EQ(created, QStringLiteral("00002"));
    target.setIndexTag(QStringLiteral("RCODE"));
    ASSERT_TRUE(target.findKey(created));
    EXPECT_EQ(target.text(QStringLiteral("City")).trimmed(), QStringLiteral("Kerrville"));
    // A code that is missing from the source still receives a fresh target code, 00003.
    EXPECT_EQ(TMData::MapRealtorCode(QStringLiteral("00099"), source, target), QStringLiteral("00003"));
    // A blank code maps to a single space instead of a new code.
    EXPECT_EQ(TMData::MapRealtorCode(QStringLiteral("   "), source, target), QStringLiteral(" "));
    // Both tables keep the tags they had.
    EXPECT_EQ(source.indexTag(), QStringLiteral("REALTOR"));
}

TEST_F(TMDataTest, RichTextGoesToMemoFieldsOnly)
{
    m_data.OpenAllTables(TMData::SharedOpen);
    XbTable &pi = m_data.DSet_PropDB;
    pi.append();
    pi.setText(QStringLiteral("ReportNo"), QStringLiteral("1"));
    EXPECT_TRUE(TMData::SaveRichText(QByteArray("{\\rtf1 x}"), pi, QStringLiteral("FndCmt")));
    // CLName is a character field, so rich text is refused there.
    EXPECT_FALSE(TMData::SaveRichText(QByteArray("{\\rtf1 x}"), pi, QStringLiteral("CLName")));
    // An empty byte array is accepted and clears the memo.
    EXPECT_TRUE(TMData::SaveRichText(QByteArray(), pi, QStringLiteral("FndCmt")));
    pi.post();
    // Seeded with text, so the test can see that loading an empty memo overwrites the buffer.
    QByteArray rtf("unchanged");
    EXPECT_TRUE(TMData::LoadRichText(&rtf, pi, QStringLiteral("FndCmt")));
    EXPECT_TRUE(rtf.isEmpty());
    EXPECT_EQ(pi.memoLength(pi.field(QStringLiteral("FndCmt"))), 0);
    // An unknown field name makes the load fail.
    EXPECT_FALSE(TMData::LoadRichText(&rtf, pi, QStringLiteral("NoSuchField")));
}

// A document that holds nothing is stored as a cleared memo, not as an
// empty RTF document; a comment comes back with its text; an old plain-text
// memo loads as text.
TEST_F(TMDataTest, RichDocumentsInMemos)
{
    m_data.OpenAllTables(TMData::SharedOpen);
    XbTable &pi = m_data.DSet_PropDB;
    pi.append();
    pi.setText(QStringLiteral("ReportNo"), QStringLiteral("2"));
    RichDocument doc;
    // A document with no content is saved as a memo of length 0, not as an empty RTF document.
    EXPECT_TRUE(TMData::SaveRichText(&doc, pi, QStringLiteral("FndCmt")));
    EXPECT_EQ(pi.memoLength(pi.field(QStringLiteral("FndCmt"))), 0);
    doc.body()->setPlainText(QStringLiteral("Slab foundation; minor cracks."));
    EXPECT_TRUE(TMData::SaveRichText(&doc, pi, QStringLiteral("RoofCvrCmt")));
    // Saving marks the document's body as unmodified.
    EXPECT_FALSE(doc.body()->isModified());
    // A plain-text memo with CRLF line ends, as older data stores it, has to load as text.
    pi.setMemo(pi.field(QStringLiteral("WallsCmt")), QByteArray("Walls are straight.\r\nNo cracks."));
    pi.post();

    RichDocument back;
    ASSERT_TRUE(TMData::LoadRichText(&back, pi, QStringLiteral("RoofCvrCmt")));
    EXPECT_EQ(back.plainText().trimmed(), QStringLiteral("Slab foundation; minor cracks."));
    ASSERT_TRUE(TMData::LoadRichText(&back, pi, QStringLiteral("FndCmt")));
    EXPECT_TRUE(back.isEmpty());
    ASSERT_TRUE(TMData::LoadRichText(&back, pi, QStringLiteral("WallsCmt")));
    EXPECT_TRUE(back.plainText().contains(QStringLiteral("No cracks.")));
    EXPECT_FALSE(TMData::LoadRichText(&back, pi, QStringLiteral("CLName")));
}

// Existing tables are never replaced; a missing table set comes back empty.
TEST_F(TMDataTest, PrepareDatabaseSpaceAddsOnlyMissingTables)
{
    // A realtor record is added first, to prove that preparing the space again does not replace an
    // existing table.
    m_data.OpenTable(m_data.DSet_Realtors, TMData::SharedOpen);
    m_data.DSet_Realtors.append();
    m_data.DSet_Realtors.setText(QStringLiteral("RCode"), QStringLiteral("00001"));
    m_data.DSet_Realtors.post();
    m_data.DSet_Realtors.close();
    // Only the agents table's files are removed, so the space is left with exactly one table
    // missing.
    for (const char *f : {"DB_Agents.dbf", "DB_Agents.cdx", "DB_Agents.fpt"})
        ASSERT_TRUE(QFile::remove(db() + QLatin1String(f)));

    QString problem;
    ASSERT_EQ(Inspectors::PrepareDatabaseSpace(&m_folders, QStringLiteral("00001"), &problem),
              Inspectors::SpaceReady);
    EXPECT_TRUE(QFile::exists(db() + QLatin1String("DB_Agents.dbf")));
    m_data.OpenTable(m_data.DSet_Realtors, TMData::SharedOpen);
    // The realtor added earlier is still there, so only the missing table was recreated.
    EXPECT_EQ(m_data.DSet_Realtors.recordCount(), 1u);
    // A code made only of blanks is refused with NoDatabaseCode.
    EXPECT_EQ(Inspectors::PrepareDatabaseSpace(&m_folders, QStringLiteral("  "), &problem),
              Inspectors::NoDatabaseCode);
}

TEST_F(TMDataTest, MissingEmptyDatabaseSetIsReported)
{
    // Without the starter archive, a new table set cannot be created.
    QFile::remove(m_folders.installDir() + QLatin1String("VirginDatabase.zip"));
    QString problem;
    // Code 00002 has no space yet, unlike 00001 which the fixture prepared, so tables would have
    // to be created.
    EXPECT_EQ(Inspectors::PrepareDatabaseSpace(&m_folders, QStringLiteral("00002"), &problem),
              Inspectors::TablesNotCreated);
    EXPECT_TRUE(problem.startsWith(
        QStringLiteral("Error occurred while creating a set of database files for the inspector: ")));
}

// All sponsors share one record, which is never listed; nameless records
// are not listed either; new inspectors share the database folder 00001.
TEST_F(TMDataTest, InspectorsAndTheirSponsorRecord)
{
    Inspectors inspectors(&m_data);
    InspectorDetails a;
    a.firstName = QStringLiteral("Ann");
    a.lastName = QStringLiteral("Able");
    a.sponsorLastName = QStringLiteral("First Sponsor");
    InspectorDetails b;
    b.firstName = QStringLiteral("Bob");
    b.middleInitial = QStringLiteral("C");
    b.lastName = QStringLiteral("Baker");
    b.sponsorLastName = QStringLiteral("Second Sponsor");
    b.sponsorPiCertification = true;
    // An empty code saves each inspector as a new one and returns the code it was given.
    const QString codeA = inspectors.saveInspector(QString(), a, Inspectors::WriteCertifications);
    const QString codeB = inspectors.saveInspector(QString(), b, Inspectors::WriteCertifications);
    // An inspector without any name is saved, but it must stay out of the list.
    inspectors.saveInspector(QString(), InspectorDetails(), Inspectors::WriteCertifications);

    const QList<Inspectors::Entry> list = inspectors.entries();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).displayName, QStringLiteral("Ann Able"));
    // The display name joins first name, middle initial and last name with single spaces.
    EXPECT_EQ(list.at(1).displayName, QStringLiteral("Bob C Baker"));

    CurrentInspector ann, bob;
    ASSERT_TRUE(inspectors.LoadCurrentInspector(codeA, &ann));
    ASSERT_TRUE(inspectors.LoadCurrentInspector(codeB, &bob));
    EXPECT_EQ(ann.dbCode, QStringLiteral("00001"));
    EXPECT_EQ(ann.sponsorCode, QStringLiteral("01000"));
    // Sponsor details live in the shared record 01000, so Ann now reads the sponsor name that Bob
    // saved last.
    EXPECT_EQ(ann.details.sponsorLastName, QStringLiteral("Second Sponsor"));
    EXPECT_TRUE(bob.details.sponsorPiCertification);
    EXPECT_EQ(bob.initials(), QStringLiteral("BCB"));

    // With a Texas report open the certification choices are not stored.
    b.piCertification = true;
    // KeepCertifications leaves the stored certification choices alone, so the new piCertification
    // value is not written.
    inspectors.saveInspector(codeB, b, Inspectors::KeepCertifications);
    ASSERT_TRUE(inspectors.LoadCurrentInspector(codeB, &bob));
    EXPECT_FALSE(bob.details.piCertification);

    inspectors.deleteInspector(codeA);
    EXPECT_EQ(inspectors.entries().size(), 1);
}

TEST_F(TMDataTest, UpgradeInspectorsTableAddsMissingFields)
{
    const QString shared = m_folders.sharedDatabaseDir();
    // The inspectors table lives in the shared folder; its files are removed so the older layout
    // can be created in their place.
    for (const char *f : {"DB_Inspectors.dbf", "DB_Inspectors.cdx"})
        QFile::remove(shared + QLatin1String(f));
    TableSchema old = TableSchemas::inspectors();
    // Builds an older layout by dropping the WDILic, PICert and WDICert fields from the current
    // schema.
    old.fields.removeIf([](const XbFieldDef &f) {
        return f.name == QLatin1String("WDILic") || f.name == QLatin1String("PICert")
            || f.name == QLatin1String("WDICert");
    });
    TableSchemas::create(old, shared);
    m_data.UpgradeInspectorsTable();
    m_data.OpenTable(m_data.DSet_Inspectors, TMData::SharedOpen);
    EXPECT_GE(m_data.DSet_Inspectors.fieldIndex(QStringLiteral("WDILic")), 0);
    // The added fields match the current schema: WDILic is 30 characters wide and PICert is
    // logical.
    EXPECT_EQ(m_data.DSet_Inspectors.fieldDef(m_data.DSet_Inspectors.field(QStringLiteral("WDILic"))).length,
              30);
    EXPECT_EQ(m_data.DSet_Inspectors.fieldDef(m_data.DSet_Inspectors.field(QStringLiteral("PICert"))).type,
              'L');
    const int fields = m_data.DSet_Inspectors.fieldCount();
    // Closed again, so the second upgrade meets the same conditions as the first and has to add
    // nothing.
    m_data.DSet_Inspectors.close();
    m_data.UpgradeInspectorsTable();
    m_data.OpenTable(m_data.DSet_Inspectors, TMData::SharedOpen);
    EXPECT_EQ(m_data.DSet_Inspectors.fieldCount(), fields);
}

// The tables of a new database, and the same tables after the program has
// opened them (working copies, required folders), pass the engine's check.
TEST_F(TMDataTest, NewDatabaseTablesVerify)
{
    m_data.OpenAllTables(TMData::SharedOpen);
    // Opening and closing every table lets the program create its working copies and required
    // folders before the check.
    m_data.CloseAllTables();
    QStringList tables = QDir(db()).entryList({QStringLiteral("*.dbf")}, QDir::Files);
    tables += QDir(m_folders.workDir()).entryList({QStringLiteral("*.dbf")}, QDir::Files);
    ASSERT_GE(tables.size(), 11);
    for (const QString &name : tables) {
        XbTable t;
        // Each name is checked in the folder where it exists, looking in the database folder
        // first.
        t.setFolder(QFile::exists(db() + name) ? db() : m_folders.workDir());
        t.setTableName(name);
        t.open();
        // verify() lists the problems it finds in the file; an empty list means the table passed.
        EXPECT_EQ(t.verify(), QStringList()) << name.toStdString();
    }
    // The starter library already holds the required WDI folder.
    m_data.OpenTable(m_data.DSet_PrepFolders, TMData::SharedOpen);
    EXPECT_FALSE(PreparedFolders::FolderForPage(m_data.DSet_PrepFolders, 9, -1, false).isEmpty());
}

// Another xBase engine opens every table a new database is made of (the
// inspector's, the shared folder's and the export set): it finds memo and
// index under the names it derives (lower-case extensions, whatever the case
// of the table's) and its own check of every tag passes.  The export set has
// exactly the structure and tags of its DB_ namesakes.
TEST_F(TMDataTest, OtherEngineReadsEveryTableOfANewDatabase)
{
    // The test depends on the other engine's checker tool being present.
    CPI_REQUIRE(!TestSupport::peerTool(QStringLiteral("dumpfx")).isEmpty(),
                "the other engine's checker in ../shared/peer/xbase");
    m_data.OpenAllTables(TMData::SharedOpen);
    m_data.CloseAllTables();
    QTemporaryDir exportDir;
    ZipArchive zip(m_folders.installDir() + QLatin1String("VirginDatabase.zip"), ZipArchive::ReadOnly);
    // Only the DBX_ entries, the export set, are extracted into a separate folder.
    zip.extractAll(exportDir.path(), ZipArchive::KeepExisting,
                   [](const QString &name) { return name.startsWith(QLatin1String("DBX_")); });

    int checked = 0;
    for (const QString &folder :
         QStringList {db(), m_folders.sharedDatabaseDir(), exportDir.path() + QLatin1Char('/')}) {
        const QStringList files = QDir(folder).entryList(QDir::Files);
        for (const QString &file : files) {
            const QFileInfo info(file);
            if (info.suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) != 0) {
                // Every file that is not a table must have a lower-case extension, since that is
                // the name the other engine derives for memo and index files.
                EXPECT_EQ(info.suffix(), info.suffix().toLower()) << qPrintable(folder + file);
                continue;
            }
            const TestSupport::PeerCheck peer = TestSupport::peerCheck(folder + file);
            EXPECT_EQ(peer.exitCode, 0) << qPrintable(file) << ": " << qPrintable(peer.output);
            ++checked;
        }
    }
    // At least the 11 tables of a new database plus the 6 export tables.
    EXPECT_GE(checked, 11 + 6);

    const QList<TableSchema> exports = TableSchemas::exportTables();
    ASSERT_EQ(exports.size(), 6);
    for (const TableSchema &schema : exports) {
        XbTable x, original;
        x.setFolder(exportDir.path());
        x.setTableName(schema.fileName);
        ASSERT_NO_THROW(x.open()) << qPrintable(schema.fileName);
        // Skipping the four characters of "DBX_" gives the DB_ namesake. The QDir name filter
        // ignores case, so a ".DBF" file still matches ".dbf".
        const QStringList originals = QDir(db()).entryList({QLatin1String("DB_") + schema.fileName.mid(4)});
        ASSERT_EQ(originals.size(), 1) << qPrintable(schema.fileName);
        original.setFolder(db());
        original.setTableName(originals.first());
        ASSERT_NO_THROW(original.open()) << qPrintable(schema.fileName);
        EXPECT_EQ(x.fieldDefs(), original.fieldDefs()) << qPrintable(schema.fileName);
        EXPECT_EQ(x.tagDefs(), original.tagDefs()) << qPrintable(schema.fileName);
    }
}
