#pragma once

#include <QString>

class QPrinter;
class QWidget;

/*
    The program's printer: the one QPrinter that "Printer Se&tup..." sets up
    and every print run uses, living until the program ends.
*/
namespace PrinterSetup {

QPrinter *printer();
QString printerName();
// The system's printer dialog on the program's printer; true on OK.
bool run(QWidget *parent);

} // namespace PrinterSetup
