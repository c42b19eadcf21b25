#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class XbTable;

/*
    The pulldown lists a new database starts with, read from a text file
    kept with the sources (store/tools/Pulldowns.txt, compiled into the
    program):

        # comment
        [0000] Pulldown Lists       the record above the lists
        [0010] Cities               a list: its code and its name
        [0020] Cooling Energy Sources
        Electric                    the list's first items, one a line
        ...

    The 24 bracketed entries are "0000" and then the 23 list codes in their
    fixed order (PulldownLists::codes()); names and items are at most 50
    characters, the width of the Desc field.  The names are also the ones
    shown for a pulldown table that has no defining records.
*/
struct PulldownStarter
{
    // The 24 defining names: [0] above the lists, [k] the name of the k-th
    // list (k = 1 ... 23).
    QStringList names;
    // The first items of each list code, in file order.
    QHash<QString, QStringList> items;

    // Throws CorvaneError (FormatError) naming the file and the line.
    static PulldownStarter parse(const QByteArray &text, const QString &fileName);
    // Reads and parses a file (":/store/Pulldowns.txt" is the one compiled
    // in).  Throws CorvaneError.
    static PulldownStarter read(const QString &fileName);
    // The file compiled into the program, read once; empty (and a warning
    // logged) if it cannot be read, which only a faulty build gives.
    static const PulldownStarter &builtIn();
    static inline const QString BuiltInFile = QStringLiteral(":/store/Pulldowns.txt");

    // The names of the 23 lists, in the order of PulldownLists::codes().
    QStringList listNames() const { return names.mid(1); }

    // Appends the defining records (Parent "0000", Index "0000" ... "0023")
    // and then each list's items (Index "0000" upwards) to an open, empty
    // pulldown table.  Throws CorvaneError.
    void write(XbTable &table) const;
};
