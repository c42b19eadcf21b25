#pragma once

class QString;
class QTextStream;

/*
    "--print-pdf REPORTNO OUT.pdf": the report of the current inspector's
    database built with the saved settings and written to a PDF file by the
    same code as the production dialog, without a window.  The working
    copy of an unsaved report the program may have left behind stays as it
    is: the run uses working tables of its own.
*/
namespace PrintPdfCommand {

// 0 when the file was written, 1 with the reason on `errors` otherwise.
// Needs a running QGuiApplication (any platform, offscreen included).
int execute(const QString &reportNumber, const QString &fileName, QTextStream &errors);

} // namespace PrintPdfCommand
