/*
 * Wraps the data module's query of a day's events: open binds the day and stands on its last row,
 * reopen runs it again with the parameter it holds, and the readers give 0 or empty text instead
 * of reading a closed or empty query.
 */
#include "journal/core/daysjournal.h"

#include "store/core/datamodule.h"

#include <algorithm>

namespace zv::journal {

using zv::store::Dataset;

DaysJournal::DaysJournal(zv::store::TBVDMod1 &dm) : m_dm(dm) {}

void DaysJournal::open(const QDate &day)
{
    Dataset &q = m_dm.BVQWrEvJrn;
    q.close();
    q.setParam(QStringLiteral("IN_DATE"), day);
    q.open();
    q.last();
}

void DaysJournal::reopen()
{
    Dataset &q = m_dm.BVQWrEvJrn;
    q.close();
    q.open();
}

void DaysJournal::reloadOn(int eventId)
{
    // The table's cursor would keep the row as it was read before.
    m_dm.BVTEvenJrn.close();
    // When the event is gone, standOn's false is ignored and the row stays wherever reopen left
    // it.
    reopen();
    standOn(eventId);
}

int DaysJournal::currentRow() const { return m_dm.BVQWrEvJrn.recNo(); }

int DaysJournal::currentEventId() const
{
    Dataset &q = m_dm.BVQWrEvJrn;
    if (!q.active() || q.isEmpty())
        return 0;
    return q.fieldByName(QStringLiteral("ID_RECORD")).asInt();
}

QString DaysJournal::currentStateNumber() const
{
    Dataset &q = m_dm.BVQWrEvJrn;
    if (!q.active() || q.isEmpty())
        return QString();
    const int i = q.fieldIndex(QStringLiteral("StateNumb"));
    // A query without that column gives empty text.
    return i >= 0 ? q.field(i).asString().trimmed() : QString();
}

QString DaysJournal::grossWeightAt(int row) const
{
    Dataset &q = m_dm.BVQWrEvJrn;
    if (!q.active() || row < 0)
        return QString();
    const int column = q.fieldIndex(QStringLiteral("WCARGO"));
    if (column < 0)
        return QString();
    return q.rowValue(row, column).toString();
}

bool DaysJournal::standOn(int eventId) { return m_dm.BVQWrEvJrn.locate(QStringLiteral("ID_RECORD"), eventId); }

void DaysJournal::standNear(int row)
{
    Dataset &q = m_dm.BVQWrEvJrn;
    if (!q.isEmpty())
        q.setRecNo(std::min(row, q.recordCount() - 1));
}

} // namespace zv::journal
