// `zvtool passes`: the crossings of a period, or those without a weighing;
// help on stdout, a bad or missing value on stderr with exit 2, a database
// that cannot be read with exit 1.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "store/core/database.h"
#include "store/core/passesrepository.h"
#include "support/process.h"
#include "support/testdatabase.h"

using zvtest::runTool;
using zvtest::ToolRun;

namespace {

// Runs the executable named by the ZVTOOL_PATH macro, with "passes" put before the given
// arguments.
ToolRun passes(const QStringList &args)
{
    return runTool(QStringLiteral(ZVTOOL_PATH), QStringList{QStringLiteral("passes")} + args);
}

// The day every pass of the first test begins on; the period asked for is this single day.
const QDate Day(2026, 3, 2);

} // namespace

TEST(ZvtoolPasses, ListsThePassesOfThePeriod)
{
    zvtest::TempDatabase db;
    const QSqlDatabase conn = zv::store::Database::connection();
    // Records a pass that begins at the given time on Day and ends 4500 ms later, which the tool
    // prints as 4.5. A nonzero event links the pass to that EVENJRN record. Returns the pass id.
    const auto pass = [&](QTime time, int event) {
        const QDateTime begin(Day, time);
        const int id = zv::store::PassesRepository::begin(conn, begin, QStringLiteral("0012340"));
        zv::store::PassesRepository::end(conn, id, begin, begin.addMSecs(4500), QStringLiteral("0012340"),
                                         QStringLiteral("fall"));
        if (event)
            zv::store::PassesRepository::linkToEvent(conn, event, begin, begin);
        return id;
    };
    // The journal record that the 10:00 pass is linked to as event 5.
    zvtest::TempDatabase::exec(
        QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN) VALUES (5, '2026-03-02', '10:00:00')"));
    const int unrecorded = pass(QTime(9, 0), 0);
    const int recorded = pass(QTime(10, 0), 5);
    // Created third and given no id here; the next statement relies on its ID_PASS being 3.
    pass(QTime(9, 30), 0);
    // Adds 86400000 ms, one day, to the third pass's begin, so it falls outside the period and
    // must not be listed.
    zvtest::TempDatabase::exec(QStringLiteral("UPDATE PASSES SET BEGIN_MS = BEGIN_MS + 86400000 WHERE ID_PASS = 3"));
    // Closes this process's connection before the tool, a separate process, opens the same
    // database.
    zv::store::Database::close();
    // The two ends of the period use the two accepted date forms, so both must parse.
    const QStringList period{QStringLiteral("--from"),     QStringLiteral("02.03.2026"), QStringLiteral("--to"),
                             QStringLiteral("2026-03-02"), QStringLiteral("--db"),       db.path()};

    ToolRun r = passes(period);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Lines come ordered by begin time, not by creation: the 09:00 pass before the 10:00 one. The
    // fields are tab-separated; the sixth is the event id, 0 when there is none.
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts),
              (QStringList{
                  QStringLiteral("%1\t2026-03-02\t09:00:00\t4.5\t0012340\t0\tбез взвешивания\tсъехал").arg(unrecorded),
                  QStringLiteral("%1\t2026-03-02\t10:00:00\t4.5\t0012340\t5\tзаписан\tсъехал").arg(recorded)}));
    // With --unrecorded only the pass without an event remains; its line starts with its id and a
    // tab.
    r = passes(period + QStringList{QStringLiteral("--unrecorded")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts).size(), 1);
    EXPECT_TRUE(r.out.startsWith(QString::number(unrecorded) + QLatin1Char('\t')));
}

TEST(ZvtoolPasses, HelpAndRefusals)
{
    // An existing directory that holds no zv.db, so the run fails on the database with exit 1.
    QTemporaryDir empty;
    struct Case {
        QStringList args;
        int code;
        const char *text; // on stdout for 0, on stderr otherwise
    };
    // 31.02 is no date in either form, and a --from later than --to is refused as an empty period.
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "Использование: zvtool passes"},
        {{QStringLiteral("-h")}, 0, "--unrecorded"},
        {{}, 2, "не указан параметр --from"},
        {{QStringLiteral("--from"), QStringLiteral("01.03.2026")}, 2, "не указан параметр --to"},
        {{QStringLiteral("--from"), QStringLiteral("31.02.2026"), QStringLiteral("--to"), QStringLiteral("01.03.2026")},
         2,
         "не является датой"},
        {{QStringLiteral("--from"), QStringLiteral("02.03.2026"), QStringLiteral("--to"), QStringLiteral("01.03.2026")},
         2,
         "период пуст"},
        {{QStringLiteral("--from")}, 2, "--from: не указано значение"},
        {{QStringLiteral("--bogus")}, 2, "неизвестный параметр --bogus"},
        {{QStringLiteral("--from"), QStringLiteral("01.03.2026"), QStringLiteral("--to"), QStringLiteral("01.03.2026"),
          QStringLiteral("--db"), empty.path()},
         1,
         "zv.db"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun r = passes(c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        // The expected text is looked for on the stream its exit code calls for, and the other
        // stream must stay empty.
        const QString where = c.code == 0 ? r.out : r.err;
        EXPECT_TRUE(where.contains(QString::fromUtf8(c.text))) << where.toStdString();
        EXPECT_TRUE((c.code == 0 ? r.err : r.out).isEmpty());
    }
}
