/*
 * Reads and writes the PASSES table. begin inserts an open row (ENDING empty, END_MS 0), end
 * closes it, and linkToEvent attaches overlapping unlinked passes to a recorded event. Listing and
 * counting treat a pass as recorded only while its event still exists in EVENJRN, tested by the
 * shared InJournal condition on alias P. Date ranges become half-open millisecond intervals of
 * local days.
 */
#include "store/core/passesrepository.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/dberror.h"
#include "store/core/identifiers.h"
#include "store/core/serverdialect.h"
#include "store/core/sqlstatement.h"

namespace zv::store {

namespace {

using sql::engineText;
using sql::exec;
using sql::prepared;

// The event of a pass is in the journal: the condition on the row P.
const QString InJournal = QStringLiteral("EXISTS (SELECT 1 FROM EVENJRN E WHERE E.ID_RECORD = P.ID_RECORD)");

// Local midnight of the date in epoch milliseconds, the unit of BEGIN_MS.
qint64 dayStart(const QDate &d) { return d.startOfDay().toMSecsSinceEpoch(); }

} // namespace

bool inTransaction()
{
    // No open database counts as no transaction rather than as an error.
    if (!Database::isOpen())
        return false;
    return Database::inTransaction(Database::connection());
}

int PassesRepository::begin(const QSqlDatabase &db, const QDateTime &at, const QString &peak)
{
    // Any row still open when a new pass begins is marked lost first, so the row inserted below is
    // left as the only open one.
    QSqlQuery lost(db);
    if (!lost.exec(QStringLiteral("UPDATE PASSES SET ENDING = 'lost' WHERE ENDING = ''")))
        throw DbError(engineText(lost.lastError()));
    const int id = nextIdentifier(db, passesTable().name, QStringLiteral("ID_PASS"));
    QSqlQuery q =
        prepared(db, QStringLiteral("INSERT INTO PASSES (ID_PASS, DATE_PASS, TIME_PASS, BEGIN_MS, END_MS, "
                                    "DURATION, PEAK, ID_RECORD, ENDING) VALUES (?, ?, ?, ?, 0, 0, ?, 0, '')"));
    // DATE_PASS and TIME_PASS are written in local time, while BEGIN_MS keeps the absolute
    // instant.
    const QDateTime local = at.toLocalTime();
    q.addBindValue(id);
    q.addBindValue(local.date().toString(Qt::ISODate));
    q.addBindValue(local.time().toString(QStringLiteral("HH:mm:ss")));
    q.addBindValue(at.toMSecsSinceEpoch());
    q.addBindValue(sql::text(peak));
    exec(q);
    return id;
}

void PassesRepository::end(const QSqlDatabase &db, int passId, const QDateTime &begin, const QDateTime &end,
                           const QString &peak, const QString &ending)
{
    QSqlQuery q = prepared(
        db, QStringLiteral("UPDATE PASSES SET END_MS = ?, DURATION = ?, PEAK = ?, ENDING = ? WHERE ID_PASS = ?"));
    q.addBindValue(end.toMSecsSinceEpoch());
    // Tenths of a second.
    q.addBindValue(qRound64(begin.msecsTo(end) / 100.0) / 10.0);
    q.addBindValue(sql::text(peak));
    q.addBindValue(sql::text(ending));
    q.addBindValue(passId);
    exec(q);
}

int PassesRepository::linkToEvent(const QSqlDatabase &db, int eventId, const QDateTime &from, const QDateTime &to)
{
    // Part of every recording: one round trip (numbers only, written into
    // the statement; one prepared for a single use costs three on a server).
    QSqlQuery q(db);
    // Overlap test: the pass began no later than `to` and is either still open or ended no earlier
    // than `from`. E.g. for a measurement 10:00:05–10:00:20, a pass 10:00:00–10:00:08 is linked
    // and one that ended at 10:00:04 is not. Only rows with ID_RECORD 0 change, so an earlier link
    // is kept.
    if (!q.exec(QStringLiteral("UPDATE PASSES SET ID_RECORD = %1 WHERE ID_RECORD = 0 AND BEGIN_MS <= %2 "
                               "AND (ENDING = '' OR END_MS >= %3)")
                    .arg(eventId)
                    .arg(to.toMSecsSinceEpoch())
                    .arg(from.toMSecsSinceEpoch())))
        throw DbError(engineText(q.lastError()));
    return q.numRowsAffected();
}

QList<PassRow> PassesRepository::list(const QSqlDatabase &db, const QDate &from, const QDate &to, bool unrecordedOnly)
{
    QSqlQuery q =
        prepared(db, QStringLiteral("SELECT P.ID_PASS, P.BEGIN_MS, P.END_MS, P.DURATION, P.PEAK, "
                                    "P.ID_RECORD, %1, P.ENDING FROM PASSES P "
                                    "WHERE P.BEGIN_MS >= ? AND P.BEGIN_MS < ? %2 ORDER BY P.BEGIN_MS, P.ID_PASS")
                         .arg(InJournal, unrecordedOnly ? QStringLiteral("AND NOT ") + InJournal : QString()));
    q.addBindValue(dayStart(from));
    // The day after `to`, so the whole last date is included: from = to = 1 March covers 1 March
    // 00:00 up to but not including 2 March 00:00.
    q.addBindValue(dayStart(to.addDays(1)));
    exec(q);
    QList<PassRow> rows;
    while (q.next()) {
        PassRow r;
        r.id = q.value(0).toInt();
        r.begin = QDateTime::fromMSecsSinceEpoch(q.value(1).toLongLong());
        const qint64 end = q.value(2).toLongLong();
        // END_MS 0 marks a pass still open; end then stays an invalid QDateTime.
        if (end > 0)
            r.end = QDateTime::fromMSecsSinceEpoch(end);
        r.durationSeconds = q.value(3).toDouble();
        r.peak = q.value(4).toString();
        r.eventId = q.value(5).toInt();
        r.eventInJournal = q.value(6).toInt() != 0;
        r.ending = q.value(7).toString();
        rows << r;
    }
    // next() returning false can also mean a fetch error, so the error is checked after the loop.
    if (q.lastError().isValid())
        throw DbError(engineText(q.lastError()));
    return rows;
}

qint64 PassesRepository::countUnrecorded(const QSqlDatabase &db, const QDate &from, const QDate &to)
{
    QSqlQuery q =
        prepared(db, QStringLiteral("SELECT COUNT(*) FROM PASSES P WHERE P.BEGIN_MS >= ? AND P.BEGIN_MS < ? AND NOT ")
                         + InJournal);
    q.addBindValue(dayStart(from));
    q.addBindValue(dayStart(to.addDays(1)));
    exec(q);
    return q.next() ? q.value(0).toLongLong() : 0;
}

qint64 PassesRepository::countUnrecordedWhere(const QSqlDatabase &db, const QString &condition,
                                              const QVariantList &params)
{
    // The condition is written as the journal filter's: in the file's
    // dialect, turned into the server's there.
    const QString text =
        QStringLiteral("SELECT COUNT(*) FROM PASSES P WHERE NOT %1 AND (%2)").arg(InJournal, condition);
    // For a server connection the whole statement, condition included, is translated from the
    // file's dialect; params bind to its '?' markers in order.
    QSqlQuery q = prepared(db, isServerConnection(db) ? serverSql(text) : text);
    for (const QVariant &v : params)
        q.addBindValue(v);
    exec(q);
    return q.next() ? q.value(0).toLongLong() : 0;
}

QString PassesRepository::endingText(const QString &ending)
{
    if (ending.isEmpty())
        return QStringLiteral("на платформе");
    if (ending == QLatin1String("fall"))
        return QStringLiteral("съехал");
    if (ending == QLatin1String("link"))
        return QStringLiteral("связь прервана");
    if (ending == QLatin1String("lost"))
        return QStringLiteral("программа остановлена");
    // Unknown endings are shown as stored.
    return ending;
}

} // namespace zv::store
