#pragma once
// The journal of ten years the store benchmarks work on: 1 000 000 events of
// about 500 vehicles, with a document for every loaded weighing. Built once
// into $ZV_BENCH_DIR (default ./zv-bench-db) and reused by later runs;
// delete the directory to build it again.
#include <QDate>
#include <QString>

namespace zv::bench {

constexpr int Events = 1000000;
constexpr int Vehicles = 500;
constexpr int EventsPerDay = 274; // ten years
inline const QDate FirstDay(2015, 1, 1);

// The directory of the benchmark journal.
QString benchDir();
// Builds dir/zv.db (refused when it exists): `events` events, EventsPerDay a
// day from FirstDay on.
void buildJournal(const QString &dir, int events = Events);
// The directory, with the journal built first when it is missing.
QString ensureJournal();

} // namespace zv::bench
