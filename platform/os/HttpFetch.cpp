/*
 * Runs one GET through a lazily created QNetworkAccessManager and collects the body as readyRead
 * arrives, up to a size cap. m_failure marks a cut this object made itself, and replyFinished()
 * turns the reply's error, status code and length into one Status. end() is the single place that
 * records the result and emits finished(). dropReply() disconnects and discards the reply before
 * end() runs, so no late signal from it reaches this object.
 */
#include "HttpFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

HttpFetch::HttpFetch(QObject *parent)
    : QObject(parent)
{ }

HttpFetch::~HttpFetch()
{
    dropReply();
}

void HttpFetch::start(const QUrl &url)
{
    // Aborting first emits finished(Aborted) for an earlier fetch before the new one begins.
    abort();
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    m_body.clear();
    m_errorText.clear();
    m_status = Running;
    // Resetting m_failure keeps a size cut from an earlier fetch from carrying over.
    m_failure = Running;

    QNetworkRequest request(url);
    // Redirects are followed except from https to http, which fails with InsecureRedirectError.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaximumRedirects);
    request.setTransferTimeout(m_transferTimeout);
    // The answer must be the server's of this moment, not a cache's.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    m_reply = m_manager->get(request);
    connect(m_reply, &QIODevice::readyRead, this, &HttpFetch::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &HttpFetch::replyFinished);
}

void HttpFetch::abort()
{
    if (!m_reply)
        return;
    dropReply();
    end(Aborted, QStringLiteral("The transfer was cancelled."));
}

// A body is read as it arrives, so an oversized answer is cut off at the
// limit instead of being held in memory first.
void HttpFetch::readAvailable()
{
    // After a cut, or once the reply is closed, further data is ignored.
    if (!m_reply || m_failure != Running || !m_reply->isOpen())
        return;
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // An announced length over the limit fails before any byte is kept.
    if (announced.isValid() && announced.toLongLong() > m_maximumSize) {
        m_failure = TooLarge;
        m_reply->abort();
        return;
    }
    // Reads at most one byte past the limit: with a 65536 limit and 65000 bytes kept, up to 537
    // are read, and reaching 65537 marks TooLarge.
    m_body += m_reply->read(m_maximumSize + 1 - m_body.size());
    if (m_body.size() > m_maximumSize) {
        m_failure = TooLarge;
        m_reply->abort();
    }
}

void HttpFetch::replyFinished()
{
    if (!m_reply)
        return;
    // Drains the last bytes before the reply is released.
    readAvailable();
    // Values are copied out first because dropReply() schedules the reply for deletion.
    QNetworkReply *reply = m_reply;
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const QString url = reply->url().toDisplayString();
    const QString errorString = reply->errorString();
    dropReply();

    const int code = statusCode.isValid() ? statusCode.toInt() : 0;
    // Order matters: a size cut also shows up as a cancelled reply, so TooLarge is tested before
    // the cancel and timeout case.
    if (m_failure == TooLarge) {
        end(TooLarge, QStringLiteral("%1: the answer is larger than %2 bytes.").arg(url).arg(m_maximumSize));
    } else if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        // Only the transfer timeout cancels a reply this object did not abort.
        end(TimedOut, QStringLiteral("%1: no answer within %2 ms.").arg(url).arg(m_transferTimeout));
    } else if (error == QNetworkReply::TooManyRedirectsError
               || error == QNetworkReply::InsecureRedirectError) {
        end(NetworkError, url + QLatin1String(": ") + errorString);
    } else if (code != 0 && (code < 200 || code > 299)) {
        end(HttpError, QStringLiteral("%1: the server answered %2.").arg(url).arg(code));
    } else if (error == QNetworkReply::RemoteHostClosedError && code != 0) {
        end(Truncated, QStringLiteral("%1: the connection closed before the whole answer came.").arg(url));
    } else if (error != QNetworkReply::NoError) {
        end(NetworkError, url + QLatin1String(": ") + errorString);
    } else if (code == 0) {
        end(NetworkError, QStringLiteral("%1: no HTTP answer.").arg(url));
    } else if (announced.isValid() && announced.toLongLong() != m_body.size()) {
        end(Truncated,
            QStringLiteral("%1: %2 of %3 bytes came.")
                .arg(url)
                .arg(m_body.size())
                .arg(announced.toLongLong()));
    } else {
        end(Completed, QString());
    }
}

void HttpFetch::end(Status status, const QString &errorText)
{
    m_status = status;
    m_errorText = errorText;
    // Every failure drops partial data, so body() is empty unless Completed.
    if (status != Completed)
        m_body.clear();
    Q_EMIT finished(status);
}

void HttpFetch::dropReply()
{
    // Disconnecting before abort() keeps the reply's finished signal from re-entering
    // replyFinished(), and deleteLater() is used because the reply may be the sender of the signal
    // now being handled.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->disconnect(this);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}
