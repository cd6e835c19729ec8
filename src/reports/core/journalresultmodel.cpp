/*
 * A lazy table model over the journal query for the browser. open() starts a JournalRows cursor
 * with PageRows rows per server page and maps each listed column to its index in the query record.
 * fetchMore() then reads up to PageRows rows into display strings whenever the view asks. Rows are
 * kept as text in m_rows, and the cursor is finished once the end or a read error is reached.
 * open() calls close() first, so the model holds one cursor at a time.
 */
#include "reports/core/journalresultmodel.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "reports/core/journalquery.h"
#include "store/core/datasetmodel.h"
#include "store/core/dberror.h"
#include "store/core/dberrorbox.h"

namespace zv::reports {

const QVector<JournalResultModel::Column> &JournalResultModel::columns()
{
    // The columns in display order: the name of the field looked up in the record, the heading,
    // and whether to align right (only the product code). A field the query lacks shows as an
    // empty cell.
    static const QVector<Column> c = {
        {"NameEven", "Событие", false},
        {"DATE_EVEN", "Дата", false},
        {"TIME_EVEN", "Время", false},
        {"NameCargo", "Груз (товар)", false},
        {"NameCargoT", "Тип груза", false},
        {"COD_PRODUC", "Код груза", true},
        {"WCARGO", "Вес", false},
        {"RESFIELD_1", "Вес нетто", false},
        {"StateNumb", "Гос.№ ТС", false},
        {"IDRF", "", false},
        {"LongN_User", "Ф.И.О. оператора", false},
        {"FIO_D", "Ф.И.О. водителя", false},
        {"Name_Gr_Ot", "Грузоотправитель", false},
        {"Name_Gr_Pl", "Грузополучатель", false},
        {"Name_Pokup", "Покупатель", false},
        {"Name_Post", "Поставщик", false},
    };
    return c;
}

QStringList JournalResultModel::eventNames()
{
    // Reads on the read-only connection; a failed query throws DbError with the driver's text, and
    // the names come back trimmed.
    QSqlQuery q(readOnlyConnection());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT NAMEEVEN FROM EVENTYPES")))
        throw store::DbError(q.lastError().text());
    QStringList names;
    while (q.next())
        names << q.value(0).toString().trimmed();
    return names;
}

JournalResultModel::JournalResultModel(QObject *parent) : QAbstractTableModel(parent) {}

JournalResultModel::~JournalResultModel() = default;

void JournalResultModel::close()
{
    // Done inside a reset so views drop every row at once; m_atEnd set to true keeps canFetchMore
    // false until the next open.
    beginResetModel();
    m_query.reset();
    m_rows.clear();
    m_open = false;
    m_atEnd = true;
    m_condition.reset();
    m_totals.reset();
    endResetModel();
}

void JournalResultModel::open(const std::optional<Condition> &condition)
{
    close();
    // The cursor is made before the reset begins, so when it throws DbError the model stays closed
    // and empty.
    auto q = std::make_unique<JournalRows>(condition, PageRows);
    const QSqlRecord rec = q->record();
    QVector<int> index;
    QVector<int> dates;
    for (int i = 0; i < columns().size(); ++i) {
        index << rec.indexOf(QString::fromLatin1(columns()[i].field));
        // Only DATE_EVEN is formatted as a date.
        if (qstrcmp(columns()[i].field, "DATE_EVEN") == 0)
            dates << i;
    }
    beginResetModel();
    m_query = std::move(q);
    m_fieldIndex = index;
    m_dateColumns = dates;
    m_condition = condition;
    // Present only when the opening found them (on a server).
    m_totals = m_query->totals();
    m_open = true;
    m_atEnd = false;
    endResetModel();
    // The first page is read at once, so the view has rows without waiting to be scrolled.
    fetchMore(QModelIndex()); // the first screen
}

int JournalResultModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int JournalResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant JournalResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_rows[index.row()].value(index.column());
    if (role == Qt::TextAlignmentRole)
        return int((columns()[index.column()].rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

QVariant JournalResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section < columns().size() ? QVariant(QString::fromUtf8(columns()[section].title)) : QVariant();
}

bool JournalResultModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_open && !m_atEnd;
}

void JournalResultModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    QVector<QStringList> page;
    page.reserve(PageRows);
    // Reads until a page is full or the cursor ends.
    while (page.size() < PageRows) {
        bool more = false;
        try {
            more = m_query->next();
        } catch (const store::DbError &e) {
            // The rows read so far stay; the grid ends here.
            m_atEnd = true;
            // The error is shown here rather than thrown, because the view calls fetchMore and
            // would not catch it.
            store::showDbError(store::DbErrorKind::Open, store::DisplayName::EvenJrn, e);
            break;
        }
        if (!more) {
            m_atEnd = true;
            break;
        }
        QStringList row;
        row.reserve(m_fieldIndex.size());
        for (int c = 0; c < m_fieldIndex.size(); ++c) {
            const int i = m_fieldIndex[c];
            const QVariant v = i < 0 ? QVariant() : m_query->value(i);
            row << store::DatasetModel::displayText(v, m_dateColumns.contains(c) ? store::FieldType::Date
                                                                                 : store::FieldType::Unknown);
        }
        page << row;
    }
    if (m_atEnd)
        m_query->finish();
    if (page.isEmpty())
        return;
    // The page's rows are inserted in one block after the last row.
    beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + page.size() - 1));
    m_rows += page;
    endInsertRows();
}

} // namespace zv::reports
