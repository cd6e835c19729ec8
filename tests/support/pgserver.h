#pragma once
// A throwaway database server for the tests (the cluster of pgcluster.h,
// without durability: the tests' cluster is thrown away). One server per
// test binary, started at its first use and removed when the binary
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
#include "support/pgcluster.h"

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

    QString socketDir() const { return m_cluster.socketDir(); }
    QString binDir() const { return m_cluster.binDir(); }

    // URI of a database of this server.
    QString uri(const QString &database) const { return m_cluster.uri(database); }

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
        const QString failure = m_cluster.adminExec(sql);
        if (!failure.isEmpty())
            ADD_FAILURE() << failure.toStdString();
    }

    // Stops the server (fast, as a crash of the machine would) and starts it
    // again; the clients' connections are cut.
    bool stop() { return m_cluster.stop(); }
    bool start() { return m_cluster.start(); }

private:
    PgServer() = default;

    // No durability needed by a throwaway cluster.
    QString launch() { return m_cluster.launch(QStringLiteral("-F -c max_connections=60")); }

    PgCluster m_cluster;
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
