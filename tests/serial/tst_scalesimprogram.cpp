// The ks-scalesim program's command line: its help, its first line, its refusals, a record
// played back on its pseudo-terminal, its adapter plugged back at another number, and scales
// of the common formats answering and streaming on it.

#include "support/ProcessStats.h"
#include "support/PtySimulator.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What one finished run of the program left behind. The exit code starts at -1, which none of the
// tests here expects, so an unfilled result cannot pass for an answer.
struct TRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program to its end, for command lines that should print something and exit. The wait is
// capped at 10 s. A program that goes on to play instead is killed when `process` leaves scope, as
// QProcess does with a child still running. The two streams are kept apart because the tests check
// that refusals leave standard output empty.
TRun Run(const QStringList &arguments)
{
    QProcess process;
    process.start(TPtySimulator::Program(), arguments);
    process.waitForFinished(10000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// The line naming the four tab-separated columns, which begins a session. Tests put it before
// their events, and a second one in the same content begins a second session.
const QByteArray Header = "time\tgap ms\tevent\tdata\n";

// A file of the test's own folder holding `content`; its path.
QString Written(const QTemporaryDir &dir, const char *name, const QByteArray &content)
{
    // The file is flushed and closed when `file` goes out of scope on return, so a simulator
    // started with the path afterwards reads the whole content.
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return file.fileName();
}

// The console's side of the simulator's pseudo-terminal, opened raw at a baud rate.
class TConsoleLine {
public:
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. O_NONBLOCK
    // makes a read return at once when nothing waits, which Drain() needs to end its loop. Raw
    // mode switches off echo and the translation of CR and LF, so bytes can be compared exactly. A
    // failed open leaves FLine at -1, so callers check Opened() before using the line.
    explicit TConsoleLine(const QByteArray &path, speed_t speed = B4800)
        : FLine(::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        termios raw{};
        ::tcgetattr(FLine, &raw);
        ::cfmakeraw(&raw);
        ::cfsetspeed(&raw, speed);
        ::tcsetattr(FLine, TCSANOW, &raw);
    }
    ~TConsoleLine()
    {
        if (FLine >= 0)
            ::close(FLine);
    }
    // The object owns its descriptor: a copy would close the same number twice, perhaps after
    // another open had been given it.
    TConsoleLine(const TConsoleLine &) = delete;
    TConsoleLine &operator=(const TConsoleLine &) = delete;

    bool Opened() const { return FLine >= 0; }
    // True only if the whole of `bytes` was taken by one write; a short write counts as a failure
    // and the rest is not retried.
    bool Send(const QByteArray &bytes)
    {
        return ::write(FLine, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // What came until `size` bytes have come, or `timeoutMs` has passed.
    QByteArray Receive(qsizetype size, int timeoutMs = 5000)
    {
        // The result is everything received since the line was opened, not just what this call
        // added, and it may be longer than `size`. A second call must therefore count the earlier
        // bytes too: after a 4-byte answer, waiting for 18 more means asking for 22. On a timeout
        // the shorter content is returned, so the caller's comparison shows what did come.
        const QDeadlineTimer deadline(timeoutMs);
        // Draining comes before the first test of the size, so bytes already waiting are returned
        // without a pause. The waits of 10 ms run the event loop, which lets Qt objects of the
        // test go on working meanwhile.
        for (Drain(); FReceived.size() < size && !deadline.hasExpired(); Drain())
            QTest::qWait(10);
        return FReceived;
    }
    // Reads what waits, keeping it.
    void Drain()
    {
        char buffer[4096];
        // The loop ends on 0 or -1. With the non-blocking descriptor, -1 is also the plain case of
        // nothing more waiting, so it is not treated as an error.
        for (ssize_t got; (got = ::read(FLine, buffer, sizeof buffer)) > 0;)
            FReceived.append(buffer, got);
    }
    QByteArray Received() const { return FReceived; }

private:
    // Owned, and closed by the destructor; -1 if the open failed.
    int FLine;
    // Grows for as long as the object lives; nothing here empties it.
    QByteArray FReceived;
};

// The seconds since the simulator's start of its first log line that contains `fragment`.
double LoggedAt(const TPtySimulator &simulator, const QByteArray &fragment)
{
    // The time is the text before the first space, so a line beginning "1.52 " gives 1.52. Without
    // a matching line the result is -1, which no real time can be, so a lower bound on it fails.
    const QList<QByteArray> lines = simulator.LogLines(fragment);
    return lines.isEmpty() ? -1.0 : lines.first().split(' ').first().toDouble();
}

// The number of a pseudo-terminal's path, e.g. 3 for "/dev/pts/3"; -1 for another path.
int PtyNumber(const QByteArray &path)
{
    bool ok = false;
    // "/dev/pts/" is 9 characters long, so mid(9) leaves "3" of "/dev/pts/3". For another path
    // `ok` stays false, and toInt() clears it when the rest is not a number, as in
    // "/dev/pts/ptmx".
    const int number = path.startsWith("/dev/pts/") ? path.mid(9).toInt(&ok) : -1;
    return ok ? number : -1;
}

// Whether the process holds the pseudo-terminal `number` open by either side: its slave by
// the path, its master by the index the kernel shows for the descriptor.
bool HoldsPty(qint64 pid, int number)
{
    // Each entry of /proc/PID/fd is a link named after a descriptor, and the entry of the same
    // name in fdinfo describes it. Both are needed: the link of a slave names its number, while
    // the link of a master names only the multiplexer device.
    const QString proc = QString("/proc/%1/").arg(pid);
    // The closing newline is part of the search, so that number 1 is not found in the line of
    // number 12.
    const QByteArray index = "tty-index:\t" + QByteArray::number(number) + '\n';
    // QDir::System is needed to list links whose target is a device, or is no real path at all, as
    // with sockets and pipes.
    for (const QString &fd :
         QDir(proc + "fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        QFile info(proc + "fdinfo/" + fd);
        if (QFile::symLinkTarget(proc + "fd/" + fd) == QString("/dev/pts/%1").arg(number) ||
            (info.open(QIODevice::ReadOnly) && info.readAll().contains(index)))
            return true;
    }
    return false;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table instead,
// and the test of the same name then runs once per row, fetching its columns with QFETCH. The
// tests share no state: each run starts its own program and, where it needs files, makes its own
// temporary folder.
class TestScaleSimProgram : public QObject {
    Q_OBJECT

private slots:
    void helpListsEveryOption()
    {
        const TRun run = Run({"--help"});
        QCOMPARE(run.exitCode, 0);
        // The words are looked for as plain substrings, spaces included, so the column layout of
        // an entry such as "vorex  4800,E,8,1" counts too. The word is also the failure message,
        // which names the first one missing.
        for (const char *word : {"--preset",
                                 "--settings",
                                 "--query",
                                 "--reply",
                                 "--stream",
                                 "--ask",
                                 "--ask-every",
                                 "--expect",
                                 "--ask-tail",
                                 "--tail-after",
                                 "--stall",
                                 "--garbage",
                                 "--flood",
                                 "--hangup-after",
                                 "SIGUSR1",
                                 "--unplug-after",
                                 "--replug-after",
                                 "--replug-as",
                                 "--link",
                                 "SIGUSR2",
                                 "--replay",
                                 "--replay-port",
                                 "--loop",
                                 "ks --log",
                                 "--log",
                                 "--help",
                                 "--version",
                                 "vorex  4800,E,8,1",
                                 "kelda  2400,N,7,2",
                                 "omri",
                                 "tarvento",
                                 "--format",
                                 "--weight",
                                 "--unit",
                                 "--motion-settles",
                                 "--net",
                                 "--tare",
                                 "--overload",
                                 "toledo     lb  streams unasked",
                                 "mt-sics    g   SI, S (once stable), SIR (repeats)",
                                 "sma",
                                 "and",
                                 "sartorius",
                                 "ohaus",
                                 "cas",
                                 "dini       kg  READ CR LF",
                                 "baud rate and the stop bits"})
            QVERIFY2(run.out.contains(word), word);
    }

    // Each row is a command line and a part of the message it must bring. The rows cover bad
    // values first, then options that contradict each other, then weights and marks that a
    // format's frames cannot hold.
    void refusesWhatItCannotPlay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("preset") << QStringList{"--preset", "Mettler"}
                                << QByteArray("no preset named Mettler");
        // Nine data bits are outside what a line can be set to, though the text has the right
        // shape.
        QTest::newRow("settings") << QStringList{"--settings", "4800,E,9,1"}
                                  << QByteArray("not line settings");
        // the console's name of its port's custom rate: no scale's rate
        QTest::newRow("custom rate")
            << QStringList{"--settings", "Custom,N,8,1"} << QByteArray("not line settings");
        // Number parsers commonly accept a leading plus sign, so the rate needs a check of its own
        // to refuse this one.
        QTest::newRow("signed rate")
            << QStringList{"--settings", "+4800,N,8,1"} << QByteArray("not line settings");
        // A # begins an escape of three decimal digits, as in #013 for CR; "1x3" has the length
        // but is not a number.
        QTest::newRow("escape") << QStringList{"--query", "#1x3"}
                                << QByteArray("'1x3' is not a valid integer value");
        QTest::newRow("argument") << QStringList{"extra"} << QByteArray("unexpected argument");
        QTest::newRow("hang-up time")
            << QStringList{"--hangup-after", "soon"} << QByteArray("not a number of seconds: soon");
        QTest::newRow("stall") << QStringList{"--stall", "-5"}
                               << QByteArray("not a number of milliseconds: -5");
        // The pair is tried in both orders, because a check made while the options are being read
        // could catch one order and miss the other.
        QTest::newRow("two ways back")
            << QStringList{"--replug-after", "1", "--replug-as", "1"}
            << QByteArray("--replug-after and --replug-as both say how the scale comes back");
        QTest::newRow("two ways back, other order")
            << QStringList{"--replug-as", "1", "--replug-after", "1"}
            << QByteArray("--replug-after and --replug-as both say how the scale comes back");
        QTest::newRow("replug time")
            << QStringList{"--replug-as", "later"} << QByteArray("not a number of seconds: later");
        QTest::newRow("format")
            << QStringList{"--format", "mettler"}
            << QByteArray("no format named mettler: toledo, mt-sics, sma, and, sartorius, ohaus, "
                          "cas, dini");
        // A weight takes a point as its decimal separator, whatever the user's locale; a comma is
        // refused rather than cut to 12.
        QTest::newRow("weight") << QStringList{"--format", "and", "--weight", "12,5"}
                                << QByteArray("not a weight: 12,5");
        QTest::newRow("weight without format")
            << QStringList{"--weight", "5"}
            << QByteArray("--weight, --unit, --tare, --net, --overload and --motion-settles "
                          "describe a scale of --format NAME");
        QTest::newRow("format and preset")
            << QStringList{"--format", "and", "--preset", "vorex"}
            << QByteArray("--format plays a scale of its own: leave out --preset");
        // Seven digits against the six that a frame has room for. The weight is refused instead of
        // losing a digit.
        QTest::newRow("toledo digits")
            << QStringList{"--format", "toledo", "--weight", "1234567"}
            << QByteArray("toledo frames cannot show 1234567: at most 6 digits");
        QTest::newRow("toledo unit") << QStringList{"--format", "toledo", "--unit", "kgs"}
                                     << QByteArray("toledo frames name only the units lb kg g t "
                                                   "oz ton, not kgs");
        // Three characters against a field of one or two. Unlike toledo, which has a fixed list of
        // units, cas is limited by length and by printable characters.
        QTest::newRow("cas unit") << QStringList{"--format", "cas", "--unit", "lbs"}
                                  << QByteArray("cas frames hold a unit of 1 to 2 printable "
                                                "characters, not \"lbs\"");
        QTest::newRow("net without a mark")
            << QStringList{"--format", "mt-sics", "--net"}
            << QByteArray("mt-sics frames do not tell net from gross: leave out --net");
        QTest::newRow("overload without a mark")
            << QStringList{"--format", "ohaus", "--overload"}
            << QByteArray("ohaus frames have no mark of an overload: leave out --overload");
        QTest::newRow("tare without digits") << QStringList{"--format", "dini", "--tare", "1"}
                                             << QByteArray("dini frames carry no tare");
        // The tare must be expressible with the decimals of the weight: 1.5 has one, 0.25 needs
        // two.
        QTest::newRow("tare finer than the weight")
            << QStringList{"--format", "toledo", "--weight", "1.5", "--tare", "0.25"}
            << QByteArray("a tare of 0.25 does not fit the digits of the weight 1.5");
    }
    // Exit code 2 is what these tests expect of every refusal. The message is matched as a part of
    // standard error, so text around it may change without breaking the rows.
    void refusesWhatItCannotPlay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, message);
        const TRun run = Run(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), run.err);
        // A simulator that starts prints its device's path as its first line, so an empty standard
        // output shows that none was offered.
        QVERIFY(run.out.isEmpty());
    }

    void versionIsTheProjects()
    {
        const TRun run = Run({"--version"});
        QCOMPARE(run.exitCode, 0);
        // KS_VERSION is a string macro that the compiler joins with its neighbours. The whole
        // output is compared, so an additional line would fail the test.
        QCOMPARE(run.out, QByteArray("ks-scalesim " KS_VERSION "\n"));
        QVERIFY(run.err.isEmpty());
    }

    // A preset is named as the console names its profile, in any letter case; it answers
    // its query.
    void presetInAnyCase_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"vorex", "Vorex", "VOREX"})
            QTest::newRow(name) << QString(name);
    }
    // A fresh simulator is started for each spelling, so an answer cannot come from an earlier
    // row.
    void presetInAnyCase()
    {
        QFETCH(QString, name);
        TPtySimulator simulator({"--preset", name});
        QVERIFY(simulator.Started());
        TConsoleLine line(simulator.Path(), B4800);
        QVERIFY(line.Opened());
        QVERIFY(line.Send("XA/B?\r\n"));
        // The answer is 11 characters and carries no line end.
        QCOMPARE(line.Receive(11), QByteArray("A/B=00123SF"));
    }

    // The log's first column is the seconds since start; a fraction of a second counts.
    void hangsUpAfterFractionalSeconds_data()
    {
        QTest::addColumn<QString>("seconds");
        QTest::newRow("half") << "0.5";
        QTest::newRow("one and a half") << "1.5";
    }
    void hangsUpAfterFractionalSeconds()
    {
        QFETCH(QString, seconds);
        TPtySimulator simulator({"--hangup-after", seconds});
        QVERIFY(simulator.Started());
        // Waiting for the exit first means the log is complete when it is read, so a second
        // hang-up could not slip in after the count.
        QVERIFY(simulator.WaitForExit(10000));
        const QList<QByteArray> hangUps = simulator.LogLines("hangup");
        QCOMPARE(hangUps.size(), 1);
        const double at = hangUps.first().split(' ').first().toDouble();
        // The lower bound catches a fraction that was dropped: 1.5 read as 1 would hang up before
        // 1.5 s. The upper bound allows half a second for a slow machine, so "0.5" must fall from
        // 0.5 up to, but not including, 1.0.
        QVERIFY2(at >= seconds.toDouble() && at < seconds.toDouble() + 0.5, hangUps.first());
    }

    void refusesRecordsItCannotPlay_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<QByteArray>("message");
        const QByteArray open = "2024-05-06 12:00:00.000\t0\topen\tCOM1 4800,N,8,1\n";
        const QByteArray chunk = "2024-05-06 12:00:00.100\t100\trx\tA/B=00123SF\n";
        // A null array, not merely an empty one, tells the test to name a file it never writes.
        QTest::newRow("missing file") << QByteArray() << QStringList()
                                      << QByteArray("missing.log: No such file or directory");
        QTest::newRow("not a record")
            << QByteArray("A/B=00123SF\n") << QStringList()
            << QByteArray("record.log holds no session of ks --log: a session begins with the "
                          "line naming the columns (time, gap ms, event, data)");
        // Five MiB of 12-byte lines goes past the 4 MiB in which a session is looked for. These
        // lines do have breaks, so the limit must hold for ordinary text as well.
        QByteArray notes;
        while (notes.size() < 5 * 1024 * 1024)
            notes += "A/B=00123SF\n";
        QTest::newRow("5 MiB without a session")
            << notes << QStringList()
            << QByteArray("record.log holds no session of ks --log in "
                          "its first 4 MiB");
        // The header makes this a session and the line has its four columns, but "#1x3" is no
        // escape. The line is skipped and no chunk remains to play.
        QTest::newRow("only damaged lines")
            << Header + "2024-05-06 12:00:00.200\t100\trx\t#1x3\n"
            << QStringList() << QByteArray("record.log holds no received chunk");
        // Opening a port is an event but not data, so a session with only that has nothing to
        // send.
        QTest::newRow("nothing received")
            << Header + open << QStringList() << QByteArray("record.log holds no received chunk");
        QTest::newRow("with a preset")
            << Header + open + chunk << QStringList{"--preset", "vorex"}
            << QByteArray("--replay plays the record alone: leave out --preset");
        // The record must be playable in itself, so that the port is the only reason to refuse.
        // The message lists both ports, including COM2, on which nothing was received.
        QTest::newRow("port it never opens")
            << Header + open + chunk + "2024-05-06 12:00:00.300\t0\topen\tCOM2 4800,N,8,1\n"
            << QStringList{"--replay-port", "COM9"}
            << QByteArray("record.log never opens COM9: it opens COM1, COM2");
    }
    void refusesRecordsItCannotPlay()
    {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, more);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        // isNull() tells the row of the missing file from the rest; isEmpty() would also match a
        // record written with no content.
        const QString path =
            record.isNull() ? dir.filePath("missing.log") : Written(dir, "record.log", record);
        const TRun run = Run(QStringList{"--replay", path} + more);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("ks-scalesim: ") && run.err.contains(message), run.err);
        // it did not start: no device was offered
        QVERIFY(run.out.isEmpty());
    }

    // A device that never sends a line break holds no session: refused, not read forever.
    void refusesADeviceWithoutEnd()
    {
        // If the program read on without end, Run() would give up after 10 s and the expected
        // message would be missing.
        const TRun run = Run({"--replay", "/dev/zero"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("ks-scalesim: cannot replay /dev/zero holds no session of ks "
                                  "--log in its first 4 MiB"),
                 run.err);
        QVERIFY(run.out.isEmpty());
    }

    // A record appended to a file that held a note first: the note is named and skipped, and
    // the session plays.
    void appendedRecordPlays()
    {
        QTemporaryDir dir;
        const QString path = Written(dir, "record.log",
                                     "scales of the plant, 6 May\n" + Header +
                                         "2024-05-06 12:00:00.000\t0\topen\tCOM1 9600,N,8,1\n"
                                         "2024-05-06 12:00:00.100\t100\trx\tST,+1.00kg#013#010\n");
        TPtySimulator simulator({"--replay", path}, true);
        QVERIFY(simulator.Started());
        // Standard error arrives some time after the start, so the check is repeated until it
        // holds or the macro's own timeout passes.
        QTRY_VERIFY2(
            simulator.Errors().contains("ks-scalesim: " + path.toLocal8Bit() +
                                        " line 1: skipped: before the first session of the record"),
            simulator.Errors());
        QVERIFY(simulator.WaitForLog("replay 1 chunks, 0 queries of COM1"));
        TConsoleLine line(simulator.Path(), B9600);
        QVERIFY(line.Opened());
        // The escapes #013 and #010 of the record arrive as the single bytes CR and LF, which
        // makes 12 bytes with the 10 characters before them.
        QCOMPARE(line.Receive(12), QByteArray("ST,+1.00kg\r\n"));
    }

    // An option that only modifies a replay is refused without one, not silently ignored.
    void loopNeedsARecord()
    {
        const TRun run = Run({"--loop"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("--loop plays a record again: it needs --replay FILE"), run.err);
    }

    void replayPortNeedsARecord()
    {
        const TRun run = Run({"--replay-port", "COM1"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("--replay-port picks a port of a record: it needs --replay FILE"),
                 run.err);
    }

    // A record cut off inside a line, with the next session after it, plays both sessions;
    // the damaged line is named on standard error by its number.
    void damagedLineIsNamedAndSkipped_data()
    {
        // `damaged` is put between the two sessions as it stands, so each row decides with its own
        // ending whether the next header starts a new line. The row without a final newline has
        // the header glued to its cut-off text.
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QByteArray>("said");
        // the disk filled up; the next session starts on a line of its own
        QTest::newRow("cut off") << QByteArray("2024-05-06 12:00:00.4\n")
                                 << QByteArray("line 4: skipped: 4 tab-separated columns "
                                               "expected, found 1");
        // as a console wrote it before it began a line of its own
        QTest::newRow("next session on it")
            << QByteArray("2024-05-06 12:00:00.400\t100\trx\tST,+")
            << QByteArray("line 4: skipped: cut off, and the next session begins on it");
        QTest::newRow("bad escape") << QByteArray("2024-05-06 12:00:00.400\t100\trx\t#1x3\n")
                                    << QByteArray("line 4: skipped: '#1x3' is not an escape like "
                                                  "#013");
        // the console begins the next session on a line of its own after a line cut off
        QTest::newRow("cut off inside an escape")
            << QByteArray("2024-05-06 12:00:00.400\t100\trx\tA/B=001#01\n")
            << QByteArray("line 4: skipped: cut off inside the escape '#01' at the end");
    }
    void damagedLineIsNamedAndSkipped()
    {
        QFETCH(QByteArray, damaged);
        QFETCH(QByteArray, said);
        QTemporaryDir dir;
        const QByteArray open = "2024-05-06 12:00:00.000\t0\topen\tCOM1 9600,N,8,1\n";
        // The damaged line is number 4 in each row: header, open and a good chunk come before it.
        // The header and open that follow begin the second session.
        const QString path = Written(
            dir, "record.log",
            Header + open + "2024-05-06 12:00:00.300\t300\trx\tST,+1.00kg#013#010\n" + damaged +
                Header + open + "2024-05-06 12:00:00.200\t200\trx\tST,+2.00kg#013#010\n");
        TPtySimulator simulator({"--replay", path}, true);
        QVERIFY(simulator.Started());
        QTRY_VERIFY2(simulator.Errors().contains("ks-scalesim: " + path.toLocal8Bit() + " " + said),
                     simulator.Errors());
        // One chunk from each session; the damaged line is not counted.
        QVERIFY(simulator.WaitForLog("replay 2 chunks, 0 queries of COM1"));
        TConsoleLine line(simulator.Path(), B9600);
        QVERIFY(line.Opened());
        // Two lines of 12 bytes, in order and with nothing of the damaged line between them.
        QCOMPARE(line.Receive(24), QByteArray("ST,+1.00kg\r\nST,+2.00kg\r\n"));
        QVERIFY(simulator.WaitForLog("replay over"));
    }

    // The console's «Custom» rate is recorded as such and played at the rate its port sets.
    void customRatePlaysAt9600()
    {
        QTemporaryDir dir;
        const QString path =
            Written(dir, "record.log",
                    Header + "2024-05-06 12:00:00.000\t0\topen\tCOM1 Custom,N,8,1\n"
                             "2024-05-06 12:00:00.100\t100\trx\tA/B=00123SF\n");
        TPtySimulator simulator({"--replay", path});
        QVERIFY(simulator.Started());
        // Only the rate is replaced: N,8,1 is taken from the record.
        QVERIFY(simulator.WaitForLog("start scale 9600,N,8,1"));
        TConsoleLine line(simulator.Path(), B9600);
        QVERIFY(line.Opened());
        QCOMPARE(line.Receive(11), QByteArray("A/B=00123SF"));
    }

    // The clocks changed between two chunks recorded a second apart: a second apart they come,
    // not at once and not an hour apart.
    void summerTimeWaitsTheRealTime_data()
    {
        // The zone events give the offset from UTC, which turns the jump of the wall clock back
        // into real time. From 02:59:59.500 at +02:00 to 02:00:00.500 at +01:00 is 00:59:59.500 to
        // 01:00:00.500 UTC, one second, though the gap column says -3599000 ms. In spring the
        // column says 3601000 ms, and taking off the hour of 3600000 leaves 1000 again.
        QTest::addColumn<QByteArray>("events");
        QTest::newRow("summer time ends")
            << QByteArray("2024-10-27 02:59:59.000\t0\tzone\t+02:00\n"
                          "2024-10-27 02:59:59.000\t0\topen\tCOM1 4800,N,8,1\n"
                          "2024-10-27 02:59:59.500\t500\trx\ta\n"
                          "2024-10-27 02:00:00.500\t-3599000\tzone\t+01:00\n"
                          "2024-10-27 02:00:00.500\t-3599000\trx\tb\n");
        QTest::newRow("summer time begins")
            << QByteArray("2024-03-31 01:59:59.000\t0\tzone\t+01:00\n"
                          "2024-03-31 01:59:59.000\t0\topen\tCOM1 4800,N,8,1\n"
                          "2024-03-31 01:59:59.500\t500\trx\ta\n"
                          "2024-03-31 03:00:00.500\t3601000\tzone\t+02:00\n"
                          "2024-03-31 03:00:00.500\t3601000\trx\tb\n");
    }
    void summerTimeWaitsTheRealTime()
    {
        QFETCH(QByteArray, events);
        QTemporaryDir dir;
        TPtySimulator simulator({"--replay", Written(dir, "record.log", Header + events)});
        QVERIFY(simulator.Started());
        TConsoleLine line(simulator.Path());
        QVERIFY(line.Opened());
        QCOMPARE(line.Receive(2), QByteArray("ab"));
        // timed from the open, the record's beginning: 0.5 s and 1.5 s after it
        const double begins = LoggedAt(simulator, "replay begins");
        // The log shows a played chunk as its size and its bytes in hexadecimal: 61 is "a" and 62
        // is "b".
        const double second = LoggedAt(simulator, "replay 1: 62") - begins;
        // One millisecond less than the half second, to allow for rounding in the logged times.
        QVERIFY(LoggedAt(simulator, "replay 1: 61") - begins >= 0.499);
        QVERIFY2(second >= 1.499 && second < 2.5, qPrintable(simulator.Log().join('\n')));
    }

    // A session on two ports: one port's chunks play, and a query of the other is not awaited.
    void severalPortsPlayOne_data()
    {
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<QByteArray>("played");
        QTest::newRow("first opened") << QStringList() << QByteArray("one two ");
        QTest::newRow("named") << QStringList{"--replay-port", "/dev/ttyUSB1"}
                               << QByteArray("other ");
    }
    void severalPortsPlayOne()
    {
        QFETCH(QStringList, more);
        QFETCH(QByteArray, played);
        QTemporaryDir dir;
        // Event lines do not name a port: a chunk or query belongs to the port opened last before
        // it. So "one " and "two " are of ttyUSB0, while "other ", the query Q and "answer " are
        // of ttyUSB1. The escape #032 is a space.
        const QString path =
            Written(dir, "record.log",
                    Header + "2024-05-06 12:00:00.000\t0\topen\t/dev/ttyUSB0 4800,N,8,1\n"
                             "2024-05-06 12:00:00.100\t100\trx\tone#032\n"
                             "2024-05-06 12:00:00.200\t100\topen\t/dev/ttyUSB1 4800,N,8,1\n"
                             "2024-05-06 12:00:00.300\t200\trx\tother#032\n"
                             "2024-05-06 12:00:00.400\t300\ttx\tQ\n"
                             "2024-05-06 12:00:00.500\t200\trx\tanswer#032\n"
                             "2024-05-06 12:00:01.000\t700\topen\t/dev/ttyUSB0 4800,N,8,1\n"
                             "2024-05-06 12:00:01.100\t800\trx\ttwo#032\n");
        TPtySimulator simulator(QStringList{"--replay", path} + more);
        QVERIFY(simulator.Started());
        TConsoleLine line(simulator.Path());
        QVERIFY(line.Opened());
        QCOMPARE(line.Receive(played.size()), played);
        // The length tells the rows apart: "one two " has 8 characters and its replay runs to the
        // end. "other " has 6, and its replay stops at Q, which this test never sends, so "answer
        // " must not come.
        QVERIFY(simulator.WaitForLog(played.size() > 6 ? "replay over" : "replay waits for query"));
        // Gives bytes that should not come the time to arrive before everything received is
        // compared once more.
        QTest::qWait(200);
        line.Drain();
        QCOMPARE(line.Received(), played);
    }

    // Looping a record that takes no time: the laps pause, the simulator's CPU stays low.
    void loopInNoTimeStaysCool()
    {
        QTemporaryDir dir;
        // The open and the chunk carry the same time, so a lap lasts 0 ms and only a pause between
        // laps can keep the loop from spinning.
        const QString path = Written(dir, "record.log",
                                     Header + "2024-05-06 12:00:00.000\t0\topen\tCOM1 4800,N,8,1\n"
                                              "2024-05-06 12:00:00.000\t0\trx\tx\n");
        TPtySimulator simulator({"--replay", path, "--loop"});
        QVERIFY(simulator.Started());
        TConsoleLine line(simulator.Path());
        QVERIFY(line.Opened());
        // The first lap is awaited before the measurement, which leaves the cost of starting up
        // out of it.
        QVERIFY(line.Receive(1).size() >= 1);
        const double before = ProcessStats::CpuSeconds(simulator.ProcessId());
        QElapsedTimer clock;
        clock.start();
        // Draining while the time passes keeps the terminal's buffer from filling, which would
        // slow the laps down and spoil the measurement.
        while (clock.elapsed() < 2000) {
            QTest::qWait(20);
            line.Drain();
        }
        const double cpu = ProcessStats::CpuSeconds(simulator.ProcessId()) - before;
        const double seconds = double(clock.elapsed()) / 1000;
        // Each lap sends the single byte "x", so the bytes received count the laps.
        const qsizetype laps = line.Received().size();
        // at most a lap per pause, and laps all the same
        QVERIFY2(laps > 10 && laps <= (seconds + 1) * 100, qPrintable(QString::number(laps)));
        // A tenth of one processor at most: about 0.2 s of CPU over the 2 s.
        QVERIFY2(cpu < 0.1 * seconds,
                 qPrintable(QString("%1 s of CPU in %2 s").arg(cpu).arg(seconds)));
    }

    void replayBeginsWhenTheConsoleOpensTheLine()
    {
        QTemporaryDir dir;
        const QString path =
            Written(dir, "record.log",
                    Header + "2024-05-06 12:00:00.000\t0\topen\tCOM1 9600,N,8,2\n"
                             "2024-05-06 12:00:00.300\t300\trx\tST,+1.00kg#013#010\n"
                             "2024-05-06 12:00:00.800\t500\trx\tST,+2.00kg#013#010\n");
        TPtySimulator simulator({"--replay", path});
        QVERIFY(simulator.Started());
        QVERIFY(simulator.WaitForLog("start scale 9600,N,8,2"));
        QVERIFY(simulator.WaitForLog("replay 2 chunks, 0 queries"));
        // With no console on the line, a replay that started by itself would have its first chunk
        // due at 300 ms. "replay 1" would match the log line of a 12-byte chunk, which begins
        // "replay 12:".
        QTest::qWait(300);
        QVERIFY(simulator.LogLines("replay 1").isEmpty());

        const int line = ::open(simulator.Path().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(line >= 0);
        // Raw mode matters for the comparison below: a terminal's usual settings turn CR into LF
        // on input.
        termios raw{};
        ::tcgetattr(line, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(line, TCSANOW, &raw);
        QByteArray received;
        // Polls until both chunks of 12 bytes are there, or for 5 s. A read that finds nothing
        // gives -1 and is simply tried again at the next round.
        QVERIFY(QTest::qWaitFor(
            [&] {
                char buffer[256];
                const ssize_t got = ::read(line, buffer, sizeof buffer);
                if (got > 0)
                    received.append(buffer, got);
                return received.size() >= 24;
            },
            5000));
        ::close(line);
        QCOMPARE(received, QByteArray("ST,+1.00kg\r\nST,+2.00kg\r\n"));
        QVERIFY(simulator.WaitForLog("replay over"));
        // the record's time begins at the open: its gaps from there
        const auto time = [&](const QByteArray &fragment) {
            const QList<QByteArray> lines = simulator.LogLines(fragment);
            return lines.isEmpty() ? -1.0 : lines.first().split(' ').first().toDouble();
        };
        const double begins = time("replay begins");
        QVERIFY(begins > 0);
        // Both times are parsed from logged text, so equality of the doubles is exact here: the
        // two lines must show the same time.
        QVERIFY(time("console opened the line") == begins);
        // The bytes spell "ST,+1", the beginning of the first chunk. It is due 300 ms after the
        // open and the second, "ST,+2", 500 ms later, at 800; each bound is 1 ms lower for
        // rounding.
        QVERIFY2(time("replay 12: 53 54 2C 2B 31") - begins >= 0.299,
                 qPrintable(simulator.Log().join('\n')));
        QVERIFY(time("replay 12: 53 54 2C 2B 32") - begins >= 0.799);
    }

    // Plugged back at another number, by the plan or by SIGUSR2: the link follows the scale
    // there, and the old number is left to whoever comes next.
    void replugsAtAnotherNumber_data()
    {
        // In the timed row the scale leaves after 1.5 s and is back 2 s later. In the other row
        // the 3600 s cannot pass during the test, so the return must come from the second toggle.
        QTest::addColumn<QStringList>("plan");
        QTest::addColumn<bool>("signalled");
        QTest::newRow("timed") << QStringList{"--unplug-after", "1.5", "--replug-as", "2"} << false;
        QTest::newRow("SIGUSR2") << QStringList{"--replug-as", "3600"} << true;
    }
    void replugsAtAnotherNumber()
    {
        QFETCH(QStringList, plan);
        QFETCH(bool, signalled);
        QTemporaryDir dir;
        const QByteArray link = dir.filePath("usb-vorex").toLocal8Bit();
        TPtySimulator simulator(plan + QStringList{"--preset", "vorex", "--link", link});
        // Without the privilege the simulator may already exit at the start, with status 3. That
        // is a limit of the machine and not a failure, so the test is skipped; any other early end
        // still fails below.
        if (!simulator.Started() && simulator.WaitForExit() && simulator.ExitStatus() == 3)
            QSKIP("no CAP_SYS_ADMIN: ks-scalesim cannot hang a terminal up here");
        QVERIFY(simulator.Started());
        // Kept now as the old number, to be compared with the one after the return.
        const int before = PtyNumber(simulator.Path());
        QVERIFY2(before >= 0, simulator.Path());
        QCOMPARE(QFile::symLinkTarget(link), simulator.Path());
        // Also shows that HoldsPty() finds a terminal that is held, without which the negative
        // check further down would prove nothing.
        QVERIFY(HoldsPty(simulator.ProcessId(), before));

        if (signalled)
            simulator.TogglePlug();
        // "unplug" also matches a line saying "unplug failed", so the next check has to tell the
        // two apart.
        QVERIFY(simulator.WaitForLog("unplug"));
        if (!simulator.LogLines("unplug failed").isEmpty())
            QSKIP("no CAP_SYS_ADMIN: ks-scalesim cannot hang a terminal up here");
        QVERIFY2(simulator.LogLines("replugged").isEmpty(), qPrintable(simulator.Log().join('\n')));
        // isSymLink() looks at the link itself, so a link left behind with no device at its end
        // would be noticed as well.
        QVERIFY(!QFileInfo(link).isSymLink());

        if (signalled)
            simulator.TogglePlug();
        QVERIFY(simulator.WaitForLog("replugged"));
        const QList<QByteArray> replugged = simulator.LogLines("replugged");
        QCOMPARE(replugged.size(), 1);
        // The log line of the return ends with the new path, which is taken as its last word.
        const QByteArray path = replugged.first().split(' ').last();
        const int after = PtyNumber(path);
        QVERIFY2(after >= 0 && after != before, replugged.first());
        QCOMPARE(QFile::symLinkTarget(link), QString(path));
        QVERIFY(HoldsPty(simulator.ProcessId(), after));
        // The old terminal must be closed and not just unused: while a process holds it, the
        // kernel cannot give its number to anyone else.
        QVERIFY(!HoldsPty(simulator.ProcessId(), before));

        // Opened through the link, as a console set to that name would do. The answer shows that
        // the same preset goes on at the new number.
        TConsoleLine line(link);
        QVERIFY(line.Opened());
        QVERIFY(line.Send("XA/B?\r\n"));
        QCOMPARE(line.Receive(11), QByteArray("A/B=00123SF"));
    }

    // An MT-SICS balance answers SI with its weight as its manual shows it (right-aligned in
    // 10 characters), and other formats' requests with ES.
    void mtSicsAnswersThroughItsLine()
    {
        TPtySimulator simulator({"--format", "mt-sics", "--weight", "100.00", "--unit", "g"});
        QVERIFY(simulator.Started());
        QVERIFY(simulator.WaitForLog("plays mt-sics 100.00 g"));
        TConsoleLine line(simulator.Path(), B4800);
        QVERIFY(line.Opened());
        QVERIFY(line.Send("Q\r\n"));
        QCOMPARE(line.Receive(4), QByteArray("ES\r\n"));
        QVERIFY(line.Send("SI\r\n"));
        // Receive() keeps the earlier answer, so 22 is the 4 bytes of ES plus 18. Those are "S S",
        // a space, the weight padded from 6 to 10 characters, a space, "g", CR and LF.
        QCOMPARE(line.Receive(22), QByteArray("ES\r\nS S     100.00 g\r\n"));
    }

    // A Toledo scale streams unasked, at line settings of its own.
    void toledoStreams()
    {
        TPtySimulator simulator(
            {"--format", "toledo", "--stream", "100", "--settings", "9600,E,7,1"});
        QVERIFY(simulator.Started());
        TConsoleLine line(simulator.Path(), B9600);
        QVERIFY(line.Opened());
        // The literal is split because a hexadecimal escape takes in as many hex digits as follow:
        // joined, "\x20" would swallow the zeros. The frame is 18 bytes: STX, three status bytes,
        // twice six digits, CR and a checksum. The bytes before the checksum add up to 0x2BB, and
        // 0x45 brings that to 0x300, whose low seven bits are zero.
        const QByteArray frame("\x02\x2C\x20\x20"
                               "000000000000\r\x45");
        // Three frames' worth is 54 bytes. Even if reading began just after an STX, the next one
        // is at most 17 bytes in, which leaves 37, enough for two whole frames of 18.
        const QByteArray received = line.Receive(3 * frame.size());
        QVERIFY2(received.size() >= 3 * frame.size(), received.toHex(' '));
        // the line is read from some moment on: whole frames from the first STX
        const QByteArray frames = received.mid(received.indexOf('\x02'), 2 * frame.size());
        QCOMPARE(frames, frame + frame);
    }

    void firstLineIsTheDeviceAndTheLogFollows()
    {
        TPtySimulator simulator({"--preset", "kelda"});
        QVERIFY(simulator.Started());
        struct stat info {};
        // The printed path must exist and be a character device, so a console can open it as it
        // would a serial port.
        QVERIFY(::stat(simulator.Path().constData(), &info) == 0);
        QVERIFY(S_ISCHR(info.st_mode));
        QVERIFY(simulator.WaitForLog("start scale 2400,N,7,2"));
        simulator.HangUp();
        QVERIFY(simulator.WaitForExit());
        QVERIFY(simulator.WaitForLog("hangup"));
        // The log is read after the exit, so the count is final: asked to hang up, the simulator
        // logs it once.
        QCOMPARE(simulator.LogLines("hangup").size(), 1);
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop for the waits and needs
// no display.
QTEST_GUILESS_MAIN(TestScaleSimProgram)
#include "tst_scalesimprogram.moc"
