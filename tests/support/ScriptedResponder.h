#pragma once

#include "MessageService.h"

#include <initializer_list>
#include <vector>

// A responder for tests: answers in turn from a list and records each
// message it was shown.
class ScriptedResponder
{
public:
    struct Shown
    {
        MessageService::Kind kind;
        QString text;
    };

    explicit ScriptedResponder(std::initializer_list<MessageService::Button> answers = {});
    ~ScriptedResponder();

    // Answers given after the list is used up.
    void setDefaultAnswer(MessageService::Button answer) { m_default = answer; }
    void append(MessageService::Button answer) { m_answers.push_back(answer); }
    const std::vector<Shown> &shown() const { return m_shown; }

private:
    std::vector<MessageService::Button> m_answers;
    std::vector<Shown> m_shown;
    MessageService::Button m_default = MessageService::Ok;
};
