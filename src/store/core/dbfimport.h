#pragma once
// Import of an installation's dBase tables (dBase III, IV and level 7 headers,
// .dbt memo and picture files) into a new database.
//
// All or nothing on disk: the rows go into a temporary file beside the
// target (zv.db.importing), which becomes zv.db only after the last commit,
// the durable settings and an integrity check. An interrupted import leaves
// no zv.db; the next run replaces the temporary file. Tables and memo files
// are read in blocks, never whole, so memory stays flat however large the
// journal and its snapshots are.
//
// What stops an import and what does not:
// - a fault of a file (missing, ambiguous, truncated, unknown format, wrong
//   record length, missing memo file) and a damaged identifier (the first
//   column by which the program finds a row) stop it: nothing is written;
// - a value that cannot be converted (a bad date, an unparsable number, a
//   memo block outside the memo file, a memo running past its end or larger
//   than the sanity limit) is imported as an empty value and reported with
//   table, record and field.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace zv::store {

// One value that could not be converted.
struct ImportFinding {
    QString table;        // EVENJRN
    QString file;         // path of the .dbf file
    quint32 record = 0;   // record number in the file, from 1
    QString field;        // field name in the file
    QString problem;      // what is wrong, with the raw value
    bool fatal = false;   // a damaged identifier: the import is refused
    QString text() const; // "EVENJRN, запись 17, поле DATE_EVEN: неверная дата ..."
};

// What one table gave.
struct TableReport {
    QString table;        // catalogue name
    QString file;         // path of the .dbf file (empty when not found)
    QString codePage;     // code page taken from the language driver
    quint32 records = 0;  // records in the file
    quint32 deleted = 0;  // records skipped as deleted
    quint32 rows = 0;     // rows written (in a check: rows that would be written)
    quint64 memos = 0;    // memo values read
    quint32 findings = 0; // values imported empty (and damaged identifiers)
    QString fault;        // a check only: the fault that would refuse the import
};

struct ImportProgress {
    enum Stage { Rows, Indexes, Check };
    Stage stage = Rows;
    QString table;      // Rows: the table being read
    int tableIndex = 0; // from 0
    int tableCount = 0;
    quint32 done = 0;  // records read of this table
    quint32 total = 0; // records in this table's file
};

struct ImportOptions {
    // A memo value larger than this is reported and imported empty.
    qint64 maxMemoBytes = qint64(32) * 1024 * 1024;
    // Called every few thousand records, at the end of each table and at the
    // start of the later stages.
    std::function<void(const ImportProgress &)> progress;
    // Called for each value that could not be converted, as it is found.
    std::function<void(const ImportFinding &)> finding;
};

struct ImportResult {
    QList<QPair<QString, int>> counts; // table name, rows imported, in catalogue order
    QVector<TableReport> tables;       // in catalogue order
    QVector<ImportFinding> findings;   // the first ones (at most MaxKeptFindings)
    quint64 findingCount = 0;          // all of them
    qint64 elapsedMs = 0;
    bool refused = false; // a check: the import would be refused
    QStringList notes;    // things done besides the import (files removed)
    static constexpr int MaxKeptFindings = 10000;
};

// Name of the temporary database file in the target directory.
inline constexpr const char *ImportTempFileName = "zv.db.importing";

// Reads the .dbf files of dbfDir and writes targetDir/zv.db. Throws DbError
// with a message naming the file (and record and field) of a fault that stops
// the import; the target then holds no zv.db, and a target directory the
// import created is removed again. Refuses when zv.db exists.
ImportResult importDbfDirectory(const QString &dbfDir, const QString &targetDir, const ImportOptions &options = {});

// The dry run: reads every table and memo value as the import would and
// reports what it finds, writing nothing. A fault of a file is kept in its
// table's report (and sets refused) instead of being thrown; only a missing
// dbfDir throws.
ImportResult checkDbfDirectory(const QString &dbfDir, const ImportOptions &options = {});

} // namespace zv::store
