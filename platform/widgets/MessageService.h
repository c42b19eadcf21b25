#pragma once

#include <QFlags>
#include <QString>

#include <functional>

class QWidget;

/*
    The one way windows show a message box.

    Every message of the program is one of four kinds with a fixed set of
    buttons, and goes through show(), so that tests can answer it: a test
    installs a responder that sees the kind and the text and returns the
    button "pressed", and no dialog appears.  Without a responder the
    message is a modal QMessageBox.
*/
class MessageService
{
public:
    enum Kind { Error, Warning, Information, Confirmation };
    enum Button {
        NoButton = 0x00,
        Ok = 0x01,
        Yes = 0x02,
        No = 0x04,
        Cancel = 0x08,
        Abort = 0x10,
    };
    Q_DECLARE_FLAGS(Buttons, Button)

    using Responder = std::function<Button(Kind kind, const QString &text, Buttons buttons)>;

    // Shows the message and returns the button chosen.  Closing the box
    // without a choice counts as Cancel, or No, or Abort, or Ok, whichever
    // of those the box has first.
    static Button show(QWidget *parent, Kind kind, const QString &text, Buttons buttons = Ok);

    static void error(QWidget *parent, const QString &text) { show(parent, Error, text, Ok); }
    static void information(QWidget *parent, const QString &text) { show(parent, Information, text, Ok); }

    // Replaces the boxes by a function (tests); an empty one restores them.
    static void setResponder(Responder responder);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MessageService::Buttons)
