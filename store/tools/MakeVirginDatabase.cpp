// Writes "VirginDatabase.zip": one empty table of every kind a new
// inspector's database folder and the shared folder need, and the empty
// export set, made with the program's own table engine from the program's
// own schemas.
//
//   cpi_makevirgin OUTPUT.zip

#include "CorvaneError.h"
#include "TableSchemas.h"
#include "ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: cpi_makevirgin OUTPUT.zip\n");
        return 2;
    }
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "cpi_makevirgin: no temporary folder\n");
        return 1;
    }
    try {
        const QList<TableSchema> schemas =
            TableSchemas::inspectorTables() + TableSchemas::sharedTables() + TableSchemas::exportTables();
        for (const TableSchema &schema : schemas)
            TableSchemas::create(schema, work.path());
        ZipArchive zip(args.at(1), ZipArchive::Create);
        const QStringList files = QDir(work.path()).entryList(QDir::Files, QDir::Name);
        for (const QString &file : files)
            zip.addFile(QDir(work.path()).filePath(file), file);
        zip.commit();
    } catch (const CorvaneError &e) {
        std::fprintf(stderr, "cpi_makevirgin: %s\n", e.what());
        return 1;
    }
    return 0;
}
