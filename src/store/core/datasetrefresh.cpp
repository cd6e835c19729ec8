// Updating a query's rows in place: the grids of a busy day read again only
// the rows a recording changed.
#include <QSet>
#include <QSqlRecord>

#include <algorithm>

#include "store/core/dataset.h"
#include "store/core/datasetimpl.h"
#include "store/core/sqltext.h"
#include "store/core/textorder.h"

namespace zv::store {

using datasetdetail::readRow;

namespace {

// Order of two values as SQLite sorts them ascending: NULL first, then
// numbers, then texts (by the collation ZVTEXT the lists are ordered by),
// then bytes.
int valueClass(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return 1;
    case QMetaType::QByteArray:
        return 3;
    default:
        return 2;
    }
}

// The whole number a value holds as the engine gave it, read without a
// conversion (the scans of a day's rows run it for every row).
bool wholeNumber(const QVariant &v, qint64 *out)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
        *out = *static_cast<const qlonglong *>(v.constData());
        return true;
    case QMetaType::Int:
        *out = *static_cast<const int *>(v.constData());
        return true;
    default:
        return false;
    }
}

int compareSqlValues(const QVariant &a, const QVariant &b)
{
    qint64 x = 0, y = 0;
    if (!a.isNull() && !b.isNull() && wholeNumber(a, &x) && wholeNumber(b, &y))
        return x < y ? -1 : (x > y ? 1 : 0);
    const int ca = valueClass(a), cb = valueClass(b);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    switch (ca) {
    case 0:
        return 0;
    case 1:
        if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double) {
            const qint64 x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        } else {
            const double x = a.toDouble(), y = b.toDouble();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    case 3: {
        const int c = a.toByteArray().compare(b.toByteArray());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default:
        // Texts in the order of the lists' collation (ZVTEXT): the same as
        // byte order for dates and times, the alphabet's order for names.
        return compareText(a.toString(), b.toString());
    }
}

int compareOrder(const QVector<QVariant> &a, const QVector<QVariant> &b, const QVector<int> &columns)
{
    for (int c : columns) {
        const int r = compareSqlValues(a.value(c), b.value(c));
        if (r != 0)
            return r;
    }
    return 0;
}

// Keys compared cheaply: whole numbers as numbers, everything else as text.
struct KeySet {
    QSet<qint64> numbers;
    QSet<QString> texts;

    static bool isNumber(const QVariant &v)
    {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
        }
    }
    void add(const QVariant &v)
    {
        if (isNumber(v))
            numbers.insert(v.toLongLong());
        else
            texts.insert(v.toString());
    }
    bool contains(const QVariant &v) const
    {
        if (v.isNull())
            return false;
        qint64 whole = 0;
        if (wholeNumber(v, &whole))
            return numbers.contains(whole);
        if (isNumber(v))
            return numbers.contains(v.toLongLong());
        // A text key that holds a number matches the same number.
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        return (ok && numbers.contains(n)) || texts.contains(v.toString());
    }
    bool isEmpty() const { return numbers.isEmpty() && texts.isEmpty(); }
};

bool sameKey(const QVariant &a, const QVariant &b)
{
    if (KeySet::isNumber(a) && KeySet::isNumber(b))
        return a.toLongLong() == b.toLongLong();
    return a.toString() == b.toString();
}

} // namespace

void Dataset::setRowKey(const QString &keyField, const QStringList &orderFields, const QString &keyTable,
                        const QString &keyIndex)
{
    d->keyField = keyField;
    d->orderFields = orderFields;
    d->keyTable = keyTable;
    d->keyIndex = keyIndex;
}

qint64 Dataset::rowsRead() const { return d->rowsRead; }

QVariantList Dataset::rowKeysWhere(const QString &fieldName, const QVariant &value) const
{
    QVariantList keys;
    if (m_kind != Kind::Query || !active() || d->keyField.isEmpty())
        return keys;
    const int key = fieldIndex(d->keyField);
    const int col = fieldIndex(fieldName);
    if (key < 0 || col < 0)
        return keys;
    if (value.isNull())
        return keys;
    // Read in place: a day of 10 000 rows is walked at every recording.
    for (const QVector<QVariant> &row : std::as_const(d->rows))
        if (col < row.size() && key < row.size() && compareSqlValues(row.at(col), value) == 0)
            keys.append(row.at(key));
    return keys;
}

bool Dataset::refreshRows(const QVariantList &keys)
{
    auto reopen = [this] {
        close();
        open();
        return false;
    };
    if (m_kind != Kind::Query || !active() || !d->exhausted || d->keyField.isEmpty())
        return reopen();
    const int keyColumn = fieldIndex(d->keyField);
    QVector<int> orderColumns;
    for (const QString &f : std::as_const(d->orderFields)) {
        orderColumns.append(fieldIndex(f));
        if (orderColumns.last() < 0)
            return reopen();
    }
    if (keyColumn < 0)
        return reopen();
    // The text and parameters must still be those of the rows held.
    QVector<QVariant> values;
    const QString sql = d->bind(m_sql.text(), values);
    if (sql != d->openedSql || values != d->openedValues)
        return reopen();
    autoPost();

    KeySet wanted;
    for (const QVariant &k : keys)
        if (!k.isNull())
            wanted.add(k);
    if (wanted.isEmpty())
        return true;

    // The rows of the keys, read by the query itself with the key as one more
    // condition, through the key's index where one is named.
    QString text = m_sql.text();
    if (!d->keyTable.isEmpty() && !d->keyIndex.isEmpty() && !d->server)
        text = sqltext::withIndex(text, d->keyTable, d->keyIndex);
    QVector<QVariant> keyedValues;
    const QString keyedSql = d->bind(text, keyedValues);
    const QString keySql = d->server ? sqltext::selectByKeys(keyedSql, serverName(d->keyField), int(keys.size()),
                                                             QStringLiteral("zv_rows"))
                                     : sqltext::selectByKeys(keyedSql, d->keyField, int(keys.size()));
    QSqlQuery *q = nullptr;
    try {
        q = d->statement(keySql);
    } catch (const DbError &) {
        return reopen(); // a database without that index: read it whole
    }
    int bind = 0;
    for (const QVariant &v : std::as_const(keyedValues))
        q->bindValue(bind++, v);
    for (const QVariant &k : keys)
        q->bindValue(bind++, k);
    if (!q->exec()) {
        // The index gone since, or the engine failing: reading the result
        // whole either works or reports the engine's own error.
        q->finish();
        d->statements.erase(keySql);
        return reopen();
    }
    if (q->record().count() != (d->resultColumns.isEmpty() ? m_columns.size() : qsizetype(q->record().count()))
        || (!d->resultColumns.isEmpty() && d->resultColumns.last() >= q->record().count())) {
        q->finish();
        return reopen();
    }
    QVector<QVector<QVariant>> fresh;
    while (q->next()) {
        fresh.append(datasetdetail::readResultRow(*q, d->resultColumns, int(m_columns.size())));
        ++d->rowsRead;
    }
    const bool failed = q->lastError().isValid();
    q->finish();
    if (failed) {
        d->statements.erase(keySql);
        return reopen(); // as above
    }

    const QVariant currentKey = d->cur >= 0 && d->cur < d->rows.size() ? d->rows[d->cur].value(keyColumn) : QVariant();
    d->countCache = -1;

    // A row whose order columns kept their values is updated where it
    // stands, so the grid keeps its position; any other row held under these
    // keys leaves, and the fresh rows left over come in at their place.
    QVector<bool> placed(fresh.size(), false);
    int held = 0;
    for (int at = int(d->rows.size()) - 1; at >= 0; --at) {
        const QVector<QVariant> &row = std::as_const(d->rows)[at];
        if (keyColumn >= row.size() || !wanted.contains(row.at(keyColumn)))
            continue;
        ++held;
        int match = -1;
        for (int j = 0; j < fresh.size() && match < 0; ++j)
            if (!placed[j] && sameKey(fresh[j].value(keyColumn), row.value(keyColumn)))
                match = j;
        if (match >= 0 && compareOrder(row, fresh[match], orderColumns) == 0) {
            d->rows[at] = fresh[match];
            placed[match] = true;
            emit rowUpdated(at);
            continue;
        }
        emit rowAboutToBeRemoved(at);
        d->rows.removeAt(at);
        emit rowRemoved(at);
    }
    for (int j = 0; j < fresh.size(); ++j) {
        if (placed[j])
            continue;
        // After every row that sorts before it or equal: a new row of the
        // same time stands after those recorded earlier, as on a re-read.
        const auto it = std::upper_bound(d->rows.begin(), d->rows.end(), fresh[j],
                                         [&](const QVector<QVariant> &row, const QVector<QVariant> &other) {
                                             return compareOrder(row, other, orderColumns) < 0;
                                         });
        const int at = int(it - d->rows.begin());
        emit rowAboutToBeInserted(at);
        d->rows.insert(at, fresh[j]);
        emit rowInserted(at);
    }

    // The cursor stays on its row; when that row left, on the row now at its place.
    // It moved by at most one place for each row removed or inserted.
    int cur = std::min(d->cur, int(d->rows.size()) - 1);
    if (currentKey.isValid() && !currentKey.isNull()) {
        const int reach = held + int(fresh.size()) + 1;
        const int from = std::max(0, d->cur - reach), to = std::min(int(d->rows.size()) - 1, d->cur + reach);
        for (int i = from; i <= to; ++i)
            if (sameKey(std::as_const(d->rows)[i].at(keyColumn), currentKey)) {
                cur = i;
                break;
            }
    }
    const bool moved = cur != d->cur;
    d->cur = d->rows.isEmpty() ? -1 : std::max(0, cur);
    m_bof = d->cur <= 0;
    m_eof = d->rows.isEmpty();
    if (moved)
        emit cursorMoved();
    return true;
}

} // namespace zv::store
