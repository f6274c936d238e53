/*
 * Installs a responder in MessageBoxes that records each request and chooses its answer, and
 * removes it again on destruction; the queries read the recorded requests.
 */
#include "MessageBoxScript.h"

#include <algorithm>

MessageBoxScript::MessageBoxScript()
{
    MessageBoxes::setResponder([this](const MessageBoxes::Request &request) {
        m_shown.append(request);
        // The oldest scripted answer is used first; e.g. Yes|No with no default and an empty
        // script gives NoButton.
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        if (request.defaultButton != QMessageBox::NoButton)
            return request.defaultButton;
        return request.buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::NoButton;
    });
}

MessageBoxScript::~MessageBoxScript()
{
    MessageBoxes::setResponder({});
}

void MessageBoxScript::answerNext(QMessageBox::StandardButton button)
{
    m_answers.append(button);
}

const QList<MessageBoxes::Request> &MessageBoxScript::shown() const
{
    return m_shown;
}

QString MessageBoxScript::lastText() const
{
    return m_shown.isEmpty() ? QString() : m_shown.last().text;
}

qsizetype MessageBoxScript::count(const QString &text) const
{
    return std::count_if(m_shown.begin(), m_shown.end(),
                         [&text](const MessageBoxes::Request &box) { return box.text == text; });
}
