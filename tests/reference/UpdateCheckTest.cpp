/*
 * Runs UpdateCheck against a LocalHttpServer that answers each kind of case on its own path. Each
 * run checks the status, fetch status and message carried by the single finished signal. Program
 * is the running version that every version file is compared with. A separate test aborts a check
 * while it is running. A table of byte strings checks how parseVersionFile reads version files of
 * many shapes, with -1 for each value it cannot read.
 */
#include "UpdateCheck.h"

#include "LocalHttpServer.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QStringEncoder>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One build above Program (3, 4, 1, 2 against 3, 4, 1, 0), with CRLF line ends.
const QByteArray Newer = "[CorvanePI]\r\nMajorVersion=3\r\nMinorVersion=4\r\nMaintenance=1\r\nBuild=2\r\n";
// The messages show this version as "3.4.A".
const VersionInfo Program {3, 4, 1, 0};

// Grows the newer file with comment lines until it passes 64 × 1024 = 65536 bytes. The content
// stays a valid version file, so only its size can cause the rejection.
QByteArray bigFile()
{
    QByteArray body = Newer;
    while (body.size() <= 64 * 1024)
        body += "; padding padding padding padding padding padding padding padding\r\n";
    return body;
}

// The answers of the maker's server, one path per case.
void serveCases(LocalHttpServer &server)
{
    server.file(QStringLiteral("/newer"), Newer);
    server.file(QStringLiteral("/equal"),
                "[CorvanePI]\nMajorVersion=3\nMinorVersion=4\nMaintenance=1\nBuild=0\n");
    // A missing build reads as -1, below Program's 0, so this file is not newer.
    server.file(QStringLiteral("/nobuild"), "[CorvanePI]\nMajorVersion=3\nMinorVersion=4\nMaintenance=1\n");
    server.file(QStringLiteral("/higherminor"),
                "[CorvanePI]\nMajorVersion=3\nMinorVersion=5\nMaintenance=0\n"
                "Build=0\n");
    server.file(QStringLiteral("/lowermajor"),
                "[CorvanePI]\nMajorVersion=2\nMinorVersion=9\nMaintenance=9\n"
                "Build=9\n");
    // A 500 status with a valid file as its body; the status alone makes the check unreachable.
    server.answer(QStringLiteral("/error"),
                  "HTTP/1.1 500 Internal Server Error\r\nContent-Length: " + QByteArray::number(Newer.size())
                      + "\r\nConnection: close\r\n\r\n" + Newer);
    // An HTML page that mentions the section name in its text but has no section line is read as
    // no version information.
    server.file(
        QStringLiteral("/html"),
        "<!DOCTYPE html>\n<html><head><title>Sign in</title></head>\n<body>[CorvanePI]?</body></html>\n",
        "text/html");
    // Keys appear only outside the program's section.
    server.file(QStringLiteral("/nosection"), "MajorVersion=9\nMinorVersion=9\n[Other]\nMajorVersion=9\n");
    // Announces the whole file, sends half of it and hangs up.
    server.answer(QStringLiteral("/truncated"),
                  "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(Newer.size())
                      + "\r\nConnection: close\r\n\r\n" + Newer.left(Newer.size() / 2));
    // A Content-Length above the cap ends as TooLarge.
    server.file(QStringLiteral("/oversized"), bigFile());
    // Without a length: the cap holds while the body arrives.
    server.answer(QStringLiteral("/unannounced"), "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + bigFile());
    // The redirect is followed to /newer, so the outcome is the same as for /newer.
    server.answer(QStringLiteral("/moved"),
                  "HTTP/1.1 301 Moved Permanently\r\nLocation: /newer\r\n"
                  "Content-Length: 0\r\nConnection: close\r\n\r\n");
    // This path redirects to itself, and the check gives up with a network error.
    server.answer(QStringLiteral("/loop"),
                  "HTTP/1.1 302 Found\r\nLocation: /loop\r\n"
                  "Content-Length: 0\r\nConnection: close\r\n\r\n");
    // There is no answer at all, so the 400 ms transfer timeout ends the check as TimedOut.
    server.silent(QStringLiteral("/silent"));
}

struct ServerCase
{
    // One row of the table: the test name, the server path, and the expected status, fetch status
    // and message text.
    const char *name;
    const char *path; // empty: a port where nothing listens
    UpdateCheck::Status status;
    HttpFetch::Status fetch;
    const char *message;
};

const char *const UnreachableText =
    "Could not retrieve the version information from Corvane Computer Solutions.  "
    "Please check your internet connection and try again.";
const char *const NoInformationText =
    "Could not retrieve the version information for the CorvanePI application "
    "from Corvane Computer Solutions.  Please try again later.";
const char *const NewerText = "There is a newer version of CorvanePI available.\n\nYour version: 3.4.A\n"
                              "Current Version: 3.4.b2\n\nDo you want to visit Corvane's website now?";
const char *const CurrentText = "You have the most current version of CorvanePI available.";

} // namespace

class UpdateCheckServer : public ::testing::TestWithParam<ServerCase>
{
protected:
    // Nothing here may leave the machine, whatever http_proxy says.
    static void SetUpTestSuite() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
};

// Only a complete 2xx answer is read as the version file; every other end
// of the transfer is the "check your connection" warning, and the check
// always ends, silence included.
TEST_P(UpdateCheckServer, EndsWithTheMessageOfItsAnswer)
{
    const ServerCase c = GetParam();
    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    serveCases(server);
    QUrl url = server.url(QLatin1String(c.path));
    // An empty path means a port where nothing listens.
    if (!*c.path)
        url = QUrl(
            QStringLiteral("http://127.0.0.1:%1/Downloads/versions.txt").arg(LocalHttpServer::closedPort()));

    UpdateCheck check(Program);
    // 400 ms keeps the silent case well inside the 5 second bound checked below.
    check.setTransferTimeout(400);
    std::optional<UpdateCheck::Outcome> outcome;
    int ends = 0;
    // Counting the emissions shows that finished fires exactly once.
    QObject::connect(&check, &UpdateCheck::finished, [&](const UpdateCheck::Outcome &o) {
        outcome = o;
        ++ends;
    });
    QElapsedTimer clock;
    clock.start();
    check.start(url);
    EXPECT_TRUE(check.isRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
    // The extra 50 ms lets a second, late finished signal arrive before the count is checked.
    QTest::qWait(50);

    ASSERT_EQ(ends, 1);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(check.isRunning());
    // On failure the fetch error text is printed.
    EXPECT_EQ(outcome->status, c.status) << check.fetchErrorText().toStdString();
    EXPECT_EQ(check.fetchStatus(), c.fetch) << check.fetchErrorText().toStdString();
    EXPECT_EQ(outcome->messageText(), QLatin1String(c.message));
}

// Each instance is named by the name field of its case.
INSTANTIATE_TEST_SUITE_P(
    , UpdateCheckServer,
    ::testing::Values(
        ServerCase {"ReleaseAgainstBeta", "/newer", UpdateCheck::NewerAvailable, HttpFetch::Completed,
                    NewerText},
        ServerCase {"Equal", "/equal", UpdateCheck::UpToDate, HttpFetch::Completed, CurrentText},
        ServerCase {"MissingBuildIsOlder", "/nobuild", UpdateCheck::UpToDate, HttpFetch::Completed,
                    CurrentText},
        ServerCase {"HigherMinorLowerRelease", "/higherminor", UpdateCheck::NewerAvailable,
                    HttpFetch::Completed,
                    "There is a newer version of CorvanePI available.\n\nYour version: 3.4.A\n"
                    "Current Version: 3.5.@\n\nDo you want to visit Corvane's website now?"},
        ServerCase {"LowerMajor", "/lowermajor", UpdateCheck::UpToDate, HttpFetch::Completed, CurrentText},
        ServerCase {"NotFound", "/Downloads/versions.txt", UpdateCheck::Unreachable, HttpFetch::HttpError,
                    UnreachableText},
        ServerCase {"ServerErrorWithAFileInIt", "/error", UpdateCheck::Unreachable, HttpFetch::HttpError,
                    UnreachableText},
        ServerCase {"HtmlPage", "/html", UpdateCheck::NoVersionInformation, HttpFetch::Completed,
                    NoInformationText},
        ServerCase {"NoSection", "/nosection", UpdateCheck::NoVersionInformation, HttpFetch::Completed,
                    NoInformationText},
        ServerCase {"Truncated", "/truncated", UpdateCheck::Unreachable, HttpFetch::Truncated,
                    UnreachableText},
        ServerCase {"Oversized", "/oversized", UpdateCheck::Unreachable, HttpFetch::TooLarge,
                    UnreachableText},
        ServerCase {"OversizedUnannounced", "/unannounced", UpdateCheck::Unreachable, HttpFetch::TooLarge,
                    UnreachableText},
        ServerCase {"Redirect", "/moved", UpdateCheck::NewerAvailable, HttpFetch::Completed, NewerText},
        ServerCase {"RedirectLoop", "/loop", UpdateCheck::Unreachable, HttpFetch::NetworkError,
                    UnreachableText},
        ServerCase {"Silence", "/silent", UpdateCheck::Unreachable, HttpFetch::TimedOut, UnreachableText},
        ServerCase {"ClosedPort", "", UpdateCheck::Unreachable, HttpFetch::NetworkError, UnreachableText}),
    [](const ::testing::TestParamInfo<ServerCase> &p) { return std::string(p.param.name); });

// Closing the window aborts a check: it ends once, as Aborted, with nothing
// to show, and the server's late answer changes nothing.
TEST(UpdateCheck, AbortEndsOnceWithoutAMessage)
{
    // A plain TEST has no SetUpTestSuite, so the proxy is switched off here.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    LocalHttpServer server;
    serveCases(server);
    UpdateCheck check(Program);
    QList<UpdateCheck::Status> ends;
    QObject::connect(&check, &UpdateCheck::finished,
                     [&](const UpdateCheck::Outcome &o) { ends.append(o.status); });
    check.start(server.url(QStringLiteral("/silent")));
    // Waiting until the server has seen the request makes the abort hit a transfer that is still
    // running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 5000));
    check.abort();
    // The second abort must neither emit again nor change the status.
    check.abort();
    // 100 ms gives a late answer or signal time to show up.
    QTest::qWait(100);
    ASSERT_EQ(ends, QList<UpdateCheck::Status>({UpdateCheck::Aborted}));
    EXPECT_FALSE(check.isRunning());
    // An Aborted outcome built directly has empty message text, so nothing is shown on close.
    const UpdateCheck::Outcome aborted {UpdateCheck::Aborted, Program, {}};
    EXPECT_TRUE(aborted.messageText().isEmpty());
}

// Text as a Windows editor saves "Unicode": UTF-16 LE with its mark.
QByteArray utf16(const char16_t *text)
{
    // WriteBom puts the byte order mark before the text.
    QStringEncoder encode(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encode(QString::fromUtf16(text));
}

struct ParseCase
{
    const char *name;
    QByteArray file;
    // -1 stands for a value that is missing or not read as an integer.
    VersionInfo read;
};

class VersionFileParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(VersionFileParse, ReadsLeniently)
{
    const ParseCase c = GetParam();
    const VersionInfo v = UpdateCheck::parseVersionFile(c.file);
    EXPECT_EQ(v.major, c.read.major);
    EXPECT_EQ(v.minor, c.read.minor);
    EXPECT_EQ(v.release, c.read.release);
    EXPECT_EQ(v.build, c.read.build);
}

// As the cases show, names match without regard to case. A dot, a word or trailing letters make a
// value -1, and only the first of a repeated key counts. Keys outside the program's section are
// ignored, and a lone CR ends a line like LF. The binary case is built with an explicit length of
// 16 so its leading NUL byte does not end the string, and nothing in it is read.
INSTANTIATE_TEST_SUITE_P(
    , VersionFileParse,
    ::testing::Values(
        ParseCase {
            "Plain", "[CorvanePI]\nMajorVersion=3\nMinorVersion=4\nMaintenance=1\nBuild=2\n", {3, 4, 1, 2}},
        ParseCase {"CaseBlindNames",
                   "[corvanepi]\nMAJORVERSION=3\nminorversion=4\nmaintenance=1\nbuild=2",
                   {3, 4, 1, 2}},
        ParseCase {
            "ByteOrderMarkAndCrLf",
            "\xEF\xBB\xBF[CorvanePI]\r\nMajorVersion=3\r\nMinorVersion=4\r\nMaintenance=1\r\nBuild=2\r\n",
            {3, 4, 1, 2}},
        ParseCase {"Utf16WithMark", utf16(u"[CorvanePI]\r\nMajorVersion=7\r\n"), {7, -1, -1, -1}},
        ParseCase {"CommentsBlanksAndQuotes",
                   "; the maker's versions\n# kept by hand\n\n  [ CorvanePI ]  \n  MajorVersion = 3 \n"
                   "MinorVersion=\"4\"\n;Maintenance=9\nMaintenance=1\nBuild = 2\n",
                   {3, 4, 1, 2}},
        ParseCase {"NonIntegersReadAsMinusOne",
                   "[CorvanePI]\nMajorVersion=3\nMinorVersion=four\nMaintenance=1.5\nBuild=2b\n",
                   {3, -1, -1, -1}},
        ParseCase {"MissingKeys", "[CorvanePI]\nMinorVersion=4\n", {-1, 4, -1, -1}},
        ParseCase {"OnlyItsOwnSection",
                   "[Other]\nMajorVersion=9\n[CorvanePI]\nMajorVersion=3\n[Later]\nMinorVersion=9\n",
                   {3, -1, -1, -1}},
        ParseCase {"FirstOfARepeatedKey", "[CorvanePI]\nMajorVersion=3\nMajorVersion=4\n", {3, -1, -1, -1}},
        ParseCase {"OldMacLineEnds", "[CorvanePI]\rMajorVersion=3\rMinorVersion=4\r", {3, 4, -1, -1}},
        ParseCase {"Binary", QByteArray("\0\x01\x02[CorvanePI\xff\n=", 16), {-1, -1, -1, -1}},
        ParseCase {"Empty", "", {-1, -1, -1, -1}}),
    [](const ::testing::TestParamInfo<ParseCase> &p) { return std::string(p.param.name); });
