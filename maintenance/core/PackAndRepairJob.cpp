/*
 * Runs one PackAndRepair on a new QThread for each start(), relays its signals to the GUI thread
 * and answers its questions there. start() builds the thread and the worker and wires them up;
 * when the thread starts, the worker's run() executes on it and queues end() back onto this
 * object's thread. end() stops the thread, forgets the worker (deleteLater frees it once the
 * thread finishes), writes the flag and emits finished(). exec() wraps start() in a local event
 * loop for callers without a window.
 */
#include "PackAndRepairJob.h"

#include "CorvaneError.h"
#include "GlobalSettings.h"
#include "MessageService.h"

#include <QEventLoop>
#include <QThread>

PackAndRepairJob::PackAndRepairJob(const Folders &folders, GlobalSettings *global, QObject *window)
    : m_folders(folders)
    , m_global(global)
    , m_window(window)
{ }

// Only a run still in progress has an m_worker here, because end() clears it; the wait keeps the
// worker from outliving this object.
PackAndRepairJob::~PackAndRepairJob()
{
    if (m_thread) {
        if (m_worker)
            m_worker->requestAbort();
        // The worker sees the abort before its next record; a question it
        // waits on cannot be pending, since questions run on this thread.
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
}

void PackAndRepairJob::setCommentRebuild(PackAndRepair::CommentRebuild rebuild)
{
    m_rebuild = rebuild;
}

void PackAndRepairJob::setImageTidying(PackAndRepair::ImageTidying tidying)
{
    m_tidying = tidying;
}

void PackAndRepairJob::setCommentFont(const PackAndRepair::CommentFont &font)
{
    m_font = font;
}

PackAndRepair::Answer PackAndRepairJob::ask(const QString &text)
{
    const MessageService::Button button =
        MessageService::show(m_window, MessageService::Confirmation, text,
                             MessageService::Yes | MessageService::No | MessageService::Abort);
    if (button == MessageService::Yes)
        return PackAndRepair::RepairField;
    if (button == MessageService::Abort)
        return PackAndRepair::AbortRun;
    return PackAndRepair::KeepField;
}

void PackAndRepairJob::start()
{
    if (m_running)
        return;
    // The previous thread was already quit by end(); waiting again before deleting it keeps the
    // delete from reaching a thread that has not quite stopped.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_running = true;
    m_log.clear();
    m_errorText.clear();

    m_thread = new QThread;
    // The worker has no parent because it is moved to the thread; deleteLater on the thread's
    // finished signal frees it.
    m_worker = new PackAndRepair(m_folders);
    m_worker->setCommentRebuild(m_rebuild);
    m_worker->setImageTidying(m_tidying);
    m_worker->setCommentFont(m_font);
    // The worker waits here while the question is on the screen.
    m_worker->setQuestion([this](const QString &text) {
        PackAndRepair::Answer answer = PackAndRepair::KeepField;
        QMetaObject::invokeMethod(
            this, [this, &text, &answer] { answer = ask(text); }, Qt::BlockingQueuedConnection);
        return answer;
    });
    m_worker->moveToThread(m_thread);
    connect(m_worker, &PackAndRepair::progressMaximumChanged, this,
            &PackAndRepairJob::progressMaximumChanged);
    connect(m_worker, &PackAndRepair::progressChanged, this, &PackAndRepairJob::progressChanged);
    connect(m_worker, &PackAndRepair::statusChanged, this, &PackAndRepairJob::statusChanged);
    connect(m_worker, &PackAndRepair::recordCountTextChanged, this,
            &PackAndRepairJob::recordCountTextChanged);
    connect(m_worker, &PackAndRepair::logged, this, [this](const QString &line) {
        m_log.append(line);
        Q_EMIT logged(line);
    });
    // With m_worker as context, this lambda runs on the worker thread once it has been moved
    // there.
    connect(m_thread, &QThread::started, m_worker, [this] {
        PackAndRepair *worker = m_worker;
        const PackAndRepair::Result result = worker->run();
        const QString error = worker->errorText();
        QMetaObject::invokeMethod(
            this, [this, result, error] { end(result, error); }, Qt::QueuedConnection);
    });
    // The worker is deleted on its own thread as that thread's event loop stops.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

void PackAndRepairJob::abort()
{
    if (m_running && m_worker)
        m_worker->requestAbort();
}

void PackAndRepairJob::end(PackAndRepair::Result result, const QString &errorText)
{
    m_thread->quit();
    m_thread->wait();
    // Clearing m_worker keeps abort() and the destructor from reaching a worker that deleteLater
    // frees.
    m_worker = nullptr;
    m_result = result;
    m_errorText = errorText;
    if (result == PackAndRepair::Completed && m_global) {
        try {
            m_global->setRecommendPackAndRepair(false);
        } catch (const CorvaneError &e) {
            m_log.append(e.fullMessage());
        }
    }
    m_running = false;
    Q_EMIT finished(result);
}

PackAndRepair::Result PackAndRepairJob::exec()
{
    QEventLoop loop;
    connect(this, &PackAndRepairJob::finished, &loop, &QEventLoop::quit);
    start();
    // If start() found a run already going, exec() waits for that run to finish instead.
    if (m_running)
        loop.exec();
    return m_result;
}
