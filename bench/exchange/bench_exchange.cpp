// Speed of the exchange with accounting: a year of a ten-year journal
// (1 000 000 events) written into a workbook behind a progress dialog, and
// the cargo reference synchronised with an item list of 100 000 lines.
//
// The journal is the one of bench_store, built once into $ZV_BENCH_DIR
// (default ./zv-bench-db) and shared with it; delete the directory to build
// it again.
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "base/cp1251.h"
#include "base/messages.h"
#include "exchange/core/cargosync.h"
#include "exchange/core/journalworkbook.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"

#include "benchjournal.h"

using namespace zv::store;
using namespace zv::exchange;

namespace {

void useJournal()
{
    static const QString dir = zv::bench::ensureJournal();
    TBVDMod1::instance().closeAll();
    Database::setDirectory(dir);
}

// One year of the journal (about 100 000 events, half of them with a net
// weight) into a workbook, as "Перенос данных в Excel" does it: the progress
// dialog of the window is updated and the events are handled as it runs.
void BM_JournalYearToXlsx(benchmark::State &state)
{
    useJournal();
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("year.xlsx"));
    const QDate from(2020, 1, 1), to(2020, 12, 31);
    WorkbookResult r;
    for (auto _ : state) {
        QProgressDialog progress(QStringLiteral("Перенос данных в Excel..."), QStringLiteral("Отмена"), 0, 100);
        progress.setMinimumDuration(0);
        progress.setValue(0);
        r = exportJournalWorkbook(path, from, to, 0, [&progress](qint64 done, qint64 total) {
            progress.setMaximum(int(total));
            progress.setValue(int(std::min(done, total)));
            QApplication::processEvents();
            return !progress.wasCanceled();
        });
    }
    state.counters["rows"] = r.written;
    state.counters["skipped"] = r.skipped;
    state.counters["MB"] = QFileInfo(path).size() / 1e6;
}
BENCHMARK(BM_JournalYearToXlsx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The window's grid over the same year: the shared query opened with the
// period and every row read, as the grid shows them.
void BM_JournalYearGrid(benchmark::State &state)
{
    useJournal();
    auto &q = TBVDMod1::instance().BVQImpJrn;
    int rows = 0;
    for (auto _ : state) {
        q.close();
        q.setParam(QStringLiteral("IN_DATE_BEG"), QDate(2020, 1, 1));
        q.setParam(QStringLiteral("IN_DATE_END"), QDate(2020, 12, 31));
        q.open();
        rows = q.fetchAllRows();
    }
    q.close();
    state.counters["rows"] = rows;
}
BENCHMARK(BM_JournalYearGrid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The item list of the accounting system: 100 000 lines, half of them codes
// of a cargo reference of 50 000 items (a quarter of those renamed), half new.
struct CargoBench {
    static constexpr int Known = 50000, Lines = 100000;
    QTemporaryDir dir;
    QString itemPath;

    CargoBench()
    {
        TBVDMod1::instance().closeAll();
        createDatabase(dir.path());
        Database::setDirectory(dir.path());
        QByteArray file;
        for (int i = 0; i < Lines; ++i) {
            const int code = i < Lines / 2 ? i * 2 : Known * 2 + i; // even codes below 100 000 are known
            const QString name = (i % 4 == 0) ? QStringLiteral("Новое имя, груз %1").arg(code)
                                              : QStringLiteral("Груз %1, фракция 5-20").arg(code);
            file += zv::toCp1251(QStringLiteral("\"00-%1\",\"%2\"\r\n").arg(code, 8, 10, QLatin1Char('0')).arg(name));
        }
        itemPath = dir.filePath(QStringLiteral("Перенос.txt"));
        QFile f(itemPath);
        f.open(QIODevice::WriteOnly);
        f.write(file);
    }
    ~CargoBench()
    {
        TBVDMod1::instance().closeAll();
        Database::setDirectory(QString());
    }
    static void resetCargo()
    {
        Database::exec(QStringLiteral("DELETE FROM CARGO"));
        Database::exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                      "INSERT INTO CARGO SELECT i + 1, 'Груз ' || (i * 2) || ', фракция 5-20', "
                                      "'00-' || printf('%08d', i * 2) FROM n")
                           .arg(Known - 1));
    }
};

// "Импорт из 1С": reading the file and filling the scratch list.
void BM_ImportItemList100k(benchmark::State &state)
{
    CargoBench bench;
    int items = 0;
    for (auto _ : state) {
        const NomenclatureFile f = readNomenclatureFile(bench.itemPath);
        fillMemCargo(f.items);
        items = f.items.size();
    }
    state.counters["items"] = items;
}
BENCHMARK(BM_ImportItemList100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// "Синхронизировать справочники": reading the scratch list and bringing the
// reference into line in one transaction.
void BM_SyncCargo100k(benchmark::State &state)
{
    CargoBench bench;
    fillMemCargo(readNomenclatureFile(bench.itemPath).items);
    SyncResult r;
    for (auto _ : state) {
        state.PauseTiming();
        CargoBench::resetCargo();
        state.ResumeTiming();
        r = synchronise(readMemCargo(), true);
    }
    state.counters["renamed"] = r.renamed;
    state.counters["added"] = r.added;
    state.counters["unchanged"] = r.unchanged;
}
BENCHMARK(BM_SyncCargo100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
