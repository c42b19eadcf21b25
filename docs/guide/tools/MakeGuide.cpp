// Makes the user's guide that is installed beside the program:
//
//   OUTPUT/CorvanePI3UG.html        the guide as written (Help > Contents)
//   OUTPUT/CorvanePI3UG_files/      its pictures
//   OUTPUT/CorvanePI3UG.PDF         the same text as PDF, with an outline
//   OUTPUT/CorvanePI3UG.rtf         and as RTF for a word processor
//
//   cpi_makeguide GUIDE.html OUTPUT
//
// The PDF and RTF are written with our own writers from the document that
// Qt's HTML reader makes of the guide (GuideBuilder).  A picture the guide
// names but that cannot be read stops the build.

#include "CorvaneError.h"
#include "GuideBuilder.h"
#include "RichDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

namespace {

const QString PicturesFolder = QStringLiteral("CorvanePI3UG_files");

void copyOver(const QString &from, const QString &to)
{
    if (QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath())
        return;
    QFile::remove(to);
    QFile source(from);
    if (!source.copy(to))
        throw CorvaneError(CorvaneError::IoError, to, source.errorString());
}

} // namespace

int main(int argc, char **argv)
{
    // Rich text needs a GUI application; the offscreen platform needs no
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: cpi_makeguide GUIDE.html OUTPUT\n");
        return 2;
    }
    const QString guide = args.at(1);
    const QDir output(args.at(2));
    try {
        QFile file(guide);
        if (!file.open(QIODevice::ReadOnly))
            throw CorvaneError(CorvaneError::IoError, guide, file.errorString());
        const QString html = QString::fromUtf8(file.readAll());
        const QDir source = QFileInfo(guide).absoluteDir();

        if (!output.mkpath(PicturesFolder))
            throw CorvaneError(CorvaneError::IoError, output.filePath(PicturesFolder),
                               QStringLiteral("The folder could not be made."));
        RichDocument document;
        const QList<GuideBuilder::Heading> headings =
            GuideBuilder::load(&document, html, source.absolutePath(), guide);

        copyOver(guide, output.filePath(QStringLiteral("CorvanePI3UG.html")));
        const QDir pictures(source.filePath(PicturesFolder));
        for (const QString &name : pictures.entryList(QDir::Files))
            copyOver(pictures.filePath(name), output.filePath(PicturesFolder + QLatin1Char('/') + name));
        GuideBuilder::writePdf(document, headings, output.filePath(QStringLiteral("CorvanePI3UG.PDF")));
        GuideBuilder::writeRtf(document, output.filePath(QStringLiteral("CorvanePI3UG.rtf")));
    } catch (const CorvaneError &error) {
        std::fprintf(stderr, "cpi_makeguide: %s\n", qPrintable(error.fullMessage()));
        return 1;
    }
    return 0;
}
