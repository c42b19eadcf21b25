/*
 * Checks that SupportMail builds a mailto URL with subject and body for the support address and
 * hands it to DesktopOpener. When the URL is refused, the user gets an information message and the
 * mail text on the clipboard. FakeMailProgram stands in for the mail handler while it lives and
 * records each URL; ScriptedResponder records the messages shown.
 */
#include "SupportMail.h"

#include "DesktopOpener.h"
#include "ScriptedResponder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

struct FakeMailProgram
{
    explicit FakeMailProgram(bool accepts)
    {
        // The handler captures this, so the fake must outlive every send. The destructor sets an
        // empty handler so that nothing later calls into a destroyed object.
        DesktopOpener::setHandler([this, accepts](const QUrl &url) {
            urls.append(url);
            return accepts;
        });
    }
    ~FakeMailProgram() { DesktopOpener::setHandler({}); }
    QList<QUrl> urls;
};

// Fifty dashes frame the body above and below.
const QString Rule = QString(50, QLatin1Char('-'));

} // namespace

// The mail program gets recipient, subject and body; an inspector without
// a middle initial is named with one blank between the names.
TEST(SupportMail, MailtoUrlCarriesSubjectAndBodyLines)
{
    FakeMailProgram mail(true);
    ScriptedResponder responder;
    // The two blanks in "John  Public" become one in both the subject and the body.
    const SupportMail m = SupportMail::compose(QStringLiteral("support@example.com"),
                                               QStringLiteral("John  Public"), QStringLiteral("3.4.A"));
    EXPECT_TRUE(m.send(nullptr));

    ASSERT_EQ(mail.urls.size(), 1);
    const QUrl url = mail.urls.first();
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), QStringLiteral("support@example.com"));
    EXPECT_FALSE(url.toString().contains(QLatin1String("smtp:")));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Message from: John Public"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
              Rule + QLatin1String("\r\nCorvanePI Version 3.4.A\r\nInspector: John Public\r\n") + Rule
                  + QLatin1String("\r\n"));
    // The body's CRLF line ends travel percent-encoded in the URL.
    EXPECT_TRUE(url.toEncoded().contains("%0D%0A"));
    // A send the handler accepts shows no message.
    EXPECT_TRUE(responder.shown().empty());
}

// "&", "?", "+" and "=" in a name are text of the subject, not parts of the
// URL: each value is encoded on its own.
TEST(SupportMail, DelimitersInANameStayText)
{
    const QString name = QStringLiteral("Smith & Sons? A+B=C #1 100%");
    const SupportMail m =
        SupportMail::compose(QStringLiteral("support@example.com"), name, QStringLiteral("3.4.b2"));
    const QByteArray encoded = m.url().toEncoded();
    EXPECT_TRUE(encoded.contains("%26")) << encoded.constData();
    EXPECT_TRUE(encoded.contains("%3F")) << encoded.constData();
    EXPECT_TRUE(encoded.contains("%2B")) << encoded.constData();
    const QUrlQuery query(QUrl::fromEncoded(encoded));
    // There are exactly two items, so the "&" and "=" in the name did not split off extra items.
    ASSERT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QLatin1String("Message from: ") + name);
    EXPECT_TRUE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded)
                    .contains(QLatin1String("Inspector: ") + name + QLatin1String("\r\n")));
}

// Without a mail program the user still reaches support: the address is
// shown and the text waits on the clipboard.
TEST(SupportMail, WithoutAMailProgramShowsTheAddressAndFillsTheClipboard)
{
    FakeMailProgram mail(false);
    ScriptedResponder responder;
    QGuiApplication::clipboard()->clear();
    const SupportMail m = SupportMail::compose(QStringLiteral("help@example.net"),
                                               QStringLiteral("John Public"), QStringLiteral("3.4.A"));
    QObject window;
    // send returns false when the handler refuses the URL, and the handler is still asked once.
    EXPECT_FALSE(m.send(&window));

    ASSERT_EQ(mail.urls.size(), 1);
    ASSERT_EQ(responder.shown().size(), 1U);
    EXPECT_EQ(responder.shown().front().kind, MessageService::Information);
    EXPECT_TRUE(responder.shown().front().text.contains(QLatin1String("help@example.net")));
    // The clipboard text opens with a Subject line and a blank line, and uses plain "\n" line ends
    // instead of the URL's CRLF.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QLatin1String("Subject: Message from: John Public\n\n") + Rule
                  + QLatin1String("\nCorvanePI Version 3.4.A\nInspector: John Public\n") + Rule
                  + QLatin1String("\n"));
}
