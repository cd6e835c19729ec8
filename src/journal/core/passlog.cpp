#include "journal/core/passlog.h"

#include <QTimer>

#include "base/messages.h"
#include "scale/core/receivesession.h"
#include "store/core/database.h"
#include "store/core/dberror.h"
#include "store/core/passesrepository.h"

namespace zv::journal {

namespace {
// Passes kept while the table cannot be written: beyond them the oldest go.
constexpr int MaxPending = 1000;
constexpr int RetryMs = 1000;
} // namespace

PassLog::PassLog(zv::scale::ReceiveSession *session) : QObject(session), m_retry(new QTimer(this))
{
    setObjectName(QStringLiteral("PassLog"));
    m_retry->setSingleShot(true);
    m_retry->setInterval(RetryMs);
    connect(m_retry, &QTimer::timeout, this, &PassLog::flush);
    connect(session, &zv::scale::ReceiveSession::passBegan, this, &PassLog::began);
    connect(session, &zv::scale::ReceiveSession::passEnded, this, &PassLog::ended);
}

void PassLog::began(const zv::scale::Pass &pass)
{
    if (m_pending.size() >= MaxPending)
        m_pending.removeFirst();
    m_pending.append(Entry{pass, 0, false});
    flush();
}

void PassLog::ended(const zv::scale::Pass &pass)
{
    // The pass that ended is the last one begun (written or not, it stays
    // here until its end is written).
    if (m_pending.isEmpty() || m_pending.last().ended) {
        // Begun before the log followed the session: written whole.
        m_pending.append(Entry{pass, 0, true});
    } else {
        m_pending.last().pass = pass;
        m_pending.last().ended = true;
    }
    flush();
}

void PassLog::flush()
{
    using zv::store::Database;
    // A pass going on whose rise is written has nothing to write yet.
    if (m_pending.isEmpty() || (m_pending.first().id != 0 && !m_pending.first().ended))
        return;
    try {
        // A write inside another's transaction would be rolled back with it.
        if (zv::store::inTransaction()) {
            m_retry->start();
            return;
        }
        const QSqlDatabase db = Database::connection();
        while (!m_pending.isEmpty()) {
            Entry &e = m_pending.first();
            if (e.id == 0) {
                e.id = zv::store::PassesRepository::begin(db, e.pass.begin, e.pass.peakText);
                emit passWritten(e.id, false);
            }
            if (!e.ended)
                break; // the pass goes on: its end comes later
            zv::store::PassesRepository::end(db, e.id, e.pass.begin, e.pass.end, e.pass.peakText, e.pass.ending);
            const int id = e.id;
            m_pending.removeFirst();
            emit passWritten(id, true);
        }
        m_failureShown = false;
    } catch (const zv::store::DbError &e) {
        if (!m_failureShown) {
            m_failureShown = true;
            zv::Messages::warning(QStringLiteral("Проезд через весы не записан в журнал проездов: %1. Запись будет "
                                                 "повторена.")
                                      .arg(e.message()));
        }
        m_retry->start();
    }
}

} // namespace zv::journal
