#include "store/core/speedmarks.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "store/core/dberror.h"

namespace zv::store {

QSet<int> speedMarkedEvents(const QSqlDatabase &db, const QDate &from, const QDate &to)
{
    QSet<int> marked;
    // A database made before the archive has no marks.
    if (!db.tables().contains(QStringLiteral("DYNCAPT"), Qt::CaseInsensitive))
        return marked;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QString sql = QStringLiteral("SELECT ID_RECORD FROM DYNCAPT WHERE OUTCOME = ? AND ID_RECORD > 0");
    if (from.isValid())
        sql += QStringLiteral(" AND DATE_CAPT BETWEEN ? AND ?");
    if (!q.prepare(sql))
        throw DbError(q.lastError().text());
    q.addBindValue(speedMarkOutcome());
    if (from.isValid()) {
        q.addBindValue(from.toString(QStringLiteral("yyyy-MM-dd")));
        q.addBindValue((to.isValid() ? to : from).toString(QStringLiteral("yyyy-MM-dd")));
    }
    if (!q.exec())
        throw DbError(q.lastError().text());
    while (q.next())
        marked.insert(q.value(0).toInt());
    return marked;
}

} // namespace zv::store
