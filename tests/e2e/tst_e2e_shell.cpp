// The console's rules from a shell: `ks --scan`, `ks --ask` and `ks --list-ports` on the
// simulator, with no display at all, as over SSH on a small machine beside the scale.

#include "desktop/Desktop.h"
#include "support/PtySimulator.h"
#include "support/RecordLines.h"
#include "text/RecordFormat.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

struct TRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
    qint64 ms = 0;
};

QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// `ks` with the arguments, to its end.
TRun Run(const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess ks;
    ks.setProcessEnvironment(WithoutDisplay());
    QElapsedTimer clock;
    clock.start();
    ks.start(TDesktop::ConsoleProgram(), arguments);
    TRun run;
    if (!ks.waitForFinished(timeoutMs) || ks.exitStatus() != QProcess::NormalExit)
        return run;
    run.ms = clock.elapsed();
    run.status = ks.exitCode();
    run.out = ks.readAllStandardOutput();
    run.err = ks.readAllStandardError();
    return run;
}

QString Device(const TPtySimulator &scale)
{
    return QString::fromLocal8Bit(scale.Path());
}

// The combinations at `baud` in the scan's order: parity, then data bits, then stop bits.
QByteArray CombinationsAt(const char *baud)
{
    QByteArray lines;
    for (const char *parity : {"O", "E", "N"})
        for (const char *dataBits : {"7", "8"})
            for (const char *stopBits : {"1", "2"})
                lines += QByteArray(baud) + ',' + parity + ',' + dataBits + ',' + stopBits + '\n';
    return lines;
}

int Count(const QList<TRecordLine> &record, const char *event)
{
    return int(std::count_if(record.begin(), record.end(),
                             [&](const TRecordLine &line) { return line.event == event; }));
}

} // namespace

class TShellTest : public QObject {
    Q_OBJECT
private slots:
    void scanFindsTheScale();
    void scanAllListsEveryAnswer();
    void scanOfASilentScaleFindsNothing();
    void scanStopsAtOnceOnCtrlC();
    void scanShowsABarOnATerminal();
    void askPrintsTheAnswer_data();
    void askPrintsTheAnswer();
    void askCountsPacketsCutByIdleTime();
    void askOfASilentScaleTimesOut();
    void badArguments_data();
    void badArguments();
    void listPorts();
};

// A scale set to 1200,N,8,2: the scan goes the window's way through the combinations, says
// each on standard error, records each, and prints the first that reads the fragment.
void TShellTest::scanFindsTheScale()
{
    TPtySimulator scale({"--preset", "vorex", "--settings", "1200,N,8,2"});
    QVERIFY(scale.Started());
    QTemporaryDir dir;
    const QString record = dir.filePath("scan.log");
    const TRun run =
        Run({"--scan", Device(scale), "--profile", "Vorex", "--delay", "60", "--log", record});
    QCOMPARE(run.status, 0);
    // the scale's frames, 8 data bits and 2 stop bits, read cleanly at 1200 baud with any
    // parity, 7 data bits and 1 stop bit: the first combination at 1200 baud
    QCOMPARE(run.out, QByteArray("1200,O,7,1\n"));
    const QByteArrayList progress = run.err.trimmed().split('\n');
    QCOMPARE(progress.size(), 25);
    QCOMPARE(progress.first(), QByteArray("1/120 2400,O,7,1"));
    QCOMPARE(progress.last(), QByteArray("25/120 1200,O,7,1"));
    const QList<TRecordLine> lines = ReadRecordFile(record);
    QCOMPARE(Count(lines, RecordEvent::Sent), 25);
    QCOMPARE(Count(lines, RecordEvent::Line), 25);
    QVERIFY(Count(lines, RecordEvent::Received) > 0);
    QCOMPARE(lines.last().event, QByteArray(RecordEvent::End));
}

void TShellTest::scanAllListsEveryAnswer()
{
    TPtySimulator scale({"--preset", "vorex", "--settings", "1200,N,8,2"});
    QVERIFY(scale.Started());
    const TRun run = Run({"--scan", Device(scale), "--profile", "Vorex", "--delay", "40", "--all"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, CombinationsAt("1200"));
    QCOMPARE(run.err.trimmed().split('\n').size(), 120);
}

void TShellTest::scanOfASilentScaleFindsNothing()
{
    TPtySimulator scale;
    QVERIFY(scale.Started());
    const TRun run = Run(
        {"--scan", Device(scale), "--query", "XA/B?#013#010", "--fragment", "/B=", "--delay", "0"});
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.contains("ks: no setting answered with \"/B=\" (120 of 120 tried)"),
             run.err.constData());
    // every combination's query reached the scale, some of them in one read
    int received = 0;
    for (const QByteArray &line : scale.LogLines(" rx "))
        received += line.mid(line.indexOf(" rx ") + 4).split(':').first().toInt();
    QCOMPARE(received, 120 * 7);
}

// Ctrl+C in the middle of a combination's wait: the program ends at once, and the record
// ends with it.
void TShellTest::scanStopsAtOnceOnCtrlC()
{
    TPtySimulator scale;
    QVERIFY(scale.Started());
    QTemporaryDir dir;
    const QString record = dir.filePath("stopped.log");
    QProcess ks;
    ks.setProcessEnvironment(WithoutDisplay());
    ks.start(TDesktop::ConsoleProgram(), {"--scan", Device(scale), "--query", "Q", "--fragment",
                                          "zz", "--delay", "2000", "--log", record});
    QVERIFY(ks.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return scale.LogLines(" rx ").size() == 1; }, 5000));
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(ks.processId()), SIGINT);
    QVERIFY(ks.waitForFinished(5000));
    QVERIFY2(clock.elapsed() < 1000, QByteArray::number(clock.elapsed()));
    QCOMPARE(ks.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ks.exitCode(), 130);
    const QList<TRecordLine> lines = ReadRecordFile(record);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.last().event, QByteArray(RecordEvent::End));
    QCOMPARE(Count(lines, RecordEvent::Sent), 1);
    // the port is free again
    const TRun next = Run({"--ask", Device(scale), "--query", "Q", "--timeout", "100"});
    QCOMPARE(next.status, 1);
}

// On a terminal the progress is one line, rewritten for each combination.
void TShellTest::scanShowsABarOnATerminal()
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("no script(1) to give the program a terminal");
    TPtySimulator scale;
    QVERIFY(scale.Started());
    const QString command = TDesktop::ConsoleProgram() + " --scan " + Device(scale) +
                            " --query Q --fragment zz --delay 0";
    QProcess terminal;
    terminal.setProcessEnvironment(WithoutDisplay());
    terminal.start(script, {"-qec", command, "/dev/null"});
    QVERIFY(terminal.waitForFinished(30000));
    QCOMPARE(terminal.exitCode(), 1);
    const QByteArray shown = terminal.readAllStandardOutput();
    QCOMPARE(shown.count("\r["), 120);
    QVERIFY(shown.contains("[" + QByteArray(30, '#') + "] 120/120 19200,N,8,2"));
    // the bar's line ends before the message, which stands on a line of its own
    QVERIFY2(shown.contains("\r\nks: no setting answered"), shown.right(200).constData());
}

void TShellTest::askPrintsTheAnswer_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("profile") << QStringList{"--profile", "vorex"};
    QTest::newRow("query and settings")
        << QStringList{"--query", "XA/B?#013#010", "--settings", "4800,E,8,1"};
}

void TShellTest::askPrintsTheAnswer()
{
    QFETCH(QStringList, arguments);
    TPtySimulator scale({"--preset", "vorex"});
    QVERIFY(scale.Started());
    const TRun run = Run(QStringList{"--ask", Device(scale)} + arguments);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray("A/B=00123SF\n"));
    QCOMPARE(run.err, QByteArray());
    QVERIFY(scale.WaitForLog("line 4800,?,?,1 match"));
}

// A scale that streams: each packet, cut where the line was quiet for more than the gap, on
// a line of its own in escape notation; control bytes as #ddd, as "ks.ini" takes them.
void TShellTest::askCountsPacketsCutByIdleTime()
{
    // the scale's pause is long beside the gap, so that a console kept from reading for a
    // while on a busy machine still finds each packet alone
    TPtySimulator scale({"--query", "?", "--reply", "#002 12.5kg#013#010", "--stream", "400"});
    QVERIFY(scale.Started());
    const TRun run = Run({"--ask", Device(scale), "--query", "?", "--count", "3", "--timeout",
                          "5000", "--gap", "50"});
    QCOMPARE(run.status, 0);
    const QByteArrayList packets = run.out.trimmed().split('\n');
    QCOMPARE(packets.size(), 3);
    for (const QByteArray &packet : packets)
        QCOMPARE(packet, QByteArray("#002 12.5kg#013#010"));
}

void TShellTest::askOfASilentScaleTimesOut()
{
    TPtySimulator scale;
    QVERIFY(scale.Started());
    const TRun run = Run({"--ask", Device(scale), "--query", "Q", "--timeout", "700"});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.ms >= 700, QByteArray::number(run.ms));
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.contains("0 of 1 answer packets within 700 ms"), run.err.constData());
}

// Bad arguments, a port that does not open (with its cause, as the window tells it), a
// profile that does not exist: a clear message and exit status 2, without a display.
void TShellTest::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("missing device")
        << QStringList{"--scan", "/dev/ttyNONE9", "--profile", "Vorex"}
        << QByteArray("ks: A soros port (/dev/ttyNONE9) nem található.");
    QTest::newRow("no serial port")
        << QStringList{"--ask", "/dev/null", "--query", "Q"}
        << QByteArray("ks: A megadott eszköz (/dev/null) nem soros port.");
    QTest::newRow("unknown profile") << QStringList{"--ask", "/dev/null", "--profile", "Nope"}
                                     << QByteArray("ks: no profile named \"Nope\"");
    QTest::newRow("no query") << QStringList{"--ask", "/dev/null"}
                              << QByteArray("the query is missing");
    QTest::newRow("no fragment") << QStringList{"--scan", "/dev/null", "--query", "Q"}
                                 << QByteArray("give --fragment TEXT or --profile NAME");
    QTest::newRow("profile without fragment")
        << QStringList{"--scan", "/dev/null", "--profile", "Omri"}
        << QByteArray("has no fragment to look for");
    QTest::newRow("two commands") << QStringList{"--scan", "/dev/null", "--ask", "/dev/null"}
                                  << QByteArray("give one");
    QTest::newRow("port beside a command")
        << QStringList{"--ask", "/dev/null", "--query", "Q", "--port", "/dev/null"}
        << QByteArray("--port is for the window");
    QTest::newRow("scan's option for ask")
        << QStringList{"--ask", "/dev/null", "--query", "Q", "--all"}
        << QByteArray("--all goes with --scan");
    QTest::newRow("not a number") << QStringList{"--ask", "/dev/null", "--query",
                                                 "Q",     "--count",   "many"}
                                  << QByteArray("--count needs a whole number");
    QTest::newRow("bad settings") << QStringList{"--ask", "/dev/null",  "--query",
                                                 "Q",     "--settings", "4800,Q,8,1"}
                                  << QByteArray("not line settings: \"4800,Q,8,1\"");
    QTest::newRow("bad escape") << QStringList{"--ask", "/dev/null", "--query", "#zz1"}
                                << QByteArray("the query does not read: 'zz1'");
    QTest::newRow("value missing") << QStringList{"--scan"} << QByteArray("--scan");
}

void TShellTest::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, said);
    const TRun run = Run(arguments, 10000);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(said), run.err.constData());
    QCOMPARE(run.out, QByteArray());
}

void TShellTest::listPorts()
{
    const TRun run = Run({"--list-ports"}, 10000);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
    const QByteArrayList ports = run.out.split('\n');
    QVERIFY(ports.last().isEmpty());
    QByteArrayList sorted = ports.mid(0, ports.size() - 1);
    std::stable_sort(sorted.begin(), sorted.end(), [](const QByteArray &a, const QByteArray &b) {
        return a.toUpper() < b.toUpper();
    });
    QCOMPARE(ports.mid(0, ports.size() - 1), sorted);
}

QTEST_GUILESS_MAIN(TShellTest)
#include "tst_e2e_shell.moc"
