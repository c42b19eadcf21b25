#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

/*
    One running copy of the program per user.

    The first process to claim() listens on a local socket whose name carries
    the user's name; a later process finds it, asks it to raise its window and
    is told to end.  A socket left behind by a crashed process answers no
    connection, so the next start removes it and claims the name.  A lock
    file serialises two processes that start at the same instant.

    Lives on the GUI thread; raiseRequested() arrives through its event loop.
*/
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum ClaimResult {
        FirstInstance, // this process runs; it will hear later starts
        OtherInstanceRaised, // another copy runs and was asked to come forward
        ClaimFailed, // no socket could be made; run anyway
    };

    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    ClaimResult claim();

    QString serverName() const { return m_serverName; }

Q_SIGNALS:
    void raiseRequested();

private:
    void acceptConnections();

    QString m_serverName;
    QLocalServer *m_server = nullptr;
};
