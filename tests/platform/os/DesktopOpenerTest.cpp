/*
 * Checks how documents, web pages and the user guide are handed to the desktop, and what the user
 * is told when that fails. FakeDesktop swaps the handler DesktopOpener calls for one that records
 * each URL and gives a fixed answer, and clears it again when it goes out of scope.
 * ScriptedResponder holds the messages shown meanwhile, so each test reads both lists after the
 * call. The user guide tests point UserGuide at a temporary folder and reset it to an empty string
 * before their checks.
 */
#include "DesktopOpener.h"
#include "Endpoints.h"
#include "ScriptedResponder.h"
#include "UserGuide.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Stands in for the desktop: records each URL and answers as told.
struct FakeDesktop
{
    explicit FakeDesktop(bool accepts)
    {
        // The lambda captures this, so the object must stay where it was built; each test keeps it
        // as a local and reads urls after the call.
        DesktopOpener::setHandler([this, accepts](const QUrl &url) {
            urls.append(url);
            return accepts;
        });
    }
    // Clearing the handler keeps a later test from calling into a destroyed FakeDesktop through
    // the captured pointer.
    ~FakeDesktop() { DesktopOpener::setHandler({}); }
    QList<QUrl> urls;
};

// ASSERT_TRUE here ends only this helper, not the calling test; a failed open is reported and the
// test goes on.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

struct OpenCase
{
    const char *name;
    const char *file; // made below the folder when not empty
    const char *opened; // the path asked for
    bool desktopAccepts;
    DesktopOpener::Result result;
    const char *reason;
};

class OpenDocument : public ::testing::TestWithParam<OpenCase>
{
};

// The desktop only says yes or no; the missing file and the missing folder
// are told apart before it is asked, and only an existing file reaches it.
TEST_P(OpenDocument, ExplainsAFailureWithTheShellsReason)
{
    const OpenCase c = GetParam();
    QTemporaryDir dir;
    // An empty file name leaves the folder empty, so the NoFile, AFolderIsNoFile and NoFolder rows
    // find nothing there.
    if (*c.file)
        touch(dir.filePath(QLatin1String(c.file)));
    const QString path = dir.filePath(QLatin1String(c.opened));
    FakeDesktop desktop(c.desktopAccepts);
    ScriptedResponder responder;
    QObject window;

    EXPECT_EQ(DesktopOpener::openDocument(&window, path), c.result);

    // Only Opened and NoAssociation reach the desktop, exactly once and with the path as a local
    // file URL; the two not-found results are decided from the file system alone.
    if (c.result == DesktopOpener::Opened || c.result == DesktopOpener::NoAssociation) {
        ASSERT_EQ(desktop.urls.size(), 1);
        EXPECT_EQ(desktop.urls.first().toLocalFile(), path);
    } else {
        EXPECT_TRUE(desktop.urls.isEmpty());
    }
    if (c.result == DesktopOpener::Opened) {
        EXPECT_TRUE(responder.shown().empty());
        return;
    }
    // Every failure with a window shows one error: the command, a blank line and the reason. For
    // NoFolder that is the native path of gone/guide.pdf below the temporary folder, then "The
    // specified path was not found."
    ASSERT_EQ(responder.shown().size(), 1U);
    EXPECT_EQ(responder.shown().front().kind, MessageService::Error);
    EXPECT_EQ(responder.shown().front().text,
              QLatin1String("Command issued: open ") + QDir::toNativeSeparators(path) + QLatin1String("\n\n")
                  + QLatin1String(c.reason));
}

INSTANTIATE_TEST_SUITE_P(
    , OpenDocument,
    ::testing::Values(OpenCase {"Opened", "guide.pdf", "guide.pdf", true, DesktopOpener::Opened, ""},
                      OpenCase {"NoFile", "", "guide.pdf", true, DesktopOpener::FileNotFound,
                                "The specified file was not found."},
                      OpenCase {"AFolderIsNoFile", "", ".", true, DesktopOpener::FileNotFound,
                                "The specified file was not found."},
                      OpenCase {"NoFolder", "", "gone/guide.pdf", true, DesktopOpener::PathNotFound,
                                "The specified path was not found."},
                      OpenCase {"NoHandler", "guide.xyz", "guide.xyz", false, DesktopOpener::NoAssociation,
                                "There is no application associated with the given filename extension."}),
    [](const ::testing::TestParamInfo<OpenCase> &p) { return std::string(p.param.name); });

// Without a window the caller explains the failure itself.
TEST(DesktopOpener, WithoutAWindowShowsNothing)
{
    // The desktop would refuse, but the missing folder is found first, so the result is
    // PathNotFound.
    FakeDesktop desktop(false);
    ScriptedResponder responder;
    EXPECT_EQ(DesktopOpener::openDocument(nullptr, QStringLiteral("/nonexistent-folder/x.pdf")),
              DesktopOpener::PathNotFound);
    EXPECT_TRUE(responder.shown().empty());
}

TEST(DesktopOpener, WebPageFailureIsNotReported)
{
    FakeDesktop desktop(false);
    ScriptedResponder responder;
    // A web page goes to the desktop as the URL itself, and a refusal shows no message.
    DesktopOpener::openWebPage(QUrl(QStringLiteral("https://www.example.com/")));
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls.first(), QUrl(QStringLiteral("https://www.example.com/")));
    EXPECT_TRUE(responder.shown().empty());
}

// The guide's three forms lie in the folder the program was installed in;
// the HTML opens at a help topic's anchor.
TEST(UserGuide, OpensEachFormAndTheTopicsAnchor)
{
    QTemporaryDir dir;
    for (const char *name : {"CorvanePI3UG.html", "CorvanePI3UG.PDF", "CorvanePI3UG.rtf"})
        touch(dir.filePath(QLatin1String(name)));
    // Each open builds its path from this folder. It is set back to an empty string before the
    // checks, so a failed ASSERT below cannot leave it naming a deleted folder for later tests.
    UserGuide::setFolder(dir.path());
    FakeDesktop desktop(true);
    ScriptedResponder responder;
    QObject window;

    // With a topic the HTML guide's URL carries it as the fragment; without one the URL has none,
    // as urls[1] shows.
    EXPECT_EQ(UserGuide::openTopic(&window, QStringLiteral("CompanyInformation")), DesktopOpener::Opened);
    EXPECT_EQ(UserGuide::openTopic(&window), DesktopOpener::Opened);
    EXPECT_EQ(UserGuide::openPdf(&window), DesktopOpener::Opened);
    EXPECT_EQ(UserGuide::openRtf(&window), DesktopOpener::Opened);
    UserGuide::setFolder(QString());

    ASSERT_EQ(desktop.urls.size(), 4);
    EXPECT_EQ(desktop.urls[0].toLocalFile(), dir.filePath(QStringLiteral("CorvanePI3UG.html")));
    EXPECT_EQ(desktop.urls[0].fragment(), QStringLiteral("CompanyInformation"));
    EXPECT_FALSE(desktop.urls[1].hasFragment());
    EXPECT_EQ(desktop.urls[2].toLocalFile(), dir.filePath(QStringLiteral("CorvanePI3UG.PDF")));
    EXPECT_EQ(desktop.urls[3].toLocalFile(), dir.filePath(QStringLiteral("CorvanePI3UG.rtf")));
    EXPECT_TRUE(responder.shown().empty());
}

TEST(UserGuide, AMissingGuideGivesReasonTwo)
{
    QTemporaryDir dir;
    // The trailing slash must not double the separator, because the expected path is built by
    // filePath without it.
    UserGuide::setFolder(dir.path() + QLatin1Char('/'));
    FakeDesktop desktop(true);
    ScriptedResponder responder;
    QObject window;

    // No file is there, so the desktop is never asked and one message names the missing PDF.
    EXPECT_EQ(UserGuide::openPdf(&window), DesktopOpener::FileNotFound);
    UserGuide::setFolder(QString());

    EXPECT_TRUE(desktop.urls.isEmpty());
    ASSERT_EQ(responder.shown().size(), 1U);
    EXPECT_EQ(responder.shown().front().text,
              QLatin1String("Command issued: open ")
                  + QDir::toNativeSeparators(dir.filePath(QStringLiteral("CorvanePI3UG.PDF")))
                  + QLatin1String("\n\nThe specified file was not found."));
}

// Whatever host a build names, the addresses keep the paths the maker's
// server serves and are valid URLs.
TEST(Endpoints, BuiltValuesAreUsable)
{
    // built() gives the addresses this build carries; each must be an absolute http or https URL
    // with a host.
    const Endpoints e = Endpoints::built();
    for (const QUrl &url : {e.homePage, e.productPage, e.versionFile}) {
        EXPECT_TRUE(url.isValid()) << url.toString().toStdString();
        EXPECT_TRUE(url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
        EXPECT_FALSE(url.host().isEmpty());
    }
    EXPECT_TRUE(e.productPage.path().endsWith(QLatin1String("/CorvanePI.htm")));
    EXPECT_EQ(e.versionFile.path(), QStringLiteral("/Downloads/versions.txt"));
    EXPECT_EQ(e.supportAddress.count(QLatin1Char('@')), 1);
}
