// A report's fees and realtor data in a large database: 20,000 reports,
// 80,000 service history rows, 2,000 companies, 3,000 agents and 40
// services.  Opening reads the master list, the report's history, its
// ticks and totals and its payment values; saving stores the payment
// values and makes the history match one changed tick; filling the combos
// lists every company and agent in name order.
//
// Runs in a private profile below a temporary folder, without a window.

#include "InspectionServices.h"
#include "Inspectors.h"
#include "PaymentPage.h"
#include "RealtorPage.h"
#include "RealtorRecords.h"
#include "ReportNumbers.h"
#include "TMData.h"
#include "XbRecordEdit.h"

#include "BenchHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int Reports = 20000;
constexpr int RowsPerReport = 4;
constexpr int Services = 40;
constexpr int Realtors = 2000;
constexpr int Agents = 3000;

// Holds the temporary folder and the open data module for all three benchmarks; the constructor
// builds the profile, opens the tables and fills them, so the first call to database() pays the
// whole setup outside any timed loop.
struct Database
{
    QTemporaryDir dir;
    TMData data;

    Database()
    {
        Folders::Sources s;
        // Both folders lie inside dir, and the database archive from the build's binary folder is
        // copied into the program folder before the folders are resolved.
        s.executableDir = dir.filePath(QStringLiteral("program"));
        s.shellAppData = dir.filePath(QStringLiteral("appdata"));
        QDir().mkpath(s.executableDir);
        QFile::copy(QStringLiteral(CPI_BIN_DIR "/VirginDatabase.zip"),
                    s.executableDir + QLatin1String("/VirginDatabase.zip"));
        Folders folders = Folders::resolve(s);
        QString problem;
        Inspectors::PrepareSharedDatabase(folders, &problem);
        Inspectors::PrepareDatabaseSpace(&folders, QStringLiteral("00001"), &problem);
        data.setFolders(folders);
        data.PointTablesAtInspector();
        data.OpenAllTables(TMData::SharedOpen);
        // The agents table is opened on its own after OpenAllTables; fill writes to it along with
        // the other four tables.
        data.OpenTable(data.DSet_Agents, TMData::SharedOpen);
        fill();
    }

    QString number(int i) const
    {
        // Report i becomes R and six digits, e.g. 42 gives R000042, then is padded to the width
        // the data module reports.
        return ReportNumbers::PadReportNumber(QStringLiteral("R%1").arg(i, 6, 10, QLatin1Char('0')),
                                              data.ReportNumberWidth());
    }

    void fill()
    {
        // Bulk load: these five tables do not flush each record until fill asks for it at the end.
        for (XbTable *t : {&data.DSet_PropDB, &data.DSet_ServiceHistory, &data.DSet_InspServices,
                           &data.DSet_Realtors, &data.DSet_Agents})
            t->setFlushPolicy(XbTable::FlushOnRequest);
        for (int i = 0; i < Services; ++i)
            InspectionServices::addService(data, QStringLiteral("Service %1").arg(i), 100000 + 2500 * i,
                                           i % 3);
        // Loaded after adding, so the history rows below take their codes from the 40 saved
        // services.
        const QList<InspectionServices::Service> services = InspectionServices::loadServiceList(data);
        XbTable &reports = data.DSet_PropDB;
        XbTable &history = data.DSet_ServiceHistory;
        for (int i = 0; i < Reports; ++i) {
            {
                // The braces end this edit after its commit, before the same report's history rows
                // are added.
                XbRecordEdit record(reports, XbRecordEdit::NewRecord);
                reports.setText(QStringLiteral("ReportNo"), number(i));
                // The buyer realtor code cycles through 00001 to 02000: report 0 gets 00001,
                // report 2001 gets 00002.
                reports.setText(QStringLiteral("BRealtor"),
                                QStringLiteral("%1").arg(i % Realtors + 1, 5, 10, QLatin1Char('0')));
                record.commit();
            }
            for (int r = 0; r < RowsPerReport; ++r) {
                XbRecordEdit record(history, XbRecordEdit::NewRecord);
                history.setText(QStringLiteral("ReportNo"), number(i));
                // Offsets 0, 7, 14 and 21 are distinct mod 40, so each report gets four different
                // services; report 35 gets services 35, 2, 9 and 16.
                history.setText(QStringLiteral("InspCode"), services.at((i + 7 * r) % Services).code);
                history.setNumber(history.field(QStringLiteral("InspCost")), 150.0);
                record.commit();
            }
        }
        for (int i = 0; i < Realtors; ++i) {
            RealtorRecords::Realtor r;
            // 7919 shares no factor with 2000 or 3000, so i * 7919 mod n takes each value once but
            // out of order; i = 1 gives Company 1919. The names are unique and are stored out of
            // name order.
            r.name = QStringLiteral("Company %1").arg((i * 7919) % Realtors);
            r.city = QStringLiteral("Dallas");
            r.state = QStringLiteral("TX");
            RealtorRecords::saveRealtor(data, r);
        }
        for (int i = 0; i < Agents; ++i) {
            RealtorRecords::Agent a;
            a.name = QStringLiteral("Agent %1").arg((i * 7919) % Agents);
            RealtorRecords::saveAgent(data, a);
        }
        for (XbTable *t : {&data.DSet_PropDB, &data.DSet_ServiceHistory, &data.DSet_InspServices,
                           &data.DSet_Realtors, &data.DSet_Agents}) {
            // One flush of each bulk-loaded table, then every write flushes again, the mode the
            // timed saves run in.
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

// What the fees and realtor pages read when a report opens.
void OpenFees(benchmark::State &state)
{
    Database &db = database();
    // A fixed seed, so each run opens the same sequence of reports.
    QRandomGenerator random(5);
    const int payTypes = int(InspectionServices::paymentTypes().size());
    for (auto _ : state) {
        const QString number = db.number(random.bounded(Reports));
        // The service list is loaded inside the timed loop here, while SaveFees loads it once
        // before its loop.
        const QList<InspectionServices::Service> services = InspectionServices::loadServiceList(db.data);
        const auto ticks = InspectionServices::tickServices(
            services, InspectionServices::loadServiceHistory(db.data, number));
        // 0.0825 is the tax rate given to the totals, the same value SaveFees stores.
        benchmark::DoNotOptimize(InspectionServices::computeTotals(services, ticks.checked, 0.0825));
        // A report that cannot be found ends the run with an error; the payment and realtor reads
        // below come only after this look-up in the reports table.
        if (!db.data.FindReport(db.data.DSet_PropDB, number)) {
            state.SkipWithError("report not found");
            return;
        }
        benchmark::DoNotOptimize(PaymentPage::load(db.data.DSet_PropDB, payTypes));
        TMData::RealtorDetails realtor;
        // The buyer realtor code from the report's realtor page values selects which realtor
        // details are loaded.
        db.data.LoadRealtorDetails(realtor, RealtorPage::load(db.data.DSet_PropDB).buyerRealtor);
        benchmark::DoNotOptimize(RealtorPage::realtorSummary(realtor));
    }
}
BENCHMARK(OpenFees)->Unit(benchmark::kMillisecond);

// Storing the payment values and the history after one tick changed.
void SaveFees(benchmark::State &state)
{
    Database &db = database();
    QRandomGenerator random(6);
    const int payTypes = int(InspectionServices::paymentTypes().size());
    const QList<InspectionServices::Service> services = InspectionServices::loadServiceList(db.data);
    for (auto _ : state) {
        const QString number = db.number(random.bounded(Reports));
        auto ticks = InspectionServices::tickServices(
            services, InspectionServices::loadServiceHistory(db.data, number));
        // Flips one of the 40 ticks at random, so the ticks written below differ from the loaded
        // history by one service.
        ticks.checked[random.bounded(Services)] ^= true;
        if (!db.data.FindReport(db.data.DSet_PropDB, number)) {
            state.SkipWithError("report not found");
            return;
        }
        XbTable &reports = db.data.DSet_PropDB;
        PaymentPage::Values values = PaymentPage::load(reports, payTypes);
        values.payType = 7;
        values.taxRate = 0.0825;
        {
            // Edits the current record of the reports table, the one just found, and commits
            // before the history is rewritten.
            XbRecordEdit record(reports, XbRecordEdit::CurrentRecord);
            PaymentPage::store(reports, values, payTypes);
            record.commit();
        }
        InspectionServices::writeServiceHistory(db.data, number, services, ticks.checked);
    }
}
BENCHMARK(SaveFees)->Unit(benchmark::kMillisecond);

// The company and agent lists behind the four combos.
void FillCombos(benchmark::State &state)
{
    Database &db = database();
    for (auto _ : state) {
        const auto realtors = RealtorRecords::entries(db.data, RealtorRecords::RealtorKind);
        const auto agents = RealtorRecords::entries(db.data, RealtorRecords::AgentKind);
        // Each saved company and agent must come back exactly once; any other count stops the run
        // with an error.
        if (realtors.size() != Realtors || agents.size() != Agents) {
            state.SkipWithError("lists incomplete");
            return;
        }
    }
}
BENCHMARK(FillCombos)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Declared before the application so it outlives it; useTemporaryHome is called before Qt
    // starts so the profile lies below this folder.
    QTemporaryDir home;
    useTemporaryHome(home);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
