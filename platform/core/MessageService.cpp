/*
 * Routes every message to a test responder first, then to the installed presenter, and otherwise
 * prints it to standard error; both hooks are function-local statics that the setters overwrite.
 */
#include "MessageService.h"

#include "CorvaneError.h"

#include <cstdio>

namespace {

MessageService::Responder &responder()
{
    static MessageService::Responder r;
    return r;
}

MessageService::Presenter &presenter()
{
    static MessageService::Presenter p;
    return p;
}

const char *kindName(MessageService::Kind kind)
{
    switch (kind) {
    case MessageService::Error:
        return "Error";
    case MessageService::Warning:
        return "Warning";
    case MessageService::Information:
        return "Information";
    case MessageService::Confirmation:
        return "Question";
    }
    // Reached only for a value outside the four kinds, and the printed label is then empty.
    return "";
}

} // namespace

MessageService::Button MessageService::show(QObject *window, Kind kind, const QString &text, Buttons buttons)
{
    // A responder wins even when a presenter is installed, so tests never show a box.
    if (responder())
        return responder()(kind, text, buttons);
    if (presenter())
        return presenter()(window, kind, text, buttons);
    std::fprintf(stderr, "%s: %s\n", kindName(kind), qPrintable(text));
    return closeAnswer(buttons);
}

MessageService::Button MessageService::closeAnswer(Buttons buttons)
{
    // The order sets the priority: a box with Yes, No and Cancel closes as Cancel, and one with
    // only Yes closes as Ok.
    for (Button b : {Cancel, No, Abort, Ok}) {
        if (buttons.testFlag(b))
            return b;
    }
    return Ok;
}

void MessageService::setPresenter(Presenter p)
{
    presenter() = std::move(p);
}

void MessageService::setResponder(Responder r)
{
    responder() = std::move(r);
}

void MessageService::error(QObject *window, const QString &text, const std::exception &error)
{
    // Only a CorvaneError adds its file-prefixed text; any other exception's what() is read as
    // local 8-bit text.
    const auto *corvane = dynamic_cast<const CorvaneError *>(&error);
    show(window, Error,
         text + QLatin1String("\n\n")
             + (corvane ? corvane->fullMessage() : QString::fromLocal8Bit(error.what())),
         Ok);
}
