#pragma once

#include "XbTypes.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

#include <functional>

class QIODevice;
class XbFileSystem;
class XbPackedRecord;

/*
    One xBase table: a .dbf data file with its .cdx compound index and its
    .fpt memo file, read and written the way FoxPro-compatible engines do, so
    other programs can share the files while we have them open.

    A table object is a cursor: set the folder, the table name and the open
    mode, open(), choose an index tag, walk, look up, edit and post.  It
    lives on one thread.  Every failure of the files (missing, damaged,
    locked by another program, full disk) is thrown as CorvaneError naming
    the file and what is wrong; a damaged index is rebuilt from the data
    instead.

    States:

        Closed --open()--> Browse --edit()--> Edit ----post()/cancel()--> Browse
                             |  \--append()--> Insert --post()/cancel()--> Browse
                             +--close()--> Closed

    Sharing: opened shared, the table takes the FoxPro-compatible locks (see
    XbLocking.h) around each change, so two programs can append at the same
    time and a reader never sees half a record.  Opened exclusively, open()
    fails while any other program has the table open.

    Durability: with FlushEveryWrite (the default) post(), deleteRecord() and
    recall() return only after the record and its index entries are on the
    disk.  A process killed at any moment leaves a table that opens and holds
    every record whose post() returned; an index left half-changed is found
    on the next open and rebuilt.
*/
class XbTable
{
public:
    enum State {
        ClosedState,
        BrowseState,
        EditState,
        InsertState,
    };
    enum TrimMode {
        KeepTrailingBlanks,
        TrimTrailingBlanks,
    };
    // The header a new table gets.  AutomaticFormat writes what a
    // FoxPro-compatible engine writes for the field types: Visual FoxPro
    // (0x30) for I, B, Y and T fields, FoxPro 2.x (0xF5) with memo fields,
    // else dBase III (0x03).
    enum Format {
        AutomaticFormat,
        DBaseFormat,
        FoxProFormat,
        VisualFoxProFormat,
    };
    enum FlushPolicy {
        FlushEveryWrite,
        FlushOnRequest,
    };
    enum IndexCheck {
        RebuildStaleIndex,
        KeepIndexAsFound,
    };

    // fileSystem: the I/O adapter; nullptr means the operating system's.
    explicit XbTable(XbFileSystem *fileSystem = nullptr);
    ~XbTable();

    // --- which table, taking effect at the next open() -------------------
    void setFolder(const QString &folder);
    QString folder() const;
    // With or without the ".dbf" extension.
    void setTableName(const QString &name);
    QString tableName() const;
    void setExclusive(bool exclusive);
    bool isExclusive() const;
    QString filePath() const;

    void setFlushPolicy(FlushPolicy policy);
    FlushPolicy flushPolicy() const;
    // What open() does with an index that does not match the data (left
    // half-changed, or with a key count other than the record count).
    // KeepIndexAsFound is for checking tools that report instead.
    void setIndexCheck(IndexCheck check);

    // --- open and close ----------------------------------------------------
    // Gives a data file left with the ".pck" extension by an interrupted
    // pack its name back, then opens.  Throws CorvaneError: NotFoundError,
    // LockError (another program holds the table; exclusive asked), FormatError.
    void open();
    // Cancels a pending edit and closes; never throws.
    void close();
    bool isOpen() const;
    State state() const;

    // --- structure ---------------------------------------------------------
    int fieldCount() const;
    // -1 when absent.  Names match without regard to case.
    int fieldIndex(const QString &name) const;
    // Throws NotFoundError naming the field when absent.
    int field(const QString &name) const;
    XbFieldDef fieldDef(int field) const;
    QList<XbFieldDef> fieldDefs() const;
    quint8 versionByte() const;

    // --- index tags --------------------------------------------------------
    // Tag names in the order the index file keeps them.
    QStringList tags() const;
    QList<XbTagDef> tagDefs() const;
    // Empty name: natural (record number) order.  Throws NotFoundError.
    void setIndexTag(const QString &name);
    QString indexTag() const;
    // Adds a tag and builds it; exclusive tables only.
    void addTag(const XbTagDef &tag);

    // --- walking -----------------------------------------------------------
    void first();
    void next();
    void prior();
    void last();
    bool isEof() const;
    bool isBof() const;
    // Moves to a record by number (deleted or not); false when there is none.
    bool goTo(quint32 recno);
    // Deleted records are hidden from walks and look-ups unless shown.
    void setShowDeleted(bool show);
    bool showsDeleted() const;

    // True and positioned on the first record of the current tag whose key
    // begins with the value(s); false leaves the position unchanged.  With
    // two values (a tag on two joined fields) the first is padded to its
    // field's width.
    bool findKey(const QVariant &value);
    bool findKey(const QVariantList &values);
    // Whether a key is in a tag, records marked for deletion included.
    bool keyInIndex(const QString &tag, const QString &key);
    // Restricts walks on the current tag to keys from low to high (each a
    // prefix).  setIndexTag() cancels the range.
    void setRange(const QVariantList &low, const QVariantList &high);
    void cancelRange();

    // The stored key of the current record in the current tag (empty in
    // natural order), and how to read it.
    enum KeyKind {
        CharacterKey,
        NumericKey,
        IntegerKey, // numeric, whole numbers by the field's kind
        DateKey,
        LogicalKey,
    };
    QByteArray currentKey() const;
    KeyKind keyKind(const QString &tag) const;
    static double numericKeyValue(const QByteArray &key);

    quint32 recordNumber() const;
    // Records in the file, deleted ones included.
    quint32 recordCount() const;
    bool isDeleted() const;

    // --- changing ----------------------------------------------------------
    void append();
    // Locks the current record (shared tables) and rereads it.
    void edit();
    void post();
    void cancel();
    // Marks the current record deleted (hidden until pack) / not deleted.
    void deleteRecord();
    void recall();

    // --- field values ----------------------------------------------------------
    // C fields and memo text, Windows-1252.
    QString text(int field, TrimMode trim = KeepTrailingBlanks) const;
    QString text(const QString &name, TrimMode trim = KeepTrailingBlanks) const;
    // The stored bytes of a field (for M the memo's bytes).
    QByteArray bytes(int field) const;
    qint64 integer(int field) const;
    double number(int field) const;
    QDate date(int field) const;
    QDateTime dateTime(int field) const;
    bool logical(int field) const;
    // QString (C), qint64 (I, N without decimals), double, QDate, QDateTime,
    // bool, QByteArray (M); a null QVariant for an empty date or logical.
    QVariant value(int field) const;
    QVariant value(const QString &name) const;
    bool isNull(int field) const;
    int definedSize(int field) const;

    qint64 memoLength(int field) const;
    QByteArray memo(int field) const;
    // Copies a memo of any size to a device in chunks.
    void readMemo(int field, QIODevice *out) const;

    // Setters work in the Edit and Insert states.  A value too long for a C
    // field is cut to its size; a number that does not fit throws UsageError.
    void setText(int field, const QString &text);
    void setText(const QString &name, const QString &text);
    void setBytes(int field, const QByteArray &bytes);
    void setInteger(int field, qint64 value);
    void setNumber(int field, double value);
    void setDate(int field, const QDate &value);
    void setDateTime(int field, const QDateTime &value);
    void setLogical(int field, bool value);
    void setValue(int field, const QVariant &value);
    void setValue(const QString &name, const QVariant &value);
    void clear(int field);
    // FoxPro marks each memo as text or binary (picture) data.
    enum MemoKind {
        TextMemo,
        BinaryMemo,
    };
    void setMemo(int field, const QByteArray &data, MemoKind kind = TextMemo);
    MemoKind memoKind(int field) const;
    // Streams length bytes from a device into a memo.
    void writeMemo(int field, QIODevice *in, qint64 length);

    // --- whole-table operations -------------------------------------------------
    // Creates an empty table of the same structure (no index) at path.
    void copyStructure(const QString &path) const;
    // Removes every record; exclusive tables only.
    void zap();
    // Removes deleted records and unused memo space through new files that
    // are renamed into place; exclusive tables only.  eachRecord, when
    // given, sees every record the pack keeps, in physical order, before it
    // is written to the new file, and may change it there: its changes land
    // in the same swap as the pack, so a kill leaves either the old table or
    // the new one with all of them.  Whatever it throws ends the pack with
    // the old files as they were and is thrown on.
    using PackRecordHook = std::function<void(XbPackedRecord &record)>;
    void pack(const PackRecordHook &eachRecord = {});
    // Rebuilds every tag from the data.
    void reindex();
    // Writes the table's buffers to the disk.
    void flush();
    // Checks the header, every record's memo reference and every tag against
    // the data, reading one state of index and records (under the index
    // lock of a shared table).  Another program writing a shared table can
    // make data and index disagree for a moment; a finding is reported as
    // damage only when it stays while the table does not change, and
    // TableBeingWritten says that the table kept changing through every
    // look (about half a second), so nothing could be judged.  Never
    // changes the files.  problems gets at most limit entries.
    enum VerifyResult {
        TableSound,
        TableDamaged,
        TableBeingWritten,
    };
    VerifyResult check(QStringList *problems, int limit = 100);
    // The problems check() finds, empty when sound; a table being written
    // throughout gives one entry that says so.
    QStringList verify(int limit = 100);

    // Adds fields to the closed table named by folder and name, keeping every
    // record's values and the tags.  Entries are "name,type,width[,decimals]"
    // separated by ";" (type c/character, n/numeric, d/date, l/logical,
    // m/memo, i/integer, b/double, y/currency, t/datetime).
    void restructure(const QString &addedFields);
    void restructure(const QList<XbFieldDef> &addedFields);
    static QList<XbFieldDef> parseFieldList(const QString &text);

    // Creates a new empty table (and its memo and index files).  Throws
    // UsageError for a bad definition, IoError when the files cannot be made.
    static void create(const QString &path, const QList<XbFieldDef> &fields, const QList<XbTagDef> &tags = {},
                       Format format = AutomaticFormat, XbFileSystem *fileSystem = nullptr);
    // The same with a version byte taken from another table.
    static void createWithVersion(const QString &path, quint8 version, const QList<XbFieldDef> &fields,
                                  const QList<XbTagDef> &tags, XbFileSystem *fileSystem = nullptr);

    struct Private;

private:
    Q_DISABLE_COPY(XbTable)
    std::unique_ptr<Private> d;
};

/*
    One record on its way into the new file of a pack (see XbTable::pack):
    its number there and its character fields.  Valid only inside the
    hook.
*/
class XbPackedRecord
{
public:
    // Counted from 1 in the packed table.
    quint32 number() const { return m_number; }
    QString text(int field) const;
    // C fields only (UsageError otherwise); cut or blank-padded to the width.
    void setText(int field, const QString &text);

private:
    friend struct XbPackedRecordAccess;
    XbPackedRecord() = default;
    const void *m_fields = nullptr; // the new file's field list
    char *m_record = nullptr;
    quint32 m_number = 0;
    QString m_fileName;
    Q_DISABLE_COPY(XbPackedRecord)
};
