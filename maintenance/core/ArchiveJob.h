#pragma once

#include "ArchiveGroups.h"
#include "DatabaseRestore.h"
#include "Folders.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>

class QThread;

/*
    The archive work of the backup and restore windows and commands, one
    operation at a time on a worker thread: the caller's window keeps
    painting while backup(), restore() or recover() wait in a local event
    loop for the worker to end.

    progressChanged() carries the percentage done (0-100) on the GUI
    thread.  cancel() may be called from any thread: a backup stops at the
    next block and leaves the old archive; a restore stops only before its
    renames begin (the result is then Cancelled and nothing live changed).
    The overwrite question of OverwriteAsk is put on the GUI thread; the
    worker waits for the answer.

    The caller closes the data module's tables before a run and reopens
    them after it.  Lives on the GUI thread; destroying it while running
    cancels and waits.
*/
class ArchiveJob : public QObject
{
    Q_OBJECT

public:
    explicit ArchiveJob(const Folders &folders, QObject *parent = nullptr);
    ~ArchiveJob() override;

    // BackupDatabaseFiles: the number of files written, or -1 (errorText()
    // tells why; empty after a cancel).
    int backup(const QString &archive, const ArchiveGroups &groups);
    // RestoreDatabaseFiles as a staged restore; count() and errorText()
    // afterwards.
    DatabaseRestore::Result restore(const QString &archive, const QString &destinationRoot,
                                    DatabaseRestore::OverwritePolicy policy, const ArchiveGroups &groups,
                                    bool recoveryCopyMade);
    // The recovery archive put back over an interrupted restore.
    DatabaseRestore::Result recover(const QString &recoveryArchive);
    // An interrupted restore dropped.
    void abandon();

    void setOverwriteQuestion(const std::function<bool(const QString &path)> &question)
    {
        m_question = question;
    }

    bool isRunning() const { return m_running; }
    bool wasCancelled() const { return m_cancelled; }
    int count() const { return m_count; }
    QString errorText() const { return m_errorText; }

public Q_SLOTS:
    void cancel();

Q_SIGNALS:
    void progressChanged(int percent);

private:
    void runOnWorker(const std::function<void()> &work);
    void report(int percent);

    Folders m_folders;
    std::function<bool(const QString &)> m_question;
    std::atomic<bool> m_cancelled {false};
    std::atomic<int> m_lastPercent {-1};
    QThread *m_thread = nullptr;
    bool m_running = false;
    int m_count = 0;
    QString m_errorText;
};
