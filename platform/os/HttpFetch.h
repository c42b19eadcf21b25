#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

/*
    One HTTP GET of a small file into memory, without blocking and without
    a temporary file.  start() returns at once; the fetch ends exactly
    once with finished(), also when abort() ends it early.

    Only a complete answer with a 2xx status counts (Completed): a refused
    connection, an error status, a body shorter than its Content-Length, a
    body over maximumSize() (checked while it arrives), silence longer
    than the transfer timeout, more than five redirects and a redirect to
    a less safe scheme (https to http) all fail, and body() is then empty.

    Lives on the thread that created it (the GUI thread in the program).
    Deleting a running fetch ends it without a signal.
*/
class HttpFetch : public QObject
{
    Q_OBJECT
public:
    enum Status {
        Running,
        Completed,
        NetworkError, // no connection, refused, reset, too many or unsafe redirects
        HttpError, // an answer whose status is not 2xx
        Truncated, // the connection ended before the whole body came
        TooLarge,
        TimedOut,
        Aborted,
    };
    Q_ENUM(Status)

    static constexpr int DefaultTransferTimeout = 15000; // milliseconds
    static constexpr qint64 DefaultMaximumSize = 64 * 1024;
    static constexpr int MaximumRedirects = 5;

    explicit HttpFetch(QObject *parent = nullptr);
    ~HttpFetch() override;

    // Milliseconds without data after which the transfer fails.
    void setTransferTimeout(int milliseconds) { m_transferTimeout = milliseconds; }
    int transferTimeout() const { return m_transferTimeout; }
    void setMaximumSize(qint64 bytes) { m_maximumSize = bytes; }
    qint64 maximumSize() const { return m_maximumSize; }

    // Starts the GET; a fetch still running is aborted first.
    void start(const QUrl &url);
    // Ends a running fetch with Aborted; nothing when none runs.
    void abort();
    bool isRunning() const { return m_reply != nullptr; }

    Status status() const { return m_status; }
    // The body of a Completed fetch.
    QByteArray body() const { return m_body; }
    // What went wrong, for a log; empty when Completed.
    QString errorText() const { return m_errorText; }

Q_SIGNALS:
    void finished(HttpFetch::Status status);

private:
    void readAvailable();
    void replyFinished();
    void end(Status status, const QString &errorText);
    void dropReply();

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QByteArray m_body;
    Status m_status = Running;
    Status m_failure = Running; // set when this object cut the transfer short
    QString m_errorText;
    int m_transferTimeout = DefaultTransferTimeout;
    qint64 m_maximumSize = DefaultMaximumSize;
};
