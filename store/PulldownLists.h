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
    // Adds the item to the list and appends it to the table.  A failure
    // of the table leaves the item in memory until the next load (the
    // value typed into a page stays offered) and returns false with the
    // engine's text in `error`; an empty text adds nothing.
    bool add(TMData &data, const QString &code, const QString &text, QString *error = nullptr);
    // The in-memory list alone, for a window that writes the table itself.
    void append(const QString &code, const QString &text);
    // Drops one entry equal to `text`; false when there was none.
    bool remove(const QString &code, const QString &text);

private:
    QHash<QString, QStringList> m_lists;
};
