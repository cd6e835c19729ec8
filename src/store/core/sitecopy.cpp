#include "store/core/sitecopy.h"

#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/dberror.h"
#include "store/core/identifiers.h"
#include "store/core/journalchain.h"
#include "store/core/location.h"
#include "store/core/passwordhash.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace zv::store {

namespace {

QString engineText(const QSqlError &e)
{
    return e.databaseText().trimmed().isEmpty() ? e.text().trimmed() : e.databaseText().trimmed();
}

void exec(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw DbError(engineText(q.lastError()));
}

// A column of the server's table, as the copy needs to know it.
struct ServerColumn {
    QString name; // upper case, as the file names it
    QString type; // information_schema data_type
    QString domain;
    QString collation;
    int width = 0; // of a varchar
    bool isDate() const { return type == QLatin1String("date"); }
    bool isText() const
    {
        return type == QLatin1String("character varying") || type == QLatin1String("text")
               || type == QLatin1String("character");
    }
};

// Every table of the server's schema (upper case) with its columns in order,
// the hidden _rowid_ left out.
QHash<QString, QList<ServerColumn>> serverTables(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    exec(q, QStringLiteral("SELECT c.table_name, c.column_name, c.data_type, COALESCE(c.domain_name, ''), "
                           "COALESCE(c.collation_name, ''), COALESCE(c.character_maximum_length, 0) "
                           "FROM information_schema.columns c JOIN information_schema.tables t "
                           "ON t.table_schema = c.table_schema AND t.table_name = c.table_name "
                           "WHERE c.table_schema = current_schema() AND t.table_type = 'BASE TABLE' "
                           "AND c.column_name <> '_rowid_' ORDER BY c.table_name, c.ordinal_position"));
    QHash<QString, QList<ServerColumn>> tables;
    while (q.next()) {
        ServerColumn c;
        c.name = q.value(1).toString().toUpper();
        c.type = q.value(2).toString();
        c.domain = q.value(3).toString();
        c.collation = q.value(4).toString();
        c.width = q.value(5).toInt();
        tables[q.value(0).toString().toUpper()].append(c);
    }
    return tables;
}

// The file's tables in the order they were made, and each one's columns.
QList<QPair<QString, QStringList>> fileTables(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    exec(q, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                           "ESCAPE '\\' ORDER BY rowid"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    q.finish();
    QList<QPair<QString, QStringList>> out;
    for (const QString &name : std::as_const(names)) {
        QStringList columns;
        exec(q, QStringLiteral("PRAGMA table_info(\"%1\")").arg(name));
        while (q.next())
            columns << q.value(1).toString().toUpper();
        q.finish();
        out.append({name.toUpper(), columns});
    }
    return out;
}

bool isPasswordColumn(const QString &table, const QString &column)
{
    for (const PasswordHash::Column &c : PasswordHash::columns())
        if (table == QLatin1String(c.table) && column == QLatin1String(c.column))
            return true;
    return false;
}

// A value of the file as the server's column takes it.
QVariant forServer(const QVariant &v, const ServerColumn &c, const QString &table)
{
    if (c.isText() || c.domain.compare(QLatin1String("timetext"), Qt::CaseInsensitive) == 0) {
        // Texts are never NULL at the site.
        QString s = v.isNull() ? QString() : v.toString();
        if (isPasswordColumn(table, c.name) && !s.isEmpty() && !PasswordHash::isHash(s))
            s = PasswordHash::hash(s);
        return s.isNull() ? QStringLiteral("") : s;
    }
    if (v.isNull())
        return v;
    if (c.isDate()) {
        const QString text = v.toString().trimmed();
        if (text.isEmpty())
            return QVariant(QMetaType(QMetaType::QDate));
        QDate d = QDate::fromString(text, Qt::ISODate);
        if (!d.isValid())
            d = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid())
            throw DbError(QStringLiteral("таблица %1, поле %2: \"%3\" не является датой").arg(table, c.name, text));
        return d;
    }
    return v;
}

// Rows inserted together in one statement.
constexpr int Batch = 100;

QString insertText(const QString &table, const QStringList &columns, int rows)
{
    QStringList row;
    for (int i = 0; i < columns.size(); ++i)
        row << QStringLiteral("?");
    const QString one = QLatin1Char('(') + row.join(QLatin1Char(',')) + QLatin1Char(')');
    QStringList all;
    for (int i = 0; i < rows; ++i)
        all << one;
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(table, columns.join(QLatin1Char(',')), all.join(QLatin1Char(',')));
}

// The server plans its queries by statistics that freshly copied tables
// lack until its autovacuum comes round to them (minutes later, on a big
// journal): meanwhile every recording and day's journal read the journal
// through (a recording took 112 ms instead of 7 ms on 300 000 events).
// Gathered right after the copy; only speed depends on it, so a failure
// leaves it to the autovacuum.
void gatherStatistics(const QString &uri)
{
    const QString name = QStringLiteral("zv-copy-analyze");
    {
        try {
            QSqlDatabase db = Database::openServer(uri, name, false);
            QSqlQuery(db).exec(QStringLiteral("ANALYZE"));
            db.close();
        } catch (const DbError &) {
        }
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

SiteCopyResult copySiteToServer(const QString &dir, const QString &uri,
                                const std::function<void(const QString &, qint64, qint64)> &progress)
{
    SiteCopyResult result;
    const QString path = QDir(dir).absoluteFilePath(QString::fromLatin1(Database::FileName));
    result.source = QDir::toNativeSeparators(path);
    result.target = parseServerLocation(uri).display();
    if (!QFileInfo::exists(path))
        throw DbError(QStringLiteral("Файл базы данных \"%1\" не найден").arg(result.source));

    const QString sourceName = QStringLiteral("zv-copy-source");
    const auto dropSource = [&] {
        if (QSqlDatabase::contains(sourceName)) {
            QSqlDatabase::database(sourceName, false).close();
            QSqlDatabase::removeDatabase(sourceName);
        }
    };
    try {
        QSqlDatabase source = Database::openFile(path, sourceName, false);
        // One snapshot of the file for the whole copy: a workstation that
        // records meanwhile is either wholly in it or not at all.
        if (!source.transaction())
            throw DbError(engineText(source.lastError()));
        const auto files = fileTables(source);
        QList<QPair<QString, qint64>> marks;
        if (std::any_of(files.begin(), files.end(),
                        [](const auto &t) { return t.first == IdentifierMarksTable.toUpper(); })) {
            QSqlQuery q(source);
            q.setForwardOnly(true);
            exec(q, QStringLiteral("SELECT NAMETABLE, LASTID FROM %1").arg(IdentifierMarksTable));
            while (q.next())
                marks.append({q.value(0).toString().toUpper(), q.value(1).toLongLong()});
        }

        buildDatabase(uri, [&](const QString &conn) {
            QSqlDatabase target = QSqlDatabase::database(conn, false);
            createSchema(conn);
            // The file's chain of the journal goes on on the server: its
            // links and the checkpoints of its backups are copied as they
            // stand (the rows they cover are copied with their values).
            if (std::any_of(files.begin(), files.end(),
                            [](const auto &t) { return t.first == QLatin1String(ChainTableName); }))
                createChainTables(conn);
            const auto server = serverTables(target);
            QSqlQuery out(target);
            for (const auto &[table, fileColumns] : files) {
                if (table == IdentifierMarksTable.toUpper())
                    continue; // the sequences below
                if (!server.contains(table)) {
                    result.leftBehind << table;
                    continue;
                }
                QList<ServerColumn> columns;
                for (const ServerColumn &c : server.value(table)) {
                    if (fileColumns.contains(c.name))
                        columns.append(c);
                }
                for (const QString &name : fileColumns)
                    if (std::none_of(columns.begin(), columns.end(),
                                     [&](const ServerColumn &c) { return c.name == name; }))
                        result.leftBehind << table + QLatin1Char('.') + name;
                if (columns.isEmpty())
                    continue;
                QStringList names;
                for (const ServerColumn &c : std::as_const(columns))
                    names << c.name;

                QSqlQuery in(source);
                in.setForwardOnly(true);
                // Texts longer than the server's column was made (the file
                // does not hold a text to its declared width): the column is
                // widened instead of a text being cut.
                QStringList lengths;
                for (const ServerColumn &c : std::as_const(columns))
                    if (c.isText() && c.width > 0)
                        lengths << QStringLiteral("MAX(LENGTH(%1))").arg(c.name);
                qint64 total = 0;
                exec(in, QStringLiteral("SELECT COUNT(*)%1 FROM %2")
                             .arg(lengths.isEmpty() ? QString() : QLatin1Char(',') + lengths.join(QLatin1Char(',')),
                                  table));
                if (in.next()) {
                    total = in.value(0).toLongLong();
                    int at = 1;
                    for (ServerColumn &c : columns) {
                        if (!c.isText() || c.width <= 0)
                            continue;
                        const int longest = in.value(at++).toInt();
                        if (longest > c.width) {
                            exec(out, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE VARCHAR(%3)%4")
                                          .arg(table, c.name)
                                          .arg(longest)
                                          .arg(c.collation.isEmpty() ? QString()
                                                                     : QStringLiteral(" COLLATE %1").arg(c.collation)));
                            c.width = longest;
                        }
                    }
                }
                in.finish();
                if (progress)
                    progress(table, 0, total);

                exec(in, QStringLiteral("SELECT %1 FROM %2 ORDER BY _rowid_").arg(names.join(QLatin1Char(',')), table));
                QSqlQuery full(target);
                if (!full.prepare(insertText(table, names, Batch)))
                    throw DbError(engineText(full.lastError()));
                QVariantList pending;
                qint64 done = 0;
                const auto flush = [&](bool all) {
                    const int rows = int(pending.size() / names.size());
                    if (rows == 0 || (!all && rows < Batch))
                        return;
                    QSqlQuery tail(target);
                    QSqlQuery &q = rows == Batch ? full : tail;
                    if (rows != Batch && !q.prepare(insertText(table, names, rows)))
                        throw DbError(engineText(q.lastError()));
                    for (int i = 0; i < pending.size(); ++i)
                        q.bindValue(i, pending[i]);
                    if (!q.exec())
                        throw DbError(QStringLiteral("таблица %1: %2").arg(table, engineText(q.lastError())));
                    q.finish();
                    done += rows;
                    pending.clear();
                    if (progress)
                        progress(table, done, total);
                };
                while (in.next()) {
                    for (int i = 0; i < columns.size(); ++i)
                        pending << forServer(in.value(i), columns[i], table);
                    flush(false);
                }
                if (in.lastError().isValid())
                    throw DbError(engineText(in.lastError()));
                flush(true);
                in.finish();
                result.tables.append({table, done});
            }
            // No number the site gave out is given again: the sequences go
            // past the marks the file kept (rows since deleted included).
            settleIdentifierSequences(target);
            for (const auto &[table, last] : std::as_const(marks))
                raiseIdentifierMark(target, table, int(std::min<qint64>(last, std::numeric_limits<int>::max())));
        });
        source.rollback();
    } catch (...) {
        dropSource();
        throw;
    }
    dropSource();
    gatherStatistics(uri);
    return result;
}

} // namespace zv::store
