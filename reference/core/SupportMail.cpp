/*
 * Builds a support message, turns it into a mailto: URL, and falls back to the clipboard and an
 * information message when no mail program opens it. compose() fills address, subject and a CR LF
 * body framed by 50-dash rules; url() and clipboardText() both derive from those three fields, and
 * send() tries url() first.
 */
#include "SupportMail.h"

#include "DesktopOpener.h"
#include "MessageService.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

const QString Rule = QString(50, QLatin1Char('-'));
const QString LineEnd = QStringLiteral("\r\n");

} // namespace

SupportMail SupportMail::compose(const QString &address, const QString &senderName,
                                 const QString &versionText)
{
    // simplified() collapses runs of blanks in the name to one, so a missing middle initial leaves
    // no double blank.
    const QString name = senderName.simplified();
    SupportMail mail;
    mail.address = address.trimmed();
    mail.subject = QLatin1String("Message from: ") + name;
    mail.body = Rule + LineEnd + QLatin1String("CorvanePI Version ") + versionText + LineEnd
        + QLatin1String("Inspector: ") + name + LineEnd + Rule + LineEnd;
    return mail;
}

QUrl SupportMail::url() const
{
    // Only the address keeps "@" unescaped; subject and body are encoded whole, so their CR LF
    // becomes %0D%0A.
    const QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(address, "@")
        + "?subject=" + QUrl::toPercentEncoding(subject) + "&body=" + QUrl::toPercentEncoding(body);
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QString SupportMail::clipboardText() const
{
    QString text = QLatin1String("Subject: ") + subject + QLatin1String("\n\n") + body;
    // The body's CR LF become LF for pasting; the blank line after the subject is already LF.
    text.replace(LineEnd, QLatin1String("\n"));
    return text;
}

QString SupportMail::notSentText(const QString &address)
{
    return QStringLiteral("No mail program could be started.  Please write to %1.\n\n"
                          "The subject and text of the message are on the clipboard; paste them into "
                          "your message.")
        .arg(address);
}

// Returns false whenever openUrl fails, after setting the clipboard (when a GUI application runs)
// and showing the address.
bool SupportMail::send(QObject *window) const
{
    if (DesktopOpener::openUrl(url()))
        return true;
    // A program without windows (a test of the model) has no clipboard.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setText(clipboardText());
    MessageService::information(window, notSentText(address));
    return false;
}
