// Records weighings through the recorder as fast as it can, the way a busy
// workstation beside others on one database would.
//
//   recording_load_helper LOCATION SEED COUNT VEHICLES [keep-going] [stop-file=PATH]
//
// LOCATION is a database directory or a server URI; the vehicles are
// TRANSPORT rows 1..VEHICLES (numbers "Н<id>"), each weighing loaded or empty
// at random. Prints "ready" once the store is open, then one line per
// weighing: {"event": ID, "counterpart": ID or null, "net": "text" or null}
// for one recorded, "failed" for one that was not. Exits 3 at the first
// failure unless keep-going (then the same weighing is tried again). With
// stop-file it also ends, with 0, before a weighing once PATH exists (the
// test's other recorders are done).
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <random>

#include "base/runvalues.h"
#include "base/settingsfile.h"
#include "base/settingsvalues.h"
#include "journal/core/eventrecorder.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "support/recorderui.h"

namespace {

using QuietUi = zvtest::AgreeingRecorderUi;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    zv::store::Database::setDirectory(QString::fromLocal8Bit(argv[1]));
    std::mt19937 rng(static_cast<unsigned>(QString::fromLatin1(argv[2]).toUInt()));
    const int count = QString::fromLatin1(argv[3]).toInt();
    const int vehicles = QString::fromLatin1(argv[4]).toInt();
    bool keepGoing = false;
    QString stopFile;
    for (int i = 5; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("keep-going"))
            keepGoing = true;
        else if (arg.startsWith(QLatin1String("stop-file=")))
            stopFile = arg.mid(10);
        else
            return 2;
    }
    zv::settings() = zv::defaultSettings();
    zv::settings().IntervalActualTare = 24 * 60;
    zv::run().CurrUserID = 1;

    auto &dm = zv::store::TBVDMod1::instance();
    QuietUi ui;
    zv::journal::EventRecorder recorder(dm, ui);
    try {
        zv::store::Database::connection();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 4;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    for (int done = 0; done < count;) {
        if (!stopFile.isEmpty() && QFileInfo::exists(stopFile))
            break;
        const int vehicle = 1 + int(rng() % unsigned(vehicles));
        zv::journal::WeighingInput in;
        in.CurrTranspID = vehicle;
        in.stateNumber = QStringLiteral("Н%1").arg(vehicle);
        in.CurrDriverID = 1;
        in.driver = QStringLiteral("Петров Иван Иванович");
        in.empty = rng() % 2 == 0;
        if (!in.empty) {
            in.CurrCargoID = 1;
            in.cargo = QStringLiteral("Щебень");
        }
        in.WeightTotal = in.empty ? 6000 + rng() % 1000 : 20000 + rng() % 5000;
        for (;;) {
            const auto r = recorder.InsertRecordEven(in);
            if (r.outcome == zv::journal::RecordResult::Outcome::Recorded) {
                std::printf("{\"event\": %d, \"counterpart\": %s, \"net\": %s}\n", r.recordId,
                            r.paired ? QByteArray::number(r.counterpartId).constData() : "null",
                            r.paired ? ("\"" + r.netText.toUtf8() + "\"").constData() : "null");
                std::fflush(stdout);
                break;
            }
            std::printf("failed\n");
            std::fflush(stdout);
            if (!keepGoing)
                return 3;
            QThread::msleep(100);
        }
        ++done;
    }
    return 0;
}
