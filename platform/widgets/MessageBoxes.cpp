/*
 * Connects MessageService to real dialogs. install() registers showBox as the presenter. showBox
 * builds a modal QMessageBox from the message kind and the requested button set, then maps the
 * pressed standard button back to a MessageService::Button. ButtonOrder is the one table used in
 * both directions.
 */
#include "MessageBoxes.h"

#include "MessageService.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

struct ButtonText
{
    MessageService::Button button;
    QMessageBox::StandardButton standard;
};

// Each service button is paired with exactly one standard button, so the same table builds the
// box's button set and translates the exec() result back.
const ButtonText ButtonOrder[] = {
    {MessageService::Yes, QMessageBox::Yes},     {MessageService::No, QMessageBox::No},
    {MessageService::Ok, QMessageBox::Ok},       {MessageService::Cancel, QMessageBox::Cancel},
    {MessageService::Abort, QMessageBox::Abort},
};

MessageService::Button showBox(QObject *window, MessageService::Kind kind, const QString &text,
                               MessageService::Buttons buttons)
{
    using MS = MessageService;
    // qobject_cast yields null when the window is not a QWidget, and the box then opens without a
    // parent.
    QMessageBox box(qobject_cast<QWidget *>(window));
    switch (kind) {
    case MS::Error:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("Error"));
        break;
    case MS::Warning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Warning"));
        break;
    case MS::Information:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Information"));
        break;
    case MS::Confirmation:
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
    // Escape and the close box answer with the button closeAnswer picks for this set, so closing
    // the box gives the same answer as the fallback at the end.
    for (const ButtonText &b : ButtonOrder) {
        if (b.button == MS::closeAnswer(buttons))
            box.setEscapeButton(b.standard);
    }
    // The busy cursor of a long job must not hide the pointer from the user.
    const bool busy = QApplication::overrideCursor() != nullptr;
    // The arrow is pushed only over an existing override cursor, and the pop after exec() brings
    // back the busy cursor that was there.
    if (busy)
        QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    const int result = box.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
    for (const ButtonText &b : ButtonOrder) {
        if (result == b.standard)
            return b.button;
    }
    // Any exec() result outside the table is treated as the close answer.
    return MS::closeAnswer(buttons);
}

} // namespace

namespace MessageBoxes {

void install()
{
    MessageService::setPresenter(showBox);
}

} // namespace MessageBoxes
