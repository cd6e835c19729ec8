// zvtool replay --event on a measurement archived with settings that no
// workstation could have used (a damaged or foreign row): refused with the
// setting named, never processed with a platform width of 0 or below.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "journal/core/capturearchive.h"
#include "journaltestdb.h"
#include "scale/core/simulator.h"
#include "support/process.h"

using zvtest::JournalDatabase;

namespace {

// The archive's row of event `eventId`, recorded with two axles to find.
zv::journal::ArchivedCapture recordedCapture(int eventId)
{
    zv::journal::ArchivedCapture capture;
    capture.eventId = eventId;
    capture.date = QDate(2026, 3, 5);
    capture.time = QStringLiteral("10:00:00");
    capture.outcome = QStringLiteral("recorded");
    capture.settings.AxleCountToFind = 2;
    return capture;
}

} // namespace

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
        zv::journal::ArchivedCapture capture = recordedCapture(++event);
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

// The archive keeps the arrival of each line: zvtool replay takes the speed
// from it. A row archived without times (older rows), or with times that do
// not fit its lines, replays at the assumed 0.02 s a line.
TEST(ReplayStored, ArrivalTimesGiveTheSpeedAndRowsWithoutThemReplayAsBefore)
{
    JournalDatabase db;
    zv::scale::VehicleCrossing v;
    v.axlesKg = {6000, 8000};
    v.spacingMm = {3500};
    v.speedKmh = 4;
    v.readingsPerSecond = 25;
    QStringList lines;
    QList<qint64> times;
    const auto readings = zv::scale::vehicleScenario(v).readings;
    for (size_t i = 0; i < readings.size(); ++i) {
        lines << QString::fromLatin1(zv::scale::makeTelegram(readings[i].kg, true, {}).trimmed());
        times << qint64(i) * 40;
    }
    const struct {
        const char *what;
        QList<qint64> times;
        bool timed;
    } cases[] = {
        {"with its times", times, true},
        {"archived before the times were kept", {}, false},
        {"times that do not fit the lines", times.mid(1), false},
    };
    int event = 0;
    for (const auto &c : cases) {
        zv::journal::ArchivedCapture capture = recordedCapture(++event);
        capture.lines = lines;
        capture.times = c.times;
        zv::journal::writeCapture(zv::store::Database::connection(), capture);
        QString error;
        const auto stored = zv::journal::readCaptureOfEvent(zv::store::Database::connection(), event, &error);
        ASSERT_TRUE(stored) << error.toStdString();
        EXPECT_EQ(stored->times, c.timed ? times : QList<qint64>()) << c.what;
        EXPECT_EQ(stored->lines, lines) << c.what;
    }
    zv::store::TBVDMod1::instance().closeAll();
    zv::store::Database::close();
    QList<double> speeds;
    event = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const zvtest::ToolRun r = zvtest::runTool(QStringLiteral(ZVTOOL_PATH),
                                                  {"replay", "--event", QString::number(++event), "--db", db.path()});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        EXPECT_EQ(o.value("timed").toBool(), c.timed);
        const QJsonArray axles = o.value("axles").toArray();
        ASSERT_EQ(axles.size(), 2);
        speeds << axles[1].toObject().value("speed_kmh").toDouble();
    }
    // 25 readings a second taken for 50: twice the speed.
    EXPECT_NEAR(speeds[1], 2 * speeds[0], 0.2 * speeds[0]);
    EXPECT_EQ(speeds[2], speeds[1]);
}
