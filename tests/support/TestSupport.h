#pragma once

#include <QString>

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
