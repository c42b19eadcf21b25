#pragma once

#include "XbMemoryFiles.h"
#include "XbTable.h"

#include <QDate>

#include <functional>

// Reads everything a table offers: every record and field in natural order
// and in every tag's order both ways, look-ups and the full check.
inline void readEverything(XbTable &t)
{
    t.setShowDeleted(true);
    for (t.first(); !t.isEof(); t.next())
        for (int i = 0; i < t.fieldCount(); ++i) {
            t.value(i);
            t.text(i, XbTable::TrimTrailingBlanks);
        }
    for (const QString &tag : t.tags()) {
        t.setIndexTag(tag);
        int steps = 0;
        for (t.first(); !t.isEof() && steps < 100000; t.next(), ++steps)
            t.currentKey();
        for (t.last(); !t.isBof() && steps < 200000; t.prior(), ++steps)
            t.currentKey();
        t.findKey(QStringLiteral("0"));
        t.keyInIndex(tag, QStringLiteral("A"));
    }
    t.setIndexTag(QString());
    t.verify(20);
}

// The table every reader fuzzes against when its own file is the fuzzed one.
inline QList<XbFieldDef> fuzzFields()
{
    return {{QStringLiteral("INSPCODE"), 'C', 5, 0},
            {QStringLiteral("INSPDESC"), 'C', 50, 0},
            {QStringLiteral("INSPCOST"), 'B', 8, 2},
            {QStringLiteral("TAXABLE"), 'L', 1, 0},
            {QStringLiteral("NOTES"), 'M', 10, 0}};
}

// The data file of a table of fuzzFields() with `records` records filled by
// `fill` (record number from 0), made once in memory.
inline QByteArray fuzzTableBytes(int records, const std::function<void(XbTable &, int)> &fill)
{
    XbMemoryFileSystem fs;
    XbTable::create(QStringLiteral("/f/t.dbf"), fuzzFields(), {}, XbTable::FoxProFormat, &fs);
    XbTable t(&fs);
    t.setFolder(QStringLiteral("/f"));
    t.setTableName(QStringLiteral("t.dbf"));
    t.setExclusive(true);
    t.open();
    for (int n = 0; n < records; ++n) {
        t.append();
        fill(t, n);
        t.post();
    }
    t.close();
    auto file = fs.open(QStringLiteral("/f/t.dbf"), XbFileSystem::ReadOnly, XbFileSystem::SharedAccess);
    return file->readAll(0, file->size());
}
