/*
 * Reads the speed mark of dynamic weighings from the archive table DYNCAPT, either as the set of
 * every marked event id for a report or as a count for one event, and joins the mark's text to the
 * fixation text. Both lookups report nothing marked when the database has no DYNCAPT table.
 */
#include "store/core/speedmarks.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "store/core/dberror.h"
#include "store/core/weightfixation.h"

namespace zv::store {

namespace {

// The name is matched ignoring case, since a server keeps unquoted names in lower case.
bool hasArchive(const QSqlDatabase &db) { return db.tables().contains(QStringLiteral("DYNCAPT"), Qt::CaseInsensitive); }

} // namespace

QSet<int> speedMarkedEvents(const QSqlDatabase &db)
{
    QSet<int> marked;
    // A database made before the archive has no marks.
    if (!hasArchive(db))
        return marked;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // ID_RECORD > 0 leaves out archive rows that are linked to no event.
    if (!q.prepare(QStringLiteral("SELECT ID_RECORD FROM DYNCAPT WHERE OUTCOME = ? AND ID_RECORD > 0")))
        throw DbError(q.lastError().text());
    q.addBindValue(speedMarkOutcome());
    if (!q.exec())
        throw DbError(q.lastError().text());
    while (q.next())
        marked.insert(q.value(0).toInt());
    return marked;
}

bool speedMarked(const QSqlDatabase &db, int eventId)
{
    // Ids of zero or below are never marked, so no query is run for them.
    if (eventId <= 0 || !hasArchive(db))
        return false;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT COUNT(*) FROM DYNCAPT WHERE ID_RECORD = ? AND OUTCOME = ?")))
        throw DbError(q.lastError().text());
    q.addBindValue(eventId);
    q.addBindValue(speedMarkOutcome());
    if (!q.exec())
        throw DbError(q.lastError().text());
    // Several archive rows with the outcome for one event still give true.
    return q.next() && q.value(0).toInt() > 0;
}

QString fixationTextWithMark(int fixation, bool marked)
{
    const QString text = fixationText(fixation);
    if (!marked)
        return text;
    // An empty fixation text gives the mark alone; otherwise the result is the text, a comma and a
    // space, then the mark.
    return text.isEmpty() ? speedMarkText() : text + QStringLiteral(", ") + speedMarkText();
}

} // namespace zv::store
