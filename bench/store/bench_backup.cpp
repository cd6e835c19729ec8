// Speed and memory of a backup of the ten-year journal (1 000 000 events):
// the copy with its check as the workstation makes it at close, the check
// alone, the whole `zvtool db backup` as a process (its peak memory), and a
// plain copy of the same file's bytes as the floor of what the disk allows.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "benchjournal.h"
#include "store/core/backup.h"

extern char **environ;

using namespace zv::store;

namespace {

QString databaseFile() { return zv::bench::ensureJournal() + QStringLiteral("/zv.db"); }

// Backups are written beside the journal, on the same disk.
QString scratchFolder()
{
    static const QString folder = zv::bench::benchDir() + QStringLiteral("/../zv-bench-backup");
    return QDir::cleanPath(folder);
}

// Resident memory of this process in kB: now, and its peak since the last reset.
long statusKb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(k, 0) == 0)
            return std::stol(line.substr(k.size()));
    return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_Backup(benchmark::State &state)
{
    const QString db = databaseFile();
    const QDateTime base(QDate(2026, 3, 5), QTime(18, 0));
    int i = 0;
    long peakGrowth = 0;
    qint64 size = 0;
    for (auto _ : state) {
        const long before = statusKb("VmRSS");
        resetPeak();
        const BackupFile b = Backup::create(db, scratchFolder(), base.addSecs(i++));
        peakGrowth = std::max(peakGrowth, statusKb("VmHWM") - before);
        size = b.size;
        state.PauseTiming();
        QFile::remove(b.path);
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(size) / (1 << 20);
    state.counters["MB_per_s"] =
        benchmark::Counter(double(size) / (1 << 20) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_growth_MB"] = double(peakGrowth) / 1024;
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The check of a finished backup (the share of the check in a backup, and
// what `zvtool db verify` costs).
void BM_Verify(benchmark::State &state)
{
    const BackupFile b = Backup::create(databaseFile(), scratchFolder(), QDateTime(QDate(2026, 3, 6), QTime(18, 0)));
    for (auto _ : state) {
        const BackupCheck c = Backup::verify(b.path);
        if (!c.ok())
            state.SkipWithError("the backup fails its check");
    }
    QFile::remove(b.path);
}
BENCHMARK(BM_Verify)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// `zvtool db backup` as the administrator runs it; peak memory of the process.
void BM_BackupTool(benchmark::State &state)
{
    const QString dir = zv::bench::ensureJournal();
    const QByteArray tool = QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/zvtool"));
    const QByteArray dbArg = QFile::encodeName(dir), toArg = QFile::encodeName(scratchFolder());
    long maxRss = 0;
    for (auto _ : state) {
        char *argv[] = {const_cast<char *>(tool.constData()),
                        const_cast<char *>("db"),
                        const_cast<char *>("backup"),
                        const_cast<char *>("--db"),
                        const_cast<char *>(dbArg.constData()),
                        const_cast<char *>("--to"),
                        const_cast<char *>(toArg.constData()),
                        const_cast<char *>("--keep"),
                        const_cast<char *>("1000"),
                        nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        if (posix_spawn(&pid, tool.constData(), &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("zvtool does not start");
            break;
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("zvtool db backup failed");
        maxRss = std::max(maxRss, usage.ru_maxrss);
        state.PauseTiming();
        for (const BackupFile &b : Backup::list(scratchFolder()))
            QFile::remove(b.path);
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = double(maxRss) / 1024;
}
BENCHMARK(BM_BackupTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor: the same bytes read and written with one sync, no engine.
void BM_PlainFileCopy(benchmark::State &state)
{
    const QString db = databaseFile();
    const QString to = scratchFolder() + QStringLiteral("/plain-copy.db");
    QDir().mkpath(scratchFolder());
    for (auto _ : state) {
        QFile in(db), out(to);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            state.SkipWithError("cannot open");
            break;
        }
        QByteArray buf;
        while (!(buf = in.read(1 << 20)).isEmpty())
            out.write(buf);
        out.flush();
        ::fsync(out.handle());
        out.close();
        state.PauseTiming();
        QFile::remove(to);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainFileCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
