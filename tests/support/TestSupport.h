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

} // namespace TestSupport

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
