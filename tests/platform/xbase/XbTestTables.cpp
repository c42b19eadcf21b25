/*
 * Defines the shared report table and helpers around XbTable: fields and tags are combined into a
 * new table in a temporary folder, stored test tables are copied in, a table is aimed at a path
 * before it is opened, and a walk lists its records in the current order.
 */
#include "XbTestTables.h"

#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>

namespace XbTestTables {

QList<XbFieldDef> reportFields()
{
    return {
        {QStringLiteral("ReportNo"), 'C', 15, 0}, {QStringLiteral("RDate"), 'D', 8, 0},
        {QStringLiteral("CLName"), 'C', 30, 0},   {QStringLiteral("Flags"), 'I', 4, 0},
        {QStringLiteral("Amount"), 'N', 12, 2},   {QStringLiteral("Rate"), 'B', 8, 4},
        {QStringLiteral("Sold"), 'L', 1, 0},      {QStringLiteral("Notes"), 'M', 4, 0},
    };
}

QList<XbTagDef> reportTags()
{
    return {
        {QStringLiteral("REPORTNO"), QStringLiteral("UPPER(REPORTNO)"), false, false},
        {QStringLiteral("RDATE"), QStringLiteral("RDATE"), false, false},
        {QStringLiteral("LASTNAME"), QStringLiteral("UPPER(CLNAME)+REPORTNO"), false, false},
        {QStringLiteral("AMOUNT"), QStringLiteral("AMOUNT"), true, false},
    };
}

QString createReports(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    XbTable::create(path, reportFields(), reportTags());
    return path;
}

// Extensions missing from the stored data are skipped; copies are made writable by their owner.
QString copyFixture(const QTemporaryDir &dir, const QString &name)
{
    for (const char *ext : {".dbf", ".cdx", ".fpt"}) {
        const QString from = QStringLiteral(CPI_TEST_DATA "/xbase/") + name + QLatin1String(ext);
        if (!QFile::exists(from))
            continue;
        const QString to = dir.filePath(name + QLatin1String(ext));
        QFile::copy(from, to);
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    }
    return dir.filePath(name + QLatin1String(".dbf"));
}

// Splits the path into folder and file name; it must be called before open.
void point(XbTable &table, const QString &path)
{
    const QFileInfo info(path);
    table.setFolder(info.absolutePath());
    table.setTableName(info.fileName());
}

// The order follows the current tag, range and deleted-records setting.
QList<quint32> walk(XbTable &table)
{
    QList<quint32> order;
    for (table.first(); !table.isEof(); table.next())
        order.append(table.recordNumber());
    return order;
}

} // namespace XbTestTables
