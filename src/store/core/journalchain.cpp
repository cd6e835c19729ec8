#include "store/core/journalchain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/dberror.h"

namespace zv::store {

namespace {

const QString Chain = QString::fromLatin1(ChainTableName);
const QString Checkpoints = QStringLiteral("JRNCHKPT");

QString engineText(const QSqlError &e) { return e.databaseText().isEmpty() ? e.text() : e.databaseText(); }

void run(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw DbError(engineText(q.lastError()));
}

// One value of the canonical form.
// Decimal text of a whole number without a heap allocation (the audit
// hashes millions of values).
struct Decimal {
    explicit Decimal(long long v) { len = int(std::to_chars(buf, buf + sizeof buf, v).ptr - buf); }
    QByteArrayView view() const { return QByteArrayView(buf, len); }
    char buf[24];
    int len = 0;
};

void addValue(QCryptographicHash &h, sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        h.addData(QByteArrayView("n", 2));
        return;
    case SQLITE_INTEGER:
        h.addData(QByteArrayView("i", 1));
        h.addData(Decimal(sqlite3_value_int64(v)).view());
        h.addData(QByteArrayView("", 1));
        return;
    case SQLITE_FLOAT: {
        const QByteArray t = "r" + QByteArray::number(sqlite3_value_double(v), 'g', 17);
        h.addData(QByteArrayView(t.constData(), t.size() + 1));
        return;
    }
    default: {
        const bool blob = sqlite3_value_type(v) == SQLITE_BLOB;
        const void *data = blob ? sqlite3_value_blob(v) : static_cast<const void *>(sqlite3_value_text(v));
        const int n = sqlite3_value_bytes(v);
        h.addData(QByteArrayView(blob ? "b" : "t", 1));
        h.addData(Decimal(n).view());
        h.addData(QByteArrayView(":", 1));
        if (n > 0)
            h.addData(QByteArrayView(static_cast<const char *>(data), n));
        h.addData(QByteArrayView("", 1));
    }
    }
}

// zv_rowhash(table, values...): the SHA-256 of the row's canonical form.
void rowHashFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (int i = 0; i < argc; ++i)
        addValue(h, argv[i]);
    const QByteArrayView r = h.resultView();
    sqlite3_result_blob(ctx, r.data(), int(r.size()), SQLITE_TRANSIENT);
}

QByteArray argBytes(sqlite3_value *v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return {};
    const void *p = sqlite3_value_blob(v);
    return QByteArray(static_cast<const char *>(p), sqlite3_value_bytes(v));
}

QString argText(sqlite3_value *v)
{
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return t ? QString::fromUtf8(t, sqlite3_value_bytes(v)) : QString();
}

// zv_chainlink(previous, seq, table, key, op, row hash, time).
void chainLinkFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const QByteArray r = chainLink(argBytes(argv[0]), sqlite3_value_int64(argv[1]), argText(argv[2]),
                                   sqlite3_value_int64(argv[3]), argText(argv[4]), argBytes(argv[5]), argText(argv[6]));
    sqlite3_result_blob(ctx, r.constData(), int(r.size()), SQLITE_TRANSIENT);
}

QStringList existingColumns(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    run(q, QStringLiteral("PRAGMA table_info(%1)").arg(table));
    QStringList cols;
    while (q.next())
        cols << q.value(1).toString().toUpper();
    return cols;
}

// The catalogue's columns the table has (a database of an older layout may
// lack one); the key first missing means the table is not chained.
QStringList hashedColumns(const QSqlDatabase &db, const ChainedTable &t)
{
    const QStringList have = existingColumns(db, t.table);
    QStringList cols;
    for (const QString &c : t.columns)
        if (have.contains(c.toUpper()))
            cols << c;
    return cols;
}

QString rowHashCall(const ChainedTable &t, const QStringList &cols, const QString &prefix)
{
    QStringList args{QLatin1Char('\'') + t.table + QLatin1Char('\'')};
    for (const QString &c : cols)
        args << prefix + c;
    return QStringLiteral("zv_rowhash(%1)").arg(args.join(QStringLiteral(", ")));
}

const QString Now = QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')");

// The link of one change: inserted with the next number after the newest.
// The OFFSET keeps the engine from flattening the inner select into the
// outer one, which would compute the row's hash and the look-ups twice.
QString linkInsert(const ChainedTable &t, const QString &op, const QString &keyExpr, const QString &hashExpr,
                   const QString &from)
{
    return QStringLiteral(
               "INSERT INTO %1 (SEQ, TBL, ROWKEY, OP, ROWHASH, STAMP, LINK) "
               "SELECT h.seq, '%2', h.k, '%3', h.rh, h.st, zv_chainlink(h.prev, h.seq, '%2', h.k, '%3', h.rh, h.st) "
               "FROM (SELECT COALESCE((SELECT MAX(SEQ) FROM %1), 0) + 1 AS seq, "
               "(SELECT LINK FROM %1 ORDER BY SEQ DESC LIMIT 1) AS prev, %4 AS k, %5 AS rh, %6 AS st %7 "
               "LIMIT 1 OFFSET 0) h;")
        .arg(Chain, t.table, op, keyExpr, hashExpr, Now, from);
}

bool hasTrigger(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type = 'trigger' AND name = ?"));
    q.addBindValue(name);
    if (!q.exec())
        throw DbError(engineText(q.lastError()));
    return q.next();
}

void installTriggers(QSqlDatabase &db, const ChainedTable &t, const QStringList &cols)
{
    QSqlQuery q(db);
    // The row as it stands after the statement's own triggers (the document
    // number given to a new event) is what the link keeps.
    const QString stored = QStringLiteral("FROM %1 r WHERE r._rowid_ = NEW._rowid_").arg(t.table);
    const QString current = rowHashCall(t, cols, QStringLiteral("r."));
    const QString key = QStringLiteral("r.") + t.key;
    struct Kind {
        const char *name, *event, *op;
    };
    for (const Kind k : {Kind{"i", "INSERT", "I"}, Kind{"u", "UPDATE", "U"}, Kind{"d", "DELETE", "D"}}) {
        const bool del = QLatin1String(k.op) == QLatin1String("D");
        const QString body = del ? linkInsert(t, QLatin1String(k.op), QStringLiteral("OLD.") + t.key,
                                              rowHashCall(t, cols, QStringLiteral("OLD.")), QString())
                                 : linkInsert(t, QLatin1String(k.op), key, current, stored);
        // A new event without a document number gets one from the engine's
        // own trigger, whose update links the row as it is stored: its
        // insert needs no link of its own.
        const QString when = QLatin1String(k.op) == QLatin1String("I") && t.table == QLatin1String("EVENJRN")
                                     && hasTrigger(db, QStringLiteral("EVENJRN_ID_DOCUMEN"))
                                 ? QStringLiteral("WHEN NOT (NEW.ID_DOCUMEN IS NULL OR NEW.ID_DOCUMEN = 0) ")
                                 : QString();
        run(q, QStringLiteral("DROP TRIGGER IF EXISTS temp.zvchain_%1_%2").arg(t.table, QLatin1String(k.name)));
        run(q, QStringLiteral("CREATE TEMP TRIGGER zvchain_%1_%2 AFTER %3 ON main.%1 %5BEGIN %4 END")
                   .arg(t.table, QLatin1String(k.name), QLatin1String(k.event), body, when));
    }
}

bool hasTable(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND upper(name) = upper(?)"));
    q.addBindValue(table);
    if (!q.exec())
        throw DbError(engineText(q.lastError()));
    return q.next();
}

// The chain's beginning: every row there is, table by table in key order.
void linkExistingRows(QSqlDatabase &db)
{
    QSqlQuery ins(db);
    if (!ins.prepare(QStringLiteral("INSERT INTO %1 (SEQ, TBL, ROWKEY, OP, ROWHASH, STAMP, LINK) "
                                    "VALUES (?, ?, ?, 'B', ?, ?, ?)")
                         .arg(Chain)))
        throw DbError(engineText(ins.lastError()));
    QSqlQuery now(db);
    run(now, QStringLiteral("SELECT ") + Now);
    now.next();
    const QString stamp = now.value(0).toString();
    qint64 seq = 0;
    QByteArray prev;
    for (const ChainedTable &t : chainedTables()) {
        if (!hasTable(db, t.table))
            continue;
        const QStringList cols = hashedColumns(db, t);
        if (!cols.contains(t.key))
            continue;
        QSqlQuery rows(db);
        rows.setForwardOnly(true);
        run(rows, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(t.key, rowHashCall(t, cols, {}), t.table));
        while (rows.next()) {
            ++seq;
            const qint64 key = rows.value(0).toLongLong();
            const QByteArray rh = rows.value(1).toByteArray();
            prev = chainLink(prev, seq, t.table, key, QStringLiteral("B"), rh, stamp);
            ins.bindValue(0, seq);
            ins.bindValue(1, t.table);
            ins.bindValue(2, key);
            ins.bindValue(3, rh);
            ins.bindValue(4, stamp);
            ins.bindValue(5, prev);
            if (!ins.exec())
                throw DbError(engineText(ins.lastError()));
        }
    }
}

using Hash = std::array<char, 32>;

Hash toHash(const QByteArray &b)
{
    Hash h{};
    std::memcpy(h.data(), b.constData(), std::min<size_t>(b.size(), h.size()));
    return h;
}

struct LastLink {
    Hash rowHash;
    qint64 seq = 0;
    char op = 0;
    bool seen = false;
};

} // namespace

const QVector<ChainedTable> &chainedTables()
{
    static const QVector<ChainedTable> tables = [] {
        const auto columnsOf = [](const TableDef &t) {
            QStringList cols;
            for (const ColumnDef &c : t.columns)
                cols << c.name;
            return cols;
        };
        return QVector<ChainedTable>{
            {QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD"), columnsOf(*findTable(QStringLiteral("EVENJRN")))},
            {QStringLiteral("DOCUMENT"), QStringLiteral("ID_DOCUMEN"),
             columnsOf(*findTable(QStringLiteral("DOCUMENT")))},
            {deletedEventsTable().name, QStringLiteral("ID_DELETED"), columnsOf(deletedEventsTable())},
        };
    }();
    return tables;
}

void registerChainFunctions(void *sqliteHandle)
{
    auto *h = static_cast<sqlite3 *>(sqliteHandle);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function(h, "zv_rowhash", -1, flags, nullptr, rowHashFunction, nullptr, nullptr) != SQLITE_OK
        || sqlite3_create_function(h, "zv_chainlink", 7, flags, nullptr, chainLinkFunction, nullptr, nullptr)
               != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(h)));
}

QByteArray chainLink(const QByteArray &previous, qint64 seq, const QString &table, qint64 key, const QString &op,
                     const QByteArray &rowHash, const QString &time)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Each part as its length, ":" and its bytes.
    const auto part = [&h](QByteArrayView b) {
        h.addData(Decimal(b.size()).view());
        h.addData(QByteArrayView(":", 1));
        h.addData(b);
    };
    part(previous);
    part(Decimal(seq).view());
    part(table.toUtf8());
    part(Decimal(key).view());
    part(op.toUtf8());
    part(rowHash);
    part(time.toUtf8());
    return h.result();
}

void ensureJournalChain(const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!hasTable(db, QStringLiteral("EVENJRN")))
        return; // not a journal: nothing to chain
    // The deleted events' table is chained from its first row on.
    try {
        ensureDeletedEventsTable(connectionName);
    } catch (const DbError &) {
        // Not writable now: the table and its chain come at a later opening.
    }
    if (!hasTable(db, Chain)) {
        if (!db.transaction())
            throw DbError(engineText(db.lastError()));
        try {
            QSqlQuery q(db);
            run(q, QStringLiteral("CREATE TABLE %1 (SEQ INTEGER PRIMARY KEY, TBL VARCHAR(10), ROWKEY INTEGER, "
                                  "OP CHAR(1), ROWHASH BLOB, STAMP VARCHAR(19), LINK BLOB)")
                       .arg(Chain));
            q.finish();
            linkExistingRows(db);
        } catch (const DbError &) {
            // A file that cannot be written now (locked by a copy, read
            // only) gets its chain at the next opening, beginning with
            // every row it then holds.
            db.rollback();
            return;
        }
        if (!db.commit()) {
            db.rollback();
            return;
        }
    }
    for (const ChainedTable &t : chainedTables())
        if (hasTable(db, t.table)) {
            const QStringList cols = hashedColumns(db, t);
            if (cols.contains(t.key))
                installTriggers(db, t, cols);
        }
}

ChainHead chainHead(const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    ChainHead head;
    if (!hasTable(db, Chain))
        return head;
    QSqlQuery q(db);
    run(q, QStringLiteral("SELECT SEQ, LINK FROM %1 ORDER BY SEQ DESC LIMIT 1").arg(Chain));
    if (q.next()) {
        head.seq = q.value(0).toLongLong();
        head.link = q.value(1).toByteArray();
    }
    return head;
}

QString AuditFinding::text() const
{
    switch (kind) {
    case Kind::BrokenLink:
        return QStringLiteral("звено %1 цепочки журнала изменено, удалено или вставлено вне программы").arg(seq);
    case Kind::Changed:
        return QStringLiteral("%1 %2: значения изменены вне программы (последнее звено %3)")
            .arg(table)
            .arg(key)
            .arg(seq);
    case Kind::Missing:
        return QStringLiteral("%1 %2: запись удалена вне программы (последнее звено %3)").arg(table).arg(key).arg(seq);
    case Kind::Added:
        return QStringLiteral("%1 %2: запись добавлена вне программы").arg(table).arg(key);
    case Kind::Checkpoint:
        return QStringLiteral("звено %1 не совпадает с отмеченным при резервном копировании %2").arg(seq).arg(table);
    }
    return {};
}

QString AuditReport::summary() const
{
    if (!hasChain)
        return QStringLiteral("Проверка журнала: цепочка журнала не ведётся в этой базе данных");
    if (findings.isEmpty())
        return QStringLiteral("Проверка журнала: изменений вне программы не найдено (звеньев: %1, записей: %2)")
            .arg(links)
            .arg(rows);
    int counts[5] = {};
    for (const AuditFinding &f : findings)
        ++counts[int(f.kind)];
    QStringList parts;
    if (counts[0] + counts[4])
        parts << QStringLiteral("звеньев цепочки нарушено: %1").arg(counts[0] + counts[4]);
    if (counts[1])
        parts << QStringLiteral("записей изменено: %1").arg(counts[1]);
    if (counts[2])
        parts << QStringLiteral("записей удалено: %1").arg(counts[2]);
    if (counts[3])
        parts << QStringLiteral("записей добавлено: %1").arg(counts[3]);
    return QStringLiteral("Проверка журнала: найдены изменения вне программы (%1); первое: %2")
        .arg(parts.join(QStringLiteral(", ")), findings.first().text());
}

AuditReport auditJournal(const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    AuditReport report;
    if (!hasTable(db, Chain))
        return report;
    report.hasChain = true;

    const QVector<ChainedTable> &tables = chainedTables();
    const auto tableIndex = [&tables](const QString &name) {
        for (int i = 0; i < tables.size(); ++i)
            if (tables[i].table.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    // The last link of each row, by table and key.
    std::vector<std::unordered_map<qint64, LastLink>> last(tables.size());
    QList<AuditFinding> broken, changed, missing, added;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        run(q, QStringLiteral("SELECT SEQ, TBL, ROWKEY, OP, ROWHASH, STAMP, LINK FROM %1 ORDER BY SEQ").arg(Chain));
        QByteArray prev;
        qint64 expected = 1;
        while (q.next()) {
            const qint64 seq = q.value(0).toLongLong();
            const QString table = q.value(1).toString();
            const qint64 key = q.value(2).toLongLong();
            const QString op = q.value(3).toString();
            const QByteArray rh = q.value(4).toByteArray();
            const QString stamp = q.value(5).toString();
            const QByteArray link = q.value(6).toByteArray();
            if (report.links == 0)
                report.begun = stamp;
            ++report.links;
            // A link removed leaves a gap; one changed or put in no longer
            // follows from the one before.
            if (seq != expected || chainLink(prev, seq, table, key, op, rh, stamp) != link)
                broken << AuditFinding{AuditFinding::Kind::BrokenLink, table, key, seq};
            expected = seq + 1;
            prev = link;
            report.head = {seq, link};
            const int ti = tableIndex(table);
            if (ti < 0)
                continue;
            LastLink &l = last[ti][key];
            l.rowHash = toHash(rh);
            l.seq = seq;
            l.op = op.isEmpty() ? 0 : op.at(0).toLatin1();
        }
        if (q.lastError().isValid())
            throw DbError(engineText(q.lastError()));
    }
    for (int ti = 0; ti < tables.size(); ++ti) {
        const ChainedTable &t = tables[ti];
        if (!hasTable(db, t.table))
            continue;
        auto &links = last[ti];
        const QStringList cols = hashedColumns(db, t);
        if (!cols.contains(t.key))
            continue;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        run(q, QStringLiteral("SELECT %1, %2 FROM %3").arg(t.key, rowHashCall(t, cols, {}), t.table));
        while (q.next()) {
            ++report.rows;
            const qint64 key = q.value(0).toLongLong();
            const auto it = links.find(key);
            if (it == links.end() || it->second.op == 'D' || it->second.seen) {
                added << AuditFinding{AuditFinding::Kind::Added, t.table, key, 0};
                continue;
            }
            it->second.seen = true;
            if (it->second.rowHash != toHash(q.value(1).toByteArray()))
                changed << AuditFinding{AuditFinding::Kind::Changed, t.table, key, it->second.seq};
        }
        if (q.lastError().isValid())
            throw DbError(engineText(q.lastError()));
        for (const auto &[key, l] : links)
            if (!l.seen && l.op != 'D')
                missing << AuditFinding{AuditFinding::Kind::Missing, t.table, key, l.seq};
    }
    const auto bySeq = [](const AuditFinding &a, const AuditFinding &b) {
        return a.seq != b.seq ? a.seq < b.seq : a.key < b.key;
    };
    std::sort(changed.begin(), changed.end(), bySeq);
    std::sort(missing.begin(), missing.end(), bySeq);
    std::sort(added.begin(), added.end(), [](const AuditFinding &a, const AuditFinding &b) {
        return a.table != b.table ? a.table < b.table : a.key < b.key;
    });
    // The heads the backups held must still be links of the chain.
    if (hasTable(db, Checkpoints)) {
        QSqlQuery q(db);
        run(q, QStringLiteral("SELECT K.SEQ, K.BACKUP FROM %1 K LEFT JOIN %2 C ON C.SEQ = K.SEQ "
                              "WHERE K.SEQ > 0 AND (C.LINK IS NULL OR C.LINK <> K.LINK) ORDER BY K.SEQ")
                   .arg(Checkpoints, Chain));
        while (q.next())
            broken << AuditFinding{AuditFinding::Kind::Checkpoint, q.value(1).toString(), 0, q.value(0).toLongLong()};
    }
    report.findings = broken + changed + missing + added;
    return report;
}

void noteChainCheckpoint(const QString &connectionName, const QString &backupFile, const ChainHead &head,
                         const QString &result)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    QSqlQuery q(db);
    run(q, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (SEQ INTEGER, LINK BLOB, BACKUP VARCHAR(250), "
                          "STAMP VARCHAR(19), RESULT VARCHAR(250))")
               .arg(Checkpoints));
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (SEQ, LINK, BACKUP, STAMP, RESULT) VALUES (?, ?, ?, %2, ?)")
                       .arg(Checkpoints, Now)))
        throw DbError(engineText(q.lastError()));
    q.addBindValue(head.seq);
    q.addBindValue(head.link);
    q.addBindValue(backupFile);
    q.addBindValue(result.left(250));
    if (!q.exec())
        throw DbError(engineText(q.lastError()));
}

AuditReport auditJournalFile(const QString &path)
{
    const QString name = QStringLiteral("zv-audit-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    AuditReport r;
    {
        if (!QFileInfo::exists(path))
            throw DbError(QStringLiteral("Файл базы данных \"%1\" не найден").arg(QDir::toNativeSeparators(path)));
        // Read only: a backup is not given a journal of its own nor changed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=15000"));
        try {
            if (!db.open())
                throw DbError(engineText(db.lastError()));
            registerChainFunctions(Database::nativeHandle(db));
            r = auditJournal(name);
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return r;
}

} // namespace zv::store
