/*
 * Reads, writes and removes text secrets in the system keychain under one service name, running
 * each asynchronous job to completion inside a local event loop.
 */
#include "SecretStore.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

// Runs a keychain job to its end; the job reports through a signal.
void runJob(QKeychain::Job *job)
{
    // The jobs live on the caller's stack, so auto-deletion is off, and no plaintext fallback
    // store is used.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job->start();
    // User input is held back while waiting, but other events such as timers still run.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

SecretStore::SecretStore(const QString &service)
    : m_service(service)
{ }

SecretStore::~SecretStore() = default;

QString SecretStore::readSecret(const QString &key) const
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    runJob(&job);
    if (job.error() != QKeychain::NoError) {
        // A missing entry is not an error: it returns empty and leaves lastError empty.
        m_lastError = job.error() == QKeychain::EntryNotFound ? QString() : job.errorString();
        return QString();
    }
    m_lastError.clear();
    return job.textData();
}

bool SecretStore::writeSecret(const QString &key, const QString &secret)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(secret);
    runJob(&job);
    m_lastError = job.error() == QKeychain::NoError ? QString() : job.errorString();
    return job.error() == QKeychain::NoError;
}

void SecretStore::removeSecret(const QString &key)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    // A failed removal is ignored and leaves m_lastError unchanged.
    runJob(&job);
}
