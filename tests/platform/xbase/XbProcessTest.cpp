// Two processes on one table, and processes killed while writing.

#include "CorvaneError.h"
#include "TestSupport.h"
#include "XbTestTables.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

using namespace XbTestTables;

namespace {

// Path of the helper program that each test here starts as the second process; its first argument
// chooses what it does with the table and the rest give the path and numbers.
const QString Helper = QStringLiteral(CPI_TEST_BIN_DIR "/xbhelper");

QString number(int n)
{
    // Key value for record n: "R" and n padded to seven digits, so 42 gives "R0000042", always
    // eight characters for n below ten million; the fixed width makes text order equal number
    // order.
    return QStringLiteral("R%1").arg(n, 7, 10, QLatin1Char('0'));
}

// Creates a new table in dir with a key field, a date and a memo, and two tags, one on the
// upper-cased key and one on the date string followed by the key, then returns its path for the
// helper and for the test's own opens.
QString createShared(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("shared.dbf"));
    XbTable::create(path,
                    {{QStringLiteral("REPORTNO"), 'C', 15, 0},
                     {QStringLiteral("RDATE"), 'D', 8, 0},
                     {QStringLiteral("NOTES"), 'M', 10, 0}},
                    {{QStringLiteral("REPORTNO"), QStringLiteral("UPPER(REPORTNO)"), false, false},
                     {QStringLiteral("RDATE"), QStringLiteral("DTOS(RDATE)+REPORTNO"), false, false}});
    return path;
}

// Numbers the helper reported as done, one set for each kind of change; output from several
// processes may be read into the same object.
struct Acknowledged
{
    QSet<int> posted, edited, deleted;

    // Takes lines of exactly two blank-separated parts, a word and a number; other lines and
    // unknown words are skipped, so "posted 17" adds 17 to posted and a half-printed last line is
    // ignored.
    void read(const QByteArray &out)
    {
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 2)
                continue;
            const int n = parts.at(1).toInt();
            if (parts.at(0) == "posted")
                posted.insert(n);
            else if (parts.at(0) == "edited")
                edited.insert(n);
            else if (parts.at(0) == "deleted")
                deleted.insert(n);
        }
    }
};

// Opens the table as the next program would and checks that every
// acknowledged change is there and the index matches the data, by our check
// and by the other engine's.
void expectIntact(const QString &path, const Acknowledged &ack, const QString &what)
{
    // Opened exclusively, so the check runs only once no other process holds the table.
    XbTable t;
    point(t, path);
    t.setExclusive(true);
    ASSERT_NO_THROW(t.open()) << qPrintable(what);
    const QStringList problems = t.verify();
    ASSERT_TRUE(problems.isEmpty()) << qPrintable(what) << ": "
                                    << qPrintable(problems.join(QLatin1Char('\n')));
    // Deleted records are shown so that an acknowledged delete can still be found by key and its
    // flag checked.
    t.setShowDeleted(true);
    t.setIndexTag(QStringLiteral("REPORTNO"));
    const int memo = t.field(QStringLiteral("NOTES"));
    // Only posted numbers are looked up; an edit or delete of a number missing from posted is not
    // checked.
    for (const int n : ack.posted) {
        ASSERT_TRUE(t.findKey(number(n))) << qPrintable(what) << ": record " << n << " lost";
        if (ack.deleted.contains(n)) {
            EXPECT_TRUE(t.isDeleted()) << qPrintable(what) << ": delete of " << n << " lost";
        }
        const QByteArray text = t.memo(memo);
        if (ack.edited.contains(n)) {
            EXPECT_EQ(text, QByteArray("edited ") + QByteArray::number(n)) << qPrintable(what);
        } else {
            // For a record with no acknowledged edit, either memo is accepted, because an edit may
            // have reached the file before its acknowledgment.
            EXPECT_TRUE(text.startsWith("memo of ") || text.startsWith("edited ")) << qPrintable(what);
        }
    }
    // Once we have reopened it, another engine reads it too.
    t.close();
    // Without the checker the check is skipped on a developer's machine but fails under CI.
    if (!TestSupport::peerTool(QStringLiteral("dumpfx")).isEmpty()) {
        const TestSupport::PeerCheck peer = TestSupport::peerCheck(path);
        ASSERT_EQ(peer.exitCode, 0) << qPrintable(what)
                                    << ", the other engine's check: " << qPrintable(peer.output);
    } else if (TestSupport::underCi()) {
        FAIL() << "the other engine's checker in ../shared/peer/xbase is missing";
    }
}

TEST(XbProcess, ExclusiveOpenIsRefusedWhileAnotherProcessHoldsTheTable)
{
    QTemporaryDir dir;
    const QString path = createShared(dir);
    // The helper holds the table once in each mode; an exclusive open from here must be refused
    // both times.
    for (const char *mode : {"shared", "exclusive"}) {
        QProcess other;
        other.start(Helper, {QStringLiteral("hold"), path, QLatin1String(mode)});
        // Waits for the helper's "open" line, so the table is surely held before this process
        // tries to open it.
        ASSERT_TRUE(other.waitForReadyRead(10000)) << mode;
        ASSERT_EQ(other.readLine().trimmed(), QByteArray("open"));

        XbTable t;
        point(t, path);
        t.setExclusive(true);
        try {
            t.open();
            FAIL() << "exclusive open succeeded while the other process holds it " << mode;
        } catch (const CorvaneError &e) {
            EXPECT_EQ(e.kind(), CorvaneError::LockError);
        }
        // A shared open may join a shared holder but not an exclusive one.
        t.setExclusive(false);
        if (QByteArray(mode) == "exclusive")
            EXPECT_THROW(t.open(), CorvaneError);
        else
            EXPECT_NO_THROW(t.open());
        t.close();

        // The "done" line and the closed input let the helper end; only after it has finished must
        // the exclusive open succeed.
        other.write("done\n");
        other.closeWriteChannel();
        ASSERT_TRUE(other.waitForFinished(10000));
        t.setExclusive(true);
        EXPECT_NO_THROW(t.open()) << "the table is free again";
    }
}

TEST(XbProcess, ConcurrentAppendsLoseNothing)
{
    QTemporaryDir dir;
    const QString path = createShared(dir);
    constexpr int PerProcess = 250;
    QProcess a, b;
    // Both helpers start before either is waited for, so they append at the same time; the first
    // posts numbers 1 to 250 and the second 251 to 500, so no number is shared.
    a.start(Helper, {QStringLiteral("append"), path, QStringLiteral("1"), QString::number(PerProcess)});
    b.start(Helper,
            {QStringLiteral("append"), path, QString::number(PerProcess + 1), QString::number(PerProcess)});
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().constData();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().constData();
    Acknowledged ack;
    ack.read(a.readAllStandardOutput());
    ack.read(b.readAllStandardOutput());
    // 500 distinct acknowledged numbers means each append was reported once.
    EXPECT_EQ(ack.posted.size(), 2 * PerProcess);
    expectIntact(path, ack, QStringLiteral("concurrent appends"));
    XbTable t;
    point(t, path);
    t.open();
    // The record count must also be 500, so no append wrote a record twice.
    EXPECT_EQ(t.recordCount(), quint32(2 * PerProcess));
}

// A reader walking the table while another process appends sees only whole
// records, each with its own memo, in key order.
TEST(XbProcess, ReaderNeverSeesHalfARecordWhileAnotherProcessAppends)
{
    QTemporaryDir dir;
    const QString path = createShared(dir);
    QProcess writer;
    writer.start(Helper, {QStringLiteral("append"), path, QStringLiteral("1"), QStringLiteral("300")});
    ASSERT_TRUE(writer.waitForStarted());
    XbTable t;
    point(t, path);
    t.open();
    t.setIndexTag(QStringLiteral("REPORTNO"));
    const int memo = t.field(QStringLiteral("NOTES"));
    int walks = 0;
    for (bool last = false; !last; ++walks) {
        // The state is taken before the walk, so the last walk starts after the writer has ended
        // and must see all 300 records.
        last = writer.waitForFinished(0) || writer.state() == QProcess::NotRunning;
        // Bounds the loop in case the writer never ends.
        ASSERT_LT(walks, 100000);
        QString previous;
        for (t.first(); !t.isEof(); t.next()) {
            const QString no = t.text(0, XbTable::TrimTrailingBlanks);
            // A key that is not eight characters long was read from a record only partly written.
            ASSERT_EQ(no.size(), 8) << qPrintable(no);
            // Each key must be strictly greater than the one before it, so a walk shows key order
            // with no record twice.
            ASSERT_GT(no, previous) << "walk " << walks;
            previous = no;
            const QByteArray text = t.memo(memo);
            // The number is taken from the key after its "R", so "R0000042" must carry a memo
            // starting "memo of 42".
            const QByteArray expected = QByteArray("memo of ") + QByteArray::number(no.mid(1).toInt());
            ASSERT_TRUE(text.startsWith(expected)) << text.constData();
        }
    }
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().constData();
    EXPECT_EQ(t.recordCount(), 300u);
    EXPECT_EQ(walk(t).size(), 300);
    // At least one walk ran before the final one.
    EXPECT_GT(walks, 1);
}

// A writer dies at a chosen write (torn in half when the number is odd), in
// the middle of appends, edits and deletes; many runs over the first few
// thousand writes.
TEST(XbProcess, WriterDyingAtAnyWriteLosesNoAcknowledgedChange)
{
    // A fixed seed makes every run of the test choose the same points of death.
    QRandomGenerator rng(20261215);
    for (int run = 0; run < 40; ++run) {
        QTemporaryDir dir;
        const QString path = createShared(dir);
        // The first 20 runs die at a write from 1 to 120, the others from 1 to 1500.
        const int dieAt = 1 + int(rng.bounded(run < 20 ? 120 : 1500));
        QProcess p;
        p.start(Helper,
                {QStringLiteral("crash"), path, QStringLiteral("1"), QStringLiteral("40"),
                 QString::number(dieAt)});
        ASSERT_TRUE(p.waitForFinished(60000));
        Acknowledged ack;
        ack.read(p.readAllStandardOutput());
        expectIntact(path, ack, QStringLiteral("run %1, died at write %2").arg(run).arg(dieAt));
        // An assertion that fails inside expectIntact only returns from that function, so the loop
        // is left here.
        if (HasFatalFailure())
            return;
        // The table must keep working after the repair.
        XbTable t;
        point(t, path);
        t.open();
        // Appends one more record and checks the table again after the repaired open.
        t.append();
        t.setText(0, QStringLiteral("AFTER"));
        t.post();
        EXPECT_TRUE(t.verify().isEmpty());
    }
}

// The same with a real kill from outside, at the moment the k-th
// acknowledgment arrives (the writer has gone on by then).
TEST(XbProcess, WriterKilledFromOutsideLosesNoAcknowledgedChange)
{
    QRandomGenerator rng(77);
    for (int run = 0; run < 12; ++run) {
        QTemporaryDir dir;
        const QString path = createShared(dir);
        // Kills after 1 to 60 acknowledgments; the helper is asked for 100000 records, so it is
        // still appending when the kill comes.
        const int killAfter = 1 + int(rng.bounded(60));
        QProcess p;
        p.start(Helper, {QStringLiteral("append"), path, QStringLiteral("1"), QStringLiteral("100000")});
        QByteArray out;
        // Reads until killAfter lines have come, or until no output arrives for 20 seconds.
        while (out.count('\n') < killAfter && p.waitForReadyRead(20000))
            out += p.readAllStandardOutput();
        p.kill();
        p.waitForFinished(10000);
        // Lines written between the last read and the kill still count as acknowledged.
        out += p.readAllStandardOutput();
        Acknowledged ack;
        ack.read(out);
        // Each line read was an append, so at least killAfter numbers must be posted.
        ASSERT_GE(ack.posted.size(), killAfter);
        expectIntact(path, ack, QStringLiteral("kill run %1").arg(run));
        if (HasFatalFailure())
            return;
    }
}

// Pack and reindex killed at any write leave a table that opens with every
// live record.
TEST(XbProcess, PackOrReindexDyingLosesNoLiveRecord)
{
    QRandomGenerator rng(5);
    for (int run = 0; run < 24; ++run) {
        QTemporaryDir dir;
        const QString path = createShared(dir);
        Acknowledged live;
        {
            XbTable t;
            point(t, path);
            t.setExclusive(true);
            t.setFlushPolicy(XbTable::FlushOnRequest);
            t.open();
            // 120 records, each fourth deleted straight after its post; the other 90 are recorded
            // as live.
            for (int n = 1; n <= 120; ++n) {
                t.append();
                t.setText(0, number(n));
                t.setMemo(2, QByteArray("memo of ") + QByteArray::number(n));
                t.post();
                if (n % 4 == 0)
                    t.deleteRecord();
                else
                    live.posted.insert(n);
            }
            t.close();
        }
        // Even runs kill a pack and odd runs a reindex; each dies at a write from 1 to 40.
        const bool pack = run % 2 == 0;
        QProcess p;
        p.start(Helper,
                {pack ? QStringLiteral("crashpack") : QStringLiteral("crashreindex"), path,
                 QString::number(1 + rng.bounded(40))});
        ASSERT_TRUE(p.waitForFinished(60000));
        // Only live records are checked: no delete is acknowledged, so the 30 deleted records may
        // be gone after a pack or still there after a reindex.
        expectIntact(path, live,
                     QStringLiteral("%1 run %2").arg(QLatin1String(pack ? "pack" : "reindex")).arg(run));
        if (HasFatalFailure())
            return;
    }
}

} // namespace
