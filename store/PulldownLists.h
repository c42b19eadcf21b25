#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class TMData;

/*
    The user's pulldown lists in memory: for each of the 23 list codes the
    trimmed, non-empty items of DB_PullDowns2 in the order of its PI index.
    Loaded at start and after maintenance; a value typed into a pulldown
    control is added here and to the table together.  Controls sort the
    items themselves.
*/
class PulldownLists
{
public:
    // "0010" (the cities) ... "0220", in their fixed order.
    static const QStringList &codes();
    static inline const QString Cities = QStringLiteral("0010");

    // Reads every list, opening the pulldown table for the time it takes
    // when it is closed.  Throws CorvaneError; the lists keep what they
    // held then.
    void load(TMData &data);
    const QStringList &items(const QString &code) const;
    bool containsIgnoringCase(const QString &code, const QString &text) const;
    // Adds the item to the list and appends it to the table (where a
    // failure leaves it in memory until the next load).
    void add(TMData &data, const QString &code, const QString &text);

private:
    QHash<QString, QStringList> m_lists;
};
