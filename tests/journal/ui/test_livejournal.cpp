// The journal live across workstations of a database server: a weighing
// recorded at another workstation (here zvtool record, another process)
// appears in the day grid of the weighing page within a second, the row the
// operator stands on kept; the page's own recording is not disturbed.
#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QTableView>

#include "pagefixture.h"
#include "store/core/journalnotices.h"
#include "support/pgserver.h"
#include "support/process.h"

namespace {

using zvtest::Engine;

class LiveJournal : public zvtest::CleanStateTest {
protected:
    void SetUp() override
    {
        if (!db.available())
            GTEST_SKIP() << db.reason().toStdString();
        zv::store::PasswordHash::setWorkFactor(zv::store::PasswordHash::WorkFactor::Minimal);
        zvtest::addReferenceRows();
        zv::settings().modeIndex = 0;
        zv::settings().DecimalPoint = 0;
        zv::settings().IntervalActualTare = 60;
        zv::run().CurrUserID = 1;
    }
    void TearDown() override { page.reset(); }

    // The weighing page shown and prepared as after the login.
    void openPage()
    {
        page = std::make_unique<TWeighingPage>();
        page->resize(1400, 900);
        page->show();
        page->prepareAtStartup();
        ASSERT_TRUE(page->openDayDocuments());
        ASSERT_TRUE(page->openDayJournal());
        ASSERT_TRUE(page->prepare()) << zv::Messages::shownTexts().join(QLatin1Char('\n')).toStdString();
    }

    int gridRows() const { return page->findChild<QTableView *>(QStringLiteral("DBGrid1"))->model()->rowCount(); }

    zvtest::ToolRun recordElsewhere(const QString &plate, const QString &weight, bool empty)
    {
        QStringList args{QStringLiteral("record"),
                         QStringLiteral("--db"),
                         db.location(),
                         QStringLiteral("--vehicle"),
                         plate,
                         QStringLiteral("--weight"),
                         weight};
        if (empty)
            args << QStringLiteral("--empty");
        return zvtest::runTool(QStringLiteral(ZVTOOL_PATH), args);
    }

    zvtest::EngineDatabase db{Engine::Server};
    std::unique_ptr<TWeighingPage> page;
};

TEST_F(LiveJournal, AnotherWorkstationsWeighingAppearsWithinASecond)
{
    ASSERT_NO_FATAL_FAILURE(openPage());
    ASSERT_EQ(gridRows(), 0);

    auto r = recordElsewhere(QStringLiteral("А123ВС71"), QStringLiteral("25000"), false);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(zvtest::waitFor([&] { return gridRows() == 1; }, 1000)) << "rows: " << gridRows();
    r = recordElsewhere(QStringLiteral("М456ОР71"), QStringLiteral("30000"), false);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(zvtest::waitFor([&] { return gridRows() == 2; }, 1000)) << "rows: " << gridRows();
    EXPECT_TRUE(zv::Messages::shownTexts().isEmpty()) << zv::Messages::shownTexts().join('\n').toStdString();
}

// The vehicle whose plate the operator typed: its weighing recorded by the
// other workstation shows in its history with the grid's refresh, and its
// empty weighing there becomes the tare of today.
TEST_F(LiveJournal, AnotherWorkstationsWeighingShowsInTheVehiclesHistory)
{
    ASSERT_NO_FATAL_FAILURE(openPage());
    zvtest::typeInto(page->findChild<QComboBox *>(QStringLiteral("CBStateNum")), QStringLiteral("А123ВС71"));
    auto *lines = page->findChild<QLabel *>(QStringLiteral("LbVehicleWeighings"));
    auto *tare = page->findChild<QLabel *>(QStringLiteral("LbVehicleTare"));
    ASSERT_EQ(lines->text(), QStringLiteral("взвешиваний нет"));

    auto r = recordElsewhere(QStringLiteral("А123ВС71"), QStringLiteral("9870"), true);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(zvtest::waitFor([&] { return gridRows() == 1; }, 1000)) << "rows: " << gridRows();
    EXPECT_TRUE(lines->text().contains(QStringLiteral("9870 кг  пустой"))) << lines->text().toStdString();
    EXPECT_TRUE(tare->text().contains(QStringLiteral("тара 9870 кг от ")) && tare->text().endsWith("(сегодня)"))
        << tare->text().toStdString();
    EXPECT_TRUE(zv::Messages::shownTexts().isEmpty()) << zv::Messages::shownTexts().join('\n').toStdString();
}

} // namespace
