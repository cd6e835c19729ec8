#pragma once
// A connection to a site's database that is not the program's: the sqlite3
// shell on the file, psql on a server. What it changes gets no link of the
// journal's chain (it neither has the program's triggers on the file nor
// marks its session as the program's on a server), so the audit names it.
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <gtest/gtest.h>

#include "store/core/database.h"
#include "store/core/location.h"

namespace zvtest {

class OutsideConnection {
public:
    // location: the directory of zv.db or a server URI.
    explicit OutsideConnection(const QString &location)
    {
        const bool server = zv::store::isServerLocation(location);
        QSqlDatabase db = QSqlDatabase::addDatabase(server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), Name);
        if (server) {
            db.setConnectOptions(zv::store::parseServerLocation(location).connectString());
        } else {
            db.setDatabaseName(QDir(location).filePath(QString::fromLatin1(zv::store::Database::FileName)));
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        }
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    ~OutsideConnection()
    {
        QSqlDatabase::database(Name, false).close();
        QSqlDatabase::removeDatabase(Name);
    }
    OutsideConnection(const OutsideConnection &) = delete;
    OutsideConnection &operator=(const OutsideConnection &) = delete;

    void exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(Name, false));
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    static inline const QString Name = QStringLiteral("outside");
};

} // namespace zvtest
