#include "reports/core/journalquery.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlRecord>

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
    QSqlDatabase db =
        server ? store::Database::openServer(path, name, true) : store::Database::openFile(path, name, false);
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
    // LEFT JOINs on the identifiers neither add nor remove journal rows:
    // only those the condition refers to are needed for count and sum.
    QStringList needed = condition ? condition->aliases : QStringList();
    QString sql = QStringLiteral("SELECT COUNT(*), TOTAL(CAST(NULLIF(TRIM(EJ.RESFIELD_1), '') AS REAL)) "
                                 "FROM EVENJRN EJ");
    for (const Join &j : Joins) {
        const QString alias = QString::fromLatin1(j.alias);
        bool use = needed.contains(alias);
        if (!use)
            for (const Join &k : Joins)
                if (k.needs && QLatin1String(k.needs) == alias && needed.contains(QString::fromLatin1(k.alias)))
                    use = true;
        if (use)
            sql += QLatin1Char('\n') + QString::fromLatin1(j.text);
    }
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
    return {q.value(0).toLongLong(), q.value(1).toDouble()};
}

} // namespace zv::reports
