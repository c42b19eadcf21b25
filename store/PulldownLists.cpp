/*
 * Keeps the pulldown lists in a hash keyed by list code. load refills it from the pulldown table
 * in PI order, and add, append and remove change it in place. items never fails: it returns a
 * shared empty list for an unknown code.
 */
#include "PulldownLists.h"

#include "TMData.h"

const QStringList &PulldownLists::codes()
{
    static const QStringList list =
        QStringLiteral("0010 0020 0030 0040 0050 0060 0070 0080 0090 0100 0110 0120 0130 0140 0150 0155 0160 "
                       "0170 0180 0190 0200 0210 0220")
            .split(u' ');
    return list;
}

void PulldownLists::load(TMData &data)
{
    XbTable &table = data.DSet_PullDowns;
    const bool wasOpen = table.isOpen();
    if (!wasOpen)
        data.OpenTable(table, TMData::SharedOpen);
    // Filled locally and moved into m_lists only after the scan ends, which is how a thrown error
    // leaves the previous lists in place.
    QHash<QString, QStringList> lists;
    try {
        table.setIndexTag(QStringLiteral("PI"));
        const int parent = table.field(QStringLiteral("Parent"));
        const int desc = table.field(QStringLiteral("Desc"));
        for (table.first(); !table.isEof(); table.next()) {
            const QString code = table.text(parent).trimmed();
            // Skips rows under other parents, such as the defining records under "0000".
            if (!codes().contains(code))
                continue;
            const QString item = table.text(desc).trimmed();
            if (!item.isEmpty())
                lists[code].append(item);
        }
    } catch (...) {
        // Closed only if this call opened it.
        if (!wasOpen)
            table.close();
        throw;
    }
    if (!wasOpen)
        table.close();
    m_lists = std::move(lists);
}

const QStringList &PulldownLists::items(const QString &code) const
{
    static const QStringList none;
    const auto it = m_lists.constFind(code);
    return it == m_lists.constEnd() ? none : *it;
}

bool PulldownLists::containsIgnoringCase(const QString &code, const QString &text) const
{
    return items(code).contains(text.trimmed(), Qt::CaseInsensitive);
}

bool PulldownLists::add(TMData &data, const QString &code, const QString &text, QString *error)
{
    if (text.trimmed().isEmpty()) {
        if (error)
            error->clear();
        return false;
    }
    m_lists[code].append(text);
    return data.AddPulldownItem(code, text, error);
}

void PulldownLists::append(const QString &code, const QString &text)
{
    m_lists[code].append(text);
}

bool PulldownLists::remove(const QString &code, const QString &text)
{
    const auto it = m_lists.find(code);
    // removeOne drops the first equal entry only, compared case-sensitively; an unknown code
    // returns false.
    return it != m_lists.end() && it->removeOne(text);
}
