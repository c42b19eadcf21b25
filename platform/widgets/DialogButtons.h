#pragma once

#include <QDialogButtonBox>

class QDialog;

/*
    The OK, Cancel and Help buttons of the program's dialogs, named
    Btn_OK, Btn_Cancel and Btn_Help.  Cancel rejects the dialog; the caller
    connects accepted() to its own OK.  Help opens the user's guide at
    `helpTopic`; without a topic it stays disabled.
*/
QDialogButtonBox *okCancelHelpButtons(QDialog *dialog, const QString &helpTopic = QString(),
                                      Qt::Orientation orientation = Qt::Horizontal);
