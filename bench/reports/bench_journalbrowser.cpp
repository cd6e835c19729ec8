// Speed of the journal browser ("Генератор отчетов") as the operator meets
// it, on the ten-year benchmark journal (1 000 000 events): the real window
// built offscreen, shown and painted, with the last result of a day or of a
// year to show again; and "Установить фильтр" through its controls for a
// day and for a year, until the grid is painted. Beside them the weighing
// page's history of one vehicle on the same journal.
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <memory>

#include "benchjournal.h"
#include "reference/core/vehiclesrepository.h"
#include "reports/core/conditionbuilder.h"
#include "reports/core/filterrepository.h"
#include "reports/ui/journalbrowser.h"
#include "store/core/database.h"

using zv::reports::TBVEvenJrnForm;

namespace {

void ready()
{
    static bool done = false;
    if (!done) {
        zv::store::Database::setDirectory(zv::bench::ensureJournal());
        // The program opens its database (and checks it) at start, before
        // any window: so here, outside the measurements.
        zv::store::Database::exec(QStringLiteral("SELECT COUNT(*) FROM EVENTYPES"));
        done = true;
    }
}

template<class T>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        throw std::runtime_error(std::string("no control ") + name);
    return c;
}

// The window shown and painted, as the operator sees it.
std::unique_ptr<TBVEvenJrnForm> openWindow()
{
    auto form = std::make_unique<TBVEvenJrnForm>();
    form->show();
    QApplication::processEvents();
    form->grab(); // paint it whole: the grid's cells are drawn
    return form;
}

// A date interval of `days` days in the middle of the journal, typed into a
// new condition row as the grid's cells take it.
void dateCondition(TBVEvenJrnForm *form, int days)
{
    child<QToolButton>(form, "NavInsert")->click();
    auto *field = child<QComboBox>(form, "LCBField1");
    field->setCurrentIndex(field->findText(QStringLiteral("Дата события")));
    auto *op = child<QComboBox>(form, "LCBField2");
    op->setCurrentIndex(op->findText(zv::reports::IntervalOperation));
    QAbstractItemModel *rows = child<QTableView>(form, "DBGrid1")->model();
    const QDate from = zv::bench::FirstDay.addDays(1800);
    const int row = rows->rowCount() - 1;
    rows->setData(rows->index(row, 2), from.toString(QStringLiteral("dd.MM.yyyy")));
    rows->setData(rows->index(row, 3), from.addDays(days - 1).toString(QStringLiteral("dd.MM.yyyy")));
}

// One more condition row, its cells typed in.
void conditionRow(TBVEvenJrnForm *form, const QStringList &cells)
{
    child<QToolButton>(form, "NavInsert")->click();
    QAbstractItemModel *rows = child<QTableView>(form, "DBGrid1")->model();
    const int row = rows->rowCount() - 1;
    for (int c = 0; c < cells.size(); ++c)
        rows->setData(rows->index(row, c), cells[c]);
}

// "Установить фильтр" and the grid painted.
qint64 applyFilter(TBVEvenJrnForm *form)
{
    child<QPushButton>(form, "BtFilOn")->click();
    QApplication::processEvents();
    form->grab();
    return child<QTableView>(form, "DBGrid2")->model()->rowCount();
}

void closeWindow(std::unique_ptr<TBVEvenJrnForm> &form)
{
    child<QPushButton>(form.get(), "cxButton2")->click();
    form.reset();
    QApplication::processEvents();
}

// Opening the window: it shows again the result of `days` days left by the
// last filter.
void openWith(benchmark::State &state, int days)
{
    ready();
    {
        auto form = openWindow();
        dateCondition(form.get(), days);
        applyFilter(form.get());
        closeWindow(form);
    }
    qint64 rows = 0;
    for (auto _ : state) {
        auto form = openWindow();
        rows = child<QTableView>(form.get(), "DBGrid2")->model()->rowCount();
        state.PauseTiming();
        closeWindow(form);
        state.ResumeTiming();
    }
    state.counters["gridRows"] = double(rows);
}

void filterOf(benchmark::State &state, int days)
{
    ready();
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = openWindow();
        dateCondition(form.get(), days);
        state.ResumeTiming();
        rows = applyFilter(form.get());
        state.PauseTiming();
        closeWindow(form);
        state.ResumeTiming();
    }
    state.counters["gridRows"] = double(rows);
}

// The first opening in the program's run: the styles, fonts and the filter's
// vocabulary are read then (run once, before the others).
void BM_BrowserFirstOpen(benchmark::State &state)
{
    ready();
    for (auto _ : state) {
        auto form = openWindow();
        state.PauseTiming();
        closeWindow(form);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BrowserFirstOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The first filter of the run: the browser's own read-only connection is
// opened then.
void BM_BrowserFirstFilterDay(benchmark::State &state)
{
    ready();
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = openWindow();
        dateCondition(form.get(), 1);
        state.ResumeTiming();
        rows = applyFilter(form.get());
        state.PauseTiming();
        closeWindow(form);
        state.ResumeTiming();
    }
    state.counters["gridRows"] = double(rows);
}
BENCHMARK(BM_BrowserFirstFilterDay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// That connection's opening side by side: as it was opened before (a
// stand-alone connection of the tools, which checks the whole file first)
// and as it is now (a reader of the file the run has checked already).
void readerOpening(benchmark::State &state, bool checked)
{
    ready();
    const QString path = zv::store::Database::filePath();
    const QString name = QStringLiteral("bench-reader");
    for (auto _ : state) {
        {
            QSqlDatabase db = checked ? zv::store::Database::openFile(path, name, false)
                                      : zv::store::Database::openReader(path, name);
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT COUNT(*) FROM EVENTYPES"));
            benchmark::DoNotOptimize(q.next());
        }
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}
void BM_ReaderOpenedCheckingTheFile(benchmark::State &state) { readerOpening(state, true); }
BENCHMARK(BM_ReaderOpenedCheckingTheFile)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ReaderOpenedWithoutACheck(benchmark::State &state) { readerOpening(state, false); }
BENCHMARK(BM_ReaderOpenedWithoutACheck)->Unit(benchmark::kMillisecond)->UseRealTime();

// One vehicle in two weeks: a handful of events.
void BM_BrowserFilterVehicleOfTwoWeeks(benchmark::State &state)
{
    ready();
    const QDate from = zv::bench::FirstDay.addDays(1800);
    const QString day = from.toString(QStringLiteral("dd.MM.yyyy"));
    const QString last = from.addDays(13).toString(QStringLiteral("dd.MM.yyyy"));
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = openWindow();
        conditionRow(form.get(), {QStringLiteral("Дата события"), zv::reports::IntervalOperation, day, last,
                                  QStringLiteral("AND")});
        conditionRow(form.get(), {QStringLiteral("Гос. номер ТС"), QStringLiteral("равно"), QStringLiteral("А007ВС71"),
                                  QString(), QString()});
        state.ResumeTiming();
        rows = applyFilter(form.get());
        state.PauseTiming();
        closeWindow(form);
        state.ResumeTiming();
    }
    state.counters["gridRows"] = double(rows);
}
BENCHMARK(BM_BrowserFilterVehicleOfTwoWeeks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The weighing page's history of a vehicle (about 2 000 weighings of it in
// the journal): its last five and its tare.
void BM_VehicleHistory(benchmark::State &state)
{
    ready();
    int shown = 0;
    int vehicle = 0;
    for (auto _ : state) {
        vehicle = vehicle % zv::bench::Vehicles + 1;
        shown = int(zv::reference::VehiclesRepository::historyOf(vehicle)->weighings.size());
    }
    state.counters["shown"] = shown;
}
BENCHMARK(BM_VehicleHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BrowserOpenDay(benchmark::State &state) { openWith(state, 1); }
BENCHMARK(BM_BrowserOpenDay)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_BrowserOpenYear(benchmark::State &state) { openWith(state, 365); }
BENCHMARK(BM_BrowserOpenYear)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_BrowserFilterDay(benchmark::State &state) { filterOf(state, 1); }
BENCHMARK(BM_BrowserFilterDay)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_BrowserFilterYear(benchmark::State &state) { filterOf(state, 365); }
BENCHMARK(BM_BrowserFilterYear)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
