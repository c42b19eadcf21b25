// Fuzzes the FPT reader: the input is the .fpt file of a fixed table whose
// records point at blocks 8 to 40.
#include "FuzzCommon.h"

namespace {

QByteArray tableBytes()
{
    static const QByteArray dbf = fuzzTableBytes(33, [](XbTable &t, int n) {
        t.setText(0, QString::number(n));
        t.setMemo(4, "x");
    });
    return dbf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    XbMemoryFileSystem fs;
    fs.put(QStringLiteral("/f/t.dbf"), tableBytes());
    fs.put(QStringLiteral("/f/t.fpt"), QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    XbTable t(&fs);
    t.setFolder(QStringLiteral("/f"));
    t.setTableName(QStringLiteral("t.dbf"));
    try {
        t.open();
        readEverything(t);
        for (t.first(); !t.isEof(); t.next())
            t.memoLength(4);
        t.first();
        t.edit();
        t.setMemo(4, QByteArray(300, 'm'));
        t.post();
        t.memo(4);
    } catch (const CorvaneError &) {
    }
    return 0;
}
