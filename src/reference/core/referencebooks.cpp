/*
 * Builds, once, the table of reference-book descriptions: table, identifier, list columns, edit
 * fields, messages and the tables that use a record. Lookups by table or by action scan that
 * table, and the transport book is built on its own. ReferenceRepository runs the SQL for one
 * description. list() reads rows through readQueryRows, either straight from SQLite or through the
 * driver on a server. record, insert, update and remove use prepared statements with bound values.
 * usage, usageQuestion, width and tooLong check a record or its values before deletion or saving.
 */
#include "reference/core/referencebooks.h"
#include "store/core/textorder.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>

#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/dberror.h"

namespace zv::reference {

using zv::store::Database;
using zv::store::DbError;

namespace {

// Builds the prefix of a deletion error that quotes the given caption. For example, del("Грузы")
// gives: Ошибка при удалении из таб. "Грузы":
QString del(const char *name)
{
    return QStringLiteral("Ошибка при удалении из таб. \"%1\":").arg(QString::fromUtf8(name));
}

// The head every description has: the action that opens it, the table,
// its identifier and the field the list is ordered by, caption and editor kind.
ReferenceDef book(const char *action, const char *table, const char *id, const char *orderField, const char *caption,
                  int kind)
{
    // Fills only the head of a description. Callers add the columns, fields, messages and uses.
    // Identifiers are converted as Latin-1 and the caption as UTF-8.
    ReferenceDef d;
    d.action = QString::fromLatin1(action);
    d.table = QString::fromLatin1(table);
    d.idField = QString::fromLatin1(id);
    d.orderField = QString::fromLatin1(orderField);
    d.caption = QString::fromUtf8(caption);
    d.kind = kind;
    return d;
}

// Each use names a table, its column, whether the column holds the record's name rather than its
// id, and the phrase put into the usage question. Journal uses always go by id.
const RefUse journal(const char *column)
{
    return {QStringLiteral("EVENJRN"), QString::fromLatin1(column), false, QStringLiteral("записях журнала событий")};
}
const RefUse documents(const char *column, bool byName = false)
{
    return {QStringLiteral("DOCUMENT"), QString::fromLatin1(column), byName, QStringLiteral("документах на груз")};
}
const RefUse vehicles(const char *column, bool byName = false)
{
    return {QStringLiteral("TRANSPORT"), QString::fromLatin1(column), byName, QStringLiteral("транспортных средствах")};
}

ReferenceDef organisation(const char *action, const char *table, const char *id, const char *name, const char *addr,
                          const char *comment, const char *caption, const char *columnTitle, const char *deleteName,
                          const char *emptyWhat, const char *wordName, const char *wordBank, RefUse use)
{
    // Organisation books are ordered by their name column. Their list also shows ADDRES_UR, which
    // is not among their three edit fields. Their open error is the caption, and the add suffix is
    // the caption after a space.
    ReferenceDef d = book(action, table, id, name, caption, 11);
    d.columns = {{QString::fromUtf8(columnTitle), QString::fromLatin1(name)},
                 {QStringLiteral("Адрес "), QString::fromLatin1(addr)},
                 {QStringLiteral("Комментарий "), QString::fromLatin1(comment)},
                 {QStringLiteral("Юрид. адрес "), QStringLiteral("ADDRES_UR")}};
    d.openError = d.caption;
    d.deleteMessage = del(deleteName);
    d.addSuffix = QLatin1Char(' ') + d.caption;
    d.fields = {{QString::fromLatin1(name), QStringLiteral("Наименование")},
                {QString::fromLatin1(addr), QStringLiteral("Адрес")},
                {QString::fromLatin1(comment), QStringLiteral("Комментарий")}};
    d.emptyAdd = QStringLiteral("Поле \"Наименование %1\" не заполнено\"").arg(QString::fromUtf8(emptyWhat));
    d.groupWordName = QString::fromUtf8(wordName);
    d.groupWordBank = QString::fromUtf8(wordBank);
    d.uses = {use};
    return d;
}

// For books with one name column, that column is both the order field and the only list column.
// labelAdd and labelChange are the edit labels for adding and for changing; an empty text is
// passed where a book has no label or message for a case.
ReferenceDef oneName(const char *action, const char *table, const char *id, const char *field, const char *caption,
                     const char *columnTitle, const char *openError, const QString &deleteMessage,
                     const char *addSuffix, const char *labelAdd, const char *labelChange, const char *emptyAdd,
                     const char *emptyChange, QVector<RefUse> uses)
{
    ReferenceDef d = book(action, table, id, field, caption, 1);
    d.columns = {{QString::fromUtf8(columnTitle), QString::fromLatin1(field)}};
    d.openError = QString::fromUtf8(openError);
    d.deleteMessage = deleteMessage;
    d.addSuffix = QString::fromUtf8(addSuffix);
    d.fields = {{QString::fromLatin1(field), QString::fromUtf8(labelAdd), QString::fromUtf8(labelChange)}};
    d.emptyAdd = QString::fromUtf8(emptyAdd);
    d.emptyChange = QString::fromUtf8(emptyChange);
    d.uses = std::move(uses);
    return d;
}

// The order of the appends is the order that referenceBooks() returns and that both find functions
// scan.
QVector<ReferenceDef> makeBooks()
{
    QVector<ReferenceDef> b;
    b.append(oneName("RefEvenTypes", "EVENTYPES", "ID_EVEN", "NAMEEVEN", "Виды событий", "Вид События", "Виды событий",
                     del("Виды событий"), " Виды события", "Наименование события", "Вид события",
                     "Поле \"Вид события\" не заполнено", "", {journal("ID_EVENTYP")}));
    {
        ReferenceDef d = book("RefCargo", "CARGO", "ID_CARGO", "NAMECARGO", "Виды грузов", 2);
        d.columns = {{QStringLiteral("Грузы (продукция)"), QStringLiteral("NAMECARGO")},
                     {QStringLiteral("Код груза (продукции)"), QStringLiteral("CODCARGO")}};
        d.openError = QStringLiteral("Грузы");
        d.deleteMessage = del("Грузы");
        d.addSuffix = QStringLiteral(" Виды грузов");
        d.fields = {{QStringLiteral("NAMECARGO"), QStringLiteral("Наименование груза (продукции)")},
                    {QStringLiteral("CODCARGO"), QStringLiteral("Код груза (продукции)")}};
        d.emptyAdd = QStringLiteral("Поле \"Наименование груза не заполнено\"");
        // Cargo is counted in the journal by id and in documents by name, so usage() reads the
        // record's name first for the second count.
        d.uses = {journal("ID_CARGO"), documents("NAME_PRODU", true)};
        b.append(d);
    }
    b.append(oneName("RefCargoTypes", "CARGOTYPES", "ID_CARGOTY", "NAMECARGOT", "Типы грузов", "Типы грузов",
                     "Типы грузов", QStringLiteral("Ошибка при удалении из таб. \"Типы грузов :"), " Типы грузов",
                     "Наименование типа груза", "", "Поле \"Тип груза не заполнено\"", "", {journal("ID_CARGOTY")}));
    {
        ReferenceDef d = book("RefDriver", "DRIVER", "ID_DRIVER", "LASTN_DRIV", "Водители", 3);
        d.columns = {{QStringLiteral("Фамилия"), QStringLiteral("LASTN_DRIV")},
                     {QStringLiteral("Имя"), QStringLiteral("FIRSN_DRIV")},
                     {QStringLiteral("Отчество"), QStringLiteral("PATR_DRIV")}};
        d.openError = QStringLiteral("Водители");
        d.deleteMessage = del("Водители");
        d.addSuffix = QStringLiteral(" Водители");
        d.fields = {
            {QStringLiteral("LASTN_DRIV"), QStringLiteral("Фамимлия водителя"), QStringLiteral("Фамилия водителя")},
            {QStringLiteral("FIRSN_DRIV"), QStringLiteral("Имя")},
            {QStringLiteral("PATR_DRIV"), QStringLiteral("Отчество")}};
        d.emptyAdd = QStringLiteral("Поле  \"Фамилия водителя\" не заполнено\"");
        d.uses = {journal("ID_DRIVER")};
        b.append(d);
    }
    // Both weight fields carry the true flag, which makes stored() write them as numbers or NULL.
    // Each also carries a message for text that is not only digits.
    auto weights = [](const char *action, const char *table, const char *id, const char *name, const char *empty,
                      const char *maxw, const char *caption, const char *nameTitle, const char *emptyTitle,
                      const char *openError, const char *suffix, const char *label1, const char *label2,
                      const char *label3, const char *emptyMessage, const char *use) {
        ReferenceDef d = book(action, table, id, name, caption, 3);
        d.columns = {{QString::fromUtf8(nameTitle), QString::fromLatin1(name)},
                     {QString::fromUtf8(emptyTitle), QString::fromLatin1(empty)},
                     {QStringLiteral("Максимальный вес "), QString::fromLatin1(maxw)}};
        d.openError = QString::fromUtf8(openError);
        d.deleteMessage = del(openError);
        d.addSuffix = QString::fromUtf8(suffix);
        d.fields = {{QString::fromLatin1(name), QString::fromUtf8(label1)},
                    {QString::fromLatin1(empty), QString::fromUtf8(label2), QString(), true,
                     QStringLiteral("Поле \"%1\" должно содержать только цифры").arg(QString::fromUtf8(label2))},
                    {QString::fromLatin1(maxw), QString::fromUtf8(label3), QString(), true,
                     QStringLiteral("Поле \"Максимальный вес\" должно содержать только цифры")}};
        d.emptyAdd = QString::fromUtf8(emptyMessage);
        d.uses = {vehicles(use)};
        return d;
    };
    // Models and trailers are counted in TRANSPORT by their own identifier columns.
    b.append(weights("RefModel", "MODEL", "ID_MODEL", "NAMEMODEL", "W_EMPTYMOD", "MAXW_MODEL",
                     "Марки транспортных средств ", "Марка ТС", "Вес снаряженного ТС", "Марки ТС", " Марки ТС",
                     "Марка транспортного средства", "Вес снаряженного автомобиля", "Максимальный вес",
                     "Поле  \"Марка транспортного средства\" не заполнено\"", "ID_MODEL"));
    b.append(weights("RefTrailer", "TRAILER", "ID_TRAILER", "NAMETR", "W_EMPTYTR", "MAXW_TR", "Марки прицепов ",
                     "Марка прицепа", "Вес снаряженного прицепа", "Марки прицепов", " Марки прицепов", "Марка прицепа",
                     "Вес снаряженного прицепа", "Максимальный вес ", "Поле \"Марка прицепа\" не заполнено\"",
                     "ID_TRAILER"));
    b.append(organisation("RefGrOtpr", "GR_OTPR", "ID_GR_OTPR", "NAME_GR_OT", "ADDR_GR_OT", "GR_OT_F1",
                          "Грузоотправители", "Наименование грузоотправителя", "Грузоотправители", "грузоотправителя",
                          "грузоотправителя", "грузоотправителя", documents("ID_GR_OTPR")));
    b.append(organisation("RefGrPol", "GR_POL", "ID_GR_POL", "NAME_GR_PL", "ADDR_GR_PL", "GR_PL_F1", "Грузополучатели",
                          "Наименование грузополучателя", "Грузополучатели", "грузополучателя", "грузополучателя",
                          "грузополучателя", documents("ID_GR_POL")));
    b.append(organisation("RefPokup", "POKUP", "ID_POKUP", "NAME_POKUP", "ADDR_POKUP", "POKUP_F1", "Покупатели",
                          "Наименование покупателя", "Покупатели", "покупателя", "покупателя", "покупателя",
                          documents("ID_POKUP")));
    b.append(organisation("RefPost", "POST", "ID_POST", "NAME_POST", "ADDR_POST", "POST_F1", "Поставщики",
                          "Наименование поставщика", "Поставщики", "поставщика", "поставщика", "поставщика",
                          documents("ID_POST")));
    b.append(organisation("RefOwner", "OWNER", "ID_OWNER", "NAME_OWNER", "ADDR_OWNER", "OWNER_F1", "Владельцы ТС",
                          "Наименование владельца ТС", "Владелецы ТС", "владельца ТС", "владелеца ТС", "владельца ТС",
                          vehicles("ID_OWNER")));
    b.append(oneName("RefDocTypes", "DOCTYPES", "ID_DOCTYPE", "NAMEDOC", "Типы документов", "Наименование документа",
                     "Типы документов", del("Типы документов"), " Типы документов", "Наименование документа",
                     "Наименование типа  документа", "Поле  \"Тип документа\" не заполнено\"", "",
                     {documents("ID_DOCTYPE")}));
    // The vehicle-type book is counted in TRANSPORT by name, through NAMETRANSP.
    b.append(oneName("RefTsTypes", "TSTYPES", "ID_TSTYPES", "TSTYPES", "Типы транспортных средств",
                     "Наименование транспортного средства", "Типы TC", del("Виды ТС"), " Типы ТС",
                     "Наименование типа ТС", "Наименование ТС ", "Поле \"Тип ТС не заполнено\"", "",
                     {vehicles("NAMETRANSP", true)}));
    b.append(oneName("RefEdIzm", "EDIZM", "ID_EDIZM", "EDIZM", "Единицы измерений груза", "Единица измерения",
                     "Единицы измерений", del("Единицы мзмерений"), " Единицы измерения груза",
                     "Наименование ед. измерения", "", "Поле  \"Единица измерения \" не заполнено\"",
                     "Поле  \"Единица измерения груза \" не заполнено\"", {documents("EDIZM", true)}));
    b.append(oneName("RefUpakov", "UPAKOV", "ID_UPAKOV", "UPAKOV", "Типы упаковки", "Наименование упаковки",
                     "Виды упаковки", del("Типы упаковки"), "Типы упаковки", "Наименование типа упаковки",
                     "Наименование типа упаковки ", "Поле  \"Тип упаковки\" не заполнено\"",
                     "Поле  \"Тип упаковки груза\" не заполнено\"", {documents("UPAKOV", true)}));
    return b;
}

// The value as the column keeps it: empty weights as no value.
QVariant stored(const ReferenceDef &def, const QString &field, const QVariant &v)
{
    for (const RefEditField &f : def.fields)
        if (f.field == field && f.weight)
            return (v.isNull() || v.toString().isEmpty()) ? QVariant() : QVariant(v.toDouble());
    // Any other null becomes an empty string, so text columns get '' rather than NULL.
    return v.isNull() ? QVariant(QString()) : v;
}

} // namespace

const QStringList &organisationTailFields()
{
    static const QStringList f{QStringLiteral("ADDRES_UR"), QStringLiteral("BANK"), QStringLiteral("K_S"),
                               QStringLiteral("R_S"),       QStringLiteral("BIK"),  QStringLiteral("OKPO"),
                               QStringLiteral("KPP"),       QStringLiteral("INN")};
    return f;
}

const QVector<ReferenceDef> &referenceBooks()
{
    // A static local is built once, thread-safely, on the first call. The pointers the find
    // functions return point into it and stay valid.
    static const QVector<ReferenceDef> books = makeBooks();
    return books;
}

const ReferenceDef *findReference(const QString &table)
{
    // The match ignores letter case and the first hit wins; nullptr when no description has that
    // table.
    for (const ReferenceDef &d : referenceBooks())
        if (d.table.compare(table, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

const ReferenceDef *findReferenceByAction(const QString &action)
{
    for (const ReferenceDef &d : referenceBooks())
        if (d.action.compare(action, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

const ReferenceDef &transportBook()
{
    // Kept out of referenceBooks(), so findReference("TRANSPORT") and
    // findReferenceByAction("RefTs") return nullptr for it.
    static const ReferenceDef d = [] {
        ReferenceDef t = book("RefTs", "TRANSPORT", "ID_TRANSP", "NAMETRANSP", "Транспортные средства", 21);
        auto col = [&t](const char *title, const char *field) {
            t.columns.append({QString::fromUtf8(title), QString::fromLatin1(field)});
        };
        col("Наименование транспорта", "NAMETRANSP");
        col("Гос. нрмер ТС", "STATENUMB");
        col("RF индификатор ", "IDRF");
        col("Марка ТС", "NAMEMODEL");
        col("Вес пустого ТС", "W_EMPTYCAR");
        col("Вес с водит.", "ATT_DRIVER");
        col("Владелец ТС", "NAME_OWNER");
        col("Адрес владельца", "ADDR_OWNER");
        col("Марка прицепа", "NAMETR");
        col("Гос. № прицепа", "STATENUM_T");
        col("Вес пустого прицепа", "W_EMPTY_TR");
        t.openError = QStringLiteral("Транспортные средства");
        t.deleteMessage = QStringLiteral("Ошибка при удалении записи в таблице ТС:");
        t.fields = {{QStringLiteral("NAMETRANSP"), QStringLiteral("Наименование транспортного средства")}};
        t.uses = {journal("ID_TRANSP")};
        // list() selects from this join. The LEFT JOINs keep vehicles that have no model, owner or
        // trailer, with nulls in those columns.
        t.listFrom = QStringLiteral("TRANSPORT T LEFT JOIN MODEL M ON M.ID_MODEL = T.ID_MODEL LEFT JOIN OWNER O ON "
                                    "O.ID_OWNER = T.ID_OWNER LEFT JOIN TRAILER TR ON TR.ID_TRAILER = T.ID_TRAILER");
        t.searchFromAtOpen = 0;
        // The operator types a name or, more often, a state number.
        t.findColumns = {1, 2};
        return t;
    }();
    return d;
}

bool CheckString(const QString &text)
{
    // Only digits and dots pass, and empty text passes too. For example, "12.5" and "1..2" give
    // true, while "12,5" gives false.
    for (const QChar c : text)
        if (!(c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return false;
    return true;
}

QString ConvStateNum(const QString &text)
{
    // Removes only the space character, not tabs, and then upper-cases the text. For example, "а
    // 123 вс" becomes "А123ВС".
    QString s = text;
    s.remove(QLatin1Char(' '));
    return s.toUpper();
}

bool isBuiltInEventType(int id)
{
    static const int builtIn[] = {126, 127, 129, 130, 132, 141, 142, 143};
    for (int b : builtIn)
        if (b == id)
            return true;
    return false;
}

int ReferenceRows::locatePrefix(int column, const QString &text) const
{
    return locatePrefix(QVector<int>{column}, text);
}

int ReferenceRows::locatePrefix(const QVector<int> &columns, const QString &text) const
{
    // An empty text never matches. Rows are scanned in order, and within a row the columns in the
    // order given. The first row with any column starting with the text is returned. Columns
    // outside the row are skipped.
    if (text.isEmpty())
        return -1;
    for (int row = 0; row < rows.size(); ++row) {
        const QVector<QVariant> &r = rows[row];
        for (int column : columns)
            if (column >= 0 && column < r.size() && store::startsWithText(r[column].toString(), text))
                return row;
    }
    return -1;
}

ReferenceRepository::ReferenceRepository(const ReferenceDef &def) : m_def(def) {}

// Reads every row of a statement straight from the engine: a list of
// 100 000 rows is read in a fraction of what the generic result layer takes.
ReferenceRows readQueryRows(const QString &sql, const QStringList &fields)
{
    ReferenceRows out;
    out.fields = fields;
    // On a server the rows come through the Qt driver, with the same field-to-column mapping and
    // the same errors as the SQLite path below.
    if (Database::isServer()) {
        // A database server: the rows through the driver.
        QSqlQuery q = Database::prepare(sql);
        Database::exec(q);
        const QSqlRecord rec = q.record();
        const int n = int(fields.size());
        QVector<int> column(n, -1);
        for (int f = 0; f < n; ++f) {
            // The first result column whose name matches, letter case ignored, is used. A field
            // with no column throws before any row is read.
            for (int c = 0; c < rec.count() && column[f] < 0; ++c)
                if (rec.fieldName(c).compare(fields[f], Qt::CaseInsensitive) == 0)
                    column[f] = c;
            if (column[f] < 0)
                throw DbError(QStringLiteral("Field '%1' not found").arg(fields[f]));
        }
        while (q.next()) {
            QVector<QVariant> row(n);
            for (int f = 0; f < n; ++f) {
                const QVariant v = q.value(column[f]);
                // Dates become ISO text, so server rows look like the text that SQLite returns.
                row[f] = v.typeId() == QMetaType::QDate ? QVariant(v.toDate().toString(Qt::ISODate)) : v;
            }
            out.rows.append(std::move(row));
        }
        return out;
    }
    sqlite3 *db = Database::nativeHandle(Database::connection());
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    // On a prepare failure the engine's message is thrown; there is no statement to finalize.
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    // The statement's column of each field wanted (names in any letter case).
    const int n = int(fields.size());
    QVector<int> column(n, -1);
    // The column[f] < 0 test keeps the first result column when several share a name.
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        for (int f = 0; f < n; ++f)
            if (column[f] < 0 && name.compare(fields[f], Qt::CaseInsensitive) == 0)
                column[f] = c;
    }
    for (int f = 0; f < n; ++f)
        if (column[f] < 0) {
            // The statement is finalized before each throw that follows a successful prepare, and
            // before the normal return.
            sqlite3_finalize(stmt);
            throw DbError(QStringLiteral("Field '%1' not found").arg(fields[f]));
        }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QVector<QVariant> row(n);
        for (int f = 0; f < n; ++f) {
            const int i = column[f];
            // The storage type of each value picks the QVariant type: integers become qint64 and
            // floats become double. NULL stays an invalid QVariant. Text and any other type are
            // read as UTF-8 with the exact byte length.
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                row[f] = qint64(sqlite3_column_int64(stmt, i));
                break;
            case SQLITE_FLOAT:
                row[f] = sqlite3_column_double(stmt, i);
                break;
            case SQLITE_NULL:
                break;
            default:
                row[f] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                           sqlite3_column_bytes(stmt, i));
            }
        }
        out.rows.append(std::move(row));
    }
    // A step result other than SQLITE_DONE ends the read with an error. The message is read before
    // finalize, and the rows read so far are dropped.
    if (rc != SQLITE_DONE) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        throw DbError(message);
    }
    sqlite3_finalize(stmt);
    return out;
}

ReferenceRows ReferenceRepository::list() const
{
    // The id comes first, so row[0] is the id and the description's column i is row[i + 1]. That
    // is the indexing that findColumns and locatePrefix use.
    QStringList fields{m_def.idField};
    for (const RefColumn &c : m_def.columns)
        fields << c.field;
    // Names in the alphabet's order, letter case ignored (Ё after Е).
    return readQueryRows(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 COLLATE %4")
                             .arg(fields.join(QStringLiteral(", ")),
                                  m_def.listFrom.isEmpty() ? m_def.table : m_def.listFrom, m_def.orderField,
                                  QLatin1String(store::TextCollation)),
                         fields);
}

std::optional<RefValues> ReferenceRepository::record(int id) const
{
    // Table and column names are formatted into the text and only the id is bound. The field names
    // are upper-cased, so callers can look values up by upper-case names whatever case the engine
    // reports.
    QSqlQuery q = Database::prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(m_def.table, m_def.idField));
    q.addBindValue(id);
    Database::exec(q);
    if (!q.next())
        return std::nullopt;
    RefValues v;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        v.insert(rec.fieldName(i).toUpper(), q.value(i));
    return v;
}

int ReferenceRepository::insert(const RefValues &values) const
{
    auto &dm = zv::store::TBVDMod1::instance();
    // The id is allocated before the insert and returned. Names and bound values come from two
    // passes over the same unchanged hash, so their orders match.
    const int id = dm.AllocateID(m_def.table, m_def.idField);
    QStringList names{m_def.idField};
    QStringList marks{QStringLiteral("?")};
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
    }
    QSqlQuery q =
        Database::prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(m_def.table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    q.addBindValue(id);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        q.addBindValue(stored(m_def, it.key(), it.value()));
    Database::exec(q);
    return id;
}

bool ReferenceRepository::update(int id, const RefValues &values) const
{
    // With nothing to set, no statement runs, and the result tells only whether the record exists.
    if (values.isEmpty())
        return record(id).has_value();
    QStringList sets;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        sets << it.key() + QStringLiteral(" = ?");
    QSqlQuery q = Database::prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                        .arg(m_def.table, sets.join(QStringLiteral(", ")), m_def.idField));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        q.addBindValue(stored(m_def, it.key(), it.value()));
    q.addBindValue(id);
    Database::exec(q);
    // The result is false when no row was affected, for example when the id does not exist.
    return q.numRowsAffected() > 0;
}

bool ReferenceRepository::remove(int id) const
{
    QSqlQuery q = Database::prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(m_def.table, m_def.idField));
    q.addBindValue(id);
    Database::exec(q);
    // The result is false when no row had that id.
    return q.numRowsAffected() > 0;
}

QVector<int> ReferenceRepository::usage(int id) const
{
    QVector<int> counts;
    QString name;
    bool nameRead = false;
    // Gives one count per use, in the order of the uses, so usageQuestion can pair counts[i] with
    // uses[i]. The name is read at most once for all by-name uses. A missing record or a blank
    // name counts 0 without running a query.
    for (const RefUse &use : m_def.uses) {
        QVariant key = id;
        if (use.byName) {
            if (!nameRead) {
                const auto rec = record(id);
                name = rec ? rec->value(m_def.nameField()).toString() : QString();
                nameRead = true;
            }
            if (name.trimmed().isEmpty()) {
                counts.append(0);
                continue;
            }
            key = name;
        }
        QSqlQuery q =
            Database::prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(use.table, use.column));
        q.addBindValue(key);
        Database::exec(q);
        counts.append(q.next() ? q.value(0).toInt() : 0);
    }
    return counts;
}

// Only uses with a count above zero are named. For cargo counts {3, 2} the question starts "Запись
// используется в 3 записях журнала событий и в 2 документах на груз." With no use at all the
// result is an empty string.
QString ReferenceRepository::usageQuestion(int id) const
{
    const QVector<int> counts = usage(id);
    QStringList parts;
    for (int i = 0; i < counts.size(); ++i)
        if (counts[i] > 0)
            parts << QStringLiteral("%1 %2").arg(counts[i]).arg(m_def.uses[i].what);
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("Запись используется в %1. После удаления там останется пустое наименование. "
                          "Удалить запись ?")
        .arg(parts.join(QStringLiteral(" и в ")));
}

int ReferenceRepository::width(const QString &field) const
{
    QSqlQuery q = Database::prepare(QStringLiteral("PRAGMA table_info(%1)").arg(m_def.table));
    Database::exec(q);
    static const QRegularExpression sizeRe(QStringLiteral("CHAR\\s*\\(\\s*(\\d+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    while (q.next()) {
        if (q.value(1).toString().compare(field, Qt::CaseInsensitive) != 0)
            continue;
        const auto m = sizeRe.match(q.value(2).toString());
        // The number after CHAR is taken, which also covers VARCHAR. For example, "VARCHAR(40)"
        // gives 40. Other types, and a field that is not found, give 0, which callers treat as no
        // limit.
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    return 0;
}

QString ReferenceRepository::tooLong(const RefValues &values, const QHash<QString, QString> &labels) const
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            continue;
        const int w = width(it.key());
        if (w > 0 && it.value().toString().size() > w)
            return QStringLiteral("Поле \"%1\" может содержать не более %2 символов, введено %3")
                .arg(labels.value(it.key(), it.key()))
                .arg(w)
                .arg(it.value().toString().size());
    }
    return QString();
}

} // namespace zv::reference
