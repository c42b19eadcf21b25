#pragma once

#include <QString>

#include <exception>
#include <string>

/*
    The one exception type of the project.

    Every engine and file reader throws it for a failure the caller can do
    something about: a missing or damaged file, a full disk, a locked table.
    It carries the file it is about and a message that reads as a sentence,
    so a window can show "<its own text>" + "\n\n" + fullMessage() without
    knowing which engine failed.  Programming errors are Q_ASSERTs, not this.
*/
class CorvaneError : public std::exception
{
public:
    enum Kind {
        IoError, // the operating system refused a read, write or rename
        FormatError, // the file's content is damaged or not what it claims
        LockError, // another process holds the file or record
        UsageError, // an operation was asked for in a state that forbids it
        NotFoundError, // a named file, field, tag or entry does not exist
    };

    CorvaneError(Kind kind, const QString &fileName, const QString &message);

    Kind kind() const { return m_kind; }
    QString fileName() const { return m_fileName; }
    QString message() const { return m_message; }

    // The message with the file name in front, as shown to users.
    QString fullMessage() const;

    const char *what() const noexcept override;

private:
    Kind m_kind;
    QString m_fileName;
    QString m_message;
    std::string m_what;
};
