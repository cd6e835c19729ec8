// Speed of the journal browser and its report on the ten-year benchmark
// journal (1 000 000 events): applying a date filter of one month or one
// year (first screen of the grid, count and net sum), the grid's first
// screen of the whole journal, and a report of 10 000 rows written as PDF.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>

#include "benchjournal.h"
#include "reports/core/conditionbuilder.h"
#include "reports/core/journalquery.h"
#include "reports/core/journalreport.h"
#include "reports/core/journalresultmodel.h"
#include "store/core/database.h"

using namespace zv::reports;

namespace {

void ready()
{
    static bool done = false;
    if (!done) {
        zv::store::Database::setDirectory(zv::bench::ensureJournal());
        done = true;
    }
}

FilterVocabulary dates()
{
    FilterVocabulary v;
    v.fields = {{QStringLiteral("DATE_EVEN"), QStringLiteral("Дата события"), QStringLiteral("EVENJRN")}};
    v.operations = {{QStringLiteral("BETWEEN"), IntervalOperation}};
    return v;
}

// An interval of `days` days starting on a random day of the journal.
Condition randomInterval(int days)
{
    const int span = zv::bench::Events / zv::bench::EventsPerDay - days;
    const QDate from = zv::bench::FirstDay.addDays(QRandomGenerator::global()->bounded(span));
    const QDate to = from.addDays(days - 1);
    return buildCondition(
        {{QStringLiteral("Дата события"), IntervalOperation, from.toString(QStringLiteral("dd.MM.yyyy")),
          to.toString(QStringLiteral("dd.MM.yyyy")), QString()}},
        dates());
}

// "Установить фильтр": the grid's first screen, then count and net sum.
void applyFilter(benchmark::State &state, int days)
{
    ready();
    JournalResultModel model;
    JournalTotals totals;
    for (auto _ : state) {
        const Condition c = randomInterval(days);
        model.open(c);
        totals = JournalQuery::totals(c);
        benchmark::DoNotOptimize(model.data(model.index(0, 0)));
    }
    state.counters["rows"] = double(totals.count);
    state.counters["rowsRead"] = model.rowsRead();
}

void BM_FilterOneMonth(benchmark::State &state) { applyFilter(state, 31); }
BENCHMARK(BM_FilterOneMonth)->Unit(benchmark::kMillisecond);

void BM_FilterOneYear(benchmark::State &state) { applyFilter(state, 365); }
BENCHMARK(BM_FilterOneYear)->Unit(benchmark::kMillisecond);

// "Отменить фильтр": the whole journal in the grid; only its first page is read.
void BM_WholeJournalFirstScreen(benchmark::State &state)
{
    ready();
    JournalResultModel model;
    for (auto _ : state) {
        model.open(std::nullopt);
        benchmark::DoNotOptimize(model.data(model.index(0, 0)));
    }
    state.counters["rowsRead"] = model.rowsRead();
}
BENCHMARK(BM_WholeJournalFirstScreen)->Unit(benchmark::kMillisecond);

// Count and net sum of the whole journal (the size of the report's progress).
void BM_WholeJournalTotals(benchmark::State &state)
{
    ready();
    JournalTotals t;
    for (auto _ : state)
        t = JournalQuery::totals(std::nullopt);
    state.counters["rows"] = double(t.count);
}
BENCHMARK(BM_WholeJournalTotals)->Unit(benchmark::kMillisecond);

// The report of 10 000 filtered rows as a PDF file (query, layout, file).
void BM_ReportPdf10000Rows(benchmark::State &state)
{
    ready();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.pdf"));
    ReportOutcome out;
    for (auto _ : state) {
        const Condition c = randomInterval(37); // 274 a day: about 10 100 rows
        // The first 10 000 rows of the interval.
        const ReportRowSource all = JournalReport::journalRows(c);
        qint64 n = 0;
        const ReportRowSource rows = [&all, &n](ReportRow &r) { return n++ < 10000 && all(r); };
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        {
            QPdfWriter pdf(&f);
            pdf.setResolution(300);
            out = JournalReport::draw(pdf, rows);
        }
        f.close();
        state.counters["pages"] = out.pages;
        state.counters["bytes"] = double(QFileInfo(file).size());
    }
    state.counters["rows"] = double(out.rows);
}
BENCHMARK(BM_ReportPdf10000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
