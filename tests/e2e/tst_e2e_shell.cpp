// The console's rules from a shell: `ks --scan`, `ks --ask` and `ks --list-ports` on the
// simulator, with no display at all, as over SSH on a small machine beside the scale.

#include "desktop/Desktop.h"
#include "desktop/ShellCommand.h"
#include "support/ProcessStats.h"
#include "support/RecordLines.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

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

} // namespace

class TShellTest : public QObject {
    Q_OBJECT
private slots:
    void scanFindsTheScale();
    void scanAllListsEveryAnswer();
    void scanOfASilentScaleFindsNothing();
    void signalsEndTheScan_data();
    void signalsEndTheScan();
    void scanShowsABarOnATerminal();
    void scanTellsWhereTheLineBroke();
    void askPrintsTheAnswer_data();
    void askPrintsTheAnswer();
    void askCountsPacketsCutByIdleTime();
    void askOfASilentScaleTimesOut();
    void askPrintsAPacketThatNeverEndsAsItComes();
    void askPrintsWhatCameWhenTheLineBreaks();
    void signalsEndTheAsk_data();
    void signalsEndTheAsk();
    void ctrlCGivesUpALongWrite();
    void ignoredSignalStaysIgnored();
    void readerGoneEndsTheAsk();
    void accentedArguments_data();
    void accentedArguments();
    void badArguments_data();
    void badArguments();
    void windowWithoutDisplay_data();
    void windowWithoutDisplay();
    void windowEndsItsRecordOnSignal_data();
    void windowEndsItsRecordOnSignal();
    void listPorts();
};

// A scale set to 1200,N,8,2: the scan goes the window's way through the combinations, says
// each on standard error, records each, and prints the first that reads the fragment.
void TShellTest::scanFindsTheScale()
{
    TLinkedScale scale({"--preset", "vorex", "--settings", "1200,N,8,2"});
    QVERIFY(scale.Started());
    QTemporaryDir dir;
    const QString record = dir.filePath("scan.log");
    const TShellRun run = RunShell(
        {"--scan", scale.Device(), "--profile", "Vorex", "--delay", "60", "--log", record});
    QCOMPARE(run.status, 0);
    // the scale's frames, 8 data bits and 2 stop bits, read cleanly at 1200 baud with any
    // parity, 7 data bits and 1 stop bit: the first combination at 1200 baud
    QCOMPARE(run.out, QByteArray("1200,O,7,1\n"));
    const QByteArrayList progress = run.err.trimmed().split('\n');
    QCOMPARE(progress.size(), 25);
    QCOMPARE(progress.first(), QByteArray("1/120 2400,O,7,1"));
    QCOMPARE(progress.last(), QByteArray("25/120 1200,O,7,1"));
    const QList<TRecordLine> lines = ReadRecordFile(record);
    QCOMPARE(CountEvents(lines, RecordEvent::Sent), 25);
    QCOMPARE(CountEvents(lines, RecordEvent::Line), 25);
    QVERIFY(CountEvents(lines, RecordEvent::Received) > 0);
    QCOMPARE(lines.last().event, QByteArray(RecordEvent::End));
}

// Each combination's answer must come within its step: at 19200 baud the answer takes 6 ms on
// the line, and the delay leaves a busy machine's simulator 150 ms to send it. (At 1200 baud
// with 40 ms, the answer's 100 ms on the line made a find hang on how the steps fell.)
void TShellTest::scanAllListsEveryAnswer()
{
    TLinkedScale scale({"--preset", "vorex", "--settings", "19200,N,8,2"});
    QVERIFY(scale.Started());
    const TShellRun run =
        RunShell({"--scan", scale.Device(), "--profile", "Vorex", "--delay", "150", "--all"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, CombinationsAt("19200"));
    QCOMPARE(run.err.trimmed().split('\n').size(), 120);
}

void TShellTest::scanOfASilentScaleFindsNothing()
{
    TLinkedScale scale;
    QVERIFY(scale.Started());
    const TShellRun run = RunShell({"--scan", scale.Device(), "--query", "XA/B?#013#010",
                                    "--fragment", "/B=", "--delay", "0"});
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.contains("ks: no setting answered with \"/B=\" (120 of 120 tried)"),
             run.err.constData());
    // every combination's query reached the scale, some of them in one read
    int received = 0;
    for (const QByteArray &line : scale.Simulator().LogLines(" rx "))
        received += line.mid(line.indexOf(" rx ") + 4).split(':').first().toInt();
    QCOMPARE(received, 120 * 7);
}

void TShellTest::signalsEndTheScan_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    QTest::newRow("Ctrl+C") << SIGINT << 130;
    QTest::newRow("SIGTERM") << SIGTERM << 143;
    QTest::newRow("SIGHUP, a lost terminal") << SIGHUP << 129;
}

// A signal in the middle of a combination's wait: the program ends at once, the port closed
// and the record ended, with the status the shell's conventions give the signal.
void TShellTest::signalsEndTheScan()
{
    QFETCH(int, signal);
    QFETCH(int, status);
    TLinkedScale scale;
    QVERIFY(scale.Started());
    QTemporaryDir dir;
    const QString record = dir.filePath("stopped.log");
    QProcess ks;
    StartShell(ks, {"--scan", scale.Device(), "--query", "Q", "--fragment", "zz", "--delay", "2000",
                    "--log", record});
    QVERIFY(ks.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return scale.Simulator().LogLines(" rx ").size() == 1; }, 5000));
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(ks.processId()), signal);
    QVERIFY(ks.waitForFinished(5000));
    QVERIFY2(clock.elapsed() < 1000, QByteArray::number(clock.elapsed()));
    QCOMPARE(ks.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ks.exitCode(), status);
    const QList<TRecordLine> lines = ReadRecordFile(record);
    QVERIFY(RecordEnded(record));
    QCOMPARE(CountEvents(lines, RecordEvent::Sent), 1);
    // the port is free again
    const TShellRun next = RunShell({"--ask", scale.Device(), "--query", "Q", "--timeout", "100"});
    QCOMPARE(next.status, 1);
}

// On a terminal the progress is one line, rewritten for each combination and never wider than
// the terminal; each find of --all stands on a line of its own, the bar cleared before it.
void TShellTest::scanShowsABarOnATerminal()
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("no script(1) to give the program a terminal");
    // as above: every answer within its step on a busy machine
    TLinkedScale scale({"--preset", "vorex", "--settings", "19200,N,8,2"});
    QVERIFY(scale.Started());
    const QString command = "stty cols 40; " + TDesktop::ConsoleProgram() + " --scan " +
                            scale.Device() + " --profile vorex --delay 150 --all";
    QProcess terminal;
    terminal.setProcessEnvironment(WithoutDisplay());
    terminal.start(script, {"-qec", command, "/dev/null"});
    QVERIFY(terminal.waitForFinished(60000));
    QCOMPARE(terminal.exitCode(), 0);
    const QByteArray shown = terminal.readAllStandardOutput();
    QCOMPARE(shown.count("\r["), 120);
    for (const QByteArray &piece : shown.split('\r'))
        QVERIFY2(piece.size() <= 39, piece.constData());
    QVERIFY(shown.contains("[" + QByteArray(17, '#') + "] 120/120 19200,N,8,2"));
    // every find at the start of a cleared line, and the line ended after it
    for (const QByteArray &find : CombinationsAt("19200").trimmed().split('\n'))
        QVERIFY2(shown.contains("\r" + QByteArray(39, ' ') + "\r" + find + "\r\n"),
                 find.constData());
}

// A scale pulled out in the middle of a scan: the scan tells where it was, and ends.
void TShellTest::scanTellsWhereTheLineBroke()
{
    TLinkedScale scale({"--unplug-after", "1"});
    QVERIFY(scale.Started());
    QTemporaryDir dir;
    const QString record = dir.filePath("broken.log");
    const TShellRun run = RunShell({"--scan", scale.Device(), "--query", "Q", "--fragment", "zz",
                                    "--delay", "300", "--log", record});
    if (scale.Simulator().WaitForExit(0) && scale.Simulator().ExitStatus() == 3)
        QSKIP("the simulator may not hang a terminal up here (no CAP_SYS_ADMIN)");
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QByteArray());
    static const QRegularExpression where(
        QStringLiteral("ks: the scan stopped at [0-9]+,[OEN],[78],[12] \\([0-9]+ of 120\\): "));
    QVERIFY2(where.match(QString::fromUtf8(run.err)).hasMatch(), run.err.constData());
    QVERIFY(RecordEnded(record));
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
    TLinkedScale scale({"--preset", "vorex"});
    QVERIFY(scale.Started());
    const TShellRun run = RunShell(QStringList{"--ask", scale.Device()} + arguments);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray("A/B=00123SF\n"));
    QCOMPARE(run.err, QByteArray());
    QVERIFY(scale.Simulator().WaitForLog("line 4800,?,?,1 match"));
}

// A scale that streams: each packet, cut where the line was quiet for more than the gap, on
// a line of its own in escape notation; control bytes as #ddd, as "ks.ini" takes them.
void TShellTest::askCountsPacketsCutByIdleTime()
{
    // the scale's pause is long beside the gap, so that a console kept from reading for a
    // while on a busy machine still finds each packet alone
    TLinkedScale scale({"--query", "?", "--reply", "#002 12.5kg#013#010", "--stream", "400"});
    QVERIFY(scale.Started());
    const TShellRun run = RunShell({"--ask", scale.Device(), "--query", "?", "--count", "3",
                                    "--timeout", "5000", "--gap", "50"});
    QCOMPARE(run.status, 0);
    const QByteArrayList packets = run.out.trimmed().split('\n');
    QCOMPARE(packets.size(), 3);
    for (const QByteArray &packet : packets)
        QCOMPARE(packet, QByteArray("#002 12.5kg#013#010"));
}

void TShellTest::askOfASilentScaleTimesOut()
{
    TLinkedScale scale;
    QVERIFY(scale.Started());
    const TShellRun run = RunShell({"--ask", scale.Device(), "--query", "Q", "--timeout", "700"});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.ms >= 700, QByteArray::number(run.ms));
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.contains("0 of 1 answer packets within 700 ms"), run.err.constData());
}

// A scale that never pauses sends one packet without end: it is printed while it comes, so
// the program's memory stays small however long it runs, and the count says what it was.
void TShellTest::askPrintsAPacketThatNeverEndsAsItComes()
{
    TLinkedScale scale({"--flood"});
    QVERIFY(scale.Started());
    QProcess ks;
    // a gap far beyond any stall of a busy machine: the flood is one packet however it is read
    StartShell(ks,
               {"--ask", scale.Device(), "--query", "Q", "--timeout", "60000", "--gap", "2000"});
    QVERIFY(ks.waitForStarted());
    // far more than a packet's cap on the output while the packet still goes on (the
    // simulator's flood is slow to start on a busy machine)
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += ks.readAllStandardOutput();
            return out.size() > 256 * 1024;
        },
        60000));
    QCOMPARE(ks.state(), QProcess::Running);
    QVERIFY(!out.contains('\n'));
    const qint64 peakKiB = ProcessStats::PeakResidentKiB(ks.processId());
    QVERIFY2(peakKiB > 0 && peakKiB < 64 * 1024, QByteArray::number(peakKiB));
    ::kill(pid_t(ks.processId()), SIGINT);
    QVERIFY(ks.waitForFinished(5000));
    QCOMPARE(ks.exitCode(), 130);
    out += ks.readAllStandardOutput();
    // the packet's line is ended with the command
    QVERIFY(out.endsWith('\n'));
    QCOMPARE(out.count('\n'), 1);

    const TShellRun timed =
        RunShell({"--ask", scale.Device(), "--query", "Q", "--timeout", "500", "--gap", "2000"});
    QCOMPARE(timed.status, 1);
    QCOMPARE(timed.out.count('\n'), 1);
    QVERIFY2(timed.err.contains("0 of 1 answer packets within 500 ms, and one more that was "
                                "still coming (printed last)"),
             timed.err.constData());
}

// A scale streaming, then pulled out: every packet that came is printed, the one in progress
// too, then the break's message; the record holds the break and ends.
void TShellTest::askPrintsWhatCameWhenTheLineBreaks()
{
    TLinkedScale scale({"--query", "?", "--reply", "#002 12.5kg#013#010", "--stream", "200",
                        "--unplug-after", "1.5"});
    QVERIFY(scale.Started());
    QTemporaryDir dir;
    const QString record = dir.filePath("broken.log");
    const TShellRun run = RunShell({"--ask", scale.Device(), "--query", "?", "--count", "100",
                                    "--timeout", "20000", "--gap", "50", "--log", record});
    if (scale.Simulator().WaitForExit(0) && scale.Simulator().ExitStatus() == 3)
        QSKIP("the simulator may not hang a terminal up here (no CAP_SYS_ADMIN)");
    QCOMPARE(run.status, 2);
    // a machine that keeps the console from reading for a while joins packets: the frames,
    // whole, are what counts
    const QByteArray frame = "#002 12.5kg#013#010";
    QVERIFY2(run.out.endsWith('\n') && run.out.count(frame) >= 3, run.out.constData());
    QCOMPARE(QByteArray(run.out).replace(frame, "").replace('\n', ""), QByteArray());
    QVERIFY2(run.err.startsWith("ks: ") && run.err.endsWith("\n") && run.err.count('\n') == 1,
             run.err.constData());
    const QList<TRecordLine> lines = ReadRecordFile(record);
    QCOMPARE(CountEvents(lines, RecordEvent::Error), 1);
    QVERIFY(RecordEnded(record));
}

void TShellTest::signalsEndTheAsk_data()
{
    signalsEndTheScan_data();
}

// A signal while the answer streams in: what came is printed, each packet's line whole, the
// port closed and the record ended.
void TShellTest::signalsEndTheAsk()
{
    QFETCH(int, signal);
    QFETCH(int, status);
    TLinkedScale scale({"--query", "?", "--reply", "#002 12.5kg#013#010", "--stream", "100"});
    QVERIFY(scale.Started());
    QTemporaryDir dir;
    const QString record = dir.filePath("stopped.log");
    QProcess ks;
    StartShell(ks, {"--ask", scale.Device(), "--query", "?", "--count", "1000", "--timeout",
                    "60000", "--gap", "30", "--log", record});
    QVERIFY(ks.waitForStarted());
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += ks.readAllStandardOutput();
            return out.count('\n') >= 2;
        },
        10000));
    ::kill(pid_t(ks.processId()), signal);
    QVERIFY(ks.waitForFinished(5000));
    QCOMPARE(ks.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ks.exitCode(), status);
    out += ks.readAllStandardOutput();
    // every packet's line whole; the last frame may be cut by the signal
    QVERIFY(out.endsWith('\n'));
    const QByteArray frame = "#002 12.5kg#013#010";
    const QByteArray rest = QByteArray(out).replace(frame, "").replace('\n', "");
    QVERIFY2(frame.startsWith(rest), out.constData());
    QVERIFY(RecordEnded(record));
}

// A long query to a scale that reads nothing: the write would wait for minutes. Ctrl+C gives
// it up within a second; the record holds what went out, and ends.
void TShellTest::ctrlCGivesUpALongWrite()
{
    TLinkedScale scale({"--ask", "X", "--stall", "600000"});
    QVERIFY(scale.Started());
    QTemporaryDir dir;
    const QString record = dir.filePath("stalled.log");
    QProcess ks;
    StartShell(ks, {"--ask", scale.Device(), "--query", QString(120000, QLatin1Char('A')),
                    "--timeout", "600000", "--log", record});
    QVERIFY(ks.waitForStarted());
    QVERIFY(scale.Simulator().WaitForLog("console opened the line"));
    // past the second in which any write is waited for quietly
    QTest::qWait(1500);
    QCOMPARE(ks.state(), QProcess::Running);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(ks.processId()), SIGINT);
    QVERIFY(ks.waitForFinished(5000));
    QVERIFY2(clock.elapsed() < 1000, QByteArray::number(clock.elapsed()));
    QCOMPARE(ks.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ks.exitCode(), 130);
    const QList<TRecordLine> lines = ReadRecordFile(record);
    QByteArray sent;
    for (const TRecordLine &line : lines)
        if (line.event == RecordEvent::Sent)
            sent += line.data;
    QVERIFY2(sent.size() < 120000, QByteArray::number(sent.size()));
    QCOMPARE(sent, QByteArray(sent.size(), 'A'));
    QVERIFY(RecordEnded(record));
}

// A command started with SIGINT ignored (nohup, the background of a script) keeps it ignored;
// SIGTERM still ends it in order.
void TShellTest::ignoredSignalStaysIgnored()
{
    TLinkedScale scale;
    QVERIFY(scale.Started());
    QTemporaryDir dir;
    const QString record = dir.filePath("nohup.log");
    QProcess ks;
    ks.setProcessEnvironment(WithoutDisplay());
    ks.setChildProcessModifier([] {
        DefaultSignals();
        std::signal(SIGINT, SIG_IGN);
    });
    ks.start(TDesktop::ConsoleProgram(), {"--scan", scale.Device(), "--query", "Q", "--fragment",
                                          "zz", "--delay", "2000", "--log", record});
    QVERIFY(ks.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return scale.Simulator().LogLines(" rx ").size() == 1; }, 5000));
    ::kill(pid_t(ks.processId()), SIGINT);
    QVERIFY(!ks.waitForFinished(500));
    ::kill(pid_t(ks.processId()), SIGTERM);
    QVERIFY(ks.waitForFinished(5000));
    QCOMPARE(ks.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ks.exitCode(), 143);
    QVERIFY(RecordEnded(record));
}

// `ks --ask ... | head -1`: once the reader is gone, the command ends as SIGPIPE ends a
// program, the record ended.
void TShellTest::readerGoneEndsTheAsk()
{
    TLinkedScale scale({"--query", "?", "--reply", "abc#013#010", "--stream", "100"});
    QVERIFY(scale.Started());
    QTemporaryDir dir;
    const QString record = dir.filePath("piped.log");
    QProcess ks;
    QProcess head;
    ks.setStandardOutputProcess(&head);
    head.start(QStringLiteral("head"), {"-1"});
    StartShell(ks, {"--ask", scale.Device(), "--query", "?", "--count", "1000", "--timeout",
                    "60000", "--gap", "30", "--log", record});
    QVERIFY(ks.waitForStarted());
    QVERIFY(head.waitForFinished(10000));
    // the first packet: a busy machine may read several frames in one chunk, and what is read
    // together is one packet
    const QByteArray first = head.readAllStandardOutput();
    QVERIFY2(QRegularExpression("^(abc#013#010)+\n$").match(QString::fromLatin1(first)).hasMatch(),
             first.constData());
    QVERIFY(ks.waitForFinished(5000));
    QCOMPARE(ks.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ks.exitCode(), 141);
    QVERIFY(RecordEnded(record));
}

// A technician's accents in a UTF-8 terminal, and in the C locale, which names no character
// set and is taken as UTF-8: a profile named in "ks.ini" (code page 1250), a query byte, a
// device and a record whose paths hold accents, and a message that names such a path.
void TShellTest::accentedArguments_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<QStringList>("arguments"); // after --ask DEVICE; RECORD is the record
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    for (const char *locale : {"C.UTF-8", "C"}) {
        const auto row = [locale](const char *name) {
            QTestData &data = QTest::newRow((QByteArray(name) + " in " + locale).constData());
            data << QString::fromLatin1(locale);
            return &data;
        };
        *row("profile") << "scale" << QStringList{"--profile", "Mérleg"} << 0
                        << QByteArray("OK#013#010\n") << QByteArray();
        *row("query byte") << "scale" << QStringList{"--query", "é"} << 0
                           << QByteArray("OK#013#010\n") << QByteArray();
        *row("device and record") << "mérleg" << QStringList{"--query", "é", "--log", "RECORD"} << 0
                                  << QByteArray("OK#013#010\n") << QByteArray();
        *row("unknown profile") << "scale" << QStringList{"--profile", "Mérlegő"} << 2
                                << QByteArray() << QByteArray("ks: no profile named \"Mérlegő\"\n");
        *row("message naming a path") << "scale" << QStringList{"--query", "é", "DEVICE:ó"} << 2
                                      << QByteArray() << QByteArray("does not exist");
    }
}

void TShellTest::accentedArguments()
{
    QFETCH(QString, locale);
    QFETCH(QString, linkName);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    // the scale answers the byte é of code page 1250, and nothing else
    TLinkedScale scale({"--query", "#233", "--reply", "OK#013#010"}, linkName);
    QVERIFY(scale.Started());
    QTemporaryDir config;
    QVERIFY(QDir(config.path()).mkpath("skalitor"));
    QFile ini(config.filePath("skalitor/ks.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[tipus]\nM\xE9rleg=#233 | | OK | 4800,N,8,1\n");
    ini.close();
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("napló.log"));
    QString device = scale.Device();
    arguments.replaceInStrings(QStringLiteral("RECORD"), record);
    if (arguments.last().startsWith(QStringLiteral("DEVICE:"))) {
        device = dir.filePath(QStringLiteral("mérleg-") + arguments.takeLast().mid(7));
        err = "ks: the serial port " + device.toUtf8() + " " + err;
    }
    const TShellRun run =
        RunShell(QStringList{"--ask", device} + arguments, 30000, InLocale(locale, config.path()));
    QCOMPARE(run.status, status);
    QCOMPARE(run.out, out);
    QVERIFY2(err.isEmpty() ? run.err.isEmpty() : run.err.contains(err), run.err.constData());
    if (arguments.contains(record))
        QVERIFY(RecordEnded(record));
}

// Bad arguments, a port that does not open (with its cause, as the window tells it), a
// profile that does not exist: a clear message and exit status 2, without a display.
void TShellTest::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("missing device")
        << QStringList{"--scan", "/dev/ttyNONE9", "--profile", "Vorex"}
        << QByteArray("ks: the serial port /dev/ttyNONE9 does not exist\n");
    QTest::newRow("no serial port") << QStringList{"--ask", "/dev/null", "--query", "Q"}
                                    << QByteArray("ks: /dev/null is not a serial port\n");
    QTest::newRow("unknown profile") << QStringList{"--ask", "/dev/null", "--profile", "Nope"}
                                     << QByteArray("ks: no profile named \"Nope\"");
    QTest::newRow("no query") << QStringList{"--ask", "/dev/null"}
                              << QByteArray("the query is missing");
    QTest::newRow("empty query") << QStringList{"--ask", "/dev/null", "--query", ""}
                                 << QByteArray("ks: the query is empty\n");
    QTest::newRow("no fragment") << QStringList{"--scan", "/dev/null", "--query", "Q"}
                                 << QByteArray("give --fragment TEXT, --profile NAME or --any");
    QTest::newRow("empty fragment")
        << QStringList{"--scan", "/dev/null", "--profile", "Vorex", "--fragment", ""}
        << QByteArray("ks: the fragment is empty\n");
    // a profile without a fragment scans by format, as the window does; /dev/null still
    // does not open
    QTest::newRow("profile without fragment")
        << QStringList{"--scan", "/dev/null", "--profile", "Omri"}
        << QByteArray("the profile \"Omri\" has no fragment: the scan looks for a frame of any "
                      "known scale format and sends no query\nks: /dev/null is not a serial "
                      "port");
    QTest::newRow("two commands") << QStringList{"--scan", "/dev/null", "--ask", "/dev/null"}
                                  << QByteArray("--ask is a command: it comes first");
    QTest::newRow("command not first")
        << QStringList{"--query", "Q", "--ask", "/dev/null"}
        << QByteArray("ks: --ask is a command: it comes first, as in ks --ask DEVICE ...");
    QTest::newRow("port beside a command")
        << QStringList{"--ask", "/dev/null", "--query", "Q", "--port", "/dev/null"}
        << QByteArray("--port is for the window");
    QTest::newRow("scan's option for ask")
        << QStringList{"--ask", "/dev/null", "--query", "Q", "--all"}
        << QByteArray("--all goes with --scan");
    QTest::newRow("not a number")
        << QStringList{"--ask", "/dev/null", "--query", "Q", "--count", "many"}
        << QByteArray("ks: --count takes a whole number from 1 to 1000000, not \"many\"");
    QTest::newRow("gap too large")
        << QStringList{"--ask", "/dev/null", "--query", "Q", "--gap", "2147483647"}
        << QByteArray("ks: --gap takes a whole number of milliseconds from 0 to 60000, not "
                      "\"2147483647\"");
    QTest::newRow("bad settings") << QStringList{"--ask", "/dev/null",  "--query",
                                                 "Q",     "--settings", "4800,Q,8,1"}
                                  << QByteArray("not line settings: \"4800,Q,8,1\"");
    QTest::newRow("bad escape") << QStringList{"--ask", "/dev/null", "--query", "#zz1"}
                                << QByteArray("the query does not read: 'zz1'");
    QTest::newRow("no character of code page 1250")
        << QStringList{"--ask", "/dev/null", "--query", "中"}
        << QByteArray("ks: --query: \"中\" is no character of code page 1250");
    QTest::newRow("value missing") << QStringList{"--scan"} << QByteArray("--scan");
    QTest::newRow("toolkit option beside a command")
        << QStringList{"--ask", "/dev/null", "--query", "Q", "-platform", "offscreen"}
        << QByteArray("ks: Unknown option 'platform'");
}

void TShellTest::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, said);
    const TShellRun run = RunShell(arguments, 10000);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(said), run.err.constData());
    QCOMPARE(run.out, QByteArray());
}

// Without a display the arguments are read first: a wrong one is named; the window's start
// says in one line what it needs, and never aborts. A word of a command as an option's value
// (a record named "ask") is the window's start too.
void TShellTest::windowWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("said");
    const QByteArray display =
        "ks: the window needs a graphical display (DISPLAY or WAYLAND_DISPLAY, or -platform "
        "NAME); without one, the shell's commands work: ks --scan, ks --ask, ks --weigh, "
        "ks --list-ports (see ks --help)\n";
    QTest::newRow("no arguments") << QStringList{} << display;
    QTest::newRow("unknown option")
        << QStringList{"--bogus"} << QByteArray("ks: Unknown option 'bogus'.\n");
    QTest::newRow("unknown option after Qt's") << QStringList{"-style", "fusion", "--bogus"}
                                               << QByteArray("ks: Unknown option 'bogus'.\n");
    QTest::newRow("a record named ask")
        << QStringList{"--log", "ask", "--port", "/dev/null"} << display;
    QTest::newRow("Qt's options") << QStringList{"-style", "fusion", "-reverse"} << display;
}

void TShellTest::windowWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, said);
    QTemporaryDir dir;
    QProcess ks;
    ks.setWorkingDirectory(dir.path());
    StartShell(ks, arguments);
    QVERIFY(ks.waitForFinished(10000));
    QCOMPARE(ks.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ks.exitCode(), 2);
    QCOMPARE(ks.readAllStandardError(), said);
    QCOMPARE(ks.readAllStandardOutput(), QByteArray());
    // nothing was started: no record named "ask" was written
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TShellTest::windowEndsItsRecordOnSignal_data()
{
    signalsEndTheScan_data();
}

// The window, on a display of its own (the toolkit's offscreen one), stopped by a signal: it
// ends as its own end does, the record's last line its end.
void TShellTest::windowEndsItsRecordOnSignal()
{
    QFETCH(int, signal);
    QFETCH(int, status);
    TLinkedScale scale({"--preset", "vorex"});
    QVERIFY(scale.Started());
    QTemporaryDir dir;
    const QString record = dir.filePath("window.log");
    QProcess ks;
    StartShell(ks, {"-platform", "offscreen", "--port", scale.Device(), "--log", record});
    QVERIFY(ks.waitForStarted());
    QVERIFY(QTest::qWaitFor(
        [&] { return CountEvents(ReadRecordFile(record), RecordEvent::Open) == 1; }, 10000));
    ::kill(pid_t(ks.processId()), signal);
    QVERIFY(ks.waitForFinished(5000));
    QCOMPARE(ks.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ks.exitCode(), status);
    QVERIFY(RecordEnded(record));
}

// Whole device paths, in the order F2 walks them.
void TShellTest::listPorts()
{
    const TShellRun run = RunShell({"--list-ports"}, 10000);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
    const QByteArrayList ports = run.out.split('\n');
    QVERIFY(ports.last().isEmpty());
    QByteArrayList sorted = ports.mid(0, ports.size() - 1);
    for (const QByteArray &port : sorted)
        QVERIFY2(port.startsWith("/dev/"), port.constData());
    std::stable_sort(sorted.begin(), sorted.end(), [](const QByteArray &a, const QByteArray &b) {
        return a.toUpper() < b.toUpper();
    });
    QCOMPARE(ports.mid(0, ports.size() - 1), sorted);
}

QTEST_GUILESS_MAIN(TShellTest)
#include "tst_e2e_shell.moc"
