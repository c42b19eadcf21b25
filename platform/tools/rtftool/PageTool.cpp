/*
 * Runs the command-line page commands: it loads an RTF file into a RichDocument, lays it out as
 * pages with pictures resolved beside the file, then prints the page count or writes a PDF.
 * Problems found while loading are listed on the error stream without stopping the run. Only a
 * thrown CorvaneError ends a command with exit code 1.
 */
#include "PageTool.h"

#include "CorvaneError.h"
#include "PageLayout.h"
#include "PdfWriter.h"
#include "RichDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Each problem goes on its own line, prefixed with the file name.
void reportProblems(const QString &fileName, const QStringList &problems, QTextStream &err)
{
    for (const QString &problem : problems)
        err << fileName << ": " << problem << '\n';
}

// "%irPath%\photos\a.jpg" is looked for as "a.jpg" beside the RTF file.
PageLayout::PictureProvider besideFile(const QString &rtfFile)
{
    // The folder is captured by value, so the provider stays usable after the call returns.
    const QDir folder = QFileInfo(rtfFile).absoluteDir();
    return [folder](const QString &stored) {
        QString name = stored;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Only the last path segment is kept: "pics\b.png" is looked up as "b.png". A missing file
        // leaves the picture's fileName empty.
        name = name.section(QLatin1Char('/'), -1);
        PagePicture picture;
        if (!name.isEmpty() && folder.exists(name))
            picture.fileName = folder.filePath(name);
        return picture;
    };
}

} // namespace

namespace PageTool {

int runPages(const QString &rtfFile, QTextStream &out, QTextStream &err)
{
    try {
        RichDocument document;
        // The load problems are reported and the layout still runs on whatever was read.
        reportProblems(rtfFile, document.loadRtfFile(rtfFile), err);
        const PageLayout layout(document, besideFile(rtfFile));
        out << layout.pageCount() << '\n';
        return 0;
    } catch (const CorvaneError &error) {
        err << error.fullMessage() << '\n';
        return 1;
    }
}

int runPdf(const QString &rtfFile, const QString &pdfFile, QTextStream &err)
{
    try {
        RichDocument document;
        reportProblems(rtfFile, document.loadRtfFile(rtfFile), err);
        PageLayout layout(document, besideFile(rtfFile));
        PdfOptions options;
        options.convertJpegToBitmap = false;
        options.info.producer = QStringLiteral("rtftool");
        // The title is the file name without its last suffix: "report.v2.rtf" gives "report.v2".
        options.info.title = QFileInfo(rtfFile).completeBaseName();
        PdfWriter writer(pdfFile, options);
        // The writer is used in order: begin, then the layout's pages, then one outline entry per
        // bookmark, with the name passed as both arguments, then end.
        writer.begin();
        writer.addDocument(&layout);
        for (const QString &bookmark : document.bookmarks())
            writer.addOutlineEntry(bookmark, bookmark);
        writer.end();
        return 0;
    } catch (const CorvaneError &error) {
        err << error.fullMessage() << '\n';
        return 1;
    }
}

} // namespace PageTool
