#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

namespace TestSupport {

QString sandboxHome()
{
    return qEnvironmentVariable("HOME");
}

QString dataPath(const QString &relative)
{
#ifdef CPI_TEST_DATA
    return QStringLiteral(CPI_TEST_DATA "/") + relative;
#else
    return QDir::currentPath() + QLatin1String("/tests/data/") + relative;
#endif
}

QString sharedFixture(const QString &relative)
{
    // CPI_SHARED_FIXTURES is defined per test target; the fallback finds the
    // folder beside the checkout when a test is run by hand.
#ifdef CPI_SHARED_FIXTURES
    const QString root = QStringLiteral(CPI_SHARED_FIXTURES);
#else
    const QString root = QDir::currentPath() + QLatin1String("/../shared/fixtures");
#endif
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + relative);
    return QFileInfo::exists(path) ? path : QString();
}

} // namespace TestSupport
