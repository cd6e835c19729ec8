#pragma once
// The identification fields of the weighing page: vehicle (state number,
// RFID tag, trailer), comment, cargo, cargo type, driver and the cargo's
// properties, with their lists, the look-up of what the operator types and
// the "..." buttons of the search dialogs and reference books.
//
// A look-up runs on every change of a field's text, typed or set by the
// program; a look-up's own write into the other identification field, and a
// refill of a list, start no look-up of their own. What a look-up finds is
// told by the signals; the page keeps the identifiers.
#include <QWidget>

#include "journal/core/eventrecorder.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace zv::reference {
class NamesRepository;
struct NameListDef;
} // namespace zv::reference

namespace zv::journal {

class IdentificationPanel : public QWidget {
    Q_OBJECT
public:
    explicit IdentificationPanel(QWidget *parent = nullptr);

    // The yellow tint of required fields.
    static void markRequired(QWidget *field, bool required);

    // --- RFID
    // Shows or hides the RFID field, its label and its search button.
    void showRfidControls(bool on);
    void markRfidRequired(bool required);
    void hideRfidFound();

    // --- texts as they stand
    QString stateNumber() const;
    QString rfid() const;
    QString driver() const;
    QString cargo() const;
    QString cargoType() const;
    QString comment() const;
    QString cargoProperties() const;

    // Start of the shift: every text emptied without a look-up, the trailer hidden.
    void clearQuietly();
    // Every text emptied; each emptied list field runs its look-up.
    void clearAll();
    // After a weighing: state number, driver and cargo emptied (their look-ups run).
    void clearForNextVehicle();
    void clearCargo();
    // "Пустой": no cargo to enter.
    void setCargoAllowed(bool allowed);
    void focusField(CheckField field);

    // Re-reads the vehicles and the name lists and refills the lists; the
    // texts left in the fields are looked up again. False when a query
    // could not be opened (its box was shown).
    bool refillLists();

    // What a search dialog chose.
    void showChosenVehicle(const QString &stateNumb, const QString &idrf);
    void showChosenCargo(const QString &name);
    void showChosenCargoType(const QString &name);
    void showChosenDriver(const QString &fio);

    // "Справочник ТС" (here or beside the vehicle grid): the reference, then
    // the state numbers refilled.
    void openVehiclesReference();

signals:
    // A look-up found the identifier of what a field shows (0: the vehicle
    // or cargo named by no row).
    void vehicleLookedUp(int transpId);
    void cargoLookedUp(int cargoId);
    void cargoTypeLookedUp(int cargoTypeId);
    void driverLookedUp(int driverId);
    // The "..." buttons: a search dialog or a reference book is wanted; the
    // lists of a reference are refilled once it is closed.
    void vehicleSearchRequested();
    void cargoSearchRequested();
    void cargoTypeSearchRequested();
    void driverSearchRequested();
    void vehiclesReferenceRequested();
    void cargoReferenceRequested();
    void cargoTypesReferenceRequested();
    void driversReferenceRequested();

private:
    void CBStateNumPropertiesChange();
    void CBRFIDPropertiesChange();
    void CBCargoPropertiesChange();
    void CBCargoTypesPropertiesChange();
    void CBDriverPropertiesChange();
    void vehicleLookup(bool byNumber);
    // The row whose name equals the text, letter case ignored: *id its
    // identifier, -1 for none. False after an engine error (box shown).
    bool nameLookup(const zv::reference::NameListDef &list, const QString &text, const QString &displayName, int *id);
    bool fillTransportLists(bool withRfid);
    bool fillList(QComboBox *box, zv::reference::NamesRepository &names);
    void refillAfterReference(void (IdentificationPanel::*reference)(), QComboBox *box,
                              const zv::reference::NameListDef &list, const QString &displayName);
    void connectField(QComboBox *box, void (IdentificationPanel::*lookup)());

    QComboBox *CBStateNum = nullptr;
    QToolButton *BtFindStNum = nullptr;
    QToolButton *BtTS = nullptr;
    QLabel *lbRFID = nullptr;
    QComboBox *CBRFID = nullptr;
    QToolButton *BtFindRFID = nullptr;
    QLabel *LbRFIDdef = nullptr;
    QLabel *LbTr = nullptr;
    QLineEdit *EditStNumTr = nullptr;
    QLineEdit *EditComment = nullptr;
    QComboBox *CBCargo = nullptr;
    QToolButton *BtFindCargo = nullptr;
    QToolButton *BtRefCargo = nullptr;
    QComboBox *CBCargoTypes = nullptr;
    QToolButton *BtFindCargoTypes = nullptr;
    QToolButton *BtCargoTp = nullptr;
    QComboBox *CBDriver = nullptr;
    QToolButton *cxButton13 = nullptr;
    QToolButton *BtDriver = nullptr;
    QLineEdit *EditCargoProp = nullptr;
    QComboBox *CBEven = nullptr;

    // Set while a look-up writes the other identification field, or a list
    // is refilled: those writes start no look-up of their own.
    int m_quietFields = 0;
};

} // namespace zv::journal
