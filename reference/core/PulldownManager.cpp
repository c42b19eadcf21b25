/*
 * Implements PulldownManager over TMData's DSet_PullDowns table. open() records whether the table
 * was already open, opens it shared and reads the defining records once into the list names.
 * close() and the destructor undo that open only when this object made it. select() reads a list's
 * items under its own open and tag guards. add() and remove() write the table first and update
 * m_items and the optional PulldownLists only when the write succeeded.
 */
#include "PulldownManager.h"

#include "CorvaneError.h"
#include "PulldownLists.h"
#include "PulldownStarter.h"
#include "TMData.h"

#include <algorithm>

namespace {

const QString DefiningParent = QStringLiteral("0000");

} // namespace

PulldownManager::PulldownManager(TMData *data, PulldownLists *lists)
    : m_data(data)
    , m_lists(lists)
{
    Q_ASSERT(data);
}

PulldownManager::~PulldownManager()
{
    close();
}

void PulldownManager::open()
{
    // A second open() does nothing, so m_wasOpen keeps the state seen by the first call.
    if (m_open)
        return;
    XbTable &table = m_data->DSet_PullDowns;
    m_wasOpen = table.isOpen();
    m_data->OpenTable(table, TMData::SharedOpen);
    // Set before the defining records are read, so that if reading throws, the destructor's
    // close() still closes a table this object opened.
    m_open = true;
    QList<std::pair<QString, QString>> defining;
    {
        TMData::TagGuard guard(table);
        table.setIndexTag(QStringLiteral("PI"));
        // With tag PI, this range limits the walk to the records keyed "0000", the defining
        // records.
        table.setRange({DefiningParent}, {DefiningParent});
        const int index = table.field(QStringLiteral("Index"));
        const int desc = table.field(QStringLiteral("Desc"));
        for (table.first(); !table.isEof(); table.next())
            defining.append({table.text(index).trimmed(), table.text(desc).trimmed()});
    }
    m_listNames = listNames(defining);
}

void PulldownManager::close()
{
    if (!m_open)
        return;
    m_open = false;
    if (!m_wasOpen)
        m_data->DSet_PullDowns.close();
}

QList<PulldownManager::List>
PulldownManager::listNames(const QList<std::pair<QString, QString>> &definingRecords)
{
    // k counts every record not skipped, including ones with an empty Desc, so positions stay
    // aligned. Pairs ("0000",a), ("0001",b), ("0002",""), ("0003","Roof") give Cities for
    // codes[0], nothing for codes[1] and Roof for codes[2]. Records beyond the number of codes are
    // ignored.
    const QStringList &codes = PulldownLists::codes();
    QList<List> names;
    int k = 0;
    for (const auto &[index, desc] : definingRecords) {
        if (index.trimmed() == DefiningParent)
            continue;
        if (k >= codes.size())
            break;
        const QString name =
            index.trimmed() == QLatin1String("0001") ? QStringLiteral("Cities") : desc.trimmed();
        if (!name.isEmpty())
            names.append({codes.at(k), name});
        ++k;
    }
    // k stays 0 when there are no defining records or only the "0000" one. The starter names then
    // fill the lists, with the first one always named Cities.
    if (k == 0) {
        const QStringList starter = PulldownStarter::builtIn().listNames();
        for (int i = 0; i < codes.size() && i < starter.size(); ++i)
            names.append({codes.at(i), i == 0 ? QStringLiteral("Cities") : starter.at(i)});
    }
    return names;
}

QString PulldownManager::selectedName() const
{
    for (const List &list : m_listNames)
        if (list.code == m_code)
            return list.name;
    return QString();
}

void PulldownManager::select(const QString &code)
{
    // The code is stored even when no list has it; an empty code gives no items.
    m_code = code;
    m_items = readItems(code);
}

QStringList PulldownManager::readItems(const QString &code)
{
    QStringList items;
    if (code.isEmpty())
        return items;
    XbTable &table = m_data->DSet_PullDowns;
    TMData::OpenGuard open(*m_data, table);
    TMData::TagGuard guard(table);
    table.setIndexTag(QStringLiteral("PI"));
    table.setRange({code}, {code});
    const int desc = table.field(QStringLiteral("Desc"));
    for (table.first(); !table.isEof(); table.next()) {
        const QString item = table.text(desc).trimmed();
        if (!item.isEmpty())
            items.append(item);
    }
    sortItems(&items);
    return items;
}

void PulldownManager::sortItems(QStringList *items)
{
    // A stable sort keeps case variants such as "Oak" and "oak" in their table order.
    std::stable_sort(items->begin(), items->end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
}

bool PulldownManager::isListed(const QString &text) const
{
    // Trimmed text against the shown items, case ignored: " oak " counts as listed when "Oak" is.
    return m_items.contains(text.trimmed(), Qt::CaseInsensitive);
}

PulldownManager::AddResult PulldownManager::add(const QString &text, QString *error)
{
    if (error)
        error->clear();
    const QString item = text.trimmed();
    // Blank text and no selected list both report ItemEmpty, and nothing is written.
    if (item.isEmpty() || m_code.isEmpty())
        return ItemEmpty;
    if (isListed(item))
        return ItemDuplicate;
    if (!m_data->AddPulldownItem(m_code, item, error))
        return ItemNotWritten;
    // Appended and then re-sorted, so items() stays in the same order readItems gives.
    m_items.append(item);
    sortItems(&m_items);
    if (m_lists)
        m_lists->append(m_code, item);
    return ItemAdded;
}

bool PulldownManager::remove(const QString &item, QString *error)
{
    if (error)
        error->clear();
    if (m_code.isEmpty())
        return false;
    XbTable &table = m_data->DSet_PullDowns;
    try {
        TMData::OpenGuard open(*m_data, table);
        TMData::TagGuard guard(table);
        table.setIndexTag(QStringLiteral("PD"));
        const int desc = table.field(QStringLiteral("Desc"));
        // Tag PD keys on the list code plus Desc, so the item is padded with spaces to the Desc
        // width to match the stored key. When no record matches, nothing is deleted but the item
        // is still dropped below.
        if (table.findKey(
                QVariantList {m_code, item.leftJustified(table.definedSize(desc), QLatin1Char(' '))}))
            table.deleteRecord();
    } catch (const CorvaneError &e) {
        if (error)
            *error = e.fullMessage();
        return false;
    }
    // removeOne drops only the first exact, case-sensitive match.
    m_items.removeOne(item);
    if (m_lists)
        m_lists->remove(m_code, item);
    return true;
}

QString PulldownManager::duplicateMessage(const QString &text)
{
    return QStringLiteral("Item \"") + text + QStringLiteral("\" already in list.");
}

QString PulldownManager::deleteQuestion(const QString &item, const QString &listName)
{
    return QStringLiteral("Are you sure you want to delete \"") + item
        + QStringLiteral("\" from the list of items for \"") + listName + QStringLiteral("\"?");
}
