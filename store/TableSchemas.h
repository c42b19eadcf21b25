#pragma once

#include "XbTypes.h"

#include <QList>
#include <QString>

/*
    The structure of every table the program creates: fields in order, with
    their widths, and the index tags with their key expressions.

    One definition serves every copy of a table (the stored tables, the
    working copies, the export sets and the empty database set installed
    with the program), because records move between those copies field by
    field in field order.  Tables made by older versions define their own
    widths; code that formats codes or pads report numbers reads the width
    from the open table, never from here.

    Widths the program's rules leave open are chosen here, once:

        report numbers    15    (the service history's key width)
        record codes       5    (InspCode, RCode, ACode, Code, DBCode ...)
        NodeIndex          4    (prepared folders and comments)
        last names        30,   first names 20, middle initials 1
        street numbers    10,   street names and address lines 40
        cities            30,   states 2, postal codes 10
        phone numbers     14    ("(999) 999-9999")
        e-mail addresses  60
        descriptions      60    (prepared folders and comments; 50 shown)
        service, realtor and agent names, pulldown items   50
        pulldown values of the system pages                30
        licence numbers   30,   payment type 20, payment information 60

    Tags whose look-ups take an upper-cased key index UPPER() of the field.
*/
struct TableSchema
{
    QString fileName; // as the program names the data file
    QList<XbFieldDef> fields;
    QList<XbTagDef> tags;
    bool hasMemo() const;
};

namespace TableSchemas {

TableSchema piReports(); // DB_PIReports.DBF
TableSchema wdiReports(); // DB_WDIReports.DBF
TableSchema serviceHistory(); // DB_ServiceHistory.dbf
TableSchema inspectionServices(); // DB_InspectionServices.dbf
TableSchema realtors(); // DB_Realtors.dbf
TableSchema agents(); // DB_Agents.dbf
TableSchema pullDowns(); // DB_PullDowns2.DBF
TableSchema preparedFolders(); // DB_PreparedFolders.DBF
TableSchema preparedComments(); // DB_PreparedComments.DBF
TableSchema inspectors(); // DB_Inspectors.dbf
TableSchema profiles(); // DB_Profiles.dbf
// The layout template tables; "%1" is the layout code.
TableSchema reportSections(const QString &layoutCode);
TableSchema reportHeadings(const QString &layoutCode);

// The tables of one inspector's database folder, in the order of the
// empty database set.
QList<TableSchema> inspectorTables();
// The tables of the shared database folder.
QList<TableSchema> sharedTables();
// The export set: DBX_PIReports.dbf, DBX_WDIReports.dbf,
// DBX_InspectionServices.dbf, DBX_ServiceHistory.dbf, DBX_Realtors.dbf and
// DBX_Agents.dbf, each with exactly the fields and tags of its DB_ namesake.
QList<TableSchema> exportTables();

// Creates the table's files (data, index, memo) at folder + fileName.
void create(const TableSchema &schema, const QString &folder);

} // namespace TableSchemas
