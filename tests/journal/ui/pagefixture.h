#pragma once
// A weighing page over a real database file in a temporary directory: the
// store's own schema and built-in rows plus a few vehicles, cargo, cargo
// types and drivers. Message boxes are scripted (test main), the clock is
// fixed at 10:00 of a working day.
#include "support/fixtures.h"
#include "support/gui.h"
#include "support/journalseed.h"
#include "support/testdatabase.h"
#include "support/waitfor.h"
#include <QComboBox>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "base/clock.h"
#include "base/messages.h"
#include "base/runvalues.h"
#include "base/settingsvalues.h"
#include "journal/ui/netweightform.h"
#include "journal/ui/weighingpage.h"
#include "netwindows.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"

using zv::journal::TWeighingPage;

namespace zvtest {

inline const QDate kDay(2026, 3, 17);

using zvtest::typeInto;
using zvtest::typeText;

inline void sql(const QString &statement) { TempDatabase::exec(statement); }
inline QVariant sqlValue(const QString &query)
{
    const QVariant v = TempDatabase::value(query);
    if (!v.isValid())
        ADD_FAILURE() << "no value for " << query.toStdString();
    return v;
}

// Vehicles (two with a tag, one with a trailer, two without a tag), cargo,
// a cargo type and drivers.
inline void addReferenceRows()
{
    const char *ts = "INSERT INTO TRANSPORT (ID_TRANSP, NAMETRANSP, STATENUMB, STATENUM_T, W_EMPTYCAR, W_EMPTY_TR, "
                     "ID_MODEL, ID_OWNER, IDRF, ID_TRAILER) VALUES ";
    sql(QString::fromUtf8(ts) + QStringLiteral("(1, 'Самосвал', 'А123ВС71', '', '10000', '0', 0, 0, 'TAG-001', 0)"));
    sql(QString::fromUtf8(ts)
        + QStringLiteral("(2, 'Седельный тягач', 'М456ОР71', 'АК123471', '7900', '7000', 0, 0, 'TAG-002', 0)"));
    sql(QString::fromUtf8(ts) + QStringLiteral("(3, 'Бортовой', 'К789ЕН50', '', '4050', '0', 0, 0, '', 0)"));
    sql(QString::fromUtf8(ts) + QStringLiteral("(4, 'Бортовой', 'Т321УХ71', '', '4300', '0', 0, 0, '', 0)"));
    sql(QStringLiteral("INSERT INTO CARGO (ID_CARGO, NAMECARGO, CODCARGO) VALUES (1, 'Песок строительный', '101')"));
    sql(QStringLiteral("INSERT INTO CARGO (ID_CARGO, NAMECARGO, CODCARGO) VALUES (2, 'Щебень', '102')"));
    sql(QStringLiteral("INSERT INTO CARGOTYPES (ID_CARGOTY, NAMECARGOT) VALUES (1, 'Сыпучий')"));
    sql(QStringLiteral("INSERT INTO DRIVER (ID_DRIVER, LASTN_DRIV, FIRSN_DRIV, PATR_DRIV) "
                       "VALUES (1, 'Иванов', 'Иван', 'Иванович')"));
    sql(QStringLiteral("INSERT INTO DRIVER (ID_DRIVER, LASTN_DRIV, FIRSN_DRIV, PATR_DRIV) "
                       "VALUES (2, 'Петров', 'Пётр', 'Петрович')"));
}

class PageDb : public DatabaseTest {
protected:
    void SetUp() override
    {
        addReferenceRows();

        zv::settings().modeIndex = 0;
        zv::settings().DecimalPoint = 0;
        zv::settings().IntervalActualTare = 60;
        zv::run().CurrUserID = 1;
        zv::Clock::setFixed(QDateTime(kDay, QTime(10, 0, 0)));
        zvtest::NetWindows::clearShown();
    }

    void TearDown() override { page.reset(); }

    // The page as the main window prepares it at start and on "Взвешивание".
    TWeighingPage *openPage(bool rfid = false)
    {
        page = std::make_unique<TWeighingPage>();
        page->resize(1400, 900);
        page->show();
        page->setRfidEnabledInSettings(rfid);
        page->prepareAtStartup();
        EXPECT_TRUE(page->openDayDocuments());
        EXPECT_TRUE(page->openDayJournal());
        EXPECT_TRUE(page->prepare()) << zv::Messages::shownTexts().join(QLatin1Char('\n')).toStdString();
        return page.get();
    }

    std::unique_ptr<TWeighingPage> page;
};

} // namespace zvtest
