#pragma once

#include <QString>

/*
    The four item groups every archive operation takes, named after the
    check boxes that offer them.  A value type.
*/
struct ArchiveGroups
{
    bool reportDatabase = false;
    bool preparedComments = false;
    bool customDictionary = false;
    bool inspectors = false;

    static ArchiveGroups all() { return {true, true, true, true}; }
    bool isEmpty() const { return !reportDatabase && !preparedComments && !customDictionary && !inspectors; }

    // Four letters, one per group ("R", "P", "D", "I" or "-"), for the
    // restore journal.
    QString code() const
    {
        return QString(reportDatabase ? u'R' : u'-') + (preparedComments ? u'P' : u'-')
            + (customDictionary ? u'D' : u'-') + (inspectors ? u'I' : u'-');
    }
    static ArchiveGroups fromCode(const QString &code)
    {
        return {code.contains(u'R'), code.contains(u'P'), code.contains(u'D'), code.contains(u'I')};
    }
    bool operator==(const ArchiveGroups &) const = default;
};
