/*
 * Implements the Dataset cursor in two forms: a table component (Kind::Table) that reads one table
 * in _rowid_ order, and a query (Kind::Query) that runs its SQL text with named parameters bound.
 * It works over either an SQLite file or a server connection, chosen at open(). Table datasets
 * hold only a small page of rows, fetched by prepared statements keyed on _rowid_ and fetched
 * again once Database::changeCount() has moved. Query datasets keep every row read so far in
 * d->rows, prefetch on open and read more as the cursor advances. Edits collect in a buffer
 * (Edit/Insert state) that post() writes as one INSERT or UPDATE; navigation posts pending edits
 * first, and every failure is thrown as DbError.
 */
#include "store/core/dataset.h"

#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/datasetimpl.h"
#include "store/core/fieldvalue.h"
#include "store/core/sqltext.h"
#include "store/core/textorder.h"

#include <QBuffer>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

#include <algorithm>

namespace zv::store {

using fieldvalue::parseDate;
using fieldvalue::parseDeclType;
using fieldvalue::toStored;
using sqltext::quoteIdentifier;
using namespace datasetdetail;

namespace datasetdetail {

// Prefers the driver's own message, then Qt's combined text, then a fixed message when both are
// blank after trimming.
QString engineText(const QSqlError &e)
{
    const QString db = e.databaseText().trimmed();
    if (!db.isEmpty())
        return db;
    const QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("Unknown database error") : t;
}

DbError engineError(const QSqlError &e)
{
    // A statement that met a cut server connection: the loss, said once.
    Database::checkServerConnection(true);
    return DbError(engineText(e));
}

// Marked noreturn so callers can write "if (!q.exec()) fail(q);" with no else branch; the query's
// last error is turned into a DbError.
[[noreturn]] void fail(const QSqlQuery &q) { throw engineError(q.lastError()); }

namespace {

// A value as the datasets hold it: a date as its stored text yyyy-MM-dd
// (a server hands dates over as dates).
QVariant held(const QVariant &v)
{
    // A null date becomes an invalid QVariant rather than an empty string, so isNull tests on the
    // stored value still hold for missing dates.
    if (v.typeId() == QMetaType::QDate)
        return v.isNull() ? QVariant() : QVariant(v.toDate().toString(Qt::ISODate));
    return v;
}

} // namespace

// Reads count consecutive columns starting at from; runPage passes from = 1 so the leading _rowid_
// column is left out of the values.
QVector<QVariant> readRow(const QSqlQuery &q, int from, int count)
{
    QVector<QVariant> v;
    v.reserve(count);
    for (int i = 0; i < count; ++i)
        v.append(held(q.value(from + i)));
    return v;
}

// An empty column list means no result column was hidden (open clears it in that case), so the
// plain run 0..count-1 is read; otherwise only the listed result indexes are taken, which skips a
// server's _rowid_ column, and count is not used.
QVector<QVariant> readResultRow(const QSqlQuery &q, const QVector<int> &columns, int count)
{
    if (columns.isEmpty())
        return readRow(q, 0, count);
    QVector<QVariant> v;
    v.reserve(columns.size());
    for (int c : columns)
        v.append(held(q.value(c)));
    return v;
}

} // namespace datasetdetail

namespace {

// Rows per page of a table dataset, used by first, next, remove and refresh; prior and last read
// single rows instead.
constexpr int PageSize = 64;

// A statement that reads rows by its first word (after blanks, comments
// and opening brackets): SELECT, WITH, VALUES, TABLE.
bool readsRows(const QString &sql)
{
    int i = 0;
    const int n = int(sql.size());
    while (i < n) {
        if (sql[i].isSpace() || sql[i] == QLatin1Char('(')) {
            ++i;
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            const int end = int(sql.indexOf(QLatin1Char('\n'), i));
            i = end < 0 ? n : end + 1;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            const int end = int(sql.indexOf(QLatin1String("*/"), i + 2));
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    // The word ends at the first non-letter, so "SELECT*" still yields SELECT.
    int j = i;
    while (j < n && sql[j].isLetter())
        ++j;
    const QString word = sql.mid(i, j - i).toUpper();
    return word == QLatin1String("SELECT") || word == QLatin1String("WITH") || word == QLatin1String("VALUES")
           || word == QLatin1String("TABLE");
}

// Rows read when a query opens: a day's journal whole, a wide result of the
// whole journal only its first screens.
constexpr int QueryPrefetch = 1024;
// The prefetch loop stops at whichever cap is met first: with 10 columns the 1024-row cap ends it
// (10240 values), with 50 columns the value cap ends it at 800 rows (800 × 50 = 40000).
constexpr int QueryPrefetchValues = 40000;

// Digs the SQLite statement out of Qt's result handle; any handle of another type name (a server
// driver) yields null, so callers use the pointer only on the file engine.
sqlite3_stmt *statementOf(const QSqlQuery &q)
{
    if (!q.result())
        return nullptr;
    const QVariant h = q.result()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(h.constData());
}

// A page or snapshot records this value when read; a later different value means the database was
// written since and the rows must be fetched again.
int changeGeneration() { return Database::changeCount(); }

// The catalogue's date columns, for dates typed into conditions.
const QStringList &dateColumns()
{
    // Built once, on first use, from the catalogue; a name shared by several tables is listed
    // once.
    static const QStringList columns = [] {
        QStringList names;
        for (const TableDef &t : catalogue())
            for (const ColumnDef &c : t.columns)
                if (c.type == FieldType::Date && !names.contains(c.name))
                    names << c.name;
        return names;
    }();
    return columns;
}

// A text rewritten for the engine; the same texts come again and again
// (the grids, the lookups), so the result is kept.
QString rewritten(const QString &sql)
{
    // Process-wide cache keyed by the caller's original text; once it holds more than 256 entries
    // it is emptied whole rather than trimmed, so any text is rewritten at most once between
    // clears.
    static QHash<QString, QString> cache;
    const auto it = cache.constFind(sql);
    if (it != cache.constEnd())
        return it.value();
    if (cache.size() > 256)
        cache.clear();
    // Typed dates are rewritten first, against the catalogue's date columns, and only then are
    // table names turned into aliases.
    const QString resolved = sqltext::tableNamesToAliases(sqltext::typedDatesToStored(sql, dateColumns()));
    cache.insert(sql, resolved);
    return resolved;
}

// The kind of a column of a server's result, from the value type the driver gives it.
void serverColumnType(const QSqlField &f, Dataset::Column &col)
{
    // Maps the driver's value type to a field kind; a text length the driver does not know
    // (negative) becomes size 0, and any type not listed becomes Unknown.
    switch (f.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        col.type = FieldType::Integer;
        break;
    case QMetaType::Double:
        col.type = FieldType::Float;
        break;
    case QMetaType::QDate:
        col.type = FieldType::Date;
        break;
    case QMetaType::QString:
        col.type = FieldType::Text;
        col.size = std::max(0, f.length());
        break;
    case QMetaType::QByteArray:
        col.type = FieldType::Blob;
        break;
    default:
        col.type = FieldType::Unknown;
    }
}

} // namespace

// Rewrites the text, then has bindMarkers turn named markers into positional ones and report the
// names in marker order; values are appended in that same order, and a name with no declared
// parameter binds null.
QString Dataset::Impl::bind(const QString &text, QVector<QVariant> &values)
{
    QStringList names;
    const QString sql = sqltext::bindMarkers(rewritten(text), &names);
    for (const QString &name : std::as_const(names)) {
        const Param *p = findParam(name);
        values.append(p ? p->value : QVariant());
    }
    return sql;
}

// --- Dataset -----------------------------------------------------------------

Dataset::Dataset(Kind kind, const QString &objectName, const QString &tableName, const QString &displayName)
    : m_kind(kind), m_tableName(tableName.toUpper()), m_displayName(displayName), d(std::make_unique<Impl>())
{
    setObjectName(objectName);
}

// Removes this dataset from the database's list of open datasets, so it is never reached after
// destruction.
Dataset::~Dataset() { Database::unregisterOpen(this); }

// Declaring an existing name again changes only its type and keeps its value; a new name is stored
// upper-cased with a leading ':' removed.
void Dataset::declareParam(const QString &name, ParamType type)
{
    if (Param *p = d->findParam(name)) {
        p->type = type;
        return;
    }
    Param p;
    p.name = name.startsWith(QLatin1Char(':')) ? name.mid(1).toUpper() : name.toUpper();
    p.type = type;
    d->params.append(p);
}

// An undeclared name is declared on the fly with the type guessed from the value; the value is
// then converted to the parameter's type before it is kept.
void Dataset::setParam(const QString &name, const QVariant &value)
{
    Param *p = d->findParam(name);
    if (!p) {
        declareParam(name, fieldvalue::typeOfValue(value));
        p = d->findParam(name);
    }
    p->value = fieldvalue::paramValue(p->type, value);
}

QVariant Dataset::param(const QString &name) const
{
    if (Param *p = d->findParam(name))
        return p->value;
    return {};
}

// Clears values only; names and types stay declared, so the next setParam converts as before.
void Dataset::clearParamValues()
{
    for (Param &p : d->params)
        p.value = QVariant();
}

void Dataset::checkActive() const
{
    if (m_state == State::Inactive)
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void Dataset::checkEditing() const
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw DbError(QStringLiteral("Dataset not in edit or insert mode"));
}

// Only a table component may be changed; op completes the message, e.g. "Cannot insert into a
// read-only query result".
void Dataset::checkTable(const char *op) const
{
    if (m_kind != Kind::Table)
        throw DbError(QStringLiteral("Cannot %1 a read-only query result").arg(QLatin1String(op)));
}

// Opening an open dataset does nothing, so refresh must close before calling it.
void Dataset::open()
{
    if (active())
        return;
    QSqlDatabase db = Database::connection();
    Database::registerOpen(this);
    // Every cursor, page, snapshot and column trace is reset so a reopen can never show rows or
    // columns of the previous run.
    d->releaseQuery();
    d->rows.clear();
    d->page.clear();
    d->pageIdx = -1;
    d->cur = -1;
    d->countCache = -1;
    d->snapshot.clear();
    d->snapshotGeneration = -1;
    m_columns.clear();
    d->nameIndex.clear();

    QStringList names;
    d->server = isServerConnection(db);
    d->resultColumns.clear();
    if (m_kind == Kind::Table && d->server) {
        d->quotedTable = d->ident(m_tableName);
        QSqlQuery info(db);
        info.setForwardOnly(true);
        // Columns come in ordinal order so that m_columns lines up with "SELECT _rowid_, *" in
        // fetchTable, where runPage reads values from column 1; the server's hidden _rowid_ is
        // left out to keep that alignment.
        if (!info.prepare(QStringLiteral(
                "SELECT column_name, data_type, domain_name, character_maximum_length, numeric_precision, "
                "numeric_scale FROM information_schema.columns WHERE table_schema = current_schema() AND "
                "table_name = ? AND column_name <> '_rowid_' ORDER BY ordinal_position")))
            fail(info);
        info.addBindValue(serverName(m_tableName));
        if (!info.exec())
            fail(info);
        while (info.next()) {
            Column c;
            c.name = info.value(0).toString().toUpper();
            const QString type = info.value(1).toString();
            // The domain is tested before the base type, so a column of that domain is a Time of 8
            // characters whatever type lies beneath it.
            if (info.value(2).toString().compare(QLatin1String("timetext"), Qt::CaseInsensitive) == 0) {
                c.type = FieldType::Time;
                c.size = 8;
            } else if (type == QLatin1String("integer") || type == QLatin1String("bigint")
                       || type == QLatin1String("smallint"))
                c.type = FieldType::Integer;
            else if (type == QLatin1String("numeric") || type == QLatin1String("double precision")
                     || type == QLatin1String("real")) {
                c.type = FieldType::Float;
                // Numeric precision and scale as the server reports them become the field's size
                // and decimals.
                c.size = info.value(4).toInt();
                c.decimals = info.value(5).toInt();
            } else if (type == QLatin1String("date"))
                c.type = FieldType::Date;
            else if (type == QLatin1String("character varying") || type == QLatin1String("text")
                     || type == QLatin1String("character")) {
                c.type = FieldType::Text;
                c.size = info.value(3).toInt();
            } else if (type == QLatin1String("bytea"))
                c.type = FieldType::Blob;
            else
                c.type = FieldType::Unknown;
            m_columns.append(c);
        }
        // The catalogue query succeeds with zero rows for a missing table, so an empty column list
        // is the only sign the table does not exist.
        if (m_columns.isEmpty())
            throw DbError(QStringLiteral("relation \"%1\" does not exist").arg(serverName(m_tableName)));
    } else if (m_kind == Kind::Table) {
        d->quotedTable = quoteIdentifier(m_tableName);
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(d->quotedTable)))
            fail(probe);
        probe.finish();
        QSqlQuery info(db);
        if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(d->quotedTable)))
            fail(info);
        while (info.next()) {
            Column c;
            c.name = info.value(1).toString();
            parseDeclType(info.value(2).toString(), c);
            m_columns.append(c);
        }
        if (m_columns.isEmpty())
            throw DbError(QStringLiteral("no such table: %1").arg(m_tableName));
    } else {
        const QString text = m_sql.text();
        if (text.trimmed().isEmpty())
            throw DbError(QStringLiteral("No SQL statement available"));
        QVector<QVariant> values;
        const QString sql = d->bind(text, values);
        // A statement is refused before it runs: the file's engine says so
        // once it is prepared, a server only once it has run (a DELETE
        // opened by mistake would have deleted), so there its first word
        // decides.
        if (d->server && !readsRows(sql))
            throw DbError(QStringLiteral("The statement returns no result set; run it with execSql"));
        // On the file engine a statement without result columns is already known after prepare, so
        // it is refused before it can run.
        QSqlQuery *q = d->statement(sql);
        sqlite3_stmt *stmt = statementOf(*q);
        if (stmt && sqlite3_column_count(stmt) == 0)
            throw DbError(QStringLiteral("The statement returns no result set; run it with execSql"));
        for (int i = 0; i < values.size(); ++i)
            q->bindValue(i, values[i]);
        // The statement is finished before throwing so the kept prepared query is not left
        // half-run for its next use.
        if (!q->exec()) {
            const QSqlError e = q->lastError();
            q->finish();
            throw engineError(e);
        }
        const QSqlRecord rec = q->record();
        // The server only reveals here, after running, that no rows come back; the earlier
        // first-word test is what stops a write from running.
        if (d->server && !q->isSelect()) {
            q->finish();
            throw DbError(QStringLiteral("The statement returns no result set; run it with execSql"));
        }
        stmt = statementOf(*q);
        for (int i = 0; i < rec.count(); ++i) {
            Column c;
            c.name = rec.fieldName(i);
            if (d->server) {
                // Names as the catalogue writes them; the server's own
                // _rowid_ stays hidden.
                c.name = c.name.toUpper();
                if (c.name == QLatin1String("_ROWID_"))
                    continue;
                d->resultColumns.append(i);
                serverColumnType(rec.field(i), c);
            } else {
                // Expression columns have no declared type; parseDeclType then gets an empty text.
                const char *decl = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
                parseDeclType(decl ? QString::fromUtf8(decl) : QString(), c);
            }
            m_columns.append(c);
        }
        // When no column was hidden the index list is dropped so readResultRow takes its direct
        // path.
        if (d->resultColumns.size() == rec.count())
            d->resultColumns.clear();
        d->q = q;
        d->exhausted = false;
        d->openedSql = sql;
        d->openedValues = values;
    }
    // A name that occurs twice keeps its plain form only the first time; the
    // later ones are numbered _1, _2 ... in order of appearance.
    QHash<QString, int> seen;
    for (int i = 0; i < m_columns.size(); ++i) {
        const QString upper = m_columns[i].name.toUpper();
        const int n = seen.value(upper, 0);
        seen[upper] = n + 1;
        if (n > 0)
            m_columns[i].name = m_columns[i].name + QLatin1Char('_') + QString::number(n);
        d->nameIndex.insert(m_columns[i].name.toUpper(), i);
    }
    // The state is set to Browse before the first read because first() begins with checkActive,
    // which throws on an inactive dataset.
    m_state = State::Browse;
    try {
        if (m_kind == Kind::Query) {
            // Small results are read at once so that the engine's statement is
            // released; large ones are read as the cursor advances (a server
            // has sent its answer whole, see Impl::statement: the next
            // statement on the connection leaves it be).
            const qsizetype width = std::max<qsizetype>(1, m_columns.size());
            // Reads until either cap is met or the result ends; a result read to its end releases
            // its statement inside fetchRow.
            while (d->rows.size() < QueryPrefetch && d->rows.size() * width < QueryPrefetchValues && fetchRow()) {}
            d->cur = d->rows.isEmpty() ? -1 : 0;
            m_bof = true;
            m_eof = d->rows.isEmpty();
        } else {
            first();
        }
    } catch (...) {
        // A failure while reading closes fully, dropping kept statements and the open
        // registration, then passes the error on.
        forceClose();
        throw;
    }
    emit opened();
}

void Dataset::forceClose()
{
    closeKeepingStatements();
    d->clearStatements();
    Database::unregisterOpen(this);
}

// Any pending edit buffer is discarded here, never posted; closed is emitted only when the dataset
// was actually open.
void Dataset::closeKeepingStatements()
{
    d->releaseQuery();
    d->rows.clear();
    d->page.clear();
    d->pageIdx = -1;
    d->cur = -1;
    d->snapshot.clear();
    d->buffer.clear();
    d->modified.clear();
    const bool wasActive = m_state != State::Inactive;
    m_state = State::Inactive;
    m_eof = m_bof = true;
    if (wasActive)
        emit closed();
}

// Unlike forceClose, prepared statements stay kept, so reopening the same texts reuses them.
void Dataset::close() { closeKeepingStatements(); }

// Runs the text as a statement with no rows: an open dataset is closed first, a new query is
// prepared on each call (server text passed through serverSql), and the affected row count is
// returned. noteChange afterwards marks every table page as stale.
int Dataset::execSql()
{
    const QString text = m_sql.text();
    if (text.trimmed().isEmpty())
        throw DbError(QStringLiteral("No SQL statement available"));
    if (active())
        close();
    QSqlDatabase db = Database::connection();
    QVector<QVariant> values;
    const QString sql = d->bind(text, values);
    QSqlQuery q(db);
    if (!q.prepare(isServerConnection(db) ? serverSql(sql) : sql))
        fail(q);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        fail(q);
    const int n = q.numRowsAffected();
    q.finish();
    Database::noteChange();
    return n;
}

// --- table cursor helpers ------------------------------------------------------

namespace {

// Column 0 is always _rowid_, the values follow from column 1. next() also returns false on an
// error, so the last error is checked to tell a failure from the end of rows.
QVector<Dataset::Impl::Row> runPage(QSqlQuery &q, int columnCount)
{
    QVector<Dataset::Impl::Row> rows;
    while (q.next()) {
        Dataset::Impl::Row r;
        r.rowid = q.value(0).toLongLong();
        r.values = readRow(q, 1, columnCount);
        rows.append(std::move(r));
    }
    const bool failed = q.lastError().isValid();
    if (failed)
        fail(q);
    q.finish();
    return rows;
}

} // namespace

// Rows of a table component in the order of arrival, read by one prepared
// statement (kept for the next call with the same condition).
static QVector<Dataset::Impl::Row> fetchTable(Dataset::Impl &d, int columnCount, const QString &where,
                                              const QVariantList &binds, bool descending, int limit)
{
    // Example: next() after rowid 64 runs "SELECT _rowid_, * FROM T WHERE _rowid_ > ? ORDER BY
    // _rowid_ LIMIT 64". The same condition, direction and limit give the same text, so the kept
    // prepared statement is reused.
    const QString sql = QStringLiteral("SELECT _rowid_, * FROM %1%2 ORDER BY _rowid_%3 LIMIT %4")
                            .arg(d.quotedTable, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where,
                                 descending ? QStringLiteral(" DESC") : QString(), QString::number(limit));
    QSqlQuery *q = d.statement(sql);
    for (int i = 0; i < binds.size(); ++i)
        q->bindValue(i, binds[i]);
    if (!q->exec())
        fail(*q);
    return runPage(*q, columnCount);
}

// Every move posts a pending change first; if that post throws, the move does not happen and the
// error reaches the caller.
void Dataset::autoPost()
{
    if (m_state == State::Edit || m_state == State::Insert)
        post();
}

void Dataset::first()
{
    checkActive();
    autoPost();
    // A query only rewinds over rows already read; a table reads its first page again, which also
    // picks up any change since.
    if (m_kind == Kind::Query) {
        d->cur = d->rows.isEmpty() ? -1 : 0;
        m_bof = true;
        m_eof = d->rows.isEmpty();
    } else {
        d->page = fetchTable(*d, int(m_columns.size()), QString(), {}, false, PageSize);
        d->pageGeneration = changeGeneration();
        d->pageIdx = d->page.isEmpty() ? -1 : 0;
        m_bof = true;
        m_eof = d->page.isEmpty();
    }
    emit cursorMoved();
}

void Dataset::next()
{
    checkActive();
    autoPost();
    if (m_kind == Kind::Query) {
        // Stepping past the rows read so far pulls exactly one more row; at the end eof is set and
        // no cursorMoved is emitted.
        if (d->cur + 1 < d->rows.size()) {
            ++d->cur;
            m_bof = false;
        } else if (fetchRow()) {
            ++d->cur;
            m_bof = false;
        } else {
            m_eof = true;
            return;
        }
        m_eof = false;
        emit cursorMoved();
        return;
    }
    if (!d->hasRow()) {
        m_eof = true;
        return;
    }
    // Within a current page the step is local; at the page end or after any write the next page is
    // fetched by rowid greater than the current one, so rows inserted or deleted elsewhere never
    // shift the position.
    const bool stale = d->pageGeneration != changeGeneration();
    if (!stale && d->pageIdx + 1 < d->page.size()) {
        ++d->pageIdx;
    } else {
        const qint64 from = d->row().rowid;
        auto rows = fetchTable(*d, int(m_columns.size()), QStringLiteral("_rowid_ > ?"), {from}, false, PageSize);
        d->pageGeneration = changeGeneration();
        if (rows.isEmpty()) {
            m_eof = true;
            return;
        }
        d->page = std::move(rows);
        d->pageIdx = 0;
    }
    m_bof = false;
    m_eof = false;
    emit cursorMoved();
}

void Dataset::prior()
{
    checkActive();
    autoPost();
    if (m_kind == Kind::Query) {
        if (d->cur > 0) {
            --d->cur;
            m_eof = false;
            m_bof = false;
            emit cursorMoved();
        } else {
            m_bof = true;
        }
        return;
    }
    if (!d->hasRow()) {
        m_bof = true;
        return;
    }
    const bool stale = d->pageGeneration != changeGeneration();
    if (!stale && d->pageIdx > 0) {
        --d->pageIdx;
    } else {
        const qint64 from = d->row().rowid;
        // Moving back across a page boundary reads only the one row just below, so each further
        // step back costs one query.
        auto rows = fetchTable(*d, int(m_columns.size()), QStringLiteral("_rowid_ < ?"), {from}, true, 1);
        if (rows.isEmpty()) {
            m_bof = true;
            return;
        }
        d->page = std::move(rows);
        d->pageIdx = 0;
        d->pageGeneration = changeGeneration();
    }
    m_bof = false;
    m_eof = false;
    emit cursorMoved();
}

void Dataset::last()
{
    checkActive();
    autoPost();
    if (m_kind == Kind::Query) {
        // last() on a query reads the whole result; on a table only the row with the highest rowid
        // is fetched.
        fetchAllRows();
        d->cur = int(d->rows.size()) - 1;
        m_eof = true;
        m_bof = d->rows.isEmpty();
    } else {
        auto rows = fetchTable(*d, int(m_columns.size()), QString(), {}, true, 1);
        d->page = std::move(rows);
        d->pageIdx = d->page.isEmpty() ? -1 : 0;
        d->pageGeneration = changeGeneration();
        m_eof = true;
        m_bof = d->page.isEmpty();
    }
    emit cursorMoved();
}

bool Dataset::isEmpty() const
{
    if (!active())
        return true;
    if (m_kind == Kind::Query)
        return d->rows.isEmpty();
    // A table with a current row is not empty; otherwise the page may simply not hold one, so the
    // database is asked.
    if (d->hasRow())
        return false;
    QSqlQuery q(Database::connection());
    if (!q.exec(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(d->quotedTable)))
        fail(q);
    return !q.next();
}

int Dataset::recordCount()
{
    checkActive();
    // A fully read result knows its size; otherwise the count comes from one COUNT(*) over the
    // bound text as a subquery (a server requires the alias) and is cached until the next open.
    // Tables are counted anew on each call.
    if (m_kind == Kind::Query && d->exhausted)
        return int(d->rows.size());
    if (m_kind == Kind::Query && d->countCache >= 0)
        return d->countCache;
    QSqlQuery q(Database::connection());
    q.setForwardOnly(true);
    if (m_kind == Kind::Table) {
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(d->quotedTable)))
            fail(q);
    } else {
        QVector<QVariant> values;
        const QString sql = d->bind(m_sql.text(), values);
        const QString count = d->server ? QStringLiteral("SELECT COUNT(*) FROM (%1\n) zv_count").arg(sql)
                                        : QStringLiteral("SELECT COUNT(*) FROM (%1\n)").arg(sql);
        if (!q.prepare(d->server ? serverSql(count) : count))
            fail(q);
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        if (!q.exec())
            fail(q);
    }
    const int n = q.next() ? q.value(0).toInt() : 0;
    if (m_kind == Kind::Query)
        d->countCache = n;
    return n;
}

int Dataset::recNo() const
{
    if (!active())
        return -1;
    if (m_kind == Kind::Query)
        return d->cur;
    if (!d->hasRow())
        return -1;
    // Position is the number of rows with a smaller rowid, so it is zero-based and costs one query
    // per call.
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE _rowid_ < ?").arg(d->quotedTable));
    q.bindValue(0, d->row().rowid);
    if (!q.exec())
        fail(q);
    return q.next() ? q.value(0).toInt() : -1;
}

void Dataset::setRecNo(int row)
{
    checkActive();
    autoPost();
    // A negative row, or one beyond the result or table, leaves the cursor where it was.
    if (row < 0)
        return;
    if (m_kind == Kind::Query) {
        while (row >= d->rows.size() && fetchRow()) {}
        if (row >= d->rows.size())
            return;
        d->cur = row;
        m_bof = row == 0;
        m_eof = false;
        emit cursorMoved();
        return;
    }
    QSqlQuery q(Database::connection());
    q.setForwardOnly(true);
    // Example: row 5 reads the sixth row in rowid order through OFFSET 5.
    if (!q.exec(QStringLiteral("SELECT _rowid_, * FROM %1 ORDER BY _rowid_ LIMIT 1 OFFSET %2")
                    .arg(d->quotedTable)
                    .arg(row)))
        fail(q);
    auto rows = runPage(q, int(m_columns.size()));
    if (rows.isEmpty())
        return;
    d->page = std::move(rows);
    d->pageIdx = 0;
    d->pageGeneration = changeGeneration();
    m_bof = row == 0;
    m_eof = false;
    emit cursorMoved();
}

bool Dataset::locate(const QString &fieldName, const QVariant &value, LocateMode mode)
{
    checkActive();
    const int idx = fieldIndex(fieldName);
    if (idx < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(fieldName));
    autoPost();
    const Column &col = m_columns[idx];
    // A query is searched row by row from the start, reading more rows as needed; the cursor is
    // moved during the search without a signal and restored to its old row when nothing matches.
    if (m_kind == Kind::Query) {
        Field f(this, idx);
        const QString wanted = value.toString();
        const int saved = d->cur;
        for (int r = 0;; ++r) {
            if (r >= d->rows.size() && !fetchRow())
                break;
            d->cur = r;
            bool match = false;
            if (mode == LocateMode::CaseInsensitivePrefix) {
                match = startsWithText(f.asString(), wanted);
            } else if (value.isNull()) {
                match = f.isNull();
            } else {
                const QVariant v = f.value();
                switch (col.type) {
                case FieldType::Integer: {
                    bool ok = false;
                    const qint64 want = value.typeId() == QMetaType::QString
                                            ? value.toString().trimmed().toLongLong(&ok)
                                            : value.toLongLong(&ok);
                    // Example: a text "  42 " is trimmed and parsed, so it matches 42; a text that
                    // is not a number fails parsing and matches nothing.
                    match = ok && !v.isNull() && v.toLongLong() == want;
                    break;
                }
                case FieldType::Float: {
                    bool ok = false;
                    const double want = value.typeId() == QMetaType::QString
                                            ? QLocale::c().toDouble(value.toString().trimmed(), &ok)
                                            : value.toDouble(&ok);
                    match = ok && !v.isNull() && v.toDouble() == want;
                    break;
                }
                case FieldType::Date: {
                    const QDate want = value.typeId() == QMetaType::QDate ? value.toDate() : parseDate(wanted);
                    // Both sides are parsed, so two texts that parseDate reads as the same day
                    // match even if written differently.
                    match = want.isValid() && parseDate(v.toString()) == want;
                    break;
                }
                default:
                    match = !v.isNull() && v.toString() == wanted;
                }
            }
            if (match) {
                m_eof = false;
                m_bof = r == 0;
                emit cursorMoved();
                return true;
            }
        }
        d->cur = saved;
        return false;
    }
    QString where;
    QVariantList binds;
    const QString column = d->ident(col.name);
    if (mode == LocateMode::CaseInsensitivePrefix) {
        where = QStringLiteral("zv_ciprefix(%1, ?)").arg(column);
        binds << value.toString();
    } else if (!value.isValid() || value.isNull()) {
        where = QStringLiteral("%1 IS NULL").arg(column);
    } else {
        QVariant stored;
        try {
            // The value is converted to the column's stored form so the engine compares like with
            // like.
            stored = toStored(col, value);
        } catch (const ConvertError &) {
            return false; // a value the field cannot hold matches no row
        }
        // A value whose stored form is null is searched with IS NULL, since "= NULL" would match
        // no row.
        if (stored.isNull())
            where = QStringLiteral("%1 IS NULL").arg(column);
        else {
            where = QStringLiteral("%1 = ?").arg(column);
            binds << stored;
        }
    }
    auto rows = fetchTable(*d, int(m_columns.size()), where, binds, false, 1);
    if (rows.isEmpty())
        return false;
    d->page = std::move(rows);
    d->pageIdx = 0;
    d->pageGeneration = changeGeneration();
    m_eof = false;
    m_bof = false;
    emit cursorMoved();
    return true;
}

// --- changes -------------------------------------------------------------------

void Dataset::insert()
{
    checkActive();
    checkTable("insert into");
    autoPost();
    // The new buffer starts all null, with text and time fields as empty strings; modified starts
    // all false, so only fields set afterwards are written by post.
    d->buffer = QVector<QVariant>(m_columns.size());
    d->modified = QVector<bool>(m_columns.size(), false);
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].type == FieldType::Text || m_columns[i].type == FieldType::Time)
            d->buffer[i] = QString();
    m_state = State::Insert;
}

void Dataset::append() { insert(); }

void Dataset::edit()
{
    checkActive();
    checkTable("modify");
    // Calling edit while already editing or inserting keeps the current buffer.
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (!d->hasRow())
        throw DbError(QStringLiteral("Cannot modify an empty dataset"));
    d->buffer = d->row().values;
    d->modified = QVector<bool>(m_columns.size(), false);
    m_state = State::Edit;
}

void Dataset::post()
{
    checkActive();
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    const bool inserting = m_state == State::Insert;
    const QVector<QVariant> buffer = d->buffer;
    const QVector<bool> modified = d->modified;
    // Whatever happens below, the pending change ends here: a row whose store
    // failed is dropped, never written half-filled by a later operation.
    d->buffer.clear();
    d->modified.clear();
    m_state = State::Browse;

    QStringList names, marks;
    QVariantList binds;
    // Only fields set since insert or edit take part, in column order, and the binds follow the
    // same order.
    for (int i = 0; i < m_columns.size(); ++i) {
        if (!modified[i])
            continue;
        names << d->ident(m_columns[i].name);
        binds << buffer[i];
    }
    // Without a current row, or with nothing set, an edit ends with no statement; an insert with
    // nothing set writes DEFAULT VALUES.
    if (!inserting && !d->hasRow())
        return;
    if (!inserting && names.isEmpty())
        return;
    QString sql;
    if (inserting) {
        for (int i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(d->quotedTable)
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(d->quotedTable, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        // A server answers the insert with the row as stored (its place and
        // the fields its triggers filled): no second statement reads it.
        if (d->server)
            sql += QStringLiteral(" RETURNING _rowid_, *");
    } else {
        QStringList sets;
        for (const QString &n : names)
            sets << n + QStringLiteral("=?");
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE _rowid_=?").arg(d->quotedTable, sets.join(QLatin1Char(',')));
        // The rowid is bound last, matching the final marker after the SET list.
        binds << d->row().rowid;
    }
    QSqlQuery *q = d->statement(sql);
    for (int i = 0; i < binds.size(); ++i)
        q->bindValue(i, binds[i]);
    if (!q->exec()) {
        const QSqlError e = q->lastError();
        q->finish();
        throw engineError(e);
    }
    QVector<Impl::Row> stored;
    qint64 rowid = 0;
    if (!inserting) {
        rowid = d->row().rowid;
    } else if (d->server) {
        if (q->next())
            stored = {Impl::Row{q->value(0).toLongLong(), readRow(*q, 1, int(m_columns.size()))}};
        else if (q->lastError().isValid()) {
            const QSqlError e = q->lastError();
            q->finish();
            throw engineError(e);
        }
    } else {
        // On the file engine the new row's place is taken from the insert and the row is read back
        // by it.
        rowid = q->lastInsertId().toLongLong();
    }
    q->finish();
    Database::noteChange();
    if (inserting) {
        // The new row as stored: the engine fills fields of its own (ID_DOCUMEN).
        auto rows = d->server ? std::move(stored)
                              : fetchTable(*d, int(m_columns.size()), QStringLiteral("_rowid_ = ?"), {rowid}, false, 1);
        if (!rows.isEmpty()) {
            d->page = std::move(rows);
            d->pageIdx = 0;
            m_eof = false;
            m_bof = false;
        }
    } else {
        // The row as stored: the buffer holds the values in their stored form.
        Impl::Row row{rowid, buffer};
        // After an update the page shrinks to this one row, so the next step fetches from its
        // rowid.
        d->page = {row};
        d->pageIdx = 0;
    }
    d->pageGeneration = changeGeneration();
    emit rowsChanged();
    emit cursorMoved();
}

void Dataset::cancel()
{
    if (m_state == State::Edit || m_state == State::Insert) {
        d->buffer.clear();
        d->modified.clear();
        m_state = State::Browse;
    }
}

void Dataset::remove()
{
    checkActive();
    checkTable("delete from");
    // In Insert state nothing exists yet, so delete only drops the pending row; a pending edit is
    // dropped, not posted, before deleting.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    cancel();
    if (!d->hasRow())
        throw DbError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const qint64 rowid = d->row().rowid;
    QSqlQuery q(Database::connection());
    if (!q.prepare(QStringLiteral("DELETE FROM %1 WHERE _rowid_=?").arg(d->quotedTable)))
        fail(q);
    q.bindValue(0, rowid);
    if (!q.exec())
        fail(q);
    q.finish();
    Database::noteChange();
    // After the delete the cursor lands on the next row by rowid, or, if none, on the row before
    // with eof set; an emptied table leaves both bof and eof set.
    auto rows = fetchTable(*d, int(m_columns.size()), QStringLiteral("_rowid_ > ?"), {rowid}, false, PageSize);
    if (rows.isEmpty()) {
        rows = fetchTable(*d, int(m_columns.size()), QStringLiteral("_rowid_ < ?"), {rowid}, true, 1);
        m_eof = true;
    } else {
        m_eof = false;
    }
    d->page = std::move(rows);
    d->pageIdx = d->page.isEmpty() ? -1 : 0;
    d->pageGeneration = changeGeneration();
    if (d->page.isEmpty())
        m_eof = m_bof = true;
    emit rowsChanged();
    emit cursorMoved();
}

void Dataset::refresh()
{
    checkActive();
    autoPost();
    if (m_kind == Kind::Query) {
        // The query is run again and the old position restored, clamped to the new size: keep 10
        // with 7 rows gives setRecNo(6).
        const int keep = d->cur;
        closeKeepingStatements();
        open();
        if (keep > 0)
            setRecNo(std::min(keep, std::max(0, recordCount() - 1)));
        emit rowsChanged();
        return;
    }
    if (!d->hasRow()) {
        first();
    } else {
        const qint64 rowid = d->row().rowid;
        // The page is read again from the current rowid; if that row and all after it are gone the
        // cursor moves to the last row.
        auto rows = fetchTable(*d, int(m_columns.size()), QStringLiteral("_rowid_ >= ?"), {rowid}, false, PageSize);
        if (rows.isEmpty())
            last();
        else {
            d->page = std::move(rows);
            d->pageIdx = 0;
            d->pageGeneration = changeGeneration();
        }
    }
    emit rowsChanged();
}

// --- fields --------------------------------------------------------------------

int Dataset::fieldCount() const { return int(m_columns.size()); }

QStringList Dataset::fieldNames() const
{
    QStringList names;
    for (const Column &c : m_columns)
        names << c.name;
    return names;
}

QString Dataset::firstColumnName() const { return m_columns.isEmpty() ? QString() : m_columns.first().name; }

// Lookup is trimmed and case-insensitive; a duplicate column is found only by its numbered name.
int Dataset::fieldIndex(const QString &name) const { return d->nameIndex.value(name.trimmed().toUpper(), -1); }

Field Dataset::fieldByName(const QString &name)
{
    checkActive();
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
    return Field(this, i);
}

Field Dataset::field(int index)
{
    checkActive();
    if (index < 0 || index >= m_columns.size())
        throw DbError(QStringLiteral("%1: Field index out of range").arg(objectName()));
    return Field(this, index);
}

QVector<QVariant> Dataset::currentValues() const
{
    // During an edit or insert the pending buffer is what callers see, not the stored row.
    if (m_state == State::Edit || m_state == State::Insert)
        return d->buffer;
    if (m_kind == Kind::Query)
        return d->cur >= 0 && d->cur < d->rows.size() ? d->rows[d->cur] : QVector<QVariant>();
    return d->hasRow() ? d->row().values : QVector<QVariant>();
}

QVariant Dataset::rawValue(int index) const
{
    if (index < 0 || index >= m_columns.size())
        return {};
    if (m_state == State::Edit || m_state == State::Insert)
        return d->buffer.value(index);
    if (m_kind == Kind::Query)
        return d->cur >= 0 && d->cur < d->rows.size() ? d->rows[d->cur].value(index) : QVariant();
    return d->hasRow() ? d->row().values.value(index) : QVariant();
}

// Throws ConvertError when the value does not fit the field; the field is marked for post only
// after a successful conversion.
void Dataset::setRawValue(int index, const QVariant &v)
{
    checkEditing();
    if (index < 0 || index >= m_columns.size())
        throw DbError(QStringLiteral("Field index out of range"));
    d->buffer[index] = toStored(m_columns[index], v);
    d->modified[index] = true;
}

QImage Dataset::picture(const QString &fieldName)
{
    const QByteArray bytes = fieldByName(fieldName).asBytes();
    // An empty or null field gives a null image.
    if (bytes.isEmpty())
        return {};
    return QImage::fromData(bytes);
}

void Dataset::setPicture(const QString &fieldName, const QImage &image)
{
    Field f = fieldByName(fieldName);
    if (image.isNull()) {
        f.setNull();
        return;
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // Pictures are always stored in BMP form, whatever format they came from.
    if (!image.save(&buf, "BMP"))
        throw ConvertError(QStringLiteral("The picture cannot be stored as a bitmap"));
    f.setBytes(bytes);
}

bool Dataset::fetchRow()
{
    // Once the result is read to its end or failed, its query is released and exhausted stays set
    // until the next open.
    if (d->exhausted || !d->q)
        return false;
    if (d->q->next()) {
        d->rows.append(readResultRow(*d->q, d->resultColumns, int(m_columns.size())));
        ++d->rowsRead;
        return true;
    }
    const QSqlError e = d->q->lastError();
    d->exhausted = true;
    d->releaseQuery();
    if (e.isValid())
        throw engineError(e);
    return false;
}

int Dataset::fetchAllRows()
{
    if (!active())
        return 0;
    if (m_kind == Kind::Query) {
        while (fetchRow()) {}
        return int(d->rows.size());
    }
    // Table rows for random access are read whole into a snapshot, taken again only after the
    // change count has moved.
    const int gen = changeGeneration();
    if (d->snapshotGeneration != gen) {
        QSqlQuery q(Database::connection());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT _rowid_, * FROM %1 ORDER BY _rowid_").arg(d->quotedTable)))
            fail(q);
        d->snapshot = runPage(q, int(m_columns.size()));
        d->snapshotGeneration = gen;
    }
    return int(d->snapshot.size());
}

QVariant Dataset::rowValue(int row, int column)
{
    // Reads by row index, independent of the cursor; a query reads its whole result when asked
    // beyond what is loaded, a table goes through the snapshot.
    if (!active() || row < 0 || column < 0)
        return {};
    if (m_kind == Kind::Query) {
        if (row >= d->rows.size())
            fetchAllRows();
        return row < d->rows.size() ? d->rows[row].value(column) : QVariant();
    }
    if (d->snapshotGeneration != changeGeneration())
        fetchAllRows();
    return row < d->snapshot.size() ? d->snapshot[row].values.value(column) : QVariant();
}

} // namespace zv::store
