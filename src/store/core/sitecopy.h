#pragma once
// Moving a site from its database file to a database server: the tables made
// on the server and every row copied, in one transaction on the server (all
// or nothing). Identifiers stay as they are, and every table's sequence is
// set past both its highest identifier and the high-water mark the file kept
// (IDMARKS), so that no number given out at the site is given again. The
// order of arrival of the rows is kept. Passwords still kept as typed are
// copied as their hashes. The hash chain of the journal and the checkpoints
// of the file's backups are copied too: the chain goes on on the server.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace zv::store {

struct SiteCopyResult {
    QString source; // the file copied
    QString target; // "host:port/database" of the server
    struct Table {
        QString name;
        qint64 rows = 0;
    };
    QList<Table> tables;
    // What the file holds and the server has no place for (tables of other
    // programs), not copied.
    QStringList leftBehind;
};

// Copies the database of the site in `dir` (holding zv.db) into the empty
// database the server URI names. Throws DbError naming the file or the
// server and why; the server database is then left as it was. `progress` is
// told each table as it starts and its rows as they go.
SiteCopyResult
copySiteToServer(const QString &dir, const QString &uri,
                 const std::function<void(const QString &table, qint64 done, qint64 total)> &progress = {});

} // namespace zv::store
