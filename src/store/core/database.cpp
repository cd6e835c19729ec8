#include "store/core/database.h"

#include "base/messages.h"
#include "base/paths.h"
#include "store/core/catalogue.h"
#include "store/core/dataset.h"
#include "store/core/framesrepository.h"
#include "store/core/journalchain.h"
#include "store/core/journalnotices.h"
#include "store/core/location.h"
#include "store/core/passesrepository.h"
#include "store/core/passwordhash.h"
#include "store/core/serverdialect.h"
#include "store/core/textorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <cerrno>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace zv::store {

namespace {

const char *const MainConnection = "zv";

QString &directoryOverride()
{
    static QString dir;
    return dir;
}

// Never destroyed: datasets of the data module unregister themselves during
// the program's final clean-up, in no particular order.
QSet<Dataset *> &openDatasets()
{
    static auto *set = new QSet<Dataset *>;
    return *set;
}

void closeAtExit() { Database::close(); }

// The loss of the server has been said (in one box) and the server not
// reached since.
bool &lossSaid()
{
    static bool said = false;
    return said;
}

// The connection library's handle of a server connection; nullptr for the
// embedded engine. (The driver names the type by its struct, "pg_conn*".)
PGconn *serverHandle(const QSqlDatabase &db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || (qstrcmp(v.typeName(), "pg_conn*") != 0 && qstrcmp(v.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.data());
}

// The server's connection is known to be broken (a statement met the cut).
bool serverConnectionLost(const QSqlDatabase &db)
{
    if (!isServerConnection(db))
        return false;
    PGconn *conn = serverHandle(db);
    return !conn || PQstatus(conn) != CONNECTION_OK;
}

// --- the dialect's collations and functions ---------------------------------

// A date written as yyyy-mm-dd (optionally followed by a time) or as
// d.m.yyyy, the way dates are typed into filter conditions; key yyyymmdd.
bool dateKey(const unsigned char *s, int n, long &key)
{
    int i = 0;
    while (i < n && s[i] == ' ')
        ++i;
    auto digits = [&](int &pos, int minCount, int maxCount, long &value) {
        int count = 0;
        value = 0;
        while (pos < n && count < maxCount && s[pos] >= '0' && s[pos] <= '9') {
            value = value * 10 + (s[pos] - '0');
            ++pos;
            ++count;
        }
        return count >= minCount;
    };
    int p = i;
    long a = 0, b = 0, c = 0;
    if (!digits(p, 1, 4, a))
        return false;
    const int firstLen = p - i;
    if (firstLen == 4 && p < n && s[p] == '-') {
        ++p;
        if (!digits(p, 1, 2, b) || p >= n || s[p] != '-')
            return false;
        ++p;
        if (!digits(p, 1, 2, c))
            return false;
        if (p < n && s[p] != ' ' && s[p] != 'T')
            return false;
        key = a * 10000 + b * 100 + c;
        return true;
    }
    if (firstLen <= 2 && p < n && s[p] == '.') {
        ++p;
        if (!digits(p, 1, 2, b) || p >= n || s[p] != '.')
            return false;
        ++p;
        const int yearStart = p;
        if (!digits(p, 4, 4, c) || p - yearStart != 4)
            return false;
        while (p < n && s[p] == ' ')
            ++p;
        if (p != n)
            return false;
        key = c * 10000 + b * 100 + a;
        return true;
    }
    return false;
}

int compareBytes(int n1, const void *p1, int n2, const void *p2)
{
    const int r = std::memcmp(p1, p2, size_t(std::min(n1, n2)));
    if (r != 0)
        return r;
    return n1 < n2 ? -1 : (n1 > n2 ? 1 : 0);
}

int dateCollation(void *, int n1, const void *p1, int n2, const void *p2)
{
    long k1 = 0, k2 = 0;
    const bool d1 = dateKey(static_cast<const unsigned char *>(p1), n1, k1);
    const bool d2 = dateKey(static_cast<const unsigned char *>(p2), n2, k2);
    if (d1 && d2)
        return k1 < k2 ? -1 : (k1 > k2 ? 1 : 0);
    if (d1 != d2)
        return d1 ? -1 : 1; // dates before anything else
    return compareBytes(n1, p1, n2, p2);
}

// A weight text: optional blanks and sign, digits with at most one point.
bool weightNumber(const char *s, int n, double &value)
{
    char buf[64];
    int b = 0;
    int i = 0;
    while (i < n && s[i] == ' ')
        ++i;
    int end = n;
    while (end > i && s[end - 1] == ' ')
        --end;
    if (end - i <= 0 || end - i >= int(sizeof buf))
        return false;
    bool digit = false, point = false;
    for (int k = i; k < end; ++k) {
        const char c = s[k];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else if ((c == '-' || c == '+') && k == i)
            ;
        else
            return false;
        buf[b++] = c;
    }
    buf[b] = 0;
    if (!digit)
        return false;
    value = std::strtod(buf, nullptr);
    return true;
}

int weightCollation(void *, int n1, const void *p1, int n2, const void *p2)
{
    double v1 = 0, v2 = 0;
    const bool w1 = weightNumber(static_cast<const char *>(p1), n1, v1);
    const bool w2 = weightNumber(static_cast<const char *>(p2), n2, v2);
    if (w1 && w2)
        return v1 < v2 ? -1 : (v1 > v2 ? 1 : 0);
    if (w1 != w2)
        return w1 ? -1 : 1;
    return compareBytes(n1, p1, n2, p2);
}

QString argText(sqlite3_value *v)
{
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return t ? QString::fromUtf8(t, sqlite3_value_bytes(v)) : QString();
}

// zv_ciprefix(text, prefix): the text begins with prefix, letter case ignored
// (Cyrillic included, which the engine's own LIKE does not fold).
void ciPrefixFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    sqlite3_result_int(ctx, startsWithText(argText(argv[0]), argText(argv[1])) ? 1 : 0);
}

// ZVTEXT: names in the Russian alphabet's order, letter case ignored.
int textCollation(void *, int n1, const void *p1, int n2, const void *p2)
{
    return compareTextUtf8(static_cast<const char *>(p1), n1, static_cast<const char *>(p2), n2);
}

// like(pattern, text[, escape]), the engine's LIKE: the same letter case rule
// as ZVTEXT, for Cyrillic as for Latin.
void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    char32_t escape = 0;
    if (argc == 3) {
        const QList<uint> e = argText(argv[2]).toUcs4();
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e.front();
    }
    sqlite3_result_int(ctx, likeText(argText(argv[0]), argText(argv[1]), escape) ? 1 : 0);
}

void caseFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const bool upper = sqlite3_user_data(ctx) != nullptr;
    const QByteArray r = (upper ? argText(argv[0]).toUpper() : argText(argv[0]).toLower()).toUtf8();
    sqlite3_result_text(ctx, r.constData(), int(r.size()), SQLITE_TRANSIENT);
}

void registerDialect(QSqlDatabase &db)
{
    sqlite3 *h = Database::nativeHandle(db);
    static int upperTag = 1;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_collation(h, "ZVDATE", SQLITE_UTF8, nullptr, dateCollation) != SQLITE_OK
        || sqlite3_create_collation(h, "ZVNUM", SQLITE_UTF8, nullptr, weightCollation) != SQLITE_OK
        || sqlite3_create_collation(h, TextCollation, SQLITE_UTF8, nullptr, textCollation) != SQLITE_OK
        || sqlite3_create_function(h, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr) != SQLITE_OK
        || sqlite3_create_function(h, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr) != SQLITE_OK
        || sqlite3_create_function(h, "zv_ciprefix", 2, flags, nullptr, ciPrefixFunction, nullptr, nullptr) != SQLITE_OK
        || sqlite3_create_function(h, "upper", 1, flags, &upperTag, caseFunction, nullptr, nullptr) != SQLITE_OK
        || sqlite3_create_function(h, "lower", 1, flags, nullptr, caseFunction, nullptr, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(h)));
    registerChainFunctions(h);
}

void execOn(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText());
}

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

int &serialOfConnection()
{
    static int serial = 0;
    return serial;
}

bool &mainConnectionReadOnly()
{
    static bool readOnly = false;
    return readOnly;
}

// Damaged files already reported in this run: the message is shown once,
// not at every reopening.
QSet<QString> &reportedDamaged()
{
    static QSet<QString> files;
    return files;
}

DbError notZvDatabase(const QString &path, const QString &reason)
{
    return DbError(QStringLiteral("Файл \"%1\" не является базой данных ZV (%2); файл не изменён. Новая база данных "
                                  "создаётся командой \"zvtool db init <каталог>\"; этот файл нужно сначала удалить "
                                  "или переименовать.")
                       .arg(native(path), reason));
}

QString damagedText(const QString &path, const QString &detail)
{
    return QStringLiteral("База данных \"%1\" повреждена (%2). Восстановите базу данных из резервной копии.")
        .arg(native(path), detail);
}

// The engine's "unable to open database file" or "attempt to write a
// readonly database" when the directory or the file may not be written: the
// operator is told which and why (the write-ahead journal needs files of its
// own beside the database).
QString openFailureText(const QString &path, const QString &engineMessage)
{
    if (!engineMessage.contains(QLatin1String("unable to open database file"))
        && !engineMessage.contains(QLatin1String("readonly database")))
        return engineMessage;
    const QFileInfo file(path);
    const QString dir = file.absolutePath();
    const auto reason = [](int err) {
        return err == EROFS ? QStringLiteral("файловая система смонтирована только для чтения")
               : err == EACCES || err == EPERM ? QStringLiteral("нет прав на запись")
                                               : QString::fromLocal8Bit(std::strerror(err));
    };
    if (::access(QFile::encodeName(dir).constData(), W_OK) != 0) {
        const int err = errno;
        return QStringLiteral("База данных \"%1\" не открыта для записи: в каталог \"%2\" нельзя писать (%3); "
                              "программе нужны права на запись в этот каталог (файлы zv.db-wal и zv.db-shm)")
            .arg(native(path), native(dir), reason(err));
    }
    if (file.exists() && ::access(QFile::encodeName(path).constData(), W_OK) != 0) {
        const int err = errno;
        return QStringLiteral("База данных \"%1\" не открыта для записи: в файл нельзя писать (%2)")
            .arg(native(path), reason(err));
    }
    return engineMessage;
}

// What the check of an existing file found.
struct FileCheck {
    bool damaged = false;
    QString detail; // the engine's findings when damaged
};

// SQLite's result codes in QSqlError::nativeErrorCode().
bool isCode(const QSqlError &e, int code)
{
    bool ok = false;
    const int native = e.nativeErrorCode().toInt(&ok);
    return ok && (native & 0xFF) == code;
}

QString engineText(const QSqlError &e) { return e.databaseText().isEmpty() ? e.text() : e.databaseText(); }

// Looks at an existing file before the program opens it for writing. A file
// that is not a ZV database (empty, not an SQLite file, or without the
// journal and the users) throws DbError; a ZV database that fails the
// engine's quick integrity check is reported as damaged. The look is
// read-only: neither kind of file is changed by it.
FileCheck checkDatabaseFile(const QString &path)
{
    // Only the engine opens the file. A descriptor of the program's own,
    // closed again, would drop every lock the process holds on the file
    // (the locks belong to the process and the file, not to the descriptor):
    // another program would take itself for the last user, checkpoint and
    // delete the write-ahead journal the workstation goes on writing into.
    const QFileInfo info(path);
    if (!info.isFile())
        throw DbError(QStringLiteral("Файл базы данных \"%1\" не открыт: это не файл").arg(native(path)));
    if (info.size() == 0)
        throw notZvDatabase(path, QStringLiteral("файл пуст"));
    if (info.size() < 100)
        throw notZvDatabase(path, QStringLiteral("это не файл базы данных SQLite"));

    static int serial = 0;
    const QString name = QStringLiteral("zv-check-%1").arg(++serial);
    FileCheck result;
    std::optional<DbError> failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=15000"));
        try {
            if (!db.open())
                throw DbError(engineText(db.lastError()));
            registerDialect(db);
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT upper(name) FROM sqlite_master WHERE type = 'table'"))) {
                const QSqlError e = q.lastError();
                if (isCode(e, SQLITE_NOTADB))
                    throw notZvDatabase(path, QStringLiteral("это не файл базы данных SQLite"));
                if (!isCode(e, SQLITE_CORRUPT))
                    throw DbError(engineText(e));
                result.damaged = true;
                result.detail = engineText(e);
            } else {
                QSet<QString> tables;
                while (q.next())
                    tables.insert(q.value(0).toString());
                q.finish();
                if (!tables.contains(QStringLiteral("EVENJRN")) || !tables.contains(QStringLiteral("USERS")))
                    throw notZvDatabase(path, QStringLiteral("в нём нет журнала событий и пользователей"));
                // The quick check reads every page of the file: a broken page
                // is found now, not in the middle of recording a weighing.
                if (!q.exec(QStringLiteral("PRAGMA quick_check(3)"))) {
                    const QSqlError e = q.lastError();
                    if (!isCode(e, SQLITE_CORRUPT) && !isCode(e, SQLITE_NOTADB))
                        throw DbError(engineText(e));
                    result.damaged = true;
                    result.detail = engineText(e);
                } else {
                    QStringList findings;
                    while (q.next())
                        findings << q.value(0).toString();
                    if (findings != QStringList{QStringLiteral("ok")}) {
                        result.damaged = true;
                        const QString text = findings.join(QStringLiteral("; ")).replace(QLatin1Char('\n'), u' ');
                        result.detail = findings.isEmpty() ? engineText(q.lastError()) : zv::quotedExcerpt(text, 200);
                    }
                }
            }
        } catch (const DbError &e) {
            failure = e;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (failure)
        throw DbError(openFailureText(path, failure->message()));
    return result;
}

} // namespace

QString Database::directory()
{
    if (!directoryOverride().isEmpty())
        return directoryOverride();
    const QString ini = Paths::inProgramDir(QStringLiteral("aliases.ini"));
    if (QFileInfo::exists(ini)) {
        QSettings s(ini, QSettings::IniFormat);
        const QString path = s.value(QStringLiteral("zv/PATH")).toString().trimmed();
        if (isServerLocation(path))
            return path;
        if (!path.isEmpty())
            return QDir::isRelativePath(path) ? QDir(Paths::programDir()).absoluteFilePath(path) : path;
    }
    return Paths::inProgramDir(QStringLiteral("db"));
}

QString Database::filePath()
{
    const QString dir = directory();
    return isServerLocation(dir) ? dir : QDir(dir).absoluteFilePath(QString::fromLatin1(FileName));
}

bool Database::isServer() { return isServerLocation(directory()); }

QString Database::displayName()
{
    const QString dir = directory();
    if (!isServerLocation(dir))
        return native(filePath());
    try {
        return parseServerLocation(dir).display();
    } catch (const DbError &) {
        return dir;
    }
}

namespace {

// The error of a failed statement: the loss of the server (said once) when
// the main connection is found cut, else the engine's message.
DbError failureOf(const QSqlQuery &q)
{
    const QString text = engineText(q.lastError());
    Database::checkServerConnection(true);
    return DbError(text);
}

} // namespace

QSqlDatabase Database::openServer(const QString &uri, const QString &connectionName, bool mustBeZv)
{
    const ServerLocation loc = parseServerLocation(uri);
    const QString server = loc.display();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    const auto drop = [&] {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    };
    if (!db.isValid()) {
        drop();
        throw DbError(
            QStringLiteral("Сервер базы данных %1 недоступен: нет драйвера QPSQL (пакет libqt6sql6-psql)").arg(server));
    }
    // A workstation waits for an unreachable server a few seconds, not the
    // system's minutes; the server names the program in its activity list.
    QString options = loc.connectString();
    if (loc.value(QStringLiteral("connect_timeout")).isEmpty())
        options += QStringLiteral(" connect_timeout='10'");
    if (loc.value(QStringLiteral("application_name")).isEmpty())
        options += QStringLiteral(" application_name='zv'");
    db.setConnectOptions(options);
    db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!db.open()) {
        const QString reason = engineText(db.lastError()).trimmed();
        drop();
        throw ServerLostError(QStringLiteral("Сервер базы данных %1 недоступен: %2").arg(server, reason));
    }
    try {
        execOn(db, QStringLiteral("SET client_min_messages TO warning"));
        if (mustBeZv) {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = "
                                       "current_schema() AND table_name IN ('evenjrn', 'users')")))
                throw failureOf(q);
            if (!q.next() || q.value(0).toInt() != 2)
                throw DbError(QStringLiteral("База данных %1 не является базой данных ZV (в ней нет журнала событий и "
                                             "пользователей). Новая база данных создаётся командой \"zvtool db init "
                                             "%2\".")
                                  .arg(server, loc.uri));
        }
    } catch (...) {
        drop();
        throw;
    }
    return db;
}

void Database::setDirectory(const QString &dir)
{
    close();
    lossSaid() = false;
    directoryOverride() = dir;
}

void Database::checkFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        throw DbError(QStringLiteral("Файл базы данных \"%1\" не найден").arg(native(path)));
    const FileCheck check = checkDatabaseFile(path);
    if (check.damaged)
        throw DbError(damagedText(path, check.detail));
}

QSqlDatabase Database::openFile(const QString &path, const QString &connectionName, bool mayCreate)
{
    if (!mayCreate) {
        if (!QFileInfo::exists(path))
            throw DbError(QStringLiteral("Файл базы данных \"%1\" не найден").arg(native(path)));
        // The tools write: they refuse a damaged file outright.
        const FileCheck check = checkDatabaseFile(path);
        if (check.damaged)
            throw DbError(damagedText(path, check.detail));
    }
    const bool created = !QFileInfo::exists(path);
    QSqlDatabase db = openConnection(path, connectionName, false);
    // A new database is the site's: readable and writable by its owner and
    // its group (the operators), by nobody else. The engine gives its -wal
    // and -shm the same mode.
    if (created)
        keepPrivate(path, true);
    return db;
}

QSqlDatabase Database::openReader(const QString &path, const QString &connectionName)
{
    if (!QFileInfo::exists(path))
        throw DbError(QStringLiteral("Файл базы данных \"%1\" не найден").arg(native(path)));
    return openConnection(path, connectionName, true);
}

sqlite3 *Database::nativeHandle(const QSqlDatabase &db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("The database driver is not SQLite"));
    sqlite3 *h = *static_cast<sqlite3 *const *>(v.data());
    if (!h)
        throw DbError(QStringLiteral("The database is not open"));
    return h;
}

bool Database::inTransaction(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return false;
    if (isServerConnection(db)) {
        PGconn *conn = serverHandle(db);
        if (!conn)
            return false;
        if (PQtransactionStatus(conn) == PQTRANS_ACTIVE) {
            // A forward-only query not read to its end keeps the connection
            // busy, in a transaction or not: a statement of the driver's
            // settles it (the driver keeps the rest of that query's rows),
            // then the server says.
            QSqlQuery settle(db);
            settle.exec(QStringLiteral("SELECT 1"));
        }
        return PQtransactionStatus(conn) != PQTRANS_IDLE;
    }
    return sqlite3_get_autocommit(nativeHandle(db)) == 0;
}

void Database::keepPrivate(const QString &path, bool groupWrites)
{
    // The process's umask, read without changing it (another thread may be
    // creating files meanwhile).
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                mask = mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    }
    const mode_t mode = (groupWrites ? 0660 : 0640) & ~mask;
    ::chmod(QFile::encodeName(path).constData(), mode);
}

QSqlDatabase Database::openConnection(const QString &path, const QString &connectionName, bool readOnly)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    // Another process's write is waited out for up to 15 s: on a loaded
    // machine a writer's commit (its sync to disk) can outlast a few seconds,
    // and a command or a recording refused with "database is locked" then is
    // worse than a pause.
    db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=15000")
                                  : QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
    if (!db.open()) {
        const QString msg = readOnly ? db.lastError().text() : openFailureText(path, db.lastError().text());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw DbError(msg);
    }
    try {
        registerDialect(db);
        // The write-ahead journal with a full sync on every commit: a
        // committed weighing survives a killed process or a power cut.
        // (A read-only connection leaves the file's journal mode alone.)
        if (!readOnly)
            execOn(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        execOn(db, QStringLiteral("PRAGMA synchronous=FULL"));
        // Room for the journal's indexes and recent days in memory (20 MB).
        execOn(db, QStringLiteral("PRAGMA cache_size=-20000"));
        // A file that is not a database fails here, not at the first table.
        execOn(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const DbError &e) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        if (readOnly)
            throw;
        throw DbError(openFailureText(path, e.message()));
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
    return db;
}

QSqlDatabase Database::connection()
{
    const QString name = QString::fromLatin1(MainConnection);
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        const bool lost = db.isOpen() && serverConnectionLost(db);
        if (db.isOpen() && !lost)
            return db;
        db = QSqlDatabase();
        if (lost) {
            // A server connection cut (the server restarted, the network
            // failed): the statement that met it has reported the failure;
            // this use connects anew.
            close();
        } else {
            QSqlDatabase::removeDatabase(name);
        }
    }
    static bool cleanupInstalled = false;
    if (!cleanupInstalled && QCoreApplication::instance()) {
        // Statements and the connection go before Qt's own clean-up.
        qAddPostRoutine(closeAtExit);
        cleanupInstalled = true;
    }
    const QString path = filePath();
    ++serialOfConnection();
    if (isServerLocation(path)) {
        QSqlDatabase db;
        try {
            db = openServer(path, name, true);
        } catch (const ServerLostError &e) {
            serverLost(e.message());
        }
        // Back after a loss: the next loss is said again.
        lossSaid() = false;
        try {
            // The server's triggers of the chain, and this session marked
            // as the program's: its changes get their links.
            ensureJournalChain(name);
        } catch (const DbError &e) {
            zv::Messages::warning(QStringLiteral("Цепочка журнала не ведётся до следующего подключения к серверу: ")
                                  + e.message());
        }
        JournalNotices::instance().listenOn(db);
        mainConnectionReadOnly() = false;
        return db;
    }
    if (!QFileInfo::exists(path))
        throw DbError(QStringLiteral("Файл базы данных \"%1\" не найден").arg(native(path)));
    const FileCheck check = checkDatabaseFile(path);
    if (check.damaged) {
        // Reading goes on (the journal can still be looked at and printed),
        // but nothing is written into a damaged file.
        const QString key = QFileInfo(path).absoluteFilePath();
        if (!reportedDamaged().contains(key)) {
            reportedDamaged().insert(key);
            zv::Messages::error(damagedText(path, check.detail)
                                + QStringLiteral(" До восстановления программа работает только для чтения: "
                                                 "взвешивания и изменения не записываются."));
        }
    }
    QSqlDatabase db = openConnection(path, name, check.damaged);
    mainConnectionReadOnly() = check.damaged;
    if (!check.damaged) {
        try {
            ensureListIndexes(name);
        } catch (const DbError &) {
            // Only speed depends on it (the file may be locked by a copy
            // just now): the lists are read without it, and the next opening
            // tries again.
        }
        try {
            ensureDocumentNumbering(name);
        } catch (const DbError &) {
            // The older rule numbers documents meanwhile; the next opening
            // tries again.
        }
        try {
            // Passwords of an older or imported database kept as typed are
            // hashed, and their text wiped from the file.
            PasswordHash::ensureHashed(name);
        } catch (const DbError &e) {
            zv::Messages::warning(QStringLiteral("Пароли базы данных хранятся открытым текстом до следующего "
                                                 "запуска: ")
                                  + e.message());
        }
        try {
            // The crossings of the platform and the camera frames: tables
            // added to databases made before them.
            ensurePassesTable(name);
            ensureFramesTable(name);
        } catch (const DbError &) {
            // A file that cannot be written now: the next opening tries again.
        }
        try {
            ensureJournalChain(name);
        } catch (const DbError &e) {
            // The journal is still recorded, but its changes go unlinked
            // until the next opening: the audit will name them.
            zv::Messages::warning(QStringLiteral("Цепочка журнала не ведётся до следующего запуска: ") + e.message());
        }
    }
    return db;
}

int Database::connectionSerial() { return serialOfConnection(); }

bool Database::isReadOnly() { return isOpen() && mainConnectionReadOnly(); }

bool Database::isOpen()
{
    const QString name = QString::fromLatin1(MainConnection);
    return QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen();
}

void Database::close()
{
    const auto open = openDatasets().values();
    for (Dataset *ds : open)
        ds->forceClose();
    openDatasets().clear();
    const QString name = QString::fromLatin1(MainConnection);
    if (QSqlDatabase::contains(name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

QSqlQuery Database::prepare(const QString &sql)
{
    QSqlDatabase db = connection();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(isServerConnection(db) ? serverSql(sql) : sql)) {
        checkServerConnection(true);
        throw DbError(q.lastError().text());
    }
    return q;
}

namespace {
int &serverChanges()
{
    static int n = 0;
    return n;
}
} // namespace

void Database::noteChange() { ++serverChanges(); }

int Database::changeCount()
{
    if (!isOpen())
        return 0;
    const QSqlDatabase db = connection();
    if (isServerConnection(db))
        return serverChanges();
    try {
        return sqlite3_total_changes(nativeHandle(db));
    } catch (const DbError &) {
        return 0;
    }
}

void Database::exec(QSqlQuery &query)
{
    const bool ok = query.exec();
    noteChange();
    if (!ok) {
        const QString text = query.lastError().text();
        checkServerConnection(true);
        throw DbError(text);
    }
}

void Database::exec(const QString &sql)
{
    QSqlDatabase db = connection();
    try {
        execOn(db, isServerConnection(db) ? serverSql(sql) : sql);
    } catch (const DbError &) {
        noteChange();
        checkServerConnection(true);
        throw;
    }
    noteChange();
}

namespace {
// The connection the transaction of the run began on (0: none).
int &transactionSerial()
{
    static int serial = 0;
    return serial;
}
} // namespace

namespace {

// The savepoints of the run's transaction on a server, the innermost last. A
// step that ended well is let go without a statement of its own while the
// server says the transaction is sound: the server lets every savepoint go at
// the commit (or drops it with a rollback), so the step's release costs no
// round trip. A step's savepoint is always let go after those opened within
// it, so the ones let go form the top of the list; when a few have gathered,
// one statement lets all of them go, which keeps a long transaction of many
// steps from piling them up on the server.
struct OpenSavepoint {
    QString name;
    bool done = false;
};

struct SavepointList {
    int transaction = 0; // the transaction they belong to
    QList<OpenSavepoint> list;
};

int &transactionNumber()
{
    static int number = 0;
    return number;
}

QList<OpenSavepoint> &openSavepoints()
{
    static SavepointList s;
    if (s.transaction != transactionNumber()) {
        s.transaction = transactionNumber();
        s.list.clear();
    }
    return s.list;
}

constexpr int SavepointsKeptAtMost = 16;

// Forgets `name` and the savepoints opened after it: the server has let them
// go or dropped them.
void forgetFrom(const QString &name)
{
    QList<OpenSavepoint> &open = openSavepoints();
    for (int i = int(open.size()) - 1; i >= 0; --i) {
        if (open[i].name == name) {
            open.resize(i);
            return;
        }
    }
}

} // namespace

Savepoint::Savepoint()
{
    static int serial = 0;
    try {
        // The transaction of the run (Database::beginTransaction), on the
        // connection it began on: known here without asking the server.
        if (transactionSerial() == 0 || transactionSerial() != serialOfConnection())
            return;
        QSqlDatabase db = Database::connection();
        const QString name = QStringLiteral("zv_step_%1").arg(++serial);
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SAVEPOINT ") + name)) {
            m_name = name;
            if (isServerConnection(db))
                openSavepoints().append({name, false});
        }
    } catch (const DbError &) {
        // No connection: the step fails on its own and says why.
    }
}

void Savepoint::release()
{
    if (m_name.isEmpty())
        return;
    QSqlDatabase db = Database::connection();
    QList<OpenSavepoint> &open = openSavepoints();
    if (isServerConnection(db) && !open.isEmpty() && open.last().name == m_name) {
        PGconn *conn = serverHandle(db);
        if (conn && PQtransactionStatus(conn) == PQTRANS_INTRANS) {
            open.last().done = true;
            m_name.clear();
            int first = int(open.size());
            while (first > 0 && open[first - 1].done)
                --first;
            if (int(open.size()) - first >= SavepointsKeptAtMost) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("RELEASE SAVEPOINT ") + open[first].name))
                    open.resize(first);
            }
            return;
        }
    }
    // A statement of the step that failed unseen (its error handled inside
    // the step) leaves a server's transaction spoilt: the release is then
    // refused, and the step is undone as a failed one.
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name)) {
        forgetFrom(m_name);
        m_name.clear();
    }
}

Savepoint::~Savepoint()
{
    if (m_name.isEmpty())
        return;
    try {
        QSqlQuery q(Database::connection());
        if (q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name))
            q.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
        forgetFrom(m_name);
    } catch (const DbError &) {
    }
}

void Database::beginTransaction()
{
    QSqlDatabase db = connection();
    beginWrite(db);
    transactionSerial() = serialOfConnection();
    ++transactionNumber();
}

void Database::beginWrite(QSqlDatabase &db)
{
    // The write lock is taken at once, waiting out another process's
    // transaction: a deferred transaction that reads first and writes later
    // fails at its first write when another process committed in between,
    // and the busy time is not waited out then.
    // A server locks rows, not the database: the statements of the
    // transaction take the locks they need (recording locks the vehicle).
    QSqlQuery q(db);
    const bool server = isServerConnection(db);
    if (q.exec(server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
        return;
    // Another process held the file's write lock all the busy time: said as
    // such, with the time waited, not as the engine's "database is locked".
    if (!server && (sqlite3_extended_errcode(nativeHandle(db)) & 0xff) == SQLITE_BUSY) {
        QSqlQuery timeout(db);
        const int ms =
            timeout.exec(QStringLiteral("PRAGMA busy_timeout")) && timeout.next() ? timeout.value(0).toInt() : 0;
        const QString waited = ms % 1000 == 0 ? QStringLiteral("%1 с").arg(ms / 1000) : QStringLiteral("%1 мс").arg(ms);
        throw DbError(QStringLiteral("база данных %1 занята другой программой: её запись не закончилась за %2, "
                                     "ничего не записано")
                          .arg(QDir::toNativeSeparators(db.databaseName()), waited));
    }
    throw failureOf(q);
}

void Database::commit()
{
    // The transaction lives on the connection it began on: a server
    // connection cut since then has lost it, and a new connection must not
    // be the one to commit (it would commit nothing and say so).
    const int began = std::exchange(transactionSerial(), 0);
    checkServerConnection();
    if (began != 0 && (began != serialOfConnection() || !isOpen()))
        throw DbError((isServer() ? QStringLiteral("Связь с сервером базы данных %1 прервалась во время записи; "
                                                   "запись не сохранена")
                                  : QStringLiteral("База данных %1 закрыта во время записи; запись не сохранена"))
                          .arg(displayName()));
    QSqlDatabase db = connection();
    if (!db.commit()) {
        const QString text =
            db.lastError().databaseText().isEmpty() ? db.lastError().text() : db.lastError().databaseText();
        db = QSqlDatabase();
        checkServerConnection(true);
        throw DbError(text);
    }
}

void Database::rollback()
{
    transactionSerial() = 0;
    if (isOpen() && serverConnectionLost(QSqlDatabase::database(QString::fromLatin1(MainConnection), false))) {
        close(); // the server has rolled it back itself
        return;
    }
    QSqlDatabase db = connection();
    db.rollback();
}

void Database::checkServerConnection(bool afterFailure)
{
    const QString name = QString::fromLatin1(MainConnection);
    if (!QSqlDatabase::contains(name))
        return;
    QString reason;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        // The server's driver counts a connection whose server went away as
        // closed; only one closed by the program has no handle left.
        if (isServerConnection(db) ? serverHandle(db) == nullptr : !db.isOpen())
            return;
        // After a failed statement the server is asked an empty one. A write
        // into a connection the server has closed fails before the client
        // library has read the server's end of it, and the connection may
        // still count as good: a server that does not answer is gone.
        bool unanswered = false;
        if (afterFailure && !serverConnectionLost(db)) {
            if (PGconn *conn = serverHandle(db)) {
                PGresult *r = PQexec(conn, "");
                unanswered =
                    !r
                    || (PQresultStatus(r) != PGRES_EMPTY_QUERY && PQresultErrorField(r, PG_DIAG_SQLSTATE) == nullptr);
                PQclear(r);
            }
        }
        if (!unanswered && !serverConnectionLost(db))
            return;
        PGconn *conn = serverHandle(db);
        reason = conn ? QString::fromLocal8Bit(PQerrorMessage(conn)).simplified() : QString();
    }
    const QString server = displayName();
    close();
    serverLost(QStringLiteral("Связь с сервером базы данных %1 потеряна%2")
                   .arg(server, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
}

void Database::serverLost(const QString &message)
{
    if (!lossSaid()) {
        lossSaid() = true;
        zv::Messages::error(message
                            + QStringLiteral(". Взвешивания и изменения не записываются, пока связь не "
                                             "восстановится; программа подключится снова сама."));
    }
    throw ServerLostError(message);
}

namespace {

// Advisory lock keys of the program: (class, vehicle).
constexpr int VehicleLockClass = 0x5a56; // "ZV"

bool serverMain()
{
    return Database::isOpen() && isServerConnection(QSqlDatabase::database(QString::fromLatin1(MainConnection), false));
}

} // namespace

void Database::lockVehicle(int transpId, int seconds)
{
    if (transpId == 0)
        return;
    QSqlDatabase db = connection();
    if (!isServerConnection(db))
        return;
    // One round trip a try: the numbers are the program's own, written into
    // the statement (a statement prepared for one use costs three).
    const QString tryLock = QStringLiteral("SELECT pg_try_advisory_lock(%1, %2)").arg(VehicleLockClass).arg(transpId);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QElapsedTimer waited;
    waited.start();
    for (int pause = 5;; pause = std::min(pause * 2, 200)) {
        if (!q.exec(tryLock) || !q.next())
            throw failureOf(q);
        if (q.value(0).toBool())
            return;
        q.finish();
        if (waited.elapsed() > qint64(seconds) * 1000)
            throw DbError(
                QStringLiteral("ТС взвешивается на другом рабочем месте; его взвешивание не закончено за %1 с")
                    .arg(seconds));
        QThread::msleep(pause);
    }
}

void Database::unlockVehicle(int transpId)
{
    if (transpId == 0 || !serverMain())
        return;
    QSqlQuery q(connection());
    q.exec(QStringLiteral("SELECT pg_advisory_unlock(%1, %2)").arg(VehicleLockClass).arg(transpId));
}

void Database::registerOpen(Dataset *ds) { openDatasets().insert(ds); }

void Database::unregisterOpen(Dataset *ds) { openDatasets().remove(ds); }

} // namespace zv::store
