// The table engine on the work the report store does most: a report table of
// DB_PIReports' size with its eight tags.  Each benchmark reports records
// per second.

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
    QList<XbFieldDef> f = {
        {QStringLiteral("REPORTNO"), 'C', 15, 0},  {QStringLiteral("REPORTDATE"), 'D', 8, 0},
        {QStringLiteral("CCOMPANY"), 'C', 40, 0},  {QStringLiteral("CLNAME"), 'C', 30, 0},
        {QStringLiteral("CFNAME"), 'C', 20, 0},    {QStringLiteral("CMI"), 'C', 1, 0},
        {QStringLiteral("CADR1NO"), 'C', 10, 0},   {QStringLiteral("CADR1NAME"), 'C', 40, 0},
        {QStringLiteral("CADR2"), 'C', 40, 0},     {QStringLiteral("CCITY"), 'C', 30, 0},
        {QStringLiteral("CSTATE"), 'C', 2, 0},     {QStringLiteral("CZIP"), 'C', 10, 0},
        {QStringLiteral("CPHONE"), 'C', 14, 0},    {QStringLiteral("PADR1NO"), 'C', 10, 0},
        {QStringLiteral("PADR1NAME"), 'C', 40, 0}, {QStringLiteral("PADR2"), 'C', 40, 0},
        {QStringLiteral("PCITY"), 'C', 30, 0},     {QStringLiteral("PSTATE"), 'C', 2, 0},
        {QStringLiteral("PZIP"), 'C', 10, 0},      {QStringLiteral("INSPLIC"), 'C', 20, 0},
        {QStringLiteral("SPINSPLIC"), 'C', 20, 0}, {QStringLiteral("FEECHARGED"), 'I', 4, 0},
        {QStringLiteral("FEEOWED"), 'I', 4, 0},    {QStringLiteral("FEELASTPAY"), 'D', 8, 0},
        {QStringLiteral("ADDINFOCMT"), 'M', 4, 0},
    };
    for (int i = 0; i < 49; ++i) {
        f.append({QStringLiteral("S%1FLG").arg(i, 2, 10, QLatin1Char('0')), 'C', 1, 0});
        f.append({QStringLiteral("S%1CMT").arg(i, 2, 10, QLatin1Char('0')), 'M', 4, 0});
    }
    for (int i = 0; i < 8; ++i)
        f.append({QStringLiteral("PULL%1").arg(i), 'C', 20, 0});
    f.append({QStringLiteral("COVERPAGE"), 'M', 4, 0});
    f.append({QStringLiteral("ADDPAGES"), 'M', 4, 0});
    f.append({QStringLiteral("CEMAIL"), 'C', 60, 0});
    f.append({QStringLiteral("FEEBAL"), 'Y', 8, 0});
    f.append({QStringLiteral("FEETAXRATE"), 'B', 8, 4});
    return f;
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

QString word(QRandomGenerator &rng, int length)
{
    QString s;
    for (int i = 0; i < length; ++i)
        s.append(QChar(u'A' + rng.bounded(26)));
    return s;
}

QString reportNumber(int n)
{
    return QStringLiteral("%1").arg(n, 15);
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
    QRandomGenerator rng(42);
    const int no = t.field(QStringLiteral("REPORTNO"));
    const int date = t.field(QStringLiteral("REPORTDATE"));
    const int last = t.field(QStringLiteral("CLNAME"));
    const int firstName = t.field(QStringLiteral("CFNAME"));
    const int adrNo = t.field(QStringLiteral("PADR1NO"));
    const int adrName = t.field(QStringLiteral("PADR1NAME"));
    const int adr2 = t.field(QStringLiteral("PADR2"));
    const int city = t.field(QStringLiteral("PCITY"));
    const int flags = t.field(QStringLiteral("FEECHARGED"));
    for (int n = 1; n <= count; ++n) {
        t.append();
        t.setText(no, reportNumber(n));
        t.setDate(date, QDate(1998, 1, 1).addDays(rng.bounded(10000)));
        t.setText(last, word(rng, 3 + rng.bounded(12)));
        t.setText(firstName, word(rng, 3 + rng.bounded(8)));
        t.setText(adrNo, QString::number(rng.bounded(99999)));
        t.setText(adrName, word(rng, 5 + rng.bounded(20)) + QStringLiteral(" St"));
        t.setText(adr2,
                  rng.bounded(5) ? QString() : QStringLiteral("Apt ") + QString::number(rng.bounded(999)));
        t.setText(city, word(rng, 4 + rng.bounded(10)));
        t.setInteger(flags, rng.bounded(128));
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
    state.counters["records/s"] =
        benchmark::Counter(double(Records) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReindexEightTags(benchmark::State &state)
{
    XbTable t;
    open(t, shared().path);
    for (auto _ : state)
        t.reindex();
    state.counters["records/s"] =
        benchmark::Counter(double(Records) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FindKey10000(benchmark::State &state)
{
    XbTable t;
    open(t, shared().path);
    t.setIndexTag(QStringLiteral("REPORTNO"));
    QRandomGenerator rng(7);
    QStringList keys;
    for (int i = 0; i < 10000; ++i)
        keys.append(reportNumber(1 + rng.bounded(Records)));
    for (auto _ : state)
        for (const QString &k : keys)
            benchmark::DoNotOptimize(t.findKey(k));
    state.counters["lookups/s"] =
        benchmark::Counter(10000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WalkInTagOrder(benchmark::State &state)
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
    state.counters["records/s"] = benchmark::Counter(double(seen), benchmark::Counter::kIsRate);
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
    state.counters["records/s"] =
        benchmark::Counter(double(Records) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_AppendWithEightTags)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReindexEightTags)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FindKey10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkInTagOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackAfterDeletingEveryTenth)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
