/*
 * Gives each name list a fixed description (a pointer to a query member of the data module plus
 * its identifier and name columns) and wraps one description and one module in a repository. The
 * factories copy the description into the repository, which keeps a reference to the module, so
 * the caller must keep the module alive. Reads open the shared query if needed, fetch every row
 * and read cells by column index.
 */
#include "reference/core/namesrepository.h"

#include "store/core/datamodule.h"
#include "store/core/textorder.h"

namespace zv::reference {

using zv::store::Dataset;
using zv::store::TBVDMod1;

namespace NameLists {

const NameListDef &drivers()
{
    // A function-local static is built once, on the first call, so the returned reference stays
    // valid for the rest of the program.
    static const NameListDef def{&TBVDMod1::BVQDriver, QStringLiteral("ID_DRIVER"), QStringLiteral("FIO_D")};
    return def;
}

const NameListDef &cargo()
{
    static const NameListDef def{&TBVDMod1::BVQRefCargo, QStringLiteral("ID_CARGO"), QStringLiteral("NAMECARGO")};
    return def;
}

const NameListDef &cargoTypes()
{
    static const NameListDef def{&TBVDMod1::BVQCargoTypes, QStringLiteral("ID_CARGOTY"), QStringLiteral("NAMECARGOT")};
    return def;
}

} // namespace NameLists

NamesRepository::NamesRepository(TBVDMod1 &dm, const NameListDef &def) : m_dm(dm), m_def(def) {}

NamesRepository NamesRepository::drivers(TBVDMod1 &dm) { return NamesRepository(dm, NameLists::drivers()); }
NamesRepository NamesRepository::cargo(TBVDMod1 &dm) { return NamesRepository(dm, NameLists::cargo()); }
NamesRepository NamesRepository::cargoTypes(TBVDMod1 &dm) { return NamesRepository(dm, NameLists::cargoTypes()); }

// The member pointer is applied to the module, so every repository over the same list uses one
// dataset and shares its open state and rows.
Dataset &NamesRepository::query() const { return m_dm.*(m_def.query); }

void NamesRepository::open() { TBVDMod1::OpenIfClosed(query()); }

void NamesRepository::reopen()
{
    Dataset &q = query();
    q.close();
    q.open();
}

QStringList NamesRepository::names()
{
    Dataset &q = query();
    TBVDMod1::OpenIfClosed(q);
    // Missing columns are the engine's error, as reading them by name would be.
    const int column = q.fieldByName(m_def.nameField).index();
    // The row count from fetchAllRows bounds the loop and sizes the reserve, so the list does not
    // regrow while it is filled.
    const int rows = q.fetchAllRows();
    QStringList out;
    out.reserve(rows);
    for (int row = 0; row < rows; ++row)
        out.append(q.rowValue(row, column).toString());
    return out;
}

std::optional<int> NamesRepository::idOfName(const QString &name)
{
    Dataset &q = query();
    TBVDMod1::OpenIfClosed(q);
    // The empty check comes after opening, so even an empty lookup leaves the list open.
    if (name.isEmpty())
        return std::nullopt;
    const int nameColumn = q.fieldByName(m_def.nameField).index();
    const int idColumn = q.fieldByName(m_def.idField).index();
    const int rows = q.fetchAllRows();
    // A linear scan where the first match wins. With duplicate names, the row earliest in the
    // query's order gives the identifier.
    for (int row = 0; row < rows; ++row)
        if (zv::store::compareText(q.rowValue(row, nameColumn).toString(), name) == 0)
            return q.rowValue(row, idColumn).toInt();
    return std::nullopt;
}

} // namespace zv::reference
