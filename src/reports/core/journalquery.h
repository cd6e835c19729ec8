#pragma once
// The journal as the browser and the report see it: the shared journal query
// (BVQRepEJ) with or without a filter condition, run on a connection of its
// own that cannot write (a second wall behind the bound values of the
// condition). Rows are read as a cursor moves, never all at once; the count
// and the net sum of a filter are computed by the engine.
#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVector>

#include <optional>

#include "reports/core/conditionbuilder.h"

namespace zv::reports {

// The read-only connection to the database behind the alias (opened on
// first use and again when the alias points elsewhere). DbError when the
// database cannot be opened.
QSqlDatabase readOnlyConnection();
// Closes it (tests switching databases, the end of the program).
void closeReadOnlyConnection();

// Count and net sum of the journal rows a condition selects.
struct JournalTotals {
    qint64 count = 0;
    double netSum = 0; // sum of RESFIELD_1 over rows where it holds a weight
    QDate first, last; // the dates of the first and the last row (invalid without rows)
};

// A net sum as the window and the report show it: up to 15 significant
// digits, no trailing zeros.
QString formatWeightSum(double sum);

class JournalQuery {
public:
    // The text of the shared journal query without a condition.
    static QString baseText();
    // The text with the condition appended (" where " + condition).
    static QString text(const std::optional<Condition> &condition);

    // Opens a forward-only cursor over the rows (query order). DbError.
    // On a server it must be read to its end before anything else runs on
    // the connection (the rest would be lost): readers that wait between
    // rows take JournalRows.
    static QSqlQuery open(const std::optional<Condition> &condition);
    // Count and net sum, computed by the engine with only the joins the
    // condition needs. DbError.
    static JournalTotals totals(const std::optional<Condition> &condition);
};

// The rows of the journal query, read forward as they are asked for.
//
// On a database file the engine steps through the query itself (the order
// is the one the engine steps in).
//
// On a server the client library either takes a whole result at once or
// holds the connection until the result is read to its end (any other
// statement on the connection meanwhile throws the rest away). So the rows
// come in pages in the order of arrival (_rowid_): the opening asks the
// server for the key that begins each page and for the last key, then each
// page is one statement read whole. Nothing stays pending on the connection
// between pages, so the count, a report or another reader may run meanwhile.
// The pass that finds the page keys counts and sums the rows too.
// The rows are those the condition selected at the opening and that still
// exist and match when their page is read: one deleted meanwhile is left
// out, one added meanwhile shows at the next opening. When the alias is
// pointed at another database meanwhile, the rows end where they are.
class JournalRows {
public:
    // Runs the query (the server: the page keys and the first page). DbError.
    JournalRows(const std::optional<Condition> &condition, int pageRows);

    // The columns of the query.
    const QSqlRecord &record() const { return m_record; }
    // Moves to the next row; false after the last one. DbError when a page
    // cannot be read.
    bool next();
    QVariant value(int i) const { return m_query.value(i); }
    // Lets go of the statement; next() is false from here on.
    void finish();
    // Count and net sum of the rows selected at the opening, when the
    // opening found them (on a server); as JournalQuery::totals gives.
    const std::optional<JournalTotals> &totals() const { return m_totals; }

private:
    void readPage(qint64 firstKey, qint64 lastKey);

    std::optional<Condition> m_condition;
    QString m_location; // the database the pages are keys of
    QSqlQuery m_query;
    QSqlRecord m_record;
    bool m_paged = false;
    QVector<qint64> m_pageStarts; // key of the first row of each page
    qint64 m_lastKey = 0;
    std::optional<JournalTotals> m_totals;
    int m_nextPage = 0;
    bool m_done = false;
};

} // namespace zv::reports
