#include "reports/core/journalquery.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>
#include <vector>

#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/dberror.h"
#include "store/core/location.h"
#include "store/core/serverdialect.h"

namespace zv::reports {

namespace {

const char *const ReadOnlyConnection = "zv-journal-readonly";

QString &openedPath()
{
    static QString path;
    return path;
}

QString engineText(const QSqlError &e) { return e.databaseText().isEmpty() ? e.text() : e.databaseText(); }

// The joins of the journal query, each with the alias it needs first.
struct Join {
    const char *alias;
    const char *needs;
    const char *text;
};
constexpr Join Joins[] = {
    {"Et", nullptr, "LEFT JOIN EVENTYPES Et ON Et.ID_EVEN=EJ.ID_EVENTYP"},
    {"C", nullptr, "LEFT JOIN CARGO C ON C.ID_CARGO=EJ.ID_CARGO"},
    {"Ct", nullptr, "LEFT JOIN CARGOTYPES Ct ON Ct.ID_CARGOTY=EJ.ID_CARGOTY"},
    {"D", nullptr, "LEFT JOIN DRIVER D ON D.ID_DRIVER=EJ.ID_DRIVER"},
    {"U", nullptr, "LEFT JOIN USERS U ON U.ID_USER=EJ.ID_OPERAT"},
    {"T", nullptr, "LEFT JOIN TRANSPORT T ON T.ID_TRANSP=EJ.ID_TRANSP"},
    {"Doc", nullptr, "LEFT JOIN DOCUMENT Doc ON Doc.ID_DOCUMEN=EJ.ID_DOCUMEN"},
    {"GrOt", "Doc", "LEFT JOIN GR_OTPR GrOt ON GrOt.ID_GR_OTPR=Doc.ID_GR_OTPR"},
    {"GrPl", "Doc", "LEFT JOIN GR_POL GrPl ON GrPl.ID_GR_POL=Doc.ID_GR_POL"},
    {"Pk", "Doc", "LEFT JOIN POKUP Pk ON Pk.ID_POKUP=Doc.ID_POKUP"},
    {"Ps", "Doc", "LEFT JOIN POST Ps ON Ps.ID_POST=Doc.ID_POST"},
};

// The joins of the journal query that a condition needs (LEFT JOINs on the
// identifiers neither add nor remove journal rows).
QString neededJoins(const std::optional<Condition> &condition)
{
    const QStringList needed = condition ? condition->aliases : QStringList();
    QString out;
    for (const Join &j : Joins) {
        const QString alias = QString::fromLatin1(j.alias);
        bool use = needed.contains(alias);
        if (!use)
            for (const Join &k : Joins)
                if (k.needs && QLatin1String(k.needs) == alias && needed.contains(QString::fromLatin1(k.alias)))
                    use = true;
        if (use)
            out += QLatin1Char('\n') + QString::fromLatin1(j.text);
    }
    return out;
}

// The net sum over the rows where RESFIELD_1 holds a weight.
QString netSumText() { return QStringLiteral("TOTAL(CAST(NULLIF(TRIM(EJ.RESFIELD_1), '') AS REAL))"); }

void bindAll(QSqlQuery &q, const std::optional<Condition> &condition)
{
    if (!condition)
        return;
    for (int i = 0; i < condition->params.size(); ++i)
        q.bindValue(i, condition->params[i]);
}

} // namespace

QSqlDatabase readOnlyConnection()
{
    const QString name = QString::fromLatin1(ReadOnlyConnection);
    const QString path = store::Database::filePath();
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen() && openedPath() == path)
            return db;
        closeReadOnlyConnection();
    }
    const bool server = store::isServerLocation(path);
    QSqlDatabase db = server ? store::Database::openServer(path, name, true) : store::Database::openReader(path, name);
    // The connection may read only: whatever reached a statement, it
    // could not change the database through this connection.
    QSqlQuery q(db);
    if (!q.exec(server ? QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")
                       : QStringLiteral("PRAGMA query_only=1"))) {
        const QString msg = engineText(q.lastError());
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw store::DbError(msg);
    }
    openedPath() = path;
    static bool cleanupInstalled = false;
    if (!cleanupInstalled && QCoreApplication::instance()) {
        // Closed before Qt's own clean-up, like the store's connection.
        qAddPostRoutine(closeReadOnlyConnection);
        cleanupInstalled = true;
    }
    return db;
}

void closeReadOnlyConnection()
{
    const QString name = QString::fromLatin1(ReadOnlyConnection);
    if (QSqlDatabase::contains(name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    openedPath().clear();
}

QString formatWeightSum(double sum) { return QString::number(sum, 'g', 15); }

QString JournalQuery::baseText()
{
    return store::TBVDMod1::sharedQueryText(QStringLiteral("BVQRepEJ")).join(QLatin1Char('\n'));
}

QString JournalQuery::text(const std::optional<Condition> &condition)
{
    if (!condition)
        return baseText();
    return baseText() + QStringLiteral(" where ") + condition->sql;
}

QSqlQuery JournalQuery::open(const std::optional<Condition> &condition)
{
    QSqlDatabase db = readOnlyConnection();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(store::isServerConnection(db) ? store::serverSql(text(condition)) : text(condition)))
        throw store::DbError(engineText(q.lastError()));
    bindAll(q, condition);
    if (!q.exec())
        throw store::DbError(engineText(q.lastError()));
    return q;
}

JournalTotals JournalQuery::totals(const std::optional<Condition> &condition)
{
    QString sql = QStringLiteral("SELECT COUNT(*), ") + netSumText()
                  + QStringLiteral(", MIN(EJ.DATE_EVEN), MAX(EJ.DATE_EVEN) FROM EVENJRN EJ") + neededJoins(condition);
    if (condition)
        sql += QStringLiteral("\nWHERE ") + condition->sql;
    QSqlDatabase db = readOnlyConnection();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(store::isServerConnection(db) ? store::serverSql(sql) : sql))
        throw store::DbError(engineText(q.lastError()));
    bindAll(q, condition);
    if (!q.exec() || !q.next())
        throw store::DbError(engineText(q.lastError()));
    // A date comes as ISO text from the file, as a date from a server.
    const auto date = [&](int i) {
        const QVariant v = q.value(i);
        return v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
    };
    return {q.value(0).toLongLong(), q.value(1).toDouble(), date(2), date(3)};
}

JournalRows::JournalRows(const std::optional<Condition> &condition, int pageRows)
    : m_condition(condition), m_location(store::Database::filePath())
{
    QSqlDatabase db = readOnlyConnection();
    m_paged = store::isServerConnection(db);
    if (!m_paged) {
        m_query = JournalQuery::open(condition);
        m_record = m_query.record();
        return;
    }
    // One pass over the selected rows, with only the joins the condition
    // needs: their count and net sum, and their keys (sorted here: the
    // server need not sort them). Every pageRows-th key from the first
    // begins a page; the last page ends at the journal's last key of now
    // (a row recorded later has a greater one).
    QString sql = QStringLiteral("SELECT COUNT(*), ") + netSumText()
                  + QStringLiteral(", STRING_AGG(CAST(EJ._rowid_ AS TEXT), ','), "
                                   "(SELECT MAX(_rowid_) FROM EVENJRN) FROM EVENJRN EJ")
                  + neededJoins(condition);
    if (condition)
        sql += QStringLiteral("\nWHERE ") + condition->sql;
    QSqlQuery keys(db);
    keys.setForwardOnly(true);
    if (!keys.prepare(store::serverSql(sql)))
        throw store::DbError(engineText(keys.lastError()));
    bindAll(keys, condition);
    if (!keys.exec() || !keys.next())
        throw store::DbError(engineText(keys.lastError()));
    m_totals = JournalTotals{keys.value(0).toLongLong(), keys.value(1).toDouble()};
    const QByteArray text = keys.value(2).toString().toLatin1();
    m_lastKey = keys.value(3).toLongLong();
    keys.finish();
    std::vector<qint64> all;
    all.reserve(size_t(m_totals->count));
    for (const QByteArray &k : text.split(','))
        if (!k.isEmpty())
            all.push_back(k.toLongLong());
    std::sort(all.begin(), all.end());
    const size_t every = size_t(std::max(1, pageRows));
    for (size_t i = 0; i < all.size(); i += every)
        m_pageStarts << all[i];
    // The first page (an empty one when nothing matches: the columns).
    if (m_pageStarts.isEmpty())
        readPage(1, 0);
    else
        readPage(m_pageStarts[0], m_pageStarts.size() > 1 ? m_pageStarts[1] - 1 : m_lastKey);
    m_nextPage = 1;
    m_record = m_query.record();
}

void JournalRows::readPage(qint64 firstKey, qint64 lastKey)
{
    QString where = QStringLiteral(" where ");
    if (m_condition)
        where += QLatin1Char('(') + m_condition->sql + QStringLiteral(") AND ");
    const QString sql =
        JournalQuery::baseText() + where + QStringLiteral("EJ._rowid_ BETWEEN ? AND ? ORDER BY EJ._rowid_");
    // A statement of its own for each page: the server plans it for these
    // keys, and the page comes whole (not forward only) so that nothing is
    // left pending on the connection.
    QSqlQuery q(readOnlyConnection());
    if (!q.prepare(store::serverSql(sql)))
        throw store::DbError(engineText(q.lastError()));
    bindAll(q, m_condition);
    const int n = m_condition ? int(m_condition->params.size()) : 0;
    q.bindValue(n, firstKey);
    q.bindValue(n + 1, lastKey);
    if (!q.exec())
        throw store::DbError(engineText(q.lastError()));
    m_query = std::move(q);
}

bool JournalRows::next()
{
    if (m_done)
        return false;
    if (!m_paged) {
        if (m_query.next())
            return true;
        if (m_query.lastError().isValid()) {
            const QString msg = engineText(m_query.lastError());
            finish();
            throw store::DbError(msg);
        }
        finish();
        return false;
    }
    while (!m_query.next()) {
        if (m_nextPage >= m_pageStarts.size() || store::Database::filePath() != m_location) {
            finish();
            return false;
        }
        const int page = m_nextPage++;
        try {
            readPage(m_pageStarts[page], page + 1 < m_pageStarts.size() ? m_pageStarts[page + 1] - 1 : m_lastKey);
        } catch (const store::DbError &) {
            finish();
            throw;
        }
    }
    return true;
}

void JournalRows::finish()
{
    m_query.finish();
    m_done = true;
}

} // namespace zv::reports
