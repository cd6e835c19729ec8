// Speed of the store on a journal of ten years: 1 000 000 events of about
// 500 vehicles, with a document for every loaded weighing.
//
// The database is built once into $ZV_BENCH_DIR (default ./zv-bench-db) and
// reused by later runs; delete the directory to build it again.
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "benchjournal.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"

using namespace zv::store;

namespace {

using namespace zv::bench;

TBVDMod1 &module()
{
    static bool ready = false;
    if (!ready) {
        const QString dir = benchDir();
        if (!QFileInfo::exists(dir + QStringLiteral("/zv.db")))
            buildJournal(dir);
        Database::setDirectory(dir);
        ready = true;
    }
    return TBVDMod1::instance();
}

QDate randomDay() { return FirstDay.addDays(QRandomGenerator::global()->bounded(Events / EventsPerDay)); }

// The day's journal as the weighing page shows it: re-run, read every row, last row.
void BM_DayJournal(benchmark::State &state)
{
    auto &m = module();
    int rows = 0;
    for (auto _ : state) {
        m.BVQWrEvJrn.close();
        m.BVQWrEvJrn.setParam(QStringLiteral("IN_DATE"), randomDay());
        m.BVQWrEvJrn.open();
        rows = m.BVQWrEvJrn.fetchAllRows();
        m.BVQWrEvJrn.last();
        benchmark::DoNotOptimize(m.BVQWrEvJrn.fieldByName(QStringLiteral("NameCargo")).asString());
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_DayJournal)->Unit(benchmark::kMillisecond);

// Opening the whole journal with every name (the recording opens it once
// when it is closed): the first rows are read, the rest as the cursor moves.
void BM_WholeJournalOpen(benchmark::State &state)
{
    auto &m = module();
    for (auto _ : state) {
        m.BVQEvenJrn.close();
        m.BVQEvenJrn.open();
        benchmark::DoNotOptimize(m.BVQEvenJrn.fieldByName(QStringLiteral("NameModel")).asString());
    }
}
BENCHMARK(BM_WholeJournalOpen)->Unit(benchmark::kMillisecond);

// The pair search of a recording: open events of one vehicle, one mode, one day.
void BM_FindPair(benchmark::State &state)
{
    auto &m = module();
    auto *rnd = QRandomGenerator::global();
    for (auto _ : state) {
        const QDate day = randomDay();
        m.BVQFindPair.close();
        m.BVQFindPair.setParam(QStringLiteral("IN_DATE_BEG"), day);
        m.BVQFindPair.setParam(QStringLiteral("IN_DATE_END"), day);
        m.BVQFindPair.setParam(QStringLiteral("IN_ID_TRANSP"), 1 + rnd->bounded(Vehicles));
        m.BVQFindPair.setParam(QStringLiteral("IN_MODE"), rnd->bounded(2));
        m.BVQFindPair.open();
        benchmark::DoNotOptimize(m.BVQFindPair.recordCount());
    }
}
BENCHMARK(BM_FindPair)->Unit(benchmark::kMicrosecond);

void BM_GetMaxID(benchmark::State &state)
{
    auto &m = module();
    for (auto _ : state)
        benchmark::DoNotOptimize(m.GetMaxID(QStringLiteral("EvenJrn"), QStringLiteral("ID_RECORD")));
}
BENCHMARK(BM_GetMaxID)->Unit(benchmark::kMicrosecond);

// The table component finds one journal row by its identifier.
void BM_LocateEvent(benchmark::State &state)
{
    auto &m = module();
    TBVDMod1::OpenIfClosed(m.BVTEvenJrn);
    auto *rnd = QRandomGenerator::global();
    for (auto _ : state) {
        if (!m.BVTEvenJrn.locate(QStringLiteral("ID_RECORD"), 1 + rnd->bounded(Events)))
            state.SkipWithError("row not found");
    }
}
BENCHMARK(BM_LocateEvent)->Unit(benchmark::kMicrosecond);

// Changing the pairing mark of one journal row: locate, edit, post (one
// durable commit each).
void BM_LocateEditPost(benchmark::State &state)
{
    auto &m = module();
    TBVDMod1::OpenIfClosed(m.BVTEvenJrn);
    auto *rnd = QRandomGenerator::global();
    for (auto _ : state) {
        m.BVTEvenJrn.locate(QStringLiteral("ID_RECORD"), 1 + rnd->bounded(Events));
        m.BVTEvenJrn.edit();
        m.BVTEvenJrn.fieldByName(QStringLiteral("RESFIELD_1")).setString(QString::number(rnd->bounded(40000)));
        m.BVTEvenJrn.post();
    }
}
BENCHMARK(BM_LocateEditPost)->Unit(benchmark::kMillisecond);

// Edit and post alone, on the row the cursor stands on.
void BM_EditPost(benchmark::State &state)
{
    auto &m = module();
    TBVDMod1::OpenIfClosed(m.BVTEvenJrn);
    auto *rnd = QRandomGenerator::global();
    m.BVTEvenJrn.locate(QStringLiteral("ID_RECORD"), 1 + rnd->bounded(Events));
    for (auto _ : state) {
        m.BVTEvenJrn.edit();
        m.BVTEvenJrn.fieldByName(QStringLiteral("RESFIELD_1")).setString(QString::number(rnd->bounded(40000)));
        m.BVTEvenJrn.post();
    }
}
BENCHMARK(BM_EditPost)->Unit(benchmark::kMillisecond);

// The engine alone: one UPDATE of one row by its identifier, committed with
// a full sync, as the reference for the edit and post above.
void BM_DurableCommit(benchmark::State &state)
{
    module();
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("UPDATE EVENJRN SET RESFIELD_1 = ? WHERE ID_RECORD = ?"));
    auto *rnd = QRandomGenerator::global();
    for (auto _ : state) {
        q.bindValue(0, QString::number(rnd->bounded(40000)));
        q.bindValue(1, 1 + rnd->bounded(Events));
        if (!q.exec())
            state.SkipWithError("update failed");
    }
}
BENCHMARK(BM_DurableCommit)->Unit(benchmark::kMillisecond);

// Recording a new event: allocate the identifier, append, post (the engine
// numbers the document); the row is removed again so the journal stays the same.
void BM_AppendEvent(benchmark::State &state)
{
    auto &m = module();
    TBVDMod1::OpenIfClosed(m.BVTEvenJrn);
    for (auto _ : state) {
        m.BVTEvenJrn.append();
        m.BVTEvenJrn.fieldByName(QStringLiteral("ID_RECORD"))
            .setInteger(m.AllocateID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD")));
        m.BVTEvenJrn.fieldByName(QStringLiteral("DATE_EVEN")).setDate(QDate(2025, 1, 1));
        m.BVTEvenJrn.fieldByName(QStringLiteral("TIME_EVEN")).setString(QStringLiteral("12:00:00"));
        m.BVTEvenJrn.fieldByName(QStringLiteral("WCARGO")).setString(QStringLiteral("12000"));
        m.BVTEvenJrn.post();
        state.PauseTiming();
        m.BVTEvenJrn.remove();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AppendEvent)->Unit(benchmark::kMillisecond);

// Opening the store as the program does once per run: the look at the file
// (header, tables, the engine's quick integrity check over every page) and
// the connection. The check's share is measured beside it on the same file.
void BM_OpenStore(benchmark::State &state)
{
    auto &m = module();
    const double megabytes = QFileInfo(Database::filePath()).size() / 1e6;
    for (auto _ : state) {
        m.closeAll();
        Database::close();
        benchmark::DoNotOptimize(Database::connection().isOpen());
    }
    state.counters["MB"] = megabytes;
}
BENCHMARK(BM_OpenStore)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_QuickCheckAlone(benchmark::State &state)
{
    module();
    for (auto _ : state) {
        QSqlQuery q(Database::connection());
        if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next() || q.value(0).toString() != QLatin1String("ok"))
            state.SkipWithError("quick check failed");
    }
}
BENCHMARK(BM_QuickCheckAlone)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
