#pragma once

#include <QFlags>
#include <QString>

#include <exception>
#include <functional>

class QObject;

/*
    The one way the program puts a message or a question to the user.

    Every message is one of four kinds with a fixed set of buttons and goes
    through show(), from a window or from a model without windows alike.
    How it reaches the user is the presenter's business: the program with
    windows installs the message boxes of platform/widgets (MessageBoxes);
    without a presenter (a headless command) the text goes to standard
    error and the answer is the one closing the box would give.  A test
    installs a responder that sees the kind and the text and returns the
    button "pressed", and nothing is shown.  GUI thread only.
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
    // `window` is the window the message belongs to, or nullptr.
    using Presenter = std::function<Button(QObject *window, Kind kind, const QString &text, Buttons buttons)>;

    // Shows the message and returns the button chosen.  Closing the box
    // without a choice counts as closeAnswer(buttons).
    static Button show(QObject *window, Kind kind, const QString &text, Buttons buttons = Ok);

    static void error(QObject *window, const QString &text) { show(window, Error, text, Ok); }
    // The text, a blank line, and what the error says (a CorvaneError with
    // its file and reason).
    static void error(QObject *window, const QString &text, const std::exception &error);
    static void information(QObject *window, const QString &text) { show(window, Information, text, Ok); }

    // Cancel, or No, or Abort, or Ok, whichever of those the box has first.
    static Button closeAnswer(Buttons buttons);

    // How messages reach the user; installed once by the program.
    static void setPresenter(Presenter presenter);
    // Replaces the presenter by a function (tests); an empty one restores it.
    static void setResponder(Responder responder);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MessageService::Buttons)
