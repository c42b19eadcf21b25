#include "CorvaneError.h"
#include "XbDump.h"
#include "XbLoad.h"
#include "XbTable.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

/*
    xbtool: looks at and copies xBase tables with the engine.

      xbtool dump TABLE        the table as JSON on standard output
      xbtool copy SRC DST      a new table DST with SRC's structure and tags,
                               every record copied in order with its deleted
                               flag, the tags kept up while appending
      xbtool check TABLE       checks every tag and memo reference against
                               the data; lists the problems
      xbtool load TABLE FILE   appends the records of a dump (the JSON that
                               dump writes) to TABLE, opened shared, each
                               record its own post

    Exit codes: 0 success (check: no problem), 1 problems found, 2 the
    command failed (the message is on standard error), 3 wrong usage, 4
    (check) another program kept writing the table, nothing was judged.
*/

namespace {

void openTable(XbTable &t, const QString &path, bool exclusive)
{
    const QFileInfo info(path);
    t.setFolder(info.absolutePath());
    t.setTableName(info.fileName());
    t.setExclusive(exclusive);
    t.open();
}

int dump(const QString &path)
{
    XbTable t;
    t.setIndexCheck(XbTable::KeepIndexAsFound);
    openTable(t, path, false);
    const QByteArray json = dumpTable(t, QFileInfo(path).fileName());
    fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}

int copy(const QString &from, const QString &to)
{
    XbTable src;
    openTable(src, from, false);
    XbTable::createWithVersion(to, src.versionByte(), src.fieldDefs(), src.tagDefs());
    XbTable dst;
    dst.setFlushPolicy(XbTable::FlushOnRequest);
    openTable(dst, to, true);
    dst.setShowDeleted(true);
    src.setShowDeleted(true);
    const quint32 count = src.recordCount();
    for (quint32 n = 1; n <= count; ++n) {
        src.goTo(n);
        dst.append();
        for (int i = 0; i < src.fieldCount(); ++i) {
            if (src.fieldDef(i).type == 'M')
                dst.setMemo(i, src.memo(i), src.memoKind(i));
            else
                dst.setBytes(i, src.bytes(i));
        }
        dst.post();
        if (src.isDeleted())
            dst.deleteRecord();
    }
    dst.flush();
    dst.close();
    return 0;
}

int check(const QString &path)
{
    XbTable t;
    t.setIndexCheck(XbTable::KeepIndexAsFound);
    openTable(t, path, false);
    t.setShowDeleted(true);
    QStringList problems;
    const XbTable::VerifyResult result = t.check(&problems, 200);
    const QString name = QFileInfo(path).fileName();
    switch (result) {
    case XbTable::TableSound:
        fprintf(stdout, "%s: no problems found\n", qPrintable(name));
        return 0;
    case XbTable::TableDamaged:
        for (const QString &p : problems)
            fprintf(stdout, "%s\n", qPrintable(p));
        return 1;
    case XbTable::TableBeingWritten:
        break;
    }
    fprintf(stdout,
            "%s: another program kept writing the table during the check; check again when it is done\n",
            qPrintable(name));
    return 4;
}

int load(const QString &path, const QString &jsonPath)
{
    XbTable t;
    openTable(t, path, false);
    const int count = loadTable(t, jsonPath);
    t.close();
    fprintf(stdout, "%s: %d records appended\n", qPrintable(QFileInfo(path).fileName()), count);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 3 && args.at(1) == QLatin1String("dump"))
            return dump(args.at(2));
        if (args.size() == 4 && args.at(1) == QLatin1String("copy"))
            return copy(args.at(2), args.at(3));
        if (args.size() == 3 && args.at(1) == QLatin1String("check"))
            return check(args.at(2));
        if (args.size() == 4 && args.at(1) == QLatin1String("load"))
            return load(args.at(2), args.at(3));
    } catch (const CorvaneError &e) {
        fprintf(stderr, "xbtool: %s\n", qPrintable(e.fullMessage()));
        return 2;
    }
    fprintf(stderr, "usage: xbtool dump TABLE | copy SRC DST | check TABLE | load TABLE FILE.json\n");
    return 3;
}
