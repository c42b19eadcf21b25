// The table engine's operations on tables it made itself.

#include "CorvaneError.h"
#include "XbTestTables.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <map>

using namespace XbTestTables;

namespace {

// Key value for record n: "R" and n padded to seven digits, so 7 gives "R0000007".
QString number(int n)
{
    return QStringLiteral("R%1").arg(n, 7, 10, QLatin1Char('0'));
}

// A report table in its own temporary folder, opened exclusively by default with flushing on
// request; members are built in declaration order, so the folder exists before path is created and
// path is set before the constructor opens the table.
struct Fixture
{
    QTemporaryDir dir;
    QString path = createReports(dir);
    XbTable t;

    explicit Fixture(bool exclusive = true)
    {
        point(t, path);
        t.setExclusive(exclusive);
        t.setFlushPolicy(XbTable::FlushOnRequest);
        t.open();
    }

    // Appends and posts one record with n as its key; the date repeats every 40 records, so n = 45
    // gives 2024-01-06, and the memo is "note n".
    void add(int n, const QString &name, double amount)
    {
        t.append();
        t.setText(t.field(QStringLiteral("ReportNo")), number(n));
        t.setText(t.field(QStringLiteral("CLName")), name);
        t.setNumber(t.field(QStringLiteral("Amount")), amount);
        t.setDate(t.field(QStringLiteral("RDate")), QDate(2024, 1, 1).addDays(n % 40));
        t.setMemo(t.field(QStringLiteral("Notes")), QByteArray("note ") + QByteArray::number(n));
        t.post();
    }
};

// Guards the B-tree against split and merge faults: random appends and key
// changes over a small key space (many duplicates, pages emptied and
// refilled), checked against a model and by verify() along the way.
TEST(XbTable, RandomChangesKeepEveryTagInStep)
{
    Fixture f;
    QRandomGenerator rng(1234);
    // The model the tag order is checked against, one name per record number.
    std::map<quint32, QString> names; // recno -> name
    const int nameField = f.t.field(QStringLiteral("CLName"));
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 400; ++i) {
            const QString name = QStringLiteral("N%1").arg(rng.bounded(30));
            // The record number follows the count, so keys stay unique while names come from 30
            // values and repeat; amounts range from -500 to 499.99.
            f.add(int(f.t.recordCount()) + 1, name, rng.bounded(100000) / 100.0 - 500);
            names[f.t.recordNumber()] = name;
        }
        for (int i = 0; i < 300; ++i) {
            const quint32 recno = 1 + rng.bounded(f.t.recordCount());
            ASSERT_TRUE(f.t.goTo(recno));
            f.t.edit();
            // One edit in four writes a name of over 200 characters, "Z" and the number padded on
            // the left with 'x'; cut to the field's 30 it is always "Z" and 29 x's, one shared
            // key.
            const QString name = rng.bounded(4) == 0
                ? QStringLiteral("Z%1").arg(rng.bounded(1000), 200, 10, QLatin1Char('x'))
                : QStringLiteral("N%1").arg(rng.bounded(30));
            f.t.setText(nameField, name);
            f.t.setNumber(f.t.field(QStringLiteral("Amount")), rng.bounded(100000) / 100.0);
            f.t.post();
            // The model keeps what the 30-character field keeps.
            names[recno] = name.left(30);
        }
        const QStringList problems = f.t.verify();
        ASSERT_TRUE(problems.isEmpty()) << qPrintable(problems.join(QLatin1Char('\n')));
    }
    // The LASTNAME order is the model's order.
    f.t.setIndexTag(QStringLiteral("LASTNAME"));
    QList<quint32> expected;
    std::multimap<QString, quint32> byName;
    for (const auto &[recno, name] : names)
        byName.emplace(name.toUpper().leftJustified(30) + number(int(recno)), recno);
    for (const auto &[key, recno] : byName)
        expected.append(recno);
    EXPECT_EQ(walk(f.t), expected);
}

TEST(XbTable, FindKeyRangesAndDeletedRecords)
{
    Fixture f;
    // Odd records are "Smith" and even ones "jones"; amounts are ten times the number.
    for (int n = 1; n <= 300; ++n)
        f.add(n, n % 2 ? QStringLiteral("Smith") : QStringLiteral("jones"), n * 10.0);
    f.t.setIndexTag(QStringLiteral("REPORTNO"));
    ASSERT_TRUE(f.t.findKey(number(123)));
    EXPECT_EQ(f.t.recordNumber(), 123u);
    // "R9" begins no key, so the look-up fails.
    EXPECT_FALSE(f.t.findKey(QStringLiteral("R9")));
    EXPECT_EQ(f.t.recordNumber(), 123u) << "a failed look-up keeps the position";
    // "R00002" begins the keys of records 200 to 299; the first of them is found.
    ASSERT_TRUE(f.t.findKey(QStringLiteral("R00002"))); // a prefix
    EXPECT_EQ(f.t.recordNumber(), 200u);

    // Two values on a tag of two joined fields: the first is padded.
    f.t.setIndexTag(QStringLiteral("LASTNAME"));
    // "JONES" is padded to the 30 characters of CLNAME before the key is joined, so it meets the
    // upper-cased name of record 40.
    ASSERT_TRUE(f.t.findKey(QVariantList {QStringLiteral("JONES"), number(40)}));
    EXPECT_EQ(f.t.recordNumber(), 40u);

    // Deleted records leave walks and look-ups but not KeyInIndex.
    f.t.setIndexTag(QStringLiteral("REPORTNO"));
    ASSERT_TRUE(f.t.findKey(number(7)));
    f.t.deleteRecord();
    EXPECT_EQ(f.t.recordNumber(), 8u) << "delete moves on to the next record";
    EXPECT_FALSE(f.t.findKey(number(7)));
    EXPECT_TRUE(f.t.keyInIndex(QStringLiteral("REPORTNO"), number(7)));
    EXPECT_FALSE(f.t.keyInIndex(QStringLiteral("REPORTNO"), number(7777)));
    EXPECT_EQ(walk(f.t).size(), 299);
    f.t.setShowDeleted(true);
    EXPECT_EQ(walk(f.t).size(), 300);
    f.t.setShowDeleted(false);

    // A range of one key value, as pulldown lists are read.
    f.t.setIndexTag(QStringLiteral("LASTNAME"));
    f.t.setRange({QStringLiteral("SMITH")}, {QStringLiteral("SMITH")});
    const QList<quint32> smiths = walk(f.t);
    // 150 odd records, less deleted record 7.
    EXPECT_EQ(smiths.size(), 149); // record 7 is deleted
    for (quint32 r : smiths)
        EXPECT_EQ(r % 2, 1u);
    f.t.cancelRange();
    EXPECT_EQ(walk(f.t).size(), 299);

    // A descending tag walks from the highest key; Last/Prior walk back.
    f.t.setIndexTag(QStringLiteral("AMOUNT"));
    f.t.first();
    EXPECT_EQ(f.t.recordNumber(), 300u);
    f.t.last();
    EXPECT_EQ(f.t.recordNumber(), 1u);
    f.t.prior();
    EXPECT_EQ(f.t.recordNumber(), 2u);
    // 1000 is record 100's amount; next moves down the amounts to 990, record 99.
    ASSERT_TRUE(f.t.findKey(1000.0));
    EXPECT_EQ(f.t.recordNumber(), 100u);
    f.t.next();
    EXPECT_EQ(f.t.recordNumber(), 99u);
}

// A walk with deleted records shown positions without reading the records;
// what is read or changed afterwards must still be the record the walk
// stands on, deleted flag included.
TEST(XbTable, WalkingWithoutReadingKeepsTheRightRecord)
{
    Fixture f;
    for (int n = 1; n <= 30; ++n)
        f.add(n, QStringLiteral("Name %1").arg(n), n);
    f.t.goTo(7);
    f.t.deleteRecord();
    f.t.setShowDeleted(true);
    f.t.setIndexTag(QStringLiteral("AMOUNT")); // descending: 30 down to 1
    const int amount = f.t.field(QStringLiteral("Amount"));
    const int name = f.t.field(QStringLiteral("CLName"));
    int expected = 30;
    // The descending tag visits records 30 down to 1, so expected always names the current record;
    // only record 7 is deleted.
    for (f.t.first(); !f.t.isEof(); f.t.next(), --expected) {
        EXPECT_EQ(f.t.isDeleted(), expected == 7) << expected;
        EXPECT_EQ(f.t.number(amount), expected);
        // Records 30, 20 and 10 are changed during the walk; record 20 is read back by key
        // afterwards.
        if (expected % 10 == 0) {
            f.t.edit();
            f.t.setText(name, QStringLiteral("Changed %1").arg(expected));
            f.t.post();
        }
    }
    EXPECT_EQ(expected, 0);
    f.t.setIndexTag(QStringLiteral("REPORTNO"));
    ASSERT_TRUE(f.t.findKey(number(20)));
    EXPECT_EQ(f.t.text(name, XbTable::TrimTrailingBlanks), QStringLiteral("Changed 20"));
    EXPECT_EQ(f.t.number(amount), 20);
    EXPECT_TRUE(f.t.verify().isEmpty());
}

TEST(XbTable, FieldValuesRoundTrip)
{
    Fixture f;
    XbTable &t = f.t;
    t.append();
    // Field 0 is ReportNo, C(15): the eight characters "Müller €" come back padded with seven
    // blanks to 15.
    t.setText(0, QStringLiteral("Müller €"));
    // Field names match whatever their case.
    t.setText(t.field(QStringLiteral("clname")), QStringLiteral("x"));
    t.setInteger(t.field(QStringLiteral("FLAGS")), 33);
    t.setNumber(t.field(QStringLiteral("AMOUNT")), -1234.567);
    t.setNumber(t.field(QStringLiteral("RATE")), 0.775);
    t.setLogical(t.field(QStringLiteral("SOLD")), true);
    t.setDate(t.field(QStringLiteral("RDATE")), QDate(1999, 12, 31));
    // 1e15 does not fit AMOUNT's N(12,2), so the setter throws and the earlier value stays.
    EXPECT_THROW(t.setNumber(t.field(QStringLiteral("AMOUNT")), 1e15), CorvaneError);
    t.post();
    t.close();
    t.open();
    EXPECT_EQ(t.text(0), QStringLiteral("Müller €       "));
    EXPECT_EQ(t.text(0, XbTable::TrimTrailingBlanks), QStringLiteral("Müller €"));
    EXPECT_EQ(t.integer(t.field(QStringLiteral("FLAGS"))), 33);
    // Two decimals: -1234.567 is read back as -1234.57.
    EXPECT_DOUBLE_EQ(t.number(t.field(QStringLiteral("AMOUNT"))), -1234.57);
    EXPECT_DOUBLE_EQ(t.number(t.field(QStringLiteral("RATE"))), 0.775);
    EXPECT_TRUE(t.logical(t.field(QStringLiteral("SOLD"))));
    EXPECT_EQ(t.date(t.field(QStringLiteral("RDATE"))), QDate(1999, 12, 31));
    // NOTES was never set on this record.
    EXPECT_TRUE(t.isNull(t.field(QStringLiteral("NOTES"))));
    EXPECT_EQ(t.definedSize(0), 15);
    // fieldIndex gives -1 for an unknown name, while field throws.
    EXPECT_EQ(t.fieldIndex(QStringLiteral("nothere")), -1);
    EXPECT_THROW(t.field(QStringLiteral("nothere")), CorvaneError);
}

// A memo bigger than any buffer the engine uses goes through streams.
TEST(XbTable, LargeMemosStreamBothWays)
{
    Fixture f;
    // 3 MiB and 17 bytes, each depending on its position, so a chunk written at the wrong offset
    // changes the comparison.
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + (i >> 9));
    QBuffer in(&big);
    in.open(QIODevice::ReadOnly);
    f.t.append();
    f.t.setText(0, number(1));
    f.t.writeMemo(f.t.field(QStringLiteral("NOTES")), &in, big.size());
    f.t.post();
    f.t.close();
    f.t.open();
    EXPECT_EQ(f.t.memoLength(f.t.field(QStringLiteral("NOTES"))), big.size());
    QByteArray back;
    QBuffer out(&back);
    out.open(QIODevice::WriteOnly);
    f.t.readMemo(f.t.field(QStringLiteral("NOTES")), &out);
    EXPECT_EQ(back, big);
}

TEST(XbTable, PackRemovesDeletedRecordsAndMemoSpace)
{
    Fixture f;
    for (int n = 1; n <= 500; ++n)
        f.add(n, QStringLiteral("Name %1").arg(n % 17), n);
    f.t.setShowDeleted(false);
    // Every tenth record, 50 in all, is deleted, leaving 450.
    for (int n = 10; n <= 500; n += 10) {
        ASSERT_TRUE(f.t.goTo(quint32(n)));
        f.t.deleteRecord();
    }
    // Flushed first, so the memo file's size on disk includes every memo.
    f.t.flush();
    const qint64 memoBefore = QFileInfo(f.dir.filePath(QStringLiteral("reports.fpt"))).size();
    f.t.pack();
    EXPECT_EQ(f.t.recordCount(), 450u);
    EXPECT_LT(QFileInfo(f.dir.filePath(QStringLiteral("reports.fpt"))).size(), memoBefore);
    EXPECT_FALSE(QFile::exists(f.dir.filePath(QStringLiteral("reports.pck"))));
    f.t.setIndexTag(QStringLiteral("REPORTNO"));
    ASSERT_TRUE(f.t.findKey(number(11)));
    EXPECT_EQ(f.t.memo(f.t.field(QStringLiteral("NOTES"))), QByteArray("note 11"));
    // Record 20 was deleted, so its key is gone after the pack.
    EXPECT_FALSE(f.t.findKey(number(20)));
    EXPECT_TRUE(f.t.verify().isEmpty()) << qPrintable(f.t.verify().join(QLatin1Char('\n')));
}

TEST(XbTable, ZapAndPackNeedAnExclusiveTable)
{
    // The fixture opens the table shared, where zap and pack throw; after an exclusive reopen zap
    // empties it and it accepts records again.
    Fixture f(false);
    f.add(1, QStringLiteral("a"), 1);
    EXPECT_THROW(f.t.zap(), CorvaneError);
    EXPECT_THROW(f.t.pack(), CorvaneError);
    f.t.close();
    f.t.setExclusive(true);
    f.t.open();
    f.t.zap();
    EXPECT_EQ(f.t.recordCount(), 0u);
    EXPECT_TRUE(f.t.isEof());
    f.add(2, QStringLiteral("b"), 2);
    EXPECT_TRUE(f.t.verify().isEmpty());
}

// An interrupted pack leaves the new data file as ".pck"; open() finds it.
TEST(XbTable, OpenRenamesAPackedFileBack)
{
    Fixture f;
    f.add(1, QStringLiteral("a"), 1);
    f.t.close();
    // Renaming the data file to ".pck" leaves the folder as an interrupted pack would.
    ASSERT_TRUE(QFile::rename(f.path, f.dir.filePath(QStringLiteral("reports.pck"))));
    f.t.open();
    EXPECT_EQ(f.t.recordCount(), 1u);
    EXPECT_TRUE(QFile::exists(f.path));
}

// Other engines derive the memo and index names from the table's name with
// lower-case extensions: a table named "X.DBF" gets "X.fpt" and "X.cdx".
// Companions spelled otherwise (a database copied from Windows) are found
// whatever their case, and an exclusive open gives them the derived name.
TEST(XbTable, CompanionFilesFollowTheNamesOtherEnginesDerive)
{
    QTemporaryDir dir;
    // The DBF is named in mixed case; its companions get lower-case extensions.
    const QString path = createReports(dir, QStringLiteral("Reports.DBF"));
    const QStringList made = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(made,
              QStringList({QStringLiteral("Reports.DBF"), QStringLiteral("Reports.cdx"),
                           QStringLiteral("Reports.fpt")}));

    // Upper-case companions as a copied database could have them.
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("Reports.cdx")),
                              dir.filePath(QStringLiteral("REPORTS.CDX"))));
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("Reports.fpt")),
                              dir.filePath(QStringLiteral("REPORTS.FPT"))));
    {
        XbTable t;
        point(t, path);
        t.open(); // shared: found as they are, not renamed
        EXPECT_EQ(t.tags().size(), reportTags().size());
        t.append();
        t.setText(t.field(QStringLiteral("ReportNo")), number(1));
        t.setMemo(t.field(QStringLiteral("Notes")), "found");
        t.post();
        // The memo was written through the upper-case file, which was not renamed.
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("REPORTS.FPT"))));
    }
    XbTable t;
    point(t, path);
    t.setExclusive(true);
    t.open();
    // The exclusive open renamed the companions back to the names made at creation.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), made);
    t.setIndexTag(QStringLiteral("REPORTNO"));
    ASSERT_TRUE(t.findKey(number(1)));
    EXPECT_EQ(t.memo(t.field(QStringLiteral("Notes"))), QByteArray("found"));
    EXPECT_TRUE(t.verify().isEmpty());
}

TEST(XbTable, RestructureAddsFieldsAndKeepsValues)
{
    Fixture f;
    for (int n = 1; n <= 50; ++n)
        f.add(n, QStringLiteral("Name"), n);
    f.t.close();
    // Each entry is name, type and length, separated by semicolons; the type may be a letter or a
    // word, and the three new fields follow the eight old ones.
    f.t.restructure(QStringLiteral("WDILic,c,30;PICert,logical,1;WDICert,logical,1"));
    f.t.open();
    ASSERT_EQ(f.t.fieldCount(), 11);
    // The added name is stored upper-cased.
    EXPECT_EQ(f.t.fieldDef(8), (XbFieldDef {QStringLiteral("WDILIC"), 'C', 30, 0}));
    EXPECT_EQ(f.t.fieldDef(9).type, 'L');
    f.t.setIndexTag(QStringLiteral("REPORTNO"));
    ASSERT_TRUE(f.t.findKey(number(42)));
    EXPECT_EQ(f.t.memo(f.t.field(QStringLiteral("NOTES"))), QByteArray("note 42"));
    // An added field is null on records that existed before.
    EXPECT_TRUE(f.t.isNull(f.t.field(QStringLiteral("PICERT"))));
    EXPECT_TRUE(f.t.verify().isEmpty());
    // "q" is no known field type.
    EXPECT_THROW(XbTable::parseFieldList(QStringLiteral("x,q,1")), CorvaneError);
}

TEST(XbTable, CopyStructureAddTagAndFormats)
{
    Fixture f;
    f.add(1, QStringLiteral("a"), 1);
    const QString copy = f.dir.filePath(QStringLiteral("work.dbf"));
    // The copy has the fields but no records, and no index file.
    f.t.copyStructure(copy);
    EXPECT_FALSE(QFile::exists(f.dir.filePath(QStringLiteral("work.cdx"))));
    XbTable w;
    point(w, copy);
    w.setExclusive(true);
    w.open();
    EXPECT_EQ(w.recordCount(), 0u);
    EXPECT_EQ(w.fieldDefs(), f.t.fieldDefs());
    EXPECT_EQ(w.versionByte(), 0x30);
    w.append();
    w.setText(0, QStringLiteral("abc"));
    w.post();
    // The fifth member set true makes the tag case-insensitive by wrapping the expression in
    // UPPER; the name is upper-cased.
    w.addTag({QStringLiteral("PropStrNo"), QStringLiteral("REPORTNO"), false, false, true});
    EXPECT_EQ(w.tagDefs().at(0).expression, QStringLiteral("UPPER(REPORTNO)")) << "case-insensitive tag";
    EXPECT_EQ(w.tags(), QStringList {QStringLiteral("PROPSTRNO")});
    w.setIndexTag(QStringLiteral("propstrno"));
    // The tag name matches whatever its case, and "ABC" finds the "abc" stored above.
    EXPECT_TRUE(w.findKey(QStringLiteral("ABC")));

    // Formats a FoxPro-compatible engine writes for the field kinds.
    const QString plain = f.dir.filePath(QStringLiteral("plain.dbf"));
    XbTable::create(plain, {{QStringLiteral("A"), 'C', 5, 0}, {QStringLiteral("M"), 'M', 0, 0}});
    XbTable p;
    point(p, plain);
    p.open();
    EXPECT_EQ(p.versionByte(), 0xF5);
    // A memo field defined with length 0 is stored with length 10.
    EXPECT_EQ(p.fieldDef(1).length, 10);
    // A field name with a blank is refused.
    EXPECT_THROW(XbTable::create(plain, {{QStringLiteral("BAD NAME"), 'C', 5, 0}}), CorvaneError);

    // dBase III with a DBT memo file.
    const QString dbase = f.dir.filePath(QStringLiteral("old.dbf"));
    // The dBase format writes its memos to a ".dbt" file.
    XbTable::create(dbase, {{QStringLiteral("A"), 'C', 5, 0}, {QStringLiteral("M"), 'M', 0, 0}}, {},
                    XbTable::DBaseFormat);
    ASSERT_TRUE(QFile::exists(f.dir.filePath(QStringLiteral("old.dbt"))));
    XbTable o;
    point(o, dbase);
    o.open();
    EXPECT_EQ(o.versionByte(), 0x83);
    o.append();
    o.setMemo(1, QByteArray(700, 'q'));
    o.post();
    o.close();
    o.open();
    EXPECT_EQ(o.memo(1), QByteArray(700, 'q'));
    // A tag expression naming no field of the table makes create throw.
    EXPECT_THROW(XbTable::create(plain, {{QStringLiteral("A"), 'C', 5, 0}},
                                 {{QStringLiteral("T"), QStringLiteral("NOSUCH"), false, false}}),
                 CorvaneError);
}

} // namespace
