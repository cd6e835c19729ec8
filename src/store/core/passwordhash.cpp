#include "store/core/passwordhash.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <sodium.h>

#include <atomic>

#include "store/core/database.h"
#include "store/core/dberror.h"

namespace zv::store {

namespace {

std::atomic<PasswordHash::WorkFactor> &workFactor()
{
    static std::atomic<PasswordHash::WorkFactor> factor{PasswordHash::WorkFactor::Interactive};
    return factor;
}

const char Prefix[] = "$argon2id$";

void initialise()
{
    // Safe to call more than once; fails only without a usable random source.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw DbError(QStringLiteral("библиотека шифрования не готова к работе (нет источника случайных чисел)"));
}

// The comparison form of a password: upper case, one character for one
// character (as the login compares names and passwords).
QByteArray key(const QString &password)
{
    QString out = password;
    for (QChar &c : out)
        c = c.toUpper();
    return out.toUtf8();
}

QString engineText(const QSqlError &e) { return e.databaseText().isEmpty() ? e.text() : e.databaseText(); }

void run(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw DbError(engineText(q.lastError()));
}

void run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    run(q, sql);
}

// Declared width of a text column, 0 for none (no limit) or no such column.
int declaredWidth(QSqlDatabase &db, const QString &table, const QString &column)
{
    QSqlQuery q(db);
    run(q, QStringLiteral("PRAGMA table_info(%1)").arg(table));
    static const QRegularExpression width(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
    while (q.next()) {
        if (q.value(1).toString().compare(column, Qt::CaseInsensitive) != 0)
            continue;
        const auto m = width.match(q.value(2).toString());
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    return 0;
}

bool tableExists(QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    q.addBindValue(table);
    if (!q.exec())
        throw DbError(engineText(q.lastError()));
    return q.next();
}

// Rebuilds a table with the given text columns declared wide enough for a
// hash: the engine cannot change a column's declared type in place. Rows
// keep their row numbers, the table its indexes and rules.
void widenColumns(QSqlDatabase &db, const QString &table, const QStringList &narrow)
{
    QString createSql;
    QStringList dependents;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT type, sql FROM sqlite_master WHERE tbl_name = ? COLLATE NOCASE "
                                 "AND sql IS NOT NULL ORDER BY type = 'table' DESC"));
        q.addBindValue(table);
        if (!q.exec())
            throw DbError(engineText(q.lastError()));
        while (q.next()) {
            if (q.value(0).toString() == QLatin1String("table"))
                createSql = q.value(1).toString();
            else
                dependents << q.value(1).toString();
        }
    }
    const QString temporary = QStringLiteral("ZV_WIDEN_") + table;
    static const QRegularExpression head(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(\"?)\\w+\\1"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!head.match(createSql).hasMatch())
        throw DbError(QStringLiteral("таблица %1: описание не разобрано").arg(table));
    createSql.replace(head, QStringLiteral("CREATE TABLE ") + temporary);
    for (const QString &column : narrow) {
        const QRegularExpression type(QStringLiteral("(\\b%1\\b\"?\\s+VARCHAR\\s*\\(\\s*)\\d+(\\s*\\))").arg(column),
                                      QRegularExpression::CaseInsensitiveOption);
        if (!type.match(createSql).hasMatch())
            throw DbError(QStringLiteral("таблица %1: тип поля %2 не разобран").arg(table, column));
        createSql.replace(type, QStringLiteral("\\1%1\\2").arg(PasswordHash::ColumnWidth));
    }
    QStringList names;
    {
        QSqlQuery q(db);
        run(q, QStringLiteral("PRAGMA table_info(%1)").arg(table));
        while (q.next())
            names << q.value(1).toString();
    }
    const QString list = names.join(QLatin1Char(','));
    run(db, createSql);
    run(db, QStringLiteral("INSERT INTO %1 (_rowid_,%2) SELECT _rowid_,%2 FROM %3").arg(temporary, list, table));
    run(db, QStringLiteral("DROP TABLE %1").arg(table));
    run(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(temporary, table));
    for (const QString &sql : dependents)
        run(db, sql);
}

struct Pending {
    QString table, column;
    qint64 rowid;
    QString old, hash;
};

// Keeps deleted and overwritten content zeroed on the connection while it
// lives (the old password text must not linger in a free page).
struct SecureDelete {
    QSqlDatabase &db;
    explicit SecureDelete(QSqlDatabase &d) : db(d) { run(db, QStringLiteral("PRAGMA secure_delete=ON")); }
    ~SecureDelete()
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA secure_delete=OFF"));
    }
};

} // namespace

void PasswordHash::setWorkFactor(WorkFactor factor) { workFactor() = factor; }

bool PasswordHash::isHash(const QString &stored) { return stored.startsWith(QLatin1String(Prefix)); }

QString PasswordHash::hash(const QString &password)
{
    if (password.isEmpty())
        return QString();
    initialise();
    const bool minimal = workFactor() == WorkFactor::Minimal;
    const QByteArray k = key(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, k.constData(), quint64(k.size()),
                          minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw DbError(QStringLiteral("недостаточно памяти для хеширования пароля"));
    return QString::fromLatin1(out);
}

bool PasswordHash::matches(const QString &typed, const QString &stored)
{
    const QByteArray k = key(typed);
    if (!isHash(stored))
        return k == key(stored);
    initialise();
    const QByteArray encoded = stored.toLatin1();
    return crypto_pwhash_str_verify(encoded.constData(), k.constData(), quint64(k.size())) == 0;
}

QList<PasswordHash::Column> PasswordHash::columns()
{
    return {{"USERS", "PASSW_USER"}, {"PASSJRN", "PASSUSR"}, {"PASSJRN", "PASSADM"}};
}

int PasswordHash::convertStored(const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    // What needs doing, read without a lock: narrow columns and passwords
    // kept as typed. The slow hashing is done before the write lock is
    // taken, so that another workstation is not kept waiting meanwhile.
    QStringList narrowTables;
    QHash<QString, QStringList> narrow;
    QList<Pending> pending;
    for (const Column &c : columns()) {
        const QString table = QString::fromLatin1(c.table), column = QString::fromLatin1(c.column);
        if (!tableExists(db, table))
            continue;
        const int width = declaredWidth(db, table, column);
        if (width > 0 && width < ColumnWidth) {
            if (!narrowTables.contains(table))
                narrowTables << table;
            narrow[table] << column;
        }
        QSqlQuery q(db);
        run(q, QStringLiteral("SELECT _rowid_, %1 FROM %2 WHERE %1 IS NOT NULL AND %1 <> '' "
                              "AND substr(%1, 1, %3) <> '%4'")
                   .arg(column, table)
                   .arg(int(sizeof Prefix - 1))
                   .arg(QLatin1String(Prefix)));
        while (q.next())
            pending.append({table, column, q.value(0).toLongLong(), q.value(1).toString(), QString()});
    }
    if (narrowTables.isEmpty() && pending.isEmpty())
        return 0;
    for (Pending &p : pending)
        p.hash = hash(p.old);

    SecureDelete wiping(db);
    Database::beginWrite(db);
    int converted = 0;
    try {
        for (const Pending &p : pending) {
            QSqlQuery q(db);
            // Only the value that was read: a password changed meanwhile by
            // another workstation is a hash already and stays as it is.
            q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE _rowid_ = ? AND %2 = ?").arg(p.table, p.column));
            q.addBindValue(p.hash);
            q.addBindValue(p.rowid);
            q.addBindValue(p.old);
            if (!q.exec())
                throw DbError(engineText(q.lastError()));
            converted += q.numRowsAffected() > 0 ? 1 : 0;
        }
        for (const QString &table : narrowTables)
            widenColumns(db, table, narrow.value(table));
        if (!db.commit())
            throw DbError(engineText(db.lastError()));
    } catch (...) {
        db.rollback();
        throw;
    }
    // A widening alone also counts: the rebuilt table left free pages.
    return converted + int(narrowTables.size());
}

void PasswordHash::ensureHashed(const QString &connectionName)
{
    if (convertStored(connectionName) == 0)
        return;
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    // The file rewritten without free pages, and the write-ahead log, which
    // still holds the pages as they were, emptied. Another process reading
    // just now can keep either from finishing; the pages were wiped as they
    // were freed all the same, and the log is overwritten as work goes on.
    QSqlQuery q(db);
    q.exec(QStringLiteral("VACUUM"));
    q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

} // namespace zv::store
