/*
 * Finds test inputs and tools from compile-time roots or from the working folder, and runs the
 * other engine's dumpfx checker on a table. peerTool builds on sharedFixture, so it finds nothing
 * unless the shared fixtures folder exists.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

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
    // cleanPath folds the '..' steps. An empty relative names the root itself, which is how
    // peerTool tests for the folder.
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + relative);
    return QFileInfo::exists(path) ? path : QString();
}

QString peerTool(const QString &name)
{
    const QString fixtures = sharedFixture(QString());
    if (fixtures.isEmpty())
        return QString();
    // The peer folder sits beside fixtures: for a root R/shared/fixtures this gives
    // R/shared/peer/xbase/<name>. A file that exists but is not executable also gives empty.
    const QString path = QDir::cleanPath(fixtures + QLatin1String("/../peer/xbase/") + name);
    return QFileInfo(path).isExecutable() ? path : QString();
}

PeerCheck peerCheck(const QString &tablePath)
{
    PeerCheck check;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The checker writes its JSON beside the table unless told otherwise.
    p.start(peerTool(QStringLiteral("dumpfx")), {tablePath, QStringLiteral("/dev/null")});
    // The checker gets two minutes at most. A hung checker is killed and reaped so the test
    // reports it instead of blocking, and exitCode stays -1.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        check.output = QStringLiteral("the checker did not finish");
        return check;
    }
    // A crash counts as -1, like no result at all, so it never passes as the clean exit 0.
    check.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    check.output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return check;
}

bool underCi()
{
    return !qEnvironmentVariableIsEmpty("CI");
}

} // namespace TestSupport
