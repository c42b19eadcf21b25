#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QObject;

/*
    The one way the program hands something to the desktop: a document to
    the program registered for its type, a web page to the browser, a
    mailto: address to the mail program.  Everything goes through
    QDesktopServices::openUrl, or through the handler a test installs in
    its place (as MessageService takes a responder), so no test starts a
    real viewer.  GUI thread only.

    A local document that does not open is explained in an error message:

        "Command issued: open " + path + two line feeds + the reason

    with one of three reasons, numbered as the Windows shell numbers them.
    The desktop reports nothing finer than "no program took the URL", so
    the missing file and the missing folder are found before asking it and
    every other refusal counts as having no program for the type.
*/
class DesktopOpener
{
public:
    enum Result {
        Opened = 0,
        FileNotFound = 2,
        PathNotFound = 3,
        NoAssociation = 31,
    };

    // Returns whether something took the URL.
    using Handler = std::function<bool(const QUrl &url)>;

    // Hands `url` to the desktop; true when a program took it.
    static bool openUrl(const QUrl &url);

    // Opens the local file `path`, at `fragment` (an anchor of an HTML
    // page) when given.  Without `window` nothing is shown; with it a
    // failure is shown as an error message naming the path and the reason.
    static Result openDocument(QObject *window, const QString &path, const QString &fragment = QString());

    // A web page; a failure is not reported.
    static void openWebPage(const QUrl &url);

    // "Command issued: open <path>", a blank line and the reason.
    static QString failureText(const QString &path, Result result);
    static QString reasonText(Result result);

    // Replaces the desktop by a function (tests); an empty one restores it.
    static void setHandler(Handler handler);
};
