#pragma once

#include "PackAndRepair.h"

#include <QObject>
#include <QPointer>

class GlobalSettings;
class QThread;

/*
    One pack-and-repair run for the program: PackAndRepair on a worker
    thread, its signals brought back to the GUI thread, its damaged-field
    questions put to the user through MessageService on the GUI thread
    (the worker waits for the answer), and the flags the end of a run sets.

    The caller closes the data module's tables before start() and reopens
    them after finished().  A completed run writes "RecommendPackAndRepair"
    false to the global settings; an aborted or failed one leaves them.
    completed() tells the caller to forget an abnormal end of the previous
    run as well.  Lives on the GUI thread; destroying it while running
    aborts the run and waits for the worker.
*/
class PackAndRepairJob : public QObject
{
    Q_OBJECT

public:
    // global may be nullptr (no flags written); window is where questions
    // belong.
    PackAndRepairJob(const Folders &folders, GlobalSettings *global, QObject *window = nullptr);
    ~PackAndRepairJob() override;

    void setCommentRebuild(PackAndRepair::CommentRebuild rebuild);
    void setImageTidying(PackAndRepair::ImageTidying tidying);
    void setCommentFont(const PackAndRepair::CommentFont &font);

    void start();
    void abort();
    bool isRunning() const { return m_running; }
    // Starts and waits in a local event loop until the run ends.
    PackAndRepair::Result exec();

    PackAndRepair::Result result() const { return m_result; }
    bool completed() const { return m_result == PackAndRepair::Completed; }
    // Why a failed run ended, naming the table.
    QString errorText() const { return m_errorText; }
    QStringList log() const { return m_log; }

Q_SIGNALS:
    void progressMaximumChanged(int maximum);
    void progressChanged(int position);
    void statusChanged(const QString &text);
    void recordCountTextChanged(const QString &text);
    void logged(const QString &line);
    void finished(PackAndRepair::Result result);

private:
    PackAndRepair::Answer ask(const QString &text);
    void end(PackAndRepair::Result result, const QString &errorText);

    Folders m_folders;
    GlobalSettings *m_global;
    QPointer<QObject> m_window;
    PackAndRepair::CommentRebuild m_rebuild = PackAndRepair::KeepComments;
    PackAndRepair::ImageTidying m_tidying = PackAndRepair::KeepReportImages;
    PackAndRepair::CommentFont m_font;
    QThread *m_thread = nullptr;
    PackAndRepair *m_worker = nullptr;
    bool m_running = false;
    PackAndRepair::Result m_result = PackAndRepair::Aborted;
    QString m_errorText;
    QStringList m_log;
};
