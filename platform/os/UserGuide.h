#pragma once

#include "DesktopOpener.h"

#include <QString>

class QObject;

/*
    The user's guide beside the program (InstallDir): the HTML pages with
    an anchor per help topic, and the PDF and RTF the build makes of them.
    Any window may open it at its topic ("CompanyInformation"); a guide
    that does not open is explained as DesktopOpener explains it.

    The folder is the program's own until the main window sets the one it
    resolved; it ends with "/".  GUI thread only.
*/
namespace UserGuide {

void setFolder(const QString &installDir);
QString folder();

QString htmlPath(); // CorvanePI3UG.html
QString pdfPath(); // CorvanePI3UG.PDF
QString rtfPath(); // CorvanePI3UG.rtf

// The HTML guide at `anchor`, or at its start when it is empty.
DesktopOpener::Result openTopic(QObject *window, const QString &anchor = QString());
DesktopOpener::Result openPdf(QObject *window);
DesktopOpener::Result openRtf(QObject *window);

} // namespace UserGuide
