#pragma once
// The connection to the database behind the alias `zv`: the file zv.db in the
// directory that aliases.ini (beside the program, section [zv], key PATH)
// names, or the directory "db" beside the program when the file or the key is
// missing. The program never creates the database: when zv.db is missing,
// every open fails with a DbError naming the file.
//
// PATH (and every --db of the tools) may instead name a database server by a
// URI "postgresql://..." (store/core/location.h): the same tables, queries and
// windows on a server that several workstations share.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

struct sqlite3;

namespace zv::store {

class Dataset;

class Database {
public:
    static constexpr const char *FileName = "zv.db";

    // Directory behind the alias, resolved now (override, aliases.ini, default).
    // For a server the URI as it stands.
    static QString directory();
    static QString filePath(); // directory() + "/zv.db"; the URI for a server
    // The alias names a database server, not a directory.
    static bool isServer();
    // "host:port/database" of the server, or the file's path: for messages.
    static QString displayName();
    // Gives a database file or a backup the site's privacy: owner and group
    // (writing only with groupWrites), nobody else; never more than the umask
    // allows. Changes the mode by name only (no descriptor is opened).
    static void keepPrivate(const QString &path, bool groupWrites);
    // The engine's own handle of an open connection (for the program's
    // collations and functions); DbError when the driver is not SQLite.
    static sqlite3 *nativeHandle(const QSqlDatabase &db);
    // A transaction is open on the connection (on either engine).
    static bool inTransaction(const QSqlDatabase &db);

    // Tests and tools point the alias at another directory or server URI;
    // empty clears the override. Closes every open dataset and the
    // connection first.
    static void setDirectory(const QString &dir);

    // The open connection of this run; opens it on first use. Throws DbError
    // when the file is missing, is not a ZV database (an empty file, another
    // program's file: it is left untouched) or the engine refuses it. A ZV
    // database that fails the engine's quick integrity check is opened
    // read-only, and the damage is reported once per run through
    // zv::Messages: nothing is written into a damaged file.
    static QSqlDatabase connection();
    static bool isOpen();
    // Changes whenever the connection of the run is opened anew: statements
    // prepared on an earlier one must not be run.
    static int connectionSerial();
    // The connection is open read-only because the file is damaged.
    static bool isReadOnly();
    // Closes every open dataset and the connection (the next use reopens).
    static void close();

    // Runs one statement without result outside any dataset (tools, tests).
    static void exec(const QString &sql);
    // A forward-only statement prepared on the connection of the run, and
    // its execution; both throw DbError with the engine's message.
    static QSqlQuery prepare(const QString &sql);
    static void exec(QSqlQuery &query);
    // Grows whenever a statement run on the connection of the run may have
    // changed rows (a table component's rows held then are read again): the
    // engine's own count on the file; on a server, which keeps no such count
    // for a client, the statements run through exec() and the datasets.
    static int changeCount();
    static void noteChange();

    // The run's transactions (the recording, the tools' imports). Nested
    // calls are not supported. On the file a transaction holds the write
    // lock from its start (BEGIN IMMEDIATE, waiting out the busy time of
    // another process), so what it reads no other process changes before it
    // commits, and it never fails halfway because another process wrote
    // between its reads and its first write. A file still busy after the
    // busy time is said as such (DbError "… занята другой программой …").
    // On a server a plain BEGIN: rows are locked as they are written, and
    // the recording holds its vehicle (lockVehicle) around its transaction.
    static void beginTransaction();
    // The same on another connection (the tools that build a database).
    static void beginWrite(QSqlDatabase &db);
    static void commit();
    static void rollback();
    // A server connection that a statement found cut is closed (every
    // dataset with it) and DbError names the server and the reason; the
    // next use connects anew. Nothing for a live or embedded connection.
    // afterFailure: a statement just failed; the connection is then also
    // probed (a cut is not always known to the client library until it
    // sends again).
    static void checkServerConnection(bool afterFailure = false);
    // Says the loss of the server once (an error box through zv::Messages
    // with `message`, which names the server and the reason) until the server
    // is reached again, and throws ServerLostError.
    [[noreturn]] static void serverLost(const QString &message);

    // One recording of a vehicle at a time across every workstation of a
    // server: the search for the counterpart, the new event and the pair are
    // made while the lock is held, so that weighings of one vehicle at two
    // scales pair as they would one after the other. Held by the connection
    // (a killed program lets it go); waits for another workstation's
    // recording of the vehicle up to `seconds`, then throws DbError. Nothing
    // on the embedded engine, whose transactions take the whole file.
    static void lockVehicle(int transpId, int seconds = 30);
    static void unlockVehicle(int transpId);

    // Checks an existing file as the workstation does before it writes:
    // throws DbError when it is missing, not a ZV database or damaged. Only
    // reads the file.
    static void checkFile(const QString &path);

    // Opens (and if needed creates) a stand-alone connection to the file at
    // path with the store's settings: durable journal, the date, weight and
    // case-folding functions of the dialect. Used by the tools that build a
    // database; the caller removes it with QSqlDatabase::removeDatabase.
    // An existing file is checked first like the connection of the run; the
    // tools refuse a damaged one (DbError) instead of opening it read-only.
    static QSqlDatabase openFile(const QString &path, const QString &connectionName, bool mayCreate);
    // Another connection of the run to the run's own database file, opened
    // read-only by the engine: the file was checked when the run's
    // connection opened it, and is not read whole again here (the journal
    // browser's connection, opened on its first use).
    static QSqlDatabase openReader(const QString &path, const QString &connectionName);
    // A stand-alone connection to the database server the URI names. With
    // mustBeZv, a database without the journal and the users is refused.
    static QSqlDatabase openServer(const QString &uri, const QString &connectionName, bool mustBeZv);

    // --- bookkeeping of the datasets (called by Dataset) ---
    static void registerOpen(Dataset *ds);
    static void unregisterOpen(Dataset *ds);

private:
    static QSqlDatabase openConnection(const QString &path, const QString &connectionName, bool readOnly);
};

// A step of the open transaction of the run whose failure must not undo the
// rest (the vehicle's empty weight, the link of a crossing): the step's own
// changes are undone and the transaction goes on. A server spoils the whole
// transaction at a failed statement, so the step runs under a savepoint;
// release() keeps it, leaving the scope without release() rolls back to it.
// Nothing is done outside the run's transaction (Database::beginTransaction).
class Savepoint {
public:
    Savepoint();
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;
    void release();

private:
    QString m_name;
};

} // namespace zv::store
