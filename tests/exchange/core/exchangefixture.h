/*
 * Sets up a database for the exchange tests with two vehicles (one with a trailer number, one
 * without), two drivers (the second without a patronymic), two cargo and a folder "1c" under the
 * database root for exchange files. Each test then adds the journal events it needs through
 * addEvent.
 */
#pragma once
// A database with one vehicle with a trailer, one without, a driver without
// patronymic, two cargo and a few journal events.
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace zvtest {

class ExchangeFixture : public DatabaseTest {
protected:
    void SetUp() override
    {
        // The folder sits inside the database root, so it shares that root's lifetime.
        exchangeDir = db.root() + QStringLiteral("/1c");
        ASSERT_TRUE(QDir().mkpath(exchangeDir));
        TempDatabase::exec(QStringLiteral(
            "INSERT INTO TRANSPORT (ID_TRANSP, NAMETRANSP, STATENUMB, STATENUM_T, W_EMPTYCAR, W_EMPTY_TR, IDRF) VALUES "
            "(1, 'Самосвал', 'А123ВС71', 'АК456771', '7300', '0', ''), (2, 'Тягач', 'В777ОР71', '', '8000', '0', '')"));
        TempDatabase::exec(QStringLiteral("INSERT INTO DRIVER VALUES (1, 'Иванов', 'Иван', 'Иванович'), "
                                          "(2, 'Петров', 'Пётр', '')"));
        TempDatabase::exec(QStringLiteral("INSERT INTO CARGO VALUES (1, 'Щебень гранитный фр. 5-20', '00-00000101'), "
                                          "(2, 'Песок строительный', '00-00000102')"));
    }
    void TearDown() override {}

    // A journal event; `net` empty for a weighing without a net weight.
    static void addEvent(int id, const QDate &date, const QString &time, int transp, int driver, int cargo,
                         const QString &weight, const QString &net)
    {
        // Values are spliced into quoted SQL text. With no net weight the row gets event type 127,
        // mode 1 and 0 in RESFIELD_2; with one, 126, 0 and 1. Operator 1 and cargo type 105 are
        // fixed for every row.
        TempDatabase::exec(
            QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, ID_EVENTYP, MODE_EN_DP, ID_TRANSP, "
                           "ID_DRIVER, ID_OPERAT, ID_CARGO, ID_CARGOTY, PROPCARGO, COMMENT, WCARGO, RESFIELD_1, "
                           "RESFIELD_2, AT_OP_AUTO) VALUES (%1, '%2', '%3', %4, %5, %6, %7, 1, %8, 105, '', '', '%9', "
                           "'%10', %11, 0)")
                .arg(id)
                .arg(date.toString(Qt::ISODate), time)
                .arg(net.isEmpty() ? 127 : 126)
                .arg(net.isEmpty() ? 1 : 0)
                .arg(transp)
                .arg(driver)
                .arg(cargo)
                .arg(weight, net)
                .arg(net.isEmpty() ? 0 : 1));
    }

    // Full path of the exchange folder that SetUp creates.
    QString exchangeDir;
};

} // namespace zvtest
