#pragma once
// Changes of the journal made at other workstations of a database server:
// the server tells every connected workstation when a transaction that
// changed the journal commits (LISTEN/NOTIFY on the channel "zv_journal",
// raised by a trigger that `zvtool db init` makes), so that the day grids
// follow within a moment. Nothing on the embedded engine: there one
// workstation works on the file.
#include <QObject>

class QSqlDatabase;

namespace zv::store {

class JournalNotices : public QObject {
    Q_OBJECT
public:
    static JournalNotices &instance();
    // The channel the server announces the journal's changes on.
    static constexpr const char *Channel = "zv_journal";

    // Listens on the connection (the store's own, each time it is opened
    // anew on a server). Nothing for another engine.
    void listenOn(const QSqlDatabase &db);

signals:
    // The journal was changed and committed by another connection.
    void changedElsewhere();

private:
    JournalNotices() = default;
};

} // namespace zv::store
