/*
 * Shows every message through show(). When a responder function is set, it answers instead of a
 * dialog and no window appears. Otherwise show() opens a modal QMessageBox with the kind's icon
 * and title and the requested buttons. It then maps the pressed standard button back to a
 * MessageService::Button, falling back to the escape answer.
 */
#include "MessageService.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

MessageService::Responder &responder()
{
    // A function-local static starts empty and lives until program exit, so show() works before
    // any setResponder() call.
    static MessageService::Responder r;
    return r;
}

struct ButtonText
{
    MessageService::Button button;
    QMessageBox::StandardButton standard;
};

// Pairs each service button with one standard button, used both to build the box's button set and
// to translate the exec() result.
const ButtonText ButtonOrder[] = {
    {MessageService::Yes, QMessageBox::Yes},     {MessageService::No, QMessageBox::No},
    {MessageService::Ok, QMessageBox::Ok},       {MessageService::Cancel, QMessageBox::Cancel},
    {MessageService::Abort, QMessageBox::Abort},
};

// Picks the first of Cancel, No, Abort and Ok that the set contains. Yes|No gives No, Ok alone
// gives Ok, and a set with none of them (for example NoButton) still yields Ok.
MessageService::Button escapeButton(MessageService::Buttons buttons)
{
    for (MessageService::Button b :
         {MessageService::Cancel, MessageService::No, MessageService::Abort, MessageService::Ok}) {
        if (buttons.testFlag(b))
            return b;
    }
    return MessageService::Ok;
}

} // namespace

MessageService::Button MessageService::show(QWidget *parent, Kind kind, const QString &text, Buttons buttons)
{
    // A responder answers in place of the box; parent is not passed to it.
    if (responder())
        return responder()(kind, text, buttons);

    QMessageBox box(parent);
    switch (kind) {
    case Error:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("Error"));
        break;
    case Warning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Warning"));
        break;
    case Information:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Information"));
        break;
    case Confirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("Confirm"));
        break;
    }
    box.setText(text);
    QMessageBox::StandardButtons standard;
    for (const ButtonText &b : ButtonOrder) {
        if (buttons.testFlag(b.button))
            standard |= b.standard;
    }
    box.setStandardButtons(standard);
    for (const ButtonText &b : ButtonOrder) {
        // Escape and closing the window report the same button as the fallback at the end of
        // show().
        if (b.button == escapeButton(buttons))
            box.setEscapeButton(b.standard);
    }
    // The busy cursor of a long job must not hide the pointer from the user.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    const int result = box.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
    for (const ButtonText &b : ButtonOrder) {
        if (result == b.standard)
            return b.button;
    }
    // Reached when exec() returns a value that is not in the table.
    return escapeButton(buttons);
}

void MessageService::setResponder(Responder r)
{
    // An empty std::function tests false in show(), so moving one in brings the real boxes back.
    responder() = std::move(r);
}
