/*
 * Supplies the cargo document window's data from the shared datasets of TBVDMod1 and from direct
 * SQL through Database. The lists and look-ups scan the reference queries by their name column,
 * and load, eventOf, dayDocument and fillPresets gather the values a window opens with. save runs
 * checkDocument and the column-width check, then writes BVTDocument and KOLVO in one transaction
 * and re-reads BVQDoc. Several methods move the cursor of a shared dataset, so a caller that
 * relies on its position must set it again.
 */
#include "documents/core/documentrepository.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>

#include <cmath>

#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/dberror.h"
#include "store/core/textorder.h"

namespace zv::documents {

using zv::store::Database;
using zv::store::Dataset;
using zv::store::LocateMode;
using zv::store::TBVDMod1;

namespace {

// The column that holds the displayed name in each list's query, read by names() and partyId().
// The empty string after the switch is reached only for a value outside the enumerators.
const char *nameField(DocumentList list)
{
    switch (list) {
    case DocumentList::DocTypes:
        return "NAMEDOC";
    case DocumentList::Cargo:
        return "NAMECARGO";
    case DocumentList::EdIzm:
        return "EDIZM";
    case DocumentList::Upakov:
        return "UPAKOV";
    case DocumentList::GrOtpr:
        return "NAME_GR_OT";
    case DocumentList::GrPol:
        return "NAME_GR_PL";
    case DocumentList::Pokup:
        return "NAME_POKUP";
    case DocumentList::Post:
        return "NAME_POST";
    }
    return "";
}

// Party and DocumentList share their enumerator names, so each party maps to the list of the same
// name. Post, and any other value, falls to the final return.
DocumentList listOf(Party p)
{
    switch (p) {
    case Party::GrOtpr:
        return DocumentList::GrOtpr;
    case Party::GrPol:
        return DocumentList::GrPol;
    case Party::Pokup:
        return DocumentList::Pokup;
    case Party::Post:
        break;
    }
    return DocumentList::Post;
}

const char *idField(Party p)
{
    switch (p) {
    case Party::GrOtpr:
        return "ID_GR_OTPR";
    case Party::GrPol:
        return "ID_GR_POL";
    case Party::Pokup:
        return "ID_POKUP";
    case Party::Post:
        break;
    }
    return "ID_POST";
}

// A whole number as typed (spaces around allowed).
bool isInteger(const QString &s)
{
    // toLongLong fails on a fraction, a comma or a value beyond 64 bits, so "12,5" and "1.0" are
    // both refused.
    bool ok = false;
    s.trimmed().toLongLong(&ok);
    return ok;
}

// A number with a point or a comma as the decimal separator.
std::optional<double> number(const QString &s)
{
    QString t = s.trimmed();
    // Only the separator is swapped: " 3,5 " yields 3.5, while "1 000,5" still fails because of
    // the inner space.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Infinity and NaN are refused, so save() passes on only finite values.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Widths of the text columns of DOCUMENT as the database declares them.
QHash<QString, int> documentWidths()
{
    QHash<QString, int> widths;
    // On a server database, information_schema gives the lengths directly. Names are uppercased to
    // match the keys that tooLong() looks up, and columns without a length are left out.
    if (Database::isServer()) {
        QSqlQuery q = Database::prepare(
            QStringLiteral("SELECT upper(column_name), character_maximum_length FROM information_schema.columns "
                           "WHERE table_schema = current_schema() AND table_name = 'document' AND "
                           "character_maximum_length IS NOT NULL"));
        Database::exec(q);
        while (q.next())
            widths.insert(q.value(0).toString(), q.value(1).toInt());
        return widths;
    }
    QSqlQuery q = Database::prepare(QStringLiteral("PRAGMA table_info(DOCUMENT)"));
    Database::exec(q);
    static const QRegularExpression sizeRe(QStringLiteral("CHAR\\s*\\(\\s*(\\d+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    while (q.next())
        if (const auto m = sizeRe.match(q.value(2).toString()); m.hasMatch())
            widths.insert(q.value(1).toString().toUpper(), m.captured(1).toInt());
    return widths;
}

// The first text longer than its column, said as the reference editors say
// it; nothing is cut.
std::optional<SaveProblem> tooLong(const DocumentInput &in)
{
    // Widths are read again on every call. A column that is absent from the hash reads as 0 below
    // and is not checked.
    const QHash<QString, int> widths = documentWidths();
    const struct {
        const QString &value;
        const char *column;
        const char *field;
        const char *label;
    } texts[] = {
        {in.cargo, "NAME_PRODU", "CBCargo", "Наименование товара (груза)"},
        {in.numberDoc, "NUMBER_DOC", "EditNumDoc", "Номер документа"},
        {in.numberNak, "NUMBER_NAK", "EditNumNakl", "№ накладной"},
        {in.numberDov, "NUMBER_DOV", "EditNumDover", "№ доверенности"},
        {in.cargoCode, "COD_PRODUC", "EditCodCargo", "Код товара (груза)"},
        {in.edIzm, "EDIZM", "CBEdIzm", "Ед. измерния"},
        {in.upakov, "UPAKOV", "CBUpakov", "Вид упаковки"},
        {in.net, "WCARGO", "EditWeight", "Вес груза (нетто)"},
        {in.gross, "DOC_FIELD1", "EditWeightBr", "Вес груза (брутто)"},
        {in.comment, "COMMENT", "EditComm", "Комментарий"},
    };
    // The list order decides which overflow is reported. If NAME_PRODU is declared 40 wide, a
    // 41-unit cargo yields the message with 40 and 41 and names CBCargo. Lengths are counted in
    // QString units.
    for (const auto &t : texts) {
        const int w = widths.value(QString::fromLatin1(t.column));
        if (w > 0 && t.value.size() > w)
            return SaveProblem{QString::fromLatin1(t.field),
                               QStringLiteral("Поле \"%1\" может содержать не более %2 символов, введено %3")
                                   .arg(QString::fromUtf8(t.label))
                                   .arg(w)
                                   .arg(t.value.size())};
    }
    return std::nullopt;
}

} // namespace

std::optional<SaveProblem> checkDocument(const DocumentInput &in)
{
    // Required texts are checked first and in this order, and a value of only spaces counts as
    // empty. Only the first missing field is returned, so an empty cargo hides an empty gross
    // weight.
    const struct {
        const QString &value;
        const char *field;
        const char *message;
    } required[] = {
        {in.cargo, "CBCargo", "Поле \"Наименвание товара (груза)\" должно быть заполнено"},
        {in.net, "EditWeight", "Поле \"Вес груза (нетто)\" должно быть заполнено"},
        {in.gross, "EditWeightBr", "Поле \"Вес груза (брутто)\" должно быть заполнено"},
    };
    for (const auto &r : required)
        if (r.value.trimmed().isEmpty())
            return SaveProblem{QString::fromLatin1(r.field), QString::fromUtf8(r.message)};
    const struct {
        const QString &value;
        const char *field;
        const char *label;
        bool whole;
    } numbers[] = {
        {in.kolvo, "EditKolvo", "Количество", false},
        {in.kolvoMest, "EditKolMest", "Количество мест", true},
        {in.price, "EditPrice", "Цена", false},
        {in.summa, "EditSumma", "Сумма", false},
        {in.numSklad, "EditNumSklad", "Номер по складской карточке", true},
    };
    // Number fields are optional, so a blank one is skipped. Whole fields go through isInteger and
    // the rest through number(): "12,32" passes for Количество but is refused for Количество мест,
    // with "целым" in the message.
    for (const auto &n : numbers) {
        if (n.value.trimmed().isEmpty())
            continue;
        const bool ok = n.whole ? isInteger(n.value) : number(n.value).has_value();
        if (!ok)
            return SaveProblem{QString::fromLatin1(n.field),
                               QStringLiteral("Поле \"%1\": \"%2\" не является %3 числом. Документ не сохранен")
                                   .arg(QString::fromUtf8(n.label), n.value.trimmed(),
                                        n.whole ? QStringLiteral("целым") : QStringLiteral("допустимым"))};
    }
    return std::nullopt;
}

DocumentRepository::DocumentRepository(TBVDMod1 &dm) : m_dm(dm) {}

// Each list maps to a dataset held by the data module, so reading a list moves that dataset's
// cursor.
Dataset &DocumentRepository::query(DocumentList list)
{
    switch (list) {
    case DocumentList::DocTypes:
        return m_dm.BVQDocTypes;
    case DocumentList::Cargo:
        return m_dm.BVQRefCargo;
    case DocumentList::EdIzm:
        return m_dm.BVQEdIzm;
    case DocumentList::Upakov:
        return m_dm.BVQUpakov;
    case DocumentList::GrOtpr:
        return m_dm.BVQGrOtpr;
    case DocumentList::GrPol:
        return m_dm.BVQGrPol;
    case DocumentList::Pokup:
        return m_dm.BVQPokup;
    case DocumentList::Post:
        break;
    }
    return m_dm.BVQPost;
}

QStringList DocumentRepository::names(DocumentList list)
{
    Dataset &q = query(list);
    // The query is closed before it is opened, so the rows come fresh from the database.
    q.close();
    q.open();
    QStringList out;
    const QString field = QString::fromLatin1(nameField(list));
    for (q.first(); !q.eof(); q.next())
        out << q.fieldByName(field).asString();
    // This leaves the cursor on the first row rather than past the end.
    q.first();
    return out;
}

std::optional<int> DocumentRepository::partyId(Party party, const QString &name)
{
    Dataset &q = query(listOf(party));
    // The query is opened only when closed, so unlike names() the rows are not re-read. The scan
    // stops at the first match, so with duplicate names the first row wins and the cursor stays on
    // it.
    TBVDMod1::OpenIfClosed(q);
    const QString field = QString::fromLatin1(nameField(listOf(party)));
    // The look-up ignores letter case but wants the whole name.
    for (q.first(); !q.eof(); q.next())
        if (zv::store::compareText(q.fieldByName(field).asString(), name) == 0)
            return q.fieldByName(QString::fromLatin1(idField(party))).asInt();
    return std::nullopt;
}

std::optional<int> DocumentRepository::docTypeId(const QString &name)
{
    Dataset &q = m_dm.BVQDocTypes;
    TBVDMod1::OpenIfClosed(q);
    // The dataset's exact locate is used here rather than the case-ignoring scan of partyId(). On
    // success the cursor stands on the found row.
    if (!q.locate(QStringLiteral("NAMEDOC"), name, LocateMode::Exact))
        return std::nullopt;
    return q.fieldByName(QStringLiteral("ID_DOCTYPE")).asInt();
}

QString DocumentRepository::cargoCode(const QString &name, int *cargoId)
{
    Dataset &q = m_dm.BVQRefCargo;
    TBVDMod1::OpenIfClosed(q);
    // When the name is not found, *cargoId keeps the value the caller set. An empty result can
    // also mean that a cargo was found but has no code.
    if (!q.locate(QStringLiteral("NAMECARGO"), name, LocateMode::Exact))
        return QString();
    if (cargoId)
        *cargoId = q.fieldByName(QStringLiteral("ID_CARGO")).asInt();
    return q.fieldByName(QStringLiteral("CODCARGO")).asString();
}

std::optional<StoredDocument> DocumentRepository::load(int documentId)
{
    Dataset &q = m_dm.BVQDocEv;
    // The query is reopened with the document as its parameter, and no row means the document does
    // not exist.
    q.close();
    q.setParam(QStringLiteral("IN_ID_DOCUMENT"), documentId);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    // A column the query does not provide reads as empty instead of failing.
    auto s = [&q](const char *f) {
        const int i = q.fieldIndex(QString::fromLatin1(f));
        return i < 0 ? QString() : q.field(i).asString();
    };
    StoredDocument d;
    d.docType = s("NAMEDOC");
    d.numberDoc = s("NUMBER_DOC");
    d.numberNak = s("NUMBER_NAK");
    d.numberDov = s("NUMBER_DOV");
    d.edIzm = s("EDIZM");
    d.upakov = s("UPAKOV");
    d.cargoCode = s("COD_PRODUC");
    d.kolvo = s("KOLVO");
    d.price = s("PRICE");
    d.summa = s("SUMMA");
    d.kolvoMest = s("KOLVO_MEST");
    d.numSklad = s("NUM_SKLAD");
    d.comment = s("COMMENT");
    d.grOtpr = s("NAME_GR_OT");
    d.grPol = s("NAME_GR_PL");
    d.pokup = s("NAME_POKUP");
    d.post = s("NAME_POST");
    return d;
}

std::optional<EventPresets> DocumentRepository::eventOf(int documentId)
{
    if (documentId <= 0)
        return std::nullopt;
    // The event chosen is the one with the lowest ID_RECORD that carries the document. Because of
    // the LEFT JOIN, a missing cargo gives an empty name and code, and a NULL ID_CARGO gives a
    // cargoId of 0.
    QSqlQuery q = Database::prepare(
        QStringLiteral("SELECT EJ.DATE_EVEN, EJ.TIME_EVEN, EJ.ID_CARGO, C.NAMECARGO, C.CODCARGO, EJ.RESFIELD_1, "
                       "EJ.WCARGO FROM EVENJRN EJ LEFT JOIN CARGO C ON C.ID_CARGO = EJ.ID_CARGO "
                       "WHERE EJ.ID_DOCUMEN = ? ORDER BY EJ.ID_RECORD LIMIT 1"));
    q.addBindValue(documentId);
    Database::exec(q);
    if (!q.next())
        return std::nullopt;
    EventPresets p;
    // Only the first ten characters are parsed as an ISO date, so text such as YYYY-MM-DDTHH:MM:SS
    // still gives its date. Any other text gives an invalid QDate.
    p.date = QDate::fromString(q.value(0).toString().left(10), Qt::ISODate);
    p.time = q.value(1).toString();
    p.cargoId = q.value(2).toInt();
    p.cargo = q.value(3).toString();
    p.cargoCode = q.value(4).toString();
    // RESFIELD_1 is the net and WCARGO the gross, as in fillPresets() for the journal row.
    p.net = q.value(5).toString();
    p.gross = q.value(6).toString();
    return p;
}

std::optional<DayDocument> DocumentRepository::dayDocument(int row)
{
    Dataset &q = m_dm.BVQDoc;
    TBVDMod1::OpenIfClosed(q);
    if (q.isEmpty())
        return std::nullopt;
    // A negative row keeps the current position, so -1 reads the document the list already stands
    // on.
    if (row >= 0)
        q.setRecNo(row);
    DayDocument d;
    d.id = q.fieldByName(QStringLiteral("ID_DOCUMEN")).asInt();
    // save() always writes NAME_PRODU, because checkDocument requires the cargo.
    d.filled = !q.fieldByName(QStringLiteral("NAME_PRODU")).asString().isEmpty();
    return d;
}

std::optional<DocumentOpening> DocumentRepository::storedDayDocument(int row)
{
    // dayDocument() opened BVQDoc and positioned it, and the fields below are read from that same
    // row. cargoCode and cargoId keep their defaults.
    if (!dayDocument(row))
        return std::nullopt;
    Dataset &d = m_dm.BVQDoc;
    DocumentOpening o;
    o.fill = false;
    o.documentId = d.fieldByName(QStringLiteral("ID_DOCUMEN")).asInt();
    o.date = d.fieldByName(QStringLiteral("DATE_DOC")).asDate();
    o.time = d.fieldByName(QStringLiteral("TIME_DOC")).asString();
    o.cargo = d.fieldByName(QStringLiteral("NAME_PRODU")).asString();
    o.net = d.fieldByName(QStringLiteral("WCARGO")).asString();
    o.gross = d.fieldByName(QStringLiteral("DOC_FIELD1")).asString();
    return o;
}

std::optional<EventPresets> DocumentRepository::fillPresets(int documentId)
{
    // The journal's current row is the fallback, including when documentId is 0 or less.
    if (auto e = eventOf(documentId))
        return e;
    Dataset &j = m_dm.BVQWrEvJrn;
    if (!j.active() || j.isEmpty())
        return std::nullopt;
    EventPresets p;
    p.date = j.fieldByName(QStringLiteral("DATE_EVEN")).asDate();
    p.time = j.fieldByName(QStringLiteral("TIME_EVEN")).asString();
    p.cargoId = j.fieldByName(QStringLiteral("ID_CARGO")).asInt();
    p.cargo = j.fieldByName(QStringLiteral("NAMECARGO")).asString();
    p.cargoCode = j.fieldByName(QStringLiteral("CODCARGO")).asString();
    p.net = j.fieldByName(QStringLiteral("RESFIELD_1")).asString();
    p.gross = j.fieldByName(QStringLiteral("WCARGO")).asString();
    return p;
}

std::optional<SaveProblem> DocumentRepository::save(int documentId, const DocumentInput &in)
{
    // The checks that need no database run first, and tooLong() then reads the column widths.
    // Either refusal returns before any row is touched.
    if (auto problem = checkDocument(in))
        return problem;
    if (auto problem = tooLong(in))
        return problem;
    Dataset &t = m_dm.BVTDocument;
    TBVDMod1::OpenIfClosed(t);
    // The problem has an empty field because no box is to blame.
    if (documentId <= 0 || !t.locate(QStringLiteral("ID_DOCUMEN"), documentId))
        return SaveProblem{
            QString(), QStringLiteral("Документ не найден в базе данных (возможно, он удален). Данные не сохранены")};
    // The row and a quantity with decimals (which the whole-number column
    // keeps as the engine stores it) in one commit.
    Database::beginTransaction();
    t.edit();
    try {
        auto setId = [&t](const char *f, int id) {
            if (id != 0)
                t.fieldByName(QString::fromLatin1(f)).setInteger(id);
        };
        auto setText = [&t](const char *f, const QString &v) {
            // Blank text keeps the stored value. Any other text is written as typed, surrounding
            // spaces included.
            if (!v.trimmed().isEmpty())
                t.fieldByName(QString::fromLatin1(f)).setString(v);
        };
        auto setWhole = [&t](const char *f, const QString &v) {
            // There is no further check here, because checkDocument has already accepted the
            // trimmed text as a whole number.
            if (!v.trimmed().isEmpty())
                t.fieldByName(QString::fromLatin1(f)).setInteger(v.trimmed().toLongLong());
        };
        auto setNumber = [&t](const char *f, const QString &v) {
            // number() has a value here because checkDocument accepted every non-blank price and
            // sum.
            if (!v.trimmed().isEmpty())
                t.fieldByName(QString::fromLatin1(f)).setFloat(*number(v));
        };
        setId("ID_POST", in.postId);
        setId("ID_POKUP", in.pokupId);
        setId("ID_GR_OTPR", in.grOtprId);
        setId("ID_GR_POL", in.grPolId);
        setId("ID_DOCTYPE", in.docTypeId);
        if (in.date.isValid())
            t.fieldByName(QStringLiteral("DATE_DOC")).setDate(in.date);
        setText("TIME_DOC", in.time);
        setText("NUMBER_DOC", in.numberDoc);
        setText("NUMBER_NAK", in.numberNak);
        setText("NUMBER_DOV", in.numberDov);
        setText("COMMENT", in.comment);
        setText("COD_PRODUC", in.cargoCode);
        // Cargo, net and gross are always written, because checkDocument never lets them be blank.
        t.fieldByName(QStringLiteral("NAME_PRODU")).setString(in.cargo);

        setText("EDIZM", in.edIzm);
        setText("UPAKOV", in.upakov);
        setWhole("KOLVO_MEST", in.kolvoMest);
        t.fieldByName(QStringLiteral("WCARGO")).setString(in.net);
        t.fieldByName(QStringLiteral("DOC_FIELD1")).setString(in.gross);
        setNumber("PRICE", in.price);
        setNumber("SUMMA", in.summa);
        setWhole("NUM_SKLAD", in.numSklad);
        t.post();
        if (!in.kolvo.trimmed().isEmpty()) {
            const double kolvo = *number(in.kolvo);
            QSqlQuery q = Database::prepare(QStringLiteral("UPDATE DOCUMENT SET KOLVO = ? WHERE ID_DOCUMEN = ?"));
            // A whole value below 1e15 is bound as an integer, which is exact because a double
            // holds every integer up to 2^53. So 15 binds as 15, while 12.32 and 2e15 bind as
            // doubles.
            if (kolvo == std::floor(kolvo) && std::fabs(kolvo) < 1e15)
                q.addBindValue(qint64(kolvo));
            else
                q.addBindValue(kolvo);
            q.addBindValue(documentId);
            Database::exec(q);
        }
        Database::commit();
    } catch (...) {
        // The edit is cancelled and the transaction rolled back. The dataset is then refreshed so
        // that it shows the stored row again.
        if (t.state() == Dataset::State::Edit)
            t.cancel();
        Database::rollback();
        // A failed refresh is swallowed, so the caller receives the original exception.
        try {
            if (t.active())
                t.refresh();
        } catch (const zv::store::DbError &) {
        }
        throw;
    }
    // BVQDoc is reopened so that the day's list, and its filled flag, show the saved values.
    m_dm.BVQDoc.close();
    m_dm.BVQDoc.open();
    return std::nullopt;
}

} // namespace zv::documents
