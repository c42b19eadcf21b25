#include "TFPropInspMain.h"

#include "DesktopOpener.h"
#include "FakeDesktop.h"
#include "LocalHttpServer.h"
#include "MainWindowFixture.h"
#include "ScriptedResponder.h"
#include "VersionInfo.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenuBar>
#include <QNetworkProxy>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Fixed test addresses for the pages and the support mail. Only the version file varies, so each
// update-check case can aim it at its own server path; cases that never fetch it pass an empty
// QUrl.
Endpoints testEndpoints(const QUrl &versionFile)
{
    Endpoints e;
    e.homePage = QUrl(QStringLiteral("https://www.example.com/"));
    e.productPage = QUrl(QStringLiteral("https://www.example.com/CorvanePI.htm"));
    e.versionFile = versionFile;
    e.supportAddress = QStringLiteral("support@example.net");
    return e;
}

} // namespace

class HelpMenuTest : public MainWindowTest
{
protected:
    // Writes the three guide files, each holding placeholder bytes, into the program folder so the
    // guide commands find real files. ASSERT_TRUE inside this void helper returns only from the
    // helper, not from the calling test.
    void installGuide()
    {
        for (const char *name : {"CorvanePI3UG.html", "CorvanePI3UG.PDF", "CorvanePI3UG.rtf"}) {
            QFile f(m_sources.executableDir + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("guide");
        }
    }

    // Builds the path with '/' separators, the same form QUrl::toLocalFile returns, so opened URLs
    // can be compared with it as plain strings.
    QString installed(const char *name) const
    {
        return QDir(m_sources.executableDir).filePath(QLatin1String(name));
    }

    // Runs once after the whole suite and undoes the NoProxy that each SetUp installs.
    static void TearDownTestSuite() { QNetworkProxy::setApplicationProxy(QNetworkProxy::DefaultProxy); }
    void SetUp() override
    {
        // The base setup comes first, because it clears the settings and builds the profile that
        // the window reads.
        MainWindowTest::SetUp();
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }
};

// Contents, the two guides and a dialog's help topic open the guide that
// the installation put beside the program; a guide that is gone is
// explained with the shell's reason 2.
TEST_F(HelpMenuTest, GuideCommandsOpenTheInstalledGuide)
{
    addCurrentInspector();
    installGuide();
    // From here on it records every message the window shows. The first part of the case expects
    // none until the PDF guide is removed.
    ScriptedResponder answers;
    auto w = startWindow();
    ASSERT_TRUE(w->isStartupFinished());
    // Records each URL the window asks to open, in order, so the four commands below leave four
    // entries.
    FakeDesktop desktop;

    w->action(QStringLiteral("Menu_HelpContents"))->trigger();
    w->action(QStringLiteral("Menu_UsersGuideAdobeAcrobat"))->trigger();
    w->action(QStringLiteral("Menu_UsersGuideMSWord"))->trigger();
    w->openHelpTopic(QStringLiteral("CompanyInformation"));
    // The entries follow the trigger order: Contents, the PDF guide, the Word guide, then the help
    // topic.
    ASSERT_EQ(desktop.urls.size(), 4);
    EXPECT_EQ(desktop.urls[0].toLocalFile(), installed("CorvanePI3UG.html"));
    // Contents opens the HTML guide at its start. Only the help topic in entry 3 adds a fragment,
    // which is the topic name.
    EXPECT_FALSE(desktop.urls[0].hasFragment());
    EXPECT_EQ(desktop.urls[1].toLocalFile(), installed("CorvanePI3UG.PDF"));
    EXPECT_EQ(desktop.urls[2].toLocalFile(), installed("CorvanePI3UG.rtf"));
    EXPECT_EQ(desktop.urls[3].toLocalFile(), installed("CorvanePI3UG.html"));
    EXPECT_EQ(desktop.urls[3].fragment(), QStringLiteral("CompanyInformation"));
    EXPECT_TRUE(answers.shown().empty());

    // With the PDF guide gone, the next trigger opens nothing: the URL count stays 4, and a single
    // Error message quotes the command, with the path in native separators.
    ASSERT_TRUE(QFile::remove(installed("CorvanePI3UG.PDF")));
    w->action(QStringLiteral("Menu_UsersGuideAdobeAcrobat"))->trigger();
    EXPECT_EQ(desktop.urls.size(), 4);
    ASSERT_EQ(answers.shown().size(), 1U);
    EXPECT_EQ(answers.shown().front().kind, MessageService::Error);
    EXPECT_EQ(answers.shown().front().text,
              QLatin1String("Command issued: open ") + QDir::toNativeSeparators(installed("CorvanePI3UG.PDF"))
                  + QLatin1String("\n\nThe specified file was not found."));
    w->close();
}

// The home page goes to the browser and a failure is not reported; the
// support mail names the inspector with one blank where the middle initial
// is missing, and without a mail program the text lands on the clipboard.
TEST_F(HelpMenuTest, HomePageAndSupportMail)
{
    // The inspector of the support mail has no middle initial.
    InspectorDetails john;
    john.firstName = QStringLiteral("John");
    john.lastName = QStringLiteral("Public");
    addCurrentInspector(john);
    ScriptedResponder answers;
    auto w = startWindow();
    ASSERT_TRUE(w->isStartupFinished());
    // An empty version file is enough, because this case never checks for updates.
    w->setEndpoints(testEndpoints(QUrl()));
    // The desktop refuses at first. A refused URL is still recorded, and the checks below show
    // that the home page failure produces no message.
    FakeDesktop desktop(false);

    w->action(QStringLiteral("Menu_CorvaneWebSite"))->trigger();
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls[0], QUrl(QStringLiteral("https://www.example.com/")));
    EXPECT_TRUE(answers.shown().empty());

    // Once the desktop accepts, the support mail is opened as a mailto URL whose query carries the
    // subject and the body.
    desktop.accepts = true;
    w->action(QStringLiteral("EmailCorvaneSupport1"))->trigger();
    ASSERT_EQ(desktop.urls.size(), 2);
    const QUrl mail = desktop.urls[1];
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), QStringLiteral("support@example.net"));
    const QUrlQuery query(mail);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Message from: John Public"));
    // Body lines are joined with CR LF and end with one, so the split gives five parts: rule,
    // version line, inspector line, rule, and an empty last part.
    const QStringList body =
        query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded).split(QStringLiteral("\r\n"));
    ASSERT_EQ(body.size(), 5);
    EXPECT_EQ(body[0], QString(50, QLatin1Char('-')));
    EXPECT_EQ(body[1], QLatin1String("CorvanePI Version ") + VersionInfo::current().versionText());
    EXPECT_EQ(body[2], QStringLiteral("Inspector: John Public"));
    EXPECT_EQ(body[3], QString(50, QLatin1Char('-')));
    EXPECT_TRUE(body[4].isEmpty());
    EXPECT_TRUE(answers.shown().empty());

    // With the desktop refusing again, the mail text goes to the clipboard, prefixed with a
    // Subject line and a blank line, and a message names the support address. Clearing the
    // clipboard first keeps an earlier text from passing the check.
    desktop.accepts = false;
    QGuiApplication::clipboard()->clear();
    w->action(QStringLiteral("EmailCorvaneSupport1"))->trigger();
    ASSERT_EQ(answers.shown().size(), 1U);
    EXPECT_TRUE(answers.shown().front().text.contains(QLatin1String("support@example.net")));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(
        QStringLiteral("Subject: Message from: John Public\n\n")));
    w->close();
}

// The check runs without holding the window: the command is disabled and
// the cursor busy until the answer, which is then shown; Yes on a newer
// version opens the product page.
TEST_F(HelpMenuTest, CheckForUpdatesShowsTheAnswerWhenItComes)
{
    addCurrentInspector();
    ScriptedResponder answers;
    auto w = startWindow();
    ASSERT_TRUE(w->isStartupFinished());
    LocalHttpServer server;
    // This file announces major 99, far above the running version. The expected text below shows
    // it as 99.0.A. The second file repeats the running version's own four numbers, so that
    // comparison finds them equal.
    server.file(QStringLiteral("/Downloads/versions.txt"),
                "[CorvanePI]\r\nMajorVersion=99\r\nMinorVersion=0\r\nMaintenance=1\r\nBuild=0\r\n");
    server.file(QStringLiteral("/same.txt"),
                QStringLiteral("[CorvanePI]\nMajorVersion=%1\nMinorVersion=%2\n"
                               "Maintenance=%3\nBuild=%4\n")
                    .arg(VersionInfo::current().major)
                    .arg(VersionInfo::current().minor)
                    .arg(VersionInfo::current().release)
                    .arg(VersionInfo::current().build)
                    .toLatin1());
    FakeDesktop desktop;
    QAction *check = w->action(QStringLiteral("PMenu_CheckForUpdates"));

    w->setEndpoints(testEndpoints(server.url(QStringLiteral("/Downloads/versions.txt"))));
    // Queues Yes as the answer to the newer-version question; Yes makes the window open the
    // product page.
    answers.append(MessageService::Yes);
    // trigger returns before the answer arrives. Meanwhile the command is disabled, a wait cursor
    // is set, and no message has appeared yet.
    check->trigger();
    EXPECT_FALSE(check->isEnabled());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_TRUE(answers.shown().empty());
    // Spins the event loop for up to 10 seconds until the first message shows. By then the command
    // is enabled again and the override cursor is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.shown().empty(); }, 10000));
    EXPECT_TRUE(check->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(answers.shown().back().kind, MessageService::Information);
    EXPECT_TRUE(answers.shown().back().text.startsWith(
        QLatin1String("There is a newer version of CorvanePI available.\n\nYour version: ")
        + VersionInfo::current().versionText() + QLatin1String("\nCurrent Version: 99.0.A\n\n")));
    // The product page from the endpoints is the only URL this case ever opens; the count is still
    // 1 at the end.
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls[0], QUrl(QStringLiteral("https://www.example.com/CorvanePI.htm")));

    // Same version as the running program: the answer says it is current, and nothing is opened.
    w->setEndpoints(testEndpoints(server.url(QStringLiteral("/same.txt"))));
    check->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.shown().size() == 2; }, 10000));
    EXPECT_EQ(answers.shown().back().text,
              QStringLiteral("You have the most current version of CorvanePI available."));

    // A port with nothing listening makes the fetch fail. The failure appears as a Warning,
    // nothing opens, and the cursor is restored.
    w->setEndpoints(testEndpoints(QUrl(
        QStringLiteral("http://127.0.0.1:%1/Downloads/versions.txt").arg(LocalHttpServer::closedPort()))));
    check->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.shown().size() == 3; }, 10000));
    EXPECT_EQ(answers.shown().back().kind, MessageService::Warning);
    EXPECT_TRUE(answers.shown().back().text.startsWith(
        QStringLiteral("Could not retrieve the version information from Corvane Computer Solutions.")));
    EXPECT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    w->close();
}

// Closing the window while the server is silent ends the check at once:
// no message, the normal cursor back.
TEST_F(HelpMenuTest, ClosingTheWindowAbortsTheCheck)
{
    addCurrentInspector();
    ScriptedResponder answers;
    auto w = startWindow();
    ASSERT_TRUE(w->isStartupFinished());
    LocalHttpServer server;
    // The server takes the request but never answers, so the check stays pending until the window
    // closes.
    server.silent(QStringLiteral("/Downloads/versions.txt"));
    w->setEndpoints(testEndpoints(server.url(QStringLiteral("/Downloads/versions.txt"))));

    w->action(QStringLiteral("PMenu_CheckForUpdates"))->trigger();
    // Waits until the server holds the request, so the close below happens while the check is
    // really in flight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 10000));
    EXPECT_TRUE(w->isCheckingForUpdates());
    // The abort happens inside close: right after it returns, the checking flag is off and the
    // override cursor is gone.
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isCheckingForUpdates());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // A short spin lets any late signal from the aborted request arrive; even then no message may
    // show.
    QTest::qWait(100);
    EXPECT_TRUE(answers.shown().empty());
}
