// Answer mode: how soon the console replies to a query, measured by the asking simulator
// (ks-scalesim --ask, from queueing the query to receiving the whole reply), side by side in
// the same run with answer_responder, a minimal C program that answers with read() and write()
// on the same kind of pseudo-terminal. Two simulators ask every 150 ms, one the console
// window in answer mode (through TQtComPort, as `ks --port <device>`), one the responder.
// The interval exceeds the console's packet gap, so every query starts a packet of its own.
//
// Goal: the console's median within 0.5 ms of the responder's, and its p99 under 5 ms.
//
// Usage: bench_answer_latency [seconds, default 60]

#include "BenchSupport.h"
#include "controls/CrossEdit.h"
#include "support/ModalDriver.h"
#include "support/PtySimulator.h"

#include <QProcess>

namespace {

const char Query[] = "XA/B?#013#010";
const char QueryBytes[] = "XA/B?\r\n";
const char Reply[] = "A/B=00123SF";
const char AskEveryMs[] = "150";

QStringList AskingScale()
{
    return {"--ask", Query, "--ask-every", AskEveryMs, "--expect", Reply};
}

// Milliseconds of the timed answers logged after the first `skip` log lines.
QList<double> Latencies(const TPtySimulator &simulator, qsizetype skip)
{
    QList<double> values;
    const QList<QByteArray> log = simulator.Log();
    for (qsizetype i = skip; i < log.size(); ++i) {
        const QByteArray &line = log[i];
        const qsizetype at = line.indexOf("answer after ");
        if (at >= 0)
            values << line.mid(at + 13).split(' ').first().toDouble();
    }
    return values;
}

void Print(const char *name, const QList<double> &values)
{
    std::printf("%-18s %6lld %9.2f %9.2f %9.2f %9.2f %9.2f\n", name, qint64(values.size()),
                Bench::Quantile(values, 0.5), Bench::Quantile(values, 0.9),
                Bench::Quantile(values, 0.99), Bench::Quantile(values, 0),
                Bench::Quantile(values, 1));
}

bool StartAnswerMode(TKS_MAINFORM *form, TModalDriver &boxes)
{
    boxes.Expect([](QWidget *box) {
        const auto fields = box->findChildren<TCrossEdit *>();
        fields[0]->SetText(Query);
        fields[1]->SetText(Reply);
        TModalDriver::Click(box, "OK");
    });
    form->valaszbtnClick();
    return form->Mode() == mdAnswer;
}

} // namespace

int main(int argc, char **argv)
{
    Bench::UseOffscreenByDefault();
    QApplication app(argc, argv);
    const int seconds = Bench::Argument(argc, argv, 1, 60, 5);
    Bench::PrintMachine();

    TPtySimulator forConsole(AskingScale());
    TPtySimulator forResponder(AskingScale());
    if (!Bench::Started(forConsole) || !Bench::Started(forResponder))
        return 1;
    TModalDriver boxes;
    Bench::TConsoleOnDevice console(forConsole.Path());
    if (!console.Ready() || !StartAnswerMode(console.Form(), boxes)) {
        std::fprintf(stderr, "the console did not reach answer mode on %s\n",
                     forConsole.Path().data());
        return 1;
    }
    QProcess responder;
    responder.setProcessChannelMode(QProcess::ForwardedChannels);
    responder.start(QStringLiteral(KS_ANSWER_RESPONDER),
                    {QString::fromLatin1(forResponder.Path()), QString::fromLatin1(QueryBytes),
                     QString::fromLatin1(Reply)});
    if (!responder.waitForStarted()) {
        std::fprintf(stderr, "%s did not start\n", KS_ANSWER_RESPONDER);
        return 1;
    }
    // Both are in place: from here on every query counts.
    Bench::RunEventLoop(500);
    const qsizetype consoleSkip = forConsole.Log().size();
    const qsizetype responderSkip = forResponder.Log().size();
    Bench::RunEventLoop(seconds * 1000);

    const QList<double> consoleMs = Latencies(forConsole, consoleSkip);
    const QList<double> responderMs = Latencies(forResponder, responderSkip);
    responder.terminate();
    responder.waitForFinished();
    std::printf("reply latency in ms, %d s, a query every %s ms\n", seconds, AskEveryMs);
    std::printf("%-18s %6s %9s %9s %9s %9s %9s\n", "answerer", "count", "median", "p90", "p99",
                "min", "max");
    Print("console (ks)", consoleMs);
    Print("answer_responder", responderMs);
    const double gap = Bench::Quantile(consoleMs, 0.5) - Bench::Quantile(responderMs, 0.5);
    const bool met = !consoleMs.isEmpty() && !responderMs.isEmpty() && gap <= 0.5;
    std::printf("console median - responder median: %.2f ms (goal: within 0.5 ms) %s\n", gap,
                met ? "met" : "NOT MET");
    const double p99 = Bench::Quantile(consoleMs, 0.99);
    std::printf("console p99: %.2f ms (goal: under 5 ms) %s\n", p99,
                !consoleMs.isEmpty() && p99 < 5 ? "met" : "NOT MET");
    Bench::PrintMachine("at end");
    return 0;
}
