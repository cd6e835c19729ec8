// main() of the benchmarks: the Qt application object they need (a core
// one; with ZV_BENCH_GUI a GUI one for drawing text, with ZV_BENCH_WIDGETS a
// widget one for windows such as progress dialogs, both without a display),
// and a clear message instead of an abort when a benchmark's setup fails (a
// store error while building the journal, for example).
#if defined(ZV_BENCH_WIDGETS)
#include <QApplication>
using BenchApplication = QApplication;
#elif defined(ZV_BENCH_GUI)
#include <QGuiApplication>
using BenchApplication = QGuiApplication;
#else
#include <QCoreApplication>
using BenchApplication = QCoreApplication;
#endif
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>

#if defined(ZV_BENCH_WIDGETS) || defined(ZV_BENCH_GUI)
#include "base/messages.h"
#endif

int main(int argc, char **argv)
{
#if defined(ZV_BENCH_WIDGETS) || defined(ZV_BENCH_GUI)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    BenchApplication app(argc, argv);
#if defined(ZV_BENCH_WIDGETS) || defined(ZV_BENCH_GUI)
    // Nobody answers a box while a benchmark runs.
    zv::Messages::setScripted(true);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
