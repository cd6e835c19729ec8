#pragma once
// A fresh database in a temporary directory with a few vehicles, cargo and a
// driver, and the journal and documents read back (events are seeded with
// support/journalseed.h).
#include <QDateTime>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <vector>

#include "base/clock.h"
#include "base/messages.h"
#include "base/runvalues.h"
#include "base/settingsvalues.h"
#include "journal/core/eventrecorder.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/weightfixation.h"
#include "support/journalseed.h"
#include "support/testdatabase.h"

namespace zvtest {

struct JournalRow {
    int id = 0;
    int mode = 0;
    int link = 0;      // RESFIELD_2
    QString net;       // RESFIELD_1
    int eventType = 0; // ID_EVENTYP
    int transp = 0;
    int cargo = 0;
    int cargoType = 0;
    QString weight; // WCARGO
    QString time;   // TIME_EVEN
    QDate date;
    int document = 0; // ID_DOCUMEN
    int driver = 0;
    int operat = 0;
    QString comment;
    QString props;
    int autoFix = -1; // AT_OP_AUTO
};

class JournalDatabase : public TempDatabase {
public:
    static void addVehicle(int id, const QString &number, const QString &emptyWeight, const QString &name = "КАМАЗ")
    {
        exec(QStringLiteral("INSERT INTO TRANSPORT (ID_TRANSP, STATENUMB, NAMETRANSP, W_EMPTYCAR, W_EMPTY_TR, IDRF) "
                            "VALUES (%1, '%2', '%3', '%4', '', '')")
                 .arg(id)
                 .arg(number, name, emptyWeight));
    }
    static void addCargo(int id, const QString &name)
    {
        exec(QStringLiteral("INSERT INTO CARGO (ID_CARGO, NAMECARGO, CODCARGO) VALUES (%1, '%2', '')")
                 .arg(id)
                 .arg(name));
    }
    static void addDriver(int id, const QString &last)
    {
        exec(QStringLiteral(
                 "INSERT INTO DRIVER (ID_DRIVER, LASTN_DRIV, FIRSN_DRIV, PATR_DRIV) VALUES (%1, '%2', 'Иван', "
                 "'Иванович')")
                 .arg(id)
                 .arg(last));
    }

    // The vehicles, cargo and driver the recorder's helper process weighs
    // (tests/journal/core/recordercrashhelper.cpp), then the store closed: the
    // helper is the writer while it runs.
    // A loaded weighing read from the indicator: vehicle 1 (А123ВС71), its
    // driver 1 (Петров) and cargo 1 (Щебень), as the weighing page hands it over.
    static zv::journal::WeighingInput loadedWeighing(double weight = 20100)
    {
        zv::journal::WeighingInput in;
        in.stateNumber = QStringLiteral("А123ВС71");
        in.CurrTranspID = 1;
        in.driver = QStringLiteral("Петров Иван Иванович");
        in.CurrDriverID = 1;
        in.cargo = QStringLiteral("Щебень");
        in.CurrCargoID = 1;
        in.WeightTotal = weight;
        in.fixation = zv::store::FixedStatic;
        return in;
    }

    static void addRecorderHelperRows()
    {
        addVehicle(1, QStringLiteral("А101АА"), QStringLiteral("6500"));
        addVehicle(2, QStringLiteral("В202ВВ"), QStringLiteral("7000"));
        addVehicle(3, QStringLiteral("С303СС"), QStringLiteral("6800"));
        addCargo(1, QStringLiteral("Щебень"));
        addDriver(1, QStringLiteral("Петров"));
    }

    static std::vector<JournalRow> journal()
    {
        std::vector<JournalRow> rows;
        QSqlQuery q(zv::store::Database::connection());
        EXPECT_TRUE(q.exec("SELECT ID_RECORD, MODE_EN_DP, RESFIELD_2, RESFIELD_1, ID_EVENTYP, ID_TRANSP, ID_CARGO, "
                           "ID_CARGOTY, WCARGO, TIME_EVEN, DATE_EVEN, ID_DOCUMEN, ID_DRIVER, ID_OPERAT, COMMENT, "
                           "PROPCARGO, AT_OP_AUTO FROM EVENJRN ORDER BY ID_RECORD"));
        while (q.next()) {
            JournalRow r;
            r.id = q.value(0).toInt();
            r.mode = q.value(1).toInt();
            r.link = q.value(2).toInt();
            r.net = q.value(3).toString();
            r.eventType = q.value(4).toInt();
            r.transp = q.value(5).toInt();
            r.cargo = q.value(6).toInt();
            r.cargoType = q.value(7).toInt();
            r.weight = q.value(8).toString();
            r.time = q.value(9).toString();
            r.date = QDate::fromString(q.value(10).toString(), Qt::ISODate);
            r.document = q.value(11).toInt();
            r.driver = q.value(12).toInt();
            r.operat = q.value(13).toInt();
            r.comment = q.value(14).toString();
            r.props = q.value(15).toString();
            r.autoFix = q.value(16).isNull() ? -1 : q.value(16).toInt();
            rows.push_back(r);
        }
        return rows;
    }

    // Document keys in creation order.
    static std::vector<int> documents()
    {
        std::vector<int> ids;
        QSqlQuery q(zv::store::Database::connection());
        EXPECT_TRUE(q.exec("SELECT ID_DOCUMEN FROM DOCUMENT ORDER BY _rowid_"));
        while (q.next())
            ids.push_back(q.value(0).toInt());
        return ids;
    }
};

} // namespace zvtest
