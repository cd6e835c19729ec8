// The journal's hash chain on the ten-year journal (1 000 000 events and
// their documents, built once into $ZV_BENCH_DIR, see benchjournal.h): the
// cost the chain adds to a recording, and the audit of the whole journal.
//
// A recording here is what the recorder writes for a completed pair: the
// new event (the engine then gives it its document number), the net weight
// and the link on it, the link on its counterpart and the empty document.
// Each iteration is one transaction, rolled back outside the timing instead
// of committed, so the journal stays the same and the disk's sync (one
// durable commit, see bench_store) does not hide the difference; chained
// and unchained differ only by the connection's triggers.
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include "benchjournal.h"
#include "store/core/database.h"
#include "store/core/journalchain.h"

using namespace zv::store;
using namespace zv::bench;

namespace {

QSqlDatabase open()
{
    static bool ready = false;
    if (!ready) {
        Database::setDirectory(ensureJournal());
        ready = true;
    }
    // The first opening of a journal without a chain links every row.
    return Database::connection();
}

void exec(QSqlQuery &q, benchmark::State &state)
{
    if (!q.exec())
        state.SkipWithError(q.lastError().text().toUtf8().constData());
}

void record(benchmark::State &state, bool chained)
{
    QSqlDatabase db = open();
    QSqlQuery drop(db);
    if (!chained)
        for (const char *t : {"EVENJRN", "DOCUMENT"})
            for (const char *k : {"i", "u", "d"})
                drop.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.zvchain_%1_%2")
                              .arg(QLatin1String(t), QLatin1String(k)));
    QSqlQuery ins(db), net(db), link(db), doc(db);
    ins.prepare(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, ID_EVENTYP, MODE_EN_DP, "
                               "ID_TRANSP, ID_DRIVER, ID_OPERAT, ID_CARGO, ID_CARGOTY, PROPCARGO, COMMENT, WCARGO, "
                               "RESFIELD_2, AT_OP_AUTO) VALUES (?, '2025-01-01', '12:00:00', 126, 0, 7, 1, 2, 3, 1, "
                               "'', '', '35300', 0, 1)"));
    net.prepare(QStringLiteral("UPDATE EVENJRN SET RESFIELD_1 = '25000', RESFIELD_2 = 1 WHERE ID_RECORD = ?"));
    link.prepare(QStringLiteral("UPDATE EVENJRN SET RESFIELD_2 = 1 WHERE ID_RECORD = ?"));
    doc.prepare(QStringLiteral("INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, TIME_DOC, ID_DOCTYPE) "
                               "SELECT ID_DOCUMEN, DATE_EVEN, TIME_EVEN, 1 FROM EVENJRN WHERE ID_RECORD = ?"));
    const int id = Events + 1000;
    for (auto _ : state) {
        db.transaction();
        ins.bindValue(0, id);
        exec(ins, state);
        net.bindValue(0, id);
        exec(net, state);
        link.bindValue(0, Events); // the counterpart, an existing event
        exec(link, state);
        doc.bindValue(0, id);
        exec(doc, state);
        state.PauseTiming();
        db.rollback();
        state.ResumeTiming();
    }
    ins.finish();
    if (!chained)
        ensureJournalChain(db.connectionName());
}

void BM_RecordPair_Chained(benchmark::State &state) { record(state, true); }
BENCHMARK(BM_RecordPair_Chained)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_RecordPair_Unchained(benchmark::State &state) { record(state, false); }
BENCHMARK(BM_RecordPair_Unchained)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// `zvtool db audit` of the whole journal: the chain walked and every row of
// the events, documents and deleted events hashed and compared.
void BM_AuditWholeJournal(benchmark::State &state)
{
    const QString conn = open().connectionName();
    AuditReport r;
    for (auto _ : state)
        r = auditJournal(conn);
    state.counters["links"] = double(r.links);
    state.counters["rows"] = double(r.rows);
    state.counters["findings"] = double(r.findings.size());
}
BENCHMARK(BM_AuditWholeJournal)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
