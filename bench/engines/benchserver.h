#pragma once
// A throwaway database server for the benchmarks, started the way the tests
// start theirs (tests/support/pgserver.h): initdb and pg_ctl from the newest
// /usr/lib/postgresql/*/bin, a cluster in a temporary directory listening on
// a Unix socket there only, run as the system user `postgres` when running
// as root. Unlike the tests' server it keeps the server's durable defaults
// (fsync and synchronous_commit on), so that a commit waits for the disk as
// SQLite's does; ZV_BENCH_PG_FAST=1 turns both off for comparison.
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace zv::bench {

class BenchServer {
public:
    BenchServer() = default;
    BenchServer(const BenchServer &) = delete;
    BenchServer &operator=(const BenchServer &) = delete;
    ~BenchServer()
    {
        if (m_started)
            ctl(QStringLiteral("-m immediate stop"));
        // ZV_BENCH_PG_KEEP=1 leaves the cluster and its server.log behind.
        if (!m_dir.isEmpty() && qEnvironmentVariable("ZV_BENCH_PG_KEEP") != QLatin1String("1"))
            QDir(m_dir).removeRecursively();
    }

    // Starts the server; the reason when it cannot be started here.
    QString launch()
    {
        m_bin = newestBin();
        if (m_bin.isEmpty())
            return QStringLiteral("no PostgreSQL server in /usr/lib/postgresql/*/bin (package postgresql)");
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            return QStringLiteral("no QPSQL driver (package libqt6sql6-psql)");
        QByteArray tmpl("/tmp/zvbpg.XXXXXX"); // a socket's path is limited to about 100 bytes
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
        m_started = true;
        return {};
    }

    static bool fast() { return qEnvironmentVariable("ZV_BENCH_PG_FAST") == QLatin1String("1"); }

    QString uri(const QString &database) const
    {
        return QStringLiteral("postgresql:///%1?host=%2&user=postgres").arg(database, m_dir);
    }

    // Runs a statement in the maintenance database; throws with the reason.
    void adminExec(const QString &sql) const
    {
        const QString conn = QStringLiteral("zvbench-admin");
        QString failure;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
            db.setConnectOptions(QStringLiteral("host='%1' user='postgres' dbname='postgres'").arg(m_dir));
            if (!db.open())
                failure = db.lastError().text();
            else {
                QSqlQuery q(db);
                if (!q.exec(sql))
                    failure = sql + QStringLiteral(": ") + q.lastError().text();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
    }

private:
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

    int shell(const QString &command) const
    {
        QString line = command;
        if (::geteuid() == 0)
            line = QStringLiteral("runuser -u postgres -- sh -c '%1'").arg(command);
        return std::system((line + QStringLiteral(" >>'%1/fixture.log' 2>&1").arg(m_dir)).toLocal8Bit().constData());
    }

    QString startOptions() const
    {
        QString options = fast() ? QStringLiteral(" -F -c synchronous_commit=off") : QString();
        // ZV_BENCH_PG_OPTIONS: more server settings ("-c name=value ..."),
        // to look into the server's side (log_min_duration_statement=0).
        const QString more = qEnvironmentVariable("ZV_BENCH_PG_OPTIONS");
        if (!more.isEmpty())
            options += QLatin1Char(' ') + more;
        return QStringLiteral(
                   "-w -t 60 -l %1/server.log -o \"-k %1 -c listen_addresses= -c max_connections=40%2\" start")
            .arg(m_dir, options);
    }

    int ctl(const QString &args) const
    {
        return shell(QStringLiteral("%1/pg_ctl -D %2/data %3").arg(m_bin, m_dir, args));
    }

    QString m_bin;
    QString m_dir;
    bool m_started = false;
};

} // namespace zv::bench
