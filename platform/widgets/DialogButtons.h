#pragma once

#include <QDialogButtonBox>

class QDialog;

/*
    The OK, Cancel and Help buttons of the program's dialogs, named
    Btn_OK, Btn_Cancel and Btn_Help.  Cancel rejects the dialog; the caller
    connects accepted() to its own OK.  Help stays disabled until the
    program has a help system to open.
*/
QDialogButtonBox *okCancelHelpButtons(QDialog *dialog, Qt::Orientation orientation = Qt::Horizontal);
