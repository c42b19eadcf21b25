#pragma once

#include <QString>
#include <QUrl>

/*
    Where the maker is reached: the home page, the product page, the
    version file the update check reads and the support mailbox.  They are
    settings of the build (CMake cache values); tests put their own in.
*/
struct Endpoints
{
    QUrl homePage;
    QUrl productPage;
    QUrl versionFile;
    QString supportAddress;

    // The values this program was built with.
    static Endpoints built();
};
