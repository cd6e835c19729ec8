#pragma once
// The table PASSES: every crossing of the platform the indicator showed, and
// the event recorded during it. Written by the workstation as the receive
// session sees a pass begin and end; read by the journal browser, the
// report and `zvtool passes`.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>

class QSqlDatabase;

namespace zv::store {

struct TableDef;

// PASSES: every crossing of the platform the indicator showed (the weight
// rose to the threshold and fell back), with the event recorded during it
// (0 for none). Kept outside the catalogue like JRNDELETED and created
// where missing (at every opening of a database made before it).
const TableDef &passesTable();
void ensurePassesTable(const QString &connectionName);

// A transaction is open on the connection of the run: a write made now
// would be committed or rolled back with it.
bool inTransaction();

struct PassRow {
    int id = 0;
    QDateTime begin; // the rise (local time)
    QDateTime end;   // the last fall; invalid while the vehicle is on the platform
    double durationSeconds = 0;
    QString peak;                // the highest reading, as the indicator sent it
    int eventId = 0;             // ID_RECORD of the event recorded during it, 0 for none
    bool eventInJournal = false; // that event is still in the journal
    QString ending;              // "", "fall", "link", "lost"
    // Without a weighing: no event recorded during it, or its event deleted.
    bool unrecorded() const { return !eventInJournal; }
};

class PassesRepository {
public:
    // A pass began: a new row with a never-reused identifier, returned.
    // Passes still open from an earlier run (the program stopped before it
    // saw their end) are marked "lost" first. Throws DbError.
    static int begin(const QSqlDatabase &db, const QDateTime &at, const QString &peak);
    // The pass ended: its last fall, duration, peak and how it ended.
    static void end(const QSqlDatabase &db, int passId, const QDateTime &begin, const QDateTime &end,
                    const QString &peak, const QString &ending);
    // Links to the event every pass without one that overlaps the
    // measurement from..to (a pass still going on overlaps when it began
    // before `to`). Returns how many were linked. Throws DbError.
    static int linkToEvent(const QSqlDatabase &db, int eventId, const QDateTime &from, const QDateTime &to);
    // The passes that began on the dates from..to (both included), oldest
    // first; with unrecordedOnly those without a weighing in the journal.
    static QList<PassRow> list(const QSqlDatabase &db, const QDate &from, const QDate &to, bool unrecordedOnly);
    // How many passes of those dates have no weighing in the journal.
    static qint64 countUnrecorded(const QSqlDatabase &db, const QDate &from, const QDate &to);
    // The same under a condition on the pass's row P (its date DATE_PASS and
    // time TIME_PASS), with '?' markers bound to `params` in order.
    static qint64 countUnrecordedWhere(const QSqlDatabase &db, const QString &condition, const QVariantList &params);

    // The texts the browser and zvtool show for how a pass ended.
    static QString endingText(const QString &ending);
};

} // namespace zv::store
