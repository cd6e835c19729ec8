#pragma once
// A throwaway database server for the tests: initdb and pg_ctl from the
// newest /usr/lib/postgresql/*/bin, a cluster in a temporary directory that
// listens on a Unix socket there only (no TCP port), run as the system user
// `postgres` when the tests run as root (the server refuses root). One server
// per test binary, started at its first use and removed when the binary
// ends; each test takes a fresh database in it.
//
// Engine and EngineDatabase let one test run on both engines (GoogleTest
// value-parametrised: INSTANTIATE_TEST_SUITE_P(..., zvtest::bothEngines(),
// zvtest::engineName)).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <unistd.h>

#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"

namespace zvtest {

class PgServer {
public:
    // The server of this test binary, started on first use; nullptr with
    // the reason when none can be started here.
    static PgServer *shared(QString *why = nullptr)
    {
        static std::unique_ptr<PgServer> server;
        static QString failure;
        static std::once_flag once;
        std::call_once(once, [] {
            auto s = std::unique_ptr<PgServer>(new PgServer);
            failure = s->launch();
            if (failure.isEmpty()) {
                server = std::move(s);
                std::atexit([] { server.reset(); });
            }
        });
        if (why)
            *why = failure;
        return server.get();
    }

    ~PgServer()
    {
        ctl(QStringLiteral("-m immediate stop"));
        QDir(m_dir).removeRecursively();
    }

    QString socketDir() const { return m_dir; }
    QString binDir() const { return m_bin; }

    // URI of a database of this server.
    QString uri(const QString &database) const
    {
        return QStringLiteral("postgresql:///%1?host=%2&user=postgres").arg(database, m_dir);
    }

    // A new empty database; returns its name.
    QString newDatabase()
    {
        const QString name = QStringLiteral("zv_%1").arg(++m_count);
        adminExec(QStringLiteral("CREATE DATABASE %1").arg(name));
        return name;
    }

    // Runs a statement in the maintenance database (CREATE/DROP DATABASE).
    void adminExec(const QString &sql)
    {
        const QString conn = QStringLiteral("zvtest-admin");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
            db.setConnectOptions(QStringLiteral("host='%1' user='postgres' dbname='postgres'").arg(m_dir));
            if (!db.open())
                ADD_FAILURE() << "server refused: " << db.lastError().text().toStdString();
            else {
                QSqlQuery q(db);
                if (!q.exec(sql))
                    ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
    }

    // Stops the server (fast, as a crash of the machine would) and starts it
    // again; the clients' connections are cut.
    bool stop() { return ctl(QStringLiteral("-m immediate stop")) == 0; }
    bool start() { return ctl(startOptions()) == 0; }

private:
    PgServer() = default;

    static QString newestBin()
    {
        QDir root(QStringLiteral("/usr/lib/postgresql"));
        QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(),
                  [](const QString &a, const QString &b) { return a.toDouble() > b.toDouble(); });
        for (const QString &v : versions) {
            const QString bin = root.filePath(v + QStringLiteral("/bin"));
            if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable()
                && QFileInfo(bin + QStringLiteral("/pg_ctl")).isExecutable())
                return bin;
        }
        return {};
    }

    // A shell command, as the system user postgres when running as root.
    int shell(const QString &command) const
    {
        QString line = command;
        if (::geteuid() == 0)
            line = QStringLiteral("runuser -u postgres -- sh -c '%1'").arg(command);
        return std::system((line + QStringLiteral(" >>'%1/fixture.log' 2>&1").arg(m_dir)).toLocal8Bit().constData());
    }

    QString startOptions() const
    {
        // The socket in the temporary directory only; no durability needed
        // by a throwaway cluster.
        return QStringLiteral("-w -t 60 -l %1/server.log -o \"-k %1 -c listen_addresses= -F "
                              "-c max_connections=60\" start")
            .arg(m_dir);
    }

    int ctl(const QString &args) const
    {
        if (m_dir.isEmpty())
            return -1;
        return shell(QStringLiteral("%1/pg_ctl -D %2/data %3").arg(m_bin, m_dir, args));
    }

    QString launch()
    {
        m_bin = newestBin();
        if (m_bin.isEmpty())
            return QStringLiteral("no PostgreSQL server in /usr/lib/postgresql/*/bin (package postgresql)");
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            return QStringLiteral("no QPSQL driver (package libqt6sql6-psql)");
        // A short path: a socket's path has a limit of about 100 bytes.
        QByteArray tmpl("/tmp/zvpg.XXXXXX");
        if (!::mkdtemp(tmpl.data()))
            return QStringLiteral("no temporary directory");
        m_dir = QString::fromLocal8Bit(tmpl);
        if (::geteuid() == 0
            && std::system(QStringLiteral("chown postgres: '%1'").arg(m_dir).toLocal8Bit().constData()) != 0)
            return QStringLiteral("cannot give %1 to the user postgres").arg(m_dir);
        if (shell(QStringLiteral("%1/initdb -D %2/data -A trust -U postgres -E UTF8 --locale=C.UTF-8 --no-sync")
                      .arg(m_bin, m_dir))
            != 0)
            return QStringLiteral("initdb failed, see %1/fixture.log").arg(m_dir);
        if (ctl(startOptions()) != 0)
            return QStringLiteral("the server did not start, see %1/server.log").arg(m_dir);
        return {};
    }

    QString m_bin;
    QString m_dir;
    int m_count = 0;
};

enum class Engine { Sqlite, Server };

inline ::testing::internal::ParamGenerator<Engine> bothEngines()
{
    return ::testing::Values(Engine::Sqlite, Engine::Server);
}

inline std::string engineName(const ::testing::TestParamInfo<Engine> &info)
{
    return info.param == Engine::Sqlite ? "Sqlite" : "Server";
}

// A fresh database on the engine, the alias pointed at it for the fixture's
// lifetime. On the server without a server here: available() is false and
// the test skips itself with reason().
class EngineDatabase {
public:
    explicit EngineDatabase(Engine engine) : m_engine(engine)
    {
        zv::store::TBVDMod1::instance().closeAll();
        if (engine == Engine::Sqlite) {
            m_location = m_dir.filePath(QStringLiteral("db"));
        } else {
            PgServer *server = PgServer::shared(&m_reason);
            if (!server)
                return;
            m_location = server->uri(server->newDatabase());
        }
        zv::store::createDatabase(m_location);
        zv::store::Database::setDirectory(m_location);
    }
    ~EngineDatabase()
    {
        zv::store::TBVDMod1::instance().closeAll();
        zv::store::Database::setDirectory(QString());
    }
    EngineDatabase(const EngineDatabase &) = delete;
    EngineDatabase &operator=(const EngineDatabase &) = delete;

    bool available() const { return !m_location.isEmpty(); }
    QString reason() const { return m_reason; }
    Engine engine() const { return m_engine; }
    // The directory of zv.db or the server URI: what the alias and --db take.
    QString location() const { return m_location; }
    QString scratch() const { return m_dir.path(); }

private:
    Engine m_engine;
    QTemporaryDir m_dir;
    QString m_location;
    QString m_reason;
};

} // namespace zvtest
