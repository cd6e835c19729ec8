// The receive session without any window: blocks as the link hands them
// over, the capture, the automatic start and the silence watch on ticks the
// test gives itself (the port is a real pseudo-terminal).
#include "scale/core/pseudoterminal.h"
#include "scale/core/receivesession.h"
#include "support/waitfor.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace zv::scale;
using zvtest::waitFor;

namespace {

// Fixture shared by every test below, including EmptyPlatformTest. Each test gets a fresh
// ReceiveSession, and the global settings are reset both before and after it. A setting one test
// changes (AutoMode, DecimalPoint, LimitWeight, instrument values) therefore cannot reach the next
// test.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zv::settings() = zv::SettingsValues{};
        // With the external tick on, the session does not run its own timer;
        // SilenceWatchAndKeyboardEntry checks this and then calls tick() itself, so silence is
        // found on a counted tick rather than after real time.
        session.setExternalTick(true);
    }
    void TearDown() override
    {
        // Closed before the settings reset so that a test that opened a pseudo-terminal port
        // leaves nothing open for the next one.
        session.closePort();
        zv::settings() = zv::SettingsValues{};
    }

    // What the weight box would show after each block (nothing shown: "-").
    std::vector<QString> feed(const std::vector<QByteArray> &blocks)
    {
        // The result has one entry per block. "-" means weightChanged was not emitted for that
        // block, which differs from an emitted empty text (the decimal-form cases expect "").
        std::vector<QString> shown;
        for (const QByteArray &b : blocks) {
            // A new spy per block limits the count to emissions caused by this block. When one
            // block holds several telegrams, constLast keeps the last one, so
            // "0012340\r\n0012350\r\n" yields "12350".
            QSignalSpy spy(&session, &ReceiveSession::weightChanged);
            session.receive(b);
            shown.push_back(spy.isEmpty() ? QStringLiteral("-") : spy.constLast().at(0).toString());
        }
        return shown;
    }

    ReceiveSession session;
};

// blocks and shown run in parallel: shown needs exactly one entry per block for the EXPECT_EQ on
// the whole vector to pass.
struct BlockCase {
    const char *name;
    int decimalPoint;
    std::vector<QByteArray> blocks;
    std::vector<QString> shown;
};

// Makes gtest print the case by its name instead of dumping the byte arrays.
void PrintTo(const BlockCase &c, std::ostream *os) { *os << c.name; }

class SessionBlocks : public SessionTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(SessionBlocks, ShowsTheLastCompleteReading)
{
    // Set before feeding because the session reads DecimalPoint from the global settings while
    // extracting each telegram.
    zv::settings().DecimalPoint = GetParam().decimalPoint;
    EXPECT_EQ(feed(GetParam().blocks), GetParam().shown);
}

// Traces: in the split case, "00123" is held pending and shows nothing, then "40\r\n" completes
// "0012340" and shows 12340. In the split line end, "0012340\r" already shows 12340, so a carriage
// return alone ends a telegram, and the lone "\n" shows nothing. With DecimalPoint 2, a plain
// "0012340" is emitted as an empty text. In the last case a block longer than MaxPendingBytes
// still shows its trailing 12350.
INSTANTIATE_TEST_SUITE_P(
    Blocks, SessionBlocks,
    ::testing::Values(
        BlockCase{"two telegrams in one block", 0, {"0012340\r\n0012350\r\n"}, {"12350"}},
        BlockCase{"a burst ends with half a telegram", 0, {"0012340\r\n0012350\r\n00123"}, {"12350"}},
        BlockCase{"telegram split across reads is joined",
                  0,
                  {"0012300\r\n", "00123", "40\r\n"},
                  {"12300", "-", "12340"}},
        BlockCase{"line end split across reads", 0, {"0012340\r", "\n0012350\r", "\n"}, {"12340", "12350", "-"}},
        BlockCase{"decorated telegrams", 0, {"ST,GS,+0012340kg\r\nST,GS,-0000150kg\r\n"}, {"-150"}},
        // Indicators without line ends: every block is one reading.
        BlockCase{"no line ends", 0, {"0012340", "0012350", "abc"}, {"12340", "12350", "-"}},
        BlockCase{"a lone line end leaves the weight", 0, {"0012340\r\n", "\r\n"}, {"12340", "-"}},
        BlockCase{"decimal form", 2, {"12.34 t\r\n", "0012340\r\n"}, {"12.34", ""}},
        BlockCase{
            "decimal form, last telegram of a block has no point", 2, {"12.34 t\r\n12.36 t\r\n0012340\r\n"}, {""}},
        // A line-ended indicator that stops sending line ends is read again.
        BlockCase{"unfinished telegram beyond the limit",
                  0,
                  {"0012340\r\n", QByteArray(ReceiveSession::MaxPendingBytes, 'x') + "0012350"},
                  {"12340", "12350"}}));

// The reading before setCaptureOn is not captured. "+004" and "00\r\n" join into one line
// "+00400", and the bare "\r\n" adds no empty line. captureLineAppended reports the same lines in
// the same order as captureLines.
TEST_F(SessionTest, CaptureKeepsOneLinePerReading)
{
    QStringList mirrored;
    QObject::connect(&session, &ReceiveSession::captureLineAppended, [&](const QString &l) { mirrored << l; });
    session.receive("+00100\r\n");
    session.setCaptureOn(true);
    session.receive("+00200\r\n+00300\r\n+004");
    session.receive("00\r\n");
    session.receive("\r\n");
    const QStringList expected{"+00200", "+00300", "+00400"};
    EXPECT_EQ(session.captureLines(), expected);
    EXPECT_EQ(mirrored, expected);

    // Expected exactly once per clearCapture call.
    QSignalSpy cleared(&session, &ReceiveSession::captureCleared);
    session.clearCapture();
    EXPECT_TRUE(session.captureLines().isEmpty());
    EXPECT_EQ(cleared.size(), 1);
}

TEST_F(SessionTest, BlocksWithoutLineEndsAreCaptureLines)
{
    session.setCaptureOn(true);
    session.receive("0012340");
    session.receive("0012350");
    // Without line ends each block is one capture line, just as it is one displayed reading in the
    // "no line ends" block case.
    EXPECT_EQ(session.captureLines(), (QStringList{"0012340", "0012350"}));
}

TEST_F(SessionTest, CaptureStopsAtTheLinesTheProcessingReads)
{
    QSignalSpy cut(&session, &ReceiveSession::captureWasCut);
    session.setCaptureOn(true);
    QByteArray burst;
    for (int i = 0; i < 100; ++i)
        burst += "0012340\r\n";
    // Fills the capture to exactly MaxCaptureLines with bursts of 100 lines. The check below
    // relies on MaxCaptureLines being a multiple of 100.
    for (int i = 0; i < ReceiveSession::MaxCaptureLines / 100; ++i)
        session.receive(burst);
    EXPECT_EQ(session.captureLines().size(), ReceiveSession::MaxCaptureLines);
    EXPECT_FALSE(session.captureCut());
    // Both lines overflow, yet captureWasCut fires once: the cut is signalled when it first
    // happens, not per dropped line.
    session.receive("0012350\r\n0012360\r\n");
    EXPECT_EQ(session.captureLines().size(), ReceiveSession::MaxCaptureLines);
    EXPECT_TRUE(session.captureCut());
    EXPECT_EQ(cut.size(), 1);
    EXPECT_EQ(session.weightText(), QStringLiteral("12360")); // the display goes on
    // Clearing the capture also resets the cut flag, so the next capture may fill up again.
    session.clearCapture();
    EXPECT_FALSE(session.captureCut());
}

TEST_F(SessionTest, AutomaticStartAtTheThreshold)
{
    zv::settings().AutoMode = true;
    zv::settings().LimitWeight = 100;
    QStringList readings;
    QObject::connect(&session, &ReceiveSession::automaticReading, [&](const QString &w) { readings << w; });
    QSignalSpy started(&session, &ReceiveSession::automaticStarted);

    // This reading still reaches automaticReading (readings holds "50"). Handing readings on
    // depends on AutoMode, not on arming.
    session.receive("0000050\r\n"); // not armed yet
    session.armAutomaticStart();
    session.receive("0000099\r\n");
    EXPECT_EQ(started.size(), 0);
    EXPECT_FALSE(session.captureOn());
    // A reading equal to the threshold starts; its own block is not captured.
    session.receive("0000100\r\n0000150\r\n");
    EXPECT_EQ(started.size(), 1);
    EXPECT_TRUE(session.captureOn());
    // Arming is one-shot: a start clears it and armAutomaticStart must be called again.
    EXPECT_FALSE(session.autoStartArmed());
    EXPECT_EQ(session.captureLines(), QStringList{"0000150"});
    EXPECT_EQ(readings, (QStringList{"50", "99", "100", "150"}));

    // Switched off: disarmed, readings no longer handed on.
    session.automaticSwitched(false);
    zv::settings().AutoMode = false;
    session.receive("0000200\r\n");
    EXPECT_EQ(readings.size(), 4);
    EXPECT_FALSE(session.autoStartArmed());
}

// reachesThreshold is static and reads LimitWeight in kg. With DecimalPoint 2 the reading is in
// tonnes: 0.09 t is 90 kg, which is below 100; 0.10 t is 100 kg, which is equal and reaches.
// "1.2.3" is not a number and never reaches.
TEST_F(SessionTest, DecimalThresholdIsInTonnes)
{
    zv::settings().LimitWeight = 100;
    zv::settings().DecimalPoint = 2;
    EXPECT_FALSE(ReceiveSession::reachesThreshold(QStringLiteral("0.09")));
    EXPECT_TRUE(ReceiveSession::reachesThreshold(QStringLiteral("0.10")));
    EXPECT_TRUE(ReceiveSession::reachesThreshold(QStringLiteral("12.34")));
    EXPECT_FALSE(ReceiveSession::reachesThreshold(QStringLiteral("1.2.3")));
}

// The silence watch on the injected tick, with the port on a pseudo-terminal.
TEST_F(SessionTest, SilenceWatchAndKeyboardEntry)
{
    struct Case {
        const char *name;
        bool keyboard;
        bool silenceReported;
    } cases[] = {{"polling switched off: silence after the watch's ticks", false, true},
                 {"keyboard entry: the watch stops, the typed weight stays", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens its own pseudo-terminal, so the second case does not see bytes or state
        // from the first.
        PseudoTerminal pty;
        QString error;
        ASSERT_TRUE(pty.open(&error)) << error.toStdString();
        zv::PortValues port;
        port.port = pty.slavePath();
        port.baudRateIndex = 17;
        QSignalSpy opened(&session, &ReceiveSession::portOpened);
        ASSERT_TRUE(session.startPolling(port, &error)) << error.toStdString();
        EXPECT_EQ(opened.size(), 1);
        EXPECT_TRUE(session.watchRunning());
        EXPECT_FALSE(session.timer()->isActive()); // the test gives the ticks
        ASSERT_EQ(pty.write("0012340\r\n"), LineWrite::Written);
        // The telegram goes through the real port and the event loop, so the test polls for up to
        // 5000 ms instead of calling receive().
        ASSERT_TRUE(waitFor([&] { return session.weightText() == QStringLiteral("12340"); }, 5000));

        QSignalSpy closed(&session, &ReceiveSession::portClosed);
        QSignalSpy silence(&session, &ReceiveSession::silenceDetected);
        // Both calls close the port and emit portClosed. Only stopPolling leaves the silence watch
        // running; stopForKeyboardEntry stops it, so no silence is reported over the typed weight.
        if (c.keyboard)
            session.stopForKeyboardEntry();
        else
            session.stopPolling();
        EXPECT_FALSE(session.isOpen());
        EXPECT_EQ(closed.size(), 1);
        EXPECT_EQ(session.watchRunning(), !c.keyboard);
        // Twenty ticks are more than the watch needs after a close. The expected counts show
        // silenceDetected fires at most once, after which the watch is stopped.
        for (int tick = 0; tick < 20; ++tick)
            session.tick();
        EXPECT_EQ(silence.size(), c.silenceReported ? 1 : 0);
        // Silence resets the shown weight to "0"; keyboard entry leaves the last received text.
        EXPECT_EQ(session.weightText(), c.silenceReported ? QStringLiteral("0") : QStringLiteral("12340"));
        // Whatever the box keeps, the reading is over: nothing to record.
        EXPECT_EQ(session.currentReading().state, WeightState::NoData);
        EXPECT_FALSE(session.watchRunning());
        pty.close();
    }
}

// Stability: the indicator's word where it gives one, else the
// workstation's judgement (within one interval for StableMs); the setting
// decides whose word counts.
TEST_F(SessionTest, StabilityByTheIndicatorOrByTheWorkstation)
{
    qint64 now = 0;
    // The injected clock replaces real time, so "sent every 100 ms" is exact and the case does not
    // depend on machine speed.
    session.setMsClock([&now] { return now; });
    // Stability is judged over 1000 ms within one 10 kg interval.
    zv::settings().instrument.stableMs = 1000;
    zv::settings().instrument.intervalKg = 10;
    // stableBy as the cases use it: 0 takes the indicator's word when the telegram is decorated
    // and judges plain ones; 1 takes only the indicator's word, so a plain telegram stays Unknown;
    // 2 judges every telegram, turning a decorated "moving" into Stable, except that Overload
    // stays.
    struct Case {
        const char *name;
        int stableBy;
        QByteArray telegram; // sent every 100 ms for 1.5 s
        WeightState first, last;
    } cases[] = {
        {"plain, judged", 0, "0005020\r\n", WeightState::Moving, WeightState::Stable},
        {"decorated moving, the indicator's word", 0, "US,GS,+0005020kg\r\n", WeightState::Moving,
         WeightState::Moving},
        {"decorated stable, the indicator's word", 0, "ST,GS,+0005020kg\r\n", WeightState::Stable,
         WeightState::Stable},
        {"plain, the indicator's word only", 1, "0005020\r\n", WeightState::Unknown, WeightState::Unknown},
        {"decorated moving, the workstation's word only", 2, "US,GS,+0005020kg\r\n", WeightState::Moving,
         WeightState::Stable},
        {"overload stays overload", 2, "OL,GS,+9999999kg\r\n", WeightState::Overload, WeightState::Overload},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zv::settings().instrument.stableBy = c.stableBy;
        QList<WeightState> states;
        QMetaObject::Connection conn = QObject::connect(
            &session, &ReceiveSession::readingChanged, [&](const Reading &r) { states << r.state; });
        // Sixteen telegrams at 0 to 1500 ms: a judged telegram starts as Moving and is Stable by
        // the last one, after more than 1000 ms of the same weight.
        for (int i = 0; i <= 15; ++i) {
            session.receive(c.telegram);
            now += 100;
        }
        QObject::disconnect(conn);
        // readingChanged fires for every telegram, even when the state does not change.
        ASSERT_EQ(states.size(), 16);
        EXPECT_EQ(states.first(), c.first);
        EXPECT_EQ(states.last(), c.last);
        // A jolt of two intervals starts the judgement over.
        session.receive("0005040\r\n");
        // Moves the clock well apart before the next case, so its first telegram is judged afresh.
        now += 5000;
    }
}

TEST_F(SessionTest, ANegativeReadingStaysNegativeEverywhere)
{
    zv::settings().AutoMode = true;
    QStringList readings;
    QObject::connect(&session, &ReceiveSession::automaticReading, [&](const QString &w) { readings << w; });
    QSignalSpy shown(&session, &ReceiveSession::weightChanged);
    session.receive("-0000150\r\n");
    // The sign survives in the shown text, in the numeric reading and in the value handed to the
    // automatic processing.
    EXPECT_EQ(session.weightText(), QStringLiteral("-150"));
    EXPECT_DOUBLE_EQ(session.reading().value, -150);
    EXPECT_EQ(readings, QStringList{QStringLiteral("-150")});
}

TEST_F(SessionTest, CaptureKeepsTheArrivalOfEachLine)
{
    qint64 now = 1000;
    // The clock starts at 1000. startCapture at that moment makes arrival times relative to it:
    // 1020 becomes 20 for both lines of the first block, and 1120 becomes 120.
    session.setMsClock([&now] { return now; });
    session.startCapture();
    now += 20;
    session.receive("0000200\r\n0000300\r\n"); // one block: one arrival
    now += 100;
    session.receive("0000400\r\n");
    const ReceiveSession::Capture c = session.takeCapture();
    EXPECT_EQ(c.lines, (QStringList{"0000200", "0000300", "0000400"}));
    EXPECT_EQ(c.times, (QList<qint64>{20, 20, 120}));
    // takeCapture hands the capture over and empties it.
    EXPECT_TRUE(session.captureLines().isEmpty());
}

// A reading older than the stale limit, or one read before the port closed,
// is no weight of the platform now.
TEST_F(SessionTest, AStaleReadingIsNoData)
{
    qint64 now = 0;
    session.setMsClock([&now] { return now; });
    PseudoTerminal pty;
    QString error;
    ASSERT_TRUE(pty.open(&error)) << error.toStdString();
    zv::PortValues port;
    port.port = pty.slavePath();
    ASSERT_TRUE(session.startPolling(port, &error)) << error.toStdString();
    session.receive("ST,GS,+0005020kg\r\n");
    EXPECT_EQ(session.currentReading().state, WeightState::Stable);
    // One millisecond past StaleMs after the last telegram, the reading counts as NoData without
    // any new input; the next telegram makes it Stable again.
    now += ReceiveSession::StaleMs + 1;
    EXPECT_EQ(session.currentReading().state, WeightState::NoData);
    session.receive("ST,GS,+0005020kg\r\n");
    EXPECT_EQ(session.currentReading().state, WeightState::Stable);
    QSignalSpy readings(&session, &ReceiveSession::readingChanged);
    // Closing the port emits a readingChanged whose last reading is NoData, so listeners learn the
    // reading is over.
    session.stopPolling();
    EXPECT_EQ(session.currentReading().state, WeightState::NoData);
    ASSERT_FALSE(readings.isEmpty());
    EXPECT_EQ(readings.constLast().at(0).value<Reading>().state, WeightState::NoData);
    pty.close();
}

TEST_F(SessionTest, PortThatCannotOpenLeavesTheWatchAlone)
{
    zv::PortValues port;
    // A path that cannot open: startPolling returns false with an error text, and neither the
    // watch nor the port is left running.
    port.port = QStringLiteral("/dev/zv-no-such-port");
    QString error;
    EXPECT_FALSE(session.startPolling(port, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(session.watchRunning());
    EXPECT_FALSE(session.isOpen());
}

} // namespace

// The empty platform as the session sees it: its own level (a drifted zero)
// is where thresholds are measured from, and a capture the automatic start
// began ends once the platform stood empty for autoEndEmptyMs; the
// operator's own capture never ends by itself.
class EmptyPlatformTest : public SessionTest {
protected:
    // Adds to the shared fixture: AutoMode on, a 100 kg threshold and a 3000 ms empty time to end
    // an automatic capture. The clock reads the fixture's own now, which send() advances.
    void SetUp() override
    {
        SessionTest::SetUp();
        auto &s = zv::settings();
        s.AutoMode = true;
        s.LimitWeight = 100;
        s.instrument.autoEndEmptyMs = 3000;
        session.setMsClock([this] { return now; });
    }
    // `count` readings of `telegram`, 20 ms apart.
    void send(const QByteArray &telegram, int count)
    {
        // Every reading gets its line end here and moves the clock by 20 ms, so n readings span n
        // × 20 ms.
        for (int i = 0; i < count; ++i) {
            session.receive(telegram + "\r\n");
            now += 20;
        }
    }
    qint64 now = 1000;
};

// At 20 ms per reading, 149 empty readings are not enough, and neither are 150 that follow a load.
// The 151st empty reading in a row ends an automatic capture. A load in between restarts the
// count. An operator's capture is never ended, and the automatic one ends once only.
TEST_F(EmptyPlatformTest, AnAutomaticCaptureEndsOnceThePlatformStoodEmpty)
{
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic ? "started by the weight" : "started by the operator");
        QSignalSpy emptied(&session, &ReceiveSession::automaticCaptureEmptied);
        send("0000000", 20);
        if (automatic)
            session.automaticSwitched(true);
        else
            session.startCapture();
        send("0005000", 50);
        ASSERT_TRUE(session.captureOn());
        send("0000000", 149); // 2.98 s empty
        EXPECT_EQ(emptied.count(), 0);
        send("0005000", 10); // the next axle: empty no longer
        send("0000000", 150);
        EXPECT_EQ(emptied.count(), 0) << "2.98 s since the last load";
        send("0000000", 1);
        EXPECT_EQ(emptied.count(), automatic ? 1 : 0);
        send("0000000", 300);
        EXPECT_EQ(emptied.count(), automatic ? 1 : 0) << "once per capture";
        // Hands over the capture and switches automatic off so that the next round begins with
        // nothing running. The emptied spy is recreated in each round.
        session.takeCapture();
        session.automaticSwitched(false);
    }
}

TEST_F(EmptyPlatformTest, ThresholdsAreMeasuredFromTheEmptyPlatformsLevel)
{
    session.automaticSwitched(true);
    QSignalSpy started(&session, &ReceiveSession::automaticStarted);
    // Twenty readings of −150 become the empty platform's level.
    send("-0000150", 20);
    EXPECT_DOUBLE_EQ(session.emptyLevel(), -150);
    // −60 is 90 kg above −150, below the 100 kg LimitWeight. −50 is 100 kg above it and starts the
    // capture, so thresholds count from the empty level, not from zero.
    send("-0000060", 3); // 90 kg above the empty platform: below the threshold
    EXPECT_EQ(started.count(), 0);
    EXPECT_FALSE(session.passWatch().onPlatform());
    send("-0000050", 1); // 100 kg above it
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(session.passWatch().onPlatform());
    // A vehicle standing still is no empty platform, nor a drift beyond the
    // zero range (2 % of Max).
    send("0007000", 30);
    send("0000700", 30);
    EXPECT_DOUBLE_EQ(session.emptyLevel(), -150);
    send("0000040", 30);
    // 30 readings at 40 kg are taken as the new empty level, 190 kg above the old one.
    EXPECT_DOUBLE_EQ(session.emptyLevel(), 40);
}
