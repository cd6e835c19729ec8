// The receive session with the main window's widgets on its signals: every
// block from the indicator goes through the session (silence counter, weight
// extraction) into the current-weight box, and into the capture memo while a
// dynamic measurement runs; bench_scale measures the session without windows.
// At 921 600 baud a 9-byte telegram can arrive every 98 us; in the dynamic
// mode a reading comes every 20 ms and a capture holds up to 10 000 of them.
#include <QApplication>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include "app/ui/mainform.h"
#include "base/messages.h"
#include "scale/core/receivesession.h"

using zv::app::TMainForm;

namespace {

TMainForm &window()
{
    static TMainForm *w = new TMainForm; // never shown: no start-up preparation
    return *w;
}

void BM_RxBlockToWeightBox(benchmark::State &state)
{
    zv::scale::ReceiveSession *session = window().session();
    session->setCaptureOn(false);
    const QByteArray blocks[] = {"0012340\r\n", "0012350\r\n"};
    int i = 0;
    for (auto _ : state) {
        session->receive(blocks[i]);
        i ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RxBlockToWeightBox);

// Capture into the memo: the cost of one block when the memo already holds
// `lines` readings.
void BM_RxBlockDuringCapture(benchmark::State &state)
{
    zv::scale::ReceiveSession *session = window().session();
    auto *memo = window().findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    const int lines = int(state.range(0));
    const QString prefill = QString(QStringLiteral("0012340\n")).repeated(lines);
    auto refill = [&] {
        session->clearCapture();
        memo->setPlainText(prefill);
    };
    refill();
    session->setCaptureOn(true);
    const QByteArray block("0012340\r\n");
    int appended = 0;
    for (auto _ : state) {
        session->receive(block);
        // The session keeps at most the lines the processing reads; start
        // over before it stops appending.
        if (++appended == 5000) {
            state.PauseTiming();
            refill();
            appended = 0;
            state.ResumeTiming();
        }
    }
    session->setCaptureOn(false);
    session->clearCapture();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RxBlockDuringCapture)->ArgName("lines")->Arg(0)->Arg(1000)->Arg(10000);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zv::Messages::setScripted(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
