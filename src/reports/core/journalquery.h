#pragma once
// The journal as the browser and the report see it: the shared journal query
// (BVQRepEJ) with or without a filter condition, run on a connection of its
// own that cannot write (a second wall behind the bound values of the
// condition). Rows are read as a cursor moves, never all at once; the count
// and the net sum of a filter are computed by the engine.
#include <QSqlDatabase>
#include <QSqlQuery>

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
    static QSqlQuery open(const std::optional<Condition> &condition);
    // Count and net sum, computed by the engine with only the joins the
    // condition needs. DbError.
    static JournalTotals totals(const std::optional<Condition> &condition);
};

} // namespace zv::reports
