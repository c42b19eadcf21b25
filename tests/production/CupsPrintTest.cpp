// A print run through a real CUPS queue: the sample report printed on a
// cups-pdf queue of the test's own reads, page by page, as the PDF file the
// program writes.  The test needs a running scheduler (started here when it
// is not and the test runs as root) and the right to add a queue; without
// them it skips, except under CI, where setup installs CUPS and a skip would
// hide a broken print path.

#include "AppSettings.h"
#include "PdfCreation.h"
#include "ReportAssembly.h"
#include "ReportPages.h"
#include "ReportProduction.h"
#include "SampleReport.h"
#include "ScriptedResponder.h"
#include "TFPrintOptions.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

namespace {

struct ToolRun
{
    bool ok = false; // ended by itself with exit code 0
    QString output; // standard output and error
};

ToolRun runTool(const QString &program, const QStringList &arguments, int timeoutMs = 60000)
{
    ToolRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs)) {
        run.output = process.errorString();
        return run;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.output = program + QStringLiteral(" did not finish in time");
        return run;
    }
    run.output = QString::fromLocal8Bit(process.readAll());
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}

// The CUPS administration programs live in sbin, which a user's PATH may
// leave out.
QString findTool(const char *name)
{
    const QString tool = QString::fromLatin1(name);
    const QString found = QStandardPaths::findExecutable(tool);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(
        tool, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/local/sbin")});
}

int pdfPageCount(const QString &file)
{
    const ToolRun run = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), file});
    bool ok = false;
    const int pages = run.output.trimmed().toInt(&ok);
    return run.ok && ok ? pages : -1;
}

// One page's text, its white space reduced to single blanks.
QString pdfPageText(const QString &file, int page)
{
    const QString number = QString::number(page);
    const ToolRun run =
        runTool(QStringLiteral("pdftotext"),
                {QStringLiteral("-f"), number, QStringLiteral("-l"), number, file, QStringLiteral("-")});
    return run.ok ? run.output.simplified() : QStringLiteral("<pdftotext failed: ") + run.output + u'>';
}

} // namespace

// CUPS present but not working: a skip on a developer's machine, a failure
// under CI.
#define CUPS_UNUSABLE(why)                                                                                   \
    do {                                                                                                     \
        const std::string reason = QString(why).toStdString();                                               \
        if (TestSupport::underCi())                                                                          \
            FAIL() << "CUPS does not work: " << reason;                                                      \
        GTEST_SKIP() << "CUPS does not work: " << reason;                                                    \
    } while (false)

class CupsPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_lpadmin = findTool("lpadmin");
        m_lpstat = findTool("lpstat");
        CPI_REQUIRE(!m_lpadmin.isEmpty() && !m_lpstat.isEmpty(), "lpadmin or lpstat (package cups-client)");
        CPI_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                    "pdftotext (package poppler-utils)");
        CPI_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty(), "qpdf");
        ASSERT_TRUE(m_output.isValid() && m_dir.isValid());

        if (!schedulerRunning()) {
            const QString cupsd = findTool("cupsd");
            CPI_REQUIRE(!cupsd.isEmpty(), "cupsd (package cups)");
            if (geteuid() != 0)
                CUPS_UNUSABLE(QStringLiteral("the scheduler is not running, and only root may start it"));
            // In the foreground, so that it ends with the test.  A scheduler
            // that has just stopped may still hold its socket for a moment,
            // and a new one then ends at once: it is tried again.
            QString said;
            for (int attempt = 0; attempt < 5 && !schedulerRunning(); ++attempt) {
                if (attempt > 0)
                    QThread::msleep(1000);
                m_cupsd = std::make_unique<QProcess>();
                m_cupsd->setProgram(cupsd);
                m_cupsd->setArguments({QStringLiteral("-f")});
                m_cupsd->setStandardOutputFile(QProcess::nullDevice());
                m_cupsd->setProcessChannelMode(QProcess::SeparateChannels);
                m_cupsd->start();
                const QDeadlineTimer deadline(20000);
                while (!schedulerRunning() && !deadline.hasExpired() && m_cupsd->state() == QProcess::Running)
                    QThread::msleep(200);
                if (m_cupsd->state() != QProcess::Running)
                    said = QString::fromLocal8Bit(m_cupsd->readAllStandardError()).trimmed();
            }
            if (!schedulerRunning())
                CUPS_UNUSABLE(QStringLiteral("cupsd did not start: ") + said);
        }

        // cups-pdf reads the settings of a queue whose device is
        // cups-pdf:/NAME from cups-pdf-NAME.conf beside its own; this one
        // writes into the test's folder.
        const QString model = cupsPdfModel();
        if (model.isEmpty())
            CUPS_UNUSABLE(QStringLiteral("no cups-pdf printer model (package printer-driver-cups-pdf)"));
        const QString pid = QString::number(QCoreApplication::applicationPid());
        const QString suffix = QStringLiteral("cpitest") + pid;
        m_queue = QStringLiteral("CPI_Test_") + pid;
        m_pdfDir = m_output.filePath(QStringLiteral("pdf"));
        const QString logDir = m_output.filePath(QStringLiteral("log"));
        // cups-pdf writes as the job's user.
        const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        for (const QString &dir : {m_output.path(), m_pdfDir, logDir}) {
            QDir().mkpath(dir);
            QFile::setPermissions(dir, all);
        }
        QFile conf(QStringLiteral("/etc/cups/cups-pdf-") + suffix + QStringLiteral(".conf"));
        if (!conf.open(QIODevice::WriteOnly))
            CUPS_UNUSABLE(conf.fileName() + QStringLiteral(" cannot be written: ") + conf.errorString());
        m_conf = conf.fileName();
        conf.write(QStringLiteral("Out %1\nLog %2\nLogType 3\n").arg(m_pdfDir, logDir).toLocal8Bit());
        conf.close();
        m_cupsPdfLog = logDir;

        // A failed job ends rather than stopping the queue.  Debian advises
        // the Cairo renderer for cups-pdf queues: the others turn the fonts
        // into drawings whose text no reader finds again.
        const QStringList arguments = {QStringLiteral("-p"),
                                       m_queue,
                                       QStringLiteral("-E"),
                                       QStringLiteral("-v"),
                                       QStringLiteral("cups-pdf:/") + suffix,
                                       QStringLiteral("-m"),
                                       model,
                                       QStringLiteral("-o"),
                                       QStringLiteral("printer-error-policy=abort-job"),
                                       QStringLiteral("-o"),
                                       QStringLiteral("pdftops-renderer-default=pdftocairo")};
        const ToolRun added = runTool(m_lpadmin, arguments);
        if (!added.ok)
            CUPS_UNUSABLE(QStringLiteral("the queue could not be made: ") + added.output);
        m_added = true;
    }

    void TearDown() override
    {
        if (m_added)
            runTool(m_lpadmin, {QStringLiteral("-x"), m_queue});
        if (!m_conf.isEmpty())
            QFile::remove(m_conf);
        if (m_cupsd) {
            m_cupsd->terminate();
            if (!m_cupsd->waitForFinished(10000)) {
                m_cupsd->kill();
                m_cupsd->waitForFinished();
            }
        }
    }

    bool schedulerRunning() const
    {
        const ToolRun run = runTool(m_lpstat, {QStringLiteral("-r")}, 10000);
        return run.ok && !run.output.contains(QLatin1String("not running"));
    }

    // The model of the cups-pdf driver as lpinfo names it; empty when
    // there is none.
    QString cupsPdfModel() const
    {
        const QString lpinfo = findTool("lpinfo");
        QStringList models;
        if (!lpinfo.isEmpty()) {
            for (const QString &line : runTool(lpinfo, {QStringLiteral("-m")}).output.split(u'\n')) {
                const QString name = line.section(u' ', 0, 0);
                if (name.contains(QLatin1String("CUPS-PDF"), Qt::CaseInsensitive))
                    models.append(name);
            }
        }
        for (const QString &name : std::as_const(models)) {
            if (name.contains(QLatin1String("_opt")))
                return name;
        }
        return models.value(0);
    }

    // Waits until the queue holds no job and a PDF file stands in the
    // output folder; empty after two minutes.
    QString waitForPrintedFile() const
    {
        const QDeadlineTimer deadline(120000);
        while (!deadline.hasExpired()) {
            const QStringList files = QDir(m_pdfDir).entryList({QStringLiteral("*.pdf")}, QDir::Files);
            if (!files.isEmpty()) {
                const ToolRun pending = runTool(m_lpstat, {QStringLiteral("-o"), m_queue}, 10000);
                if (pending.ok && pending.output.trimmed().isEmpty())
                    return QDir(m_pdfDir).filePath(files.first());
            }
            QThread::msleep(500);
        }
        return QString();
    }

    // What CUPS and cups-pdf say about the queue, for a failure message.
    std::string queueReport() const
    {
        QString text = runTool(m_lpstat, {QStringLiteral("-l"), QStringLiteral("-p"), m_queue}, 10000).output;
        text += runTool(m_lpstat,
                        {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), m_queue}, 10000)
                    .output;
        for (const QString &log : QDir(m_cupsPdfLog).entryList(QDir::Files)) {
            QFile file(QDir(m_cupsPdfLog).filePath(log));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromLocal8Bit(file.readAll().right(4000));
        }
        return text.toStdString();
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_output {QStringLiteral("/tmp/cpi-cups-XXXXXX")};
    QString m_lpadmin;
    QString m_lpstat;
    QString m_queue;
    QString m_pdfDir;
    QString m_cupsPdfLog;
    QString m_conf;
    bool m_added = false;
    std::unique_ptr<QProcess> m_cupsd;
};

// Every page of the sample report printed on the queue, one to a sheet:
// the job completes, and its file has the pages of the program's PDF with
// the same text on each.  A print run that drops, doubles or reorders
// pages, or draws a page's text elsewhere than the PDF writer, shows here.
TEST_F(CupsPrintTest, PrintedPagesReadAsThePdf)
{
    ScriptedResponder answers;
    ProgramRun run(profileWithTemplates(m_dir));
    run.addReport(QStringLiteral("R-1"), 0, QStringLiteral("NY"));
    run.open(QStringLiteral("R-1"));
    fillSampleReport(run, run.session()->openedLayout());
    ReportAssembly assembly(ReportProduction::macroSources(run.workspace), run.workspace.folders());
    ASSERT_TRUE(assembly.build(assembly.initialChoices()));
    const ReportPages &pages = *assembly.pages();
    const int total = pages.totalPages();
    ASSERT_GT(total, 2);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(m_queue);
    ASSERT_EQ(printer.outputFormat(), QPrinter::NativeFormat)
        << "Qt does not see the queue " << m_queue.toStdString();
    ASSERT_EQ(printer.printerName(), m_queue);
    printer.setDocName(QStringLiteral("CupsPrintTest"));
    PrintPlan::Request request;
    request.from = 1;
    request.to = total;
    ASSERT_TRUE(TFPrintOptions::printReport(nullptr, pages, request, &printer));
    EXPECT_TRUE(answers.shown().empty());

    // A system that keeps cups-pdf from writing there (AppArmor) ends
    // here too.
    const QString printed = waitForPrintedFile();
    if (printed.isEmpty())
        CUPS_UNUSABLE(QStringLiteral("no printed file after two minutes\n")
                      + QString::fromStdString(queueReport()));

    const QString pdf = m_dir.filePath(QStringLiteral("report.pdf"));
    QString error;
    PdfCreationSettings settings;
    ASSERT_EQ(PdfCreation::writeReport(pages, 1, total, PdfCreation::optionsFromSettings(settings),
                                       PdfCreation::WithOutlines, pdf, &error),
              PdfCreation::Written)
        << error.toStdString();

    ASSERT_EQ(pdfPageCount(pdf), total);
    ASSERT_EQ(pdfPageCount(printed), total) << queueReport();
    for (int page = 1; page <= total; ++page) {
        const QString expected = pdfPageText(pdf, page);
        EXPECT_FALSE(expected.isEmpty()) << "page " << page;
        EXPECT_EQ(pdfPageText(printed, page), expected) << "page " << page;
    }
}
