#pragma once

#include <QStringList>

class QTextStream;

/*
    The page commands of the command line, for checking pagination and PDF
    output without a window:

      pages IN.rtf          prints the page count of the document
      pdf IN.rtf OUT.pdf    writes the document as a PDF file, with the page
                            setup of the RTF and one outline entry per
                            bookmark of the body

    Linked pictures are looked up by their file name in the folder of the
    RTF file.  Each returns the exit code: 0 success, 1 a file could not be
    read or written.
*/
namespace PageTool {

int runPages(const QString &rtfFile, QTextStream &out, QTextStream &err);
int runPdf(const QString &rtfFile, const QString &pdfFile, QTextStream &err);

} // namespace PageTool
