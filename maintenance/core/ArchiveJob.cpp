/*
 * Runs each archive step on a fresh worker thread while the calling thread waits in a nested event
 * loop, so the caller's events, queued progress signals among them, keep being handled. backup,
 * restore and recover each build their worker object and connect its progress handler to report.
 * For backup and restore they also connect its cancel check to m_cancelled, then copy the count
 * and error text back once the thread has finished. Steps cannot overlap.
 */
#include "ArchiveJob.h"

#include "CorvaneError.h"
#include "DatabaseBackup.h"
#include "ZipArchive.h"

#include <QEventLoop>
#include <QThread>

ArchiveJob::ArchiveJob(const Folders &folders, QObject *parent)
    : QObject(parent)
    , m_folders(folders)
{ }

ArchiveJob::~ArchiveJob()
{
    // Destroying the job in the middle of a step raises the cancel flag and blocks until the
    // worker thread ends.
    if (m_thread) {
        m_cancelled = true;
        m_thread->wait();
        delete m_thread;
    }
}

void ArchiveJob::cancel()
{
    m_cancelled = true;
}

void ArchiveJob::report(int percent)
{
    // Only changes cross to the GUI thread.
    if (m_lastPercent.exchange(percent) == percent)
        return;
    // Queued so the signal is emitted on the job's own thread rather than the worker. For example,
    // a second report of 40 gets 40 back from exchange and queues nothing.
    QMetaObject::invokeMethod(
        this, [this, percent] { Q_EMIT progressChanged(percent); }, Qt::QueuedConnection);
}

void ArchiveJob::runOnWorker(const std::function<void()> &work)
{
    // m_running stays true until the thread has been waited for and deleted.
    Q_ASSERT(!m_running);
    m_running = true;
    m_cancelled = false;
    // Set to -1 so the first report, even a report of 0, counts as a change.
    m_lastPercent = -1;
    m_count = 0;
    m_errorText.clear();
    // Resets the caller's displays to 0 directly, before the thread starts.
    Q_EMIT progressChanged(0);
    QEventLoop loop;
    m_thread = QThread::create(work);
    connect(m_thread, &QThread::finished, &loop, &QEventLoop::quit);
    m_thread->start();
    // The loop returns when the finished signal quits it; wait then makes sure the thread has
    // fully ended before it is deleted.
    loop.exec();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_running = false;
}

int ArchiveJob::backup(const QString &archive, const ArchiveGroups &groups)
{
    int result = -1;
    QString error;
    runOnWorker([&] {
        DatabaseBackup backup(m_folders);
        backup.setProgressHandler([this](int percent) { report(percent); });
        backup.setCancelCheck([this] { return m_cancelled.load(); });
        try {
            result = backup.write(archive, groups);
        } catch (const CorvaneError &e) {
            // A cancel arrives as a UsageError carrying ZipArchive::CancelledMessage. It leaves
            // the error text empty while result stays -1.
            if (!(e.kind() == CorvaneError::UsageError && e.message() == ZipArchive::CancelledMessage))
                error = e.fullMessage();
        }
    });
    m_errorText = error;
    // The stored count never goes negative: a result of -1 stores 0, while backup still returns
    // -1.
    m_count = qMax(result, 0);
    return result;
}

DatabaseRestore::Result ArchiveJob::restore(const QString &archive, const QString &destinationRoot,
                                            DatabaseRestore::OverwritePolicy policy,
                                            const ArchiveGroups &groups, bool recoveryCopyMade)
{
    DatabaseRestore restore(m_folders);
    restore.setProgressHandler([this](int percent) { report(percent); });
    restore.setCancelCheck([this] { return m_cancelled.load(); });
    // When an overwrite question is set, it is asked on the job's thread. The worker blocks on
    // BlockingQueuedConnection until m_question answers, which keeps the captured path and answer
    // valid.
    if (m_question) {
        restore.setOverwriteQuestion([this](const QString &path) {
            bool answer = false;
            QMetaObject::invokeMethod(
                this, [this, &path, &answer] { answer = m_question(path); }, Qt::BlockingQueuedConnection);
            return answer;
        });
    }
    DatabaseRestore::Result result = DatabaseRestore::NotChanged;
    runOnWorker([&] { result = restore.run(archive, destinationRoot, policy, groups, recoveryCopyMade); });
    m_count = restore.count();
    m_errorText = restore.errorText();
    return result;
}

DatabaseRestore::Result ArchiveJob::recover(const QString &recoveryArchive)
{
    // No cancel check is installed for recovery.
    DatabaseRestore restore(m_folders);
    restore.setProgressHandler([this](int percent) { report(percent); });
    DatabaseRestore::Result result = DatabaseRestore::NotChanged;
    runOnWorker([&] { result = restore.recover(recoveryArchive); });
    m_count = restore.count();
    m_errorText = restore.errorText();
    return result;
}

void ArchiveJob::abandon()
{
    // Uses a fresh DatabaseRestore for the same folders and needs no state from an earlier step.
    DatabaseRestore(m_folders).abandon();
}
