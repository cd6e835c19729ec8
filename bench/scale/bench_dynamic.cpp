// Dynamic weighing: the processing of a full capture (10 000 lines, the
// most one measurement reads) and the live axle detection per reading.
// Goals: the processing of 10 000 lines within 2 ms; the live hook within
// 1 us per reading (readings arrive every 20 ms).
#include "scale/core/autoweighing.h"
#include "scale/core/dynamicprocessing.h"
#include "scale/core/simulator.h"
#include "scale/core/weighttelegram.h"

#include <benchmark/benchmark.h>

using namespace zv::scale;

namespace {

// Vehicles crossing one after the other until the capture holds `count`
// lines; *axles gets the number of whole humps in it.
QStringList captureOf(int count, TelegramForm form, int *axles)
{
    QStringList lines;
    *axles = 0;
    for (std::uint32_t seed = 1; lines.size() < count; ++seed) {
        VehicleCrossing v;
        v.axlesKg = {6500, 8800, 8800, 7200, 7200};
        v.spacingMm = {3600, 1350, 5200, 1310};
        v.speedKmh = 3;
        v.seed = seed;
        const SimScenario s = vehicleScenario(v);
        if (lines.size() + qsizetype(s.readings.size()) > count)
            break;
        for (const SimReading &r : s.readings)
            lines.append(QString::fromLatin1(makeTelegram(r.kg, r.stable, form).trimmed()));
        *axles += int(v.axlesKg.size());
    }
    while (lines.size() < count)
        lines.append(QString::fromLatin1(makeTelegram(0, true, form).trimmed()));
    return lines;
}

void BM_DataProcessing(benchmark::State &state)
{
    TelegramForm form;
    form.decorated = state.range(1) != 0;
    int axles = 0;
    const QStringList lines = captureOf(MaxCaptureLines, form, &axles);
    ProcessingSettings s;
    s.AxleCountToFind = axles;
    s.NumberPointIntegral = int(state.range(0));
    for (auto _ : state) {
        ProcessingResult r = DataProcessing(lines, s);
        benchmark::DoNotOptimize(r.total);
        if (r.axles.size() != size_t(axles))
            state.SkipWithError("not every axle was found");
    }
    state.counters["lines"] = double(lines.size());
    state.counters["axles"] = axles;
    state.SetItemsProcessed(state.iterations() * lines.size());
}
// Arguments: peak window (-1 off, 9 points), decorated telegrams (0, 1).
BENCHMARK(BM_DataProcessing)->Args({-1, 0})->Args({9, 0})->Args({-1, 1})->Unit(benchmark::kMicrosecond);

// A capture cut at 10 000 lines: the lines beyond are not looked at.
void BM_DataProcessingOfALongCapture(benchmark::State &state)
{
    int axles = 0;
    QStringList lines = captureOf(MaxCaptureLines, TelegramForm{}, &axles);
    const QStringList more = lines;
    for (int i = 0; i < 4; ++i)
        lines += more;
    ProcessingSettings s;
    s.AxleCountToFind = axles;
    for (auto _ : state) {
        ProcessingResult r = DataProcessing(lines, s);
        benchmark::DoNotOptimize(r.total);
    }
    state.counters["lines"] = double(lines.size());
}
BENCHMARK(BM_DataProcessingOfALongCapture)->Unit(benchmark::kMicrosecond);

// The live hook for one reading, as the receive path calls it: the weight
// text of the block in, the step out. A stream of crossings cycles through.
void BM_LiveHook(benchmark::State &state)
{
    int axles = 0;
    const QStringList lines = captureOf(MaxCaptureLines, TelegramForm{}, &axles);
    QStringList texts;
    for (const QString &l : lines)
        texts.append(extractWeight(l.toLatin1(), false));
    AutoWeighing w;
    w.setSettings(100, 0);
    w.switchAutomatic(true);
    qsizetype i = 0;
    int counted = 0;
    for (auto _ : state) {
        const LiveStep step = w.onReading(texts[i]);
        counted += step.axleCounted;
        if (++i == texts.size()) {
            i = 0;
            w.endMeasurement();
        }
    }
    benchmark::DoNotOptimize(counted);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LiveHook);

// The same with the extraction of the weight from the received block
// included (what the receive path does before the hook).
void BM_LiveHookWithExtraction(benchmark::State &state)
{
    int axles = 0;
    TelegramForm form;
    form.decorated = true;
    const QStringList lines = captureOf(MaxCaptureLines, form, &axles);
    std::vector<QByteArray> blocks;
    for (const QString &l : lines)
        blocks.push_back(l.toLatin1() + "\r\n");
    AutoWeighing w;
    w.setSettings(100, 0);
    w.switchAutomatic(true);
    size_t i = 0;
    for (auto _ : state) {
        const QString text = extractWeight(blocks[i], false);
        if (!text.isEmpty())
            benchmark::DoNotOptimize(w.onReading(text));
        if (++i == blocks.size()) {
            i = 0;
            w.endMeasurement();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LiveHookWithExtraction);

} // namespace
