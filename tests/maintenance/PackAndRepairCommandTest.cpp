// The command-line form, run as the built program on a profile made by a
// first start in this test's home folder.

#include "CommandRun.h"
#include "GlobalSettings.h"
#include "MaintenanceFixture.h"
#include "ProgramRun.h"
#include "SingleInstance.h"

namespace {

CommandRun runProgram(const QStringList &arguments)
{
    return runProgram(QStringLiteral(CPI_PROGRAM), arguments);
}

class PackAndRepairCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const Folders::Sources sources = commandProfile(QStringLiteral(CPI_BIN_DIR));
        ProgramRun run(sources);
        run.addReport(QStringLiteral("100"));
        run.addReport(QStringLiteral("200"));
        XbTable &t = run.data.DSet_PropDB;
        t.setIndexTag(QStringLiteral("REPORTNO"));
        ASSERT_TRUE(t.findKey(run.padded(QStringLiteral("200")).toUpper()));
        t.deleteRecord();
        m_folders = run.workspace.folders();
        m_reportsBefore = t.recordCount();
        run.workspace.globalSettings()->setRecommendPackAndRepair(true);
        run.workspace.recordEnd({});
        run.crashed = true;
        ASSERT_TRUE(publishSettings());
    }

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
    GlobalSettings(m_folders.dataRoot()).setAbnormalEnd(true);
    const CommandRun run = runProgram({QStringLiteral("--pack-and-repair")});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_TRUE(run.out.contains(QStringLiteral("DB_PIReports.DBF\n---> Repairing\n")))
        << qPrintable(run.out);
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("Process Completed\n"))) << qPrintable(run.out);
    EXPECT_EQ(reportCount(), m_reportsBefore - 1);
    const GlobalSettings global(m_folders.dataRoot());
    EXPECT_FALSE(global.recommendPackAndRepair());
    EXPECT_FALSE(global.abnormalEnd());
}

// A nightly job clears damaged fields; --keep-damaged keeps them, which ends
// the run at the pack of their table.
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
         1,
         QStringLiteral(" >> Not repaired.")},
    };
    for (const Case &c : cases) {
        // A marker of its own: the memo damaged by the case before stays in
        // the file, unreferenced, when that run fails.
        const QByteArray marker = "DAMAGED-FOR-" + c.arguments.join(u' ').toLatin1();
        {
            XbTable t;
            t.setFolder(m_folders.inspectorDatabaseDir());
            t.setTableName(QStringLiteral("DB_PIReports.DBF"));
            t.open();
            t.first();
            t.edit();
            t.setMemo(firstMemo(t), marker);
            t.post();
        }
        damageMemo(m_folders.inspectorDatabaseDir(), QStringLiteral("DB_PIReports.DBF"), marker);
        const CommandRun run = runProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(run.err);
        EXPECT_TRUE(run.out.contains(QStringLiteral("Repair this field's structure now?\n")))
            << qPrintable(run.out);
        EXPECT_TRUE(run.out.contains(c.outcome + QLatin1Char('\n'))) << qPrintable(run.out);
    }
}

TEST_F(PackAndRepairCommandTest, IsRefusedWhileTheProgramRuns)
{
    SingleInstance program(QStringLiteral("CorvanePI3"));
    ASSERT_EQ(program.claim(), SingleInstance::FirstInstance);
    const CommandRun run = runProgram({QStringLiteral("--pack-and-repair")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("CorvanePI3 is running"))) << qPrintable(run.err);
    EXPECT_EQ(reportCount(), m_reportsBefore);
    EXPECT_TRUE(GlobalSettings(m_folders.dataRoot()).recommendPackAndRepair());
}

TEST_F(PackAndRepairCommandTest, HelpListsTheCommand)
{
    const CommandRun run = runProgram({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("--pack-and-repair"))) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("--keep-damaged"))) << qPrintable(run.out);
}

} // namespace
