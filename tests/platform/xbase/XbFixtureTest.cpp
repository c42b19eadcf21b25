// The tables of another, mature xBase engine must read exactly as that
// engine read them back (their .json), and a copy made by xbtool must dump
// the same, tags and all.

#include "TestSupport.h"
#include "XbTestTables.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>

using namespace XbTestTables;

namespace {

// Reads the expected result for one fixture from CPI_TEST_DATA/xbase: the plain NAME.json if it
// exists, otherwise NAME.json.gz run through gzip -dc. It returns an empty object if gzip does not
// finish within 60 s or the bytes do not parse as a JSON object, and each test skips on an empty
// result.
QJsonObject loadJson(const QString &name)
{
    const QString plain = QStringLiteral(CPI_TEST_DATA "/xbase/%1.json").arg(name);
    QByteArray bytes;
    if (QFile::exists(plain)) {
        QFile f(plain);
        f.open(QIODevice::ReadOnly);
        bytes = f.readAll();
    } else {
        QProcess gz;
        gz.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), plain + QLatin1String(".gz")});
        if (!gz.waitForFinished(60000))
            return {};
        bytes = gz.readAllStandardOutput();
    }
    return QJsonDocument::fromJson(bytes).object();
}

// Runs the built xbtool with the given arguments and waits up to 300 s. It returns only stdout,
// which callers parse as JSON, and passes the exit code back through the optional pointer.
QByteArray runTool(const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(CPI_BIN_DIR "/xbtool"), args);
    p.waitForFinished(300000);
    if (exitCode)
        *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

// The parameter is a fixture's base name, shared by its .json and by the table copyFixture places
// in the temporary folder.
class XbFixture : public testing::TestWithParam<const char *>
{
};

// Every value, deleted flag, tag order and tag key through the public API.
TEST_P(XbFixture, ReadsAsTheOtherEngineReadItBack)
{
    const QString name = QString::fromLatin1(GetParam());
    const QJsonObject want = loadJson(name);
    if (want.isEmpty())
        GTEST_SKIP() << "no JSON for " << GetParam();
    QTemporaryDir dir;
    XbTable t;
    point(t, copyFixture(dir, name));
    t.open();
    // Deleted records appear in the JSON too, so navigation must reach them for goTo and the
    // deleted-flag checks.
    t.setShowDeleted(true);

    const QJsonArray fields = want.value(QLatin1String("fields")).toArray();
    // This is an ASSERT, not an EXPECT, because the loops below call fieldDef(i) for every index
    // the JSON lists.
    ASSERT_EQ(t.fieldCount(), fields.size());
    EXPECT_EQ(t.versionByte(), want.value(QLatin1String("version_byte")).toInt());
    for (int i = 0; i < fields.size(); ++i) {
        const QJsonObject f = fields.at(i).toObject();
        EXPECT_EQ(t.fieldDef(i).name, f.value(QLatin1String("name")).toString());
        // The field type is a single Latin-1 character, compared here as a one-character string.
        EXPECT_EQ(QString(QChar::fromLatin1(t.fieldDef(i).type)), f.value(QLatin1String("type")).toString());
        EXPECT_EQ(t.fieldDef(i).length, f.value(QLatin1String("len")).toInt());
    }

    const QJsonArray records = want.value(QLatin1String("records")).toArray();
    // A count mismatch stops the test here, before the per-record goTo calls would fail one by
    // one.
    ASSERT_EQ(t.recordCount(), quint32(records.size()));
    for (const QJsonValue &rv : records) {
        const QJsonObject r = rv.toObject();
        // Records are reached by the record number the other engine reported, not by walking the
        // table, so a gap or reordering shows up as a wrong record.
        const quint32 recno = quint32(r.value(QLatin1String("recno")).toInt());
        ASSERT_TRUE(t.goTo(recno));
        EXPECT_EQ(t.isDeleted(), r.value(QLatin1String("deleted")).toBool()) << recno;
        const QJsonArray values = r.value(QLatin1String("values")).toArray();
        for (int i = 0; i < values.size(); ++i) {
            const QJsonValue v = values.at(i);
            // The type selects the comparison. C and M compare raw bytes decoded from base64. D
            // treats an all-blank value as a null QDate and otherwise parses yyyyMMdd, so
            // "19991231" becomes 31 Dec 1999. Every other type goes to the default branch and
            // compares as a double within gtest's four-ULP tolerance.
            switch (t.fieldDef(i).type) {
            case 'C':
            case 'M':
                EXPECT_EQ(t.bytes(i), QByteArray::fromBase64(v.toString().toLatin1()))
                    << recno << " field " << i;
                break;
            case 'D': {
                const QString s = v.toString().trimmed();
                EXPECT_EQ(t.date(i),
                          s.isEmpty() ? QDate() : QDate::fromString(s, QStringLiteral("yyyyMMdd")));
                break;
            }
            case 'L':
                EXPECT_EQ(t.logical(i), v.toBool()) << recno;
                break;
            case 'I':
                // JSON numbers are doubles, so the expected integer is converted back, truncating
                // toward zero.
                EXPECT_EQ(t.integer(i), qint64(v.toDouble())) << recno;
                break;
            default:
                EXPECT_DOUBLE_EQ(t.number(i), v.toDouble()) << recno << " field " << i;
            }
        }
    }

    // The tag names, collected in JSON order, must equal t.tags() in the same order.
    const QJsonArray tags = want.value(QLatin1String("tags")).toArray();
    QStringList names;
    for (const QJsonValue &tv : tags)
        names.append(tv.toObject().value(QLatin1String("name")).toString());
    EXPECT_EQ(t.tags(), names);
    for (const QJsonValue &tv : tags) {
        const QJsonObject tag = tv.toObject();
        const QString tagName = tag.value(QLatin1String("name")).toString();
        // Each tag in turn becomes the current order. A first()..next() walk must visit exactly
        // the record numbers in "order" and produce the keys in "keys".
        t.setIndexTag(tagName);
        const QJsonArray order = tag.value(QLatin1String("order")).toArray();
        const QJsonArray keys = tag.value(QLatin1String("keys")).toArray();
        const XbTable::KeyKind kind = t.keyKind(tagName);
        int i = 0;
        for (t.first(); !t.isEof(); t.next(), ++i) {
            // This guard comes before order.at(i), so an index with extra entries fails here
            // instead of reading past the array.
            ASSERT_LT(i, order.size()) << qPrintable(tagName);
            ASSERT_EQ(t.recordNumber(), quint32(order.at(i).toInt())) << qPrintable(tagName) << " at " << i;
            const QByteArray key = t.currentKey();
            // Character keys compare byte for byte. Numeric and integer keys compare through
            // numericKeyValue as doubles. Any other key kind is checked only by its record order.
            if (kind == XbTable::CharacterKey) {
                EXPECT_EQ(key, QByteArray::fromBase64(keys.at(i).toString().toLatin1()));
            } else if (kind == XbTable::NumericKey || kind == XbTable::IntegerKey) {
                EXPECT_DOUBLE_EQ(XbTable::numericKeyValue(key), keys.at(i).toDouble());
            }
        }
        // The walk must also not stop early: i counts every entry visited.
        EXPECT_EQ(i, order.size()) << qPrintable(tagName);
    }
    // verify() returns a list of problems. The second call only builds the failure message.
    EXPECT_TRUE(t.verify().isEmpty()) << qPrintable(t.verify().join(QLatin1Char('\n')));
}

// xbtool dump writes the same JSON, and a copy dumps the same as its source.
TEST_P(XbFixture, DumpAndCopyRoundTrip)
{
    const QString name = QString::fromLatin1(GetParam());
    const QJsonObject want = loadJson(name);
    if (want.isEmpty())
        GTEST_SKIP() << "no JSON for " << GetParam();
    QTemporaryDir dir;
    const QString path = copyFixture(dir, name);
    int rc = -1;
    const QJsonObject dumped = QJsonDocument::fromJson(runTool({QStringLiteral("dump"), path}, &rc)).object();
    ASSERT_EQ(rc, 0);
    // Unlike the copy below, the dump of the untouched fixture must equal the JSON exactly, "file"
    // included.
    EXPECT_TRUE(dumped == want);

    const QString copy = dir.filePath(QStringLiteral("copy_") + name + QLatin1String(".dbf"));
    runTool({QStringLiteral("copy"), path, copy}, &rc);
    ASSERT_EQ(rc, 0);
    QJsonObject copied = QJsonDocument::fromJson(runTool({QStringLiteral("dump"), copy}, &rc)).object();
    // The copy's dump names its own file, so that one member is overwritten with the expected
    // value. Every other member must still match.
    copied.insert(QLatin1String("file"), want.value(QLatin1String("file")));
    EXPECT_TRUE(copied == want);
    // xbtool check must also accept the copy, so exit 0 is required, not just an identical dump.
    runTool({QStringLiteral("check"), copy}, &rc);
    EXPECT_EQ(rc, 0);
}

// Each fixture name runs both tests above as a separate case.
INSTANTIATE_TEST_SUITE_P(Fixtures, XbFixture,
                         testing::Values("services", "pulldowns", "reports", "bigreports"));

class XbFixtureLoad : public testing::TestWithParam<const char *>
{
};

// The other engine's view of its table, loaded by `xbtool load` into an
// empty table of the same structure (a post per record), dumps the same:
// values, deleted flags, every tag's order and keys.
TEST_P(XbFixtureLoad, LoadingTheDumpRebuildsTheTable)
{
    const QString name = QString::fromLatin1(GetParam());
    const QJsonObject want = loadJson(name);
    if (want.isEmpty())
        GTEST_SKIP() << "no JSON for " << GetParam();
    QTemporaryDir dir;
    const QString source = copyFixture(dir, name);
    const QString target = dir.filePath(QStringLiteral("loaded.dbf"));
    {
        XbTable t;
        point(t, source);
        t.open();
        // The target starts empty, with the source's version byte, field definitions and tag
        // definitions. That lets its dump match version_byte, fields and tags as well as the
        // records.
        XbTable::createWithVersion(target, t.versionByte(), t.fieldDefs(), t.tagDefs());
    }
    const QString json = dir.filePath(QStringLiteral("dump.json"));
    QFile out(json);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The expected JSON itself becomes the input that xbtool load reads.
    out.write(QJsonDocument(want).toJson());
    out.close();
    int rc = -1;
    runTool({QStringLiteral("load"), target, json}, &rc);
    ASSERT_EQ(rc, 0);
    QJsonObject loaded = QJsonDocument::fromJson(runTool({QStringLiteral("dump"), target}, &rc)).object();
    // As in the copy test, only "file" may differ between the loaded table's dump and the expected
    // JSON.
    loaded.insert(QLatin1String("file"), want.value(QLatin1String("file")));
    EXPECT_TRUE(loaded == want);
}

// This suite runs three of the four fixtures used above.
INSTANTIATE_TEST_SUITE_P(Fixtures, XbFixtureLoad, testing::Values("services", "pulldowns", "reports"));

// A value that does not fit its field stops the load at that record, named
// with the field; the records before it stay.
TEST(XbToolLoad, BadValueNamesTheRecordAndKeepsTheOnesBefore)
{
    QTemporaryDir dir;
    const QString table = createReports(dir);
    const QString json = dir.filePath(QStringLiteral("bad.json"));
    QFile out(json);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The dump lists two fields. Record 2's date is not in yyyyMMdd form and its day is out of
    // range, so record 2 is where the load must stop.
    out.write(R"({"fields": [{"name": "REPORTNO", "type": "C"}, {"name": "RDATE", "type": "D"}],
                  "records": [{"recno": 1, "deleted": false, "values": ["UjE=", "20261215"]},
                              {"recno": 2, "deleted": false, "values": ["UjI=", "2026-12-45"]},
                              {"recno": 3, "deleted": false, "values": ["UjM=", "20261216"]}]})");
    out.close();
    QProcess p;
    p.start(QStringLiteral(CPI_BIN_DIR "/xbtool"), {QStringLiteral("load"), table, json});
    ASSERT_TRUE(p.waitForFinished(60000));
    // An exit code of 2 marks the failed load; the messages checked next are read from stderr, not
    // stdout.
    EXPECT_EQ(p.exitCode(), 2);
    const QString error = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(error.contains(QLatin1String("Record 2 of the dump, field RDATE"))) << qPrintable(error);
    EXPECT_TRUE(error.contains(QLatin1String("bad.json"))) << qPrintable(error);
    XbTable t;
    point(t, table);
    t.open();
    // Only record 1 stays in the table. Record 3 comes after the bad value, so it must not be
    // written.
    EXPECT_EQ(t.recordCount(), 1u);
    EXPECT_TRUE(t.verify().isEmpty());
}

} // namespace

namespace {

// A table the other engine wrote stays one it reads, with every tag passing
// its own check, after we append, change keys and delete through its index
// in place (the index is read back as found, not rebuilt).
TEST(XbFixtureChanges, OtherEngineChecksItsTableAfterOurWrites)
{
    // The test cannot run without the peer's dumpfx tool, and the message names where that tool is
    // expected.
    CPI_REQUIRE(!TestSupport::peerTool(QStringLiteral("dumpfx")).isEmpty(),
                "the other engine's checker in ../shared/peer/xbase");
    QTemporaryDir dir;
    const QString path = copyFixture(dir, QStringLiteral("reports"));
    {
        XbTable t;
        point(t, path);
        t.open();
        t.setIndexTag(QStringLiteral("REPORTNO"));
        const int no = t.field(QStringLiteral("REPORTNO"));
        const int last = t.field(QStringLiteral("CLNAME"));
        const int rate = t.field(QStringLiteral("FEETAXRATE"));
        // Forty appends follow. REPORTNO values run "OURS0000" to "OURS0039" (n = 7 gives
        // "OURS0007"), CLNAME cycles "Zed 0" to "Zed 4", FEETAXRATE runs from 0.00 to 0.39, and
        // dates count up from 1 Jan 2030.
        for (int n = 0; n < 40; ++n) {
            t.append();
            t.setText(no, QStringLiteral("OURS%1").arg(n, 4, 10, QLatin1Char('0')));
            t.setText(last, QStringLiteral("Zed %1").arg(n % 5));
            t.setNumber(rate, n / 100.0);
            t.setDate(t.field(QStringLiteral("REPORTDATE")), QDate(2030, 1, 1).addDays(n));
            t.setMemo(t.field(QStringLiteral("FNDCMT")), QByteArray("{\\rtf1 ours}"));
            t.post();
        }
        // Records 5, 18, 31 and so on up to 200 are edited, 16 in all, each getting a changed
        // CLNAME and a rate of 0.5.
        for (quint32 r = 5; r <= 200; r += 13) {
            t.goTo(r);
            t.edit();
            t.setText(last, QStringLiteral("Changed %1").arg(r));
            t.setNumber(rate, 0.5);
            t.post();
        }
        // Records 7, 104, 201, 298, 395, 492 and 589 are deleted; the next step, 686, is past the
        // 600 limit.
        for (quint32 r = 7; r <= 600; r += 97) {
            t.goTo(r);
            t.deleteRecord();
        }
    }
    XbTable t;
    point(t, path);
    // With KeepIndexAsFound, verify() checks the index files exactly as the writes above left
    // them.
    t.setIndexCheck(XbTable::KeepIndexAsFound);
    t.open();
    const QStringList problems = t.verify();
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(QLatin1Char('\n')));
    EXPECT_EQ(t.recordCount(), 660u);
    t.setIndexTag(QStringLiteral("TAXRATE")); // descending
    t.first();
    // An expected 1.0 is above every rate written here (at most 0.5), so the leading TAXRATE key
    // must come from the fixture's own records.
    EXPECT_DOUBLE_EQ(t.number(t.field(QStringLiteral("FEETAXRATE"))), 1.0);
    t.setIndexTag(QStringLiteral("LASTNAME"));
    // "Zed 3" exists only in the appended records, so finding it shows that the appends reached
    // the LASTNAME tag.
    EXPECT_TRUE(t.findKey(QStringLiteral("Zed 3")));
    t.close();
    // The peer tool checks the file only after close(), and its output must report the same 660
    // records.
    const TestSupport::PeerCheck peer = TestSupport::peerCheck(path);
    EXPECT_EQ(peer.exitCode, 0) << qPrintable(peer.output);
    EXPECT_TRUE(peer.output.contains(QLatin1String("660 records"))) << qPrintable(peer.output);
}

} // namespace
