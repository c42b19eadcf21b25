#pragma once

#include "DesktopOpener.h"
#include "UserGuide.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QUrl>

// Stands in for the desktop: records each URL handed to it and answers as
// told, so no test starts a real viewer, browser or mail program.
struct FakeDesktop
{
    explicit FakeDesktop(bool accepts = true)
        : accepts(accepts)
    {
        DesktopOpener::setHandler([this](const QUrl &url) {
            urls.append(url);
            return this->accepts;
        });
    }
    ~FakeDesktop() { DesktopOpener::setHandler({}); }
    FakeDesktop(const FakeDesktop &) = delete;
    FakeDesktop &operator=(const FakeDesktop &) = delete;

    QList<QUrl> urls;
    bool accepts = true;
};

// A guide folder holding an HTML guide, for the windows' Help buttons;
// the folder in use before comes back at the end.
struct FakeGuide
{
    FakeGuide()
        : previous(UserGuide::folder())
    {
        QFile html(dir.filePath(QStringLiteral("CorvanePI3UG.html")));
        if (html.open(QIODevice::WriteOnly))
            html.write("<html></html>");
        UserGuide::setFolder(dir.path() + QLatin1Char('/'));
    }
    ~FakeGuide() { UserGuide::setFolder(previous); }
    FakeGuide(const FakeGuide &) = delete;
    FakeGuide &operator=(const FakeGuide &) = delete;

    QTemporaryDir dir;
    QString previous;
};
