#pragma once
// A reference list of names over one shared query of the data module: the
// names in the query's order and the identifier of a name. One class serves
// every such list (drivers, cargo, cargo types, ...); a list is described by
// its query and the two columns it reads.
//
// Every function throws zv::store::DbError with the engine's message when the
// engine fails; the window puts its fixed prefix in front of it.
#include <QString>
#include <QStringList>

#include <optional>

namespace zv::store {
class Dataset;
class TBVDMod1;
} // namespace zv::store

namespace zv::reference {

struct NameListDef {
    zv::store::Dataset zv::store::TBVDMod1::*query; // the shared query listing the rows
    QString idField;                                // identifier column (ID_DRIVER)
    QString nameField;                              // name column as listed (FIO_D)
};

// The lists the weighing page and the search dialogs use.
namespace NameLists {
const NameListDef &drivers();    // BVQDriver: ID_DRIVER, FIO_D, ordered by FIO_D
const NameListDef &cargo();      // BVQRefCargo: ID_CARGO, NAMECARGO, as stored
const NameListDef &cargoTypes(); // BVQCargoTypes: ID_CARGOTY, NAMECARGOT, by name
} // namespace NameLists

class NamesRepository {
public:
    NamesRepository(zv::store::TBVDMod1 &dm, const NameListDef &def);

    static NamesRepository drivers(zv::store::TBVDMod1 &dm);
    static NamesRepository cargo(zv::store::TBVDMod1 &dm);
    static NamesRepository cargoTypes(zv::store::TBVDMod1 &dm);

    // Opens the list unless it is open.
    void open();
    // Closes and re-opens the list: rows added or changed elsewhere show.
    void reopen();
    // The names of the open list in its order (opens it when closed).
    QStringList names();
    // Identifier of the first row whose name equals the text, letter case
    // ignored; nothing for an empty text or when no row matches. Opens the
    // list when it is closed.
    std::optional<int> idOfName(const QString &name);

private:
    zv::store::Dataset &query() const;

    zv::store::TBVDMod1 &m_dm;
    NameListDef m_def;
};

} // namespace zv::reference
