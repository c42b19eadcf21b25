#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace {

const QByteArray RaiseRequest = "raise\n";

QString currentUserName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return user;
}

} // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent)
{
    // The user's name and home folder keep two users (and two test sandboxes)
    // apart; hashing keeps the socket name short and free of odd characters.
    const QByteArray who = (currentUserName() + QLatin1Char('|') + QDir::homePath()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(who, QCryptographicHash::Sha1).toHex().left(12);
    m_serverName = key + QLatin1Char('-') + QString::fromLatin1(hash);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::ClaimResult SingleInstance::claim()
{
    QLockFile startLock(QDir::temp().filePath(m_serverName + QLatin1String(".lock")));
    startLock.setStaleLockTime(10000);
    startLock.tryLock(5000);

    {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(500)) {
            socket.write(RaiseRequest);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return OtherInstanceRaised;
        }
    }

    // Nobody answered: whatever socket file is there was left by a crash.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName)) {
        delete m_server;
        m_server = nullptr;
        return ClaimFailed;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return FirstInstance;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one request is understood; anything else is dropped.
            if (socket->bytesAvailable() > 64) {
                socket->abort();
                return;
            }
            if (socket->canReadLine() && socket->readLine() == RaiseRequest)
                Q_EMIT raiseRequested();
        });
    }
}
