#pragma once
// The one temporary database of the tests: a fresh zv.db made by the
// catalogue in its own temporary directory, the alias pointed at it for the
// fixture's lifetime, and small helpers to run SQL on the store's connection.
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/passwordhash.h"
#include "support/pgserver.h"

// Readable texts in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}
QT_END_NAMESPACE

namespace zvtest {

// The engine the tests' databases are made on: the file, or with
// ZV_TEST_ENGINE=server a fresh database of the binary's throwaway server
// (ctest runs the tests of the store's users a second time so).
inline bool testsOnServer() { return qEnvironmentVariable("ZV_TEST_ENGINE") == QLatin1String("server"); }

class TempDatabase {
public:
    // `subdir` puts the database below the temporary directory (for tests
    // that keep a program directory beside it). On the server the database
    // is one of its own, and the temporary directory stays for files.
    explicit TempDatabase(const QString &subdir = QString())
    {
        EXPECT_TRUE(m_dir.isValid());
        m_path = subdir.isEmpty() ? m_dir.path() : m_dir.filePath(subdir);
        if (testsOnServer()) {
            QString why;
            PgServer *server = PgServer::shared(&why);
            if (!server)
                throw std::runtime_error("no database server for the tests: " + why.toStdString());
            m_path = server->uri(server->newDatabase());
        }
        zv::store::TBVDMod1::instance().closeAll();
        // Many databases are made: their password hashes are made quickly.
        zv::store::PasswordHash::setWorkFactor(zv::store::PasswordHash::WorkFactor::Minimal);
        zv::store::createDatabase(m_path);
        zv::store::Database::setDirectory(m_path);
    }
    ~TempDatabase()
    {
        zv::store::TBVDMod1::instance().closeAll();
        zv::store::Database::setDirectory(QString());
    }
    TempDatabase(const TempDatabase &) = delete;
    TempDatabase &operator=(const TempDatabase &) = delete;

    // Directory of zv.db (the server's URI); the temporary directory around it.
    QString path() const { return m_path; }
    QString root() const { return m_dir.path(); }

    // Runs one statement; the test fails when the engine refuses it.
    static void exec(const QString &sql)
    {
        try {
            zv::store::Database::exec(sql);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "SQL refused: " << sql.toStdString() << ": " << e.what();
        }
    }
    // The first value of a query (invalid when there is no row).
    static QVariant value(const QString &sql)
    {
        QSqlQuery q(zv::store::Database::connection());
        if (!q.exec(sql)) {
            ADD_FAILURE() << "query failed: " << sql.toStdString() << " " << q.lastError().text().toStdString();
            return {};
        }
        return q.next() ? q.value(0) : QVariant();
    }
    static QString scalar(const QString &sql) { return value(sql).toString(); }
    // The first column of every row.
    static QStringList column(const QString &sql)
    {
        QSqlQuery q(zv::store::Database::connection());
        QStringList out;
        if (!q.exec(sql)) {
            ADD_FAILURE() << "query failed: " << sql.toStdString() << " " << q.lastError().text().toStdString();
            return out;
        }
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    // Makes the engine refuse a change, as a full disk or a lock would: the
    // trigger `name` on `event` ("BEFORE INSERT ON EVENJRN", "BEFORE UPDATE
    // OF RESFIELD_2 ON EVENJRN") fails the statement with `message` when
    // `condition` holds (over NEW and OLD; empty: always). allow() removes it.
    static void refuse(const QString &name, const QString &event, const QString &message,
                       const QString &condition = QString())
    {
        if (!onServer()) {
            exec(QStringLiteral("CREATE TRIGGER %1 %2 %3BEGIN SELECT RAISE(ABORT, '%4'); END")
                     .arg(name, event, condition.isEmpty() ? QString() : QStringLiteral("WHEN %1 ").arg(condition),
                          message));
            return;
        }
        raw(QStringLiteral("CREATE FUNCTION %1_refuses() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$ BEGIN RAISE EXCEPTION '%2'; END $$")
                .arg(name, message));
        raw(QStringLiteral("CREATE TRIGGER %1 %2 FOR EACH ROW %3EXECUTE FUNCTION %1_refuses()")
                .arg(name, event, condition.isEmpty() ? QString() : QStringLiteral("WHEN (%1) ").arg(condition)));
    }
    static void allow(const QString &name, const QString &table)
    {
        if (!onServer()) {
            exec(QStringLiteral("DROP TRIGGER %1").arg(name));
            return;
        }
        raw(QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table));
        raw(QStringLiteral("DROP FUNCTION %1_refuses()").arg(name));
    }

    // Every row, its values joined by "|" (for failure messages).
    static QStringList rows(const QString &sql)
    {
        QSqlQuery q(zv::store::Database::connection());
        QStringList out;
        if (!q.exec(sql)) {
            ADD_FAILURE() << "query failed: " << sql.toStdString() << " " << q.lastError().text().toStdString();
            return out;
        }
        while (q.next()) {
            QStringList cols;
            for (int c = 0; c < q.record().count(); ++c)
                cols << q.value(c).toString();
            out << cols.join(QLatin1Char('|'));
        }
        return out;
    }

    // The store's connection is a server's.
    static bool onServer() { return zv::store::Database::connection().driverName() == QLatin1String("QPSQL"); }

private:
    // A statement the server's dialect must not touch (a function's body).
    static void raw(const QString &sql)
    {
        QSqlQuery q(zv::store::Database::connection());
        if (!q.exec(sql))
            ADD_FAILURE() << "SQL refused: " << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace zvtest
