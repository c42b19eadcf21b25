#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

/*
    The text forms xBase keeps values in, written once: the data file's D
    and N fields, the keys DTOS(), STR() and UPPER() make, and the keys the
    report store looks up by.  If two of these drifted apart, a look-up
    would miss the record it was meant to find, without a word.
*/
namespace XbCodec {

// "yyyymmdd"; 8 blanks for an invalid date or one outside the years
// 1 to 9999 (an empty date field).
QByteArray dateText(const QDate &date);
// A date from "yyyymmdd" or "mm/dd/yyyy" text; invalid for anything else.
QDate dateFromText(const QString &text);

// A number with a fixed count of decimals, "-0" written as "0".  The
// caller right-aligns it in its field and decides what happens when it is
// wider.
QByteArray numberText(double value, int decimals);
// STR(value, length, decimals): right-aligned, a run of asterisks when it
// does not fit.
QByteArray strText(double value, int length, int decimals);

// Upper-cases a-z only, as FoxPro-compatible engines do in their keys.
void upperAscii(char *text, qsizetype length);
QString upperAscii(QString text);

} // namespace XbCodec
