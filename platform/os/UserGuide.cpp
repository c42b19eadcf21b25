/*
 * Builds the paths of the user's guide in three formats, and opens them, all under one folder held
 * in a function-local static. setFolder() replaces that folder and folder() reads it.
 */
#include "UserGuide.h"

#include <QCoreApplication>

namespace {

QString &guideFolder()
{
    static QString f;
    return f;
}

} // namespace

void UserGuide::setFolder(const QString &installDir)
{
    guideFolder() = installDir;
    // An empty folder stays empty, so folder() falls back to the executable's directory. Any other
    // folder gets one trailing "/", so "/opt/app" becomes "/opt/app/".
    if (!guideFolder().isEmpty() && !guideFolder().endsWith(QLatin1Char('/')))
        guideFolder() += QLatin1Char('/');
}

QString UserGuide::folder()
{
    if (guideFolder().isEmpty())
        return QCoreApplication::applicationDirPath() + QLatin1Char('/');
    return guideFolder();
}

QString UserGuide::htmlPath()
{
    return folder() + QLatin1String("CorvanePI3UG.html");
}

QString UserGuide::pdfPath()
{
    return folder() + QLatin1String("CorvanePI3UG.PDF");
}

QString UserGuide::rtfPath()
{
    return folder() + QLatin1String("CorvanePI3UG.rtf");
}

DesktopOpener::Result UserGuide::openTopic(QObject *window, const QString &anchor)
{
    return DesktopOpener::openDocument(window, htmlPath(), anchor);
}

DesktopOpener::Result UserGuide::openPdf(QObject *window)
{
    return DesktopOpener::openDocument(window, pdfPath());
}

DesktopOpener::Result UserGuide::openRtf(QObject *window)
{
    return DesktopOpener::openDocument(window, rtfPath());
}
