#pragma once
// A throwaway database server: initdb and pg_ctl from the newest
// /usr/lib/postgresql/*/bin, a cluster in a temporary directory that listens
// on a Unix socket there only (no TCP port), run as the system user
// `postgres` when running as root (the server refuses root). Used by the
// tests' fixture (pgserver.h) and by the benchmarks; no test framework here.
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace zvtest {

class PgCluster {
public:
    PgCluster() = default;
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;
    ~PgCluster()
    {
        if (m_started)
            ctl(QStringLiteral("-m immediate stop"));
        if (!m_dir.isEmpty() && !m_keep)
            QDir(m_dir).removeRecursively();
    }

    // Makes the cluster and starts its server with `settings` added to the
    // server's options ("-F -c max_connections=60"); the reason when it
    // cannot be done here, empty when the server runs.
    QString launch(const QString &settings)
    {
        m_settings = settings;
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
        if (!start())
            return QStringLiteral("the server did not start, see %1/server.log").arg(m_dir);
        return {};
    }

    // The cluster's directory (also its socket's) stays after the end.
    void keep() { m_keep = true; }

    QString socketDir() const { return m_dir; }
    QString binDir() const { return m_bin; }

    // URI of a database of this server.
    QString uri(const QString &database) const
    {
        return QStringLiteral("postgresql:///%1?host=%2&user=postgres").arg(database, m_dir);
    }

    // Runs a statement in the maintenance database (CREATE/DROP DATABASE);
    // the failure, empty when it ran.
    QString adminExec(const QString &sql) const
    {
        const QString conn = QStringLiteral("zvtest-admin");
        QString failure;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
            db.setConnectOptions(QStringLiteral("host='%1' user='postgres' dbname='postgres'").arg(m_dir));
            if (!db.open()) {
                failure = QStringLiteral("server refused: ") + db.lastError().text();
            } else {
                QSqlQuery q(db);
                if (!q.exec(sql))
                    failure = sql + QStringLiteral(": ") + q.lastError().text();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
        return failure;
    }

    // Stops the server (fast, as a crash of the machine would) and starts it
    // again; the clients' connections are cut.
    bool stop()
    {
        const bool done = ctl(QStringLiteral("-m immediate stop")) == 0;
        m_started = m_started && !done;
        return done;
    }
    bool start()
    {
        m_started = ctl(QStringLiteral("-w -t 60 -l %1/server.log -o \"-k %1 -c listen_addresses= %2\" start")
                            .arg(m_dir, m_settings))
                    == 0;
        return m_started;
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

    // A shell command, as the system user postgres when running as root.
    int shell(const QString &command) const
    {
        QString line = command;
        if (::geteuid() == 0)
            line = QStringLiteral("runuser -u postgres -- sh -c '%1'").arg(command);
        return std::system((line + QStringLiteral(" >>'%1/fixture.log' 2>&1").arg(m_dir)).toLocal8Bit().constData());
    }

    int ctl(const QString &args) const
    {
        if (m_dir.isEmpty())
            return -1;
        return shell(QStringLiteral("%1/pg_ctl -D %2/data %3").arg(m_bin, m_dir, args));
    }

    QString m_bin;
    QString m_dir;
    QString m_settings;
    bool m_started = false;
    bool m_keep = false;
};

} // namespace zvtest
