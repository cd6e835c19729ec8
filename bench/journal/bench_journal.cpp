// Recording a weighing into a journal of ten years (1 000 000 events, 500
// vehicles): the pair search, the new row, the links, the net weight, the
// document and the re-reading of the day's grids. The two modal waits (the
// interval question and the net weight window) answer at once.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "base/clock.h"
#include "base/messages.h"
#include "base/runvalues.h"
#include "base/settingsvalues.h"
#include "journal/core/eventrecorder.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/datasetmodel.h"
#include "support/recorderui.h"

namespace {

constexpr int Vehicles = 500;
constexpr int Events = 1000000;
constexpr int Days = 3650;
const QDate LastDay(2026, 3, 2);
// A busy day after the ten years: BusyDayEvents weighings, all paired.
const QDate BusyDay = LastDay.addDays(1);
constexpr int BusyDayEvents = 10000;
// A day of the usual size (~275 events) that no other benchmark records on.
const QDate NormalDay = LastDay.addDays(-400);

using NoWaitUi = zvtest::AgreeingRecorderUi;

QString stateNumber(int v) { return QStringLiteral("А%1ВС").arg(v, 3, 10, QLatin1Char('0')); }

// What the weighing page hands the recorder for vehicle v: the driver, and
// the cargo of a loaded weighing.
zv::journal::WeighingInput weighing(int v, bool empty, const QDate &day, double weight)
{
    zv::journal::WeighingInput in;
    in.stateNumber = stateNumber(v);
    in.CurrTranspID = v;
    in.driver = "Петров Иван Иванович";
    in.CurrDriverID = 1;
    in.empty = empty;
    if (!empty) {
        in.cargo = "Щебень";
        in.CurrCargoID = 1;
    }
    in.shiftDate = day;
    in.WeightTotal = weight;
    return in;
}

// Builds the journal once in one transaction: Events rows spread evenly over
// Days days, alternating empty and loaded weighings of the vehicles, all
// paired except the last day's.
void buildJournal(const QString &dir)
{
    zv::store::createDatabase(dir);
    zv::store::Database::setDirectory(dir);
    QSqlDatabase db = zv::store::Database::connection();
    zv::store::Database::beginTransaction();
    QSqlQuery q(db);
    q.prepare("INSERT INTO TRANSPORT (ID_TRANSP, STATENUMB, NAMETRANSP, W_EMPTYCAR, W_EMPTY_TR, IDRF) "
              "VALUES (?, ?, ?, '7000', '0', ?)");
    for (int v = 1; v <= Vehicles; ++v) {
        q.addBindValue(v);
        q.addBindValue(stateNumber(v));
        q.addBindValue(QStringLiteral("КАМАЗ %1").arg(v % 17));
        q.addBindValue(QStringLiteral("TAG%1").arg(v));
        q.exec();
    }
    q.exec("INSERT INTO CARGO (ID_CARGO, NAMECARGO, CODCARGO) VALUES (1, 'Щебень', '001')");
    q.exec(
        "INSERT INTO DRIVER (ID_DRIVER, LASTN_DRIV, FIRSN_DRIV, PATR_DRIV) VALUES (1, 'Петров', 'Иван', 'Иванович')");

    q.prepare("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, ID_TRANSP, ID_DRIVER, ID_OPERAT, ID_CARGO, "
              "ID_CARGOTY, COMMENT, ID_EVENTYP, RESFIELD_2, RESFIELD_1, MODE_EN_DP, WCARGO, AT_OP_AUTO, PROPCARGO, "
              "ID_DOCUMEN) VALUES (?, ?, ?, ?, 1, 1, ?, 105, '', ?, ?, ?, ?, ?, 0, '', ?)");
    const QDate firstDay = LastDay.addDays(-(Days - 1));
    for (int i = 0; i < Events; ++i) {
        const int perDay = (Events + Days - 1) / Days; // even: a pair never spans two days
        const int day = i / perDay;
        const int inDay = i % perDay;
        const int pair = i / 2;
        const bool empty = (i % 2) == 0;
        const int secs = 6 * 3600 + (inDay * 50000 / perDay);
        q.addBindValue(i + 1);
        q.addBindValue(firstDay.addDays(day).toString(Qt::ISODate));
        q.addBindValue(QTime(0, 0).addSecs(secs).toString("hh:mm:ss"));
        q.addBindValue(pair % Vehicles + 1);
        q.addBindValue(empty ? 0 : 1);
        q.addBindValue(empty ? 127 : 126);
        q.addBindValue(day == Days - 1 ? 0 : 1);
        q.addBindValue(empty ? QString() : QStringLiteral("13000"));
        q.addBindValue(empty ? 1 : 0);
        q.addBindValue(empty ? QStringLiteral("7000") : QStringLiteral("20000"));
        q.addBindValue(i + 1);
        if (!q.exec())
            qFatal("%s", qPrintable(q.lastError().text()));
    }
    for (int i = 0; i < BusyDayEvents; ++i) {
        const int id = Events + i + 1;
        const bool empty = (i % 2) == 0;
        q.addBindValue(id);
        q.addBindValue(BusyDay.toString(Qt::ISODate));
        q.addBindValue(QTime(6, 0).addSecs(i * 5).toString("hh:mm:ss"));
        q.addBindValue((i / 2) % Vehicles + 1);
        q.addBindValue(empty ? 0 : 1);
        q.addBindValue(empty ? 127 : 126);
        q.addBindValue(1);
        q.addBindValue(empty ? QString() : QStringLiteral("13000"));
        q.addBindValue(empty ? 1 : 0);
        q.addBindValue(empty ? QStringLiteral("7000") : QStringLiteral("20000"));
        q.addBindValue(id);
        if (!q.exec())
            qFatal("%s", qPrintable(q.lastError().text()));
    }
    // The documents of the loaded weighings of the days the grids show.
    if (!q.exec(
            QStringLiteral("INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, TIME_DOC) SELECT ID_DOCUMEN, DATE_EVEN, "
                           "TIME_EVEN FROM EVENJRN WHERE DATE_EVEN IN ('%1', '%2', '%3') AND MODE_EN_DP = 0")
                .arg(LastDay.toString(Qt::ISODate), NormalDay.toString(Qt::ISODate), BusyDay.toString(Qt::ISODate))))
        qFatal("%s", qPrintable(q.lastError().text()));
    zv::store::Database::commit();
}

struct Journal {
    QTemporaryDir dir;
    Journal() { buildJournal(dir.path()); }
};

Journal &journal()
{
    static Journal j;
    return j;
}

// Each iteration records one weighing of the next vehicle; the empty and
// loaded weighings of a vehicle alternate, so every second recording
// completes a pair (net, links, document).
void BM_InsertRecordEven(benchmark::State &state)
{
    journal();
    zv::Messages::setScripted(true);
    zv::settings().IntervalActualTare = 60;
    zv::run().CurrUserID = 1;
    NoWaitUi ui;
    zv::journal::EventRecorder recorder(zv::store::TBVDMod1::instance(), ui);
    zv::store::TBVDMod1::instance().BVQDoc.setParam("IN_DATE", LastDay); // as the program's start sets it
    static int n = 0;
    for (auto _ : state) {
        const int v = (n / 2) % Vehicles + 1;
        const bool empty = (n % 2) == 0;
        // Twenty pairs a day, moving back one day after them, so the day's
        // journal keeps its usual size (~275 events) however long it runs.
        const QDate day = LastDay.addDays(-((n / 2 / 20) % 365));
        zv::Clock::setFixed(QDateTime(day, QTime(20, 0)).addSecs(n % 7000));
        const auto r = recorder.InsertRecordEven(weighing(v, empty, day, empty ? 7000 : 20000));
        if (r.outcome != zv::journal::RecordResult::Outcome::Recorded)
            state.SkipWithError("not recorded");
        ++n;
        zv::Messages::clear();
    }
}
BENCHMARK(BM_InsertRecordEven)->Unit(benchmark::kMillisecond);

// The finishing step alone: the day's journal and documents re-read for the
// grids, and the vehicle list re-read after an empty weighing.
void BM_RereadDayJournal(benchmark::State &state)
{
    journal();
    auto &dm = zv::store::TBVDMod1::instance();
    for (auto _ : state) {
        dm.BVQWrEvJrn.close();
        dm.BVQWrEvJrn.setParam("IN_DATE", LastDay.addDays(-1));
        dm.BVQWrEvJrn.open();
        dm.BVQWrEvJrn.last();
    }
}
BENCHMARK(BM_RereadDayJournal)->Unit(benchmark::kMillisecond);

void BM_RereadDayDocuments(benchmark::State &state)
{
    journal();
    auto &dm = zv::store::TBVDMod1::instance();
    dm.BVQDoc.setParam("IN_DATE", LastDay);
    for (auto _ : state) {
        dm.BVQDoc.close();
        dm.BVQDoc.open();
        dm.BVQDoc.last();
    }
}
BENCHMARK(BM_RereadDayDocuments)->Unit(benchmark::kMillisecond);

void BM_RereadVehicleList(benchmark::State &state)
{
    journal();
    auto &dm = zv::store::TBVDMod1::instance();
    for (auto _ : state) {
        dm.BVQTransport.close();
        dm.BVQTransport.open();
    }
}
BENCHMARK(BM_RereadVehicleList)->Unit(benchmark::kMillisecond);

// One recording as the weighing page sees it: InsertRecordEven with the day's
// journal and documents open under their grid models, on a day that holds
// about range(0) events (the ten years' last day, ~275, or the busy day,
// 10 000). The recording brings the grids up to date; the time includes the
// models following the changed rows. Each iteration adds one event, so the
// runs are kept short for the day to keep its size. With newEmptyWeights
// every empty weighing stores an empty weight other than the vehicle's last
// one, so all the vehicle's rows of the day (each shows it) are read again.
void recordOnDay(benchmark::State &state, const QDate &day, bool newEmptyWeights = false)
{
    journal();
    zv::Messages::setScripted(true);
    zv::settings().IntervalActualTare = 600;
    zv::run().CurrUserID = 1;
    NoWaitUi ui;
    auto &dm = zv::store::TBVDMod1::instance();
    zv::journal::EventRecorder recorder(dm, ui);
    // The page at start: both grids on the day, the journal on its last row.
    for (zv::store::Dataset *ds : {&dm.BVQWrEvJrn, &dm.BVQDoc}) {
        ds->close();
        ds->setParam("IN_DATE", day);
        ds->open();
        ds->last();
    }
    zv::store::DatasetModel journalModel(&dm.BVQWrEvJrn);
    zv::store::DatasetModel documentModel(&dm.BVQDoc);
    const qint64 readBefore = dm.BVQWrEvJrn.rowsRead() + dm.BVQDoc.rowsRead();
    const int rowsBefore = journalModel.rowCount();
    static int n = 0; // the vehicles go on from run to run
    for (auto _ : state) {
        const int v = (n / 2) % Vehicles + 1;
        const bool empty = (n % 2) == 0;
        zv::Clock::setFixed(QDateTime(day, QTime(20, 0)).addSecs(n % 10000));
        const double weight = empty ? (newEmptyWeights ? 7000 + 10 * (n % 97) : 7000) : 20000;
        const auto r = recorder.InsertRecordEven(weighing(v, empty, day, weight));
        if (r.outcome != zv::journal::RecordResult::Outcome::Recorded)
            state.SkipWithError("not recorded");
        if (journalModel.rowCount() != dm.BVQWrEvJrn.recordCount())
            state.SkipWithError("the grid lost rows");
        ++n;
        zv::Messages::clear();
    }
    state.counters["day_events"] = rowsBefore;
    state.counters["rows_read_per_recording"] = benchmark::Counter(
        double(dm.BVQWrEvJrn.rowsRead() + dm.BVQDoc.rowsRead() - readBefore), benchmark::Counter::kAvgIterations);
}

void BM_RecordWithGrids_NormalDay(benchmark::State &state) { recordOnDay(state, NormalDay); }
BENCHMARK(BM_RecordWithGrids_NormalDay)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_RecordWithGrids_BusyDay(benchmark::State &state) { recordOnDay(state, BusyDay); }
BENCHMARK(BM_RecordWithGrids_BusyDay)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_RecordWithGrids_BusyDayNewEmptyWeights(benchmark::State &state) { recordOnDay(state, BusyDay, true); }
BENCHMARK(BM_RecordWithGrids_BusyDayNewEmptyWeights)->Unit(benchmark::kMillisecond)->Iterations(200);

// The finishing step as it was before: both queries read whole under their
// grid models after every recording.
void rereadOnDay(benchmark::State &state, const QDate &day)
{
    journal();
    auto &dm = zv::store::TBVDMod1::instance();
    zv::store::DatasetModel journalModel(&dm.BVQWrEvJrn);
    zv::store::DatasetModel documentModel(&dm.BVQDoc);
    for (zv::store::Dataset *ds : {&dm.BVQWrEvJrn, &dm.BVQDoc}) {
        ds->close();
        ds->setParam("IN_DATE", day);
    }
    for (auto _ : state) {
        for (zv::store::Dataset *ds : {&dm.BVQDoc, &dm.BVQWrEvJrn}) {
            ds->close();
            ds->open();
            ds->last();
        }
    }
    state.counters["day_events"] = journalModel.rowCount();
}

void BM_FullRereadWithGrids_NormalDay(benchmark::State &state) { rereadOnDay(state, NormalDay); }
BENCHMARK(BM_FullRereadWithGrids_NormalDay)->Unit(benchmark::kMillisecond);

void BM_FullRereadWithGrids_BusyDay(benchmark::State &state) { rereadOnDay(state, BusyDay); }
BENCHMARK(BM_FullRereadWithGrids_BusyDay)->Unit(benchmark::kMillisecond);

} // namespace
