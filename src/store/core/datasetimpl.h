#pragma once
// The state behind a dataset and the helpers its parts share (the cursor and
// changes in dataset.cpp, the update of a query's rows in datasetrefresh.cpp).
// Private to the store.
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <map>
#include <memory>

#include "store/core/database.h"
#include "store/core/dataset.h"
#include "store/core/serverdialect.h"
#include "store/core/sqltext.h"

namespace zv::store {

namespace datasetdetail {

// The engine's own message of an error.
QString engineText(const QSqlError &e);
// The error to throw for a failed statement: ServerLostError (said once)
// when the server connection is found cut, else DbError with the engine's text.
DbError engineError(const QSqlError &e);
[[noreturn]] void fail(const QSqlQuery &q);
// `count` values of the current row of a result from column `from`.
QVector<QVariant> readRow(const QSqlQuery &q, int from, int count);
// A row of a query result, only the columns the dataset holds (all of
// them when `columns` is empty).
QVector<QVariant> readResultRow(const QSqlQuery &q, const QVector<int> &columns, int count);

} // namespace datasetdetail

struct Param {
    QString name; // upper case
    ParamType type = ParamType::Text;
    QVariant value; // null: NULL
};

struct Dataset::Impl {
    bool server = false; // the connection is to a database server
    // Columns of a query result held by the dataset, by their place in the
    // result; empty when every column is held (a server's hidden _rowid_
    // columns are left out).
    QVector<int> resultColumns;
    QString ident(const QString &name) const { return sqltext::quoteIdentifier(server ? serverName(name) : name); }
    QVector<Param> params;
    QHash<QString, int> nameIndex; // upper-case name → column

    // query
    QSqlQuery *q = nullptr; // the running result, one of the statements below
    bool exhausted = true;
    QVector<QVector<QVariant>> rows;
    int cur = -1;
    int countCache = -1;

    // table
    struct Row {
        qint64 rowid = 0;
        QVector<QVariant> values;
    };
    QVector<Row> page;
    int pageIdx = -1;
    int pageGeneration = -1;
    QString quotedTable;
    // Prepared statements of the cursor, by their text, and the connection
    // they were prepared on.
    std::map<QString, std::unique_ptr<QSqlQuery>> statements;
    int statementsSerial = -1;
    QVector<Row> snapshot;
    int snapshotGeneration = -1;

    // the text and values the running result was opened with, and what
    // refreshRows needs to place a row again
    QString openedSql;
    QVector<QVariant> openedValues;
    QString keyField;
    QStringList orderFields;
    QString keyTable;
    QString keyIndex;
    qint64 rowsRead = 0;

    // edit / insert buffer
    QVector<QVariant> buffer;
    QVector<bool> modified;

    // The text as the engine takes it: rewritten, its markers turned into
    // '?' and their values (NULL for a marker without one) added to `values`.
    QString bind(const QString &text, QVector<QVariant> &values);

    Param *findParam(const QString &name)
    {
        const QString n = name.startsWith(QLatin1Char(':')) ? name.mid(1).toUpper() : name.toUpper();
        for (Param &p : params)
            if (p.name == n)
                return &p;
        return nullptr;
    }

    bool hasRow() const { return pageIdx >= 0 && pageIdx < page.size(); }
    const Row &row() const { return page[pageIdx]; }

    void releaseQuery()
    {
        if (q)
            q->finish();
        q = nullptr;
    }
    void clearStatements()
    {
        q = nullptr;
        statements.clear();
    }
    // A prepared statement for the text, kept for the next use of the same
    // text (re-running a query, the cursor's own statements).
    QSqlQuery *statement(const QString &sql)
    {
        // A statement of a server connection that was cut must not run again.
        if (server)
            Database::checkServerConnection();
        // Statements kept from a connection since closed belong to it.
        if (statementsSerial != Database::connectionSerial()) {
            clearStatements();
            statementsSerial = Database::connectionSerial();
        }
        auto &slot = statements[sql];
        if (!slot) {
            if (statements.size() > 48) {
                // Free queries take many texts: start afresh now and then.
                std::erase_if(statements,
                              [this, &sql](const auto &e) { return e.first != sql && e.second.get() != q; });
            }
            auto st = std::make_unique<QSqlQuery>(Database::connection());
            // A server's answer is taken whole: read row by row, the last
            // row leaves the connection busy until the next statement, and
            // the server would be asked what a settled connection tells.
            st->setForwardOnly(!server);
            if (!st->prepare(server ? serverSql(sql) : sql)) {
                const QSqlError e = st->lastError();
                statements.erase(sql);
                throw datasetdetail::engineError(e);
            }
            slot = std::move(st);
        }
        return slot.get();
    }
};

} // namespace zv::store
