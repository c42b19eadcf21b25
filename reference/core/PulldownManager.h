#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class PulldownLists;
class TMData;

/*
    What the Pulldown Items Manager does, without its window: the names of
    the 23 pulldown lists, the items of the chosen one as the window lists
    them, and adding and deleting items in DB_PullDowns2 and in the
    in-memory lists the report pages offer.

    Names.  The defining records (Parent "0000") in the order of tag PI,
    skipping the one whose Index is "0000", name the lists in their fixed
    order (PulldownLists::codes()): the k-th names the k-th list.  Index
    "0001" always reads "Cities"; the others give their trimmed Desc, and an
    empty one leaves its list out.  A table without defining records shows
    the names of the built-in starter file (PulldownStarter).

    Items.  The trimmed, non-empty Desc of every record of the chosen list,
    sorted without regard to case.  A text the list already shows, in any
    case, is a duplicate and is not written.

    The manager opens the table (shared) for its lifetime and closes it at
    the end when it opened it.  Engine errors: open() throws CorvaneError;
    add() and remove() return false with the engine's text.  GUI thread.
*/
class PulldownManager
{
public:
    struct List
    {
        QString code; // "0010" ... "0220"
        QString name;
    };
    enum AddResult {
        ItemAdded,
        ItemEmpty, // nothing to add
        ItemDuplicate, // already listed: nothing written
        ItemNotWritten, // the table refused it: the error says why
    };

    // `lists` are the in-memory lists kept with the table; may be null.
    PulldownManager(TMData *data, PulldownLists *lists);
    ~PulldownManager();

    void open();
    void close();
    bool isOpen() const { return m_open; }

    const QList<List> &lists() const { return m_listNames; }
    // The name rule above, on the defining records' (Index, Desc) pairs in
    // tag PI order.
    static QList<List> listNames(const QList<std::pair<QString, QString>> &definingRecords);

    // Chooses the list whose items items() gives; reads them from the table.
    void select(const QString &code);
    QString selectedCode() const { return m_code; }
    QString selectedName() const;
    const QStringList &items() const { return m_items; }
    static void sortItems(QStringList *items);
    bool isListed(const QString &text) const;

    // Adds the trimmed text to the chosen list: the table first, then the
    // in-memory list and items().
    AddResult add(const QString &text, QString *error);
    // Deletes the item's record (found by tag PD) and drops the item from
    // items() and the in-memory list.  An item no longer in the table is
    // dropped all the same; false, with the engine's text, when the table
    // refused the deletion (the item then stays).
    bool remove(const QString &item, QString *error);

    // The window's texts.
    static QString duplicateMessage(const QString &text);
    static QString deleteQuestion(const QString &item, const QString &listName);

private:
    QStringList readItems(const QString &code);

    TMData *m_data;
    PulldownLists *m_lists;
    bool m_open = false;
    bool m_wasOpen = false;
    QList<List> m_listNames;
    QString m_code;
    QStringList m_items;
};
