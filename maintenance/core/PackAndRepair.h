#pragma once

#include "Folders.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class XbPackedRecord;
class XbTable;

/*
    Pack and repair of an inspector's database: the ten tables below, one
    after the other, each opened exclusively with its own table object.

        step  table                    folder      extra work
        1     DB_PIReports.DBF         inspector   unreferenced report images
        2     DB_WDIReports.DBF        inspector
        3     DB_PreparedFolders.DBF   inspector
        4     DB_PreparedComments.DBF  inspector   Code renumbered
        5     DB_Agents.dbf            inspector
        6     DB_Realtors.dbf          inspector
        7     DB_InspectionServices.dbf inspector
        8     DB_ServiceHistory.dbf    inspector
        9     DB_Inspectors.dbf        shared
        10    DB_PullDowns2.DBF        inspector

    Each table is checked record by record (a memo or blob whose stored data
    cannot be read is damaged; the question decides whether it is cleared),
    optionally has its rich-text comments written afresh (only RTF read
    without loss; every other memo keeps its bytes and gets a log line), is
    flushed once, then packed, reindexed and verified.  The prepared
    comments get their codes in the copy the pack writes.  A table that
    keeps a damaged field is not packed (a pack cannot copy it), only
    reindexed and verified.

    The job does not touch the program's data module: the caller closes its
    tables first (another open handle would make the exclusive opens fail)
    and reopens them afterwards.  run() is meant for a worker thread and
    creates every table object there; the question is a function the
    caller supplies, called on the worker thread, that returns the answer
    (PackAndRepairJob puts it to the user on the GUI thread).  Progress and
    log lines leave as signals.  requestAbort() may be called from any
    thread; it is seen before each table, between records and between
    renumbered comments.  run() throws nothing: a failing table ends the
    run with Failed and errorText() names the table and the reason.
*/
class PackAndRepair : public QObject
{
    Q_OBJECT

public:
    enum Result {
        Completed,
        Aborted,
        Failed,
    };
    enum Answer {
        RepairField,
        KeepField,
        AbortRun,
    };
    enum CommentRebuild {
        KeepComments,
        RebuildComments,
    };
    enum ImageTidying {
        KeepReportImages,
        DeleteUnusedReportImages,
    };
    // The font rebuilt comments get: name, size in points, style 1 italic,
    // 2 bold, 3 bold italic, anything else regular.
    struct CommentFont
    {
        QString family = QStringLiteral("Courier New");
        int pointSize = 10;
        int style = 0;
    };
    using Question = std::function<Answer(const QString &text)>;

    // The bar counts records; when a table cannot be counted it counts
    // tables instead, on a bar of this maximum.
    static constexpr int PerTableMaximum = 11;

    explicit PackAndRepair(const Folders &folders, QObject *parent = nullptr);
    ~PackAndRepair() override;

    void setCommentRebuild(CommentRebuild rebuild) { m_rebuild = rebuild; }
    void setImageTidying(ImageTidying tidying) { m_tidying = tidying; }
    void setCommentFont(const CommentFont &font) { m_font = font; }
    // Without a question every damaged field is kept.
    void setQuestion(const Question &question) { m_question = question; }

    // The ten file names, in the order they are processed.
    static QStringList tableNames();

    Result run();
    void requestAbort() { m_abort = true; }
    bool isAbortRequested() const { return m_abort; }

    QString errorText() const { return m_errorText; }
    QStringList log() const { return m_log; }

    // The question asked about a damaged field.
    static QString damagedFieldQuestion(const QString &description);

    // Deletes every *.jpg and *.bmp file of `folder` that none of the
    // references names (file names compared without regard to case) and
    // whose name does not begin with "WDI_".  Returns the files deleted.
    static QStringList TidyReportImages(const QString &folder, const QStringList &references);
    // The stored picture references of the rich-text memos of the current
    // record ("%irPath%\a.jpg"); unreadable memos are passed over.
    static QStringList pictureReferences(XbTable &table);

Q_SIGNALS:
    void progressMaximumChanged(int maximum);
    void progressChanged(int position);
    void statusChanged(const QString &text);
    void recordCountTextChanged(const QString &text);
    void logged(const QString &line);

private:
    struct Step
    {
        QString name;
        QString folder;
    };
    QList<Step> steps() const;
    void addLog(const QString &line);
    int countRecords();
    void processTable(const Step &step);
    void checkTable(XbTable &table, const Step &step);
    void checkRecord(XbTable &table, const Step &step);
    QString describe(XbTable &table, const Step &step, int field) const;
    bool rebuildComment(XbTable &table, int field, const QByteArray &stored);
    enum PackKind {
        PackOnly,
        PackRenumbered,
        NoPack,
    };
    std::function<void(XbPackedRecord &)> renumbering(XbTable &table);
    void packTable(XbTable &table, const Step &step, PackKind kind);
    void advance();

    Folders m_folders;
    CommentRebuild m_rebuild = KeepComments;
    ImageTidying m_tidying = KeepReportImages;
    CommentFont m_font;
    Question m_question;
    std::atomic<bool> m_abort {false};
    bool m_perTable = false;
    int m_keptDamaged = 0; // in the current table
    int m_position = 0;
    QString m_errorText;
    QStringList m_log;
};
