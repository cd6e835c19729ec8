#pragma once
// Identifiers that are never given twice. A new row of a table whose
// identifier other rows, files or printed papers refer to takes one above
// the highest identifier the table ever gave out, not one above the highest
// it holds now: after the newest vehicle, cargo or event is deleted, the
// next one does not take its number and so never inherits its history.
//
// The high-water mark of each table is kept in the table IDMARKS of the
// database itself, so it survives a restart, a backup and its restore. It is
// made where missing, the first time from the highest identifier found in
// the table and in every column that refers to it (an event of a vehicle
// deleted before the mark existed still holds the vehicle's number).
#include <QString>

class QSqlDatabase;

namespace zv::store {

inline const QString IdentifierMarksTable = QStringLiteral("IDMARKS");

// The next identifier of table.field on the connection, recorded as given
// (inside the caller's transaction, if any: a rolled-back insert gives its
// number back). Throws DbError when the engine refuses.
int nextIdentifier(const QSqlDatabase &db, const QString &table, const QString &field);

// The highest identifier table.field has given out so far (0 for none).
int lastIdentifier(const QSqlDatabase &db, const QString &table, const QString &field);

// Records that identifiers up to `last` were given out (a caller that
// numbers many rows itself, such as the cargo synchronisation).
void raiseIdentifierMark(const QSqlDatabase &db, const QString &table, int last);

// On a database server identifiers come from one sequence per table, which
// never goes back: a rolled-back insert leaves a gap instead of giving its
// number back, so that writers never wait for each other's commit to number
// a row. The sequence is the high-water mark (IDMARKS is a view of them).
// Makes the sequence of every table that numbers its rows and raises it to
// the highest identifier found (after rows came in with their numbers: the
// built-in rows, an import, a copy). Nothing on the embedded engine.
void settleIdentifierSequences(const QSqlDatabase &db);

} // namespace zv::store
