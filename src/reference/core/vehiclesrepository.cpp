/*
 * Gives access to vehicles through the data module's shared datasets and through direct
 * statements. The list functions work on BVQTransport, and both finders go through lookup, which
 * sets parameters on BVQTsEv and re-opens it. byId and firstByStateNumber move the cursor of the
 * table dataset BVTTransport. The static functions run prepared statements on the store's
 * connection. currentRow reads whichever dataset row is current into a VehicleRecord, so a locate
 * or first() must come before it.
 */
#include "reference/core/vehiclesrepository.h"

#include <QSqlQuery>
#include <QTime>
#include <QVariant>

#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/fieldvalue.h"
#include "store/core/textorder.h"

namespace zv::reference {

using zv::store::Dataset;
using zv::store::LocateMode;
using zv::store::TBVDMod1;

// Only a reference to the data module is kept; the module must outlive the repository.
VehiclesRepository::VehiclesRepository(TBVDMod1 &dm) : m_dm(dm) {}

void VehiclesRepository::openList() { TBVDMod1::OpenIfClosed(m_dm.BVQTransport); }

void VehiclesRepository::reopenList()
{
    // Closing first forces a fresh read even when the list is already open, where OpenIfClosed
    // would keep the old rows.
    m_dm.BVQTransport.close();
    m_dm.BVQTransport.open();
}

VehicleIdentifiers VehiclesRepository::listedIdentifiers()
{
    Dataset &q = m_dm.BVQTransport;
    TBVDMod1::OpenIfClosed(q);
    const int numberColumn = q.fieldByName(QStringLiteral("STATENUMB")).index();
    const int tagColumn = q.fieldByName(QStringLiteral("IDRF")).index();
    // The column indices are resolved once before the loop; the count returned bounds it, and null
    // values become empty strings through toString.
    const int rows = q.fetchAllRows();
    VehicleIdentifiers out;
    out.stateNumbers.reserve(rows);
    out.tags.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        out.stateNumbers.append(q.rowValue(row, numberColumn).toString());
        out.tags.append(q.rowValue(row, tagColumn).toString());
    }
    return out;
}

// Fields that a query may lack (the table component has no model name) read
// as empty.
VehicleRecord VehiclesRepository::currentRow(Dataset &ds)
{
    auto text = [&ds](const char *name) {
        const QString field = QLatin1String(name);
        return ds.fieldIndex(field) < 0 ? QString() : ds.fieldByName(field).asString();
    };
    VehicleRecord v;
    // ID_TRANSP is read without the presence check that text() makes, so every dataset passed here
    // must have that field.
    v.id = ds.fieldByName(QStringLiteral("ID_TRANSP")).asInt();
    v.stateNumber = text("STATENUMB");
    v.rfid = text("IDRF");
    v.trailerNumber = text("STATENUM_T");
    v.name = text("NAMETRANSP");
    v.emptyWeight = text("W_EMPTYCAR");
    v.trailerEmpty = text("W_EMPTY_TR");
    v.modelName = text("NameModel");
    return v;
}

std::optional<VehicleRecord> VehiclesRepository::lookup(const QString &stateNumber, const QString &tag)
{
    Dataset &q = m_dm.BVQTsEv;
    // The query is closed before its parameters change so that the open below runs with the new
    // values.
    q.close();
    // A parameter without a value is NULL and matches no row.
    q.setParam(QStringLiteral("IN_STATENUMB"), stateNumber.isEmpty() ? QVariant() : QVariant(stateNumber));
    q.setParam(QStringLiteral("IN_RFID"), tag.isEmpty() ? QVariant() : QVariant(tag));
    q.open();
    // With no match the query is left open and empty, which empties any grid bound to it.
    if (q.isEmpty())
        return std::nullopt;
    // first() makes the first of several matching rows the one that currentRow reads.
    q.first();
    return currentRow(q);
}

std::optional<VehicleRecord> VehiclesRepository::findByStateNumber(const QString &stateNumber)
{
    return lookup(stateNumber, QString());
}

std::optional<VehicleRecord> VehiclesRepository::findByRfid(const QString &tag) { return lookup(QString(), tag); }

std::optional<VehicleRecord> VehiclesRepository::byId(int id)
{
    Dataset &t = m_dm.BVTTransport;
    TBVDMod1::OpenIfClosed(t);
    // An identifier of 0 is refused before the locate; a successful locate leaves BVTTransport on
    // that row for currentRow.
    if (id == 0 || !t.locate(QStringLiteral("ID_TRANSP"), id))
        return std::nullopt;
    return currentRow(t);
}

std::optional<VehicleRecord> VehiclesRepository::firstByStateNumber(const QString &stateNumber)
{
    Dataset &t = m_dm.BVTTransport;
    TBVDMod1::OpenIfClosed(t);
    if (stateNumber.isEmpty() || !t.locate(QStringLiteral("STATENUMB"), stateNumber, LocateMode::Exact))
        return std::nullopt;
    return currentRow(t);
}

std::optional<VehicleRecord> VehiclesRepository::otherWithStateNumber(const QString &stateNumber, int exceptId)
{
    QString number = stateNumber;
    // Blanks are removed here and by REPLACE in the statement, so "A 123 BC" and "A123BC" compare
    // equal; letter case follows store::TextCollation.
    number.remove(QLatin1Char(' '));
    if (number.isEmpty())
        return std::nullopt;
    QSqlQuery q = store::Database::prepare(
        QStringLiteral("SELECT ID_TRANSP, STATENUMB, NAMETRANSP FROM TRANSPORT WHERE REPLACE(STATENUMB, ' ', '') = ? "
                       "COLLATE %1 AND ID_TRANSP IS NOT ? ORDER BY ID_TRANSP LIMIT 1")
            .arg(QLatin1String(store::TextCollation)));
    q.addBindValue(number);
    q.addBindValue(exceptId);
    store::Database::exec(q);
    if (!q.next())
        return std::nullopt;
    VehicleRecord r;
    r.id = q.value(0).toInt();
    r.stateNumber = q.value(1).toString();
    r.name = q.value(2).toString();
    return r;
}

namespace {

QDate dateOf(const QVariant &v)
{
    // A null value gives an invalid QDate; a value that is not a QDate is parsed from its trimmed
    // text.
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return store::fieldvalue::parseDate(v.toString().trimmed());
}

QString timeOf(const QVariant &v)
{
    // A QTime is formatted as hh:mm:ss; any other value is kept as its trimmed text.
    if (v.typeId() == QMetaType::QTime)
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    return v.toString().trimmed();
}

} // namespace

std::optional<VehicleHistory> VehiclesRepository::historyOf(int transpId, int count)
{
    // An identifier of 0 returns nothing without running a statement.
    if (transpId == 0)
        return std::nullopt;
    // The tare and the vehicle's last empty weighing (modes 1 and 3): its
    // date tells the tare's age only when it recorded the stored weight.
    const QString lastEmpty = QStringLiteral("(SELECT E.%1 FROM EVENJRN E WHERE E.ID_TRANSP = T.ID_TRANSP AND "
                                             "E.MODE_EN_DP IN (1, 3) ORDER BY E.DATE_EVEN DESC, E.TIME_EVEN DESC, "
                                             "E.ID_RECORD DESC LIMIT 1)");
    // lastEmpty is filled twice, once with DATE_EVEN and once with WCARGO, so both subqueries read
    // the same newest empty weighing; the columns are 0 tare, 1 its date, 2 its weight, 3 state
    // number.
    QSqlQuery t = store::Database::prepare(
        QStringLiteral("SELECT T.W_EMPTYCAR, %1, %2, T.STATENUMB FROM TRANSPORT T "
                       "WHERE T.ID_TRANSP = ?")
            .arg(lastEmpty.arg(QLatin1String("DATE_EVEN")), lastEmpty.arg(QLatin1String("WCARGO"))));
    t.addBindValue(transpId);
    store::Database::exec(t);
    if (!t.next())
        return std::nullopt;
    VehicleHistory h;
    h.stateNumber = t.value(3).toString().trimmed();
    h.tare = t.value(0).toString().trimmed();
    // A stored tare of "0" counts as no tare.
    if (h.tare == QLatin1String("0"))
        h.tare.clear();
    // For example, a tare of "12500" and a last empty weighing of "12500" set tareDate, while
    // "12480" leaves it null; the trimmed texts are compared, not numbers.
    if (!h.tare.isEmpty() && t.value(2).toString().trimmed() == h.tare)
        h.tareDate = dateOf(t.value(1));

    QSqlQuery q = store::Database::prepare(
        QStringLiteral("SELECT EJ.DATE_EVEN, EJ.TIME_EVEN, EJ.WCARGO, C.NAMECARGO, EJ.MODE_EN_DP FROM EVENJRN EJ "
                       "LEFT JOIN CARGO C ON C.ID_CARGO = EJ.ID_CARGO WHERE EJ.ID_TRANSP = ? "
                       "ORDER BY EJ.DATE_EVEN DESC, EJ.TIME_EVEN DESC, EJ.ID_RECORD DESC LIMIT ?"));
    q.addBindValue(transpId);
    q.addBindValue(count);
    store::Database::exec(q);
    while (q.next()) {
        VehicleWeighing w;
        w.date = dateOf(q.value(0));
        w.time = timeOf(q.value(1));
        w.weight = q.value(2).toString().trimmed();
        // The LEFT JOIN keeps weighings with no cargo or an unknown cargo; their null name becomes
        // an empty string.
        w.cargo = q.value(3).toString().trimmed();
        w.mode = q.value(4).toInt();
        h.weighings.append(w);
    }
    // A vehicle with no journal rows still returns its number and tare, with an empty list of
    // weighings.
    return h;
}

} // namespace zv::reference
