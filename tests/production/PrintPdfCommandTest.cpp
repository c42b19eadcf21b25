// "--print-pdf REPORTNO OUT.pdf", run as the built program on a profile made
// by a first start in this test's home folder, without a display.

#include "CommandRun.h"
#include "ProgramRun.h"
#include "SampleReport.h"
#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the built program with --print-pdf and the given arguments, returning what CommandRun
// collects, such as exit code and standard error.
CommandRun printPdf(const QStringList &arguments)
{
    return runProgram(QStringLiteral(CPI_PROGRAM), QStringList {QStringLiteral("--print-pdf")} + arguments);
}

// SHA-256 of the whole file, or an empty array when it cannot be opened, which SetUp rejects.
QByteArray fileHash(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class PrintPdfCommandTest : public ::testing::Test
{
protected:
    // Builds a profile holding saved report 700, then types an unsaved change and crashes so the
    // working table stays as a crash leaves it. Its hash is taken before any command runs, and
    // publishSettings must succeed before a test starts.
    void SetUp() override
    {
        ASSERT_TRUE(m_out.isValid());
        ProgramRun run(commandProfile(QStringLiteral(CPI_BIN_DIR)));
        run.addReport(QStringLiteral("700"));
        run.open(QStringLiteral("700"));
        fillSampleReport(run, ReportCatalogue::Layout::TX);
        run.session()->SaveReport();
        // The working copy of an unsaved edit, as a crash leaves it.
        run.pages->type(QStringLiteral("Unsaved"));
        m_work = run.workspace.folders().workDir() + QStringLiteral("DBWork_PIReports.DBF");
        run.crash();
        m_workHash = fileHash(m_work);
        ASSERT_FALSE(m_workHash.isEmpty());
        ASSERT_TRUE(publishSettings());
    }

    QTemporaryDir m_out;
    QString m_work;
    QByteArray m_workHash;
};

TEST_F(PrintPdfCommandTest, WritesTheReportAndLeavesTheWorkingCopy)
{
    const QString pdf = m_out.filePath(QStringLiteral("700.pdf"));
    const CommandRun run = printPdf({QStringLiteral("700"), pdf});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    QProcess text;
    // Given - as output, pdftotext writes the extracted text to standard output; it gets up to a
    // minute.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    for (const char *expected : {"PROPERTY INSPECTION REPORT", "John Smith", "Comment on Foundations."})
        EXPECT_TRUE(printed.contains(QLatin1String(expected))) << expected;
    // The command must print from the saved report without touching the crashed working copy.
    EXPECT_EQ(fileHash(m_work), m_workHash) << "the unsaved working copy was changed";
}

TEST_F(PrintPdfCommandTest, FailuresAreNamed)
{
    // Each failure must end with exit code 1 and a message naming the cause; a missing output
    // argument gives the usage line.
    struct Case
    {
        QStringList arguments;
        const char *message;
    } cases[] = {
        {{QStringLiteral("999"), m_out.filePath(QStringLiteral("a.pdf"))}, "Report 999 was not found"},
        {{QStringLiteral("700"), m_out.filePath(QStringLiteral("no/such/folder/a.pdf"))},
         "The folder of the PDF file does not exist"},
        {{QStringLiteral("700")}, "Usage: CorvanePI3 --print-pdf REPORTNO OUT.pdf"},
    };
    for (const Case &c : cases) {
        const CommandRun run = printPdf(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << qPrintable(run.err);
    }
    {
        // Holding the single-instance claim in this process makes the command refuse to run and
        // leaves no output file.
        SingleInstance program(QStringLiteral("CorvanePI3"));
        ASSERT_EQ(program.claim(), SingleInstance::FirstInstance);
        const CommandRun run = printPdf({QStringLiteral("700"), m_out.filePath(QStringLiteral("b.pdf"))});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("CorvanePI3 is running"))) << qPrintable(run.err);
        EXPECT_FALSE(QFile::exists(m_out.filePath(QStringLiteral("b.pdf"))));
    }
    // --help exits 0 and lists the option with its argument.
    const CommandRun help = runProgram(QStringLiteral(CPI_PROGRAM), {QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--print-pdf <REPORTNO>"))) << qPrintable(help.out);
}

} // namespace
