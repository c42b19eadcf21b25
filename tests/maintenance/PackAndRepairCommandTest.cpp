// The command-line form, run as the built program on a profile made by a
// first start in this test's home folder.

#include "CommandRun.h"
#include "GlobalSettings.h"
#include "MaintenanceFixture.h"
#include "ProgramRun.h"
#include "SingleInstance.h"
#include "TMData.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

namespace {

// Runs the built program at CPI_PROGRAM through the CommandRun overload that takes a program path.
CommandRun runProgram(const QStringList &arguments)
{
    return runProgram(QStringLiteral(CPI_PROGRAM), arguments);
}

class PackAndRepairCommandTest : public ::testing::Test
{
protected:
    // Leaves report 100 live and report 200 deleted but not packed, with the recommendation flag
    // set, so each test starts with work for the pack.
    void SetUp() override
    {
        const Folders::Sources sources = commandProfile(QStringLiteral(CPI_BIN_DIR));
        ProgramRun run(sources);
        run.addReport(QStringLiteral("100"));
        run.addReport(QStringLiteral("200"));
        XbTable &t = run.data.DSet_PropDB;
        t.setIndexTag(QStringLiteral("REPORTNO"));
        ASSERT_TRUE(t.findKey(run.padded(QStringLiteral("200")).toUpper()));
        // deleteRecord only marks the record; recordCount still counts it, so a pack lowers the
        // count by one.
        t.deleteRecord();
        // Copied out because run is destroyed when SetUp returns.
        m_folders = run.workspace.folders();
        m_reportsBefore = t.recordCount();
        run.workspace.globalSettings()->setRecommendPackAndRepair(true);
        run.workspace.recordEnd({});
        run.crashed = true;
        ASSERT_TRUE(publishSettings());
    }

    // Opens the reports table afresh from disk, so the count shows what the spawned program left,
    // deleted records included.
    quint32 reportCount() const
    {
        XbTable t;
        t.setFolder(m_folders.inspectorDatabaseDir());
        t.setTableName(QStringLiteral("DB_PIReports.DBF"));
        t.open();
        return t.recordCount();
    }

    Folders m_folders;
    quint32 m_reportsBefore = 0;
};

TEST_F(PackAndRepairCommandTest, PacksTheCurrentInspectorsDatabaseAndClearsTheFlags)
{
    // The abnormal-end flag is set too, so one run is shown to clear both flags.
    GlobalSettings(m_folders.dataRoot()).setAbnormalEnd(true);
    const CommandRun run = runProgram({QStringLiteral("--pack-and-repair")});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_TRUE(run.out.contains(QStringLiteral("DB_PIReports.DBF\n---> Repairing\n")))
        << qPrintable(run.out);
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("Process Completed\n"))) << qPrintable(run.out);
    // Report 200 is gone after the pack: one record fewer than after SetUp.
    EXPECT_EQ(reportCount(), m_reportsBefore - 1);
    const GlobalSettings global(m_folders.dataRoot());
    EXPECT_FALSE(global.recommendPackAndRepair());
    EXPECT_FALSE(global.abnormalEnd());
}

// A nightly job clears damaged fields; --keep-damaged keeps them (their
// table is then not packed).
TEST_F(PackAndRepairCommandTest, DamagedFieldsAreKeptUnlessRepairIsAsked)
{
    struct Case
    {
        QStringList arguments;
        int exitCode;
        QString outcome;
    } cases[] = {
        {{QStringLiteral("--pack-and-repair")}, 0, QStringLiteral(" >> Repaired.")},
        {{QStringLiteral("--pack-and-repair"), QStringLiteral("--keep-damaged")},
         0,
         QStringLiteral(" >> Not repaired.")},
    };
    for (const Case &c : cases) {
        // A marker of its own: the memo damaged by the case before may stay
        // in the file.
        const QByteArray marker = "DAMAGED-FOR-" + c.arguments.join(u' ').toLatin1();
        {
            XbTable t;
            t.setFolder(m_folders.inspectorDatabaseDir());
            t.setTableName(QStringLiteral("DB_PIReports.DBF"));
            t.open();
            t.first();
            t.edit();
            // The marker goes into the first memo of the first record, where damageMemo then finds
            // it in the memo file.
            t.setMemo(firstMemo(t), marker);
            t.post();
        }
        damageMemo(m_folders.inspectorDatabaseDir(), QStringLiteral("DB_PIReports.DBF"), marker);
        const CommandRun run = runProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(run.err);
        // Both runs meet the damage and print the question; only the outcome line differs.
        EXPECT_TRUE(run.out.contains(QStringLiteral("Repair this field's structure now?\n")))
            << qPrintable(run.out);
        EXPECT_TRUE(run.out.contains(c.outcome + QLatin1Char('\n'))) << qPrintable(run.out);
    }
}

// The run killed with SIGKILL at seeded moments of each phase (the check of
// the comments, their renumbering pack, the pack of the reports, the
// reindexing after a pack): every table opens as the program opens it,
// verify() is clean, every live record keeps its values and the comment
// codes stay unique.
TEST_F(PackAndRepairCommandTest, KilledAtAnyPhaseLosesNothingAndLeavesNoDuplicateCodes)
{
    const QString dir = m_folders.inspectorDatabaseDir();
    // Each live comment as its description and a digest of its memo (the
    // starter library's descriptions repeat).
    auto entry = [](const QString &description, const QByteArray &memo) -> QString {
        return description + QLatin1Char('|')
            + QString::fromLatin1(QCryptographicHash::hash(memo, QCryptographicHash::Md5).toHex());
    };
    QStringList liveComments;
    QHash<QString, QByteArray> liveReports; // number -> memo
    {
        XbTable comments;
        comments.setFolder(dir);
        comments.setTableName(QStringLiteral("DB_PreparedComments.DBF"));
        // Exclusive access and flushing only on request speed up the thousands of appends below;
        // flush() writes them out before the program runs.
        comments.setExclusive(true);
        comments.setFlushPolicy(XbTable::FlushOnRequest);
        comments.open();
        // Codes are padded to the width the table defines for the field.
        const int codeWidth = comments.fieldDef(comments.field(QStringLiteral("Code"))).length;
        for (comments.first(); !comments.isEof(); comments.next())
            liveComments << entry(comments.text(QStringLiteral("Desc")).trimmed(),
                                  comments.memo(comments.field(QStringLiteral("Comment"))));
        // 3000 comments with codes 8999 down to 6000 and memos over 3000 bytes; every fourth, 750
        // in all, is deleted, leaving 2250 new live ones beside the starter comments.
        for (int n = 1; n <= 3000; ++n) {
            const QString description = QStringLiteral("comment %1").arg(n);
            const QByteArray memo = "{\\rtf1 " + QByteArray::number(n) + ' ' + QByteArray(3000, 'c') + "}";
            comments.append();
            // Unique codes in no useful order.
            comments.setText(QStringLiteral("Code"),
                             QStringLiteral("%1").arg(9000 - n, codeWidth, 10, QLatin1Char('0')));
            comments.setText(QStringLiteral("FolderCode"), QStringLiteral("00001"));
            comments.setText(QStringLiteral("Desc"), description);
            comments.setMemo(comments.field(QStringLiteral("Comment")), memo);
            comments.post();
            if (n % 4 == 0)
                comments.deleteRecord();
            else
                liveComments << entry(description, memo);
        }
        comments.flush();

        XbTable reports;
        reports.setFolder(dir);
        reports.setTableName(QStringLiteral("DB_PIReports.DBF"));
        reports.setExclusive(true);
        reports.setFlushPolicy(XbTable::FlushOnRequest);
        reports.open();
        const int memo = firstMemo(reports);
        // 1500 reports with memos of about 4000 bytes; every third, 500, is deleted, leaving 1000
        // live.
        for (int n = 1; n <= 1500; ++n) {
            const QString number = QStringLiteral("K%1").arg(n);
            const QByteArray text = "{\\rtf1 report " + number.toLatin1() + ' ' + QByteArray(4000, 'r') + "}";
            reports.append();
            reports.setText(QStringLiteral("ReportNo"), number);
            reports.setMemo(memo, text);
            reports.post();
            if (n % 3 == 0)
                reports.deleteRecord();
            else
                liveReports.insert(number, text);
        }
        // The reports other cases left (one may hold a damaged memo the
        // runs clear) are counted without their memos.
        for (reports.first(); !reports.isEof(); reports.next()) {
            // Field 0 is read as the report number here and when reading back.
            const QString number = reports.text(0).trimmed();
            if (!number.startsWith(QLatin1Char('K')))
                liveReports.insert(number, QByteArray());
        }
        reports.flush();
    }

    liveComments.sort();

    // The line after which the kill comes, and the longest wait after it.
    const std::pair<QString, int> phases[] = {
        {QStringLiteral("DB_PreparedComments.DBF\n---> Repairing\n"), 60},
        {QStringLiteral("---> Resequencing\n"), 40},
        {QStringLiteral("DB_PIReports.DBF\n---> Repairing\n"), 40},
        {QStringLiteral("---> Packing (this might take a few minutes)\n"), 120},
    };
    // A fixed seed gives the same waits every time the test runs.
    QRandomGenerator random(19);
    int run = 0;
    int killed = 0;
    // Two rounds of four phases make eight runs, each starting from what the last kill left; at
    // least six of them must be killed mid-run.
    for (int round = 0; round < 2; ++round) {
        for (const auto &[line, longest] : phases) {
            SCOPED_TRACE(run++);
            QProcess program;
            program.start(QStringLiteral(CPI_PROGRAM), {QStringLiteral("--pack-and-repair")});
            ASSERT_TRUE(program.waitForStarted(10000));
            QString out;
            // Reads output until the phase's line appears, the program ends, or 30 seconds pass
            // with no output; the check is on the gathered text, since a line may arrive split
            // across reads.
            while (!out.contains(line) && program.state() == QProcess::Running
                   && program.waitForReadyRead(30000))
                out += QString::fromLocal8Bit(program.readAllStandardOutput());
            // bounded(longest) waits 0 to longest - 1 ms, e.g. at most 119 ms in the packing
            // phase.
            QThread::msleep(random.bounded(longest));
            // Counted only when the program has not already ended during the wait.
            if (program.state() == QProcess::Running)
                ++killed;
            program.kill();
            program.waitForFinished(10000);

            // Opens both tables shared, as the program opens them, in the inspector's database.
            TMData data;
            data.setFolders(m_folders);
            data.PointTablesAtInspector();
            data.OpenTable(data.DSet_PrepComments, TMData::SharedOpen);
            data.OpenTable(data.DSet_PropDB, TMData::SharedOpen);
            EXPECT_TRUE(data.DSet_PrepComments.verify().isEmpty());
            EXPECT_TRUE(data.DSet_PropDB.verify().isEmpty());

            XbTable &comments = data.DSet_PrepComments;
            comments.setIndexTag(QString());
            QSet<QString> codes;
            QStringList found;
            for (comments.first(); !comments.isEof(); comments.next()) {
                const QString code = comments.text(QStringLiteral("Code"));
                // A code seen twice would mean a renumbering pack was cut off and left duplicates.
                EXPECT_FALSE(codes.contains(code)) << qPrintable(code);
                codes.insert(code);
                found << entry(comments.text(QStringLiteral("Desc")).trimmed(),
                               comments.memo(comments.field(QStringLiteral("Comment"))));
            }
            found.sort();
            // The size is checked first so a mismatch shows the counts before the full comparison.
            EXPECT_EQ(found.size(), liveComments.size());
            EXPECT_TRUE(found == liveComments);

            XbTable &reports = data.DSet_PropDB;
            reports.setIndexTag(QString());
            QHash<QString, QByteArray> reportsFound;
            for (reports.first(); !reports.isEof(); reports.next()) {
                const QString number = reports.text(0).trimmed();
                // Only the K reports' memos are compared; the others may have had a damaged memo
                // cleared by a run.
                reportsFound.insert(number,
                                    number.startsWith(QLatin1Char('K')) ? reports.memo(firstMemo(reports))
                                                                        : QByteArray());
            }
            EXPECT_EQ(reportsFound.size(), liveReports.size());
            EXPECT_TRUE(reportsFound == liveReports);
            data.CloseAllTables();
        }
    }
    // The runs were stopped part-way, not after their end.
    EXPECT_GE(killed, 6);
    // And a run to the end after all of them.
    const CommandRun last = runProgram({QStringLiteral("--pack-and-repair")});
    // A full run after all the kills must still succeed.
    EXPECT_EQ(last.exitCode, 0) << qPrintable(last.err);
}

TEST_F(PackAndRepairCommandTest, IsRefusedWhileTheProgramRuns)
{
    // Claims the single-instance name the program uses, so this process counts as the running
    // program.
    SingleInstance program(QStringLiteral("CorvanePI3"));
    ASSERT_EQ(program.claim(), SingleInstance::FirstInstance);
    const CommandRun run = runProgram({QStringLiteral("--pack-and-repair")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("CorvanePI3 is running"))) << qPrintable(run.err);
    // The refused run must leave the table and the recommendation flag as SetUp left them.
    EXPECT_EQ(reportCount(), m_reportsBefore);
    EXPECT_TRUE(GlobalSettings(m_folders.dataRoot()).recommendPackAndRepair());
}

TEST_F(PackAndRepairCommandTest, HelpListsTheCommand)
{
    const CommandRun run = runProgram({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("--pack-and-repair"))) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("--keep-damaged"))) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("--export-data"))) << qPrintable(run.out);
}

} // namespace
