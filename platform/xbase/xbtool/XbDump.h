#pragma once

#include <QByteArray>

class XbTable;

// The table as JSON: file, version byte, fields, every record (deleted ones
// included, in record order) and every tag with its order and keys.  Text
// and memo values are base64 of the stored bytes, dates "yyyymmdd", numbers
// as numbers, logicals as booleans; the layout is one-blank indentation.
QByteArray dumpTable(XbTable &table, const QString &fileName);
