#pragma once

#include <QString>
#include <QUrl>

class QObject;

/*
    The message to the maker's support mailbox, handed to the user's mail
    program as a mailto: URL with the subject and body filled in; the user
    edits and sends it there.

    Subject "Message from: " + the inspector's name; the body, lines ended
    by CR LF:

        --------------------------------------------------
        CorvanePI Version 3.4.A
        Inspector: John Q Public
        --------------------------------------------------

    Every value is percent-encoded on its own, so "&", "?" and "+" in a
    name stay text and the line ends arrive as %0D%0A.
*/
struct SupportMail
{
    QString address;
    QString subject;
    QString body;

    // `senderName` is the inspector's "First M Last" (one blank where the
    // middle initial is missing).
    static SupportMail compose(const QString &address, const QString &senderName, const QString &versionText);

    QUrl url() const;
    // What the user pastes into a mail of their own: the subject line, a
    // blank line and the body.
    QString clipboardText() const;

    // Hands the mail to the mail program.  When none takes it, the address
    // is shown (an information message for `window`) and the text is put on
    // the clipboard.  Returns whether a mail program took it.
    bool send(QObject *window) const;

    static QString notSentText(const QString &address);
};
