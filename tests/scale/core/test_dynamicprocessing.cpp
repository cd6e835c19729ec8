// Processing of a dynamic measurement: readings, humps, speeds, weights,
// rounding, and the same results from zvtool replay.
#include "scale/core/dynamicprocessing.h"
#include "scale/core/reading.h"
#include "scale/core/simulator.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>

using namespace zv::scale;

namespace {

// Lines of whole-kilogram telegrams, as the indicator sends them.
QStringList telegrams(const std::vector<double> &kg)
{
    QStringList lines;
    for (double v : kg)
        lines.append(QString::asprintf("%07lld", static_cast<long long>(std::llround(v))));
    return lines;
}

// A hump rising from `base` to `top` over `rise` steps and back over `fall`
// steps; the last base value is left to the next hump.
void appendTriangle(std::vector<double> &v, double base, double top, int rise, int fall)
{
    for (int i = 0; i < rise; ++i)
        v.push_back(base + (top - base) * i / rise);
    for (int i = 0; i < fall; ++i)
        v.push_back(top - (top - base) * i / fall);
}

// A parabolic hump top - c m^2 for m = -20 .. 19 (the last base value is
// left to the next hump). The smoothing and the peak filters keep a
// parabola as it is, so the weight is exactly the top.
void appendParabola(std::vector<double> &v, double top, double c)
{
    for (int m = -20; m < 20; ++m)
        v.push_back(top - c * m * m);
}

std::vector<double> weightsOf(const ProcessingResult &r)
{
    std::vector<double> w;
    for (const auto &a : r.axles)
        w.push_back(a.weight);
    return w;
}

ProcessingSettings axles(int k)
{
    ProcessingSettings s;
    s.AxleCountToFind = k;
    return s;
}

// --- readings of the captured lines ---

struct LineCase {
    const char *line;
    double threshold;
    double reading;
    int decimalPoint = 0;
};

void PrintTo(const LineCase &c, std::ostream *os) { *os << '"' << c.line << "\" over " << c.threshold; }

const LineCase kLines[] = {
    {"0012340", 100, 12340},
    {"ST,GS,+0012340kg", 100, 12340},
    {"12.34 t", 0.1, 12.34, 2},
    {"12.34 t", 100, 12340}, // a telegram in tonnes, the journal in kilograms
    {"ST,GS,+0012340kg", 0.1, 12.34, 2},
    {"0012340", 0.1, 0, 2},   // tonnes with a point: a number without one is no reading
    {"-0000250", 100, 0},     // read with its sign: below the threshold
    {"-0012340", 100, 0},     // a negative weight never makes an axle
    {"US,GS,-0012340kg", 100, 0},
    {"0000100", 100, 0}, // equal to the threshold: does not exceed it
    {"0000101", 100, 101},
    {"0000050", 100, 0},
    {"", 100, 0},
    {"kg", 100, 0},
    {".", 0.1, 0, 2},
    {".5", 0.1, 0.5, 2},
    {"12.", 0.1, 12, 2},
    {"12.34.56", 0.1, 0, 2}, // two numbers on one line: noise
    {"1.2.3", 100, 0},
    {"99999999999", 100, 0},                     // more digits than any indicator shows
    {"0000000000000000000000000012340", 100, 0}, // the same
};

class LineReadings : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReadings, TakeTheNumberOfTheLineWhenItExceedsTheThreshold)
{
    const LineCase &c = GetParam();
    EXPECT_DOUBLE_EQ(readingOfLine(QString::fromUtf8(c.line), c.threshold, c.decimalPoint), c.reading);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineReadings, ::testing::ValuesIn(kLines));

// The processing reads the indicator's usual telegrams without the telegram
// parser; it must read them as the parser does.
TEST(LineReadings, TheProcessingReadsEveryLineAsTheTelegramParserDoes)
{
    const char *lines[] = {"0012340",          "+0012340",       "-0012340",         "  0012340  ",
                           "12.34",            "12.",            "ST,GS,+0012340kg", "US,GS,-0012340kg",
                           "ST,NT,+0012340kg", "ST,GS,+12.34 t", "US,GS,+12.34t",    "ST,GS,+0012340",
                           "ST,GS,0012340 kg", "XX,GS,+0012340", "OL,GS,+9999999kg", "ST,,+0012340",
                           "0012340kgs",       "1234567890",     "+-0012340",        "st,gs,+0012340KG",
                           "0012340 t",        "0.5",            "",                 "ST,GS,"};
    for (const int dp : {0, 2}) {
        for (const char *line : lines) {
            SCOPED_TRACE(testing::Message() << '"' << line << "\" DecimalPoint " << dp);
            ProcessingSettings s;
            s.LimitWeight = 0;
            s.DecimalPoint = dp;
            s.MaxKg = 1e9;
            const ProcessingResult r = DataProcessing({QString::fromLatin1(line)}, s);
            const double expected = readingOfLine(QString::fromLatin1(line), 0, dp);
            if (r.outcome == ProcessingOutcome::OutOfRange) {
                EXPECT_EQ(parseTelegram(QByteArray(line), dp != 0).state, WeightState::Overload);
                continue;
            }
            ASSERT_EQ(r.readings.size(), 1u);
            EXPECT_DOUBLE_EQ(r.readings[0], expected);
        }
    }
}

TEST(CaptureLines, SplitAtEveryKindOfLineEnd)
{
    EXPECT_EQ(splitCaptureLines("0012340\r\n0012350\r\n"), (QStringList{"0012340", "0012350"}));
    EXPECT_EQ(splitCaptureLines("1\n2\r3"), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(splitCaptureLines("1\r\n\r\n2"), (QStringList{"1", "", "2"}));
    EXPECT_EQ(splitCaptureLines(""), QStringList());
}

// --- outcomes ---

TEST(Processing, EveryReadingBelowTheThresholdStopsWithTheMessage)
{
    const ProcessingResult r = DataProcessing(telegrams({0, 20, 99, 100, 50}), axles(2));
    EXPECT_EQ(r.outcome, ProcessingOutcome::BelowThreshold);
    EXPECT_EQ(r.readingCount(), 0);
    EXPECT_EQ(
        r.stopText(),
        QStringLiteral("Все измерения  веса были меньше порогового значения, определение веса ТС остановлено !!!"));
    EXPECT_TRUE(r.axles.empty());
}

TEST(Processing, TwoSlowAxlesAreWeighedWithoutAQuestion)
{
    // Two humps of 40 readings each on a 600 mm platform: about 2.7 km/h.
    std::vector<double> kg(5, 0);
    appendTriangle(kg, 150, 6000, 20, 20);
    appendTriangle(kg, 150, 8000, 20, 20);
    kg.push_back(150);
    kg.insert(kg.end(), 5, 0);
    const ProcessingResult r = DataProcessing(telegrams(kg), axles(2));
    ASSERT_EQ(r.outcome, ProcessingOutcome::Recorded);
    ASSERT_EQ(r.axles.size(), 2u);
    for (const auto &a : r.axles) {
        ASSERT_TRUE(a.speedKmh);
        EXPECT_NEAR(*a.speedKmh, 2.7, 0.1);
        EXPECT_FALSE(a.tooFast);
    }
    EXPECT_TRUE(r.speedQuestionText(QStringLiteral("А123ВС71")).isEmpty());
    EXPECT_EQ(r.axles[0].end, 40);
    EXPECT_EQ(r.axles[1].end, 80);
    // The smoothed top of a sharp hump lies below its tip.
    EXPECT_LT(r.axles[0].weight, 6000);
    EXPECT_GT(r.axles[0].weight, 5000);
    EXPECT_LT(r.axles[1].weight, 8000);
    EXPECT_GT(r.axles[1].weight, r.axles[0].weight);
}

struct SpeedCase {
    int span; // readings from the previous hump's end to this one's
    bool tooFast;
};

class HumpSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(HumpSpeed, FifteenReadingsOnSixHundredMillimetresAreTooFast)
{
    // The first hump spans `span` readings from the first accepted reading;
    // the next one rises as steeply as it fell, so the valley between them
    // stays where it is after the smoothing.
    const SpeedCase c = GetParam();
    const int fall = c.span - c.span / 2;
    std::vector<double> kg;
    appendTriangle(kg, 150, 7000, c.span / 2, fall);
    appendTriangle(kg, 150, 7000, fall, 20);
    kg.push_back(150);
    const ProcessingResult r = DataProcessing(telegrams(kg), axles(2));
    ASSERT_EQ(r.axles.size(), 2u);
    EXPECT_EQ(r.axles[0].end, c.span);
    EXPECT_EQ(r.axles[0].tooFast, c.tooFast);
    EXPECT_NEAR(*r.axles[0].speedKmh, 0.6 * 3.6 / (c.span * 0.02), 1e-9);
    EXPECT_FALSE(r.axles[1].tooFast);
    if (c.tooFast) {
        EXPECT_EQ(r.outcome, ProcessingOutcome::SpeedQuestion);
        EXPECT_EQ(r.speedQuestionText(QStringLiteral("А123ВС71")),
                  QStringLiteral("При взвешивании ТС № А123ВС71 скорость прохождения оси: 1,  превысила 7 км/час, "
                                 "поэтому программа не гарантирует точность определения веса ТС. "
                                 "Если Вы желаете записать значение веса ТС, нажмите <Yes>."));
    } else {
        EXPECT_EQ(r.outcome, ProcessingOutcome::Recorded);
    }
}

INSTANTIATE_TEST_SUITE_P(Spans, HumpSpeed,
                         ::testing::Values(SpeedCase{15, true}, SpeedCase{16, false}, SpeedCase{12, true}));

TEST(Processing, TheSpeedQuestionNamesEveryFastAxle)
{
    std::vector<double> kg;
    appendTriangle(kg, 150, 7000, 6, 6);
    appendTriangle(kg, 150, 7000, 6, 7);
    appendTriangle(kg, 150, 7000, 20, 20);
    kg.push_back(150);
    const ProcessingResult r = DataProcessing(telegrams(kg), axles(3));
    ASSERT_EQ(r.outcome, ProcessingOutcome::SpeedQuestion);
    EXPECT_EQ(r.tooFastAxles(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(r.speedQuestionText(QStringLiteral("Х1"))
                    .contains(QStringLiteral(" скорость прохождения осей: 1, 2,  превысила 7 км/час,")));
    EXPECT_EQ(ProcessingResult::speedConfirmedText(QStringLiteral("Х1")),
              QStringLiteral("Значение веса ТС №Х1будет записано в БД"));
    EXPECT_EQ(ProcessingResult::speedRefusedText(),
              QStringLiteral("Данные о взвешивании не записаны, ТС должен быть перевзвешен"));
}

TEST(Processing, AHumpWithoutItsFallHasNoSpeedAndAsks)
{
    // The capture ended while the second axle still stood on the platform.
    std::vector<double> kg;
    appendTriangle(kg, 150, 7000, 20, 20);
    for (int i = 0; i < 20; ++i)
        kg.push_back(150 + i * 400);
    kg.insert(kg.end(), 5, 8150);
    const ProcessingResult r = DataProcessing(telegrams(kg), axles(2));
    ASSERT_EQ(r.outcome, ProcessingOutcome::SpeedQuestion);
    ASSERT_EQ(r.axles.size(), 2u);
    EXPECT_TRUE(r.axles[0].speedKmh);
    EXPECT_FALSE(r.axles[1].speedKmh);
    EXPECT_EQ(r.axles[1].end, 0);
    EXPECT_EQ(r.unknownSpeedAxles(), (std::vector<int>{2}));
    EXPECT_EQ(r.speedQuestionText(QStringLiteral("А1")),
              QStringLiteral("При взвешивании ТС № А1 скорость прохождения оси: 2,  не определена, "
                             "поэтому программа не гарантирует точность определения веса ТС. "
                             "Если Вы желаете записать значение веса ТС, нажмите <Yes>."));
    EXPECT_TRUE(std::isfinite(r.total));
}

TEST(Processing, FewerHumpsThanAxlesRecordNothing)
{
    std::vector<double> kg;
    appendTriangle(kg, 150, 6000, 20, 20);
    appendTriangle(kg, 150, 8000, 20, 20);
    kg.push_back(150);
    const ProcessingResult r = DataProcessing(telegrams(kg), axles(3));
    EXPECT_EQ(r.outcome, ProcessingOutcome::AxleNotFound);
    EXPECT_EQ(r.axlesFound, 2);
    EXPECT_EQ(r.axlesToFind, 3);
    EXPECT_TRUE(r.axles.empty());
    EXPECT_EQ(r.stopText(), QStringLiteral("Определено осей ТС: 2 из 3. Данные о взвешивании не записаны, "
                                           "ТС должен быть перевзвешен"));

    // A platform that only rose: no hump at all, no weight from position 0.
    std::vector<double> rising;
    for (int i = 0; i < 30; ++i)
        rising.push_back(200 + 100 * i);
    for (int i = 0; i < 30; ++i)
        rising.push_back(3100);
    const ProcessingResult none = DataProcessing(telegrams(rising), axles(2));
    EXPECT_EQ(none.outcome, ProcessingOutcome::AxleNotFound);
    EXPECT_EQ(none.axlesFound, 1);

    const ProcessingResult flat = DataProcessing(telegrams(std::vector<double>(50, 5000)), axles(1));
    EXPECT_EQ(flat.outcome, ProcessingOutcome::AxleNotFound);
    EXPECT_EQ(flat.axlesFound, 0);
    EXPECT_EQ(flat.stopText(), QStringLiteral("Определено осей ТС: 0 из 1. Данные о взвешивании не записаны, "
                                              "ТС должен быть перевзвешен"));

    const ProcessingResult zero = DataProcessing(telegrams({5000, 6000}), axles(0));
    EXPECT_EQ(zero.outcome, ProcessingOutcome::NoAxleCount);
    EXPECT_FALSE(zero.stopText().isEmpty());
}

TEST(Processing, AValleyAboveTenTonnesStillSeparatesTwoAxles)
{
    // A heavy tandem: the platform never unloads below 11 t between the two
    // axles, yet each axle keeps its own peak.
    std::vector<double> kg;
    appendTriangle(kg, 11000, 16000, 20, 20);
    appendTriangle(kg, 11000, 15000, 20, 20);
    kg.push_back(11000);
    ProcessingSettings s = axles(2);
    s.LimitLoad = 18000;
    const ProcessingResult r = DataProcessing(telegrams(kg), s);
    ASSERT_EQ(r.outcome, ProcessingOutcome::Recorded);
    EXPECT_EQ(r.axles[0].end, 40);
    EXPECT_EQ(r.axles[1].end, 80);
    EXPECT_NEAR(r.axles[0].peak, 20, 1);
    EXPECT_NEAR(r.axles[1].peak, 60, 1);
    EXPECT_GT(r.axles[0].weight, r.axles[1].weight);
}

TEST(Processing, AxlesOverTheLoadLimitAreListedAndStillWeighed)
{
    std::vector<double> kg;
    appendParabola(kg, 11000, 25);
    appendParabola(kg, 9000, 20);
    appendParabola(kg, 13000, 30);
    kg.push_back(1000);
    const ProcessingResult r = DataProcessing(telegrams(kg), axles(3));
    ASSERT_EQ(r.outcome, ProcessingOutcome::Recorded);
    EXPECT_EQ(weightsOf(r), (std::vector<double>{11000, 9000, 13000}));
    EXPECT_EQ(r.total, 33000);
    EXPECT_EQ(r.totalText, QStringLiteral("33000"));
    EXPECT_EQ(r.overLimitAxles(), (std::vector<int>{1, 3}));
    EXPECT_EQ(r.overLimitText(QStringLiteral("А123ВС71")),
              QStringLiteral("При взвешивании ТС № А123ВС71 оси: 1, 3,  имеют нагрузку на ось больше предельной"));

    ProcessingSettings one = axles(3);
    one.LimitLoad = 11500;
    EXPECT_EQ(DataProcessing(telegrams(kg), one).overLimitText(QStringLiteral("А1")),
              QStringLiteral("При взвешивании ТС № А1 ось: 3,  имеют нагрузку на ось больше предельной"));
}

TEST(Processing, TonnesWithAPointAreComparedWithTheLimitInTonnes)
{
    // In the decimal setting the readings are tonnes; the limit of 10000 kg is 10 t.
    std::vector<double> t;
    appendParabola(t, 11.0, 0.02);
    appendParabola(t, 9.0, 0.02);
    t.push_back(1.0);
    QStringList lines;
    for (double v : t)
        lines.append(QString::number(v, 'f', 2));
    ProcessingSettings s = axles(2);
    s.DecimalPoint = 2;
    const ProcessingResult r = DataProcessing(lines, s);
    ASSERT_EQ(r.outcome, ProcessingOutcome::Recorded);
    EXPECT_EQ(weightsOf(r), (std::vector<double>{11.0, 9.0}));
    EXPECT_EQ(r.rows, (std::vector<AxleRow>{{QStringLiteral("1"), QStringLiteral("11.00")},
                                            {QStringLiteral("2"), QStringLiteral("9.00")}}));
    s.AutoMode = true; // the live detection has written the rows
    EXPECT_TRUE(DataProcessing(lines, s).rows.empty());
    EXPECT_EQ(r.overLimitAxles(), (std::vector<int>{1}));
    EXPECT_EQ(r.totalText, QStringLiteral("20.00"));
}

struct CoefficientCase {
    int position;
    double weight; // of an axle of 8000 kg
};

class Coefficient : public ::testing::TestWithParam<CoefficientCase> {};

TEST_P(Coefficient, MultipliesEveryAxleBeforeRounding)
{
    const CoefficientCase c = GetParam();
    std::vector<double> kg;
    appendParabola(kg, 8000, 15);
    appendParabola(kg, 6000, 10);
    kg.push_back(2000);
    ProcessingSettings s = axles(2);
    s.KoffFactor = coefficientFactor(c.position);
    s.LimitLoad = 500; // no scale interval: the product shows as it is
    const ProcessingResult r = DataProcessing(telegrams(kg), s);
    ASSERT_EQ(r.axles.size(), 2u);
    EXPECT_DOUBLE_EQ(r.axles[0].weight, c.weight);
    EXPECT_DOUBLE_EQ(r.axles[1].weight, c.weight * 6 / 8);
}

INSTANTIATE_TEST_SUITE_P(Positions, Coefficient,
                         ::testing::Values(CoefficientCase{10, 8400}, CoefficientCase{5, 8000},
                                           CoefficientCase{0, 7600}, CoefficientCase{7, 8160}));

struct IntegralCase {
    int points;
    double weight;
};

class PeakWindow : public ::testing::TestWithParam<IntegralCase> {};

TEST_P(PeakWindow, RefinesThePeakOrTakesTheMeanOverItsWindow)
{
    // A parabolic top 8000 - 10 (i - q)^2 passes the smoothing and the peak
    // filters unchanged; the trapezoid mean over q-h .. q+h lies below it by
    // 1.5, 19/6 and 5.5 times the curvature for 5, 7 and 9 points.
    const IntegralCase c = GetParam();
    std::vector<double> kg;
    for (int i = 0; i <= 40; ++i)
        kg.push_back(8000 - 10.0 * (i - 20) * (i - 20));
    ProcessingSettings s = axles(1);
    s.NumberPointIntegral = c.points;
    s.LimitLoad = 500; // no scale interval of the settings
    s.IntervalKg = 1;  // and an instrument of e = 1 kg: the mean shows in whole kilograms
    const ProcessingResult r = DataProcessing(telegrams(kg), s);
    ASSERT_EQ(r.axles.size(), 1u);
    EXPECT_EQ(r.axles[0].peak, 20);
    EXPECT_DOUBLE_EQ(r.axles[0].weight, c.weight);
}

INSTANTIATE_TEST_SUITE_P(Points, PeakWindow,
                         ::testing::Values(IntegralCase{-1, 8000}, IntegralCase{5, 7985}, IntegralCase{7, 7968},
                                           IntegralCase{9, 7945}, IntegralCase{3, 8000}));

TEST(Processing, ALongCaptureIsCutAtTenThousandLines)
{
    std::vector<double> kg;
    appendTriangle(kg, 150, 6000, 20, 20);
    kg.push_back(150);
    kg.resize(MaxCaptureLines, 0);
    appendTriangle(kg, 150, 9000, 20, 20); // beyond the cut
    const ProcessingResult r = DataProcessing(telegrams(kg), axles(1));
    EXPECT_TRUE(r.captureCut);
    EXPECT_EQ(r.lines, MaxCaptureLines);
    EXPECT_FALSE(r.captureCutText().isEmpty());
    ASSERT_EQ(r.outcome, ProcessingOutcome::Recorded);
    EXPECT_LT(r.axles[0].weight, 6000);

    kg.resize(MaxCaptureLines);
    EXPECT_FALSE(DataProcessing(telegrams(kg), axles(1)).captureCut);
}

// A platform standing empty for the whole of the kept lines and the vehicle
// after the cut: the operator is told of the cut, not that every reading was
// below the threshold.
TEST(Processing, AVehicleLostBeyondTheCutIsReportedAsCut)
{
    std::vector<double> kg(MaxCaptureLines, 0);
    appendTriangle(kg, 150, 9000, 20, 20);
    const ProcessingResult cut = DataProcessing(telegrams(kg), axles(1));
    EXPECT_EQ(cut.outcome, ProcessingOutcome::BelowThreshold);
    EXPECT_TRUE(cut.stopText().contains(QStringLiteral("прервана"))) << cut.stopText().toStdString();
    EXPECT_TRUE(cut.stopText().contains(QString::number(MaxCaptureLines))) << cut.stopText().toStdString();

    kg.resize(100);
    EXPECT_EQ(
        DataProcessing(telegrams(kg), axles(1)).stopText(),
        QStringLiteral("Все измерения  веса были меньше порогового значения, определение веса ТС остановлено !!!"));
}

// --- rounding to the scale interval ---

struct RoundCase {
    double x;
    int decimalPoint;
    int limitLoad;
    double rounded;
};

void PrintTo(const RoundCase &c, std::ostream *os)
{
    *os << c.x << " dp " << c.decimalPoint << " limit " << c.limitLoad;
}

const RoundCase kRounding[] = {
    {12344.6, 0, 10000, 12340}, {12345, 0, 10000, 12340},   {12355, 0, 10000, 12360},   {7423.5, 0, 10000, 7420},
    {7424.5, 0, 1000, 7420},    {7425.5, 0, 15000, 7430},   {7431, 0, 18000, 7440},     {7410, 0, 18000, 7400},
    {12346, 0, 15001, 12340},   {12350, 0, 20000, 12340},   {12351, 0, 18000, 12360},   {12305, 0, 18000, 12300},
    {12390, 0, 18000, 12380},   {12349.5, 0, 18000, 12340}, {12350.5, 0, 18000, 12340}, {12.37, 2, 18000, 12.36},
    {12.38, 2, 18000, 12.38},   {12.01, 2, 18000, 12.00},   {12.99, 2, 18000, 12.98},   {7423.5, 0, 500, 7423.5},
    {7423.5, 0, 20001, 7423.5}, {12.37, 2, 10000, 12.37},   {12.37, 2, 20001, 12.37},
};

class ScaleInterval : public ::testing::TestWithParam<RoundCase> {};

TEST_P(ScaleInterval, RoundWAxis)
{
    const RoundCase &c = GetParam();
    EXPECT_DOUBLE_EQ(RoundWAxis(c.x, c.decimalPoint, c.limitLoad), c.rounded);
}

INSTANTIATE_TEST_SUITE_P(Table, ScaleInterval, ::testing::ValuesIn(kRounding));

TEST(Rounding, HundredthsGoHalvesToEven)
{
    EXPECT_DOUBLE_EQ(roundHundredths(7968.3333), 7968.33);
    EXPECT_DOUBLE_EQ(roundHundredths(0.125), 0.12);
    EXPECT_DOUBLE_EQ(roundHundredths(0.375), 0.38);
    EXPECT_DOUBLE_EQ(roundHundredths(-0.125), -0.12);
}

// --- simulated crossings ---

struct CrossingCase {
    std::vector<double> axles;
    std::vector<double> spacing;
    double speedKmh;
    double noiseKg;
    std::uint32_t seed;
};

void PrintTo(const CrossingCase &c, std::ostream *os)
{
    *os << c.axles.size() << " axles at " << c.speedKmh << " km/h, noise " << c.noiseKg << ", seed " << c.seed;
}

QStringList crossingLines(const CrossingCase &c)
{
    VehicleCrossing v;
    v.axlesKg = c.axles;
    v.spacingMm = c.spacing;
    v.speedKmh = c.speedKmh;
    v.noiseKg = c.noiseKg;
    v.seed = c.seed;
    QStringList lines;
    for (const SimReading &r : vehicleScenario(v).readings)
        lines.append(QString::fromLatin1(makeTelegram(r.kg, r.stable, TelegramForm{}).trimmed()));
    return lines;
}

const CrossingCase kCrossings[] = {
    {{5200, 9800}, {3800}, 5, 0, 1},
    {{5200, 9800}, {3800}, 6, 50, 2},
    {{6000, 8000, 8000}, {3200, 1300}, 5, 20, 1},
    {{6000, 8000, 8000}, {3200, 1300}, 7, 100, 3},
    {{6500, 8800, 8800, 7200, 7200}, {3600, 1350, 5200, 1310}, 5, 20, 4},
    {{6500, 8800, 8800, 7200, 7200}, {3600, 1350, 5200, 1310}, 6, 50, 5},
    {{6000, 8000, 8000}, {3200, 1300}, 2, 0, 1},
};

class Crossings : public ::testing::TestWithParam<CrossingCase> {};

TEST_P(Crossings, GiveEachAxleItsLoadWithinTheProcessingsAccuracy)
{
    // At these speeds the measured error stays within about 2 % of the load
    // (the smoothed hump overshoots its flat top a little); see docs/developers.md.
    const CrossingCase &c = GetParam();
    ProcessingSettings s = axles(int(c.axles.size()));
    const ProcessingResult r = DataProcessing(crossingLines(c), s);
    ASSERT_EQ(r.outcome, ProcessingOutcome::Recorded);
    ASSERT_EQ(r.axles.size(), c.axles.size());
    double sum = 0;
    for (size_t k = 0; k < c.axles.size(); ++k) {
        EXPECT_NEAR(r.axles[k].weight, c.axles[k], c.axles[k] * 0.025) << "axle " << k + 1;
        sum += c.axles[k];
    }
    EXPECT_NEAR(r.total, sum, sum * 0.025);
}

INSTANTIATE_TEST_SUITE_P(Simulated, Crossings, ::testing::ValuesIn(kCrossings));

// --- the indicator's rate, the empty platform's drift, the instrument's range ---

// A crossing as the indicator sends it at `rate` readings a second, with
// the arrival of each line (ms); `perBlock` lines arrive together.
struct TimedCapture {
    QStringList lines;
    QList<qint64> times;
};

TimedCapture timedCrossing(VehicleCrossing v, int rate, int perBlock = 1, double driftKg = 0)
{
    v.readingsPerSecond = rate;
    TimedCapture c;
    TelegramForm form;
    form.driftKg = driftKg;
    const auto readings = vehicleScenario(v).readings;
    for (size_t i = 0; i < readings.size(); ++i) {
        c.lines.append(QString::fromLatin1(makeTelegram(readings[i].kg, readings[i].stable, form).trimmed()));
        // A block arrives when its last line was sent.
        const size_t last = std::min(readings.size() - 1, (i / size_t(perBlock) + 1) * size_t(perBlock) - 1);
        c.times.append(qint64(std::llround(double(last) * 1000.0 / rate)));
    }
    return c;
}

// At 4 km/h: a hump lasts about six readings at 10 a second. (Slower and
// noisy crossings at 10 readings a second break up into false humps: the
// smoothing cannot take the noise off a long top made of so few readings.)
VehicleCrossing slowLorry()
{
    VehicleCrossing v;
    v.axlesKg = {6000, 8000, 8000};
    v.spacingMm = {3200, 1300};
    v.speedKmh = 4;
    v.noiseKg = 10;
    v.seed = 5;
    return v;
}

TEST(Processing, TheSpeedComesFromTheArrivalTimesWhateverTheRate)
{
    const VehicleCrossing v = slowLorry();
    const TimedCapture reference = timedCrossing(v, 50);
    const ProcessingResult base = DataProcessing(reference.lines, axles(3), reference.times);
    ASSERT_EQ(base.outcome, ProcessingOutcome::Recorded) << base.stopText().toStdString();
    ASSERT_TRUE(base.timed);
    const struct {
        int rate;
        int perBlock;
    } cases[] = {{10, 1}, {25, 1}, {50, 1}, {80, 1}, {80, 4}, {25, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " readings/s in blocks of " << c.perBlock);
        const TimedCapture t = timedCrossing(v, c.rate, c.perBlock);
        const ProcessingResult r = DataProcessing(t.lines, axles(3), t.times);
        ASSERT_EQ(r.outcome, ProcessingOutcome::Recorded) << r.stopText().toStdString();
        ASSERT_EQ(r.axles.size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            ASSERT_TRUE(r.axles[k].speedKmh && base.axles[k].speedKmh);
            EXPECT_NEAR(*r.axles[k].speedKmh, *base.axles[k].speedKmh, *base.axles[k].speedKmh * 0.10)
                << "axle " << k + 1;
            EXPECT_NEAR(r.axles[k].weight, v.axlesKg[k], v.axlesKg[k] * 0.025) << "axle " << k + 1;
        }
    }
    // Without the times (a capture archived before they were kept) the lines
    // are 0.02 s apart: the same lines at 25 a second read twice as fast.
    const TimedCapture slow = timedCrossing(v, 25);
    const ProcessingResult assumed = DataProcessing(slow.lines, axles(3));
    ASSERT_EQ(assumed.axles.size(), 3u);
    EXPECT_FALSE(assumed.timed);
    EXPECT_GT(*assumed.axles[1].speedKmh, 1.8 * *base.axles[1].speedKmh);
    // Readings that all came in one block have no measurable speed: asked.
    const ProcessingResult oneBlock = DataProcessing(reference.lines, axles(3), QList<qint64>(reference.lines.size(), 0));
    EXPECT_EQ(oneBlock.outcome, ProcessingOutcome::SpeedQuestion);
}

// The empty platform reads off zero: the processing measures from its own
// level, so the same crossing gives the same axles, speeds and outcome.
TEST(Processing, ADriftedZeroNeitherHidesNorInventsASpeed)
{
    for (const double speed : {4.0, 9.0}) {
        VehicleCrossing v = slowLorry();
        v.speedKmh = speed;
        const TimedCapture clean = timedCrossing(v, 50);
        const ProcessingResult base = DataProcessing(clean.lines, axles(3), clean.times);
        ASSERT_EQ(base.axles.size(), 3u);
        EXPECT_EQ(base.outcome, speed > MaxAxleSpeedKmh ? ProcessingOutcome::SpeedQuestion : ProcessingOutcome::Recorded);
        for (const double drift : {-150.0, -40.0, 50.0, 150.0, 590.0}) {
            SCOPED_TRACE(testing::Message() << speed << " km/h, drift " << drift);
            const TimedCapture t = timedCrossing(v, 50, 1, drift);
            const ProcessingResult r = DataProcessing(t.lines, axles(3), t.times);
            EXPECT_DOUBLE_EQ(r.emptyLevel, drift);
            EXPECT_EQ(r.outcome, base.outcome);
            ASSERT_EQ(r.axles.size(), 3u);
            for (size_t k = 0; k < 3; ++k) {
                EXPECT_EQ(r.axles[k].weight, base.axles[k].weight) << "axle " << k + 1;
                EXPECT_EQ(r.axles[k].speedKmh, base.axles[k].speedKmh) << "axle " << k + 1;
            }
            EXPECT_EQ(r.total, base.total);
        }
    }
}

// Whatever the line held, a weight outside the instrument's range is never
// a result: the measurement stops with its own message.
TEST(Processing, AReadingOrAWeightOutsideTheInstrumentsRangeStopsTheMeasurement)
{
    const TimedCapture good = timedCrossing(slowLorry(), 50);
    const int middle = int(good.lines.size()) / 2;
    struct Case {
        const char *what;
        std::function<void(QStringList &)> change;
        std::function<void(ProcessingSettings &)> settings;
        ProcessingOutcome outcome;
        const char *message;
    };
    const Case cases[] = {
        {"a reading above Max + 9e", [&](QStringList &l) { l[middle] = QStringLiteral("0099999"); }, {},
         ProcessingOutcome::OutOfRange, "Показание индикатора 99999 (строка"},
        {"a large negative reading", [&](QStringList &l) { l[middle] = QStringLiteral("-19761840"); }, {},
         ProcessingOutcome::OutOfRange, "Показание индикатора -19761840"},
        {"the indicator's overload", [&](QStringList &l) { l[middle] = QStringLiteral("OL,GS,+9999999kg"); }, {},
         ProcessingOutcome::OutOfRange, "выходе за диапазон весов"},
        {"an empty platform far below zero",
         [&](QStringList &l) {
             for (QString &line : l)
                 line = QString::asprintf("%08lld", static_cast<long long>(readingOfLine(line, -1e9) - 5000));
         },
         {}, ProcessingOutcome::NotZeroed, "Пустая платформа показывает -5000 кг"},
        {"an axle above Max + 9e after the coefficient", {},
         [](ProcessingSettings &s) {
             s.MaxKg = 8000;
             s.KoffFactor = coefficientFactor(10);
         },
         ProcessingOutcome::OutOfRange, "Ось 2: Вес"},
        {"an axle below Min", {}, [](ProcessingSettings &s) { s.MinKg = 7000; }, ProcessingOutcome::OutOfRange,
         "Ось 1: Вес"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TimedCapture t = good;
        if (c.change)
            c.change(t.lines);
        ProcessingSettings s = axles(3);
        if (c.settings)
            c.settings(s);
        const ProcessingResult r = DataProcessing(t.lines, s, t.times);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_TRUE(r.axles.empty());
        EXPECT_TRUE(r.rows.empty());
        EXPECT_TRUE(r.stopText().contains(QString::fromUtf8(c.message))) << r.stopText().toStdString();
        EXPECT_TRUE(r.stopText().endsWith(QStringLiteral("ТС должен быть перевзвешен")));
    }
}

TEST(Processing, EveryWeightIsAMultipleOfTheInstrumentsInterval)
{
    const TimedCapture t = timedCrossing(slowLorry(), 50);
    for (const double e : {1.0, 20.0, 50.0}) {
        ProcessingSettings s = axles(3);
        s.LimitLoad = 500; // the settings' own rounding off
        s.IntervalKg = e;
        const ProcessingResult r = DataProcessing(t.lines, s, t.times);
        ASSERT_EQ(r.axles.size(), 3u);
        for (const AxleResult &a : r.axles)
            EXPECT_EQ(std::fmod(a.weight, e), 0) << a.weight << " with e = " << e;
        EXPECT_EQ(std::fmod(r.total, e), 0) << r.total << " with e = " << e;
    }
}

#ifdef ZVTOOL_PATH
QJsonObject replay(const QString &file, const QStringList &options)
{
    QProcess p;
    p.start(QStringLiteral(ZVTOOL_PATH), QStringList{QStringLiteral("replay"), file} + options);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "zvtool replay failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

TEST(Replay, GivesTheSameWeightsAsTheProcessing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int index = 0;
    for (const CrossingCase &c : kCrossings) {
        const QStringList lines = crossingLines(c);
        const QString path = dir.filePath(QStringLiteral("capture%1.txt").arg(index++));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
        f.close();

        for (const int points : {-1, 7}) {
            ProcessingSettings s = axles(int(c.axles.size()));
            s.NumberPointIntegral = points;
            s.KoffFactor = coefficientFactor(7);
            const ProcessingResult r = DataProcessing(lines, s);
            QStringList options{QStringLiteral("--axles"), QString::number(c.axles.size()),
                                QStringLiteral("--coefficient"), QStringLiteral("7")};
            if (points > 0)
                options << QStringLiteral("--integral") << QString::number(points);
            const QJsonObject o = replay(path, options);
            SCOPED_TRACE(path.toStdString());
            EXPECT_EQ(o.value(QStringLiteral("outcome")).toString(), outcomeName(r.outcome));
            EXPECT_EQ(o.value(QStringLiteral("lines")).toInt(), r.lines);
            EXPECT_EQ(o.value(QStringLiteral("readings")).toInt(), r.readingCount());
            EXPECT_EQ(o.value(QStringLiteral("total")).toDouble(), r.total);
            const QJsonArray axlesJson = o.value(QStringLiteral("axles")).toArray();
            ASSERT_EQ(axlesJson.size(), qsizetype(r.axles.size()));
            for (size_t k = 0; k < r.axles.size(); ++k) {
                const QJsonObject a = axlesJson.at(qsizetype(k)).toObject();
                EXPECT_EQ(a.value(QStringLiteral("number")).toInt(), r.axles[k].number);
                EXPECT_EQ(a.value(QStringLiteral("weight")).toDouble(), r.axles[k].weight);
                EXPECT_EQ(a.value(QStringLiteral("peak")).toInt(), r.axles[k].peak);
                EXPECT_EQ(a.value(QStringLiteral("end")).toInt(), r.axles[k].end);
                EXPECT_EQ(a.value(QStringLiteral("speed_kmh")).toDouble(), *r.axles[k].speedKmh);
                EXPECT_EQ(a.value(QStringLiteral("too_fast")).toBool(), r.axles[k].tooFast);
            }
        }

        // Automatic weighing: the live count finds every axle, and the
        // weights agree with the processing of the operator's count.
        const QJsonObject live = replay(path, {QStringLiteral("--auto")});
        EXPECT_EQ(live.value(QStringLiteral("live_axles")).toInt(), int(c.axles.size()));
        EXPECT_EQ(live.value(QStringLiteral("live_rows")).toArray().size(), qsizetype(c.axles.size()));
        EXPECT_EQ(live.value(QStringLiteral("outcome")).toString(), QStringLiteral("recorded"));
        // One reading fewer: the block that started the capture is not in it.
        EXPECT_EQ(live.value(QStringLiteral("axles")).toArray().size(), qsizetype(c.axles.size()));
    }
}

TEST(Replay, ReadsTheSettingsFileAndLetsOptionsOverrideIt)
{
    QTemporaryDir dir;
    std::vector<double> kg(3, 0);
    appendParabola(kg, 11000, 25);
    appendParabola(kg, 9000, 20);
    kg.push_back(1000);
    kg.push_back(0);
    const QString capture = dir.filePath(QStringLiteral("capture.txt"));
    QFile f(capture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(telegrams(kg).join(QStringLiteral("\n")).toLatin1());
    f.close();

    const QString ini = dir.filePath(QStringLiteral("belvor.ini"));
    QFile s(ini);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write("[Set LimitLoad]\r\nLimitLoad=9500\r\n[Set Coefficient]\r\nCheckCoefficient=1\r\nCoefficient=10\r\n"
            "[Set Automatic]\r\nCheckAutomatic=0\r\n");
    s.close();

    const QJsonObject o =
        replay(capture, {QStringLiteral("--settings"), ini, QStringLiteral("--axles"), QStringLiteral("2")});
    const QJsonArray a = o.value(QStringLiteral("axles")).toArray();
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a.at(0).toObject().value(QStringLiteral("weight")).toDouble(), 11550);
    EXPECT_EQ(a.at(1).toObject().value(QStringLiteral("weight")).toDouble(), 9450);
    EXPECT_TRUE(a.at(0).toObject().value(QStringLiteral("over_limit")).toBool());
    EXPECT_FALSE(a.at(1).toObject().value(QStringLiteral("over_limit")).toBool());
    EXPECT_EQ(o.value(QStringLiteral("total")).toDouble(), 21000);
    EXPECT_TRUE(a.at(0).toObject().value(QStringLiteral("speed_kmh")).isDouble());

    const QJsonObject over = replay(capture, {QStringLiteral("--settings"), ini, QStringLiteral("--axles"),
                                              QStringLiteral("2"), QStringLiteral("--coefficient"), QStringLiteral("5"),
                                              QStringLiteral("--limit-load"), QStringLiteral("12000")});
    EXPECT_EQ(over.value(QStringLiteral("total")).toDouble(), 20000);
    EXPECT_FALSE(
        over.value(QStringLiteral("axles")).toArray().at(0).toObject().value(QStringLiteral("over_limit")).toBool());

    // The file switches automatic weighing off: the axle count must be given.
    QProcess p;
    p.start(QStringLiteral(ZVTOOL_PATH), {QStringLiteral("replay"), capture, QStringLiteral("--settings"), ini});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("--axles"));

    // A value that is not an integer: the key is named, nothing is printed.
    const QString broken = dir.filePath(QStringLiteral("broken.ini"));
    QFile b(broken);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("[Set Limit]\r\nLimitWeight=1O0\r\n");
    b.close();
    QProcess bad;
    bad.start(QStringLiteral(ZVTOOL_PATH), {QStringLiteral("replay"), capture, QStringLiteral("--settings"), broken,
                                            QStringLiteral("--axles"), QStringLiteral("2")});
    ASSERT_TRUE(bad.waitForFinished(30000));
    EXPECT_EQ(bad.exitCode(), 1);
    EXPECT_TRUE(bad.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(QString::fromUtf8(bad.readAllStandardError()).contains(QStringLiteral("LimitWeight")));

    // A capture below the threshold and a missing file.
    const QJsonObject below = replay(capture, {QStringLiteral("--axles"), QStringLiteral("2"),
                                               QStringLiteral("--limit-weight"), QStringLiteral("20000")});
    EXPECT_EQ(below.value(QStringLiteral("outcome")).toString(), QStringLiteral("below-threshold"));
    EXPECT_TRUE(below.value(QStringLiteral("total")).isNull());
    EXPECT_FALSE(below.value(QStringLiteral("message")).toString().isEmpty());
    QProcess missing;
    missing.start(QStringLiteral(ZVTOOL_PATH),
                  {QStringLiteral("replay"), dir.filePath(QStringLiteral("none.txt")), QStringLiteral("--auto")});
    ASSERT_TRUE(missing.waitForFinished(30000));
    EXPECT_EQ(missing.exitCode(), 1);
}

// A capture is read up to a stated limit: a huge file or an endless device
// is refused with a message, never read whole into memory.
TEST(Replay, InputBeyondTheLimitIsRefused)
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.txt"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray line = "   12345\r\n";
        QByteArray block;
        while (block.size() < (1 << 20))
            block += line;
        for (int i = 0; i < 17; ++i)
            f.write(block);
    }
    for (const QString &input : {big, QStringLiteral("/dev/zero")}) {
        QProcess p;
        p.start(QStringLiteral(ZVTOOL_PATH),
                {QStringLiteral("replay"), input, QStringLiteral("--axles"), QStringLiteral("2")});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << input.toStdString();
        EXPECT_EQ(p.exitCode(), 1) << input.toStdString();
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("больше 16 МБ")))
            << input.toStdString();
    }
}
#endif

} // namespace
