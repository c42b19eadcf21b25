#pragma once

#include <QString>

class XbTable;

/*
    Appends the records of a JSON dump (the format dumpTable() writes) to an
    open table.  Fields are matched by name; every field of the dump must
    exist in the table with the same type, or nothing is written.  Each
    record is its own post, so another program sharing the table sees whole
    records only; a record of the dump marked deleted is deleted after it is
    posted.

    Throws CorvaneError naming the dump file, and for a record that could
    not be stored its position in the dump and the reason.  The records
    before it stay in the table.  Returns the number of records appended.
*/
int loadTable(XbTable &table, const QString &jsonPath);
