// Feeds arbitrary bytes to the reader of the maker's version file, as a web
// server (or whatever answers in its place) could send them: it must give
// four numbers, -1 where it found none, and the comparison and message a
// result, never a crash or a hang.
#include "UpdateCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const VersionInfo available = UpdateCheck::parseVersionFile(bytes);
    const UpdateCheck::Outcome outcome = UpdateCheck::compare(VersionInfo {3, 4, 1, 0}, available);
    if (outcome.messageText().isEmpty())
        std::abort();
    if (available.major < 0 && outcome.status != UpdateCheck::NoVersionInformation)
        std::abort();
    return 0;
}
