#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Helpers every test may use.
namespace TestSupport {

// The private home folder the test main made for this run; removed at exit.
QString sandboxHome();

// tests/data/<relative>
QString dataPath(const QString &relative);

// ../shared/fixtures/<relative>; empty when that folder is absent (tests that
// need files owned by others skip then).
QString sharedFixture(const QString &relative);

// ../shared/peer/xbase/<name>: a program of another xBase engine (dumpfx,
// peerload); empty when that folder is absent.
QString peerTool(const QString &name);

// The other engine's check of a table: its exit code (0 clean, 1 errors,
// 3 cannot open) and what it printed.
struct PeerCheck
{
    int exitCode = -1;
    QString output;
};
PeerCheck peerCheck(const QString &tablePath);

// Whether the tests run in CI, where every tool setup installs and the
// shared folder are present, so a test must not skip for their absence.
bool underCi();

} // namespace TestSupport

// Skips a test whose tool or file is absent; fails instead under CI, where a
// skip would hide a broken install step.
#define CPI_REQUIRE(condition, what)                                                                         \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            if (TestSupport::underCi())                                                                      \
                FAIL() << (what) << " is missing";                                                           \
            GTEST_SKIP() << (what) << " is missing";                                                         \
        }                                                                                                    \
    } while (false)

// Readable values in GoogleTest's failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list.at(i).toStdString() << '"';
    *os << '}';
}
