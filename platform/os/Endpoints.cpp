/*
 * Fills the endpoints from build-time macros; StrictMode parsing makes a malformed URL invalid
 * instead of repairing it.
 */
#include "Endpoints.h"

#include "CorvaneEndpoints.h"

Endpoints Endpoints::built()
{
    Endpoints e;
    e.homePage = QUrl(QStringLiteral(CORVANE_HOME_PAGE_URL), QUrl::StrictMode);
    e.productPage = QUrl(QStringLiteral(CORVANE_PRODUCT_PAGE_URL), QUrl::StrictMode);
    e.versionFile = QUrl(QStringLiteral(CORVANE_VERSION_FILE_URL), QUrl::StrictMode);
    e.supportAddress = QStringLiteral(CORVANE_SUPPORT_ADDRESS);
    return e;
}
