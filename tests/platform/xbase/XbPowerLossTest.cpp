// Power loss, not only a killed process: the operating system may not have
// written what the engine wrote since its last flush.  A file system
// adapter holds every write until the file is flushed; when the power
// fails, each held write reaches the disk whole, not at all, or torn at a
// sector boundary.  Every change whose call returned (each post, delete
// and recall flushes) must be there afterwards, and the table must pass
// its check.

#include "CorvaneError.h"
#include "XbFile.h"
#include "XbTestTables.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

using namespace XbTestTables;

namespace {

// After the power fails every call fails, as a dead disk's would.
CorvaneError powerLoss()
{
    return CorvaneError(CorvaneError::IoError, QStringLiteral("(disk)"), QStringLiteral("The power failed."));
}

constexpr qint64 Sector = 512;

// What the machine decides at the moment the power fails.
struct Machine
{
    QRandomGenerator rng;
    long long operations = 0; // writes, truncations and flushes so far
    long long failAt = 0;
    bool dead = false;
    std::vector<class HeldFile *> files;

    void step();
    void fail();
};

// One file whose writes wait in memory until flush().
class HeldFile : public XbFile
{
public:
    HeldFile(std::unique_ptr<XbFile> disk, Machine *machine)
        : m_disk(std::move(disk))
        , m_machine(machine)
    {
        m_machine->files.push_back(this);
    }
    ~HeldFile() override { std::erase(m_machine->files, this); }

    QString fileName() const override { return m_disk->fileName(); }

    qint64 size() const override
    {
        qint64 size = m_disk->size();
        for (const Held &h : m_held)
            size = h.truncation ? h.offset : qMax(size, h.offset + h.bytes.size());
        return size;
    }

    qint64 read(qint64 offset, char *data, qint64 length) const override
    {
        const qint64 end = qMin(offset + length, size());
        if (end <= offset)
            return 0;
        std::memset(data, 0, size_t(end - offset));
        m_disk->read(offset, data, end - offset);
        // Later writes cover earlier ones; a truncation clears what lies
        // behind it.
        for (const Held &h : m_held) {
            if (h.truncation) {
                if (h.offset < end)
                    std::memset(data + qMax<qint64>(0, h.offset - offset), 0,
                                size_t(end - qMax(offset, h.offset)));
                continue;
            }
            const qint64 from = qMax(offset, h.offset);
            const qint64 to = qMin(end, h.offset + h.bytes.size());
            if (from < to)
                std::memcpy(data + (from - offset), h.bytes.constData() + (from - h.offset),
                            size_t(to - from));
        }
        return end - offset;
    }

    void write(qint64 offset, const char *data, qint64 length) override
    {
        m_machine->step();
        m_held.push_back({offset, QByteArray(data, length), false});
    }
    void truncate(qint64 size) override
    {
        m_machine->step();
        m_held.push_back({size, {}, true});
    }
    void flush() override
    {
        m_machine->step();
        for (const Held &h : m_held)
            apply(h, h.bytes.size());
        m_held.clear();
        m_disk->flush();
    }
    bool lock(qint64 o, qint64 l, LockMode m) override { return m_disk->lock(o, l, m); }
    void unlock(qint64 o, qint64 l) override { m_disk->unlock(o, l); }

    // The power fails: each held write reaches the disk, or not, or up to a
    // sector boundary.
    void lose(QRandomGenerator &rng)
    {
        for (const Held &h : m_held) {
            const int fate = int(rng.bounded(100));
            if (fate < 55) {
                apply(h, h.bytes.size());
            } else if (fate < 80 || h.truncation) {
                continue;
            } else {
                const qint64 firstBoundary = (h.offset / Sector + 1) * Sector - h.offset;
                if (firstBoundary < h.bytes.size()) {
                    const qint64 sectors = (h.bytes.size() - firstBoundary) / Sector;
                    apply(h, firstBoundary + Sector * qint64(rng.bounded(int(sectors) + 1)));
                }
            }
        }
        m_held.clear();
    }

private:
    struct Held
    {
        qint64 offset;
        QByteArray bytes;
        bool truncation;
    };

    void apply(const Held &h, qint64 length)
    {
        if (h.truncation)
            m_disk->truncate(h.offset);
        else if (length > 0)
            m_disk->write(h.offset, h.bytes.constData(), length);
    }

    std::unique_ptr<XbFile> m_disk;
    Machine *m_machine;
    std::vector<Held> m_held;
};

void Machine::step()
{
    if (dead)
        throw powerLoss();
    if (++operations == failAt)
        fail();
}

void Machine::fail()
{
    dead = true;
    for (HeldFile *f : files)
        f->lose(rng);
    throw powerLoss();
}

class HeldFileSystem : public XbFileSystem
{
public:
    explicit HeldFileSystem(Machine *machine)
        : m_machine(machine)
    { }
    std::unique_ptr<XbFile> open(const QString &path, OpenMode mode, ShareMode share) override
    {
        if (m_machine->dead)
            throw powerLoss();
        return std::make_unique<HeldFile>(system()->open(path, mode, share), m_machine);
    }
    bool exists(const QString &path) const override { return system()->exists(path); }
    QString findIgnoringCase(const QString &path) const override { return system()->findIgnoringCase(path); }
    // Renames and removals of files that were flushed before: the engine
    // flushes the folder after them, which this adapter treats as done.
    void rename(const QString &from, const QString &to) override
    {
        m_machine->step();
        system()->rename(from, to);
    }
    void remove(const QString &path) override
    {
        m_machine->step();
        system()->remove(path);
    }
    void flushFolder(const QString &folder) override
    {
        m_machine->step();
        system()->flushFolder(folder);
    }

private:
    Machine *m_machine;
};

struct Row
{
    QString name;
    QByteArray memo;
    bool deleted = false;
    bool operator==(const Row &) const = default;
};
using Model = std::map<QString, Row>;

QString key(int n)
{
    return QStringLiteral("R%1").arg(n, 7, 10, QLatin1Char('0'));
}

// What the table must hold after the power failed: the state of the last
// call that returned, and the call that was under way, whose change may or
// may not be there.
struct Outcome
{
    Model acknowledged;
    QString inFlightKey;
    Row inFlightRow;
    bool packInFlight = false;
};

// Appends, edits, deletes, recalls, packs and reindexes until the power
// fails.
Outcome work(const QString &path, Machine &machine, int operations)
{
    HeldFileSystem fs(&machine);
    Outcome out;
    Model &acknowledged = out.acknowledged;
    try {
        XbTable t(&fs);
        point(t, path);
        t.setExclusive(true);
        t.open();
        t.setShowDeleted(true);
        t.setIndexTag(QStringLiteral("REPORTNO"));
        const int no = t.field(QStringLiteral("ReportNo"));
        const int name = t.field(QStringLiteral("CLName"));
        const int notes = t.field(QStringLiteral("Notes"));
        Model model;
        int next = 1;
        for (int op = 0; op < operations; ++op) {
            const int what = int(machine.rng.bounded(100));
            const QString existing = model.empty() ? QString() : key(1 + int(machine.rng.bounded(next - 1)));
            if (what < 45 || existing.isEmpty() || !model.contains(existing)) {
                const QString k = key(next++);
                const Row row {QStringLiteral("Name %1").arg(op),
                               QByteArray("memo ") + QByteArray::number(op)
                                   + QByteArray(int(machine.rng.bounded(300)), 'm'),
                               false};
                out.inFlightKey = k;
                out.inFlightRow = row;
                t.append();
                t.setText(no, k);
                t.setText(name, row.name);
                t.setMemo(notes, row.memo);
                t.post();
                model[k] = row;
            } else if (what < 75) {
                Row row = model[existing];
                row.name = QStringLiteral("Edited %1").arg(op);
                row.memo = QByteArray("edited ") + QByteArray::number(op);
                if (!t.findKey(existing))
                    throw std::logic_error("a live key was not found");
                out.inFlightKey = existing;
                out.inFlightRow = row;
                t.edit();
                t.setText(name, row.name);
                t.setMemo(notes, row.memo);
                t.post();
                model[existing] = row;
            } else if (what < 90) {
                if (!t.findKey(existing))
                    throw std::logic_error("a live key was not found");
                Row &row = model[existing];
                out.inFlightKey = existing;
                out.inFlightRow = row;
                out.inFlightRow.deleted = !row.deleted;
                if (row.deleted)
                    t.recall();
                else
                    t.deleteRecord();
                row.deleted = !row.deleted;
            } else if (what < 95) {
                out.packInFlight = true;
                t.pack();
                t.setShowDeleted(true);
                t.setIndexTag(QStringLiteral("REPORTNO"));
                std::erase_if(model, [](const auto &entry) { return entry.second.deleted; });
            } else {
                t.reindex();
            }
            acknowledged = model;
            out.inFlightKey.clear();
            out.packInFlight = false;
        }
        machine.fail(); // the power fails after the last call
    } catch (const CorvaneError &) {
        if (!machine.dead)
            throw;
    }
    return out;
}

TEST(XbPowerLoss, EveryReturnedChangeSurvivesAndTheTableChecksClean)
{
    constexpr int Runs = 200;
    for (int run = 0; run < Runs; ++run) {
        QTemporaryDir dir;
        const QString path = createReports(dir);
        Machine machine {QRandomGenerator(quint32(20261215 + run))};
        const int operations = 20 + int(machine.rng.bounded(60));
        machine.failAt = 1 + machine.rng.bounded(operations * 12);
        const Outcome outcome = work(path, machine, operations);
        ASSERT_TRUE(machine.dead) << "run " << run;

        XbTable t;
        point(t, path);
        t.setExclusive(true);
        ASSERT_NO_THROW(t.open()) << "run " << run;
        const QStringList problems = t.verify();
        ASSERT_TRUE(problems.isEmpty())
            << "run " << run << ": " << qPrintable(problems.join(QLatin1Char('\n')));
        t.setShowDeleted(true);
        t.setIndexTag(QStringLiteral("REPORTNO"));
        const int name = t.field(QStringLiteral("CLName"));
        const int notes = t.field(QStringLiteral("Notes"));
        for (const auto &[k, row] : outcome.acknowledged) {
            const bool found = t.findKey(k);
            if (!found && row.deleted && outcome.packInFlight)
                continue; // the pack got as far as replacing the files
            ASSERT_TRUE(found) << "run " << run << ": " << qPrintable(k) << " lost";
            const Row now {t.text(name, XbTable::TrimTrailingBlanks), t.memo(notes), t.isDeleted()};
            if (k == outcome.inFlightKey && now == outcome.inFlightRow)
                continue;
            EXPECT_EQ(now.name, row.name) << "run " << run << ", " << qPrintable(k);
            EXPECT_EQ(now.memo, row.memo) << "run " << run << ", " << qPrintable(k);
            EXPECT_EQ(now.deleted, row.deleted) << "run " << run << ", " << qPrintable(k);
        }
        if (HasFailure())
            return;
    }
}

} // namespace
