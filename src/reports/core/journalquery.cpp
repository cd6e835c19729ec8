#include "reports/core/journalquery.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlRecord>

#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/datasetmodel.h"
#include "store/core/dberror.h"

namespace zv::reports {

namespace {

const char *const ReadOnlyConnection = "zv-journal-readonly";

QString &openedPath()
{
    static QString path;
    return path;
}

QString engineText(const QSqlError &e)
{
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

// The joins of the journal query, each with the alias it needs first.
struct Join {
    const char *alias;
    const char *needs;
    const char *text;
};
constexpr Join Joins[] = {
    {"Et", nullptr, "LEFT JOIN EVENTYPES Et ON Et.ID_EVEN=EJ.ID_EVENTYP"},
    {"C", nullptr, "LEFT JOIN CARGO C ON C.ID_CARGO=EJ.ID_CARGO"},
    {"Ct", nullptr, "LEFT JOIN CARGOTYPES Ct ON Ct.ID_CARGOTY=EJ.ID_CARGOTY"},
    {"D", nullptr, "LEFT JOIN DRIVER D ON D.ID_DRIVER=EJ.ID_DRIVER"},
    {"U", nullptr, "LEFT JOIN USERS U ON U.ID_USER=EJ.ID_OPERAT"},
    {"T", nullptr, "LEFT JOIN TRANSPORT T ON T.ID_TRANSP=EJ.ID_TRANSP"},
    {"Doc", nullptr, "LEFT JOIN DOCUMENT Doc ON Doc.ID_DOCUMEN=EJ.ID_DOCUMEN"},
    {"GrOt", "Doc", "LEFT JOIN GR_OTPR GrOt ON GrOt.ID_GR_OTPR=Doc.ID_GR_OTPR"},
    {"GrPl", "Doc", "LEFT JOIN GR_POL GrPl ON GrPl.ID_GR_POL=Doc.ID_GR_POL"},
    {"Pk", "Doc", "LEFT JOIN POKUP Pk ON Pk.ID_POKUP=Doc.ID_POKUP"},
    {"Ps", "Doc", "LEFT JOIN POST Ps ON Ps.ID_POST=Doc.ID_POST"},
};

void bindAll(QSqlQuery &q, const std::optional<Condition> &condition)
{
    if (!condition)
        return;
    for (int i = 0; i < condition->params.size(); ++i)
        q.bindValue(i, condition->params[i]);
}

} // namespace

QSqlDatabase readOnlyConnection()
{
    const QString name = QString::fromLatin1(ReadOnlyConnection);
    const QString path = store::Database::filePath();
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen() && openedPath() == path)
            return db;
        closeReadOnlyConnection();
    }
    QSqlDatabase db = store::Database::openFile(path, name, false);
    // The connection may read only: whatever reached a statement, it
    // could not change the database through this connection.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA query_only=1"))) {
        const QString msg = engineText(q.lastError());
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw store::DbError(msg);
    }
    openedPath() = path;
    static bool cleanupInstalled = false;
    if (!cleanupInstalled && QCoreApplication::instance()) {
        // Closed before Qt's own clean-up, like the store's connection.
        qAddPostRoutine(closeReadOnlyConnection);
        cleanupInstalled = true;
    }
    return db;
}

void closeReadOnlyConnection()
{
    const QString name = QString::fromLatin1(ReadOnlyConnection);
    if (QSqlDatabase::contains(name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    openedPath().clear();
}

QString formatWeightSum(double sum)
{
    return QString::number(sum, 'g', 15);
}

QString JournalQuery::baseText()
{
    return store::TBVDMod1::sharedQueryText(QStringLiteral("BVQRepEJ")).join(QLatin1Char('\n'));
}

QString JournalQuery::text(const std::optional<Condition> &condition)
{
    if (!condition)
        return baseText();
    return baseText() + QStringLiteral(" where ") + condition->sql;
}

QSqlQuery JournalQuery::open(const std::optional<Condition> &condition)
{
    QSqlQuery q(readOnlyConnection());
    q.setForwardOnly(true);
    if (!q.prepare(text(condition)))
        throw store::DbError(engineText(q.lastError()));
    bindAll(q, condition);
    if (!q.exec())
        throw store::DbError(engineText(q.lastError()));
    return q;
}

JournalTotals JournalQuery::totals(const std::optional<Condition> &condition)
{
    // LEFT JOINs on the identifiers neither add nor remove journal rows:
    // only those the condition refers to are needed for count and sum.
    QStringList needed = condition ? condition->aliases : QStringList();
    QString sql = QStringLiteral("SELECT COUNT(*), TOTAL(CAST(NULLIF(TRIM(EJ.RESFIELD_1), '') AS REAL)) "
                                 "FROM EVENJRN EJ");
    for (const Join &j : Joins) {
        const QString alias = QString::fromLatin1(j.alias);
        bool use = needed.contains(alias);
        if (!use)
            for (const Join &k : Joins)
                if (k.needs && QLatin1String(k.needs) == alias && needed.contains(QString::fromLatin1(k.alias)))
                    use = true;
        if (use)
            sql += QLatin1Char('\n') + QString::fromLatin1(j.text);
    }
    if (condition)
        sql += QStringLiteral("\nWHERE ") + condition->sql;
    QSqlQuery q(readOnlyConnection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw store::DbError(engineText(q.lastError()));
    bindAll(q, condition);
    if (!q.exec() || !q.next())
        throw store::DbError(engineText(q.lastError()));
    return {q.value(0).toLongLong(), q.value(1).toDouble()};
}

// --- the result grid ----------------------------------------------------------

const QVector<JournalResultModel::Column> &JournalResultModel::columns()
{
    static const QVector<Column> c = {
        {"NameEven", "Событие", false},
        {"DATE_EVEN", "Дата", false},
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

JournalResultModel::JournalResultModel(QObject *parent) : QAbstractTableModel(parent) { }

void JournalResultModel::close()
{
    beginResetModel();
    m_query.reset();
    m_rows.clear();
    m_open = false;
    m_atEnd = true;
    m_condition.reset();
    endResetModel();
}

void JournalResultModel::open(const std::optional<Condition> &condition)
{
    close();
    auto q = std::make_unique<QSqlQuery>(JournalQuery::open(condition));
    const QSqlRecord rec = q->record();
    QVector<int> index;
    QVector<int> dates;
    for (int i = 0; i < columns().size(); ++i) {
        index << rec.indexOf(QString::fromLatin1(columns()[i].field));
        if (qstrcmp(columns()[i].field, "DATE_EVEN") == 0)
            dates << i;
    }
    beginResetModel();
    m_query = std::move(q);
    m_fieldIndex = index;
    m_dateColumns = dates;
    m_condition = condition;
    m_open = true;
    m_atEnd = false;
    endResetModel();
    fetchMore(QModelIndex()); // the first screen
}

int JournalResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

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
    while (page.size() < PageRows) {
        if (!m_query->next()) {
            m_atEnd = true;
            break;
        }
        QStringList row;
        row.reserve(m_fieldIndex.size());
        for (int c = 0; c < m_fieldIndex.size(); ++c) {
            const int i = m_fieldIndex[c];
            const QVariant v = i < 0 ? QVariant() : m_query->value(i);
            row << store::DatasetModel::displayText(
                v, m_dateColumns.contains(c) ? store::FieldType::Date : store::FieldType::Unknown);
        }
        page << row;
    }
    if (m_atEnd)
        m_query->finish();
    if (page.isEmpty())
        return;
    beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + page.size() - 1));
    m_rows += page;
    endInsertRows();
}

} // namespace zv::reports
