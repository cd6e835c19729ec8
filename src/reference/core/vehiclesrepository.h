#pragma once
// The vehicles as the weighing page and the recording see them: the list of
// all vehicles (state numbers and RFID tags in the list's order), the lookup
// of one vehicle by its state number or its tag, and single vehicles by
// identifier or number for the recording.
//
// The list is the shared query BVQTransport (ordered by NAMETRANSP), the
// lookup the shared query BVQTsEv, which stays open on the rows found so that
// a grid bound to it shows the vehicle. Every function throws
// zv::store::DbError with the engine's message when the engine fails; the
// window puts its fixed prefix in front of it.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace zv::store {
class Dataset;
class TBVDMod1;
} // namespace zv::store

namespace zv::reference {

struct VehicleRecord {
    int id = 0;            // ID_TRANSP
    QString stateNumber;   // STATENUMB
    QString rfid;          // IDRF
    QString trailerNumber; // STATENUM_T, empty without a trailer
    QString name;          // NAMETRANSP
    QString emptyWeight;   // W_EMPTYCAR, weight text
    QString trailerEmpty;  // W_EMPTY_TR, weight text
    QString modelName;     // NameModel (lookups only)
};

// One weighing of a vehicle as its history shows it.
struct VehicleWeighing {
    QDate date;     // DATE_EVEN
    QString time;   // TIME_EVEN, "hh:mm:ss"
    QString weight; // WCARGO, weight text as recorded
    QString cargo;  // NAMECARGO, empty for none
    int mode = 0;   // MODE_EN_DP
};

// A vehicle's last weighings and its stored tare.
struct VehicleHistory {
    QString stateNumber;                // STATENUMB
    QVector<VehicleWeighing> weighings; // newest first
    QString tare;                       // W_EMPTYCAR; empty when none is stored
    // The date of the vehicle's last empty weighing when it recorded the
    // stored tare; null when the tare was set otherwise (by hand) or no empty
    // weighing of the vehicle is left in the journal.
    QDate tareDate;
};

// State numbers and tags of the vehicle list, row by row.
struct VehicleIdentifiers {
    QStringList stateNumbers;
    QStringList tags;
};

class VehiclesRepository {
public:
    explicit VehiclesRepository(zv::store::TBVDMod1 &dm);

    // --- the vehicle list (BVQTransport)
    void openList();   // opens it unless it is open
    void reopenList(); // closes and re-opens it: changes made elsewhere show
    // The identifiers of the open list in its order (opens it when closed).
    VehicleIdentifiers listedIdentifiers();

    // --- lookups (BVQTsEv): the comparison is exact, letter case included.
    // An empty text names no vehicle (an empty tag would otherwise find any
    // vehicle without a tag); the query is then open and empty. Of several
    // matches the first is returned.
    std::optional<VehicleRecord> findByStateNumber(const QString &stateNumber);
    std::optional<VehicleRecord> findByRfid(const QString &tag);

    // --- single vehicles of the table, found by an indexed statement
    std::optional<VehicleRecord> byId(int id);
    // The first vehicle whose number equals the text exactly; nothing for an
    // empty text.
    std::optional<VehicleRecord> firstByStateNumber(const QString &stateNumber);
    // Another vehicle than `exceptId` with this state number, blanks and
    // letter case aside (the number as the editor stores it); nothing for an
    // empty number. Two vehicles never share a number: the weighing page
    // finds a vehicle by it.
    static std::optional<VehicleRecord> otherWithStateNumber(const QString &stateNumber, int exceptId);

    // The vehicle's last `count` weighings, newest first (one statement on
    // the journal's index by vehicle), and its stored tare with the date of
    // the empty weighing that set it. Nothing for an identifier naming no
    // vehicle.
    static std::optional<VehicleHistory> historyOf(int transpId, int count = 5);

private:
    std::optional<VehicleRecord> lookup(const QString &stateNumber, const QString &tag);
    static VehicleRecord currentRow(zv::store::Dataset &ds);

    zv::store::TBVDMod1 &m_dm;
};

} // namespace zv::reference
