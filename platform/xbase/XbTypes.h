#pragma once

#include <QList>
#include <QString>

/*
    Plain descriptions shared by the public table class and the engine files.
*/

// One field of a table: name (at most 10 characters, stored in upper case),
// type letter, defined size in bytes and decimals.
//   C character   N numeric (text)   F float (text)   D date (YYYYMMDD)
//   L logical     M memo             I integer (4 bytes, little-endian)
//   B double (8 bytes)   Y currency (8 bytes, units of 1/10000)
//   T date-time (Julian day + milliseconds, 4 + 4 bytes)
struct XbFieldDef
{
    QString name;
    char type = 'C';
    int length = 0;
    int decimals = 0;

    // Memo, general (OLE) and blob fields keep their data in the memo file.
    bool isMemo() const { return type == 'M' || type == 'G' || type == 'W'; }
    bool operator==(const XbFieldDef &other) const = default;
};

// One index tag: name (at most 10 characters), key expression, order.
struct XbTagDef
{
    QString name;
    QString expression;
    bool descending = false;
    // FoxPro "unique": only the first record of each key is in the tag.
    bool unique = false;
    // Keys compare without regard to case: the expression is stored wrapped
    // in UPPER(), the way FoxPro-compatible engines store such tags.
    bool caseInsensitive = false;

    bool operator==(const XbTagDef &other) const = default;
};
