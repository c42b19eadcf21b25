// --backup and --restore, run as the built program on a profile made by a
// first start in this test's home folder.

#include "CommandRun.h"
#include "MaintenanceFixture.h"
#include "ProgramRun.h"
#include "SingleInstance.h"
#include "ZipArchive.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

// Forwards to the two-argument runProgram with the built program's path, so each test passes only
// the command-line arguments.
CommandRun runProgram(const QStringList &arguments)
{
    return runProgram(QStringLiteral(CPI_PROGRAM), arguments);
}

class ArchiveCommandTest : public ::testing::Test
{
protected:
    // Builds a fresh profile for each test: a ProgramRun with report 100 and a new-data count of
    // 3, whose folders are kept for the checks. A fatal assertion in SetUp keeps the test body
    // from running, so an unpublished profile is never tested.
    void SetUp() override
    {
        const Folders::Sources sources = commandProfile(QStringLiteral(CPI_BIN_DIR));
        ProgramRun run(sources);
        run.addReport(QStringLiteral("100"));
        m_folders = run.workspace.folders();
        // Nonzero, so that a successful backup's reset to 0 can be seen in the first test.
        run.settings()->setClientsWithNewData(3);
        run.workspace.recordEnd({});
        run.crashed = true;
        ASSERT_TRUE(publishSettings());
        // The archive lies in m_home, a temporary folder removed with the fixture, so no test sees
        // another's archive.
        m_archive = m_home.filePath(QStringLiteral("nightly.zip"));
    }

    QByteArray dictionary() const
    {
        QFile f(m_folders.dataRoot() + QLatin1String("InspDct.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    // Truncates before writing, so the file holds exactly the given bytes. A failed open ends only
    // this helper, because a fatal assertion in a void function returns from that function and not
    // from the test.
    void setDictionary(const QByteArray &bytes) const
    {
        QFile f(m_folders.dataRoot() + QLatin1String("InspDct.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Builds a new QSettings on the INI file under XDG_CONFIG_HOME at each call, so values written
    // by the child process are read from the file.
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
    // Entry names use backslashes below the data root, as the expected Database entry shows.
    EXPECT_TRUE(names.contains(QStringLiteral("Database\\DB_Inspectors.dbf")));
    // The new-data count, set to 3 in SetUp, is 0 after the backup, and the archive's path is
    // stored as the last backup file.
    EXPECT_EQ(programSettings().value(QStringLiteral("Notes/ClientsWithNewData")).toInt(), 0);
    EXPECT_EQ(programSettings().value(QStringLiteral("Notes/LastBackupFile")).toString(), m_archive);

    // The dictionary is changed after the backup, so only a working restore brings back "porch\n".
    setDictionary("changed\n");
    run = runProgram({QStringLiteral("--restore"), m_archive});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(dictionary(), QByteArray("porch\n"));
    // After the restore, cpi3_recover.zip is in the data root and the restore's staging folder
    // under the work dir has been removed.
    EXPECT_TRUE(QFileInfo::exists(m_folders.dataRoot() + QLatin1String("cpi3_recover.zip")));
    EXPECT_FALSE(QFileInfo::exists(m_folders.workDir() + QLatin1String("CorvaneRestore")));
}

TEST_F(ArchiveCommandTest, FailuresAndARunningProgramExitWithOneAndTheReason)
{
    // Each case pairs arguments with a fragment of standard error. The third passes both commands
    // at once, which gets the usage text instead of either command.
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
        // The joined arguments name the failing case in the message.
        EXPECT_EQ(run.exitCode, 1) << qPrintable(c.arguments.join(u' '));
        EXPECT_TRUE(run.err.contains(c.says)) << qPrintable(run.err);
    }
    // Holding the single-instance claim here makes the program find itself already running for the
    // rest of the test. The claim must succeed, or the refusal checks below would prove nothing.
    SingleInstance program(QStringLiteral("CorvanePI3"));
    ASSERT_EQ(program.claim(), SingleInstance::FirstInstance);
    for (const char *command : {"--backup", "--restore"}) {
        const CommandRun run = runProgram({QLatin1String(command), m_archive});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("CorvanePI3 is running"))) << qPrintable(run.err);
    }
    // No failed or refused command may have created the archive.
    EXPECT_FALSE(QFileInfo::exists(m_archive));
}

// A disk that fills up and one that is read-only, for real: a small tmpfs
// mounted in a user and mount namespace of its own (file modes do not stop
// root), then remounted read-only.  Each backup fails naming the archive
// and the reason; the old archive stays as it was, with no temporary file.
TEST_F(ArchiveCommandTest, AFullOrReadOnlyDiskKeepsTheOldArchive)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        GTEST_SKIP() << "unshare is not installed";
    // More than the small disk holds, stored as it is.
    QFile big(m_folders.inspectorDatabaseDir() + QLatin1String("100/big.jpg"));
    QDir().mkpath(QFileInfo(big).path());
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 600 KiB is more than the 256k tmpfs holds, so the first backup must run out of space.
    QByteArray noise(600 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) ^ (i >> 5));
    big.write(noise);
    big.close();

    const QString disk = m_home.filePath(QStringLiteral("disk"));
    QDir().mkpath(disk);
    // $1 is the disk folder and $2 the program; "sh" fills $0. Exit 77 marks a failed mount. Each
    // cat is followed by echo because "old archive" is written without a newline. tr puts the ls
    // listing on one line, so any leftover temporary file would show in it.
    const QString script = QStringLiteral("mount -t tmpfs -o size=256k tmpfs \"$1\" || exit 77\n"
                                          "printf 'old archive' > \"$1/backup.zip\"\n"
                                          "\"$2\" --backup \"$1/backup.zip\"; echo \"full=$?\"\n"
                                          "cat \"$1/backup.zip\"; echo; ls -a \"$1\" | tr '\\n' ' '; echo\n"
                                          "mount -o remount,ro \"$1\"\n"
                                          "\"$2\" --backup \"$1/backup.zip\"; echo \"readonly=$?\"\n"
                                          "cat \"$1/backup.zip\"; echo\n");
    QProcess p;
    // -U makes a user namespace, -r maps this user to root in it and -m gives a mount namespace of
    // its own, so the tmpfs is mounted without real root and disappears when the shell ends.
    p.start(QStringLiteral("unshare"),
            {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
             disk, QStringLiteral(CPI_PROGRAM)});
    ASSERT_TRUE(p.waitForFinished(120000));
    // Exit 77 or an abnormal end means no tmpfs could be mounted, so the test is skipped instead
    // of failed.
    if (p.exitCode() == 77 || p.exitStatus() != QProcess::NormalExit)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << p.readAllStandardError().constData();
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    const QStringList lines = out.split(QLatin1Char('\n'));
    // Five lines are needed: two exit codes, two archive contents and the listing.
    ASSERT_GE(lines.size(), 5) << qPrintable(out) << qPrintable(err);
    EXPECT_EQ(lines[0], QStringLiteral("full=1")) << qPrintable(err);
    EXPECT_EQ(lines[1], QStringLiteral("old archive"));
    // Only the old archive is left. trimmed removes the space that tr leaves after the last name.
    EXPECT_EQ(lines[2].trimmed(), QStringLiteral(". .. backup.zip"));
    EXPECT_EQ(lines[3], QStringLiteral("readonly=1")) << qPrintable(err);
    EXPECT_EQ(lines[4], QStringLiteral("old archive"));
    const QStringList errors = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly one line for each failed backup; any other text on standard error breaks this count.
    ASSERT_EQ(errors.size(), 2) << qPrintable(err);
    for (const QString &e : errors) {
        EXPECT_TRUE(e.startsWith(QStringLiteral("Error occurred during backup: "))) << qPrintable(e);
        EXPECT_TRUE(e.contains(QStringLiteral("backup.zip"))) << qPrintable(e);
    }
    // These are the system's error texts for a full and for a read-only file system.
    EXPECT_TRUE(errors[0].contains(QStringLiteral("No space left on device"))) << qPrintable(errors[0]);
    EXPECT_TRUE(errors[1].contains(QStringLiteral("Read-only file system"))) << qPrintable(errors[1]);
}

TEST_F(ArchiveCommandTest, HelpListsTheCommands)
{
    // --help succeeds and lists both archive commands on standard output.
    const CommandRun run = runProgram({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("--backup <ARCHIVE.zip>"))) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("--restore <ARCHIVE.zip>"))) << qPrintable(run.out);
}

} // namespace
