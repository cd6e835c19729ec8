#pragma once
// Statements of the repositories on a connection they are given: prepared
// forward-only, run, and a failure thrown as DbError with the engine's own
// words.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "store/core/dberror.h"

namespace zv::store::sql {

inline QString engineText(const QSqlError &e) { return e.databaseText().isEmpty() ? e.text() : e.databaseText(); }

inline QSqlQuery prepared(const QSqlDatabase &db, const QString &text)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(text))
        throw DbError(engineText(q.lastError()));
    return q;
}

// A text to bind: never NULL (a server's text columns refuse it; the file's
// would store NULL where the program reads an empty text).
inline QString text(const QString &value) { return value.isNull() ? QStringLiteral("") : value; }

inline void exec(QSqlQuery &q)
{
    if (!q.exec())
        throw DbError(engineText(q.lastError()));
}

} // namespace zv::store::sql
