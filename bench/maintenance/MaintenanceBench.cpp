// Database maintenance over 5,000 generated reports whose comments fill a
// memo file of about 250 MB: pack and repair without the comment rebuild
// (every table checked, packed, reindexed and verified), and the data
// export of every report with all 63 items.
//
// Runs in a private profile below a temporary folder; the real home folder
// is never touched.

#include "DataExport.h"
#include "Inspectors.h"
#include "PackAndRepair.h"
#include "ReportNumbers.h"
#include "TMData.h"
#include "Workspace.h"
#include "XbRecordEdit.h"

#include "BenchHome.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Each report also gets two service history rows, so the fill writes 5,000 property rows, 10,000
// service rows, 2 services, 50 realtors and 50 agents.
constexpr int Reports = 5000;
// Comment bytes per report: 5,000 × 50 KB ≈ 250 MB of memo.
constexpr int CommentBytes = 50 * 1024;

// Shared fixture that both benchmarks use; database() builds it before their timed loops, so the
// fill is never timed.
struct Database
{
    // Holds the program, appdata and docs folders that stand in for the real ones, and the export
    // file; it is removed when the fixture is destroyed.
    QTemporaryDir dir;
    TMData data;
    std::unique_ptr<Workspace> workspace;

    // The database archive is copied into the program folder before the workspace is prepared, and
    // fill() runs only after loadAfterStart().
    Database()
    {
        Folders::Sources sources;
        sources.executableDir = dir.filePath(QStringLiteral("program"));
        sources.shellAppData = dir.filePath(QStringLiteral("appdata"));
        sources.personalFolder = dir.filePath(QStringLiteral("docs"));
        QDir().mkpath(sources.executableDir);
        QFile::copy(QStringLiteral(CPI_BIN_DIR "/VirginDatabase.zip"),
                    sources.executableDir + QLatin1String("/VirginDatabase.zip"));
        workspace = std::make_unique<Workspace>(&data, nullptr);
        workspace->setFolderSources(sources);
        // Passed to prepare(): it saves a new inspector under an empty code and makes the code
        // that saveInspector returns the current inspector.
        const auto choose = [](Inspectors *inspectors, const QString &, CurrentInspector *chosen) {
            InspectorDetails ann;
            ann.firstName = QStringLiteral("Ann");
            ann.lastName = QStringLiteral("Lee");
            const QString code = inspectors->saveInspector(QString(), ann, Inspectors::WriteCertifications);
            return inspectors->LoadCurrentInspector(code, chosen);
        };
        workspace->prepare(choose, 96);
        workspace->recordRunStart();
        workspace->loadAfterStart();
        fill();
    }

    // Closing counterpart of recordRunStart() in the constructor.
    ~Database() { workspace->recordEnd({}); }

    // Opens a new record on t, sets each named field in list order, then commits it.
    static void add(XbTable &t, const QList<std::pair<const char *, QVariant>> &fields)
    {
        XbRecordEdit record(t, XbRecordEdit::NewRecord);
        for (const auto &[name, value] : fields)
            t.setValue(QLatin1String(name), value);
        record.commit();
    }

    void fill()
    {
        for (XbTable *t : {&data.DSet_PropDB, &data.DSet_ServiceHistory, &data.DSet_InspServices,
                           &data.DSet_Realtors, &data.DSet_Agents}) {
            // Opens only the tables that the start left closed, in shared mode.
            if (!t->isOpen())
                data.OpenTable(*t, TMData::SharedOpen);
            // Writes are held back during the bulk fill; the loop at the end flushes them and
            // restores FlushEveryWrite.
            t->setFlushPolicy(XbTable::FlushOnRequest);
        }
        add(data.DSet_InspServices,
            {{"InspCode", QStringLiteral("00001")},
             {"InspDesc", QStringLiteral("Home inspection")},
             {"InspCost", 350.0},
             {"Taxable", true}});
        add(data.DSet_InspServices,
            {{"InspCode", QStringLiteral("00002")},
             {"InspDesc", QStringLiteral("Termite inspection")},
             {"InspCost", 75.0},
             {"Taxable", false}});
        // Realtors and agents share the codes 00001 to 00050; for i = 7 the code is "00007" and
        // the phone number ends in "0107".
        for (int i = 1; i <= 50; ++i) {
            const QString code = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
            add(data.DSet_Realtors,
                {{"RCode", code},
                 {"Realtor", QStringLiteral("Realty %1").arg(i)},
                 {"Address1", QStringLiteral("%1 Main St").arg(i)},
                 {"City", QStringLiteral("Dallas")},
                 {"State", QStringLiteral("TX")}});
            add(data.DSet_Agents,
                {{"ACode", code},
                 {"Agent", QStringLiteral("Agent %1").arg(i)},
                 {"Phone", QStringLiteral("(214) 555-01%1").arg(i, 2, 10, QLatin1Char('0'))}});
        }
        // The sentence is repeated until the RTF reaches at least CommentBytes (51,200), so each
        // memo runs a little over that, plus the closing brace.
        QByteArray comment = "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\f0\\fs20 ";
        while (comment.size() < CommentBytes)
            comment += "The flashing at the chimney is loose and lets water in; repair it.\\par ";
        comment += "}";
        XbTable &t = data.DSet_PropDB;
        // The memo field index is looked up once and reused for all 5,000 rows.
        const int memo = t.field(QStringLiteral("FndCmt"));
        for (int i = 0; i < Reports; ++i) {
            // Numbers run from R000000 to R004999 and are padded to the database's report number
            // width.
            const QString number = ReportNumbers::PadReportNumber(
                QStringLiteral("R%1").arg(i, 6, 10, QLatin1Char('0')), data.ReportNumberWidth());
            // Codes cycle through the 50 realtors: i = 0 gives 00001, i = 49 gives 00050 and i =
            // 50 gives 00001 again, so each code serves 100 reports.
            const QString code = QStringLiteral("%1").arg(1 + i % 50, 5, 10, QLatin1Char('0'));
            {
                // The record edit has its own scope, so it ends after commit and before the
                // service rows are added.
                XbRecordEdit record(t, XbRecordEdit::NewRecord);
                t.setText(QStringLiteral("ReportNo"), number);
                // Dates cycle over 300 days: report 305 gets the fifth day.
                t.setDate(t.field(QStringLiteral("ReportDate")), QDate(2026, 1, 1).addDays(i % 300));
                t.setText(QStringLiteral("CFName"), QStringLiteral("Client"));
                t.setText(QStringLiteral("CLName"), QStringLiteral("Number %1").arg(i));
                t.setText(QStringLiteral("PAdr1Name"), QStringLiteral("Elm St"));
                t.setText(QStringLiteral("PCity"), QStringLiteral("Dallas"));
                t.setText(QStringLiteral("PState"), QStringLiteral("TX"));
                t.setNumber(t.field(QStringLiteral("FeeTaxRate")), 0.0825);
                // Payment types cycle from 0 to 8.
                t.setText(QStringLiteral("FeePayType"), QString::number(i % 9));
                t.setText(QStringLiteral("BRealtor"), code);
                t.setText(QStringLiteral("BAgent"), code);
                t.setText(QStringLiteral("SRealtor"), code);
                t.setMemo(memo, comment);
                record.commit();
            }
            // Two service rows per report, with the codes and costs of the two services added
            // above.
            add(data.DSet_ServiceHistory,
                {{"ReportNo", number}, {"InspCode", QStringLiteral("00001")}, {"InspCost", 350.0}});
            add(data.DSet_ServiceHistory,
                {{"ReportNo", number}, {"InspCode", QStringLiteral("00002")}, {"InspCost", 75.0}});
        }
        for (XbTable *t : {&data.DSet_PropDB, &data.DSet_ServiceHistory, &data.DSet_InspServices,
                           &data.DSet_Realtors, &data.DSet_Agents}) {
            // Writes the held-back rows, so the files on disk are complete before anything is
            // measured.
            t->flush();
            t->setFlushPolicy(XbTable::FlushEveryWrite);
        }
    }
};

Database &database()
{
    static Database db;
    return db;
}

void PackAndRepairAll(benchmark::State &state)
{
    Database &db = database();
    for (auto _ : state) {
        // The tables are closed before the job works on the files; they are reopened afterwards
        // with the timer paused, so only the job is measured.
        db.data.CloseAllTables();
        PackAndRepair job(db.workspace->folders());
        // Any result other than Completed reports the job's error text and ends the loop.
        if (job.run() != PackAndRepair::Completed) {
            state.SkipWithError(qPrintable(job.errorText()));
            break;
        }
        state.PauseTiming();
        db.data.OpenAllTables(TMData::SharedOpen);
        state.ResumeTiming();
    }
    state.counters["reports"] = Reports;
}
// Two iterations only, reported in seconds.
BENCHMARK(PackAndRepairAll)->Unit(benchmark::kSecond)->Iterations(2);

void ExportAllItems(benchmark::State &state)
{
    Database &db = database();
    const QString file = db.dir.filePath(QStringLiteral("export.txt"));
    // One true flag for each of the ItemCount items turns on every item.
    const QList<bool> all(DataExport::ItemCount, true);
    for (auto _ : state) {
        // A new exporter each iteration writes over the same export.txt.
        DataExport exporter(db.data, all);
        if (exporter.write(file) != DataExport::Written) {
            state.SkipWithError(qPrintable(exporter.errorText()));
            break;
        }
    }
    state.counters["reports"] = Reports;
}
BENCHMARK(ExportAllItems)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // The temporary home is set before QGuiApplication is created. benchmark::Initialize removes
    // its own flags from argc and argv.
    useTemporaryHome(home);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
