#pragma once
// The day's journal as the weighing page shows it (the shared query of the
// day's events, BVQWrEvJrn): its opening, the row it stands on and what the
// page and other windows need to know of its rows. Engine errors are thrown
// as zv::store::DbError.
#include <QDate>
#include <QString>

namespace zv::store {
class TBVDMod1;
}

namespace zv::journal {

class DaysJournal {
public:
    explicit DaysJournal(zv::store::TBVDMod1 &dm);

    // The journal of a day, standing on its last event.
    void open(const QDate &day);
    // Re-reads the journal of the day it holds.
    void reopen();
    // Re-reads the journal and the journal's table after an event's row was
    // changed elsewhere, standing on that event again.
    void reloadOn(int eventId);

    // The row the journal stands on.
    int currentRow() const;
    // ID_RECORD of the event the journal stands on; 0 when it is closed or empty.
    int currentEventId() const;
    // The state number of the vehicle of that event, trimmed; empty when none.
    QString currentStateNumber() const;
    // The gross weight text (WCARGO) of a row; empty when there is none.
    QString grossWeightAt(int row) const;

    // Stands on the event; false when the journal does not hold it.
    bool standOn(int eventId);
    // Stands on the row, or on the last one when fewer rows remain; stays
    // where it is when the journal is empty.
    void standNear(int row);

private:
    zv::store::TBVDMod1 &m_dm;
};

} // namespace zv::journal
