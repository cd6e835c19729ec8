/*
 * Builds and finds the SQLite file that the store benchmarks read. benchDir picks the directory.
 * buildJournal fills a new database through buildDatabase with reference rows and then a generated
 * journal. ensureJournal builds only when dir/zv.db is absent. Every generated table comes from a
 * recursive SQL counter, so each table is filled by a single statement run inside the engine.
 */
#include "benchjournal.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

#include "store/core/catalogue.h"
#include "store/core/dberror.h"

using namespace zv::store;

namespace zv::bench {

QString benchDir()
{
    const QByteArray env = qgetenv("ZV_BENCH_DIR");
    // An unset or empty variable falls back to zv-bench-db, and a relative path resolves against
    // the current working directory, so runs started from different directories use different
    // databases.
    return QDir(env.isEmpty() ? QStringLiteral("zv-bench-db") : QString::fromLocal8Bit(env)).absolutePath();
}

void buildJournal(const QString &dir, int events)
{
    std::fprintf(stderr, "building the benchmark journal in %s ...\n", qPrintable(dir));
    buildDatabase(dir, [events](const QString &conn) {
        createSchema(conn);
        addBuiltInRows(conn);
        QSqlQuery q(QSqlDatabase::database(conn, false));
        // Any failing statement throws DbError with the engine's message, which leaves the builder
        // callback at once.
        const auto run = [&](const QString &sql) {
            if (!q.exec(sql))
                throw DbError(q.lastError().text());
        };
        // The counter n yields 1 to Vehicles. Vehicle i gets id i, and its model, owner and
        // trailer cycle through 1..4, 1..2 and 0..2.
        run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO TRANSPORT (ID_TRANSP, NAMETRANSP, STATENUMB, W_EMPTYCAR, W_EMPTY_TR, ID_MODEL, "
                           "ID_OWNER, IDRF, ID_TRAILER) SELECT i, 'Самосвал', 'А' || printf('%03d', i) || 'ВС71', "
                           "'10300', '0', 1 + i % 4, 1 + i % 2, 'E200' || i, i % 3 FROM n")
                .arg(Vehicles));
        run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                           "INSERT INTO DRIVER SELECT i, 'Фамилия' || i, 'Имя', CASE WHEN i % 5 = 0 THEN '' ELSE "
                           "'Отчество' END FROM n"));
        run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                           "INSERT INTO CARGO SELECT i, 'Груз ' || i, '00-' || i FROM n"));
        run(QStringLiteral("INSERT INTO USERS (ID_USER, LONGN_USER, SHORTN_US, NAME_USER, PASSW_USER, LEVEL_USER, "
                           "CHANGE_P) VALUES (2, 'Сидорова Анна Викторовна', 'Сидорова А. В.', 'operator', 'operator', "
                           "'Operator', 0)"));
        // Weighings in pairs: an empty one (mode 1) and a loaded one (mode 0)
        // of the same vehicle; all but the last days are paired.
        const QString count = QString::number(events), perDay = QString::number(EventsPerDay),
                      vehicles = QString::number(Vehicles);
        // Event i falls on day (i - 1) / EventsPerDay, with an hour from 6 to 19 spread over that
        // day: i = 274 gives day 0 at hour 6 + 273 * 14 / 274 = 19, and i = 275 starts day 1. Odd
        // i are mode 1 and even i mode 0. (i + 1) / 2 is 1 for both i = 1 and i = 2, so each pair
        // shares its vehicle. RESFIELD_2 is 0 for the last 2000 events and 1 before them.
        run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ") + count
            + QStringLiteral(
                ") INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, ID_EVENTYP, MODE_EN_DP, ID_TRANSP, ID_DRIVER, "
                "ID_OPERAT, ID_CARGO, ID_CARGOTY, PROPCARGO, COMMENT, WCARGO, RESFIELD_1, RESFIELD_2, AT_OP_AUTO, "
                "ID_DOCUMEN) SELECT i, date('2015-01-01', '+' || ((i - 1) / ")
            + perDay + QStringLiteral(") || ' days'), printf('%02d:%02d:%02d', 6 + ((i - 1) % ") + perDay
            + QStringLiteral(") * 14 / ") + perDay
            + QStringLiteral(", (i * 7) % 60, (i * 13) % 60), CASE i % 2 WHEN 1 THEN 127 ELSE 126 END, i % 2, "
                             "1 + ((i + 1) / 2 * 7919) % ")
            + vehicles
            + QStringLiteral(", 1 + i % 200, 2, CASE i % 2 WHEN 1 THEN 0 ELSE 1 + i % 100 END, "
                             "CASE i % 2 WHEN 1 THEN 105 ELSE 1 END, '', '', "
                             "CASE i % 2 WHEN 1 THEN '10300' ELSE '35300' END, "
                             "CASE i % 2 WHEN 1 THEN '' ELSE '25000' END, CASE WHEN i > ")
            + count + QStringLiteral(" - 2000 THEN 0 ELSE 1 END, 0, i FROM n"));
        // Only loaded events (mode 0) get a document. It uses the event's ID_DOCUMEN, which equals
        // its ID_RECORD, and takes RESFIELD_1 as the weight.
        run(QStringLiteral("INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, TIME_DOC, ID_DOCTYPE, NUMBER_NAK, WCARGO) "
                           "SELECT ID_DOCUMEN, DATE_EVEN, TIME_EVEN, 1, ID_RECORD, RESFIELD_1 FROM EVENJRN "
                           "WHERE MODE_EN_DP = 0"));
    });
    std::fprintf(stderr, "done\n");
}

QString ensureJournal()
{
    const QString dir = benchDir();
    // Only the file's existence is checked, not its contents or row counts.
    if (!QFileInfo::exists(dir + QStringLiteral("/zv.db")))
        buildJournal(dir);
    return dir;
}

} // namespace zv::bench
