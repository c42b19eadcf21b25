/*
 * Checks the rich-text reader and writer against a folder of RTF fixtures, against the office
 * suite and against the rtftool binary. fixtureFiles gathers the sample files. It feeds one
 * parameterised suite that compares our plain text with a stored .txt of another program's
 * reading, and checks that a write, read and write again is stable. A separate test writes every
 * loadable fixture, converts all of them with soffice in a single run, and compares texts. The
 * last test runs rtftool's text and roundtrip commands and checks its exit codes.
 */
#include "CorvaneError.h"
#include "RichDocument.h"
#include "RtfTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using RtfTestSupport::comparableText;
using RtfTestSupport::fileBytes;

namespace {

// Every RTF file that comes with a .txt of what another program reads from
// it: our own copies and, when the shared folder is there, the third-party
// files read in place.
std::vector<QString> fixtureFiles()
{
    // Files come out grouped by folder in the order listed, and sorted by name inside each folder,
    // so test indexes stay stable between runs.
    std::vector<QString> files;
    const QStringList folders = {RtfTestSupport::dataFile(QStringLiteral("richtext")),
                                 RtfTestSupport::sharedFile(QStringLiteral("rtf/thirdparty/word")),
                                 RtfTestSupport::sharedFile(QStringLiteral("rtf/thirdparty/office"))};
    for (const QString &folder : folders) {
        // An empty folder path stands for a folder that is not there, so that source adds no
        // files.
        if (folder.isEmpty())
            continue;
        const QFileInfoList entries =
            QDir(folder).entryInfoList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
        for (const QFileInfo &entry : entries)
            files.push_back(entry.absoluteFilePath());
    }
    return files;
}

// Files where the other program's text is not what a reader should give;
// each says why.
QString knownDifference(const QString &fileName)
{
    // Matched on the bare file name, so a file of the same name in any fixture folder is skipped
    // the same way.
    if (fileName == QLatin1String("table_simple.rtf"))
        return QStringLiteral(
            "rows define one \\cellx for four cells; the office suite drops three, we keep them");
    if (fileName == QLatin1String("table_nested_malformed_itap.rtf"))
        return QStringLiteral("the office suite reads nothing of it; we read the text");
    if (fileName == QLatin1String("tables.rtf"))
        return QStringLiteral("no {\\rtf header: the office suite shows the source as text, we refuse it");
    // An empty string means the file is expected to match its .txt.
    return QString();
}

// Maps a fixture to its expected-text file by swapping only a trailing .rtf for .txt. For example,
// "a/b.rtf" becomes "a/b.txt", and "/marks.rtf" becomes "marks.lo.txt" instead.
QString expectedTextFile(const QString &rtfPath)
{
    QString txt = rtfPath;
    txt.replace(QRegularExpression(QStringLiteral("\\.rtf$")), QStringLiteral(".txt"));
    // The leading slash keeps names that merely end in "marks.rtf", such as "mymarks.rtf", on the
    // plain .txt name.
    if (rtfPath.endsWith(QLatin1String("/marks.rtf")))
        txt.replace(QLatin1String("marks.txt"), QLatin1String("marks.lo.txt"));
    return txt;
}

// Each instance gets one absolute fixture path from fixtureFiles as its parameter.
class RtfFixture : public ::testing::TestWithParam<QString>
{
};

} // namespace

// Text other programs read from a file is what we read from it.
TEST_P(RtfFixture, ReadsTheTextOtherProgramsRead)
{
    const QFileInfo info(GetParam());
    const QString why = knownDifference(info.fileName());
    // Known differences are skipped before any file is read, so their .txt need not exist.
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QByteArray expected = fileBytes(expectedTextFile(GetParam()));
    // An empty expected file counts as no reference, not as an expected empty document.
    if (expected.isEmpty())
        GTEST_SKIP() << "no text for " << info.fileName().toStdString();
    RichDocument document;
    document.loadRtf(fileBytes(GetParam()));
    // Both sides go through comparableText, so only differences that survive its normalising fail
    // the test.
    EXPECT_EQ(comparableText(document.plainText()), comparableText(QString::fromUtf8(expected)));
}

// What we write reads back as the same document, and writing that again
// gives the same bytes.
TEST_P(RtfFixture, WritesWhatReadsBackTheSame)
{
    RichDocument first;
    // Only a CorvaneError from the first load marks the fixture as not RTF. Any other exception
    // still fails the test.
    try {
        first.loadRtf(fileBytes(GetParam()));
    } catch (const CorvaneError &) {
        GTEST_SKIP() << "not RTF";
    }
    const QByteArray written = first.toRtf();
    RichDocument second;
    // Our own output must load with loadRtf returning an empty result.
    EXPECT_TRUE(second.loadRtf(written).isEmpty());
    // Every part up to PartCount is compared, not just the body. The part index is streamed so a
    // failure names which part differs.
    for (int part = 0; part < RichDocument::PartCount; ++part)
        EXPECT_EQ(second.plainText(RichDocument::Part(part)), first.plainText(RichDocument::Part(part)))
            << part;
    EXPECT_EQ(second.pageSetup(), first.pageSetup());
    EXPECT_EQ(second.bookmarks(), first.bookmarks());
    // Writing the re-read document must reproduce the first output byte for byte, so the writer
    // reaches a fixed point after one pass.
    EXPECT_EQ(second.toRtf(), written);
}

INSTANTIATE_TEST_SUITE_P(Files, RtfFixture, ::testing::ValuesIn(fixtureFiles()),
                         [](const ::testing::TestParamInfo<QString> &param) {
                             // Test names may hold only letters, digits and underscores, so
                             // everything else becomes '_'. The index is added because the same
                             // base name can occur in several folders. For example,
                             // "table-simple.rtf" at index 3 becomes "table_simple_3".
                             QString name = QFileInfo(param.param).completeBaseName();
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")),
                                          QStringLiteral("_"));
                             return name.toStdString() + "_" + std::to_string(param.index);
                         });

// The office suite reads every file we write to the text we read.  Needs
// soffice (Debian libreoffice-writer-nogui); skipped without it outside CI.
TEST(RtfLibreOffice, ReadsOurFilesAsTheSameText)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    CPI_REQUIRE(!soffice.isEmpty(), "soffice (Debian libreoffice-writer-nogui)");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Keyed by the written name, so each text can be matched with the .txt that soffice produces
    // for it.
    std::map<QString, QString> ourText;
    QStringList written;
    for (const QString &path : fixtureFiles()) {
        RichDocument document;
        try {
            document.loadRtf(fileBytes(path));
        } catch (const CorvaneError &) {
            continue;
        }
        // Sequential names f0.rtf, f1.rtf, and so on keep fixtures with equal names from different
        // folders from overwriting each other.
        const QString name = QStringLiteral("f%1.rtf").arg(written.size());
        document.saveRtfFile(dir.filePath(name));
        written += dir.filePath(name);
        ourText[name] = document.plainText();
    }
    ASSERT_FALSE(written.isEmpty());
    QProcess process;
    process.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Pointing HOME at the temporary folder makes soffice keep its user profile there, away from
    // the real home and gone with the folder.
    env.insert(QStringLiteral("HOME"), dir.path());
    process.setProcessEnvironment(env);
    // All files are converted in one soffice run to the text filter, with output going next to the
    // inputs.
    process.start(soffice,
                  QStringList {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                               QStringLiteral("txt:Text"), QStringLiteral("--outdir"), dir.path()}
                      + written);
    // Allows up to 300000 ms, five minutes, for the whole batch.
    ASSERT_TRUE(process.waitForFinished(300000));
    for (const auto &[name, text] : ourText) {
        QString txt = name;
        txt.replace(QLatin1String(".rtf"), QLatin1String(".txt"));
        const QByteArray theirs = fileBytes(dir.filePath(txt));
        // A missing or empty conversion is fatal only when our text is not empty once normalised.
        ASSERT_FALSE(theirs.isEmpty() && !comparableText(text).isEmpty()) << name.toStdString();
        EXPECT_EQ(comparableText(QString::fromUtf8(theirs)), comparableText(text)) << name.toStdString();
    }
}

// rtftool prints the text: one line per paragraph, cells split by tabs,
// boxes as Unicode boxes; roundtrip writes a file that reads the same.
TEST(RtfTool, PrintsTextAndRoundTrips)
{
    // CPI_BIN_DIR is pasted in front of the string literal at compile time.
    const QString tool = QStringLiteral(CPI_BIN_DIR "/rtftool");
    if (!QFileInfo::exists(tool))
        GTEST_SKIP() << "rtftool not built";
    QProcess text;
    text.start(tool,
               {QStringLiteral("text"), RtfTestSupport::dataFile(QStringLiteral("richtext/marks.rtf"))});
    ASSERT_TRUE(text.waitForFinished(30000));
    EXPECT_EQ(text.exitCode(), 0);
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    // The three Wingdings boxes in marks.rtf must print as the Unicode boxes U+2610, U+2611 and
    // U+2612.
    EXPECT_TRUE(out.contains(QString::fromUtf8("\u2610 Inspected \u2611 Not Inspected \u2612 Not Present")));
    // The surrounding newlines make sure the table row prints as a line of its own, with its two
    // cells split by a tab.
    EXPECT_TRUE(out.contains(QLatin1String("\nCell one\tCell two\n")));

    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.rtf"));
    QProcess roundtrip;
    roundtrip.start(
        tool,
        {QStringLiteral("roundtrip"), RtfTestSupport::dataFile(QStringLiteral("richtext/marks.rtf")), copy});
    ASSERT_TRUE(roundtrip.waitForFinished(30000));
    EXPECT_EQ(roundtrip.exitCode(), 0);
    RichDocument document;
    document.loadRtfFile(copy);
    // The roundtrip copy must read back to exactly the text that the text command printed.
    EXPECT_EQ(document.plainText(), out);

    QProcess missing;
    missing.start(tool, {QStringLiteral("text"), dir.filePath(QStringLiteral("none.rtf"))});
    ASSERT_TRUE(missing.waitForFinished(30000));
    // A path that does not exist must give exit code 1.
    EXPECT_EQ(missing.exitCode(), 1);
}
