// The report table shared with another xBase engine at the same moment: its
// appender and ours writing side by side, our check running while it
// writes.  The other engine's programs live in ../shared/peer/xbase.

#include "TableSchemas.h"
#include "TestSupport.h"
#include "XbTable.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString XbTool = QStringLiteral(CPI_BIN_DIR "/xbtool");

QString newTable(const QTemporaryDir &dir, const TableSchema &schema)
{
    TableSchemas::create(schema, dir.path());
    return dir.filePath(schema.fileName);
}

// A table both engines append to: the field the other engine's appender
// numbers, a text field it fills with "peer P <n>" and a memo field.
struct SharedCase
{
    const char *name;
    TableSchema (*schema)();
    const char *keyField;
    const char *textField;
    const char *memoField;
    int each; // records each engine appends
};

const SharedCase SharedCases[] = {
    {"reports", &TableSchemas::piReports, "REPORTNO", "CLNAME", "FNDCMT", 2000},
    {"realtors", &TableSchemas::realtors, "REALTOR", "CITY", "NOTES", 2000},
};

std::ostream &operator<<(std::ostream &os, const SharedCase &c)
{
    return os << c.name;
}

QString ourKey(int n)
{
    return QStringLiteral("O%1").arg(n, 6, 10, QLatin1Char('0'));
}

// A dump of `count` records in the format `xbtool dump` writes, giving the
// key, the text and the memo field of the case.
QString writeDump(const QTemporaryDir &dir, const SharedCase &c)
{
    const int count = c.each;
    QJsonArray fields;
    for (const char *name : {c.keyField, c.textField})
        fields.append(QJsonObject {{QStringLiteral("name"), QLatin1String(name)},
                                   {QStringLiteral("type"), QStringLiteral("C")}});
    fields.append(QJsonObject {{QStringLiteral("name"), QLatin1String(c.memoField)},
                               {QStringLiteral("type"), QStringLiteral("M")}});
    QJsonArray records;
    for (int n = 1; n <= count; ++n) {
        const QJsonArray values = {
            QString::fromLatin1(ourKey(n).toLatin1().toBase64()),
            QString::fromLatin1(QByteArray("ours " + QByteArray::number(n)).toBase64()),
            QString::fromLatin1(QByteArray("our memo " + QByteArray::number(n)).toBase64())};
        records.append(QJsonObject {{QStringLiteral("recno"), n},
                                    {QStringLiteral("deleted"), false},
                                    {QStringLiteral("values"), values}});
    }
    const QString path = dir.filePath(QStringLiteral("ours.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(
        QJsonDocument(QJsonObject {{QStringLiteral("fields"), fields}, {QStringLiteral("records"), records}})
            .toJson(QJsonDocument::Compact));
    return path;
}

void startPeerLoad(QProcess &p, const QString &table, int count, const QString &keyField)
{
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(TestSupport::peerTool(QStringLiteral("peerload")),
            {table, QString::number(count), QStringLiteral("P"), keyField});
}

void expectFinished(QProcess &p, const char *what)
{
    if (p.state() != QProcess::NotRunning) {
        ASSERT_TRUE(p.waitForFinished(300000)) << what << " did not finish";
    }
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << what;
    EXPECT_EQ(p.exitCode(), 0) << what << ": " << p.readAll().toStdString();
}

} // namespace

class OtherEngineAppending : public ::testing::TestWithParam<SharedCase>
{
};

// The other engine's appender and ours (`xbtool load`, a post per record)
// append to one shared table at the same time: every record of both there
// afterwards, whole, every key once, both engines' checks of every tag
// clean.  Memo blocks are allocated by both (the other engine's appender
// fills plain memo fields; it takes the memo fields of Visual FoxPro
// tables for binary ones and leaves them empty).
TEST_P(OtherEngineAppending, BothEnginesTogetherLoseAndTearNothing)
{
    CPI_REQUIRE(!TestSupport::peerTool(QStringLiteral("peerload")).isEmpty(),
                "the other engine's appender in ../shared/peer/xbase");
    const SharedCase &c = GetParam();
    QTemporaryDir dir;
    const QString table = newTable(dir, c.schema());
    const QString dump = writeDump(dir, c);

    QProcess peer, ours;
    startPeerLoad(peer, table, c.each, QLatin1String(c.keyField));
    ours.setProcessChannelMode(QProcess::MergedChannels);
    ours.start(XbTool, {QStringLiteral("load"), table, dump});
    expectFinished(ours, "xbtool load");
    expectFinished(peer, "peerload");

    XbTable t;
    t.setFolder(dir.path());
    t.setTableName(QFileInfo(table).fileName());
    t.open();
    ASSERT_EQ(t.recordCount(), quint32(2 * c.each));
    QStringList problems;
    EXPECT_EQ(t.check(&problems), XbTable::TableSound) << qPrintable(problems.join(QLatin1Char('\n')));

    const int key = t.field(QLatin1String(c.keyField));
    const int text = t.field(QLatin1String(c.textField));
    const int memo = t.field(QLatin1String(c.memoField));
    const int textWidth = t.definedSize(text);
    const bool peerFillsMemos = t.versionByte() != 0x30;
    t.setIndexTag(QLatin1String(c.keyField));
    QSet<QString> seen;
    for (t.first(); !t.isEof(); t.next()) {
        const QString k = t.text(key, XbTable::TrimTrailingBlanks);
        ASSERT_FALSE(seen.contains(k)) << qPrintable(k);
        seen.insert(k);
        const int n = k.mid(1).toInt();
        if (k.startsWith(QLatin1Char('P'))) {
            EXPECT_EQ(t.text(text, XbTable::TrimTrailingBlanks),
                      QStringLiteral("peer P %1").arg(n).left(textWidth));
            EXPECT_EQ(t.memo(memo),
                      peerFillsMemos
                          ? QByteArray("memo from the other program, record ") + QByteArray::number(n)
                          : QByteArray());
        } else {
            ASSERT_EQ(k, ourKey(n));
            EXPECT_EQ(t.text(text, XbTable::TrimTrailingBlanks), QStringLiteral("ours %1").arg(n));
            EXPECT_EQ(t.memo(memo), QByteArray("our memo ") + QByteArray::number(n));
        }
    }
    EXPECT_EQ(seen.size(), 2 * c.each);
    t.close();

    const TestSupport::PeerCheck check = TestSupport::peerCheck(table);
    EXPECT_EQ(check.exitCode, 0) << qPrintable(check.output);
}

std::string caseName(const ::testing::TestParamInfo<SharedCase> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Tables, OtherEngineAppending, ::testing::ValuesIn(SharedCases), caseName);

// Our check of a table the other engine is appending to reads index and
// records at one moment or says that the table is being written; it never
// reports damage that is not there, and finds the table sound once the
// writer is done.
TEST(OtherEngine, CheckWhileTheOtherEngineAppendsNeverCriesWolf)
{
    CPI_REQUIRE(!TestSupport::peerTool(QStringLiteral("peerload")).isEmpty(),
                "the other engine's appender in ../shared/peer/xbase");
    QTemporaryDir dir;
    const QString table = newTable(dir, TableSchemas::piReports());
    XbTable t;
    t.setFolder(dir.path());
    t.setTableName(QFileInfo(table).fileName());
    t.open();

    QProcess peer;
    startPeerLoad(peer, table, 3000, QStringLiteral("REPORTNO"));
    ASSERT_TRUE(peer.waitForStarted());
    int checks = 0;
    while (peer.state() != QProcess::NotRunning) {
        QStringList problems;
        const XbTable::VerifyResult result = t.check(&problems);
        ASSERT_NE(result, XbTable::TableDamaged)
            << "check " << checks
            << " while the other engine appends: " << qPrintable(problems.join(QLatin1Char('\n')));
        ++checks;
        peer.waitForFinished(5);
    }
    expectFinished(peer, "peerload");
    EXPECT_GT(checks, 0);

    QStringList problems;
    EXPECT_EQ(t.check(&problems), XbTable::TableSound) << qPrintable(problems.join(QLatin1Char('\n')));
    EXPECT_EQ(t.recordCount(), 3000u);
}
