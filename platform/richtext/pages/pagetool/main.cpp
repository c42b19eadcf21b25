// pagetool: page count and PDF output of an RTF file from the command line.
//
//   pagetool pages IN.rtf
//   pagetool pdf IN.rtf OUT.pdf
//
// Exit code 0 on success, 1 when a file could not be read or written, 2 on
// wrong usage.
#include "PageTool.h"

#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() == 3 && args.at(1) == QLatin1String("pages"))
        return PageTool::runPages(args.at(2), out, err);
    if (args.size() == 4 && args.at(1) == QLatin1String("pdf"))
        return PageTool::runPdf(args.at(2), args.at(3), err);
    std::fputs("usage: pagetool pages IN.rtf\n       pagetool pdf IN.rtf OUT.pdf\n", stderr);
    return 2;
}
