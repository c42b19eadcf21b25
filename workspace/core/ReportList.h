#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QHash>
#include <QString>

#include <vector>

class Folders;
class GlobalSettings;
class TMData;

/*
    The list of all reports of the Inspection Reports window: one row per
    report of DB_PIReports in the order of an index, narrowed by one lookup
    criterion at a time, and the changes made from the list (lock, unlock,
    delete).

    A lookup is a prefix match on the index of its criterion, upper-cased:
    the report number (in its stored, right-justified form, so a part of a
    number finds nothing), the property street, the client's last name or
    the property city, in that order of precedence.

    The model holds only the record numbers of the rows.  Each index it
    uses is walked once, its keys kept in their order; a lookup is then a
    binary search of the kept keys, so typing a name narrows the list
    without touching the files.  A row's values are read from the table
    when a view asks for them, and the last few hundred are kept.  The
    list shows the reports as they were when each index was first walked;
    a change made here (lock, delete) is shown at once.
*/
class ReportList : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        ReportNoColumn,
        DateColumn,
        LastNameColumn,
        FirstNameColumn,
        AddressNoColumn,
        AddressLine1Column,
        AddressLine2Column,
        CityColumn,
        ColumnCount,
    };

    struct Criteria
    {
        QString reportNumber; // stored form
        QString street;
        QString lastName;
        QString city;
    };

    struct Row
    {
        QString reportNumber; // stored form
        QDate date;
        QString lastName, firstName, addressNo, address1, address2, city;
        int flags = 0;
        bool locked() const;
    };

    explicit ReportList(TMData *data, QObject *parent = nullptr);

    // The index of a column's ordering, and the one a lookup uses.
    static QString orderingTag(int column);
    struct Lookup
    {
        QString tag;
        QString key; // upper case; empty: every report
    };
    static Lookup lookupFor(const Criteria &criteria);

    // Shows the reports matching the criteria, in the order of the
    // criterion's index (report numbers when there is none).
    // Throws CorvaneError when the table cannot be read.
    void showMatching(const Criteria &criteria);
    // Orders the shown reports by a column's index (the lookup stays).
    void orderBy(int column);
    QString orderingTag() const { return m_tag; }
    // Reads the rows again with the same lookup and ordering.
    void reload();

    // The values of a row, read when first asked for; an empty row when
    // the record cannot be read.
    Row row(int index) const;
    // The row of a report (stored number), -1 when not shown.
    int rowOf(const QString &reportNumber);

    // Changes to a report; each throws CorvaneError and rereads the list.
    void setLocked(const QString &reportNumber, bool locked);
    // Deletes the report's service history, WDI record, image folder (to
    // the trash) and record, each step on its own, and recommends a pack
    // and repair whatever happened.  The first failure is thrown after the
    // other steps ran.
    void deleteReport(const QString &reportNumber, const Folders &folders, GlobalSettings *global);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Key
    {
        QByteArray key;
        quint32 recno;
    };
    Row readRow(quint32 recno) const;
    // Every live record's key of a tag, in index order.
    const std::vector<Key> &keysOf(const QString &tag);
    std::pair<std::vector<Key>::const_iterator, std::vector<Key>::const_iterator>
    matching(const QString &tag, const QString &prefix);

    TMData *m_data;
    QString m_tag = QStringLiteral("ReportNo");
    Lookup m_lookup;
    std::vector<quint32> m_recnos;
    QHash<QString, std::vector<Key>> m_keys; // by lower-case tag name
    mutable QHash<quint32, Row> m_cache;
};
