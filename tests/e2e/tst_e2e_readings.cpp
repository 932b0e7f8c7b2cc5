// The scale's readings from a shell: `ks --weigh` on a simulated scale of each common format,
// streaming or answering its read-only request, and `ks --scan --any`, which finds a scale's
// settings and format without a profile. No display at all.

#include "desktop/ShellCommand.h"
#include "scale/ScaleReading.h"
#include "support/RecordLines.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <csignal>

namespace {

// The simulator plays the common scale formats (ks-scalesim --format).
bool SimulatorPlaysFormats()
{
    QProcess simulator;
    simulator.start(TPtySimulator::Program(), {"--help"});
    return simulator.waitForFinished(10000) &&
           simulator.readAllStandardOutput().contains("--format NAME");
}

#define REQUIRE_FORMATS()                                                                          \
    if (!SimulatorPlaysFormats())                                                                  \
    QSKIP("this ks-scalesim plays no scale formats (--format)")

// The bytes the simulator received, from its log's rx lines ("rx 6: 52 45 ... | ...").
QByteArray Received(const TPtySimulator &scale)
{
    QByteArray bytes;
    for (const QByteArray &line : scale.LogLines(" rx ")) {
        const QByteArray hex = line.mid(line.indexOf(": ") + 2).split('|').first();
        bytes += QByteArray::fromHex(hex.simplified().replace(' ', QByteArray()));
    }
    return bytes;
}

// A reading line of ks --weigh: its time, then the rest as given.
bool IsReadingLine(const QByteArray &line, const QByteArray &rest)
{
    static const QRegularExpression time(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} "));
    return time.match(QString::fromLatin1(line)).hasMatch() && line.mid(24) == rest;
}

} // namespace

class TReadingsTest : public QObject {
    Q_OBJECT
private slots:
    void weighReadsEveryFormat_data();
    void weighReadsEveryFormat();
    void weighReadsIndicatorVariants_data();
    void weighReadsIndicatorVariants();
    void weighStableDropsMovingReadings();
    void weighPerWeighing();
    void weighPrintsCsv();
    void weighReadsEveryFrameOfAStreamWithoutPause();
    void weighTellsWhatCameInstead_data();
    void weighTellsWhatCameInstead();
    void weighStopsOnCtrlC();
    void scanForAnyFormat_data();
    void scanForAnyFormat();
};

// Each format as its scale sends it unasked, and as it answers its read-only request: a line
// per reading with the weight, unit, state and format.
void TReadingsTest::weighReadsEveryFormat_data()
{
    QTest::addColumn<QStringList>("scale");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("reading");
    const QList<QPair<const char *, const char *>> formats = {
        {"toledo", nullptr},  {"mt-sics", "SI#013#010"}, {"sma", "#010W#013"},
        {"and", "Q#013#010"}, {"sartorius", "#027P"},    {"ohaus", "IP#013#010"},
        {"cas", nullptr},     {"dini", "READ#013#010"},
    };
    for (const auto &[format, request] : formats) {
        const QByteArray name = format;
        QTest::newRow((name + " listened to").constData())
            << QStringList{"--format", format, "--weight", "-12.34",
                           "--unit",   "kg",   "--stream", "100"}
            << QStringList{} << QByteArray("-12.34 kg stable");
        if (request)
            QTest::newRow((name + " asked").constData())
                << QStringList{"--format", format, "--weight", "12.34", "--unit", "kg"}
                << QStringList{"--query", request, "--every", "200"}
                << QByteArray("12.34 kg stable");
    }
}

void TReadingsTest::weighReadsEveryFormat()
{
    REQUIRE_FORMATS();
    QFETCH(QStringList, scale);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, reading);
    TLinkedScale simulator(scale);
    QVERIFY(simulator.Started());
    const TShellRun run =
        RunShell(QStringList{"--weigh", simulator.Device(), "--count", "2"} + arguments);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
    const QByteArrayList lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    const QByteArray format = scale[1].toLatin1();
    for (const QByteArray &line : lines) {
        const QByteArrayList fields = line.split(' ');
        QVERIFY2(fields.size() == 8 && IsReadingLine(line, line.mid(24)), line.constData());
        QCOMPARE(fields.mid(2, 3).join(' '), reading);
        QCOMPARE(fields.last(), format);
    }
}

// Frames that indicators stream as their manuals show them, played by the simulator as its
// reply: the layout without a sign, the tare header, Dini Argeo's extended string, and out of
// range with blank digits, which has no value and says nothing of motion.
void TReadingsTest::weighReadsIndicatorVariants_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QByteArray>("reading");
    QTest::newRow("and without a sign")
        << QStringLiteral("ST,GS,   245.5 g#013#010") << QByteArray("245.5 g stable gross - and");
    QTest::newRow("and tare") << QStringLiteral("ST,TR,+00023.45kg#013#010")
                              << QByteArray("23.45 kg stable tare - and");
    QTest::newRow("and overload, blank digits")
        << QStringLiteral("OL,GS,+    .  kg#013#010") << QByteArray("- kg - gross overload and");
    QTest::newRow("and overload, nines")
        << QStringLiteral("OL,+999999.9  g#013#010") << QByteArray("- g - - overload and");
    QTest::newRow("dini extended") << QStringLiteral("US,1,      12.5kg,PT       0.5kg#013#010")
                                   << QByteArray("12.5 kg moving gross tare=0.5 dini");
}

void TReadingsTest::weighReadsIndicatorVariants()
{
    QFETCH(QString, frame);
    QFETCH(QByteArray, reading);
    TLinkedScale simulator({"--settings", "9600,N,8,1", "--reply", frame, "--stream", "100"});
    QVERIFY(simulator.Started());
    const TShellRun run =
        RunShell({"--weigh", simulator.Device(), "--settings", "9600,N,8,1", "--count", "2"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
    const QByteArrayList lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    for (const QByteArray &line : lines)
        QVERIFY2(IsReadingLine(line, reading), line.constData());
}

// A load put on, settling, taken off and put on again, as a recorded MT-SICS scale streams it:
// one line per weighing, its first stable value; the command ends when the scale falls silent.
void TReadingsTest::weighPerWeighing()
{
    QTemporaryDir dir;
    const QString record = dir.filePath("load-cycle.log");
    {
        const char *const frames[] = {"S S      0.00 g", "S S      0.00 g", "S D      3.10 g",
                                      "S D     12.48 g", "S S     12.50 g", "S S     12.51 g",
                                      "S S     12.50 g", "S D      6.00 g", "S S      0.00 g",
                                      "S S      0.00 g", "S D      8.00 g", "S S     12.49 g",
                                      "S S     12.49 g", "S S     12.50 g"};
        QFile file(record);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray text = "time\tgap ms\tevent\tdata\n"
                          "2024-05-06 12:00:00.000\t0\topen\tCOM1 9600,N,8,1\n";
        int ms = 0;
        for (const char *frame : frames) {
            ms += 150;
            const QTime time = QTime(12, 0).addMSecs(ms);
            text += "2024-05-06 " + time.toString("hh:mm:ss.zzz").toLatin1() + "\t150\trx\t" +
                    QByteArray(frame).replace(' ', "#032") + "#013#010\n";
        }
        file.write(text);
    }
    TLinkedScale simulator({"--replay", record});
    QVERIFY(simulator.Started());
    const TShellRun run = RunShell({"--weigh", simulator.Device(), "--settings", "9600,N,8,1",
                                    "--per-weighing", "--timeout", "2000"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
    const QByteArrayList lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(IsReadingLine(lines[0], "12.50 g stable - - mt-sics"), lines[0].constData());
    QVERIFY2(IsReadingLine(lines[1], "12.49 g stable - - mt-sics"), lines[1].constData());
}

// A weight in motion (wobbling in its last digit): each reading says so, and --stable leaves
// them out, waiting for the weight to settle, or telling that it never did.
void TReadingsTest::weighStableDropsMovingReadings()
{
    REQUIRE_FORMATS();
    TLinkedScale moving(
        {"--format", "toledo", "--weight", "5.00", "--unit", "kg", "--motion-settles", "600000"});
    QVERIFY(moving.Started());
    const TShellRun all = RunShell({"--weigh", moving.Device(), "--count", "3"});
    QCOMPARE(all.status, 0);
    const QByteArrayList lines = all.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    for (const QByteArray &line : lines)
        QVERIFY2(line.split(' ').value(4) == "moving", line.constData());
    const TShellRun stable = RunShell({"--weigh", moving.Device(), "--stable", "--timeout", "800"});
    QCOMPARE(stable.status, 1);
    QCOMPARE(stable.out, QByteArray());
    static const QRegularExpression told(
        QStringLiteral("^ks: no stable reading within 800 ms \\([0-9]+ others, the last "
                       "~[45]\\.[0-9]{2} kg\\)\n$"));
    QVERIFY2(told.match(QString::fromLatin1(stable.err)).hasMatch(), stable.err.constData());

    TLinkedScale settling(
        {"--format", "toledo", "--weight", "5.00", "--unit", "kg", "--motion-settles", "1500"});
    QVERIFY(settling.Started());
    const TShellRun settled =
        RunShell({"--weigh", settling.Device(), "--stable", "--count", "2", "--timeout", "10000"});
    QCOMPARE(settled.status, 0);
    const QByteArrayList stableLines = settled.out.trimmed().split('\n');
    QCOMPARE(stableLines.size(), 2);
    for (const QByteArray &line : stableLines)
        QVERIFY2(IsReadingLine(line, "5.00 kg stable gross tare=0.00 toledo"), line.constData());
}

void TReadingsTest::weighPrintsCsv()
{
    REQUIRE_FORMATS();
    TLinkedScale scale(
        {"--format", "toledo", "--weight", "123.45", "--unit", "lb", "--net", "--tare", "1.50"});
    QVERIFY(scale.Started());
    const TShellRun run = RunShell({"--weigh", scale.Device(), "--csv", "--count", "2"});
    QCOMPARE(run.status, 0);
    const QByteArrayList lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0],
             QByteArray("time,value,unit,stable,kind,tare,overload,underload,checksum_failed,"
                        "format"));
    for (const QByteArray &line : lines.mid(1))
        QVERIFY2(line.mid(23) == ",123.45,lb,1,net,1.50,0,0,0,toledo", line.constData());

    // as a Hungarian spreadsheet opens it in columns
    const TShellRun semicolons =
        RunShell({"--weigh", scale.Device(), "--csv", "--csv-separator", ";", "--count", "1"});
    QCOMPARE(semicolons.status, 0);
    const QByteArrayList rows = semicolons.out.trimmed().split('\n');
    QCOMPARE(rows.size(), 2);
    QVERIFY2(rows[0].startsWith("time;value;unit;stable;"), rows[0].constData());
    QVERIFY2(rows[1].mid(23) == ";123,45;lb;1;net;1,50;0;0;0;toledo", rows[1].constData());
}

// A scale that never pauses sends one packet without end: each frame in it is a reading as
// soon as it is whole.
void TReadingsTest::weighReadsEveryFrameOfAStreamWithoutPause()
{
    TLinkedScale scale({"--query", "?", "--reply", "S S     1.00 kg#013#010", "--stream", "20"});
    QVERIFY(scale.Started());
    const TShellRun run = RunShell({"--weigh", scale.Device(), "--count", "10", "--gap", "100"});
    QCOMPARE(run.status, 0);
    const QByteArrayList lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 10);
    for (const QByteArray &line : lines)
        QVERIFY2(IsReadingLine(line, "1.00 kg stable - - mt-sics"), line.constData());
}

void TReadingsTest::weighTellsWhatCameInstead_data()
{
    QTest::addColumn<QStringList>("scale");
    QTest::addColumn<QByteArray>("told");
    QTest::newRow("a scale of no known format")
        << QStringList{"--query", "?", "--reply", "hello#013#010", "--stream", "100"}
        << QByteArray("ks: no frame of a known scale format within 700 ms; what came (");
    QTest::newRow("silence") << QStringList{} << QByteArray("ks: nothing came within 700 ms\n");
}

// Nothing recognisable within the time-out: status 1, and what came instead in escape notation.
void TReadingsTest::weighTellsWhatCameInstead()
{
    QFETCH(QStringList, scale);
    QFETCH(QByteArray, told);
    TLinkedScale simulator(scale);
    QVERIFY(simulator.Started());
    const TShellRun run = RunShell({"--weigh", simulator.Device(), "--timeout", "700"});
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.startsWith(told), run.err.constData());
    if (!scale.isEmpty())
        QVERIFY2(run.err.contains(" bytes): hello#013#010"), run.err.constData());
}

void TReadingsTest::weighStopsOnCtrlC()
{
    TLinkedScale scale({"--query", "?", "--reply", "S D     2.50 kg#013#010", "--stream", "100"});
    QVERIFY(scale.Started());
    QTemporaryDir dir;
    const QString record = dir.filePath("weigh.log");
    QProcess ks;
    StartShell(ks, {"--weigh", scale.Device(), "--log", record});
    QVERIFY(ks.waitForStarted());
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += ks.readAllStandardOutput();
            return out.count('\n') >= 2;
        },
        10000));
    ::kill(pid_t(ks.processId()), SIGINT);
    QVERIFY(ks.waitForFinished(5000));
    QCOMPARE(ks.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ks.exitCode(), 130);
    out += ks.readAllStandardOutput();
    QVERIFY(out.endsWith('\n'));
    for (const QByteArray &line : out.trimmed().split('\n'))
        QVERIFY2(IsReadingLine(line, "2.50 kg moving - - mt-sics"), line.constData());
    QVERIFY(RecordEnded(record));
}

// The scan by format, without a profile (--any) or with a profile that has no fragment
// (Omri): a Toledo and a CAS scale that stream are found by listening, without a byte sent to
// them; an MT-SICS scale that only answers requests (and reads them as strictly as such a
// scale does) is found by its request. A pseudo-terminal carries only the baud rate and the
// stop bits, so the find is the first combination with the scale's; --all lists the scale's
// own settings among the finds.
void TReadingsTest::scanForAnyFormat_data()
{
    QTest::addColumn<QStringList>("scale");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("found");
    QTest::addColumn<bool>("streams");
    const QStringList toledo{"--format", "toledo", "--weight",   "12.34",
                             "--unit",   "kg",     "--settings", "9600,E,7,1"};
    const QStringList cas{"--format", "cas", "--weight", "2.5", "--settings", "4800,N,8,1"};
    const QStringList mtSics{"--format", "mt-sics",    "--weight",
                             "12.34",    "--settings", "2400,N,8,1"};
    // each combination's wait holds a request and its answer, also on a busy machine
    const QStringList any{"--any", "--delay", "250"};
    const QStringList omri{"--profile", "Omri", "--delay", "250"};
    QTest::newRow("toledo streaming")
        << toledo << any << 0 << QByteArray("9600,O,7,1 toledo\n") << true;
    QTest::newRow("cas streaming") << cas << any << 0 << QByteArray("4800,O,7,1 cas\n") << true;
    QTest::newRow("mt-sics answering")
        << mtSics << any << 0 << QByteArray("2400,O,7,1 mt-sics\n") << false;
    QTest::newRow("mt-sics, all") << mtSics << QStringList{"--any", "--delay", "200", "--all"} << 0
                                  << QByteArray("2400,N,8,1 mt-sics\n") << false;
    QTest::newRow("toledo streaming, a profile without a fragment")
        << toledo << omri << 0 << QByteArray("9600,O,7,1 toledo\n") << true;
    QTest::newRow("mt-sics answering, a profile without a fragment")
        << mtSics << omri << 0 << QByteArray("2400,O,7,1 mt-sics\n") << false;
    QTest::newRow("silent") << QStringList{} << QStringList{"--any", "--delay", "50"} << 1
                            << QByteArray() << false;
}

void TReadingsTest::scanForAnyFormat()
{
    QFETCH(QStringList, scale);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, found);
    QFETCH(bool, streams);
    if (!scale.isEmpty())
        REQUIRE_FORMATS();
    TLinkedScale simulator(scale);
    QVERIFY(simulator.Started());
    const TShellRun run = RunShell(QStringList{"--scan", simulator.Device()} + arguments, 200000);
    QCOMPARE(run.status, status);
    if (arguments.contains("--all")) {
        QVERIFY2(run.out.contains(found), run.out.constData());
        for (const QByteArray &line : run.out.trimmed().split('\n'))
            QVERIFY2(line.startsWith("2400,") && line.endsWith(" mt-sics"), line.constData());
    } else {
        QCOMPARE(run.out, found);
    }
    if (found.isEmpty())
        QVERIFY2(run.err.contains("ks: no setting brought a frame of a known scale format (120 "
                                  "of 120 tried)"),
                 run.err.constData());
    if (arguments.contains("--profile"))
        QVERIFY2(run.err.contains("has no fragment: the scan looks for a frame of any known "
                                  "scale format"),
                 run.err.constData());
    // the simulator's own count of what it received, told at its hang-up
    simulator.Simulator().HangUp();
    QVERIFY(simulator.Simulator().WaitForLog("bytes in all"));
    const QByteArray received = Received(simulator.Simulator());
    QCOMPARE(simulator.Simulator()
                 .LogLines("received " + QByteArray::number(received.size()) + " bytes in all")
                 .size(),
             1);
    if (streams) {
        // found by listening: not a byte reached the scale
        QCOMPARE(received, QByteArray());
        return;
    }
    // what reached the scale is whole rounds of the read-only requests, the line end first
    QByteArray round = RequestLineEnd;
    for (const TReadOnlyRequest &request : ReadOnlyRequests())
        round += request.bytes;
    QVERIFY(!received.isEmpty());
    QCOMPARE(received, round.repeated(int(received.size() / round.size())));
}

QTEST_GUILESS_MAIN(TReadingsTest)
#include "tst_e2e_readings.moc"
