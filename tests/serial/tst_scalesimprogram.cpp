// The ks-scalesim program's command line: its help, its first line and its refusals.

#include "support/PtySimulator.h"

#include <QProcess>
#include <QTest>
#include <sys/stat.h>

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
