// The port scan's cost per combination from the shell against the window's: `ks --scan` (the
// real program, no display) and the window's scan command (in-process, off screen, as
// bench_scan drives it), both on a silent ks-scalesim, with an empty or unfound fragment so
// that every scan runs through all 120 combinations. Both record their session (--log), and
// both are timed the same way, from their records: the first query's stamp to the last's over
// the 119 steps between, less the scan delay. Delay 0 and the default 330 ms take turns.
//
// Goal: the shell's overhead per combination within 10 % of the window's (or within 0.1 ms,
// which is the record's resolution spread over the scan).
//
// Usage: bench_scan_shell [rounds, default 3]

#include "BenchSupport.h"
#include "controls/CrossEdit.h"
#include "session/SessionRecord.h"
#include "support/ModalDriver.h"
#include "text/RecordFormat.h"

#include <QProcess>

namespace {

constexpr int Combinations = 120;
constexpr int DefaultDelayMs = 330;
constexpr int TimeoutMs = 120000;

// Milliseconds per combination beyond the delay, from the record's query stamps; negative when
// the record does not hold a whole scan.
double OverheadFromRecord(const QString &path, int delayMs)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QList<qint64> sent;
    for (const QByteArray &text : file.readAll().split('\n')) {
        TRecordLine line;
        QByteArray reason;
        if (!text.isEmpty() && text != RecordHeader() && ParseRecordLine(text, line, reason) &&
            line.event == RecordEvent::Sent)
            sent << line.localMsecs;
    }
    if (sent.size() != Combinations)
        return -1;
    return double(sent.last() - sent.first()) / (Combinations - 1) - delayMs;
}

double ShellScan(const QByteArray &device, int delayMs)
{
    QTemporaryDir dir;
    const QString record = dir.filePath("shell.log");
    QProcess ks;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    ks.setProcessEnvironment(environment);
    ks.start(QStringLiteral(KS_PROGRAM),
             {"--scan", QString::fromLocal8Bit(device), "--query", "XA/B?#013#010", "--fragment",
              "never", "--delay", QString::number(delayMs), "--log", record});
    if (!ks.waitForFinished(TimeoutMs) || ks.exitCode() != 1)
        return -1;
    return OverheadFromRecord(record, delayMs);
}

double WindowScan(const QByteArray &device, int delayMs)
{
    QTemporaryDir dir;
    const QString record = dir.filePath("window.log");
    double overhead = -1;
    {
        TModalDriver boxes;
        Bench::TConsoleOnDevice console(device, OpenRecord(record));
        if (!console.Ready())
            return -1;
        TKS_MAINFORM *form = console.Form();
        form->TXedit->SetText("XA/B?#013#010");
        boxes.Expect([delayMs](QWidget *box) {
            const auto fields = box->findChildren<TCrossEdit *>();
            fields[0]->SetText("never");
            fields[1]->SetText("100");
            fields[2]->SetText(QByteArray::number(delayMs));
            TModalDriver::Click(box, "OK");
        });
        form->scanbtnClick();
        QElapsedTimer clock;
        clock.start();
        // looked at seldom, so that the window's thread sleeps through the waits as the
        // shell's does: the record times the scan, not this loop
        while (form->Mode() == mdScan && clock.elapsed() < TimeoutMs)
            Bench::RunEventLoop(250);
    }
    // the record is whole once the window has gone
    overhead = OverheadFromRecord(record, delayMs);
    return overhead;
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

    const int delays[2] = {0, DefaultDelayMs};
    QList<double> window[2];
    QList<double> shell[2];
    std::printf("%5s %6s %22s %22s\n", "round", "delay", "window ms/comb", "shell ms/comb");
    for (int round = 1; round <= rounds; ++round) {
        for (int i = 0; i < 2; ++i) {
            window[i] << WindowScan(simulator.Path(), delays[i]);
            shell[i] << ShellScan(simulator.Path(), delays[i]);
            if (window[i].last() < 0 || shell[i].last() < 0) {
                std::fprintf(stderr, "a scan with delay %d did not run through\n", delays[i]);
                return 1;
            }
            std::printf("%5d %6d %22.3f %22.3f\n", round, delays[i], window[i].last(),
                        shell[i].last());
            std::fflush(stdout);
        }
    }
    bool met = true;
    for (int i = 0; i < 2; ++i) {
        const double w = Bench::Quantile(window[i], 0.5);
        const double s = Bench::Quantile(shell[i], 0.5);
        const bool within = s <= w * 1.1 || s - w <= 0.1;
        met = met && within;
        std::printf("delay %3d: median overhead window %.3f ms, shell %.3f ms per combination "
                    "(shell %+.1f %%) %s\n",
                    delays[i], w, s, w > 0 ? 100.0 * (s - w) / w : 0.0,
                    within ? "within" : "NOT within");
    }
    std::printf("the shell's overhead within 10 %% of the window's (goal) %s\n",
                met ? "met" : "NOT MET");
    Bench::PrintMachine("at end");
    return 0;
}
