/*
 * Presents the report table as a flat Qt table model whose rows are record numbers. keysOf walks
 * an index tag once and keeps its keys with their record numbers in index order. matching
 * binary-searches those kept keys for a prefix. reload combines the lookup set by showMatching
 * with the ordering tag set by orderBy into m_recnos, then resets the model. Row values are read
 * on demand by readRow through row(), whose bounded cache each reload empties; setLocked and
 * deleteReport write through TMData and then reload.
 */
#include "ReportList.h"

#include "CorvaneError.h"
#include "Cp1252.h"
#include "Folders.h"
#include "GlobalSettings.h"
#include "ReportCatalogue.h"
#include "ReportNumbers.h"
#include "TMData.h"
#include "XbCodec.h"
#include "XbRecordEdit.h"

#include <QColor>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// One column of the list: its header title, the index tag that orders by it, and the table field
// its value is read from; the array below is indexed by the Column enum.
struct ColumnRow
{
    const char *title;
    const char *tag;
    const char *field;
};

// The columns in order, with the index that orders by each.
constexpr ColumnRow Columns[ReportList::ColumnCount] = {
    {"Report #", "ReportNo", "ReportNo"},    {"Date", "ReportDate", "ReportDate"},
    {"Last Name", "LastName", "CLName"},     {"First Name", "FirstName", "CFName"},
    {"Address No.", "PropStrNo", "PAdr1No"}, {"Address Line 1", "PropStrNam", "PAdr1Name"},
    {"Address Line 2", "PropStr2", "PAdr2"}, {"City", "PropCity", "PCity"},
};

// Locked reports are drawn in maroon.
const QColor LockedColour(0x80, 0x00, 0x00);

} // namespace

// The lock is one bit of the flags read from the FeeCharged field; other bits play no part here.
bool ReportList::Row::locked() const
{
    return flags & ReportCatalogue::ReportLocked;
}

ReportList::ReportList(TMData *data, QObject *parent)
    : QAbstractTableModel(parent)
    , m_data(data)
{ }

// Columns out of range, ColumnCount included, give an empty tag, which orderBy treats as no
// change.
QString ReportList::orderingTag(int column)
{
    return column >= 0 && column < ColumnCount ? QLatin1String(Columns[column].tag) : QString();
}

// Only the first non-empty criterion counts, in the order report number, street, last name, city;
// the rest are ignored. Keys are upper-cased to match the index keys. With every criterion empty
// the key is empty, which reload reads as every report in report-number order.
ReportList::Lookup ReportList::lookupFor(const Criteria &criteria)
{
    if (!criteria.reportNumber.isEmpty())
        return {QStringLiteral("ReportNo"), XbCodec::upperAscii(criteria.reportNumber)};
    if (!criteria.street.isEmpty())
        return {QStringLiteral("PropStrNam"), XbCodec::upperAscii(criteria.street)};
    if (!criteria.lastName.isEmpty())
        return {QStringLiteral("LastName"), XbCodec::upperAscii(criteria.lastName)};
    if (!criteria.city.isEmpty())
        return {QStringLiteral("PropCity"), XbCodec::upperAscii(criteria.city)};
    return {QStringLiteral("ReportNo"), QString()};
}

void ReportList::showMatching(const Criteria &criteria)
{
    // The ordering follows the lookup's tag, so a new lookup drops any column ordering chosen
    // before it.
    m_lookup = lookupFor(criteria);
    m_tag = m_lookup.tag;
    reload();
}

void ReportList::orderBy(int column)
{
    const QString tag = orderingTag(column);
    // An invalid column, or the one already in use, skips the reload; tag names compare without
    // case, as m_keys is keyed by lower case.
    if (tag.isEmpty() || tag.compare(m_tag, Qt::CaseInsensitive) == 0)
        return;
    m_tag = tag;
    reload();
}

const std::vector<ReportList::Key> &ReportList::keysOf(const QString &tag)
{
    // Kept keys are found by lower-case name, so "ReportNo" and "REPORTNO" share one walk; a kept
    // tag is not walked again until deleteReport empties m_keys.
    const QString name = tag.toLower();
    auto it = m_keys.find(name);
    if (it != m_keys.end())
        return *it;
    XbTable &t = m_data->DSet_PropDB;
    std::vector<Key> keys;
    {
        // The guard is scoped to the walk, so whatever it restores is put back before the keys are
        // stored.
        TMData::TagGuard restore(t);
        t.setIndexTag(tag);
        for (t.first(); !t.isEof(); t.next())
            keys.push_back({t.currentKey(), t.recordNumber()});
    }
    return *m_keys.insert(name, std::move(keys));
}

std::pair<std::vector<ReportList::Key>::const_iterator, std::vector<ReportList::Key>::const_iterator>
ReportList::matching(const QString &tag, const QString &prefix)
{
    const std::vector<Key> &keys = keysOf(tag);
    // Keys of character tags sort by their bytes, so the keys that begin
    // with the prefix are one run.
    const QByteArray bytes = Cp1252::fromUnicode(prefix);
    // Finds the first key not less than the prefix. Example: kept keys ADAMS, SMITH, SMITHSON,
    // SMYTHE and prefix SMI: first lands on SMITH, the loop below passes SMITH and SMITHSON and
    // stops at SMYTHE, so two keys match.
    const auto first = std::lower_bound(keys.begin(), keys.end(), bytes,
                                        [](const Key &k, const QByteArray &p) { return k.key < p; });
    auto last = first;
    // A linear walk through the run, so its cost grows with the number of matches.
    while (last != keys.end() && last->key.startsWith(bytes))
        ++last;
    return {first, last};
}

void ReportList::reload()
{
    std::vector<quint32> recnos;
    const std::vector<Key> &ordered = keysOf(m_tag);
    // No lookup key lists the whole ordering; a lookup on the ordering's own tag is its matching
    // run, already in order; otherwise the lookup's matches are picked out of the ordering index.
    if (m_lookup.key.isEmpty()) {
        for (const Key &k : ordered)
            recnos.push_back(k.recno);
    } else if (m_lookup.tag.compare(m_tag, Qt::CaseInsensitive) == 0) {
        const auto [first, last] = matching(m_tag, m_lookup.key);
        for (auto k = first; k != last; ++k)
            recnos.push_back(k->recno);
    } else {
        // Ordered by another column: the lookup's matches in this order.
        const auto [first, last] = matching(m_lookup.tag, m_lookup.key);
        // Example: a city lookup matching records 4 and 9, ordered by last name as 9, 2, 4, gives
        // the list 9, 4.
        QSet<quint32> matches;
        for (auto k = first; k != last; ++k)
            matches.insert(k->recno);
        for (const Key &k : keysOf(m_tag)) {
            if (matches.contains(k.recno))
                recnos.push_back(k.recno);
        }
    }
    // The reset brackets both the new record numbers and the emptied row cache, so no view sees
    // rows read for the previous list.
    beginResetModel();
    m_recnos = std::move(recnos);
    m_cache.clear();
    endResetModel();
}

ReportList::Row ReportList::readRow(quint32 recno) const
{
    XbTable &t = m_data->DSet_PropDB;
    Row r;
    // A failed goTo or a throwing read returns the Row as filled so far; fields read before a
    // throw keep their values.
    try {
        if (!t.goTo(recno))
            return r;
        int fields[ColumnCount];
        for (int c = 0; c < ColumnCount; ++c)
            fields[c] = t.field(QLatin1String(Columns[c].field));
        // The report number keeps its stored padding, which data() trims for display; the other
        // text fields lose trailing blanks here.
        r.reportNumber = t.text(fields[ReportNoColumn]);
        r.date = t.date(fields[DateColumn]);
        r.lastName = t.text(fields[LastNameColumn], XbTable::TrimTrailingBlanks);
        r.firstName = t.text(fields[FirstNameColumn], XbTable::TrimTrailingBlanks);
        r.addressNo = t.text(fields[AddressNoColumn], XbTable::TrimTrailingBlanks);
        r.address1 = t.text(fields[AddressLine1Column], XbTable::TrimTrailingBlanks);
        r.address2 = t.text(fields[AddressLine2Column], XbTable::TrimTrailingBlanks);
        r.city = t.text(fields[CityColumn], XbTable::TrimTrailingBlanks);
        r.flags = int(t.integer(t.field(QStringLiteral("FeeCharged"))));
    } catch (const CorvaneError &) {
        // A record that cannot be read shows empty; the list goes on.
    }
    return r;
}

ReportList::Row ReportList::row(int index) const
{
    // An index out of range gives an empty Row without touching the table.
    if (index < 0 || size_t(index) >= m_recnos.size())
        return Row();
    const quint32 recno = m_recnos[size_t(index)];
    const auto cached = m_cache.constFind(recno);
    if (cached != m_cache.constEnd())
        return *cached;
    // A view asks for the rows it shows; a few screens of them are kept.
    if (m_cache.size() > 512)
        m_cache.clear();
    const Row r = readRow(recno);
    m_cache.insert(recno, r);
    return r;
}

int ReportList::rowOf(const QString &reportNumber)
{
    quint32 recno = 0;
    try {
        TMData::TagGuard restore(m_data->DSet_PropDB);
        // FindReport leaves the table on the report, whose record number is then looked for among
        // the shown rows; not found or an error gives -1.
        if (!m_data->FindReport(m_data->DSet_PropDB, reportNumber))
            return -1;
        recno = m_data->DSet_PropDB.recordNumber();
    } catch (const CorvaneError &) {
        return -1;
    }
    // A linear search, since m_recnos is in display order, not record-number order.
    const auto it = std::find(m_recnos.begin(), m_recnos.end(), recno);
    return it == m_recnos.end() ? -1 : int(it - m_recnos.begin());
}

void ReportList::setLocked(const QString &reportNumber, bool locked)
{
    XbTable &t = m_data->DSet_PropDB;
    {
        TMData::TagGuard restore(t);
        // A report deleted since the list was read throws NotFoundError rather than editing
        // another record.
        if (!m_data->FindReport(m_data->DSet_PropDB, reportNumber))
            throw CorvaneError(CorvaneError::NotFoundError, t.filePath(),
                               QStringLiteral("Report number %1 is no longer in the report table.")
                                   .arg(reportNumber.trimmed()));
        XbRecordEdit record(t, XbRecordEdit::CurrentRecord);
        const int field = t.field(QStringLiteral("FeeCharged"));
        qint64 flags = t.integer(field);
        // Only the lock bit changes; the other flag bits are read and written back as they were.
        if (locked)
            flags |= ReportCatalogue::ReportLocked;
        else
            flags &= ~qint64(ReportCatalogue::ReportLocked);
        t.setInteger(field, flags);
        record.commit();
    }
    // Runs after the guard's block, and empties the row cache so the new colour shows; kept keys
    // stay, as the lock changes no index key.
    reload();
}

void ReportList::deleteReport(const QString &reportNumber, const Folders &folders, GlobalSettings *global)
{
    // Keeps only the first failure; later ones are dropped, and every step still runs.
    std::optional<CorvaneError> failure;
    const auto step = [&failure](const std::function<void()> &work) {
        try {
            work();
        } catch (const CorvaneError &e) {
            if (!failure)
                failure = e;
        }
    };
    // The history lookup key is the number padded to the report-number width and upper-cased, the
    // form field 0 of a history record is compared against.
    const QString key = XbCodec::upperAscii(
        ReportNumbers::PadReportNumber(reportNumber.trimmed(), m_data->ReportNumberWidth()));
    step([&] {
        XbTable &history = m_data->DSet_ServiceHistory;
        if (!history.isOpen())
            return;
        TMData::TagGuard restore(history);
        history.setIndexTag(QStringLiteral("REPORTNO"));
        // Each pass finds the first record at the key and deletes it, stopping once none is found
        // or the found record's field 0 differs from the key.
        while (history.findKey(key) && XbCodec::upperAscii(history.text(0)) == key)
            history.deleteRecord();
    });
    step([&] {
        XbTable &wdi = m_data->DSet_WDI;
        if (!wdi.isOpen())
            return;
        TMData::TagGuard restore(wdi);
        if (m_data->FindReport(wdi, reportNumber))
            wdi.deleteRecord();
    });
    step([&] { folders.DeleteImageRepository(reportNumber); });
    step([&] {
        TMData::TagGuard restore(m_data->DSet_PropDB);
        if (m_data->FindReport(m_data->DSet_PropDB, reportNumber))
            m_data->DSet_PropDB.deleteRecord();
    });
    // A deleted report's number stays taken until the pack.
    step([&] { global->setRecommendPackAndRepair(true); });
    // Kept keys are dropped so the reload walks the indexes again after the deletion.
    m_keys.clear();
    step([&] { reload(); });
    if (failure)
        throw *failure;
}

int ReportList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_recnos.size());
}

int ReportList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ReportList::data(const QModelIndex &index, int role) const
{
    // Rows beyond m_recnos give no data.
    if (!index.isValid() || index.row() >= int(m_recnos.size()))
        return QVariant();
    // Every role goes through row(), so the first role asked reads and caches the record and the
    // rest reuse it.
    const Row r = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ReportNoColumn:
            return r.reportNumber.trimmed();
        case DateColumn:
            // An invalid date shows blank; a valid one uses the current locale's short format.
            return r.date.isValid() ? QLocale().toString(r.date, QLocale::ShortFormat) : QString();
        case LastNameColumn:
            return r.lastName;
        case FirstNameColumn:
            return r.firstName;
        case AddressNoColumn:
            return r.addressNo;
        case AddressLine1Column:
            return r.address1;
        case AddressLine2Column:
            return r.address2;
        case CityColumn:
            return r.city;
        }
        break;
    case Qt::TextAlignmentRole:
        if (index.column() == ReportNoColumn || index.column() == AddressNoColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case Qt::ForegroundRole:
        // A locked report's text is maroon in every column.
        if (r.locked())
            return LockedColour;
        break;
    }
    return QVariant();
}

QVariant ReportList::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display titles come from Columns; any other request goes to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QLatin1String(Columns[section].title);
    return QAbstractTableModel::headerData(section, orientation, role);
}
