#pragma once
// The journal filter's condition, built from the condition rows the operator
// assembles (field, operation, one or two values, joining word) and the
// filter vocabulary of the database (tables FIELD, OPERATION and BOOL).
//
// Values are data, never SQL: every value becomes a bound parameter of the
// condition, converted to the kind of the column it is compared with (a date
// typed as dd.mm.yyyy is compared as a date, a weight kept as text as a
// number). Field, operation and joining word must come from the vocabulary;
// a row that cannot be turned into a condition is refused as a whole, with a
// message naming the row, before anything runs.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <exception>

namespace zv::reports {

// One condition row: the fields F1 to F5 of the scratch table MEMD.
struct ConditionRow {
    QString field;     // F1: shown name of the field (FIELD.NFIELD)
    QString operation; // F2: description of the operation (OPERATION.DESCRIPT)
    QString value1;    // F3
    QString value2;    // F4: second value of an interval
    QString joiner;    // F5: joining word to the next row (BOOL.FBOOL), empty on the last row
};

// A filterable field: FIELD's second column, NFIELD and sixth column.
struct FilterField {
    QString column; // DATE_EVEN, FIO_D ...
    QString shown;  // "Дата события"
    QString table;  // EVENJRN, DRIVER ...
};

// An operation: OPERATION's first column (trimmed) and DESCRIPT.
struct FilterOperation {
    QString op;          // "=", "BETWEEN" ...
    QString description; // "равно" ...
};

struct FilterVocabulary {
    QList<FilterField> fields;
    QList<FilterOperation> operations;
    QStringList joiners; // BOOL.FBOOL: AND, OR

    const FilterField *findField(const QString &shown) const;
    const FilterOperation *findOperation(const QString &description) const;
};

// Description of the interval operation (it takes two values).
inline const QString IntervalOperation = QStringLiteral("значение в интевале (от и до)");

// What a field is compared as.
enum class ValueKind { Text, Date, Weight, Number, DriverName };
ValueKind valueKind(const FilterField &field);

// The built condition: an SQL text over the aliases of the journal query
// (EJ, Et, C, Ct, D, U, T, Doc, GrOt, GrPl, Pk, Ps) with '?' markers, the
// values bound to them in order, and one readable line per row for the memo.
struct Condition {
    QString sql;
    QVariantList params;
    QStringList lines;
    QStringList words;   // one line per row in the operator's words: field, operation, "values", joining word
    QStringList aliases; // aliases the condition refers to, each once
    QStringList columns; // the column of each row as the catalogue spells it (FIO_D for a driver's name)
};

class ConditionError : public std::exception {
public:
    ConditionError(int row, QString message);
    int row() const { return m_row; } // 1-based; 0 when no row is at fault
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    int m_row;
    QString m_message;
    QByteArray m_utf8;
};

// Builds the condition of the rows; throws ConditionError for the first row
// that cannot be used.
Condition buildCondition(const QList<ConditionRow> &rows, const FilterVocabulary &vocabulary);

// The alias of a table in the journal query, empty when the query does not
// join the table.
QString journalAlias(const QString &table);

// A typed date (dd.mm.yyyy, d.m.yyyy or yyyy-mm-dd) as yyyy-mm-dd; empty
// when it is not a date.
QString isoDate(const QString &typed);
// A typed number (point or comma as the separator); false when it is not one.
bool parseNumber(const QString &typed, double &value);

} // namespace zv::reports
