/*
 * Keeps one high-resolution QPrinter, made on first use and never freed, and runs the system print
 * dialog on it without print-to-file or page-range choices.
 */
#include "PrinterSetup.h"

#include <QPrintDialog>
#include <QPrinter>

namespace PrinterSetup {

QPrinter *printer()
{
    static QPrinter *instance = new QPrinter(QPrinter::HighResolution);
    return instance;
}

QString printerName()
{
    return printer()->printerName();
}

bool run(QWidget *parent)
{
    QPrintDialog dialog(printer(), parent);
    dialog.setWindowTitle(QStringLiteral("Printer Setup"));
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace PrinterSetup
