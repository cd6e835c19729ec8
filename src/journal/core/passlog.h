#pragma once
// Notes every crossing the receive session sees into the table PASSES: a
// row when the weight reaches the threshold, its end, duration and peak when
// the platform is empty again. A write that cannot be made now (a recording
// holds a transaction open while a box waits for the operator, the file is
// locked or read only) is kept and made at the next chance; the operator is
// told once while the writes fail.
#include <QList>
#include <QObject>

#include "scale/core/passwatch.h"

class QTimer;

namespace zv::scale {
class ReceiveSession;
}

namespace zv::journal {

class PassLog : public QObject {
    Q_OBJECT
public:
    // Follows the session's passes; a child of the session.
    explicit PassLog(zv::scale::ReceiveSession *session);

    // Passes seen but not yet (wholly) written.
    int pending() const { return int(m_pending.size()); }
    // Writes what is pending now, if it can.
    void flush();

signals:
    // A pass is in the table with its identifier (began) or its end (ended).
    void passWritten(int passId, bool ended);

private:
    void began(const zv::scale::Pass &pass);
    void ended(const zv::scale::Pass &pass);

    struct Entry {
        zv::scale::Pass pass;
        int id = 0;         // written as begun with this identifier
        bool ended = false; // the pass is over (its end is to be written)
    };
    QList<Entry> m_pending;
    QTimer *m_retry;
    bool m_failureShown = false;
};

} // namespace zv::journal
