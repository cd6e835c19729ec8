#pragma once
// The dynamic weighings whose axles crossed the platform faster than the
// weight is guaranteed for (or at a speed that could not be measured), and
// that the operator recorded all the same. The mark lives in the archive of
// the crossing (DYNCAPT.OUTCOME "speed-question" of the row linked to the
// event), not in the journal's own columns: the journal's chain is left as
// it is.
#include <QSet>
#include <QString>

class QSqlDatabase;

namespace zv::store {

// The outcome the archive keeps for such a weighing.
inline QString speedMarkOutcome() { return QStringLiteral("speed-question"); }

// The mark as the journal grid and the report show it.
inline QString speedMarkText() { return QStringLiteral("скорость вне допуска"); }

// The events that carry the mark (one look through the archive: for a
// report). Throws DbError.
QSet<int> speedMarkedEvents(const QSqlDatabase &db);

// Whether one event carries it (through the archive's index: for a grid's
// cell). Throws DbError.
bool speedMarked(const QSqlDatabase &db, int eventId);

// How the weight was fixed, as the grid shows it (fixationText), with the
// mark when the event carries it.
QString fixationTextWithMark(int fixation, bool marked);

} // namespace zv::store
