#pragma once

// Not API: the inside of XbTable, shared by XbTable.cpp (opening, index
// upkeep, walking, changing records, field values) and XbTableFile.cpp
// (the whole-table operations: create, copy structure, zap, reindex, pack,
// restructure, verify).

#include "CorvaneError.h"
#include "XbCdx.h"
#include "XbDbf.h"
#include "XbExpr.h"
#include "XbFile.h"
#include "XbLocking.h"
#include "XbMemo.h"
#include "XbTable.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace XbTableInternal {

// Records read in one piece by bulk work (rebuilds, pack).
constexpr int ChunkRecords = 512;

QString stripExtension(const QString &name);
// The companion file (memo, index) of a data file: the one on disk whatever
// the case of its name, else the data file's name with the extension in
// lower case.
QString sibling(XbFileSystem *fs, const QString &dataPath, const QString &lowerExtension);
// The same, renamed to the lower-case form when mayRename (an exclusive
// open) and the rename succeeds.
QString canonicalSibling(XbFileSystem *fs, const QString &dataPath, const QString &lowerExtension,
                         bool mayRename);
CorvaneError usage(const QString &file, const QString &message);
// A field definition as the header stores it: name and type upper-cased,
// the fixed lengths of D, L, M, I, B, Y and T.
XbFieldDef normalized(XbFieldDef f, bool vfp);
// The expression a tag is stored with: wrapped in UPPER() when the tag is
// case-insensitive and the expression gives text.
QString storedExpression(const XbTagDef &def, const QList<XbDbf::Field> &fields);
// What a bulk build needs of a new tag; its compiled expression goes to
// `expression`.  Throws for a bad expression.
XbCdx::TagBuild tagBuildFor(const XbTagDef &def, const QList<XbDbf::Field> &fields, XbExpression *expression);

} // namespace XbTableInternal

struct XbTable::Private
{
    XbFileSystem *fs = nullptr;
    QString folder;
    QString name;
    bool exclusive = false;
    FlushPolicy policy = FlushEveryWrite;
    IndexCheck indexCheck = RebuildStaleIndex;

    std::unique_ptr<XbFile> dbfFile;
    std::unique_ptr<XbFile> memoFile;
    std::unique_ptr<XbFile> cdxFile;
    XbDbf dbf;
    XbMemo memo;
    std::unique_ptr<XbCdx> cdx;
    std::vector<XbExpression> exprs;
    QStringList exprErrors;
    XbLocking::TableScheme scheme;

    State state = ClosedState;
    int tag = -1;
    // The current record's bytes.  A walk that needs nothing of the record
    // to decide (deleted records shown) positions without reading it; the
    // bytes are read at their first use (recordPending).
    mutable QByteArray record;
    mutable bool recordPending = false;
    QByteArray original;
    quint32 recno = 0;
    bool eof = true;
    bool bof = true;
    XbCdx::Cursor cursor;
    bool showDeleted = false;
    bool ranged = false;
    QByteArray low, high;
    quint32 lockedRecord = 0;
    bool unflushed = false;

    QString dataPath() const
    {
        QString file = name;
        if (QFileInfo(file).suffix().isEmpty())
            file += QLatin1String(".dbf");
        if (folder.isEmpty())
            return file;
        return QDir(folder).filePath(file);
    }
    QString fileName() const { return dbfFile ? dbfFile->fileName() : dataPath(); }
    bool shared() const { return !exclusive; }
    bool durable() const { return policy == FlushEveryWrite; }

    // 1. opening
    void recoverPack();
    void openFiles();
    void cutUncountedRecords();
    void compileTags();
    void closeFiles();

    // 2. index upkeep
    void lockIndex(XbFile::LockMode mode);
    void unlockIndex();
    void checkIndex();
    void rebuildIndex(const QList<XbTagDef> &extra = {});
    void beginIndexWrite();
    void endIndexWrite();
    void requireMaintainable() const;

    // 3. walking
    QByteArray readRecord(quint32 n);
    quint32 freshCount();
    bool visible(const QByteArray &rec) const { return showDeleted || rec.at(0) != '*'; }
    bool inRange(const QByteArray &key) const;
    bool ascending() const { return !cdx->tags().at(tag).descending; }
    XbCdx::Cursor logicalFirst();
    XbCdx::Cursor logicalLast();
    XbCdx::Cursor step(const XbCdx::Cursor &c, bool forward);
    bool settle(XbCdx::Cursor c, bool forward);
    bool settleNatural(qint64 from, bool forward);
    void positionAt(quint32 n, const QByteArray &rec);
    void positionAtUnread(quint32 n);
    void loadPending() const;
    void emptyPosition();
    QStringList verifyOnce(int limit);
    // What changes when another program writes the table.
    struct WriteMark
    {
        quint32 count = 0;
        qint64 dataSize = 0;
        qint64 indexSize = 0;
        bool operator==(const WriteMark &) const = default;
    };
    WriteMark writeMark();

    // 4. changes
    void requireOpen() const;
    void requireBrowse(const char *what) const;
    void requireEditing() const;
    void lockRecord(quint32 n);
    void unlockRecord();
    void flushFiles();
    const XbDbf::Field &fieldAt(int i) const;
    quint32 writeMemoData(const QByteArray &data, quint32 type);
};

namespace XbTableInternal {

// A shared table's index is read under the index lock, after dropping the
// pages another program may have changed; an exclusive table needs neither.
class IndexReadLock
{
public:
    explicit IndexReadLock(XbTable::Private *d)
        : m_d(d->shared() ? d : nullptr)
    {
        if (!m_d)
            return;
        m_d->lockIndex(XbFile::SharedLock);
        try {
            m_d->cdx->refreshIfChanged();
        } catch (...) {
            m_d->unlockIndex();
            throw;
        }
    }
    ~IndexReadLock()
    {
        if (m_d)
            m_d->unlockIndex();
    }

private:
    XbTable::Private *m_d;
    Q_DISABLE_COPY(IndexReadLock)
};

} // namespace XbTableInternal
