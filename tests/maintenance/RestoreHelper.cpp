// A second process that restores an archive slowly, for the test that kills
// it part-way.
//
//   restorehelper HOME DBCODE ARCHIVE   the profile below HOME (program,
//                                       appdata, docs folders), space
//                                       DBCODE; restores every group of
//                                       ARCHIVE with a recovery copy made,
//                                       printing "staged P" as the
//                                       extraction goes, "replaced N" after
//                                       each rename, "done" at the end

#include "DatabaseRestore.h"
#include "Folders.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 4) {
        fprintf(stderr, "usage: restorehelper HOME DBCODE ARCHIVE\n");
        return 3;
    }
    Folders::Sources sources;
    sources.executableDir = a[1] + QLatin1String("/program");
    sources.shellAppData = a[1] + QLatin1String("/appdata");
    sources.personalFolder = a[1] + QLatin1String("/docs");
    Folders folders = Folders::resolve(sources);
    folders.setInspectorDBCode(a[2]);
    DatabaseRestore restore(folders);
    restore.setProgressHandler([](int percent) {
        printf("staged %d\n", percent);
        fflush(stdout);
        QThread::msleep(2);
    });
    restore.setReplacedHandler([](int done, int) {
        printf("replaced %d\n", done);
        fflush(stdout);
        QThread::msleep(15);
    });
    const DatabaseRestore::Result result =
        restore.run(a[3], folders.dataRoot(), DatabaseRestore::OverwriteAlways, ArchiveGroups::all(), true);
    if (result != DatabaseRestore::Restored) {
        fprintf(stderr, "restorehelper: %s\n", qPrintable(restore.errorText()));
        return 2;
    }
    printf("done\n");
    return 0;
}
