#pragma once
// Datasets: the table components (record-by-record access to one table) and
// the query components (an SQL text with typed named parameters) of the data
// module. They behave like the data-aware components the windows were
// written against: open/close, a cursor with first/next/last/prior and
// eof/bof, locate, insert/append/edit/post/cancel/remove, fields by name (any
// letter case) or by position.
//
// Every engine failure throws DbError with the engine's message; a value that
// cannot be converted throws ConvertError.
//
// A table component never reads a whole table to find one row: it keeps the
// current row and a small page of the rows after it, and locate, edit, post
// and remove run indexed statements on the row. A query reads its result
// lazily as the cursor advances.
#include <QDate>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

#include "store/core/dberror.h"
#include "store/core/field.h"

namespace zv::store {

class Dataset;

// Text of a query as a list of lines, joined with line breaks when issued.
class SqlLines {
public:
    void clear() { m_lines.clear(); }
    void add(const QString &line) { m_lines.append(line); }
    void setText(const QString &text) { m_lines = text.split(QLatin1Char('\n')); }
    const QStringList &lines() const { return m_lines; }
    QString text() const { return m_lines.join(QLatin1Char('\n')); }
    int count() const { return int(m_lines.size()); }
    bool isEmpty() const { return m_lines.isEmpty(); }

private:
    QStringList m_lines;
};

enum class ParamType { Integer, Float, Text, Date };

enum class LocateMode {
    Exact,                // equal value (texts compared as stored)
    CaseInsensitivePrefix // the field's text begins with the value, letter case ignored
};

class Dataset : public QObject {
    Q_OBJECT
public:
    enum class Kind { Table, Query };
    enum class State { Inactive, Browse, Edit, Insert };

    // Table component: Dataset(Kind::Table, "BVTEvenJrn", "EVENJRN", "Журнал событий").
    // Query component: Dataset(Kind::Query, "BVQRef"); text and parameters follow.
    Dataset(Kind kind, const QString &objectName, const QString &tableName = QString(),
            const QString &displayName = QString());
    ~Dataset() override;

    Kind kind() const { return m_kind; }
    QString tableName() const { return m_tableName; }
    // Name used by the error boxes ("Журнал событий" ...); may be empty.
    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &name) { m_displayName = name; }

    // --- query text and parameters ---
    SqlLines &sql() { return m_sql; }
    const SqlLines &sql() const { return m_sql; }
    // Declares a parameter's type; a declared parameter without a value is NULL.
    void declareParam(const QString &name, ParamType type);
    // Gives a parameter its value (name without ':' in any letter case); the
    // value is converted to the declared type. A null QVariant or an invalid
    // date makes it NULL.
    void setParam(const QString &name, const QVariant &value);
    void setParam(const QString &name, const QDate &value) { setParam(name, QVariant(value)); }
    void setParam(const QString &name, int value) { setParam(name, QVariant(value)); }
    void setParam(const QString &name, qint64 value) { setParam(name, QVariant(value)); }
    void setParam(const QString &name, const QString &value) { setParam(name, QVariant(value)); }
    void setParam(const QString &name, const char *value) { setParam(name, QVariant(QString::fromUtf8(value))); }
    QVariant param(const QString &name) const;
    void clearParamValues(); // every parameter back to NULL, types kept

    // --- open / close ---
    void open();  // DbError when the table or the text is refused; cursor on the first row
    void close(); // cancels a pending edit or insert
    bool active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    // Runs the query text as a statement without result (DELETE FROM ...).
    // Returns the number of rows changed.
    int execSql();

    // --- cursor ---
    void first();
    void next();  // at the last row: eof() becomes true, the cursor stays
    void prior(); // at the first row: bof() becomes true, the cursor stays
    void last();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const;
    int recordCount();
    // Position of the cursor, 0-based; for queries also settable (grids).
    int recNo() const;
    void setRecNo(int row);

    // Moves to the first row (in the dataset's order) whose field matches the
    // value; on failure returns false and the cursor stays.
    bool locate(const QString &fieldName, const QVariant &value, LocateMode mode = LocateMode::Exact);

    // --- changes (table components only) ---
    void insert(); // new empty row (texts empty, numbers NULL); post() stores it
    void append(); // same as insert(): rows are kept in the order of arrival
    void edit();
    void post(); // stores the row; on failure the change is dropped and DbError thrown
    void cancel();
    void remove();  // deletes the current row; the cursor goes to the next (or prior) row
    void refresh(); // re-reads the current row (or the result of a query)

    // --- updating a query's rows in place (the grids of a busy day) ---
    // Declares the column that identifies a row of the result and the columns
    // of its ORDER BY, in order (ascending). Without it refreshRows re-reads
    // the whole result. keyTable and keyIndex name the table reference of the
    // text ("EVENJRN EJ") and the index of the key column to read the rows by:
    // without them the engine may prefer the index of the query's own
    // condition and walk all its rows to find a few.
    void setRowKey(const QString &keyField, const QStringList &orderFields, const QString &keyTable = QString(),
                   const QString &keyIndex = QString());
    // Brings the rows with these keys up to date without re-reading the rest:
    // each is read again by the query's own text and parameters, and is
    // replaced, put at its place in the order, or dropped when the query no
    // longer returns it. A query that cannot be updated so (closed, not read
    // to its end, without a row key, or with parameters set differently since
    // it was opened) is closed and opened again. The cursor stays on its row.
    // Returns true when the rows were updated in place.
    bool refreshRows(const QVariantList &keys);
    // Keys of the rows read so far whose field holds the value; empty without a row key.
    QVariantList rowKeysWhere(const QString &fieldName, const QVariant &value) const;
    // Rows read from the engine by this dataset so far (for tests of what a refresh costs).
    qint64 rowsRead() const;

    // --- fields ---
    int fieldCount() const;
    QStringList fieldNames() const;
    QString firstColumnName() const;
    int fieldIndex(const QString &name) const; // -1 when missing; any letter case
    Field fieldByName(const QString &name);    // DbError "Field 'X' not found" when missing
    Field field(int index);                    // 0-based position; DbError when out of range
    // Row of the current position as values (the grid model reads it).
    QVector<QVariant> currentValues() const;

    // Picture fields: a bitmap stored as BMP bytes.
    QImage picture(const QString &fieldName);
    void setPicture(const QString &fieldName, const QImage &image);

    // --- internal, used by Field and the grid model ---
    struct Column {
        QString name;
        FieldType type = FieldType::Unknown;
        int size = 0;
        int decimals = 0;
    };
    const QVector<Column> &columns() const { return m_columns; }
    QVariant rawValue(int index) const;
    void setRawValue(int index, const QVariant &v);
    // All rows of an open query (reads the rest of the result); for the grids.
    int fetchAllRows();
    QVariant rowValue(int row, int column);

signals:
    void opened();
    void closed();
    void rowsChanged(); // rows added, removed or changed
    // Single rows of a query changed in place by refreshRows: the "about to"
    // signals come before the rows change, the others after.
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowUpdated(int row);
    void cursorMoved();

public:
    struct Impl; // state of the implementation

private:
    friend class Field;
    friend class Database;
    void checkActive() const;
    void checkEditing() const;
    void checkTable(const char *op) const;
    void autoPost();
    void forceClose(); // also drops the prepared statements (connection going away)
    void closeKeepingStatements();
    bool fetchRow(); // reads the next row of a query result; false at its end

    Kind m_kind;
    QString m_tableName;
    QString m_displayName;
    SqlLines m_sql;
    State m_state = State::Inactive;
    bool m_eof = true;
    bool m_bof = true;
    QVector<Column> m_columns;
    std::unique_ptr<Impl> d;
};

} // namespace zv::store
