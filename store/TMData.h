#pragma once

#include "Folders.h"
#include "PreparedFolders.h"
#include "XbTable.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

/*
    The data module: one table object for every table of the program, and
    the table operations many windows share.

    The objects live for the whole run; opening, closing and repointing them
    is all that changes.  Each object has the index tag it starts with, set
    whenever OpenTable() opens it.

        object                     table                       folder
        DSet_PropDB                DB_PIReports                inspector
        DSet_PropDBWork            DBWork_PIReports            work (exclusive)
        DSet_WDI                   DB_WDIReports               inspector
        DSet_WDIWork               DBWork_WDIReports           work (exclusive)
        DSet_PrepFolders           DB_PreparedFolders          inspector
        DSet_PrepComments          DB_PreparedComments         inspector
        DSet_MPrepFolders/Comments the same two, second cursors
        DSet_InspServices          DB_InspectionServices       inspector
        DSet_ServiceHistory        DB_ServiceHistory           inspector
        DSet_Realtors, DSet_Agents DB_Realtors, DB_Agents      inspector
        DSet_PullDowns             DB_PullDowns2               inspector
        DSet_Inspectors            DB_Inspectors               shared
        DSet_Profiles              DB_Profiles                 shared
        DSet_ReportSections/Headings  per layout               templates
        DSet_X...                  a foreign set (export or backup)
        DSet_Temp                  scratch: any table, briefly

    Every posted or deleted record is on the disk when the call returns,
    except while flushing is suppressed (pack and repair rewrite whole
    tables and flush at the end).  Errors of the engine are thrown as
    CorvaneError; the operations below say which ones they swallow.
    GUI thread only.
*/
class RichDocument;

class TMData
{
public:
    TMData();
    ~TMData();

    XbTable DSet_PropDB;
    XbTable DSet_PropDBWork;
    XbTable DSet_WDI;
    XbTable DSet_WDIWork;
    XbTable DSet_PrepFolders;
    XbTable DSet_PrepComments;
    XbTable DSet_MPrepFolders;
    XbTable DSet_MPrepComments;
    XbTable DSet_InspServices;
    XbTable DSet_ServiceHistory;
    XbTable DSet_Realtors;
    XbTable DSet_Agents;
    XbTable DSet_PullDowns;
    XbTable DSet_Inspectors;
    XbTable DSet_Profiles;
    XbTable DSet_ReportSections;
    XbTable DSet_ReportHeadings;
    XbTable DSet_XPropDB;
    XbTable DSet_XWDI;
    XbTable DSet_XInspServices;
    XbTable DSet_XServiceHistory;
    XbTable DSet_XRealtors;
    XbTable DSet_XAgents;
    XbTable DSet_Temp;

    const Folders &folders() const { return m_folders; }
    void setFolders(const Folders &folders) { m_folders = folders; }

    // Sets the folder of every table object from the current folders.
    void PointTablesAtInspector();

    // Whether other programs may use a table while it is open.
    enum OpenMode {
        SharedOpen,
        ExclusiveOpen,
    };
    // Opens one table; a shared open first rebuilds the indexes whenever no
    // other program holds the table.  A data file left as ".pck" by an
    // interrupted pack gets its name back.
    void OpenTable(XbTable &table, OpenMode mode);
    // Opens the report tables and prepares the working tables.
    void OpenAllTables(OpenMode mode);
    void CloseAllTables();

    enum ForeignSetKind {
        ExportSet, // DBX_ tables of an export archive
        FullDatabase, // DB_ tables of a backup
    };
    // Opens the six foreign-set objects on another folder's tables; a
    // missing WDI table is ignored (older sets have none).
    void OpenForeignSet(const QString &folder, ForeignSetKind kind, OpenMode mode);
    void CloseForeignSet();

    // Adds the fields newer versions keep about inspectors to an older table.
    void UpgradeInspectorsTable();
    // Converts an old DB_PullDowns table into DB_PullDowns2 once.
    void ConvertOldPulldowns();

    // How the working tables are prepared when the tables are opened; the
    // report session installs its own (with the recovery of unsaved work).
    // The default creates them empty from the stored tables' structure.
    using WorkTablePreparation = std::function<void(TMData &data, XbTable &stored, XbTable &work)>;
    void setWorkTablePreparation(WorkTablePreparation preparation);
    static void createEmptyWorkTable(TMData &data, XbTable &stored, XbTable &work);

    // Appends to `target` a copy of the source's current record, field by
    // field in field order, with field 0 set to `number` unless it is empty.
    static void CopyRecordInto(XbTable &source, XbTable &target, const QString &number);

    // Adds 1 to the counter and formats it zero-padded to `width`; a value
    // too wide for the field starts again from 0.
    static QString NextCode(qint64 &counter, int width);
    // The first free code of a table after its highest one, skipping codes
    // held by records marked for deletion.  The previous tag is restored.
    static QString NextFreeCode(XbTable &table, const QString &codeField, const QString &codeTag);
    QString NextInspectorCode();
    QString NextPreparedFolderCode();
    QString NextPreparedCommentCode();
    QString NextRealtorCode();
    QString NextAgentCode();
    QString NextServiceCode();

    static void AddInspectionService(XbTable &services, const QString &description, bool taxable,
                                     QString *code, double cost);
    static QString MapRealtorCode(const QString &code, XbTable &source, XbTable &target);
    static QString MapAgentCode(const QString &code, XbTable &source, XbTable &target);
    static QString MapServiceCode(const QString &code, XbTable &sourceServices, XbTable &targetServices);
    static void CopyServiceHistory(const QString &reportNumber, XbTable &sourceHistory,
                                   XbTable &sourceServices, XbTable &targetServices, XbTable &targetHistory);

    // The RTF of a memo field; false when the field is not a memo.
    static bool LoadRichText(QByteArray *rtf, XbTable &table, const QString &field);
    // Stores RTF in a memo field; an empty document clears the memo.  False
    // when the field is not a memo.  The table must be in Edit or Insert.
    static bool SaveRichText(const QByteArray &rtf, XbTable &table, const QString &field);
    // The same for a document.  Loading reads RTF, or plain text where an
    // old memo holds no RTF; saving an empty document clears the memo and
    // the document counts as unmodified afterwards.
    static bool LoadRichText(RichDocument *document, XbTable &table, const QString &field);
    static bool SaveRichText(RichDocument *document, XbTable &table, const QString &field);

    // Appends an item at the end of a pulldown list.  False when nothing
    // was written: an empty (blank) text adds nothing, and an error of the
    // engine cancels the record begun and puts its text into `error`.
    // Callers that keep a typed value anyway may ignore the result.
    bool AddPulldownItem(const QString &listCode, const QString &text, QString *error = nullptr);

    struct RealtorDetails
    {
        bool loaded = false;
        QString name, address1, address2, city, state, zipCode, phone, fax;
    };
    struct AgentDetails
    {
        bool loaded = false;
        QString name, phone, cellular, fax, pager, email;
    };
    // Fill a cache entry once from the realtor or agent with that code.
    void LoadRealtorDetails(RealtorDetails &entry, const QString &code);
    void LoadAgentDetails(AgentDetails &entry, const QString &code);

    // The defined size of ReportNo, read whenever the tables are opened.
    int ReportNumberWidth() const { return m_reportNumberWidth; }
    int preparedCodeWidth() const { return m_preparedCodeWidth; }
    int preparedNodeIndexWidth() const { return m_preparedNodeIndexWidth; }
    // The folders of the four custom report pages, found or made when the
    // tables were opened.
    const PreparedFolders::CustomFolderCodes &customFolderCodes() const { return m_customFolders; }

    // Pack and repair rewrites whole tables and flushes once at the end.
    void setFlushSuppressed(bool suppressed);
    bool isFlushSuppressed() const { return m_flushSuppressed; }

    // Every table object, for operations on all of them.
    QList<XbTable *> allTables();

    // Positions a table keyed by report number (the report, WDI or work
    // table) on the live record of a number in any form, on its REPORTNO
    // tag; false when there is none.
    bool FindReport(XbTable &table, const QString &number);

    // Gives a table its tag back (dropping a range, cancelling an edit)
    // however the scope is left.
    class TagGuard
    {
    public:
        explicit TagGuard(XbTable &table);
        ~TagGuard();

    private:
        XbTable &m_table;
        QString m_tag;
        Q_DISABLE_COPY(TagGuard)
    };

    // Opens a table shared for the length of a scope when it was closed.
    class OpenGuard
    {
    public:
        OpenGuard(TMData &data, XbTable &table);
        ~OpenGuard();

    private:
        XbTable &m_table;
        bool m_wasOpen;
        Q_DISABLE_COPY(OpenGuard)
    };

private:
    void setDefaultTag(XbTable &table, const QString &tag);
    void applyDefaultTag(XbTable &table);
    static QString mapNamedCode(const QString &code, XbTable &source, XbTable &target,
                                const QString &codeField, const QString &codeTag, const QString &nameField,
                                const QString &nameTag);

    Folders m_folders;
    WorkTablePreparation m_prepareWork;
    QHash<XbTable *, QString> m_defaultTags;
    int m_reportNumberWidth = 15;
    int m_preparedCodeWidth = 5;
    int m_preparedNodeIndexWidth = 4;
    PreparedFolders::CustomFolderCodes m_customFolders;
    bool m_flushSuppressed = false;
    Q_DISABLE_COPY(TMData)
};
