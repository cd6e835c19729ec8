// Opening the reference browsers and search dialogs over large lists, and
// one character typed into their search box: 100 000 cargo rows and 20 000
// vehicles (with models, owners and trailers) in a database built once in a
// temporary directory. The windows are shown offscreen and the event loop
// runs, so painting the grid is part of every figure.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "reference/core/referencebooks.h"
#include "reference/core/searchlists.h"
#include "reference/ui/referencebrowser.h"
#include "reference/ui/searchform.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"

using namespace zv::reference;
using zv::store::Database;
using zv::store::TBVDMod1;

namespace {

constexpr int CargoRows = 100000;
constexpr int VehicleRows = 20000;

QString cargoName(int i) { return QStringLiteral("Груз %1").arg((i * 7919) % CargoRows, 6, 10, QLatin1Char('0')); }

void buildDatabase(const QString &dir)
{
    zv::store::createDatabase(dir);
    Database::setDirectory(dir);
    Database::beginTransaction();
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("INSERT INTO CARGO (ID_CARGO, NAMECARGO, CODCARGO) VALUES (?, ?, ?)"));
    for (int i = 1; i <= CargoRows; ++i) {
        q.addBindValue(i);
        q.addBindValue(cargoName(i));
        q.addBindValue(QStringLiteral("00-%1").arg(i, 8, 10, QLatin1Char('0')));
        q.exec();
    }
    for (int i = 1; i <= 50; ++i) {
        Database::exec(QStringLiteral("INSERT INTO MODEL (ID_MODEL, NAMEMODEL) VALUES (%1, 'Модель %1')").arg(i));
        Database::exec(QStringLiteral("INSERT INTO OWNER (ID_OWNER, NAME_OWNER) VALUES (%1, 'Владелец %1')").arg(i));
        Database::exec(QStringLiteral("INSERT INTO TRAILER (ID_TRAILER, NAMETR) VALUES (%1, 'Прицеп %1')").arg(i));
    }
    q.prepare(QStringLiteral("INSERT INTO TRANSPORT (ID_TRANSP, NAMETRANSP, STATENUMB, IDRF, W_EMPTYCAR, ID_MODEL, "
                             "ID_OWNER, ID_TRAILER, ATT_DRIVER) VALUES (?, ?, ?, ?, '8000', ?, ?, ?, 'НЕТ')"));
    for (int i = 1; i <= VehicleRows; ++i) {
        q.addBindValue(i);
        q.addBindValue(i % 2 ? QStringLiteral("Самосвал") : QStringLiteral("Тягач"));
        q.addBindValue(QStringLiteral("А%1ВС71").arg((i * 7) % VehicleRows, 5, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("TAG-%1").arg(i, 6, 10, QLatin1Char('0')));
        q.addBindValue(i % 50 + 1);
        q.addBindValue(i % 50 + 1);
        q.addBindValue(i % 3 ? 0 : i % 50 + 1);
        q.exec();
    }
    Database::commit();
}

void settle() { QCoreApplication::processEvents(); }

// The browser as the menu action opens it: the list read, the window built and shown.
void BM_OpenBrowser(benchmark::State &state, const QString &table)
{
    const ReferenceDef &def = table == QLatin1String("TRANSPORT") ? transportBook() : *findReference(table);
    for (auto _ : state) {
        TBVReferenceBookForm form(def, ReferenceRepository(def).list());
        form.show();
        settle();
        benchmark::DoNotOptimize(form.rowCount());
    }
}
BENCHMARK_CAPTURE(BM_OpenBrowser, cargo_100k, QStringLiteral("CARGO"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenBrowser, vehicles_20k, QStringLiteral("TRANSPORT"))->Unit(benchmark::kMillisecond);

// The list alone, read from the database.
void BM_ReadList(benchmark::State &state, const QString &table)
{
    const ReferenceDef &def = table == QLatin1String("TRANSPORT") ? transportBook() : *findReference(table);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReferenceRepository(def).list().count());
}
BENCHMARK_CAPTURE(BM_ReadList, cargo_100k, QStringLiteral("CARGO"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadList, vehicles_20k, QStringLiteral("TRANSPORT"))->Unit(benchmark::kMillisecond);

// A search dialog: the rows of its shared query read, the window shown.
void BM_OpenSearch(benchmark::State &state, const SearchListDef *list)
{
    for (auto _ : state) {
        int current = 0;
        TBVFindForm form(*list, readSearchList(*list, &current), current);
        form.show();
        settle();
        benchmark::DoNotOptimize(form.currentRow());
    }
}
BENCHMARK_CAPTURE(BM_OpenSearch, cargo_100k, &SearchLists::cargo())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenSearch, vehicles_20k, &SearchLists::vehicles())->Unit(benchmark::kMillisecond);

// One character typed into the search box of a shown window, the grid moved
// and repainted. `typed` is in the box before; `key` is the character typed:
// the row found is the list's last one, or none (the whole list is searched).
template<typename Form>
void typeOne(benchmark::State &state, Form &form, const QString &typed, const QString &key)
{
    form.show();
    settle();
    auto *edit = form.template findChild<QLineEdit *>(QStringLiteral("EditFind"));
    for (auto _ : state) {
        state.PauseTiming();
        edit->setText(typed);
        settle();
        state.ResumeTiming();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
        QApplication::sendEvent(edit, &press);
        settle();
    }
}

void BM_TypeInBrowser(benchmark::State &state, const QString &key)
{
    const ReferenceDef &def = *findReference(QStringLiteral("CARGO"));
    TBVReferenceBookForm form(def, ReferenceRepository(def).list());
    typeOne(state, form, QStringLiteral("груз 09999"), key);
}
BENCHMARK_CAPTURE(BM_TypeInBrowser, cargo_100k_last_row, QStringLiteral("9"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypeInBrowser, cargo_100k_no_row, QStringLiteral("x"))->Unit(benchmark::kMillisecond);

void BM_TypeInSearch(benchmark::State &state, const SearchListDef *list, const QString &typed, const QString &key)
{
    int current = 0;
    TBVFindForm form(*list, readSearchList(*list, &current), current);
    typeOne(state, form, typed, key);
}
BENCHMARK_CAPTURE(BM_TypeInSearch, cargo_100k_no_row, &SearchLists::cargo(), QStringLiteral("груз 09999"),
                  QStringLiteral("x"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypeInSearch, vehicles_20k_no_row, &SearchLists::vehicles(), QStringLiteral("а1999"),
                  QStringLiteral("x"))
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QTemporaryDir dir;
    try {
        buildDatabase(dir.path());
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    TBVDMod1::instance().closeAll();
    Database::setDirectory(QString());
    benchmark::Shutdown();
    return 0;
}
