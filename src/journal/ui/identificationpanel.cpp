/*
 * Lays out the identification fields of a weighing event: editable combos for state number, RFID,
 * cargo, cargo type and driver, line edits for trailer number, comment and cargo properties, and
 * "..." buttons beside them. Editing a combo's text runs a look-up in the reference repositories
 * that emits the id found. The vehicle look-ups also write the other identifier and the trailer
 * number. m_quietFields is a counter: while it is above zero, text changes run no look-up. This
 * lets lists be refilled or one field be written from another without recursion. Search and
 * reference buttons only emit signals; after a reference signal the matching list is re-read,
 * keeping the typed text.
 */
#include "journal/ui/identificationpanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "base/messages.h"
#include "journal/ui/pagewidgets.h"
#include "reference/core/namesrepository.h"
#include "reference/core/vehiclesrepository.h"
#include "store/core/datamodule.h"
#include "store/core/dberror.h"
#include "store/core/dberrorbox.h"
#include "widgets/accessible.h"

namespace zv::journal {

using namespace pagewidgets;
using zv::store::DbError;
using zv::store::DbErrorKind;
namespace DisplayName = zv::store::DisplayName;

namespace {

// Shown as the tooltip of every field that markRequired highlights.
const char *const kRequiredHint = "Поля с желтым оттенком - обязательны для заполнения";

// Every repository in this file is built on this one data module instance.
zv::store::TBVDMod1 &dm() { return zv::store::TBVDMod1::instance(); }

} // namespace

IdentificationPanel::IdentificationPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("IdentificationPanel"));
    // Widgets are created in reading order: the focus chain follows it.
    auto *ident = new QGridLayout(this);
    ident->setContentsMargins(0, 0, 0, 0);
    // Only the field column grows with the panel; captions and buttons keep their natural width.
    ident->setColumnStretch(1, 1);
    int row = 0;

    CBStateNum = combo("CBStateNum", this);
    ident->addWidget(zv::caption(label(QStringLiteral("Гос. номер ТС"), this), CBStateNum), row, 0);
    ident->addWidget(CBStateNum, row, 1);
    BtFindStNum = ellipsisButton("BtFindStNum", QStringLiteral("Поиск по гос. номеру"), this);
    BtTS = ellipsisButton("BtTS", QStringLiteral("Справочник ТС"), this);
    ident->addWidget(BtFindStNum, row, 2);
    ident->addWidget(BtTS, row, 3);
    ++row;

    CBRFID = combo("CBRFID", this);
    lbRFID = label(QStringLiteral("Метка RFID"), this, "lbRFID");
    zv::caption(lbRFID, CBRFID);
    ident->addWidget(lbRFID, row, 0);
    ident->addWidget(CBRFID, row, 1);
    BtFindRFID = ellipsisButton("BtFindRFID", QStringLiteral("Поиск по метке RFID"), this);
    ident->addWidget(BtFindRFID, row, 2);
    LbRFIDdef = label(QStringLiteral("Радиочастотная метка определена "), this, "LbRFIDdef");
    LbRFIDdef->hide();
    ident->addWidget(LbRFIDdef, row, 3, 1, 2);
    ++row;

    EditStNumTr = edit("EditStNumTr", this);
    LbTr = label(QStringLiteral("Гос. номер прицепа"), this, "LbTr");
    zv::caption(LbTr, EditStNumTr);
    ident->addWidget(LbTr, row, 0);
    ident->addWidget(EditStNumTr, row, 1);
    // The trailer row starts hidden and is shown by the state-number look-up only when the vehicle
    // found has a trailer number.
    LbTr->hide();
    EditStNumTr->hide();
    ++row;

    EditComment = edit("EditComment", this);
    ident->addWidget(zv::caption(label(QStringLiteral("Комментарий"), this), EditComment), row, 0);
    ident->addWidget(EditComment, row, 1);
    ++row;

    CBCargo = combo("CBCargo", this);
    ident->addWidget(zv::caption(label(QStringLiteral("Наименование груза"), this), CBCargo), row, 0);
    ident->addWidget(CBCargo, row, 1);
    BtFindCargo = ellipsisButton("BtFindCargo", QStringLiteral("Поиск наименования груза"), this);
    BtRefCargo = ellipsisButton("BtRefCargo", QStringLiteral("Справочник \"Виды груза\""), this);
    ident->addWidget(BtFindCargo, row, 2);
    ident->addWidget(BtRefCargo, row, 3);
    ++row;

    CBCargoTypes = combo("CBCargoTypes", this);
    ident->addWidget(zv::caption(label(QStringLiteral("Тип груза"), this), CBCargoTypes), row, 0);
    ident->addWidget(CBCargoTypes, row, 1);
    BtFindCargoTypes = ellipsisButton("BtFindCargoTypes", QStringLiteral("Поиск типа груза"), this);
    BtCargoTp = ellipsisButton("BtCargoTp", QStringLiteral("Справочник \"Типы груза\""), this);
    ident->addWidget(BtFindCargoTypes, row, 2);
    ident->addWidget(BtCargoTp, row, 3);
    ++row;

    CBDriver = combo("CBDriver", this);
    ident->addWidget(zv::caption(label(QStringLiteral("Водитель"), this), CBDriver), row, 0);
    ident->addWidget(CBDriver, row, 1);
    cxButton13 = ellipsisButton("cxButton13", QStringLiteral("Поиск водителя"), this);
    BtDriver = ellipsisButton("BtDriver", QStringLiteral("Справочник \"Водители\""), this);
    ident->addWidget(cxButton13, row, 2);
    ident->addWidget(BtDriver, row, 3);
    ++row;

    EditCargoProp = edit("EditCargoProp", this);
    ident->addWidget(zv::caption(label(QStringLiteral("Свойства груза"), this), EditCargoProp), row, 0);
    ident->addWidget(EditCargoProp, row, 1);
    ++row;

    // Kind of event; emptied at start-up, not shown on the page.
    CBEven = combo("CBEven", this);
    CBEven->setAccessibleName(QStringLiteral("Вид события"));
    CBEven->hide();

    // Four fields are highlighted from the start; RFID gets its highlight separately through
    // markRfidRequired.
    for (QWidget *w : {static_cast<QWidget *>(CBStateNum), static_cast<QWidget *>(EditStNumTr),
                       static_cast<QWidget *>(CBCargo), static_cast<QWidget *>(CBDriver)})
        markRequired(w, true);

    // The look-ups run on every change of the text; a look-up writing the
    // other field or a list being refilled keeps them quiet.
    connectField(CBStateNum, &IdentificationPanel::CBStateNumPropertiesChange);
    connectField(CBRFID, &IdentificationPanel::CBRFIDPropertiesChange);
    connectField(CBCargo, &IdentificationPanel::CBCargoPropertiesChange);
    connectField(CBCargoTypes, &IdentificationPanel::CBCargoTypesPropertiesChange);
    connectField(CBDriver, &IdentificationPanel::CBDriverPropertiesChange);

    connect(BtFindStNum, &QToolButton::clicked, this, &IdentificationPanel::vehicleSearchRequested);
    connect(BtFindRFID, &QToolButton::clicked, this, &IdentificationPanel::vehicleSearchRequested);
    connect(BtTS, &QToolButton::clicked, this, &IdentificationPanel::openVehiclesReference);
    connect(BtFindCargo, &QToolButton::clicked, this, &IdentificationPanel::cargoSearchRequested);
    connect(BtRefCargo, &QToolButton::clicked, this, [this] {
        refillAfterReference(&IdentificationPanel::cargoReferenceRequested, CBCargo, zv::reference::NameLists::cargo(),
                             DisplayName::CargoKinds);
    });
    connect(BtFindCargoTypes, &QToolButton::clicked, this, &IdentificationPanel::cargoTypeSearchRequested);
    connect(BtCargoTp, &QToolButton::clicked, this, [this] {
        refillAfterReference(&IdentificationPanel::cargoTypesReferenceRequested, CBCargoTypes,
                             zv::reference::NameLists::cargoTypes(), DisplayName::CargoTypes);
    });
    connect(cxButton13, &QToolButton::clicked, this, &IdentificationPanel::driverSearchRequested);
    connect(BtDriver, &QToolButton::clicked, this, [this] {
        refillAfterReference(&IdentificationPanel::driversReferenceRequested, CBDriver,
                             zv::reference::NameLists::drivers(), DisplayName::Driver);
    });
}

void IdentificationPanel::connectField(QComboBox *box, void (IdentificationPanel::*lookup)())
{
    connect(box, &QComboBox::editTextChanged, this, [this, lookup] {
        // A counter rather than a bool, so nested quiet sections stay quiet until the outermost
        // one ends.
        if (!m_quietFields)
            (this->*lookup)();
    });
}

void IdentificationPanel::markRequired(QWidget *field, bool required)
{
    if (required) {
        // Replaces any style sheet set on the field; the false branch clears both the sheet and
        // the tooltip.
        field->setStyleSheet(QStringLiteral("background-color: #ffffa0;"));
        field->setToolTip(QString::fromUtf8(kRequiredHint));
    } else {
        field->setStyleSheet(QString());
        field->setToolTip(QString());
    }
}

void IdentificationPanel::showRfidControls(bool on)
{
    // The RFID caption, field and search button are shown or hidden together; the "found" label is
    // left as it is.
    CBRFID->setVisible(on);
    lbRFID->setVisible(on);
    BtFindRFID->setVisible(on);
}

void IdentificationPanel::markRfidRequired(bool required) { markRequired(CBRFID, required); }

void IdentificationPanel::hideRfidFound() { LbRFIDdef->hide(); }

QString IdentificationPanel::stateNumber() const { return CBStateNum->currentText(); }

QString IdentificationPanel::rfid() const { return CBRFID->currentText(); }

QString IdentificationPanel::driver() const { return CBDriver->currentText(); }

QString IdentificationPanel::cargo() const { return CBCargo->currentText(); }

QString IdentificationPanel::cargoType() const { return CBCargoTypes->currentText(); }

QString IdentificationPanel::comment() const { return EditComment->text(); }

QString IdentificationPanel::cargoProperties() const { return EditCargoProp->text(); }

void IdentificationPanel::clearQuietly()
{
    LbTr->hide();
    EditStNumTr->hide();
    // Emptied inside a quiet section, so no look-up runs and no *LookedUp signal is emitted. The
    // line edits have no look-ups and are cleared outside it.
    ++m_quietFields;
    for (QComboBox *c : {CBEven, CBStateNum, CBRFID, CBCargo, CBCargoTypes, CBDriver})
        c->clearEditText();
    --m_quietFields;
    EditComment->clear();
    EditCargoProp->clear();
}

void IdentificationPanel::clearAll()
{
    // Each emptied selection field runs its change operation, as any change does.
    for (QComboBox *c : {CBEven, CBStateNum, CBRFID, CBCargo, CBCargoTypes, CBDriver})
        c->setCurrentText(QString());
    EditComment->clear();
    EditCargoProp->clear();
}

void IdentificationPanel::clearForNextVehicle()
{
    // Not quiet: each cleared field runs its own look-up, while cargo type, comment and properties
    // keep their text.
    CBStateNum->clearEditText();
    CBDriver->clearEditText();
    CBCargo->clearEditText();
}

void IdentificationPanel::clearCargo() { CBCargo->clearEditText(); }

void IdentificationPanel::setCargoAllowed(bool allowed)
{
    // The text is cleared before the field is disabled, so the cargo look-up still runs for the
    // empty text.
    if (!allowed)
        CBCargo->clearEditText();
    CBCargo->setEnabled(allowed);
}

void IdentificationPanel::focusField(CheckField field)
{
    QWidget *focus = nullptr;
    switch (field) {
    case CheckField::Cargo:
        focus = CBCargo;
        break;
    case CheckField::StateNumber:
        focus = CBStateNum;
        break;
    case CheckField::Rfid:
        focus = CBRFID;
        break;
    case CheckField::Driver:
        focus = CBDriver;
        break;
    case CheckField::None:
        break;
    }
    // CheckField::None leaves the focus where it is.
    if (focus)
        focus->setFocus();
}

// Steps run in order: open the vehicles list, refill both vehicle combos, redo the state-number
// look-up, then reopen, refill and look up again for each name list. The first failure returns
// false and leaves the later lists as they were.
bool IdentificationPanel::refillLists()
{
    zv::reference::VehiclesRepository vehicles(dm());
    if (!zv::store::guardDb(DbErrorKind::Open, DisplayName::TransportShort, [&vehicles] { vehicles.openList(); }))
        return false;
    if (!fillTransportLists(true))
        return false;
    // The texts stay in the fields while the page's values were reset: a
    // value must name what its field shows, or the next event would be
    // recorded with the cargo type, driver or cargo of nobody.
    if (!CBStateNum->currentText().isEmpty())
        CBStateNumPropertiesChange();

    const struct {
        const zv::reference::NameListDef &list;
        QComboBox *box;
        QString displayName;
        void (IdentificationPanel::*lookup)();
    } lists[] = {{zv::reference::NameLists::drivers(), CBDriver, DisplayName::Driver,
                  &IdentificationPanel::CBDriverPropertiesChange},
                 {zv::reference::NameLists::cargo(), CBCargo, DisplayName::CargoKinds,
                  &IdentificationPanel::CBCargoPropertiesChange},
                 {zv::reference::NameLists::cargoTypes(), CBCargoTypes, DisplayName::CargoTypes,
                  &IdentificationPanel::CBCargoTypesPropertiesChange}};
    // The lists are processed in the order drivers, cargo, cargo types; a failure in one stops the
    // rest.
    for (const auto &l : lists) {
        zv::reference::NamesRepository names(dm(), l.list);
        if (!zv::store::guardDb(DbErrorKind::Open, l.displayName, [&names] { names.reopen(); }))
            return false;
        if (!fillList(l.box, names))
            return false;
        // Empty fields are skipped, so they emit nothing here.
        if (!l.box->currentText().isEmpty())
            (this->*l.lookup)();
    }
    return true;
}

bool IdentificationPanel::fillList(QComboBox *box, zv::reference::NamesRepository &names)
{
    QStringList items;
    // If names() throws, items stays empty: the combo is still cleared and refilled empty with its
    // text restored, and false is returned.
    const bool ok = zv::store::guardDb(DbErrorKind::Work, QString(), [&] { items = names.names(); });
    // A refill changes the list only; the text in the field stays.
    ++m_quietFields;
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    // addItems on an empty editable combo selects the first item and shows its text; resetting the
    // index and writing back the saved text undoes that.
    box->setCurrentIndex(-1);
    box->setEditText(text);
    --m_quietFields;
    return ok;
}

bool IdentificationPanel::fillTransportLists(bool withRfid)
{
    // With withRfid false only the state numbers are refilled, and the tag list keeps its old
    // entries.
    zv::reference::VehicleIdentifiers listed;
    const bool ok = zv::store::guardDb(DbErrorKind::Work, QString(),
                                       [&] { listed = zv::reference::VehiclesRepository(dm()).listedIdentifiers(); });
    ++m_quietFields;
    const QString number = CBStateNum->currentText();
    CBStateNum->clear();
    CBStateNum->addItems(listed.stateNumbers);
    CBStateNum->setCurrentIndex(-1);
    CBStateNum->setEditText(number);
    if (withRfid) {
        const QString tag = CBRFID->currentText();
        CBRFID->clear();
        CBRFID->addItems(listed.tags);
        CBRFID->setCurrentIndex(-1);
        CBRFID->setEditText(tag);
    }
    --m_quietFields;
    return ok;
}

// ---------------------------------------------------------------- look-ups

void IdentificationPanel::vehicleLookup(bool byNumber)
{
    zv::reference::VehiclesRepository vehicles(dm());
    std::optional<zv::reference::VehicleRecord> found;
    try {
        found = byNumber ? vehicles.findByStateNumber(CBStateNum->currentText())
                         : vehicles.findByRfid(CBRFID->currentText());
    } catch (const DbError &e) {
        // On a database error the fields stay untouched and no signal is emitted.
        zv::Messages::error(QStringLiteral("Ошибка выбора данных из таблицы \"ТС\" :") + e.message());
        return;
    }
    // An unknown vehicle gives an empty record, so its empty values are written. For example,
    // typing an unknown number clears RFID and hides the trailer row.
    const zv::reference::VehicleRecord v = found.value_or(zv::reference::VehicleRecord{});

    // Quiet while writing the other identifier; otherwise the RFID look-up would run and write the
    // state number back.
    ++m_quietFields;
    if (byNumber) {
        CBRFID->setEditText(v.rfid);
        EditStNumTr->setText(v.trailerNumber);
        LbTr->setVisible(!v.trailerNumber.isEmpty());
        EditStNumTr->setVisible(!v.trailerNumber.isEmpty());
    } else {
        // A look-up by RFID writes only the state number; trailer fields keep their state.
        CBStateNum->setEditText(v.stateNumber);
    }
    --m_quietFields;
    // Emitted after the quiet section, and also when nothing was found, with the empty record's
    // id.
    emit vehicleLookedUp(v.id);
}

void IdentificationPanel::CBStateNumPropertiesChange() { vehicleLookup(true); }

void IdentificationPanel::CBRFIDPropertiesChange() { vehicleLookup(false); }

bool IdentificationPanel::nameLookup(const zv::reference::NameListDef &list, const QString &text,
                                     const QString &displayName, int *id)
{
    *id = -1;
    // id is -1 first, so a failure or no match leaves -1; the return value is guardDb's bool.
    return zv::store::guardDb(DbErrorKind::Open, displayName, [&] {
        if (const std::optional<int> found = zv::reference::NamesRepository(dm(), list).idOfName(text))
            *id = *found;
    });
}

void IdentificationPanel::CBCargoPropertiesChange()
{
    int id = -1;
    if (nameLookup(zv::reference::NameLists::cargo(), CBCargo->currentText(), DisplayName::CargoKind, &id))
        emit cargoLookedUp(id >= 0 ? id : 0);
}

void IdentificationPanel::CBCargoTypesPropertiesChange()
{
    int id = -1;
    if (nameLookup(zv::reference::NameLists::cargoTypes(), CBCargoTypes->currentText(), DisplayName::CargoType, &id)
        && id >= 0)
        emit cargoTypeLookedUp(id);
}

void IdentificationPanel::CBDriverPropertiesChange()
{
    int id = -1;
    if (nameLookup(zv::reference::NameLists::drivers(), CBDriver->currentText(), DisplayName::Driver, &id) && id >= 0)
        emit driverLookedUp(id);
}

// ---------------------------------------------------------------- search dialogs and references

void IdentificationPanel::showChosenVehicle(const QString &stateNumb, const QString &idrf)
{
    CBStateNum->setEditText(stateNumb); // runs the look-up: trailer and vehicle grid follow
    // The RFID is written quietly after the state-number look-up ran, so the given idrf replaces
    // the tag that look-up wrote.
    ++m_quietFields;
    CBRFID->setEditText(idrf);
    --m_quietFields;
}

// Not quiet: each showChosen* write runs the field's look-up and emits its id.
void IdentificationPanel::showChosenCargo(const QString &name) { CBCargo->setEditText(name); }

void IdentificationPanel::showChosenCargoType(const QString &name) { CBCargoTypes->setEditText(name); }

void IdentificationPanel::showChosenDriver(const QString &fio) { CBDriver->setEditText(fio); }

void IdentificationPanel::openVehiclesReference()
{
    // With a direct connection, the handlers have returned before the list is reopened below.
    emit vehiclesReferenceRequested();
    // Only the state numbers follow the reference; the tags are re-read when
    // the page is opened again.
    zv::reference::VehiclesRepository vehicles(dm());
    if (zv::store::guardDb(DbErrorKind::Open, DisplayName::Transport, [&vehicles] { vehicles.reopenList(); }))
        fillTransportLists(false);
}

// After a reference book was used its list is re-read and the field's list
// refilled; the text in the field stays.
void IdentificationPanel::refillAfterReference(void (IdentificationPanel::*reference)(), QComboBox *box,
                                               const zv::reference::NameListDef &list, const QString &displayName)
{
    (this->*reference)();
    // Reopened only after the reference signal has been emitted; if reopening fails, the combo
    // keeps its old list.
    zv::reference::NamesRepository names(dm(), list);
    if (zv::store::guardDb(DbErrorKind::Open, displayName, [&names] { names.reopen(); }))
        fillList(box, names);
}

} // namespace zv::journal
