/*
 * Presents a dataset's rows as a flat table for a grid view. `reload` resets the model and takes
 * the row count from `fetchAllRows`, and the dataset's open, close and bulk-change signals all
 * lead back to it. Single-row signals become matching begin/end insert, remove or dataChanged
 * calls, so the view keeps its position. Grid sections map to dataset fields either through the
 * list given to `setColumns` (by field name) or one to one with the dataset's fields. An edit
 * moves the dataset's cursor to the row, edits, posts, and shows a message box when the store
 * refuses.
 */
#include "store/core/datasetmodel.h"

#include "base/messages.h"
#include "store/core/dberrorbox.h"

namespace zv::store {

// Only a non-null dataset is connected; with none the model stays empty, because every accessor
// also checks `m_ds` before using it.
DatasetModel::DatasetModel(Dataset *ds, QObject *parent) : QAbstractTableModel(parent), m_ds(ds)
{
    if (ds) {
        connect(ds, &Dataset::opened, this, &DatasetModel::reload);
        connect(ds, &Dataset::closed, this, &DatasetModel::reload);
        connect(ds, &Dataset::rowsChanged, this, &DatasetModel::reload);
        // Rows of a query updated in place change only their own rows of the grid.
        connect(ds, &Dataset::rowAboutToBeInserted, this, [this](int row) {
            // Insertion accepts row == m_rows (an append after the last row); the end handler
            // repeats the same test before incrementing, so each begin has its end. For example,
            // with 5 rows, row 5 passes both checks, and only then does m_rows become 6.
            if (row >= 0 && row <= m_rows)
                beginInsertRows(QModelIndex(), row, row);
        });
        connect(ds, &Dataset::rowInserted, this, [this](int row) {
            if (row >= 0 && row <= m_rows) {
                ++m_rows;
                endInsertRows();
            }
        });
        // Removal needs an existing row (row < m_rows); the end handler tests before decrementing,
        // so begin and end agree as for insertion.
        connect(ds, &Dataset::rowAboutToBeRemoved, this, [this](int row) {
            if (row >= 0 && row < m_rows)
                beginRemoveRows(QModelIndex(), row, row);
        });
        connect(ds, &Dataset::rowRemoved, this, [this](int row) {
            if (row >= 0 && row < m_rows) {
                --m_rows;
                endRemoveRows();
            }
        });
        // The whole row is repainted, from the first to the last visible column.
        connect(ds, &Dataset::rowUpdated, this, [this](int row) {
            if (row >= 0 && row < m_rows)
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
    }
    // Reads the current state at once, so a dataset that is already open shows its rows without
    // waiting for a signal.
    reload();
}

void DatasetModel::setColumns(const QList<GridColumn> &columns)
{
    // A reset is needed because both the column count and the section-to-field mapping change.
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void DatasetModel::reload()
{
    // The row count is zeroed first, so a closed or inactive dataset, or a failed fetch, leaves an
    // empty grid between the reset calls.
    beginResetModel();
    m_rows = 0;
    if (m_ds && m_ds->active()) {
        try {
            m_rows = m_ds->fetchAllRows();
        } catch (const DbError &) {
            m_rows = 0; // the grid stays empty; the dataset's user reports the error
        }
    }
    endResetModel();
}

// A flat table: only the invisible root has children.
int DatasetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Configured columns take precedence; without them the column count is the dataset's field
    // count, or 0 while it is inactive.
    if (!m_columns.isEmpty())
        return int(m_columns.size());
    return m_ds && m_ds->active() ? m_ds->fieldCount() : 0;
}

// Returns the dataset field for a grid section, or a negative value when the dataset is inactive,
// the section is outside the configured list, or the field name is not found. Callers skip any
// negative result.
int DatasetModel::columnIndex(int section) const
{
    if (!m_ds || !m_ds->active())
        return -1;
    if (m_columns.isEmpty())
        return section;
    if (section < 0 || section >= m_columns.size())
        return -1;
    return m_ds->fieldIndex(m_columns[section].fieldName);
}

// Null and invalid values show as empty text, whatever the field type.
QString DatasetModel::displayText(const QVariant &value, FieldType type)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (type == FieldType::Date) {
        // Only the first ten characters are parsed as an ISO date, so a value with a time part
        // after the date still shows as a date; text that does not parse is shown unchanged.
        const QDate d = QDate::fromString(value.toString().left(10), Qt::ISODate);
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : value.toString();
    }
    if (type == FieldType::Blob)
        return value.toByteArray().isEmpty() ? QString() : QStringLiteral("(BLOB)");
    // Up to 15 significant digits: 0.1 shows as "0.1", not with the binary rounding digits.
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    // Guards against an index left from before a reset that reduced m_rows.
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const int col = columnIndex(index.column());
    if (col < 0)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        const QVariant v = m_ds->rowValue(index.row(), col);
        // The edit role also gets the formatted text, so an editor opens with, for instance, a
        // date in the grid's dd.MM.yyyy form.
        return displayText(v, m_ds->columns()[col].type);
    }
    // Alignment exists only for configured columns; the default field view leaves it to the view.
    if (role == Qt::TextAlignmentRole && !m_columns.isEmpty())
        return int(m_columns[index.column()].alignment);
    return {};
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Vertical headers number rows from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (!m_columns.isEmpty())
        return section < m_columns.size() ? QVariant(m_columns[section].title) : QVariant();
    if (m_ds && m_ds->active() && section < m_ds->fieldCount())
        return m_ds->columns()[section].name;
    return {};
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Editing needs all of these at once: `setEditable(true)`, a valid index, a dataset of kind
    // Table, and a column that maps to a field.
    if (m_editable && index.isValid() && m_ds && m_ds->kind() == Dataset::Kind::Table
        && columnIndex(index.column()) >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Reuses `flags`, so setData refuses exactly the cells the view would not let the user edit.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || index.row() >= m_rows)
        return false;
    const int col = columnIndex(index.column());
    try {
        // Order matters: the cursor must stand on the row before `edit`, and `post` stores the
        // value. When any step throws, `cancel` drops the pending edit before the message box.
        m_ds->setRecNo(index.row());
        m_ds->edit();
        m_ds->field(col).setValue(value);
        m_ds->post();
    } catch (const DbError &e) {
        m_ds->cancel();
        zv::Messages::error(dbErrorText(DbErrorKind::Work, QString(), e.message()));
        return false;
    } catch (const ConvertError &e) {
        m_ds->cancel();
        zv::Messages::error(e.message());
        return false;
    }
    return true; // the dataset's change resets the model
}

} // namespace zv::store
