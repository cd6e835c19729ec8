#pragma once
// The journal as the browser and the report see it: the shared journal query
// (BVQRepEJ) with or without a filter condition, run on a connection of its
// own that cannot write (a second wall behind the bound values of the
// condition). Rows are read as a cursor moves, never all at once; the count
// and the net sum of a filter are computed by the engine.
#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVector>

#include <memory>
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

// The result grid: the fifteen columns of the browser over the journal
// query, read in pages as the grid scrolls.
class JournalResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        const char *field;
        const char *title;
        bool rightAligned;
    };
    // NameEven "Событие" ... Name_Post "Поставщик", in the grid's order.
    static const QVector<Column> &columns();

    explicit JournalResultModel(QObject *parent = nullptr);

    // Runs the query with the condition (or the whole journal); DbError
    // leaves the model empty and closed.
    void open(const std::optional<Condition> &condition);
    void close();
    bool isOpen() const { return m_open; }
    const std::optional<Condition> &condition() const { return m_condition; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Rows read so far (the grid's first screen reads one page).
    int rowsRead() const { return int(m_rows.size()); }
    static constexpr int PageRows = 200;

private:
    std::unique_ptr<QSqlQuery> m_query;
    QVector<int> m_fieldIndex; // position of each column in the query's result
    QVector<int> m_dateColumns;
    QVector<QStringList> m_rows;
    std::optional<Condition> m_condition;
    bool m_open = false;
    bool m_atEnd = true;
};

} // namespace zv::reports
