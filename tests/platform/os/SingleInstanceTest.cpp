#include <QProcess>

#include <gtest/gtest.h>

namespace {

bool waitForLine(QProcess &p, const QByteArray &line)
{
    for (int i = 0; i < 100; ++i) {
        if (p.canReadLine())
            return p.readLine().trimmed() == line;
        p.waitForReadyRead(100);
    }
    return false;
}

} // namespace

// A second start must hand over to the first and end by itself; the first
// must hear the request to come forward.
TEST(SingleInstance, SecondProcessRaisesTheFirstAndEnds)
{
    QProcess first;
    first.start(QStringLiteral(PROBE_PATH));
    ASSERT_TRUE(waitForLine(first, "first"));

    QProcess second;
    second.start(QStringLiteral(PROBE_PATH));
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput().trimmed(), QByteArray("second"));

    EXPECT_TRUE(waitForLine(first, "raised"));
    EXPECT_TRUE(first.waitForFinished(5000));
}

// A crashed first copy leaves its socket behind; it must not stop the next.
TEST(SingleInstance, StaleSocketDoesNotBlockTheNextStart)
{
    QProcess crashed;
    crashed.start(QStringLiteral(PROBE_PATH));
    ASSERT_TRUE(waitForLine(crashed, "first"));
    crashed.kill();
    crashed.waitForFinished(5000);

    QProcess next;
    next.start(QStringLiteral(PROBE_PATH));
    EXPECT_TRUE(waitForLine(next, "first"));
    next.kill();
    next.waitForFinished(5000);
}
