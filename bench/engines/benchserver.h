#pragma once
// The benchmarks' throwaway database server: the tests' cluster
// (tests/support/pgcluster.h), but with the server's durable defaults
// (fsync and synchronous_commit on), so that a commit waits for the disk as
// SQLite's does. ZV_BENCH_PG_FAST=1 turns both off for comparison;
// ZV_BENCH_PG_OPTIONS adds server settings ("-c name=value ...", e.g.
// log_min_duration_statement=0); ZV_BENCH_PG_KEEP=1 leaves the cluster and
// its server.log behind.
#include <stdexcept>

#include "support/pgcluster.h"

namespace zv::bench {

class BenchServer {
public:
    // Starts the server; the reason when it cannot be started here.
    QString launch()
    {
        if (qEnvironmentVariable("ZV_BENCH_PG_KEEP") == QLatin1String("1"))
            m_cluster.keep();
        QString options = QStringLiteral("-c max_connections=40");
        if (fast())
            options += QStringLiteral(" -F -c synchronous_commit=off");
        const QString more = qEnvironmentVariable("ZV_BENCH_PG_OPTIONS");
        if (!more.isEmpty())
            options += QLatin1Char(' ') + more;
        return m_cluster.launch(options);
    }

    static bool fast() { return qEnvironmentVariable("ZV_BENCH_PG_FAST") == QLatin1String("1"); }

    QString uri(const QString &database) const { return m_cluster.uri(database); }

    // Runs a statement in the maintenance database; throws with the reason.
    void adminExec(const QString &sql) const
    {
        const QString failure = m_cluster.adminExec(sql);
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
    }

private:
    zvtest::PgCluster m_cluster;
};

} // namespace zv::bench
