// Fuzzes the DBF reader: the input is a .dbf file (no memo or index file).
#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    XbMemoryFileSystem fs;
    fs.put(QStringLiteral("/f/t.dbf"), QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    XbTable t(&fs);
    t.setFolder(QStringLiteral("/f"));
    t.setTableName(QStringLiteral("t.dbf"));
    try {
        t.open();
        readEverything(t);
        t.append();
        t.post();
    } catch (const CorvaneError &) {
    }
    return 0;
}
