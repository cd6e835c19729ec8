/*
 * Keeps a chain of hashed links over every change to the chained tables and audits it. Each link
 * records a sequence number, table, key, operation, the SHA-256 of the row's canonical form and a
 * time stamp, plus a SHA-256 over these parts and the previous link. On a file,
 * registerChainFunctions gives the connection zv_rowhash and zv_chainlink. ensureJournalChain then
 * starts the chain with a 'B' link per existing row and installs temporary triggers that append
 * links. On a server, plpgsql functions and deferred triggers build the same bytes. auditJournal
 * recomputes every link, compares each live row with its last link and checks the heads noted at
 * backups.
 */
#include "store/core/journalchain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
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
#include "store/core/framesrepository.h"
#include "store/core/passesrepository.h"
#include "store/core/serverdialect.h"

namespace zv::store {

namespace {

// The chain table; each row is one link, and the audit expects SEQ to run 1, 2, 3 without gaps.
const QString Chain = QString::fromLatin1(ChainTableName);
// One row per backup: the chain head (SEQ, LINK) at that moment, the backup file and a result
// text, checked by the audit against the chain.
const QString Checkpoints = QStringLiteral("JRNCHKPT");

// Prefers the engine's own message and falls back to Qt's text when the driver gives none.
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
    // std::to_chars writes into a fixed 24-byte buffer, enough for any long long (at most 19
    // digits and a sign); -42 gives "-42" with len 3 and no terminating nul.
    explicit Decimal(long long v) { len = int(std::to_chars(buf, buf + sizeof buf, v).ptr - buf); }
    QByteArrayView view() const { return QByteArrayView(buf, len); }
    char buf[24];
    int len = 0;
};

// Appends one value's canonical bytes: a one-letter kind, then for integers the decimal and a nul,
// for floats the 17-digit text and a nul, for text and blobs the byte count, ':', the bytes and a
// nul. Example: integer 7 is "i7" plus nul; text "ab" is "t2:ab" plus nul. The length prefix keeps
// a value containing ':' or nul from running into the next one.
void addValue(QCryptographicHash &h, sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        // Two bytes: the letter and the string literal's own terminating nul.
        h.addData(QByteArrayView("n", 2));
        return;
    case SQLITE_INTEGER:
        h.addData(QByteArrayView("i", 1));
        h.addData(Decimal(sqlite3_value_int64(v)).view());
        // A view of size 1 over the empty literal adds the single nul byte that ends the value.
        h.addData(QByteArrayView("", 1));
        return;
    case SQLITE_FLOAT: {
        // QByteArray's data is nul-terminated, so size() + 1 hashes the text with its ending nul,
        // as the other kinds end.
        const QByteArray t = "r" + QByteArray::number(sqlite3_value_double(v), 'g', 17);
        h.addData(QByteArrayView(t.constData(), t.size() + 1));
        return;
    }
    default: {
        // Reached for SQLITE_TEXT and SQLITE_BLOB; text is fetched as UTF-8.
        const bool blob = sqlite3_value_type(v) == SQLITE_BLOB;
        const void *data = blob ? sqlite3_value_blob(v) : static_cast<const void *>(sqlite3_value_text(v));
        // Read after the text or blob pointer was fetched, so the count is the byte length of that
        // form.
        const int n = sqlite3_value_bytes(v);
        h.addData(QByteArrayView(blob ? "b" : "t", 1));
        h.addData(Decimal(n).view());
        h.addData(QByteArrayView(":", 1));
        // An empty value may come with a null pointer, so only the kind, "0:" and the nul are
        // hashed for it.
        if (n > 0)
            h.addData(QByteArrayView(static_cast<const char *>(data), n));
        h.addData(QByteArrayView("", 1));
    }
    }
}

// zv_rowhash(table, values...): the SHA-256 of the row's canonical form.
void rowHashFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // The first argument is the table name passed as text, so the same values in two tables hash
    // differently.
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (int i = 0; i < argc; ++i)
        addValue(h, argv[i]);
    const QByteArrayView r = h.resultView();
    // SQLITE_TRANSIENT makes SQLite copy the 32 bytes, since the view points into the hash object
    // that ends on return.
    sqlite3_result_blob(ctx, r.data(), int(r.size()), SQLITE_TRANSIENT);
}

// NULL becomes an empty array, so a first link whose previous link is NULL hashes as chainLink
// does with an empty previous.
QByteArray argBytes(sqlite3_value *v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return {};
    const void *p = sqlite3_value_blob(v);
    return QByteArray(static_cast<const char *>(p), sqlite3_value_bytes(v));
}

QString argText(sqlite3_value *v)
{
    // A NULL text gives a null QString, which toUtf8 turns into no bytes.
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return t ? QString::fromUtf8(t, sqlite3_value_bytes(v)) : QString();
}

// zv_chainlink(previous, seq, table, key, op, row hash, time).
void chainLinkFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Registered with exactly seven arguments, so argc is not checked; the order matches
    // chainLink's parameters.
    const QByteArray r = chainLink(argBytes(argv[0]), sqlite3_value_int64(argv[1]), argText(argv[2]),
                                   sqlite3_value_int64(argv[3]), argText(argv[4]), argBytes(argv[5]), argText(argv[6]));
    sqlite3_result_blob(ctx, r.constData(), int(r.size()), SQLITE_TRANSIENT);
}

// A column hashed into the canonical form, with the server's kind of its
// values (i whole number, n fixed-point number, r floating point, d date,
// b bytes, t text); the file's values carry their own kind.
struct HashedColumn {
    // The column name as the catalogue spells it.
    QString name;
    // Chooses the server function serverRowHash wraps the column in; on a file it stays 't' and is
    // not used.
    char kind = 't';
};

// Maps information_schema's data_type; any other type, such as character varying or a timestamp,
// is hashed as text.
char serverKind(const QString &dataType)
{
    if (dataType == QLatin1String("integer") || dataType == QLatin1String("bigint")
        || dataType == QLatin1String("smallint"))
        return 'i';
    if (dataType == QLatin1String("numeric"))
        return 'n';
    if (dataType == QLatin1String("double precision") || dataType == QLatin1String("real"))
        return 'r';
    if (dataType == QLatin1String("date"))
        return 'd';
    if (dataType == QLatin1String("bytea"))
        return 'b';
    return 't';
}

QList<HashedColumn> existingColumns(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    QList<HashedColumn> cols;
    if (isServerConnection(db)) {
        q.prepare(QStringLiteral("SELECT column_name, data_type FROM information_schema.columns WHERE "
                                 "table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position"));
        q.addBindValue(serverName(table));
        if (!q.exec())
            throw DbError(engineText(q.lastError()));
        while (q.next())
            cols.append({q.value(0).toString().toUpper(), serverKind(q.value(1).toString())});
        return cols;
    }
    run(q, QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (q.next())
        cols.append({q.value(1).toString().toUpper(), 't'});
    return cols;
}

// The catalogue's columns the table has (a database of an older layout may
// lack one); the key first missing means the table is not chained.
QList<HashedColumn> hashedColumns(const QSqlDatabase &db, const ChainedTable &t)
{
    // The result follows the catalogue's order, not the table's, so a file and a server with
    // columns in other positions hash alike. Columns the table lacks are left out, which also
    // drops them from the row hash.
    const QList<HashedColumn> have = existingColumns(db, t.table);
    QList<HashedColumn> cols;
    for (const QString &c : t.columns)
        for (const HashedColumn &h : have)
            if (h.name == c.toUpper()) {
                // Names are matched through upper case, so a table spelling a column in another
                // case still counts.
                cols.append({c, h.kind});
                break;
            }
    return cols;
}

// An exact comparison; callers pass the catalogue's key, which hashedColumns also keeps in the
// catalogue's spelling.
bool hasColumn(const QList<HashedColumn> &cols, const QString &name)
{
    return std::any_of(cols.begin(), cols.end(), [&](const HashedColumn &c) { return c.name == name; });
}

QString rowHashCall(const ChainedTable &t, const QList<HashedColumn> &cols, const QString &prefix)
{
    // The table name goes in quoted as the first argument, then each column with the prefix, as in
    // zv_rowhash('EVENJRN', r.ID_RECORD, ...).
    QStringList args{QLatin1Char('\'') + t.table + QLatin1Char('\'')};
    for (const HashedColumn &c : cols)
        args << prefix + c.name;
    return QStringLiteral("zv_rowhash(%1)").arg(args.join(QStringLiteral(", ")));
}

// The same on a server: the canonical part of each value by its column's
// kind (the functions of serverChainFunctions()), hashed by the server.
QString serverRowHash(const ChainedTable &t, const QList<HashedColumn> &cols, const QString &prefix)
{
    // The table name passes through zv_cv_t, so its bytes equal the text value the file's
    // zv_rowhash receives first.
    QStringList parts{QStringLiteral("zv_cv_t('%1')").arg(t.table)};
    for (const HashedColumn &c : cols) {
        const QString v = prefix + serverName(c.name);
        switch (c.kind) {
        case 'i':
            // Cast so smallint and integer columns reach the single BIGINT function.
            parts << QStringLiteral("zv_cv_i(%1::BIGINT)").arg(v);
            break;
        case 'n':
            parts << QStringLiteral("zv_cv_n(%1)").arg(v);
            break;
        case 'r':
            parts << QStringLiteral("zv_cv_r(%1)").arg(v);
            break;
        case 'd':
            // Dates are hashed as yyyy-MM-dd text, the form in which the file stores them.
            parts << QStringLiteral("zv_cv_t(to_char(%1, 'YYYY-MM-DD'))").arg(v);
            break;
        case 'b':
            parts << QStringLiteral("zv_cv_b(%1)").arg(v);
            break;
        default:
            parts << QStringLiteral("zv_cv_t(%1::TEXT)").arg(v);
        }
    }
    // The byte parts are joined and hashed by the server; the digest is compared byte for byte
    // with the file's.
    return QStringLiteral("sha256(%1)").arg(parts.join(QStringLiteral(" || ")));
}

QString rowHashOf(const QSqlDatabase &db, const ChainedTable &t, const QList<HashedColumn> &cols,
                  const QString &prefix)
{
    // Picks the hash expression for the connection's engine, so the audit compares rows with the
    // same canonical form the links were made with.
    return isServerConnection(db) ? serverRowHash(t, cols, prefix) : rowHashCall(t, cols, prefix);
}

// Local time as 19 characters, the width of the STAMP columns.
const QString Now = QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')");

// The link of one change: inserted with the next number after the newest.
// The OFFSET keeps the engine from flattening the inner select into the
// outer one, which would compute the row's hash and the look-ups twice.
QString linkInsert(const ChainedTable &t, const QString &op, const QString &keyExpr, const QString &hashExpr,
                   const QString &from)
{
    // seq is one above the largest SEQ (1 on an empty chain). prev is the newest link's LINK, NULL
    // on an empty chain, which zv_chainlink hashes as empty. With an empty from, as for a delete,
    // the inner select has no FROM and yields one row of OLD values.
    return QStringLiteral(
               "INSERT INTO %1 (SEQ, TBL, ROWKEY, OP, ROWHASH, STAMP, LINK) "
               "SELECT h.seq, '%2', h.k, '%3', h.rh, h.st, zv_chainlink(h.prev, h.seq, '%2', h.k, '%3', h.rh, h.st) "
               "FROM (SELECT COALESCE((SELECT MAX(SEQ) FROM %1), 0) + 1 AS seq, "
               "(SELECT LINK FROM %1 ORDER BY SEQ DESC LIMIT 1) AS prev, %4 AS k, %5 AS rh, %6 AS st %7 "
               "LIMIT 1 OFFSET 0) h;")
        .arg(Chain, t.table, op, keyExpr, hashExpr, Now, from);
}

// Looks only in the main schema, where the engine's own triggers are, not in temp.
bool hasTrigger(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type = 'trigger' AND name = ?"));
    q.addBindValue(name);
    if (!q.exec())
        throw DbError(engineText(q.lastError()));
    return q.next();
}

void installTriggers(QSqlDatabase &db, const ChainedTable &t, const QList<HashedColumn> &cols)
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
    // One trigger per operation; a delete hashes OLD and its key, as no stored row is left to
    // read.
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
        // Temporary triggers exist only for this connection, so they are made again at every
        // opening; dropping first replaces ones built from an older column list.
        run(q, QStringLiteral("DROP TRIGGER IF EXISTS temp.zvchain_%1_%2").arg(t.table, QLatin1String(k.name)));
        // Created in temp but fired for main.<table>; the optional WHEN clause stands before
        // BEGIN.
        run(q, QStringLiteral("CREATE TEMP TRIGGER zvchain_%1_%2 AFTER %3 ON main.%1 %5BEGIN %4 END")
                   .arg(t.table, QLatin1String(k.name), QLatin1String(k.event), body, when));
    }
}

bool hasTable(const QSqlDatabase &db, const QString &table)
{
    // On a server the lookup is exact on serverName's spelling; on a file case is ignored.
    QSqlQuery q(db);
    if (isServerConnection(db)) {
        q.prepare(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                                 "AND table_name = ?"));
        q.addBindValue(serverName(table));
    } else {
        q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND upper(name) = upper(?)"));
        q.addBindValue(table);
    }
    if (!q.exec())
        throw DbError(engineText(q.lastError()));
    return q.next();
}

// The chain's beginning: every row there is, table by table in key order.
void linkExistingRows(QSqlDatabase &db)
{
    // Links here are computed in C++ by chainLink from the previous one, so only zv_rowhash is
    // needed in SQL.
    QSqlQuery ins(db);
    if (!ins.prepare(QStringLiteral("INSERT INTO %1 (SEQ, TBL, ROWKEY, OP, ROWHASH, STAMP, LINK) "
                                    "VALUES (?, ?, ?, 'B', ?, ?, ?)")
                         .arg(Chain)))
        throw DbError(engineText(ins.lastError()));
    QSqlQuery now(db);
    // One stamp taken once for every beginning link.
    run(now, QStringLiteral("SELECT ") + Now);
    now.next();
    const QString stamp = now.value(0).toString();
    qint64 seq = 0;
    QByteArray prev;
    // Tables in chainedTables order and rows in key order, so the same data always gives the same
    // beginning.
    for (const ChainedTable &t : chainedTables()) {
        if (!hasTable(db, t.table))
            continue;
        const QList<HashedColumn> cols = hashedColumns(db, t);
        // A table without its key column is left out of the chain altogether.
        if (!hasColumn(cols, t.key))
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

// --- the chain on a database server ---------------------------------------
//
// The server writes the links itself, in the transaction of the change: a
// trigger on each chained table, deferred to the commit (the links in the
// order of the changes), calls zv_chain_append(), which takes the chain's
// advisory lock (held to the end of the transaction, so that the links of
// concurrent workstations follow one another without a gap), reads the
// newest link and appends the next. Only sessions that set zv.chain to
// "on" get links: the program sets it on its own connection when it opens
// it, as it puts its temporary triggers on the file's; a change made by
// psql or another program leaves its row unlinked and the audit names it.
// The canonical form and the link are those of the file, byte for byte, so
// that a chain brought from the file by `zvtool db copy` goes on.

// The advisory lock of the chain: (class, 0).
constexpr int ChainLockClass = 0x5a43;

// clock_timestamp is the time of the call, not the transaction's start, written in the same
// 19-character form as Now.
const QString ServerNow = QStringLiteral("to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS')");

// Picks the clock expression for the connection's engine.
QString nowSql(const QSqlDatabase &db) { return isServerConnection(db) ? ServerNow : Now; }

// The parts of a CREATE FUNCTION; body is also compared with pg_proc.prosrc to tell whether the
// installed function is current.
struct ServerFunction {
    QString name;
    QString definition; // what follows the name in CREATE FUNCTION, up to the body
    QString body;
};

// A number as the file's canonical form writes a floating-point value: the
// shortest text C's "%.17g" gives, computed from the number's exact binary
// value (the server's own text of a double is its shortest round trip).
const char *const RealTextBody = R"SQL(
DECLARE
    sign TEXT := CASE WHEN d < 0 THEN '-' ELSE '' END;
    x NUMERIC; k INT := 0; s TEXT; ip TEXT; fp TEXT; digits TEXT; rest TEXT; e INT; z INT; head NUMERIC;
BEGIN
    d := abs(d);
    IF d = 0 OR d = 'Infinity'::float8 OR d = 'NaN'::float8 THEN RETURN sign || d::text; END IF;
    WHILE d <> trunc(d) LOOP d := d * 2; k := k + 1; END LOOP;
    WHILE d >= 9007199254740992 LOOP d := d / 2; k := k - 1; END LOOP;
    x := d::bigint;
    FOR i IN 1..k LOOP x := x * 0.5; END LOOP;
    FOR i IN 1..-k LOOP x := x * 2; END LOOP;
    s := x::text;
    ip := split_part(s, '.', 1);
    fp := split_part(s, '.', 2);
    IF ip <> '0' THEN
        e := length(ip) - 1;
        digits := ip || fp;
    ELSE
        z := length(fp) - length(ltrim(fp, '0'));
        e := -z - 1;
        digits := ltrim(fp, '0');
    END IF;
    IF length(digits) > 17 THEN
        rest := substr(digits, 18);
        head := substr(digits, 1, 17)::numeric;
        IF substr(rest, 1, 1) > '5' OR (substr(rest, 1, 1) = '5' AND (rtrim(substr(rest, 2), '0') <> '' OR head % 2 = 1)) THEN
            head := head + 1;
        END IF;
        IF head >= 100000000000000000 THEN head := head / 10; e := e + 1; END IF;
        digits := trunc(head)::text;
    END IF;
    digits := rtrim(digits, '0');
    IF e < -4 OR e >= 17 THEN
        RETURN sign || substr(digits, 1, 1) || CASE WHEN length(digits) > 1 THEN '.' || substr(digits, 2) ELSE '' END
            || 'e' || CASE WHEN e < 0 THEN '-' ELSE '+' END || CASE WHEN abs(e) < 10 THEN '0' ELSE '' END || abs(e)::text;
    ELSIF e < 0 THEN
        RETURN sign || '0.' || repeat('0', -e - 1) || digits;
    ELSIF length(digits) <= e + 1 THEN
        RETURN sign || digits || repeat('0', e + 1 - length(digits));
    END IF;
    RETURN sign || substr(digits, 1, e + 1) || '.' || substr(digits, e + 2);
END )SQL";

// The canonical parts are SQL functions the server inlines into the
// statement calling them (which is why they are declared STABLE, as
// convert_to() is): called one by one they cost ten times more.
QList<ServerFunction> serverChainFunctions()
{
    // A single nul byte, which ends every non-null part.
    const QString zero = QStringLiteral("decode('00', 'hex')");
    // The two-byte part a NULL contributes, the same bytes addValue writes for SQLITE_NULL.
    const QString null = QStringLiteral("decode('6e00', 'hex')");
    QList<ServerFunction> f;
    // Rebuilds the file's float text. It scales the double by powers of two until it is a whole
    // number, then takes its exact decimal value in NUMERIC. It rounds that to 17 significant
    // digits, half to even, strips trailing zeros and uses exponent form when the exponent is
    // below -4 or at least 17. Example: 0.1 is exactly 0.1000000000000000055511..., whose 17
    // digits round up to 10000000000000001, giving 0.10000000000000001.
    f.append({QStringLiteral("zv_real_text"),
              QStringLiteral("(d DOUBLE PRECISION) RETURNS TEXT LANGUAGE plpgsql IMMUTABLE STRICT"),
              QString::fromLatin1(RealTextBody)});
    // Integers: 'i', the decimal text and a nul, as addValue writes them.
    f.append({QStringLiteral("zv_cv_i"), QStringLiteral("(v BIGINT) RETURNS BYTEA LANGUAGE sql STABLE"),
              QStringLiteral(" SELECT CASE WHEN v IS NULL THEN %1 ELSE convert_to('i' || v::TEXT, 'UTF8') || %2 END ")
                  .arg(null, zero)});
    // Floats as 'r', zv_real_text and a nul. zv_cv_n below sends a whole NUMERIC such as 12.00 to
    // zv_cv_i, giving "i12", and any other, such as 12.5, here as a double.
    f.append({QStringLiteral("zv_cv_r"),
              QStringLiteral("(v DOUBLE PRECISION) RETURNS BYTEA LANGUAGE sql STABLE"),
              QStringLiteral(" SELECT CASE WHEN v IS NULL THEN %1 ELSE convert_to('r' || zv_real_text(v), 'UTF8') || "
                             "%2 END ")
                  .arg(null, zero)});
    // A fixed-point number: the file keeps a whole one as an integer.
    f.append({QStringLiteral("zv_cv_n"), QStringLiteral("(v NUMERIC) RETURNS BYTEA LANGUAGE sql STABLE"),
              QStringLiteral(" SELECT CASE WHEN v IS NULL THEN %1 WHEN v = trunc(v) AND abs(v) < "
                             "9223372036854775807 THEN zv_cv_i(v::BIGINT) ELSE zv_cv_r(v::DOUBLE PRECISION) END ")
                  .arg(null)});
    // The byte length of the UTF-8 text, not its character count, as the file's
    // sqlite3_value_bytes gives; "ab" yields "t2:ab" plus nul.
    f.append({QStringLiteral("zv_cv_t"), QStringLiteral("(v TEXT) RETURNS BYTEA LANGUAGE sql STABLE"),
              QStringLiteral(" SELECT CASE WHEN v IS NULL THEN %1 ELSE convert_to('t' || length(convert_to(v, "
                             "'UTF8'))::TEXT || ':', 'UTF8') || convert_to(v, 'UTF8') || %2 END ")
                  .arg(null, zero)});
    // Bytes as 'b', the byte count, ':', the bytes and a nul, like a blob on the file.
    f.append({QStringLiteral("zv_cv_b"), QStringLiteral("(v BYTEA) RETURNS BYTEA LANGUAGE sql STABLE"),
              QStringLiteral(" SELECT CASE WHEN v IS NULL THEN %1 ELSE convert_to('b' || length(v)::TEXT || ':', "
                             "'UTF8') || v || %2 END ")
                  .arg(null, zero)});
    // One chainLink part: byte length, ':' and the bytes; NULL gives "0:", as an empty QByteArray
    // does.
    f.append({QStringLiteral("zv_chain_part"), QStringLiteral("(b BYTEA) RETURNS BYTEA LANGUAGE sql STABLE"),
              QStringLiteral(" SELECT convert_to(length(COALESCE(b, ''::BYTEA))::TEXT || ':', 'UTF8') || "
                             "COALESCE(b, ''::BYTEA) ")});
    // The link over its parts, as chainLink() computes it.
    f.append({QStringLiteral("zv_chainlink"),
              QStringLiteral("(prev BYTEA, seq BIGINT, tbl TEXT, k BIGINT, op TEXT, rh BYTEA, st TEXT) RETURNS BYTEA "
                             "LANGUAGE sql STABLE"),
              QStringLiteral(" SELECT sha256(zv_chain_part(prev) || zv_chain_part(convert_to(COALESCE(seq, 0)::TEXT, "
                             "'UTF8')) || zv_chain_part(convert_to(COALESCE(tbl, ''), 'UTF8')) || "
                             "zv_chain_part(convert_to(COALESCE(k, 0)::TEXT, 'UTF8')) || "
                             "zv_chain_part(convert_to(COALESCE(op, ''), 'UTF8')) || zv_chain_part(rh) || "
                             "zv_chain_part(convert_to(COALESCE(st, ''), 'UTF8'))) ")});
    // Takes the chain's transaction-scoped advisory lock, so concurrent transactions append one
    // after another. It reads the newest SEQ and LINK, uses the next number (1 on an empty chain)
    // and stamps the link with the server's clock.
    f.append({QStringLiteral("zv_chain_append"),
              QStringLiteral("(p_tbl TEXT, p_key BIGINT, p_op TEXT, p_hash BYTEA) RETURNS VOID LANGUAGE plpgsql"),
              QStringLiteral(" DECLARE s BIGINT; p BYTEA; st TEXT; "
                             "BEGIN "
                             "PERFORM pg_advisory_xact_lock(%1, 0); "
                             "SELECT c.seq, c.link INTO s, p FROM %2 c ORDER BY c.seq DESC LIMIT 1; "
                             "s := COALESCE(s, 0) + 1; "
                             "st := %3; "
                             "INSERT INTO %2 (seq, tbl, rowkey, op, rowhash, stamp, link) "
                             "VALUES (s, p_tbl, p_key, p_op, p_hash, st, zv_chainlink(p, s, p_tbl, p_key, p_op, p_hash, "
                             "st)); "
                             "END ")
                  .arg(ChainLockClass)
                  .arg(serverName(Chain), ServerNow)});
    return f;
}

// Each chained table gets its own trigger function, named after the server spelling of the table.
QString triggerFunctionName(const ChainedTable &t) { return QStringLiteral("zv_chain_") + serverName(t.table); }

// Does nothing unless the session set zv.chain to 'on'; current_setting with missing_ok gives NULL
// when the setting was never made. A delete hashes OLD and its key; inserts and updates hash NEW.
ServerFunction serverTriggerFunction(const ChainedTable &t, const QList<HashedColumn> &cols)
{
    const QString key = serverName(t.key);
    return {triggerFunctionName(t), QStringLiteral("() RETURNS trigger LANGUAGE plpgsql"),
            QStringLiteral(" BEGIN "
                           "IF current_setting('zv.chain', true) IS DISTINCT FROM 'on' THEN RETURN NULL; END IF; "
                           "IF TG_OP = 'DELETE' THEN "
                           "PERFORM zv_chain_append('%1', OLD.%2, 'D', %3); "
                           "ELSE "
                           "PERFORM zv_chain_append('%1', NEW.%2, CASE WHEN TG_OP = 'INSERT' THEN 'I' ELSE 'U' END, "
                           "%4); "
                           "END IF; "
                           "RETURN NULL; "
                           "END ")
                .arg(t.table, key, serverRowHash(t, cols, QStringLiteral("OLD.")),
                     serverRowHash(t, cols, QStringLiteral("NEW.")))};
}

// Dollar-quoted with the tag $zv$ so that bodies may contain single quotes; CREATE OR REPLACE
// updates a function in place.
QString createFunctionSql(const ServerFunction &f)
{
    return QStringLiteral("CREATE OR REPLACE FUNCTION %1%2 AS $zv$%3$zv$").arg(f.name, f.definition, f.body);
}

// On a server SEQ and ROWKEY are BIGINT and the hashes BYTEA; on a file INTEGER and BLOB.
QString chainTableSql(const QSqlDatabase &db)
{
    const bool server = isServerConnection(db);
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (SEQ %2 PRIMARY KEY, TBL VARCHAR(10), ROWKEY %3, OP CHAR(1), "
                          "ROWHASH %4, STAMP VARCHAR(19), LINK %4)")
        .arg(Chain, server ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER"),
             server ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER"),
             server ? QStringLiteral("BYTEA") : QStringLiteral("BLOB"));
}

// Same column types as the chain; SEQ and LINK hold the head noted at a backup.
QString checkpointTableSql(const QSqlDatabase &db)
{
    const bool server = isServerConnection(db);
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (SEQ %2, LINK %3, BACKUP VARCHAR(250), STAMP VARCHAR(19), "
                          "RESULT VARCHAR(250))")
        .arg(Checkpoints, server ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER"),
             server ? QStringLiteral("BYTEA") : QStringLiteral("BLOB"));
}

// The chain's beginning on a server: every row there is, table by table in
// key order, linked by the server in one statement.
QString serverBeginningSql(const QList<QPair<ChainedTable, QList<HashedColumn>>> &tables)
{
    // Each table contributes one loop over its rows in key order, hashed with the table name as
    // the column prefix. s and p carry the number and previous link across the loops, so the
    // beginning is one unbroken run of 'B' links.
    QString loops;
    for (const auto &[t, cols] : tables)
        loops += QStringLiteral("FOR r IN SELECT %1 AS k, %2 AS h FROM %3 ORDER BY %1 LOOP "
                                "s := s + 1; p := zv_chainlink(p, s, '%4', r.k, 'B', r.h, st); "
                                "INSERT INTO %5 (seq, tbl, rowkey, op, rowhash, stamp, link) "
                                "VALUES (s, '%4', r.k, 'B', r.h, st, p); "
                                "END LOOP; ")
                     .arg(serverName(t.key), serverRowHash(t, cols, QStringLiteral("%3.").arg(serverName(t.table))),
                          serverName(t.table), t.table, serverName(Chain));
    // st is taken once, so every beginning link has the same stamp, as on the file.
    return QStringLiteral("DO $zv$ DECLARE r RECORD; s BIGINT := 0; p BYTEA; st TEXT := %1; BEGIN %2 END $zv$")
        .arg(ServerNow, loops);
}

// Puts the server's functions and triggers of the chain where they are
// missing or differ, making JRNCHAIN (and its beginning) when there is none,
// and marks the connection as the program's.
void ensureServerChain(QSqlDatabase &db)
{
    // Tables that are absent or lack their key are skipped; the trigger count in upToDate expects
    // exactly the tables kept here.
    QList<QPair<ChainedTable, QList<HashedColumn>>> tables;
    for (const ChainedTable &t : chainedTables())
        if (hasTable(db, t.table)) {
            const QList<HashedColumn> cols = hashedColumns(db, t);
            if (hasColumn(cols, t.key))
                tables.append({t, cols});
        }
    QList<ServerFunction> functions = serverChainFunctions();
    for (const auto &[t, cols] : std::as_const(tables))
        functions.append(serverTriggerFunction(t, cols));

    // True only when the chain table exists, each function's source and volatility equal the ones
    // built here, and the enabled, deferrable, initially deferred triggers named zvchain_<table>
    // number as many as the chained tables. Any difference rebuilds all of them.
    const auto upToDate = [&] {
        if (!hasTable(db, Chain))
            return false;
        QSqlQuery q(db);
        // The backslash makes '_' literal, so only functions whose names begin with "zv_" are
        // read.
        run(q, QStringLiteral("SELECT proname, prosrc, provolatile FROM pg_proc WHERE pronamespace = "
                              "current_schema()::regnamespace AND proname LIKE 'zv\\_%'"));
        QHash<QString, QString> have;
        while (q.next())
            have.insert(q.value(0).toString(), q.value(1).toString() + QLatin1Char('|') + q.value(2).toString());
        for (const ServerFunction &f : std::as_const(functions)) {
            // pg_proc.provolatile writes i for immutable, s for stable and v for volatile; the
            // definition text gives the expected letter.
            const QString volatility = f.definition.contains(QLatin1String("IMMUTABLE")) ? QStringLiteral("i")
                                       : f.definition.contains(QLatin1String("STABLE"))  ? QStringLiteral("s")
                                                                                         : QStringLiteral("v");
            if (have.value(f.name) != f.body + QLatin1Char('|') + volatility)
                return false;
        }
        run(q, QStringLiteral("SELECT count(*) FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid WHERE "
                              "c.relnamespace = current_schema()::regnamespace AND g.tgname = 'zvchain_' || "
                              "c.relname AND g.tgenabled <> 'D' AND g.tgdeferrable AND g.tginitdeferred"));
        return q.next() && q.value(0).toInt() == tables.size();
    };
    if (!upToDate()) {
        if (!db.transaction())
            throw DbError(engineText(db.lastError()));
        try {
            QSqlQuery q(db);
            // One workstation at a time, and no link written meanwhile.
            run(q, QStringLiteral("SELECT pg_advisory_xact_lock(%1, 0)").arg(ChainLockClass));
            // Checked under the lock, so only the workstation that actually creates the chain
            // table writes its beginning.
            const bool begins = !hasTable(db, Chain);
            run(q, chainTableSql(db));
            for (const ServerFunction &f : std::as_const(functions))
                run(q, createFunctionSql(f));
            for (const auto &[t, cols] : std::as_const(tables)) {
                const QString table = serverName(t.table);
                // Dropped and made again, so a trigger that was disabled or not deferred is
                // replaced by one of the wanted kind.
                run(q, QStringLiteral("DROP TRIGGER IF EXISTS zvchain_%1 ON %1").arg(table));
                // Deferred to the commit, in the order of the changes: the
                // chain's lock is held only from there to the commit's end.
                run(q, QStringLiteral("CREATE CONSTRAINT TRIGGER zvchain_%1 AFTER INSERT OR UPDATE OR DELETE ON %1 "
                                      "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION %2()")
                           .arg(table, triggerFunctionName(t)));
            }
            // Only a newly made chain gets beginning links; an existing chain just gets its
            // functions and triggers renewed.
            if (begins)
                run(q, serverBeginningSql(tables));
        } catch (const DbError &) {
            db.rollback();
            throw;
        }
        // A failed commit is rolled back before the error is thrown, leaving the connection out of
        // a transaction.
        if (!db.commit()) {
            const QString why = engineText(db.lastError());
            db.rollback();
            throw DbError(why);
        }
    }
    QSqlQuery q(db);
    // A session setting without LOCAL, so it lasts for this connection; it is set even when
    // nothing was rebuilt.
    run(q, QStringLiteral("SET zv.chain = 'on'"));
}

using Hash = std::array<char, 32>;

// Copies at most 32 bytes, and a shorter or empty hash is padded with zeros; fixed arrays let the
// audit compare millions of rows without allocating.
Hash toHash(const QByteArray &b)
{
    Hash h{};
    std::memcpy(h.data(), b.constData(), std::min<size_t>(b.size(), h.size()));
    return h;
}

// The latest link the audit read for one row of one table.
struct LastLink {
    Hash rowHash;
    qint64 seq = 0;
    char op = 0;
    // Set when a live row with this key is found; a second live row with the same key is then
    // reported as added.
    bool seen = false;
};

} // namespace

const QVector<ChainedTable> &chainedTables()
{
    // Built once, on the first call. The order here is the order of the beginning links and of the
    // audit's table scans.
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
            {passesTable().name, QStringLiteral("ID_PASS"), columnsOf(passesTable())},
            {framesTable().name, QStringLiteral("ID_FRAME"), columnsOf(framesTable())},
        };
    }();
    return tables;
}

// Must run on every file connection before a chained table changes or an audit runs, since the
// temporary triggers and the row hashing call these functions. -1 lets zv_rowhash take any number
// of arguments.
void registerChainFunctions(void *sqliteHandle)
{
    auto *h = static_cast<sqlite3 *>(sqliteHandle);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function(h, "zv_rowhash", -1, flags, nullptr, rowHashFunction, nullptr, nullptr) != SQLITE_OK
        || sqlite3_create_function(h, "zv_chainlink", 7, flags, nullptr, chainLinkFunction, nullptr, nullptr)
               != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(h)));
}

// Each part is written as its byte length, ':' and its bytes, then all of them are hashed once.
// Example: an empty previous gives "0:", seq 12 gives "2:12" and table EVENJRN gives "7:EVENJRN".
// The 32-byte result becomes the next link's previous.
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
    // A database without EVENJRN is left as it is: no chain table, no triggers.
    if (!hasTable(db, QStringLiteral("EVENJRN")))
        return; // not a journal: nothing to chain
    // The deleted events' table is chained from its first row on.
    try {
        // Done first so the deleted-events table exists when the beginning links and triggers are
        // made for it.
        ensureDeletedEventsTable(connectionName);
    } catch (const DbError &) {
        // Not writable now: the table and its chain come at a later opening.
    }
    // The server writes its own links; its setup, including the session flag, happens in
    // ensureServerChain.
    if (isServerConnection(db)) {
        ensureServerChain(db);
        return;
    }
    // The chain table and its beginning are made in one transaction, so a chain never exists
    // without its 'B' links.
    if (!hasTable(db, Chain)) {
        if (!db.transaction())
            throw DbError(engineText(db.lastError()));
        try {
            QSqlQuery q(db);
            run(q, chainTableSql(db));
            q.finish();
            linkExistingRows(db);
        } catch (const DbError &) {
            // A file that cannot be written now (locked by a copy, read
            // only) gets its chain at the next opening, beginning with
            // every row it then holds.
            db.rollback();
            // Returns before the triggers, so no links are written on this connection until a
            // later opening makes the chain.
            return;
        }
        // A failed commit is treated like a failed write: rolled back, and the chain is left for a
        // later opening.
        if (!db.commit()) {
            db.rollback();
            return;
        }
    }
    // Run at every opening, as the temporary triggers end with the connection.
    for (const ChainedTable &t : chainedTables())
        if (hasTable(db, t.table)) {
            const QList<HashedColumn> cols = hashedColumns(db, t);
            if (hasColumn(cols, t.key))
                installTriggers(db, t, cols);
        }
}

// Creates both tables empty, with no beginning links and no triggers.
void createChainTables(const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    QSqlQuery q(db);
    run(q, chainTableSql(db));
    run(q, checkpointTableSql(db));
}

ChainHead chainHead(const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    ChainHead head;
    // A default ChainHead when the database has no chain.
    if (!hasTable(db, Chain))
        return head;
    QSqlQuery q(db);
    // The head is the link with the highest SEQ; an empty chain leaves the default head.
    run(q, QStringLiteral("SELECT SEQ, LINK FROM %1 ORDER BY SEQ DESC LIMIT 1").arg(Chain));
    if (q.next()) {
        head.seq = q.value(0).toLongLong();
        head.link = q.value(1).toByteArray();
    }
    return head;
}

// BrokenLink names the link's number; Changed and Missing name the table, key and last link; Added
// names table and key. Checkpoint names the link and the backup file, which is carried in the
// table field.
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
    // Three outcomes: no chain, no findings with the counts of links and rows read, or the counts
    // of each kind plus the text of the first finding.
    if (!hasChain)
        return QStringLiteral("Проверка журнала: цепочка журнала не ведётся в этой базе данных");
    if (findings.isEmpty())
        return QStringLiteral("Проверка журнала: изменений вне программы не найдено (звеньев: %1, записей: %2)")
            .arg(links)
            .arg(rows);
    // Counted by each kind's value; slots 0 and 4 are summed under broken chain links.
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
    // findings lists broken links and checkpoints first, so the first finding named is the
    // earliest broken link whenever there is one.
    return QStringLiteral("Проверка журнала: найдены изменения вне программы (%1); первое: %2")
        .arg(parts.join(QStringLiteral(", ")), findings.first().text());
}

// Works in two passes. First it walks the chain in SEQ order, checking each link and keeping the
// last link of every row. Then it scans every chained table, comparing each row's current hash
// with its last link.
AuditReport auditJournal(const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    AuditReport report;
    if (!hasTable(db, Chain))
        return report;
    // From here the report says a chain exists, even if it holds no links.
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
    // Kept apart so each kind can be sorted before they are joined in a fixed order.
    QList<AuditFinding> broken, changed, missing, added;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        run(q, QStringLiteral("SELECT SEQ, TBL, ROWKEY, OP, ROWHASH, STAMP, LINK FROM %1 ORDER BY SEQ").arg(Chain));
        QByteArray prev;
        // The first link must have SEQ 1.
        qint64 expected = 1;
        while (q.next()) {
            const qint64 seq = q.value(0).toLongLong();
            const QString table = q.value(1).toString();
            const qint64 key = q.value(2).toLongLong();
            const QString op = q.value(3).toString();
            const QByteArray rh = q.value(4).toByteArray();
            const QString stamp = q.value(5).toString();
            const QByteArray link = q.value(6).toByteArray();
            // The stamp of the first link, for a beginning written at one time the time the chain
            // began.
            if (report.links == 0)
                report.begun = stamp;
            ++report.links;
            // A link removed leaves a gap; one changed or put in no longer
            // follows from the one before.
            if (seq != expected || chainLink(prev, seq, table, key, op, rh, stamp) != link)
                broken << AuditFinding{AuditFinding::Kind::BrokenLink, table, key, seq};
            // Set from the SEQ found, so a gap gives one finding at the link after it rather than
            // one at every later link.
            expected = seq + 1;
            // The next link is checked against this stored LINK, not a recomputed one. A link
            // altered only in its fields is flagged alone; one whose LINK was replaced is flagged
            // together with the link after it.
            prev = link;
            report.head = {seq, link};
            const int ti = tableIndex(table);
            // Links of tables not in chainedTables still count in the chain check but track no
            // row.
            if (ti < 0)
                continue;
            // Later links overwrite earlier ones, so after the walk each entry holds the row's
            // latest link. Example: key 5 linked 'I' at 10 and 'U' at 14 keeps 14.
            LastLink &l = last[ti][key];
            l.rowHash = toHash(rh);
            l.seq = seq;
            // Only the first letter of OP is kept; 'D' marks a row whose latest link deleted it.
            l.op = op.isEmpty() ? 0 : op.at(0).toLatin1();
        }
        if (q.lastError().isValid())
            throw DbError(engineText(q.lastError()));
    }
    for (int ti = 0; ti < tables.size(); ++ti) {
        const ChainedTable &t = tables[ti];
        // A table that is absent or lacks its key is not scanned, and its links are not reported
        // as missing.
        if (!hasTable(db, t.table))
            continue;
        auto &links = last[ti];
        const QList<HashedColumn> cols = hashedColumns(db, t);
        if (!hasColumn(cols, t.key))
            continue;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // No ORDER BY; each row is matched by key, and the findings are sorted afterwards.
        run(q, QStringLiteral("SELECT %1, %2 FROM %3").arg(t.key, rowHashOf(db, t, cols, {}), t.table));
        while (q.next()) {
            ++report.rows;
            const qint64 key = q.value(0).toLongLong();
            const auto it = links.find(key);
            // A row with no link, whose latest link is a delete, or whose key was already matched
            // has come in outside the program.
            if (it == links.end() || it->second.op == 'D' || it->second.seen) {
                added << AuditFinding{AuditFinding::Kind::Added, t.table, key, 0};
                continue;
            }
            it->second.seen = true;
            // Differs when values were changed without a link; the finding names the last link
            // that matched.
            if (it->second.rowHash != toHash(q.value(1).toByteArray()))
                changed << AuditFinding{AuditFinding::Kind::Changed, t.table, key, it->second.seq};
        }
        if (q.lastError().isValid())
            throw DbError(engineText(q.lastError()));
        // Rows whose latest link is not a delete but which are no longer in the table were removed
        // outside the program.
        for (const auto &[key, l] : links)
            if (!l.seen && l.op != 'D')
                missing << AuditFinding{AuditFinding::Kind::Missing, t.table, key, l.seq};
    }
    // Changed and missing rows sort by the link they refer to, then by key.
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
        // A checkpoint fails when its SEQ no longer has a link or that link's bytes differ; SEQ 0,
        // a backup of an empty chain, is not checked.
        run(q, QStringLiteral("SELECT K.SEQ, K.BACKUP FROM %1 K LEFT JOIN %2 C ON C.SEQ = K.SEQ "
                              "WHERE K.SEQ > 0 AND (C.LINK IS NULL OR C.LINK <> K.LINK) ORDER BY K.SEQ")
                   .arg(Checkpoints, Chain));
        // The backup file name travels in the finding's table field, which text() shows.
        while (q.next())
            broken << AuditFinding{AuditFinding::Kind::Checkpoint, q.value(1).toString(), 0, q.value(0).toLongLong()};
    }
    // The fixed order: broken links and checkpoints, changed, missing, then added rows.
    report.findings = broken + changed + missing + added;
    return report;
}

void noteChainCheckpoint(const QString &connectionName, const QString &backupFile, const ChainHead &head,
                         const QString &result)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    QSqlQuery q(db);
    // Creates the checkpoint table when missing, so it can be the first checkpoint a database
    // gets.
    run(q, checkpointTableSql(db));
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (SEQ, LINK, BACKUP, STAMP, RESULT) VALUES (?, ?, ?, %2, ?)")
                       .arg(Checkpoints, nowSql(db))))
        throw DbError(engineText(q.lastError()));
    q.addBindValue(head.seq);
    q.addBindValue(head.link);
    q.addBindValue(backupFile);
    // Cut to 250 characters before binding.
    q.addBindValue(result.left(250));
    if (!q.exec())
        throw DbError(engineText(q.lastError()));
}

AuditReport auditJournalFile(const QString &path)
{
    // A unique connection name, so an audit never touches a connection already open on the same or
    // another file.
    const QString name = QStringLiteral("zv-audit-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    AuditReport r;
    {
        if (!QFileInfo::exists(path))
            throw DbError(QStringLiteral("Файл базы данных \"%1\" не найден").arg(QDir::toNativeSeparators(path)));
        // A server's archive is no database file: its journal was audited
        // on the server in the snapshot the archive was made of.
        {
            QFile f(path);
            // A file starting with PGDMP, the mark of the server's dump archives, is refused with
            // a message pointing to an audit on the server.
            if (f.open(QIODevice::ReadOnly) && f.read(5) == "PGDMP")
                throw DbError(QStringLiteral("Файл \"%1\" — архив базы данных сервера, его журнал здесь не "
                                             "проверяется: журнал сервера проверен при резервном копировании, архив "
                                             "проверяется командой \"zvtool db audit --db <сервер>\" после "
                                             "восстановления")
                                  .arg(QDir::toNativeSeparators(path)));
        }
        // Read only: a backup is not given a journal of its own nor changed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Opened read only, waiting up to 15000 ms for a lock held by another process.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=15000"));
        try {
            if (!db.open())
                throw DbError(engineText(db.lastError()));
            // The audit's row hashes call zv_rowhash, which exists only after registration on this
            // connection.
            registerChainFunctions(Database::nativeHandle(db));
            r = auditJournal(name);
        } catch (...) {
            db.close();
            // The handle is emptied before removeDatabase, since Qt removes a connection only when
            // no QSqlDatabase still refers to it.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        db.close();
    }
    // Reached after db has gone out of scope, so no handle to the connection remains.
    QSqlDatabase::removeDatabase(name);
    return r;
}

} // namespace zv::store
