#pragma once
// The result grid of the journal browser: the sixteen columns over the
// journal query (whole or filtered), read in pages as the grid scrolls.
#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

#include "reports/core/conditionbuilder.h"
#include "reports/core/journalquery.h"

namespace zv::reports {

class JournalRows;

// The result grid: the sixteen columns of the browser over the journal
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
    // The names of every kind of event (EVENTYPES), so that the grid's
    // "Событие" column is wide enough for each whole: a loaded and an empty
    // weighing differ only at the end of their names. DbError.
    static QStringList eventNames();

    explicit JournalResultModel(QObject *parent = nullptr);
    ~JournalResultModel() override;

    // Runs the query with the condition (or the whole journal); DbError
    // leaves the model empty and closed.
    void open(const std::optional<Condition> &condition);
    void close();
    bool isOpen() const { return m_open; }
    const std::optional<Condition> &condition() const { return m_condition; }
    // Count and net sum of the rows, when the opening found them with the
    // rows (on a server); otherwise JournalQuery::totals tells them.
    const std::optional<JournalTotals> &totals() const { return m_totals; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Rows read so far (the grid's first screen reads one page; on a
    // server one page is one statement).
    int rowsRead() const { return int(m_rows.size()); }
    static constexpr int PageRows = 200;

private:
    std::unique_ptr<JournalRows> m_query;
    QVector<int> m_fieldIndex; // position of each column in the query's result
    QVector<int> m_dateColumns;
    QVector<QStringList> m_rows;
    std::optional<Condition> m_condition;
    std::optional<JournalTotals> m_totals;
    bool m_open = false;
    bool m_atEnd = true;
};

} // namespace zv::reports
