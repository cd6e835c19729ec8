/*
 * Hands out row identifiers that are never given twice. On the embedded engine, nextIdentifier
 * takes the larger of the table's mark in IDMARKS and its current MAX, adds one and writes that
 * back as the mark on the caller's connection. The first time a table has no mark, every column
 * that refers to it is scanned as well. On a server, each table has its own sequence, made on
 * first use above that same highest value and pushed up whenever the table holds a number the
 * sequence has not reached. lastIdentifier and raiseIdentifierMark read and raise the same marks
 * and sequences.
 */
#include "store/core/identifiers.h"

#include "store/core/catalogue.h"
#include "store/core/dberror.h"
#include "store/core/framesrepository.h"
#include "store/core/passesrepository.h"
#include "store/core/serverdialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace zv::store {

namespace {

// A table and column pair naming one place where identifiers of a table can stand.
struct Column {
    QString table;
    QString field;
};

// Prefers the engine's own message and falls back to Qt's text when the driver gives none.
QString engineText(const QSqlQuery &q)
{
    const QSqlError e = q.lastError();
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

void run(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw DbError(engineText(q));
}

// Columns that hold identifiers of table.field under another name.
QList<Column> renamedReferences(const QString &table)
{
    // Referring columns whose names differ from the key they hold, listed per referenced table;
    // any other table gets none.
    if (table == QLatin1String("EVENTYPES"))
        return {{QStringLiteral("EVENJRN"), QStringLiteral("ID_EVENTYP")},
                {QStringLiteral("JRNDELETED"), QStringLiteral("ID_EVENTYP")}};
    if (table == QLatin1String("USERS"))
        return {{QStringLiteral("EVENJRN"), QStringLiteral("ID_OPERAT")},
                {QStringLiteral("OPERATOR"), QStringLiteral("ID_OPERAT")},
                {QStringLiteral("JRNDELETED"), QStringLiteral("ID_OPERAT")},
                {QStringLiteral("JRNDELETED"), QStringLiteral("DEL_USER")}};
    return {};
}

// Every place an identifier of table.field may stand: the table itself, each
// column of the same name in another table, and the columns above.
QList<Column> placesOf(const QSqlDatabase &db, const QString &table, const QString &field)
{
    // The table's own column comes first. Catalogue tables and the deleted-events, passes and
    // frames tables are then searched for a column of the same name, skipping other tables absent
    // from this database.
    QList<Column> places{{table, field}};
    const QStringList present = db.tables();
    // Compared without case, as the driver may report names in another case.
    const auto exists = [&](const QString &t) { return present.contains(t, Qt::CaseInsensitive); };
    QList<const TableDef *> tables;
    for (const TableDef &t : catalogue())
        tables << &t;
    tables << &deletedEventsTable() << &passesTable() << &framesTable();
    for (const TableDef *t : tables) {
        if (t->name == table || !exists(t->name))
            continue;
        for (const ColumnDef &c : t->columns)
            if (c.name == field)
                places.append({t->name, field});
    }
    // The archive of dynamic measurements names its event.
    if (table == QLatin1String("EVENJRN") && exists(QStringLiteral("DYNCAPT")))
        places.append({QStringLiteral("DYNCAPT"), QStringLiteral("ID_RECORD")});
    for (const Column &c : renamedReferences(table))
        if (exists(c.table))
            places.append(c);
    return places;
}

// IDMARKS holds one row per table name with the last identifier given out; it is created on first
// use.
void ensureMarksTable(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    run(q, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (NAMETABLE VARCHAR(20) PRIMARY KEY, LASTID INTEGER NOT NULL)")
               .arg(IdentifierMarksTable));
}

// MAX over an empty table is NULL, which toLongLong turns into 0, so an empty table counts as 0.
qint64 maxOf(const QSqlDatabase &db, const QString &table, const QString &field)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    run(q, QStringLiteral("SELECT MAX(%1) FROM %2").arg(field, table));
    return q.next() ? q.value(0).toLongLong() : 0;
}

// The mark of the table; nullopt-like -1 when none is recorded yet.
qint64 storedMark(const QSqlDatabase &db, const QString &table)
{
    // A missing row gives -1, which highest() takes as no mark and answers by scanning the
    // referring columns.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT LASTID FROM %1 WHERE NAMETABLE = ?").arg(IdentifierMarksTable)))
        throw DbError(engineText(q));
    q.addBindValue(table);
    if (!q.exec())
        throw DbError(engineText(q));
    return q.next() ? q.value(0).toLongLong() : -1;
}

// An upsert that never lowers a mark: with LASTID 120 stored, storing 100 keeps 120; a table
// without a row gets one.
void storeMark(const QSqlDatabase &db, const QString &table, qint64 last)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (NAMETABLE, LASTID) VALUES (?, ?) ON CONFLICT(NAMETABLE) DO UPDATE "
                                  "SET LASTID = MAX(LASTID, excluded.LASTID)")
                       .arg(IdentifierMarksTable)))
        throw DbError(engineText(q));
    q.addBindValue(table);
    q.addBindValue(last);
    if (!q.exec())
        throw DbError(engineText(q));
}

// Takes the larger of the mark and the table's MAX. Referring columns are scanned only when there
// is no mark, or when marksExist is false, which also skips reading IDMARKS. Example: no mark,
// table MAX 50 and EVENJRN.ID_EVENTYP holding 57 for EVENTYPES give 57. The result is never below
// 0.
qint64 highest(const QSqlDatabase &db, const QString &table, const QString &field, bool marksExist = true)
{
    const qint64 mark = marksExist ? storedMark(db, table) : -1;
    // Rows may have come in by other ways (an import, an older program): the
    // table's own highest counts as well.
    qint64 last = std::max(mark, maxOf(db, table, field));
    if (mark < 0) {
        for (const Column &c : placesOf(db, table, field))
            last = std::max(last, maxOf(db, c.table, c.field));
    }
    return std::max<qint64>(last, 0);
}

// --- the server: one sequence per table ---------------------------------------

bool sequenceExists(const QSqlDatabase &db, const QString &table)
{
    // Looks for a sequence (relkind 'S') with the table's sequence name in the current schema
    // only.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT 1 FROM pg_class WHERE relkind = 'S' AND relname = ? AND relnamespace = "
                                  "current_schema()::regnamespace")))
        throw DbError(engineText(q));
    q.addBindValue(identifierSequence(table));
    if (!q.exec())
        throw DbError(engineText(q));
    return q.next();
}

// The last number the sequence gave (0 when none).
qint64 sequenceLast(const QSqlDatabase &db, const QString &table)
{
    // is_called is false on a sequence that has not yet handed out last_value, such as one just
    // created, so that case reports 0 instead of its start value.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    run(q,
        QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM %1").arg(identifierSequence(table)));
    return q.next() ? q.value(0).toLongLong() : 0;
}

// Creates the sequence if absent and only ever moves it upward; setval leaves is_called true, so
// the next nextval returns last + 1.
void raiseSequence(const QSqlDatabase &db, const QString &table, qint64 last)
{
    QSqlQuery q(db);
    run(q, QStringLiteral("CREATE SEQUENCE IF NOT EXISTS %1").arg(identifierSequence(table)));
    if (last <= sequenceLast(db, table))
        return;
    run(q, QStringLiteral("SELECT setval('%1', %2)").arg(identifierSequence(table)).arg(last));
}

// Draws from the table's sequence and makes sure the number is above every identifier already in
// the table, creating or raising the sequence as needed.
int nextFromSequence(const QSqlDatabase &db, const QString &t, const QString &f)
{
    // The next number and the table's highest in one round trip; no number
    // (NULL) when the sequence is not there yet.
    const QString draw = QStringLiteral("SELECT nextval(to_regclass('%1')), (SELECT MAX(%2) FROM %3)")
                             .arg(identifierSequence(t), f, t);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    run(q, draw);
    if (!q.next())
        throw DbError(engineText(q));
    // to_regclass gives NULL for a missing sequence and nextval of NULL is NULL, so a null first
    // value means the sequence has to be made.
    if (q.value(0).isNull()) {
        // Made now, above every number the table and its referring rows hold.
        q.finish();
        // With marksExist false, highest reads no IDMARKS and scans the table and each referring
        // column, so the new sequence starts above all of them.
        raiseSequence(db, t, highest(db, t, f, false));
        run(q, draw);
        if (!q.next())
            throw DbError(engineText(q));
    }
    qint64 next = q.value(0).toLongLong();
    // Rows may have come in with their own numbers (an import, an older
    // program): the sequence moves above them.
    const qint64 present = q.value(1).toLongLong();
    q.finish();
    // Example: the sequence gives 41 but an import left 57 in the table; the sequence is raised to
    // 57 and nextval then gives 58.
    if (next <= present) {
        raiseSequence(db, t, present);
        run(q, QStringLiteral("SELECT nextval('%1')").arg(identifierSequence(t)));
        next = q.next() ? q.value(0).toLongLong() : 0;
    }
    // Also catches a failed second draw, which sets next to 0; numbers above int's range cannot be
    // returned.
    if (next > std::numeric_limits<int>::max() || next <= 0)
        throw DbError(QStringLiteral("Идентификаторы таблицы %1 исчерпаны").arg(t));
    return int(next);
}

} // namespace

// Server only. Collects each catalogue table whose first column is an integer ID_ key, except
// OPERATOR, plus the deleted-events table and DYNCAPT. Each of them present in the database gets
// its sequence raised to the highest value in the table and its referring columns. raiseSequence
// never lowers, so another call changes nothing unless new rows came in.
void settleIdentifierSequences(const QSqlDatabase &db)
{
    if (!isServerConnection(db))
        return;
    QList<QPair<QString, QString>> numbered;
    for (const TableDef &t : catalogue())
        if (!t.columns.isEmpty() && t.columns.first().name.startsWith(QLatin1String("ID_"))
            && t.columns.first().type == FieldType::Integer && t.name != QLatin1String("OPERATOR"))
            numbered.append({t.name, t.columns.first().name});
    numbered.append({deletedEventsTable().name, deletedEventsTable().columns.first().name});
    numbered.append({QStringLiteral("DYNCAPT"), QStringLiteral("ID_CAPT")});
    const QStringList present = db.tables();
    for (const auto &[table, field] : numbered)
        if (present.contains(table, Qt::CaseInsensitive))
            raiseSequence(db, table, highest(db, table, field, false));
}

int nextIdentifier(const QSqlDatabase &db, const QString &table, const QString &field)
{
    // Upper-cased so marks and sequences are keyed alike whatever case the caller passes.
    const QString t = table.toUpper();
    const QString f = field.toUpper();
    if (isServerConnection(db))
        return nextFromSequence(db, t, f);
    // Mark read and write go through the caller's connection and so take part in its transaction.
    ensureMarksTable(db);
    // Example: mark 120 and table MAX 118 give 121, which is then stored as the mark.
    const qint64 next = highest(db, t, f) + 1;
    if (next > std::numeric_limits<int>::max())
        throw DbError(QStringLiteral("Идентификаторы таблицы %1 исчерпаны").arg(t));
    storeMark(db, t, next);
    return int(next);
}

// Reports the highest identifier without giving one out; results above int's range are capped at
// its maximum.
int lastIdentifier(const QSqlDatabase &db, const QString &table, const QString &field)
{
    if (isServerConnection(db)) {
        const QString t = table.toUpper();
        // The larger of the table's MAX and the sequence's last number. With no sequence yet, the
        // full scan including referring columns is used instead, and nothing is created.
        qint64 last = maxOf(db, t, field.toUpper());
        if (sequenceExists(db, t))
            last = std::max(last, sequenceLast(db, t));
        else
            last = highest(db, t, field.toUpper(), false);
        return int(std::min<qint64>(last, std::numeric_limits<int>::max()));
    }
    // Only looks: a database without marks is not changed by it.
    const bool marks = db.tables().contains(IdentifierMarksTable, Qt::CaseInsensitive);
    // Without IDMARKS, highest() is told not to read it and falls back to the table and its
    // referring columns, so nothing is created.
    return int(std::min<qint64>(highest(db, table.toUpper(), field.toUpper(), marks), std::numeric_limits<int>::max()));
}

// On a server the sequence is raised, never lowered; on a file IDMARKS is created if needed and
// the mark stored, which storeMark never lowers.
void raiseIdentifierMark(const QSqlDatabase &db, const QString &table, int last)
{
    if (isServerConnection(db)) {
        raiseSequence(db, table.toUpper(), last);
        return;
    }
    ensureMarksTable(db);
    storeMark(db, table.toUpper(), last);
}

} // namespace zv::store
