// Writes "VirginDatabase.zip": one table of every kind a new inspector's
// database folder and the shared folder need, and the empty export set,
// made with the program's own table engine from the program's own schemas.
// The tables are empty except the prepared comments library, which holds
// the starter library read from STARTER (library/starter), and the pulldown
// table, which holds the list names and first items compiled in from
// store/tools/Pulldowns.txt.
//
//   cpi_makevirgin OUTPUT.zip STARTER

#include "CorvaneError.h"
#include "PulldownStarter.h"
#include "StarterLibrary.h"
#include "TableSchemas.h"
#include "XbTable.h"
#include "ZipArchive.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    // The comment bodies are laid out as rich text, which needs a GUI
    // application; the offscreen platform needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: cpi_makevirgin OUTPUT.zip STARTER\n");
        return 2;
    }
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "cpi_makevirgin: no temporary folder\n");
        return 1;
    }
    try {
        const QList<StarterFolder> starter = StarterLibrary::read(args.at(2));
        const QList<TableSchema> schemas =
            TableSchemas::inspectorTables() + TableSchemas::sharedTables() + TableSchemas::exportTables();
        for (const TableSchema &schema : schemas)
            TableSchemas::create(schema, work.path());
        StarterLibrary::write(starter, work.path());
        const PulldownStarter pulldowns = PulldownStarter::read(PulldownStarter::BuiltInFile);
        XbTable table;
        table.setFolder(work.path());
        table.setTableName(TableSchemas::pullDowns().fileName);
        table.setExclusive(true);
        table.open();
        pulldowns.write(table);
        table.close();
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
