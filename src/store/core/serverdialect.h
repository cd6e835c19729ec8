#pragma once
// The program's SQL on a database server. The shared query texts and the
// statements of the store are written for the embedded engine; on a server
// they pass through serverSql(), and `zvtool db init` creates on the server
// what the embedded engine gets from the program at every opening:
//   - ZVTEXT, the order of names (Russian alphabet, letter case ignored), as
//     an ICU collation "zvtext"; text columns carry "zvorder", the same
//     alphabet with letter case only as the last tie-break (an index and
//     LIKE need a deterministic collation);
//   - ZVNUM, weights kept as text compared as numbers, as the ICU collation
//     "zvnum" with numeric ordering of digit runs;
//   - LIKE, which ignores letter case in the program, becomes ILIKE;
//   - zv_ciprefix(text, prefix) as an SQL function;
//   - times of day as the domain TIMETEXT (text "hh:mm:ss", never NULL);
//   - a hidden column _rowid_ on every table: the order of arrival that the
//     table components browse in;
//   - identifiers from one sequence per table ("zv_id_<table>"), IDMARKS a
//     view of their high-water marks.
#include <QSqlDatabase>
#include <QString>

namespace zv::store {

struct ColumnDef;

// The connection is to a database server (not the embedded engine).
bool isServerConnection(const QSqlDatabase &db);

// A statement written for the embedded engine, as the server takes it.
QString serverSql(const QString &sql);

// A table or column name as the server stores it (unquoted names fold to lower case).
QString serverName(const QString &name);

// The column definition of the catalogue on the server.
QString serverColumnSql(const ColumnDef &c, int width);

// The sequence of a table's identifiers.
QString identifierSequence(const QString &table);

// Collations, the domain and the functions the program's SQL relies on;
// made where missing.
void createServerDialect(QSqlDatabase &db);

// The rule that gives a new journal row its document number (a trigger on
// EVENJRN drawing from the sequence of DOCUMENT) and the view IDMARKS.
void createServerNumbering(QSqlDatabase &db);

} // namespace zv::store
