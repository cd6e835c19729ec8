#include "store/core/serverdialect.h"

#include "store/core/catalogue.h"
#include "store/core/dberror.h"
#include "store/core/identifiers.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace zv::store {

namespace {

void run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText());
}

// Splits a statement into the parts outside quotes (even indexes) and the
// quoted literals and names (odd indexes).
QStringList splitQuotes(const QString &sql)
{
    QStringList parts;
    QString cur;
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c != QLatin1Char('\'') && c != QLatin1Char('"')) {
            cur += c;
            continue;
        }
        parts << cur;
        cur.clear();
        int j = i + 1;
        while (j < n) {
            if (sql[j] == c) {
                if (j + 1 < n && sql[j + 1] == c) {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        parts << sql.mid(i, j - i + 1);
        i = j;
    }
    parts << cur;
    return parts;
}

QString translate(const QString &sql)
{
    QStringList parts = splitQuotes(sql);
    QString plain;
    for (int i = 0; i < parts.size(); i += 2)
        plain += parts[i] + QLatin1Char(' ');
    // Names given to result columns ("... AS FIO_D"): the server orders by
    // such a name only when it stands alone, so a collation after it is
    // left to the columns the name is made of (they carry the alphabet).
    static const QRegularExpression aliasRe(QStringLiteral("\\bAS\\s+([A-Za-z_]\\w*)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList aliases;
    for (auto it = aliasRe.globalMatch(plain); it.hasNext();)
        aliases << it.next().captured(1).toUpper();

    static const QRegularExpression like(QStringLiteral("(?<![\\w.])LIKE(?!\\w)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression isNot(QStringLiteral("\\bIS\\s+NOT\\s+\\?"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression is(QStringLiteral("\\bIS\\s+\\?"), QRegularExpression::CaseInsensitiveOption);
    // A parameter asked only whether it is NULL ("... OR :X IS NULL") gives
    // the server nothing to take its type from, and the statement is refused
    // whatever the value: its value is asked as text, which any value becomes.
    static const QRegularExpression paramIsNull(QStringLiteral("\\?(?=\\s*IS\\s+(NOT\\s+)?NULL\\b)"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression aliasCollate(QStringLiteral("\\b([A-Za-z_]\\w*)\\s+COLLATE\\s+ZVTEXT\\b"),
                                                 QRegularExpression::CaseInsensitiveOption);
    // TOTAL() of the embedded engine is a sum that is 0 rather than NULL
    // over no rows (the callers read NULL as 0); REAL is its double.
    static const QRegularExpression total(QStringLiteral("\\bTOTAL\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression real(QStringLiteral("\\bAS\\s+REAL\\b"), QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < parts.size(); i += 2) {
        QString &p = parts[i];
        p.replace(like, QStringLiteral("ILIKE"));
        p.replace(total, QStringLiteral("SUM("));
        p.replace(real, QStringLiteral("AS DOUBLE PRECISION"));
        p.replace(isNot, QStringLiteral("IS DISTINCT FROM ?"));
        p.replace(paramIsNull, QStringLiteral("CAST(? AS TEXT)"));
        p.replace(is, QStringLiteral("IS NOT DISTINCT FROM ?"));
        if (!aliases.isEmpty()) {
            QString out;
            qsizetype last = 0;
            for (auto it = aliasCollate.globalMatch(p); it.hasNext();) {
                const auto m = it.next();
                if (!aliases.contains(m.captured(1).toUpper()))
                    continue;
                out += p.mid(last, m.capturedStart() - last) + m.captured(1);
                last = m.capturedEnd();
            }
            if (last > 0)
                p = out + p.mid(last);
        }
    }
    return parts.join(QString());
}

} // namespace

bool isServerConnection(const QSqlDatabase &db) { return db.driverName() == QLatin1String("QPSQL"); }

QString serverSql(const QString &sql)
{
    static QHash<QString, QString> cache;
    const auto it = cache.constFind(sql);
    if (it != cache.constEnd())
        return it.value();
    if (cache.size() > 512)
        cache.clear();
    const QString out = translate(sql);
    cache.insert(sql, out);
    return out;
}

QString serverName(const QString &name) { return name.toLower(); }

QString identifierSequence(const QString &table) { return QStringLiteral("zv_id_") + table.toLower(); }

QString serverColumnSql(const ColumnDef &c, int width)
{
    const QString name = c.name;
    switch (c.type) {
    case FieldType::Integer:
        if (c.fractionsKept)
            return name + QStringLiteral(" NUMERIC");
        return name + (c.size > 10 ? QStringLiteral(" BIGINT") : QStringLiteral(" INTEGER"));
    case FieldType::Float:
        return name + QStringLiteral(" NUMERIC(%1,%2)").arg(c.size).arg(c.decimals);
    case FieldType::Date:
        return name + QStringLiteral(" DATE");
    case FieldType::Time:
        return name + QStringLiteral(" TIMETEXT");
    case FieldType::Text:
        return name
               + QStringLiteral(" VARCHAR(%1) COLLATE %2 NOT NULL DEFAULT ''")
                     .arg(width)
                     .arg(c.weightText ? QStringLiteral("zvnum") : QStringLiteral("zvorder"));
    case FieldType::Blob:
        return name + QStringLiteral(" BYTEA");
    case FieldType::Unknown:
        break;
    }
    return name;
}

void createServerDialect(QSqlDatabase &db)
{
    QSqlQuery q(db);
    const auto exists = [&](const QString &sql) {
        if (!q.exec(sql))
            throw DbError(q.lastError().databaseText());
        return q.next();
    };
    const auto collation = [&](const char *name, const char *locale, bool deterministic) {
        if (exists(QStringLiteral("SELECT 1 FROM pg_collation WHERE collname = '%1' AND collnamespace = "
                                  "current_schema()::regnamespace")
                       .arg(QLatin1String(name))))
            return;
        run(db, QStringLiteral("CREATE COLLATION %1 (provider = icu, locale = '%2', deterministic = %3)")
                    .arg(QLatin1String(name), QLatin1String(locale),
                         deterministic ? QStringLiteral("true") : QStringLiteral("false")));
    };
    collation("zvtext", "ru-RU-u-ks-level2", false);
    collation("zvorder", "ru-RU", true);
    collation("zvnum", "und-u-kn-true", true);
    if (!exists(QStringLiteral("SELECT 1 FROM pg_type WHERE typname = 'timetext' AND typnamespace = "
                               "current_schema()::regnamespace")))
        run(db, QStringLiteral("CREATE DOMAIN TIMETEXT AS VARCHAR(8) COLLATE \"C\" DEFAULT '' NOT NULL"));
    // strftime(format, date) with the formats the program writes (%d %m %Y).
    run(db, QStringLiteral("CREATE OR REPLACE FUNCTION strftime(f TEXT, d DATE) RETURNS TEXT LANGUAGE sql IMMUTABLE "
                           "AS $$ SELECT to_char(d, replace(replace(replace(f, '%d', 'DD'), '%m', 'MM'), '%Y', "
                           "'YYYY')) $$"));
    run(db, QStringLiteral("CREATE OR REPLACE FUNCTION zv_ciprefix(t TEXT, p TEXT) RETURNS BOOLEAN "
                           "LANGUAGE sql IMMUTABLE AS $$ SELECT COALESCE(left(t, length(p)) = p COLLATE zvtext, "
                           "false) $$"));
}

void createServerNumbering(QSqlDatabase &db)
{
    run(db, QStringLiteral("CREATE SEQUENCE IF NOT EXISTS %1").arg(identifierSequence(QStringLiteral("DOCUMENT"))));
    // The document number of a new journal row: above every number a
    // journal row or a document holds or ever held.
    run(db, QStringLiteral("CREATE OR REPLACE FUNCTION zv_evenjrn_id_documen() RETURNS trigger LANGUAGE plpgsql AS $$ "
                           "DECLARE n BIGINT; m BIGINT; "
                           "BEGIN "
                           "IF NEW.id_documen IS NULL OR NEW.id_documen = 0 THEN "
                           "n := nextval('%1'); "
                           "m := GREATEST(COALESCE((SELECT MAX(id_documen) FROM evenjrn), 0), "
                           "COALESCE((SELECT MAX(id_documen) FROM document), 0)); "
                           "IF n <= m THEN PERFORM setval('%1', m + 1); n := m + 1; END IF; "
                           "NEW.id_documen := n; "
                           "END IF; "
                           "RETURN NEW; "
                           "END $$")
                .arg(identifierSequence(QStringLiteral("DOCUMENT"))));
    run(db, QStringLiteral("DROP TRIGGER IF EXISTS evenjrn_id_documen ON evenjrn"));
    run(db, QStringLiteral("CREATE TRIGGER evenjrn_id_documen BEFORE INSERT ON evenjrn FOR EACH ROW "
                           "EXECUTE FUNCTION zv_evenjrn_id_documen()"));
    // Every workstation listening is told when a change of the journal
    // commits (one notice per transaction), so that its day grid follows.
    run(db, QStringLiteral("CREATE OR REPLACE FUNCTION zv_journal_notify() RETURNS trigger LANGUAGE plpgsql AS $$ "
                           "BEGIN PERFORM pg_notify('zv_journal', ''); RETURN NULL; END $$"));
    run(db, QStringLiteral("DROP TRIGGER IF EXISTS evenjrn_notify ON evenjrn"));
    run(db, QStringLiteral("CREATE TRIGGER evenjrn_notify AFTER INSERT OR UPDATE OR DELETE ON evenjrn "
                           "FOR EACH STATEMENT EXECUTE FUNCTION zv_journal_notify()"));
    // The high-water marks as the embedded engine keeps them in a table.
    run(db, QStringLiteral("CREATE OR REPLACE VIEW %1 AS SELECT upper(substr(sequencename, 7))::VARCHAR(20) AS "
                           "NAMETABLE, last_value::INTEGER AS LASTID FROM pg_sequences WHERE schemaname = "
                           "current_schema() AND sequencename LIKE 'zv\\_id\\_%' AND last_value IS NOT NULL")
                .arg(IdentifierMarksTable));
}

} // namespace zv::store
