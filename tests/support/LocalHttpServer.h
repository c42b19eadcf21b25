#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

/*
    A tiny HTTP server on 127.0.0.1 and a port the system picks, for tests
    of code that fetches over HTTP.  Each path answers with the bytes set
    for it, written as they are (status line, headers and body, whatever
    the case needs), and the connection is then closed; a path marked
    silent reads the request and never answers.  Unknown paths get 404.
    Runs on the test's own event loop.
*/
class LocalHttpServer : public QObject
{
public:
    LocalHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool isListening() const { return m_server.isListening(); }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    void answer(const QString &path, const QByteArray &raw) { m_answers.insert(path, raw); }
    // A complete 200 answer with a Content-Length.
    void file(const QString &path, const QByteArray &body, const QByteArray &type = "text/plain")
    {
        answer(path,
               "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
    void silent(const QString &path) { m_silent.append(path); }
    // Paths asked for, in order.
    QStringList requests() const { return m_requests; }

    // A port on which nothing listens.
    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

private:
    void serve(QTcpSocket *socket)
    {
        socket->setParent(this);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            QByteArray &request = m_pending[socket];
            request += socket->readAll();
            const int end = request.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
            const QString path = words.size() > 1 ? QString::fromLatin1(words.at(1)) : QString();
            m_requests.append(path);
            m_pending.remove(socket);
            if (m_silent.contains(path))
                return;
            socket->write(m_answers.value(
                path, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot found"));
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QHash<QString, QByteArray> m_answers;
    QStringList m_silent;
    QStringList m_requests;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
