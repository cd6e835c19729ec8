#pragma once
// One column of a dataset's current row (Field) and the kinds of columns the
// store knows (FieldType).
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariant>

namespace zv::store {

class Dataset;

// Kind of a column as the store sees it.
enum class FieldType {
    Integer, // whole number
    Float,   // number with decimals
    Text,    // text of at most size() characters (0 = unlimited)
    Date,    // date, stored as yyyy-MM-dd, shown as dd.MM.yyyy
    Time,    // time of day as text "hh:mm:ss" (a one-digit hour is written with two)
    Blob,    // picture or other bytes
    Unknown, // computed column of a query: whatever the engine returned
};

// One column of the current row. A light handle: copy it freely, it reads
// and writes through its dataset. Reading a field of a closed or empty
// dataset gives an empty value.
class Field {
public:
    Field() = default;
    Field(Dataset *ds, int index) : m_ds(ds), m_index(index) {}

    bool isValid() const { return m_ds && m_index >= 0; }
    QString name() const;
    FieldType type() const;
    int size() const; // width of a text field, 0 when not limited
    int index() const { return m_index; }

    bool isNull() const; // true when the field holds no value (empty text counts as a value only when not empty)
    QVariant value() const;
    QString asString() const; // dates as dd.MM.yyyy, numbers with a point
    qint64 asInteger() const; // NULL → 0; ConvertError for a text that is not a whole number
    int asInt() const { return int(asInteger()); }
    double asFloat() const; // NULL → 0; point as the decimal separator
    QDate asDate() const;   // NULL → invalid date
    QByteArray asBytes() const;

    // Setters need the dataset in Edit or Insert state (DbError otherwise).
    void setValue(const QVariant &v);
    void setString(const QString &s); // cut to the field's width
    void setInteger(qint64 v);
    void setFloat(double v);
    void setDate(const QDate &d); // invalid date → NULL
    void setBytes(const QByteArray &b);
    void setNull();

private:
    Dataset *m_ds = nullptr;
    int m_index = -1;
};

} // namespace zv::store
