#pragma once

#include <QAbstractTableModel>
#include <QDate>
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
    the property city, in that order of precedence.  Rows are read once per
    lookup or ordering, so the list shows what the table held then.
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

    const Row &row(int index) const { return m_rows.at(size_t(index)); }
    int rowOf(const QString &reportNumber) const;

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
    bool findReport(const QString &reportNumber);

    TMData *m_data;
    QString m_tag = QStringLiteral("ReportNo");
    Lookup m_lookup;
    std::vector<Row> m_rows;
};
