/*
 * Tells server URIs from directory paths, parses server URIs with libpq into keyword pairs, and
 * rejects any URI that carries a password. The pairs serve two purposes: a short form for messages
 * and a quoted connection string. resolveLocation joins both paths: a server text is checked by
 * parsing and returned trimmed, and any other text is made into a clean absolute path.
 */
#include "store/core/location.h"

#include "store/core/dberror.h"

#include <QDir>

#include <libpq-fe.h>

namespace zv::store {

bool isServerLocation(const QString &text)
{
    const QString t = text.trimmed();
    return t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
           || t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString ServerLocation::value(const QString &key) const
{
    // Linear search in which the first pair with the key wins; an absent key gives an empty
    // string.
    for (const auto &p : params)
        if (p.first == key)
            return p.second;
    return {};
}

QString ServerLocation::display() const
{
    // Falls back to hostaddr, then to localhost, and for the database to the user name; e.g.
    // host=db1, port=5433, dbname=zv gives "db1:5433/zv", and with only user=ops it gives
    // "localhost/ops".
    QString host = value(QStringLiteral("host"));
    if (host.isEmpty())
        host = value(QStringLiteral("hostaddr"));
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    const QString port = value(QStringLiteral("port"));
    QString db = value(QStringLiteral("dbname"));
    if (db.isEmpty())
        db = value(QStringLiteral("user"));
    return host + (port.isEmpty() ? QString() : QLatin1Char(':') + port) + QLatin1Char('/') + db;
}

QString ServerLocation::connectString() const
{
    QStringList parts;
    for (const auto &p : params) {
        QString v = p.second;
        // Backslashes are doubled before quotes are escaped, so the backslash put in front of a
        // quote is not doubled in turn: O'B is written as 'O\'B'.
        v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        v.replace(QLatin1Char('\''), QLatin1String("\\'"));
        parts << p.first + QStringLiteral("='") + v + QLatin1Char('\'');
    }
    return parts.join(QLatin1Char(' '));
}

ServerLocation parseServerLocation(const QString &uri)
{
    const QString text = uri.trimmed();
    if (!isServerLocation(text))
        throw DbError(QStringLiteral("\"%1\" не является адресом сервера базы данных (postgresql://...)").arg(text));
    char *error = nullptr;
    const QByteArray utf8 = text.toUtf8();
    PQconninfoOption *options = PQconninfoParse(utf8.constData(), &error);
    if (!options) {
        const QString reason = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("нет памяти");
        PQfreemem(error);
        throw DbError(QStringLiteral("Адрес сервера базы данных \"%1\" не принят: %2").arg(text, reason));
    }
    ServerLocation loc;
    loc.uri = text;
    bool password = false;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString key = QString::fromUtf8(o->keyword);
        // A password is only noted, not kept, so that the options are freed before the error is
        // thrown.
        if (key == QLatin1String("password")) {
            password = true;
            continue;
        }
        loc.params.append({key, QString::fromUtf8(o->val)});
    }
    PQconninfoFree(options);
    if (password)
        throw DbError(QStringLiteral("В адресе сервера базы данных не указывается пароль: он хранится в файле "
                                     "~/.pgpass (или в файле, названном в PGPASSFILE, или в файле служб)"));
    return loc;
}

QString resolveLocation(const QString &text, const QString &base)
{
    if (isServerLocation(text)) {
        // Parsed only so that a bad URI throws DbError; the parsed result is discarded.
        parseServerLocation(text);
        return text.trimmed();
    }
    if (QDir::isAbsolutePath(text))
        return QDir::cleanPath(text);
    return QDir::cleanPath(QDir(base.isEmpty() ? QDir::currentPath() : base).absoluteFilePath(text));
}

} // namespace zv::store
