// The two engines side by side in one run, on the same machine: the journal
// built into a database file and copied onto a throwaway database server
// (benchserver.h), then on each engine
//   - one recording through the weighing page's recorder, with the day's
//     journal and documents open under their grid models;
//   - the day's journal of the weighing page, and the journal browser's
//     filter of a month and of a year;
//   - 1, 2 and 4 recorders in separate processes (this program started again
//     with --recorder), each recording as fast as it can for a fixed time:
//     recordings per second and the times of one recording (median, 99th
//     percentile, longest), which on the file include the waits for its
//     write lock.
// ZV_BENCH_EVENTS sets the journal's size (300 000 events, about three
// years, by default), ZV_BENCH_SECONDS the recorders' time (10 s).
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <unistd.h>
#include <vector>

#include "base/clock.h"
#include "base/messages.h"
#include "base/runvalues.h"
#include "base/settingsvalues.h"
#include "benchjournal.h"
#include "benchserver.h"
#include "journal/core/eventrecorder.h"
#include "reports/core/conditionbuilder.h"
#include "reports/core/journalquery.h"
#include "reports/core/journalresultmodel.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/datasetmodel.h"
#include "store/core/sitecopy.h"
#include "support/recorderui.h"

namespace {

enum class Engine { Sqlite, Server };

int settingFromEnv(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

int journalEvents() { return settingFromEnv("ZV_BENCH_EVENTS", 300000); }
int journalDays() { return (journalEvents() + zv::bench::EventsPerDay - 1) / zv::bench::EventsPerDay; }
// A whole, paired day of the usual size near the journal's end.
QDate recordingDay() { return zv::bench::FirstDay.addDays(journalDays() - 30); }

// The journal on both engines, built at the first use.
struct Engines {
    QTemporaryDir scratch{QDir::current().filePath(QStringLiteral("zv-bench-engines-XXXXXX"))};
    zv::bench::BenchServer server;
    QString site;   // the directory of zv.db
    QString uri;    // the server database
    QString reason; // why there is no server database
    int concurrencyRuns = 0;

    Engines()
    {
        site = scratch.filePath(QStringLiteral("site"));
        QElapsedTimer t;
        t.start();
        zv::bench::buildJournal(site, journalEvents());
        std::fprintf(stderr, "journal of %d events in the file: %.1f s\n", journalEvents(), t.elapsed() / 1000.0);
        reason = server.launch();
        if (!reason.isEmpty()) {
            std::fprintf(stderr, "no server: %s\n", qPrintable(reason));
            return;
        }
        server.adminExec(QStringLiteral("CREATE DATABASE zv_bench"));
        const QString target = server.uri(QStringLiteral("zv_bench"));
        t.restart();
        zv::store::copySiteToServer(site, target);
        std::fprintf(stderr, "copied onto the server (%s): %.1f s\n",
                     zv::bench::BenchServer::fast() ? "fsync off" : "fsync on", t.elapsed() / 1000.0);
        uri = target;
        settle();
    }

    // The copy leaves the server work to do on its own (the journal's chain
    // begun at the program's first connection, the autovacuum of the new
    // tables, the checkpoint of its journal): done now, so that it is not
    // inside the first benchmark's time.
    void settle()
    {
        zv::store::Database::setDirectory(uri);
        zv::store::Database::connection();
        zv::store::Database::setDirectory(QString());
        const QString name = QStringLiteral("zv-bench-settle");
        {
            QSqlDatabase db = zv::store::Database::openServer(uri, name, true);
            QSqlQuery q(db);
            for (const char *sql : {"VACUUM (ANALYZE)", "CHECKPOINT"})
                if (!q.exec(QString::fromLatin1(sql)))
                    std::fprintf(stderr, "%s: %s\n", sql, qPrintable(q.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

std::unique_ptr<Engines> &enginesHolder()
{
    static std::unique_ptr<Engines> e;
    return e;
}

Engines &engines()
{
    if (!enginesHolder())
        enginesHolder() = std::make_unique<Engines>();
    return *enginesHolder();
}

// Points the alias at the engine's database; false (the benchmark skipped)
// when there is no server here.
bool use(benchmark::State &state, Engine engine)
{
    Engines &e = engines();
    const QString location = engine == Engine::Sqlite ? e.site : e.uri;
    if (location.isEmpty()) {
        state.SkipWithError(qPrintable(QStringLiteral("no database server: ") + e.reason));
        return false;
    }
    if (zv::store::Database::directory() != location) {
        zv::store::TBVDMod1::instance().closeAll();
        zv::store::Database::setDirectory(location);
    }
    return true;
}

using NoWaitUi = zvtest::AgreeingRecorderUi;

// What the weighing page hands the recorder for vehicle v of the journal.
zv::journal::WeighingInput weighing(int v, bool empty, const QDate &day)
{
    zv::journal::WeighingInput in;
    in.stateNumber = QStringLiteral("А%1ВС71").arg(v, 3, 10, QLatin1Char('0'));
    in.CurrTranspID = v;
    in.driver = QStringLiteral("Фамилия1 Имя");
    in.CurrDriverID = 1;
    in.empty = empty;
    if (!empty) {
        in.cargo = QStringLiteral("Груз 1");
        in.CurrCargoID = 1;
    }
    in.shiftDate = day;
    in.WeightTotal = empty ? 10300 : 35300;
    return in;
}

void prepareRecorder()
{
    zv::Messages::setScripted(true);
    zv::settings().IntervalActualTare = 600;
    zv::run().CurrUserID = 1;
}

// The weighing page at start: both grids on the day, the journal on its last row.
void openGrids(const QDate &day)
{
    auto &dm = zv::store::TBVDMod1::instance();
    for (zv::store::Dataset *ds : {&dm.BVQWrEvJrn, &dm.BVQDoc}) {
        ds->close();
        ds->setParam("IN_DATE", day);
        ds->open();
        ds->last();
    }
}

// Recording number k of a recorder: the vehicles of recorder `index` of
// `count` are its own; its empty and loaded weighings alternate, so every
// second recording completes a pair (net weight, links, document).
bool recordOne(zv::journal::EventRecorder &recorder, const QDate &day, int index, int count, int k)
{
    const int v = 1 + (index + count * (k / 2)) % zv::bench::Vehicles;
    zv::Clock::setFixed(QDateTime(day, QTime(18, 0)).addSecs(k % 20000));
    const auto r = recorder.InsertRecordEven(weighing(v, k % 2 == 0, day));
    zv::Messages::clear();
    return r.outcome == zv::journal::RecordResult::Outcome::Recorded;
}

void BM_Record(benchmark::State &state, Engine engine)
{
    if (!use(state, engine))
        return;
    prepareRecorder();
    const QDate day = recordingDay();
    openGrids(day);
    auto &dm = zv::store::TBVDMod1::instance();
    zv::store::DatasetModel journalModel(&dm.BVQWrEvJrn);
    zv::store::DatasetModel documentModel(&dm.BVQDoc);
    NoWaitUi ui;
    zv::journal::EventRecorder recorder(dm, ui);
    const int dayEvents = journalModel.rowCount();
    static int k = 0; // the vehicles go on from engine to engine
    for (auto _ : state) {
        if (!recordOne(recorder, day, 0, 1, k++))
            state.SkipWithError("not recorded");
    }
    state.counters["day_events"] = dayEvents;
}
BENCHMARK_CAPTURE(BM_Record, sqlite, Engine::Sqlite)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK_CAPTURE(BM_Record, server, Engine::Server)->Unit(benchmark::kMillisecond)->Iterations(300);

// The weighing page's grid of a day: the query run again, every row read.
void BM_DayJournal(benchmark::State &state, Engine engine)
{
    if (!use(state, engine))
        return;
    auto &dm = zv::store::TBVDMod1::instance();
    int rows = 0;
    for (auto _ : state) {
        const QDate day = zv::bench::FirstDay.addDays(QRandomGenerator::global()->bounded(journalDays() - 1));
        dm.BVQWrEvJrn.close();
        dm.BVQWrEvJrn.setParam("IN_DATE", day);
        dm.BVQWrEvJrn.open();
        dm.BVQWrEvJrn.last();
        rows = dm.BVQWrEvJrn.recordCount();
    }
    state.counters["rows"] = rows;
}
BENCHMARK_CAPTURE(BM_DayJournal, sqlite, Engine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DayJournal, server, Engine::Server)->Unit(benchmark::kMillisecond);

// "Установить фильтр" of the journal browser on an interval of `days` days
// starting on a random day: the grid's first screen, then count and net sum.
void filter(benchmark::State &state, Engine engine, int days)
{
    using namespace zv::reports;
    if (!use(state, engine))
        return;
    FilterVocabulary v;
    v.fields = {{QStringLiteral("DATE_EVEN"), QStringLiteral("Дата события"), QStringLiteral("EVENJRN")}};
    v.operations = {{QStringLiteral("BETWEEN"), IntervalOperation}};
    JournalResultModel model;
    JournalTotals totals;
    for (auto _ : state) {
        const QDate from =
            zv::bench::FirstDay.addDays(QRandomGenerator::global()->bounded(std::max(1, journalDays() - days)));
        const Condition c = buildCondition(
            {{QStringLiteral("Дата события"), IntervalOperation, from.toString(QStringLiteral("dd.MM.yyyy")),
              from.addDays(days - 1).toString(QStringLiteral("dd.MM.yyyy")), QString()}},
            v);
        model.open(c);
        totals = model.totals() ? *model.totals() : JournalQuery::totals(c); // as the browser does
        benchmark::DoNotOptimize(model.data(model.index(0, 0)));
    }
    state.counters["rows"] = double(totals.count);
}

void BM_FilterMonth(benchmark::State &state, Engine engine) { filter(state, engine, 31); }
BENCHMARK_CAPTURE(BM_FilterMonth, sqlite, Engine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterMonth, server, Engine::Server)->Unit(benchmark::kMillisecond);

void BM_FilterYear(benchmark::State &state, Engine engine) { filter(state, engine, 365); }
BENCHMARK_CAPTURE(BM_FilterYear, sqlite, Engine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterYear, server, Engine::Server)->Unit(benchmark::kMillisecond);

// One recorder process: records from `start` (ms since the epoch) for
// `seconds`, then prints "recorded failed" and the time of each recording in
// microseconds.
int recorderMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s --recorder LOCATION DAY INDEX COUNT START SECONDS\n", argv[0]);
        return 2;
    }
    const QStringList a = app.arguments();
    const QString location = a[2];
    const QDate day = QDate::fromString(a[3], Qt::ISODate);
    const int index = a[4].toInt(), count = a[5].toInt();
    const qint64 start = a[6].toLongLong(), end = start + 1000LL * a[7].toInt();
    try {
        zv::store::Database::setDirectory(location);
        prepareRecorder();
        openGrids(day);
        auto &dm = zv::store::TBVDMod1::instance();
        zv::store::DatasetModel journalModel(&dm.BVQWrEvJrn);
        zv::store::DatasetModel documentModel(&dm.BVQDoc);
        NoWaitUi ui;
        zv::journal::EventRecorder recorder(dm, ui);
        while (QDateTime::currentMSecsSinceEpoch() < start)
            QThread::msleep(1);
        std::vector<qint64> times;
        int failed = 0;
        QElapsedTimer t;
        for (int k = 0; QDateTime::currentMSecsSinceEpoch() < end; ++k) {
            t.start();
            if (recordOne(recorder, day, index, count, k))
                times.push_back(t.nsecsElapsed() / 1000);
            else
                ++failed;
        }
        std::printf("%zu %d\n", times.size(), failed);
        for (qint64 us : times)
            std::printf("%lld\n", static_cast<long long>(us));
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "recorder %d: %s\n", index, e.what());
        return 1;
    }
}

// The machine's processor time so far, summed over its processors (in
// clock ticks, from /proc/stat): busy (the recorders, the server and anything
// else) and in all.
struct CpuTicks {
    long long busy = 0, total = 0;
};

CpuTicks machineCpu()
{
    CpuTicks t;
    std::FILE *f = std::fopen("/proc/stat", "r");
    if (!f)
        return t;
    long long v[8] = {};
    if (std::fscanf(f, "cpu %lld %lld %lld %lld %lld %lld %lld %lld", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                    &v[7])
        == 8) {
        // user nice system idle iowait irq softirq steal
        t.busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
        t.total = t.busy + v[3] + v[4];
    }
    std::fclose(f);
    return t;
}

void sleepUntil(qint64 msSinceEpoch)
{
    for (qint64 now; (now = QDateTime::currentMSecsSinceEpoch()) < msSinceEpoch;)
        QThread::msleep(std::min<qint64>(msSinceEpoch - now, 100));
}

// `recorders` processes recording at once on a day of their own after the
// journal's end. Besides the times, how busy the machine's processors were
// while they recorded, and the processor time of the whole machine per
// recording: with every processor busy the throughput is the processors'
// limit, not the engine's.
void BM_Recorders(benchmark::State &state, Engine engine)
{
    if (!use(state, engine))
        return;
    const int recorders = int(state.range(0));
    const int seconds = settingFromEnv("ZV_BENCH_SECONDS", 10);
    Engines &e = engines();
    const QString location = engine == Engine::Sqlite ? e.site : e.uri;
    const QDate day = zv::bench::FirstDay.addDays(journalDays() + 1 + e.concurrencyRuns++);
    std::vector<qint64> times;
    int recorded = 0, failed = 0;
    long long busyTicks = 0, totalTicks = 0, windowMs = 0;
    for (auto _ : state) {
        // Time for every process to start and connect before they record.
        const qint64 start = QDateTime::currentMSecsSinceEpoch() + 3000;
        std::vector<std::unique_ptr<QProcess>> procs;
        for (int i = 0; i < recorders; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--recorder"), location, day.toString(Qt::ISODate), QString::number(i),
                      QString::number(recorders), QString::number(start), QString::number(seconds)});
            procs.push_back(std::move(p));
        }
        // The window in which they record; its middle only, clear of the
        // starts and ends of the processes.
        const qint64 margin = std::min<qint64>(1000, 1000LL * seconds / 5);
        sleepUntil(start + margin);
        const CpuTicks before = machineCpu();
        sleepUntil(start + 1000LL * seconds - margin);
        const CpuTicks after = machineCpu();
        busyTicks += after.busy - before.busy;
        totalTicks += after.total - before.total;
        windowMs += 1000LL * seconds - 2 * margin;
        for (auto &p : procs) {
            if (!p->waitForFinished(1000 * (seconds + 120)) || p->exitCode() != 0) {
                state.SkipWithError("a recorder failed");
                return;
            }
            const QList<QByteArray> lines = p->readAllStandardOutput().split('\n');
            const QList<QByteArray> head = lines.value(0).split(' ');
            recorded += head.value(0).toInt();
            failed += head.value(1).toInt();
            for (qsizetype i = 1; i < lines.size(); ++i)
                if (!lines[i].isEmpty())
                    times.push_back(lines[i].toLongLong());
        }
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) {
        return times.empty() ? 0.0 : times[std::min(times.size() - 1, size_t(q * times.size()))] / 1000.0;
    };
    state.counters["recordings_per_s"] = double(recorded) / seconds;
    state.counters["failed"] = failed;
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = times.empty() ? 0.0 : times.back() / 1000.0;
    if (totalTicks > 0 && recorded > 0 && windowMs > 0) {
        const double processors = double(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
        const double busy = double(busyTicks) / double(totalTicks);
        state.counters["cpu_busy_pct"] = 100.0 * busy;
        // The recordings of the window at the rate of the whole run.
        const double inWindow = double(recorded) / seconds * (windowMs / 1000.0);
        state.counters["cpu_ms_per_rec"] = busy * processors * windowMs / inWindow;
    }
}
BENCHMARK_CAPTURE(BM_Recorders, sqlite, Engine::Sqlite)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Recorders, server, Engine::Server)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--recorder") == 0)
        return recorderMain(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int rc = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    // The server stopped and the scratch removed while the program still runs.
    zv::store::TBVDMod1::instance().closeAll();
    zv::store::Database::setDirectory(QString());
    enginesHolder().reset();
    return rc;
}
