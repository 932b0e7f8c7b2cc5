// The port scan's own cost: full scans of the 120 combinations, started through the window's
// scan command with its parameter box answered (a fragment that never comes, so every scan
// runs to the end), on a pseudo-terminal of ks-scalesim, through TQtComPort as `ks --port
// <device>` does. Each combination sets the line on the device, sends the query and waits the
// scan delay. (A scan without a fragment listens before it asks, by design far longer than the
// delay: it is not what this measures.)
// Scans with delay 0 and with the default 330 ms take turns; the overhead per combination is
// the time beyond 120 times the delay.
//
// The scale stays silent: a scale that answers every query makes the serial layer report a
// hang-up that did not happen once a read finds the answer already taken by the wait of the
// next write (Qt reports the empty read as a read error), which ends a fast scan early.
//
// Goal: overhead under 2 ms per combination.
//
// Usage: bench_scan [rounds, default 3]

#include "BenchSupport.h"
#include "controls/CrossEdit.h"
#include "platform/CodePage1250.h"
#include "support/ModalDriver.h"
#include "support/PtySimulator.h"
#include "window/AnswerPane.h"

#include <QElapsedTimer>

namespace {

constexpr int Combinations = 120;
constexpr int DefaultDelayMs = 330;
constexpr int TimeoutMs = 120000;
constexpr char NeverFragment[] = "never";

// Seconds of one full scan with `delayMs`; negative when it did not run to its end.
double Scan(TKS_MAINFORM *form, TModalDriver &boxes, int delayMs)
{
    boxes.Expect([delayMs](QWidget *box) {
        const auto fields = box->findChildren<TCrossEdit *>();
        fields[0]->SetText(NeverFragment);
        fields[1]->SetText("100");
        fields[2]->SetText(QByteArray::number(delayMs));
        TModalDriver::Click(box, "OK");
    });
    form->scanbtnClick();
    QElapsedTimer clock;
    clock.start();
    if (form->Mode() != mdScan)
        return -1;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (form->Mode() != mdScan || clock.elapsed() > TimeoutMs)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const bool ranToEnd =
        form->MAnswer->PaneText().endsWith(Cp1250("<scan sikertelenül befejeződött>\r\n"));
    return form->Mode() == mdIdle && ranToEnd ? seconds : -1;
}

double OverheadMs(double seconds, int delayMs)
{
    return (seconds * 1e3 - double(Combinations) * delayMs) / Combinations;
}

} // namespace

int main(int argc, char **argv)
{
    Bench::UseOffscreenByDefault();
    QApplication app(argc, argv);
    const int rounds = Bench::Argument(argc, argv, 1, 3, 1);
    Bench::PrintMachine();

    TPtySimulator simulator;
    if (!Bench::Started(simulator))
        return 1;
    TModalDriver boxes;
    Bench::TConsoleOnDevice console(simulator.Path());
    if (!console.Ready())
        return 1;
    TKS_MAINFORM *form = console.Form();
    form->TXedit->SetText("XA/B?#013#010");

    std::printf("%5s %6s %10s %16s\n", "round", "delay", "scan s", "overhead ms/comb");
    QList<double> overheads[2];
    const int delays[2] = {0, DefaultDelayMs};
    for (int round = 1; round <= rounds; ++round) {
        for (int i = 0; i < 2; ++i) {
            const double seconds = Scan(form, boxes, delays[i]);
            if (seconds < 0) {
                std::fprintf(stderr, "the scan with delay %d did not end\n", delays[i]);
                return 1;
            }
            overheads[i] << OverheadMs(seconds, delays[i]);
            std::printf("%5d %6d %10.3f %16.3f\n", round, delays[i], seconds, overheads[i].last());
            std::fflush(stdout);
        }
    }
    bool met = true;
    for (int i = 0; i < 2; ++i) {
        const double median = Bench::Quantile(overheads[i], 0.5);
        met = met && median < 2;
        std::printf("delay %3d: median overhead %.3f ms per combination\n", delays[i], median);
    }
    std::printf("overhead beyond the delay (goal: under 2 ms per combination) %s\n",
                met ? "met" : "NOT MET");
    Bench::PrintMachine("at end");
    return 0;
}
