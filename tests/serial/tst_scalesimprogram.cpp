// The ks-scalesim program's command line: its help, its first line, its refusals, and a
// record played back on its pseudo-terminal.

#include "support/PtySimulator.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct TRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

TRun Run(const QStringList &arguments)
{
    QProcess process;
    process.start(TPtySimulator::Program(), arguments);
    process.waitForFinished(10000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

const QByteArray Header = "time\tgap ms\tevent\tdata\n";

// A file of the test's own folder holding `content`; its path.
QString Written(const QTemporaryDir &dir, const char *name, const QByteArray &content)
{
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return file.fileName();
}

} // namespace

class TestScaleSimProgram : public QObject {
    Q_OBJECT

private slots:
    void helpListsEveryOption()
    {
        const TRun run = Run({"--help"});
        QCOMPARE(run.exitCode, 0);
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
                                 "--replay",
                                 "--replay-port",
                                 "--loop",
                                 "ks --log",
                                 "--log",
                                 "--help",
                                 "vorex  4800,E,8,1",
                                 "kelda  2400,N,7,2",
                                 "omri",
                                 "tarvento",
                                 "baud rate and the stop bits"})
            QVERIFY2(run.out.contains(word), word);
    }

    void refusesWhatItCannotPlay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("preset") << QStringList{"--preset", "Vorex"}
                                << QByteArray("no preset named Vorex");
        QTest::newRow("settings") << QStringList{"--settings", "4800,E,9,1"}
                                  << QByteArray("not line settings");
        QTest::newRow("escape") << QStringList{"--query", "#1x3"}
                                << QByteArray("'1x3' is not a valid integer value");
        QTest::newRow("argument") << QStringList{"extra"} << QByteArray("unexpected argument");
        QTest::newRow("hang-up time")
            << QStringList{"--hangup-after", "soon"} << QByteArray("not a number of seconds: soon");
        QTest::newRow("stall") << QStringList{"--stall", "-5"}
                               << QByteArray("not a number of milliseconds: -5");
    }
    void refusesWhatItCannotPlay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, message);
        const TRun run = Run(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), run.err);
        QVERIFY(run.out.isEmpty());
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
        QVERIFY(simulator.WaitForExit(10000));
        const QList<QByteArray> hangUps = simulator.LogLines("hangup");
        QCOMPARE(hangUps.size(), 1);
        const double at = hangUps.first().split(' ').first().toDouble();
        QVERIFY2(at >= seconds.toDouble() && at < seconds.toDouble() + 0.5, hangUps.first());
    }

    void refusesRecordsItCannotPlay_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<QByteArray>("message");
        const QByteArray open = "2024-05-06 12:00:00.000\t0\topen\tCOM1 4800,N,8,1\n";
        const QByteArray chunk = "2024-05-06 12:00:00.100\t100\trx\tA/B=00123SF\n";
        QTest::newRow("missing file") << QByteArray() << QStringList()
                                      << QByteArray("missing.log: No such file or directory");
        QTest::newRow("not a record")
            << QByteArray("A/B=00123SF\n") << QStringList()
            << QByteArray("record.log line 1: not a session record of ks --log");
        QTest::newRow("only damaged lines")
            << Header + "2024-05-06 12:00:00.200\t100\trx\t#1x3\n"
            << QStringList() << QByteArray("record.log holds no received chunk");
        QTest::newRow("nothing received")
            << Header + open << QStringList() << QByteArray("record.log holds no received chunk");
        QTest::newRow("with a preset")
            << Header + open + chunk << QStringList{"--preset", "vorex"}
            << QByteArray("--replay plays the record alone: leave out --preset");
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
        const QString path =
            record.isNull() ? dir.filePath("missing.log") : Written(dir, "record.log", record);
        const TRun run = Run(QStringList{"--replay", path} + more);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("ks-scalesim: ") && run.err.contains(message), run.err);
        // it did not start: no device was offered
        QVERIFY(run.out.isEmpty());
    }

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
        QTest::qWait(300);
        QVERIFY(simulator.LogLines("replay 1").isEmpty());

        const int line = ::open(simulator.Path().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(line >= 0);
        termios raw{};
        ::tcgetattr(line, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(line, TCSANOW, &raw);
        QByteArray received;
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
        QVERIFY(time("console opened the line") == begins);
        QVERIFY2(time("replay 12: 53 54 2C 2B 31") - begins >= 0.299,
                 qPrintable(simulator.Log().join('\n')));
        QVERIFY(time("replay 12: 53 54 2C 2B 32") - begins >= 0.799);
    }

    void firstLineIsTheDeviceAndTheLogFollows()
    {
        TPtySimulator simulator({"--preset", "kelda"});
        QVERIFY(simulator.Started());
        struct stat info {};
        QVERIFY(::stat(simulator.Path().constData(), &info) == 0);
        QVERIFY(S_ISCHR(info.st_mode));
        QVERIFY(simulator.WaitForLog("start scale 2400,N,7,2"));
        simulator.HangUp();
        QVERIFY(simulator.WaitForExit());
        QVERIFY(simulator.WaitForLog("hangup"));
        QCOMPARE(simulator.LogLines("hangup").size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestScaleSimProgram)
#include "tst_scalesimprogram.moc"
