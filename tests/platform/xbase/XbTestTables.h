#pragma once

#include "XbTable.h"

#include <QTemporaryDir>

// Tables the xBase tests share.
namespace XbTestTables {

// The fields and tags of a small report table: REPORTNO C(15), RDATE D,
// CLNAME C(30), FLAGS I, AMOUNT N(12,2), RATE B, SOLD L, NOTES M; tags
// REPORTNO (UPPER(REPORTNO)), RDATE, LASTNAME (UPPER(CLNAME)+REPORTNO),
// AMOUNT (descending).
QList<XbFieldDef> reportFields();
QList<XbTagDef> reportTags();

// Creates the report table in dir and returns its path.
QString createReports(const QTemporaryDir &dir, const QString &name = QStringLiteral("reports.dbf"));

// Copies tests/data/xbase/<name>.{dbf,cdx,fpt} into dir; returns the .dbf path.
QString copyFixture(const QTemporaryDir &dir, const QString &name);

void point(XbTable &table, const QString &path);

// Every record number in the current order.
QList<quint32> walk(XbTable &table);

} // namespace XbTestTables
