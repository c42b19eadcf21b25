// Fuzzes the CDX reader and the tree updates: the input is the .cdx file of
// a fixed 40-record table.  The index is first read as found, then opened
// the normal way (damage found is rebuilt) and changed.
#include "FuzzCommon.h"

namespace {

QByteArray tableBytes()
{
    static const QByteArray dbf = fuzzTableBytes(40, [](XbTable &t, int n) {
        t.setText(0, QStringLiteral("%1").arg(n * 7 % 40, 5, 10, QLatin1Char('0')));
        t.setText(1, QStringLiteral("Desc %1").arg(n % 9));
        t.setNumber(2, n * 1.5);
        t.setLogical(3, n % 2);
    });
    return dbf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    XbMemoryFileSystem fs;
    const QByteArray dbf = tableBytes();
    fs.put(QStringLiteral("/f/t.dbf"), dbf);
    QByteArray memo(512, '\0');
    memo[3] = 8; // next free block
    memo[7] = 0x40; // 64-byte blocks
    fs.put(QStringLiteral("/f/t.fpt"), memo);
    const QByteArray cdx(reinterpret_cast<const char *>(data), qsizetype(size));
    fs.put(QStringLiteral("/f/t.cdx"), cdx);
    {
        XbTable t(&fs);
        t.setFolder(QStringLiteral("/f"));
        t.setTableName(QStringLiteral("t.dbf"));
        t.setIndexCheck(XbTable::KeepIndexAsFound);
        try {
            t.open();
            readEverything(t);
        } catch (const CorvaneError &) {
        }
    }
    fs.put(QStringLiteral("/f/t.dbf"), dbf);
    fs.put(QStringLiteral("/f/t.cdx"), cdx);
    XbTable t(&fs);
    t.setFolder(QStringLiteral("/f"));
    t.setTableName(QStringLiteral("t.dbf"));
    t.setExclusive(true);
    try {
        t.open();
        for (int n = 0; n < 30; ++n) {
            t.append();
            t.setText(0, QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')));
            t.setText(1, QStringLiteral("New %1").arg(n % 3));
            t.post();
        }
        if (t.goTo(3)) {
            t.edit();
            t.setText(1, QStringLiteral("Changed"));
            t.post();
        }
        readEverything(t);
    } catch (const CorvaneError &) {
    }
    return 0;
}
