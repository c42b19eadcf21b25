/*
 * Hands documents and web pages to the desktop or to a test handler, checking the folder and then
 * the file beforehand so that a failed open can name a specific reason.
 */
#include "DesktopOpener.h"

#include "MessageService.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace {

DesktopOpener::Handler &handler()
{
    static DesktopOpener::Handler h;
    return h;
}

} // namespace

bool DesktopOpener::openUrl(const QUrl &url)
{
    // An installed handler replaces the desktop entirely, as MessageService's responder replaces
    // its presenter.
    if (handler())
        return handler()(url);
    return QDesktopServices::openUrl(url);
}

DesktopOpener::Result DesktopOpener::openDocument(QObject *window, const QString &path,
                                                  const QString &fragment)
{
    const QFileInfo file(path);
    Result result = Opened;
    // The folder is checked first, so a file in a missing folder reports PathNotFound rather than
    // FileNotFound.
    if (!file.absoluteDir().exists()) {
        result = PathNotFound;
    } else if (!file.isFile()) {
        result = FileNotFound;
    } else {
        QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
        if (!fragment.isEmpty())
            url.setFragment(fragment);
        // Any refusal from the desktop or the handler is reported as NoAssociation.
        if (!openUrl(url))
            result = NoAssociation;
    }
    // Without a window the caller gets only the result code.
    if (result != Opened && window)
        MessageService::error(window, failureText(path, result));
    return result;
}

void DesktopOpener::openWebPage(const QUrl &url)
{
    openUrl(url);
}

QString DesktopOpener::reasonText(Result result)
{
    switch (result) {
    case Opened:
        // Opened has no reason, so it falls through to the empty string.
        break;
    case FileNotFound:
        return QStringLiteral("The specified file was not found.");
    case PathNotFound:
        return QStringLiteral("The specified path was not found.");
    case NoAssociation:
        return QStringLiteral("There is no application associated with the given filename extension.");
    }
    return QString();
}

QString DesktopOpener::failureText(const QString &path, Result result)
{
    return QLatin1String("Command issued: open ") + QDir::toNativeSeparators(path) + QLatin1String("\n\n")
        + reasonText(result);
}

void DesktopOpener::setHandler(Handler h)
{
    handler() = std::move(h);
}
