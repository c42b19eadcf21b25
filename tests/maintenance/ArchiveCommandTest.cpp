// --backup and --restore, run as the built program on a profile made by a
// first start in this test's home folder.

#include "CommandRun.h"
#include "MaintenanceFixture.h"
#include "ProgramRun.h"
#include "SingleInstance.h"
#include "ZipArchive.h"

namespace {

CommandRun runProgram(const QStringList &arguments)
{
    return runProgram(QStringLiteral(CPI_PROGRAM), arguments);
}

class ArchiveCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const Folders::Sources sources = commandProfile(QStringLiteral(CPI_BIN_DIR));
        ProgramRun run(sources);
        run.addReport(QStringLiteral("100"));
        m_folders = run.workspace.folders();
        run.settings()->setClientsWithNewData(3);
        run.workspace.recordEnd({});
        run.crashed = true;
        ASSERT_TRUE(publishSettings());
        m_archive = m_home.filePath(QStringLiteral("nightly.zip"));
    }

    QByteArray dictionary() const
    {
        QFile f(m_folders.dataRoot() + QLatin1String("InspDct.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    void setDictionary(const QByteArray &bytes) const
    {
        QFile f(m_folders.dataRoot() + QLatin1String("InspDct.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QSettings programSettings() const
    {
        return QSettings(qEnvironmentVariable("XDG_CONFIG_HOME")
                             + QStringLiteral("/Corvane Computer Solutions, Inc./CorvanePI3.conf"),
                         QSettings::IniFormat);
    }

    QTemporaryDir m_home;
    Folders m_folders;
    QString m_archive;
};

TEST_F(ArchiveCommandTest, BacksUpEveryGroupThenRestoresWhatTheArchiveHolds)
{
    setDictionary("porch\n");
    CommandRun run = runProgram({QStringLiteral("--backup"), m_archive});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const QStringList names = ZipArchive(m_archive, ZipArchive::ReadOnly).entryNames();
    EXPECT_TRUE(names.contains(QStringLiteral("InspDct.txt")));
    EXPECT_TRUE(names.contains(QStringLiteral("Database\\DB_Inspectors.dbf")));
    EXPECT_EQ(programSettings().value(QStringLiteral("Notes/ClientsWithNewData")).toInt(), 0);
    EXPECT_EQ(programSettings().value(QStringLiteral("Notes/LastBackupFile")).toString(), m_archive);

    setDictionary("changed\n");
    run = runProgram({QStringLiteral("--restore"), m_archive});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(dictionary(), QByteArray("porch\n"));
    EXPECT_TRUE(QFileInfo::exists(m_folders.dataRoot() + QLatin1String("cpi3_recover.zip")));
    EXPECT_FALSE(QFileInfo::exists(m_folders.workDir() + QLatin1String("CorvaneRestore")));
}

TEST_F(ArchiveCommandTest, FailuresAndARunningProgramExitWithOneAndTheReason)
{
    struct Case
    {
        QStringList arguments;
        QString says;
    } cases[] = {
        {{QStringLiteral("--restore"), m_home.filePath(QStringLiteral("none.zip"))},
         QStringLiteral("Backup file specified does not exist.")},
        {{QStringLiteral("--backup"), m_home.filePath(QStringLiteral("no/such/folder/a.zip"))},
         QStringLiteral("Error occurred during backup: ")},
        {{QStringLiteral("--backup"), m_archive, QStringLiteral("--restore"), m_archive},
         QStringLiteral("Usage: CorvanePI3 --backup ARCHIVE.zip")},
    };
    for (const Case &c : cases) {
        const CommandRun run = runProgram(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << qPrintable(c.arguments.join(u' '));
        EXPECT_TRUE(run.err.contains(c.says)) << qPrintable(run.err);
    }
    SingleInstance program(QStringLiteral("CorvanePI3"));
    ASSERT_EQ(program.claim(), SingleInstance::FirstInstance);
    for (const char *command : {"--backup", "--restore"}) {
        const CommandRun run = runProgram({QLatin1String(command), m_archive});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("CorvanePI3 is running"))) << qPrintable(run.err);
    }
    EXPECT_FALSE(QFileInfo::exists(m_archive));
}

TEST_F(ArchiveCommandTest, HelpListsTheCommands)
{
    const CommandRun run = runProgram({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("--backup <ARCHIVE.zip>"))) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("--restore <ARCHIVE.zip>"))) << qPrintable(run.out);
}

} // namespace
