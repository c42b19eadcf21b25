/*
 * Formats the error's file and message for users and keeps a byte copy of that text for what().
 */
#include "CorvaneError.h"

#include <QDir>

// m_what is declared after the name and message fields, so fullMessage() already sees them filled
// in.
CorvaneError::CorvaneError(Kind kind, const QString &fileName, const QString &message)
    : m_kind(kind)
    , m_fileName(fileName)
    , m_message(message)
    , m_what(fullMessage().toStdString())
{ }

QString CorvaneError::fullMessage() const
{
    if (m_fileName.isEmpty())
        return m_message;
    return QDir::toNativeSeparators(m_fileName) + QLatin1String(": ") + m_message;
}

const char *CorvaneError::what() const noexcept
{
    return m_what.c_str();
}
