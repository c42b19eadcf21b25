#pragma once

/*
    The message boxes through which MessageService speaks in the program
    with windows: a modal QMessageBox over the message's window, with the
    kind's icon and title.  install() once, after the QApplication exists.
*/
namespace MessageBoxes {

void install();

} // namespace MessageBoxes
