/*
 * Installs, for the object's lifetime, a responder that logs each message it is shown and replies
 * from the scripted list; the destructor clears the responder again.
 */
#include "ScriptedResponder.h"

ScriptedResponder::ScriptedResponder(std::initializer_list<MessageService::Button> answers)
    : m_answers(answers)
{
    MessageService::setResponder(
        [this](MessageService::Kind kind, const QString &text, MessageService::Buttons) {
            m_shown.push_back({kind, text});
            // Once the list is used up, every further message gets m_default, which is Ok unless
            // changed.
            if (m_answers.empty())
                return m_default;
            const MessageService::Button answer = m_answers.front();
            m_answers.erase(m_answers.begin());
            return answer;
        });
}

ScriptedResponder::~ScriptedResponder()
{
    MessageService::setResponder({});
}
