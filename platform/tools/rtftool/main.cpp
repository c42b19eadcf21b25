// rtftool: the RTF reader and writer from the command line.
//
//   rtftool text FILE.rtf             prints the plain text of the body
//   rtftool roundtrip IN.rtf OUT.rtf  reads IN and writes it as OUT
//   rtftool pages IN.rtf              prints the number of pages
//   rtftool pdf IN.rtf OUT.pdf        writes the pages as a PDF file
//
// Problems the reader found go to standard error; the exit code is 0 on
// success, 1 when a file could not be read or written, 2 on wrong usage.
#include "CorvaneError.h"
#include "PageTool.h"
#include "RichDocument.h"

#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: rtftool text FILE.rtf\n"
               "       rtftool roundtrip IN.rtf OUT.rtf\n"
               "       rtftool pages IN.rtf\n"
               "       rtftool pdf IN.rtf OUT.pdf\n",
               stderr);
    return 2;
}

void reportProblems(const QString &fileName, const QStringList &problems)
{
    QTextStream err(stderr);
    for (const QString &problem : problems)
        err << fileName << ": " << problem << '\n';
}

} // namespace

int main(int argc, char **argv)
{
    // Fonts are looked up for symbol characters, which needs a GUI
    // application; the offscreen platform needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return usage();
    const QString command = args.at(1);
    if (command == QLatin1String("pages") && args.size() == 3) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        return PageTool::runPages(args.at(2), out, err);
    }
    if (command == QLatin1String("pdf") && args.size() == 4) {
        QTextStream err(stderr);
        return PageTool::runPdf(args.at(2), args.at(3), err);
    }
    try {
        RichDocument document;
        if (command == QLatin1String("text") && args.size() == 3) {
            reportProblems(args.at(2), document.loadRtfFile(args.at(2)));
            QTextStream out(stdout);
            out.setEncoding(QStringConverter::Utf8);
            out << document.plainText();
            return 0;
        }
        if (command == QLatin1String("roundtrip") && args.size() == 4) {
            reportProblems(args.at(2), document.loadRtfFile(args.at(2)));
            document.saveRtfFile(args.at(3));
            return 0;
        }
    } catch (const CorvaneError &error) {
        QTextStream(stderr) << error.fullMessage() << '\n';
        return 1;
    }
    return usage();
}
