// The table engine on the work the report store does most, and the same
// work as the other engine's benchmark (../shared/peer/xbase/bench.prg), so
// the two can be set side by side (compare.sh runs both): 50,000 appends of
// a report-like record with eight tags kept up, a reindex, 10,000 seeks of
// random report numbers, a walk in tag order (positioning only, as the other
// engine walks with deleted records shown; then also reading a field), and
// a pack after deleting every tenth record.  Each benchmark also reports
// records (or look-ups) per second as items per second.

#include "XbTable.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int Records = 50000;

QList<XbFieldDef> reportFields()
{
    return {
        {QStringLiteral("REPORTNO"), 'C', 15, 0},
        {QStringLiteral("REPORTDATE"), 'D', 8, 0},
        {QStringLiteral("CLNAME"), 'C', 30, 0},
        {QStringLiteral("CFNAME"), 'C', 20, 0},
        {QStringLiteral("PADR1NO"), 'C', 10, 0},
        {QStringLiteral("PADR1NAME"), 'C', 40, 0},
        {QStringLiteral("PADR2"), 'C', 40, 0},
        {QStringLiteral("PCITY"), 'C', 30, 0},
        {QStringLiteral("FEECHARGED"), 'I', 4, 0},
        {QStringLiteral("FNDCMT"), 'M', 10, 0},
        // The other engine's record has one 300-byte filler, a Clipper
        // extension FoxPro tables do not have; two fields give the same
        // record length.
        {QStringLiteral("FILLER1"), 'C', 150, 0},
        {QStringLiteral("FILLER2"), 'C', 150, 0},
    };
}

QList<XbTagDef> reportTags()
{
    return {
        {QStringLiteral("REPORTNO"), QStringLiteral("UPPER(REPORTNO)")},
        {QStringLiteral("REPORTDATE"), QStringLiteral("REPORTDATE")},
        {QStringLiteral("LASTNAME"), QStringLiteral("CLNAME")},
        {QStringLiteral("FIRSTNAME"), QStringLiteral("CFNAME")},
        {QStringLiteral("PROPSTRNO"), QStringLiteral("UPPER(PADR1NO)")},
        {QStringLiteral("PROPSTRNAM"), QStringLiteral("PADR1NAME")},
        {QStringLiteral("PROPSTR2"), QStringLiteral("UPPER(PADR2)")},
        {QStringLiteral("PROPCITY"), QStringLiteral("PCITY")},
    };
}

QString digits(QRandomGenerator &rng, int high, int width)
{
    return QStringLiteral("%1").arg(1 + rng.bounded(high), width, 10, QLatin1Char('0'));
}

QString reportNumber(QRandomGenerator &rng)
{
    return QStringLiteral("JQP%1").arg(digits(rng, 99999999, 8)).rightJustified(15);
}

void open(XbTable &t, const QString &path)
{
    t.setFolder(QFileInfo(path).absolutePath());
    t.setTableName(QFileInfo(path).fileName());
    t.setExclusive(true);
    t.setFlushPolicy(XbTable::FlushOnRequest);
    t.open();
}

// Appends the report rows; the tags are kept up on every append.
void fill(XbTable &t, int count)
{
    QRandomGenerator rng(1);
    const int no = t.field(QStringLiteral("REPORTNO"));
    const int date = t.field(QStringLiteral("REPORTDATE"));
    const int last = t.field(QStringLiteral("CLNAME"));
    const int firstName = t.field(QStringLiteral("CFNAME"));
    const int adrNo = t.field(QStringLiteral("PADR1NO"));
    const int adrName = t.field(QStringLiteral("PADR1NAME"));
    const int adr2 = t.field(QStringLiteral("PADR2"));
    const int city = t.field(QStringLiteral("PCITY"));
    const int flags = t.field(QStringLiteral("FEECHARGED"));
    const int comment = t.field(QStringLiteral("FNDCMT"));
    for (int n = 1; n <= count; ++n) {
        t.append();
        t.setText(no, reportNumber(rng));
        t.setDate(date, QDate(2000, 1, 1).addDays(rng.bounded(9001)));
        t.setText(last, QStringLiteral("Name") + digits(rng, 999999, 6));
        t.setText(firstName, QStringLiteral("First") + digits(rng, 9999, 4));
        t.setText(adrNo, QString::number(1 + rng.bounded(99999)));
        t.setText(adrName, QStringLiteral("Street ") + digits(rng, 99999, 5));
        t.setText(adr2, QStringLiteral("Suite ") + digits(rng, 999, 3));
        t.setText(city, QStringLiteral("City") + digits(rng, 500, 3));
        t.setInteger(flags, rng.bounded(128));
        t.setMemo(comment, QByteArray("Comment text ").repeated(1 + rng.bounded(40)));
        t.post();
    }
    t.flush();
}

// One 50,000-record table shared by the benchmarks that only read it.
struct Shared
{
    QTemporaryDir dir;
    QString path;
    Shared()
    {
        path = dir.filePath(QStringLiteral("DB_PIReports.dbf"));
        XbTable::create(path, reportFields(), reportTags());
        XbTable t;
        open(t, path);
        fill(t, Records);
    }
};

Shared &shared()
{
    static Shared s;
    return s;
}

void BM_AppendWithEightTags(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("DB_PIReports.dbf"));
        XbTable::create(path, reportFields(), reportTags());
        XbTable t;
        open(t, path);
        state.ResumeTiming();
        fill(t, Records);
    }
    state.SetItemsProcessed(qint64(Records) * state.iterations());
}

void BM_ReindexEightTags(benchmark::State &state)
{
    XbTable t;
    open(t, shared().path);
    for (auto _ : state)
        t.reindex();
    state.SetItemsProcessed(qint64(Records) * state.iterations());
}

// Random report numbers, as the other engine's benchmark seeks: most are
// not in the table.
void BM_Seek10000(benchmark::State &state)
{
    XbTable t;
    open(t, shared().path);
    t.setIndexTag(QStringLiteral("REPORTNO"));
    QRandomGenerator rng(7);
    QStringList keys;
    for (int i = 0; i < 10000; ++i)
        keys.append(reportNumber(rng));
    for (auto _ : state)
        for (const QString &k : keys)
            benchmark::DoNotOptimize(t.findKey(k));
    state.SetItemsProcessed(qint64(10000) * state.iterations());
}

// Positioning only, deleted records shown: the other engine's walk.
void BM_WalkInTagOrder(benchmark::State &state)
{
    XbTable t;
    open(t, shared().path);
    t.setShowDeleted(true);
    t.setIndexTag(QStringLiteral("LASTNAME"));
    qint64 seen = 0;
    for (auto _ : state) {
        for (t.first(); !t.isEof(); t.next())
            ++seen;
    }
    state.SetItemsProcessed(seen);
}

// The walk a list window makes: deleted records hidden, a field read.
void BM_WalkInTagOrderReadingAField(benchmark::State &state)
{
    XbTable t;
    open(t, shared().path);
    t.setIndexTag(QStringLiteral("LASTNAME"));
    const int last = t.field(QStringLiteral("CLNAME"));
    qint64 seen = 0;
    for (auto _ : state) {
        for (t.first(); !t.isEof(); t.next()) {
            benchmark::DoNotOptimize(t.bytes(last));
            ++seen;
        }
    }
    state.SetItemsProcessed(seen);
}

void BM_PackAfterDeletingEveryTenth(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        for (const char *ext : {".dbf", ".cdx", ".fpt"})
            QFile::copy(QFileInfo(shared().path).absolutePath() + QStringLiteral("/DB_PIReports")
                            + QLatin1String(ext),
                        dir.filePath(QStringLiteral("DB_PIReports")) + QLatin1String(ext));
        XbTable t;
        open(t, dir.filePath(QStringLiteral("DB_PIReports.dbf")));
        for (quint32 n = 10; n <= Records; n += 10) {
            t.goTo(n);
            t.deleteRecord();
        }
        t.flush();
        state.ResumeTiming();
        t.pack();
    }
    state.SetItemsProcessed(qint64(Records) * state.iterations());
}

} // namespace

BENCHMARK(BM_AppendWithEightTags)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReindexEightTags)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Seek10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkInTagOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkInTagOrderReadingAField)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackAfterDeletingEveryTenth)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
