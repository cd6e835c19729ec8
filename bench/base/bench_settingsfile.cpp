// The settings file at start-up and at close: a file of the usual size, a
// file at the 1 MB limit (read, every key looked up and written back), and
// the refusal of a 100 MB file, which must not hold up the window.
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "base/inifile.h"
#include "base/messages.h"
#include "base/settingsfile.h"

namespace {

// Every key the program writes, as a default start writes them.
QByteArray ownKeys()
{
    zv::IniFile ini;
    zv::SettingsPageState page;
    page.checkRfid = true;
    zv::writeSettings(ini, zv::defaultSettings(), page);
    return ini.bytes();
}

// A foreign section of comment lines in front of the program's keys, up to `size` bytes.
QByteArray fileOfSize(qint64 size)
{
    QByteArray bytes = "[Other Program]\r\n";
    const QByteArray own = ownKeys();
    const QByteArray line = "; a line of another program's notes, long enough to be typical\r\n";
    while (bytes.size() + line.size() + own.size() <= size)
        bytes += line;
    return bytes + own;
}

void readAndWriteBack(benchmark::State &state, const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("belvor.ini"));
    for (auto _ : state) {
        state.PauseTiming();
        {
            QFile f(path);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(bytes);
        }
        state.ResumeTiming();
        zv::IniFile ini(path);
        if (!ini.load()) {
            state.SkipWithError("not read");
            break;
        }
        zv::SettingsValues applied = zv::defaultSettings();
        zv::SettingsPageState page;
        zv::readSettings(ini, applied, page);
        zv::writeSettings(ini, applied, page);
        ini.save();
    }
    state.counters["bytes"] = double(bytes.size());
}

void BM_UsualFile(benchmark::State &state) { readAndWriteBack(state, ownKeys()); }
BENCHMARK(BM_UsualFile)->Unit(benchmark::kMillisecond);

void BM_FileAtTheLimit(benchmark::State &state) { readAndWriteBack(state, fileOfSize(zv::IniFile::MaxFileSize)); }
BENCHMARK(BM_FileAtTheLimit)->Unit(benchmark::kMillisecond);

void BM_RefuseA100MBFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("belvor.ini"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        const QByteArray block(1024 * 1024, ';');
        for (int i = 0; i < 100; ++i)
            f.write(block);
    }
    for (auto _ : state) {
        zv::IniFile ini(path);
        QString error;
        if (ini.load(&error))
            state.SkipWithError("read");
    }
}
BENCHMARK(BM_RefuseA100MBFile)->Unit(benchmark::kMillisecond);

} // namespace
