// Records weighings through the recorder, one after another as the weighing
// page would, until it is killed. The recorder crash test kills it at random
// moments, the way a power cut or a killed process ends a run, and then
// looks at what it left in the database.
//
//   recorder_crash_helper DB_DIR SEED
//
// Prints "ready" once the store is open and "recorded" after every weighing
// recorded; exits with 3 when a weighing is not recorded (nothing should
// stop it but the kill).
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <random>

#include "base/runvalues.h"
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
    if (argc < 3)
        return 2;
    zv::store::Database::setDirectory(QString::fromLocal8Bit(argv[1]));
    std::mt19937 rng(static_cast<unsigned>(QString::fromLatin1(argv[2]).toUInt()));
    zv::run().CurrUserID = 1;

    auto &dm = zv::store::TBVDMod1::instance();
    QuietUi ui;
    zv::journal::EventRecorder recorder(dm, ui);
    zv::store::Database::connection();
    std::printf("ready\n");
    std::fflush(stdout);

    const QString numbers[] = {QStringLiteral("А101АА"), QStringLiteral("В202ВВ"), QStringLiteral("С303СС")};
    for (;;) {
        const int vehicle = int(rng() % 3);
        zv::journal::WeighingInput in;
        in.CurrTranspID = vehicle + 1;
        in.stateNumber = numbers[vehicle];
        in.CurrDriverID = 1;
        in.driver = QStringLiteral("Петров Иван Иванович");
        in.empty = rng() % 2 == 0;
        in.retry = rng() % 5 == 0;
        if (!in.empty) {
            in.CurrCargoID = 1;
            in.cargo = QStringLiteral("Щебень");
        }
        in.comment = QStringLiteral("испытание");
        in.WeightTotal = in.empty ? 6000 + rng() % 1000 : 20000 + rng() % 5000;
        const auto r = recorder.InsertRecordEven(in);
        if (r.outcome != zv::journal::RecordResult::Outcome::Recorded) {
            std::fprintf(stderr, "not recorded: outcome %d\n", int(r.outcome));
            return 3;
        }
        std::printf("recorded\n");
        std::fflush(stdout);
    }
}
