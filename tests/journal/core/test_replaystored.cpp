// zvtool replay --event on a measurement archived with settings that no
// workstation could have used (a damaged or foreign row): refused with the
// setting named, never processed with a platform width of 0 or below.
#include <gtest/gtest.h>

#include "journal/core/capturearchive.h"
#include "journaltestdb.h"
#include "support/process.h"

using zvtest::JournalDatabase;

TEST(ReplayStored, SettingsOutOfRangeAreRefused)
{
    JournalDatabase db;
    struct Case {
        const char *what;
        void (*spoil)(zv::scale::ProcessingSettings &);
        const char *says;
    };
    const Case cases[] = {
        {"a sound row", [](zv::scale::ProcessingSettings &) {}, ""},
        {"platform width 0", [](zv::scale::ProcessingSettings &s) { s.PlatformScalesWidth = 0; },
         "\"ширина платформы\" = 0"},
        {"negative platform width", [](zv::scale::ProcessingSettings &s) { s.PlatformScalesWidth = -600; },
         "\"ширина платформы\" = -600"},
        {"decimal point 7", [](zv::scale::ProcessingSettings &s) { s.DecimalPoint = 7; }, "\"знаков после точки\" = 7"},
    };
    int event = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zv::journal::ArchivedCapture capture;
        capture.eventId = ++event;
        capture.date = QDate(2026, 3, 5);
        capture.time = QStringLiteral("10:00:00");
        capture.outcome = QStringLiteral("recorded");
        capture.settings.AxleCountToFind = 2;
        c.spoil(capture.settings);
        for (int i = 0; i < 40; ++i)
            capture.lines << QStringLiteral("   %1").arg(i % 20 < 10 ? 5000 : 0);
        zv::journal::writeCapture(zv::store::Database::connection(), capture);
    }
    zv::store::TBVDMod1::instance().closeAll();
    zv::store::Database::close();
    event = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const zvtest::ToolRun r = zvtest::runTool(QStringLiteral(ZVTOOL_PATH),
                                                  {"replay", "--event", QString::number(++event), "--db", db.path()});
        if (*c.says == 0) {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            continue;
        }
        EXPECT_EQ(r.code, 1) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}
