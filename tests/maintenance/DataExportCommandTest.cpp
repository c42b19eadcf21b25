// --export-data run as the built program on a profile made by a first start
// in this test's home folder.

#include "AppSettings.h"
#include "CommandRun.h"
#include "DataExport.h"
#include "MaintenanceFixture.h"
#include "ProgramRun.h"
#include "SingleInstance.h"
#include "TestSupport.h"

namespace {

class DataExportCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Gives the profile reports 100 and 200, and stores two ticked items and a last export
        // file in the settings. The fatal assertion ends set-up, and so the test, if publishing
        // fails.
        const Folders::Sources sources = commandProfile(QStringLiteral(CPI_BIN_DIR));
        ProgramRun run(sources);
        run.addReport(QStringLiteral("100"));
        run.addReport(QStringLiteral("200"));
        // The list is indexed from 0, so index 0 is item 1 and index 5 is item 6.
        QList<bool> ticked(DataExport::ItemCount, false);
        ticked[0] = true; // report number
        ticked[5] = true; // last name
        run.settings()->setLastDataExportItems(DataExport::tickBytes(ticked));
        run.settings()->setLastDataExportFile(QStringLiteral("/remembered.txt"));
        m_folders = run.workspace.folders();
        ASSERT_TRUE(publishSettings());
    }

    // Runs the export command with a single file argument.
    static CommandRun exportTo(const QString &file)
    {
        return runProgram(QStringLiteral(CPI_PROGRAM), {QStringLiteral("--export-data"), file});
    }

    // "<missing>" stands in for an unreadable file, so a failed check still prints readable bytes.
    static QByteArray fileBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_out;
    Folders m_folders;
};

TEST_F(DataExportCommandTest, WritesTheLastChosenItemsOfEveryReport)
{
    const QString path = m_out.filePath(QStringLiteral("nightly.txt"));
    const CommandRun run = exportTo(path);
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    // The profile of this test program is shared by its cases (each adds
    // the two reports again, others add more): the lines of both are there,
    // each ended by CR LF.
    const QByteArray bytes = fileBytes(path);
    // CR LF also ends the last line. chopped(2) drops that final pair before splitting on LF, so
    // every piece but the last must still end in CR.
    ASSERT_TRUE(bytes.endsWith("\r\n")) << bytes.constData();
    const QList<QByteArray> lines = bytes.chopped(2).split('\n');
    for (const QByteArray &line : lines.mid(0, lines.size() - 1))
        EXPECT_TRUE(line.endsWith('\r')) << line.constData();
    // Report 100's line keeps its CR. Report 200's line may be the last piece, whose CR LF was
    // chopped, so either form is accepted.
    EXPECT_TRUE(lines.contains("100\tSmith\r"));
    EXPECT_TRUE(lines.contains("200\tSmith\r") || lines.constLast() == "200\tSmith");
}

TEST_F(DataExportCommandTest, FailuresAreNamedOnStandardError)
{
    // A missing folder and an extra argument must each give exit 1 and their own message.
    struct Case
    {
        QStringList arguments;
        QString message;
    } cases[] = {
        {{QStringLiteral("--export-data"), m_out.filePath(QStringLiteral("none/out.txt"))},
         QStringLiteral("The folder of the export file does not exist")},
        {{QStringLiteral("--export-data"), m_out.filePath(QStringLiteral("a.txt")), QStringLiteral("extra")},
         QStringLiteral("Usage: CorvanePI3 --export-data FILE.txt")},
    };
    for (const Case &c : cases) {
        const CommandRun run = runProgram(QStringLiteral(CPI_PROGRAM), c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.message)) << qPrintable(run.err);
    }
    // Holding the claim makes the program act as though another copy were running. The refused
    // export must exit 1 and create no file.
    SingleInstance program(QStringLiteral("CorvanePI3"));
    ASSERT_EQ(program.claim(), SingleInstance::FirstInstance);
    const CommandRun refused = exportTo(m_out.filePath(QStringLiteral("refused.txt")));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("CorvanePI3 is running"))) << qPrintable(refused.err);
    EXPECT_FALSE(QFile::exists(m_out.filePath(QStringLiteral("refused.txt"))));
}

// On a full disk (a small tmpfs in a mount namespace of our own) the export
// fails with a message naming the file, and the old file stays whole.
TEST_F(DataExportCommandTest, AFullDiskLeavesTheOldFile)
{
    CPI_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty(), "unshare (util-linux)");
    const QString mount = m_out.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(mount));
    // $1 is the mount folder and $2 the program; exit 9 marks a failed mount. The filler uses up
    // the space left after the old line, with its error silenced because it cannot fit. ls and df
    // write to standard error only, to explain a failure.
    const QString script = QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 9\n"
                                          "printf 'old line\\r\\n' > \"$1/out.txt\"\n"
                                          "head -c 1048576 /dev/zero > \"$1/filler\" 2>/dev/null\n"
                                          "\"$2\" --export-data \"$1/out.txt\"\n"
                                          "echo \"exit=$?\"\n"
                                          "cat \"$1/out.txt\"\n"
                                          "ls -la \"$1\" >&2; df \"$1\" >&2\n");
    QProcess p;
    p.start(QStringLiteral("unshare"),
            {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
             mount, QStringLiteral(CPI_PROGRAM)});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    // Exit 9, or no output at all, means no user and mount namespace could be made here.
    CPI_REQUIRE(p.exitCode() != 9 && !out.isEmpty(), "a user and mount namespace (unshare -Urm)");
    // This is the whole of standard output: exit code 1, then the old line still ending in CR LF
    // as cat prints it.
    EXPECT_EQ(out, QStringLiteral("exit=1\nold line\r\n")) << qPrintable(err);
    // The error message must name the export file.
    EXPECT_TRUE(err.contains(QStringLiteral("out.txt"))) << qPrintable(err);
}

} // namespace
