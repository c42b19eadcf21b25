#pragma once

#include "CorvaneError.h"
#include "XbTable.h"

/*
    One change of one record, as a scope: the constructor appends a record
    or starts editing the current one, commit() posts it, and leaving the
    scope without commit() (an exception on the way) cancels the change, so
    no error leaves a table in the Edit or Insert state.  When post() throws,
    the change is cancelled too.
*/
class XbRecordEdit
{
public:
    enum Kind {
        NewRecord,
        CurrentRecord,
    };

    XbRecordEdit(XbTable &table, Kind kind)
        : m_table(table)
    {
        if (kind == NewRecord)
            table.append();
        else
            table.edit();
    }
    ~XbRecordEdit()
    {
        if (m_committed)
            return;
        try {
            m_table.cancel();
        } catch (const CorvaneError &) {
            // The table is left in Browse state whatever cancel() met.
        }
    }

    void commit()
    {
        m_table.post();
        m_committed = true;
    }

private:
    XbTable &m_table;
    bool m_committed = false;
    Q_DISABLE_COPY(XbRecordEdit)
};
