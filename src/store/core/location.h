#pragma once
// Where the database of the site lives: a directory holding zv.db (the
// embedded engine, one workstation) or a database server named by a
// connection URI "postgresql://[user@]host[:port]/database[?param=value...]"
// (several workstations on one journal; "?host=/dir" reaches the server
// through its Unix socket in /dir). The alias `zv` (aliases.ini, [zv] PATH)
// and every --db option take either form.
//
// A password never stands in the URI: the connection library takes it from
// ~/.pgpass, the file PGPASSFILE names, or a service file, as for every
// client of the server.
#include <QList>
#include <QPair>
#include <QString>

namespace zv::store {

// The text names a server (it begins with postgresql:// or postgres://).
bool isServerLocation(const QString &text);

struct ServerLocation {
    QString uri; // as given
    // Connection keywords of the URI in the library's own names (host, port,
    // dbname, user, sslmode ...), in the library's order.
    QList<QPair<QString, QString>> params;

    QString value(const QString &key) const;
    // "host:port/database" or "/socket/dir:port/database" for messages.
    QString display() const;
    // The keywords as one "key='value' ..." connection string.
    QString connectString() const;
};

// Reads a server URI; throws DbError (a message naming what is wrong) for a
// text the connection library does not accept or one carrying a password.
ServerLocation parseServerLocation(const QString &uri);

// A location as typed on a command line or in aliases.ini: a server URI is
// checked and kept as it stands, a directory is made absolute against base
// (the current directory when empty).
QString resolveLocation(const QString &text, const QString &base = QString());

} // namespace zv::store
