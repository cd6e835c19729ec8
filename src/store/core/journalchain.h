#pragma once
// The hash chain of the journal. Every change the program makes to a
// recorded event (EVENJRN), a cargo document (DOCUMENT) or the record of a
// deleted event (JRNDELETED) appends a link to the table JRNCHAIN: the row's
// key, what was done (I insert, U update, D delete, B the row as it stood
// when the chain began), the SHA-256 of the row's values in a canonical
// form, the time, and the link's own SHA-256 over all that and the link
// before it. A change made through the program thus extends the chain; a
// change made behind its back (the sqlite3 shell, another program) leaves a
// row whose values no longer match its last link, a row without a link, or
// a link without its row, and the audit names them.
//
// The links are written by temporary triggers of the program's own
// connection, in the same statement as the change: a change and its link
// are committed together or not at all, and no other connection to the file
// writes links.
//
// On a database server the same links are written by the server's
// triggers, in the transaction of the change, for the sessions the program
// opened (the session setting zv.chain), one after another across the
// workstations (an advisory lock held to the end of the transaction); the
// canonical form and the link are the file's, byte for byte.
//
// Canonical form of a row: the table's name, then each column of the
// catalogue in its order as a type letter (n null, i integer, r real, t
// text, b blob) followed for texts and blobs by the length and the bytes
// (UTF-8 for texts), for numbers by their shortest exact decimal text; each
// part ends with a zero byte.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace zv::store {

inline constexpr const char *ChainTableName = "JRNCHAIN";

struct ChainedTable {
    QString table;
    QString key;         // the identifier column, never reused
    QStringList columns; // the catalogue's columns, in order
};
// EVENJRN, DOCUMENT, JRNDELETED, and the evidence kept with the events:
// PASSES (the crossings of the platform) and CAMFRAMES (the camera frames).
const QVector<ChainedTable> &chainedTables();

// Registers the SQL functions zv_rowhash(table, values...) and
// zv_chainlink(previous link, seq, table, key, op, row hash, time) on an
// SQLite handle (a sqlite3 *).
void registerChainFunctions(void *sqliteHandle);

// The link over its parts (what zv_chainlink computes).
QByteArray chainLink(const QByteArray &previous, qint64 seq, const QString &table, qint64 key, const QString &op,
                     const QByteArray &rowHash, const QString &time);

// Creates JRNCHAIN when the database has none yet, linking every row there
// is as the chain's beginning (a file that cannot be written now is left
// for the next opening), and puts the triggers that write the links on the
// connection. On a database server the triggers are the server's own, made
// or brought up to date here, and the connection is marked as the program's
// (the session setting zv.chain): only such sessions get links. Throws
// DbError when the chain is there but its triggers cannot be put.
void ensureJournalChain(const QString &connectionName);

// Makes the empty tables of the chain and of the backups' checkpoints where
// missing (a copy of a database brings its chain along into them).
void createChainTables(const QString &connectionName);

// The newest link: its number and value (0 and empty for an empty chain).
struct ChainHead {
    qint64 seq = 0;
    QByteArray link;
};
ChainHead chainHead(const QString &connectionName);

struct AuditFinding {
    enum class Kind {
        BrokenLink, // a link of the chain itself was changed, removed or put in
        Changed,    // the row's values no longer match its last link
        Missing,    // a linked row is gone without a deletion through the program
        Added,      // a row without a link: put in outside the program
        Checkpoint, // the chain no longer holds the link a backup noted
    };
    Kind kind = Kind::Changed;
    QString table;
    qint64 key = 0; // the row's identifier (for BrokenLink: none)
    qint64 seq = 0; // the link concerned
    QString text() const;
};

struct AuditReport {
    bool hasChain = false; // the database keeps a chain at all
    qint64 links = 0;
    qint64 rows = 0;
    QString begun;                // time of the chain's first link
    ChainHead head;               // the newest link read
    QList<AuditFinding> findings; // broken links first, then by link number
    bool clean() const { return hasChain && findings.isEmpty(); }
    // One line for the operator: clean, or how many of each and the first.
    QString summary() const;
};

// Notes the head of the chain a backup holds (JRNCHKPT of the connection's
// database): a later rewrite of the chain up to there no longer matches it.
void noteChainCheckpoint(const QString &connectionName, const QString &backupFile, const ChainHead &head,
                         const QString &result);

// Walks the chain and the chained tables of the connection, and compares
// the checkpoints of the backups with the chain. Throws DbError
// when they cannot be read.
AuditReport auditJournal(const QString &connectionName);
// The same for a database file (a backup), opened read-only.
AuditReport auditJournalFile(const QString &path);

} // namespace zv::store
