// Records weighings into the database of the directory given until it is
// killed, the way a busy workstation does: each vehicle's loaded and empty
// weighing and their pairing are committed together, so a consistent copy
// holds whole pairs only, numbered 1, 2, 3 ... without a gap.
#include <QCoreApplication>
#include <QDate>

#include <cstdio>

#include "store/core/database.h"
#include "store/core/datamodule.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    zv::store::Database::setDirectory(QString::fromLocal8Bit(argv[1]));
    auto &dm = zv::store::TBVDMod1::instance();
    auto &jrn = dm.BVTEvenJrn;
    jrn.open();
    auto add = [&](int id, int mode, const QString &weight, const QString &net) {
        jrn.append();
        jrn.fieldByName(QStringLiteral("ID_RECORD")).setInteger(id);
        jrn.fieldByName(QStringLiteral("DATE_EVEN")).setDate(QDate(2024, 1, 1).addDays(id / 300));
        jrn.fieldByName(QStringLiteral("MODE_EN_DP")).setInteger(mode);
        jrn.fieldByName(QStringLiteral("ID_TRANSP")).setInteger(1 + id % 50);
        jrn.fieldByName(QStringLiteral("WCARGO")).setString(weight);
        jrn.fieldByName(QStringLiteral("RESFIELD_1")).setString(net);
        jrn.fieldByName(QStringLiteral("RESFIELD_2")).setInteger(1);
        jrn.post();
    };
    for (int pair = 0;; ++pair) {
        zv::store::Database::beginTransaction();
        add(2 * pair + 1, 0, QStringLiteral("35300"), QStringLiteral("25000"));
        add(2 * pair + 2, 1, QStringLiteral("10300"), QString());
        zv::store::Database::commit();
        if (pair == 0) {
            std::printf("recording\n");
            std::fflush(stdout);
        }
    }
}
