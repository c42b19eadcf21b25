// A second process that packs the prepared comments library over and over,
// for the test that kills it part-way.
//
//   libpackhelper FOLDER     opens DB_PreparedFolders and DB_PreparedComments
//                            in FOLDER; then, for ever: adds a comment
//                            "scratch" to the first folder, deletes it, packs
//                            both tables and prints "packed N"

#include "CorvaneError.h"
#include "PreparedLibrary.h"
#include "TMData.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 2) {
        fprintf(stderr, "usage: libpackhelper FOLDER\n");
        return 3;
    }
    try {
        TMData data;
        for (XbTable *t : {&data.DSet_PrepFolders, &data.DSet_PrepComments, &data.DSet_MPrepFolders,
                           &data.DSet_MPrepComments})
            t->setFolder(a.at(1));
        data.OpenTable(data.DSet_PrepFolders, TMData::SharedOpen);
        data.OpenTable(data.DSet_PrepComments, TMData::SharedOpen);
        PreparedLibrary library(data);
        library.reload();
        const QString folder = library.subfolders(QString()).value(0).code;
        for (int n = 1;; ++n) {
            QString scratch;
            if (library.newComment(folder, QStringLiteral("scratch"), QByteArray("{\\rtf1 scratch}"),
                                   &scratch)
                    != PreparedLibrary::Done
                || library.remove(PreparedLibrary::CommentItem, scratch) != PreparedLibrary::Done
                || library.pack() != PreparedLibrary::Done) {
                fprintf(stderr, "libpackhelper: %s\n", qPrintable(library.errorString()));
                return 2;
            }
            printf("packed %d\n", n);
            fflush(stdout);
        }
    } catch (const CorvaneError &e) {
        fprintf(stderr, "libpackhelper: %s\n", qPrintable(e.fullMessage()));
        return 2;
    }
}
