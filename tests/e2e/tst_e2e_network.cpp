// Scales behind a serial device server: ser2net in front of the simulator's pseudo-terminal,
// and the shell's commands on rfc2217:// and socket:// names, as a technician reaches a scale
// on the shop floor from the office. ser2net runs in the foreground with a configuration of
// the test's own, on a free loopback port, and is stopped by the test.

#include "desktop/ShellCommand.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool SimulatorPlaysFormats()
{
    QProcess simulator;
    simulator.start(TPtySimulator::Program(), {"--help"});
    return simulator.waitForFinished(10000) &&
           simulator.readAllStandardOutput().contains("--format NAME");
}

// A loopback port that is free now.
quint16 FreePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Whether something listens on the loopback `port`, as the kernel's table says: asking by a
// connect would open the device behind ser2net.
bool Listening(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local =
        "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
            return true;
    }
    return false;
}

// ser2net serving `device` on a loopback port of its own: `accepter` "telnet(rfc2217),tcp" for
// RFC 2217, "tcp" for raw bytes; the device starts at `line` ("9600n81").
class TSer2Net {
public:
    TSer2Net(const QString &device, const QString &accepter, const QString &line = "9600n81")
        : FPort(FreePort())
    {
        QFile config(FDir.filePath("ser2net.yaml"));
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral("%YAML 1.1\n---\nconnection: &scale\n"
                                    "  accepter: %1,127.0.0.1,%2\n"
                                    "  connector: serialdev,%3,%4,local\n"
                                    "  options:\n    kickolduser: true\n")
                         .arg(accepter)
                         .arg(FPort)
                         .arg(device, line)
                         .toUtf8());
    }
    ~TSer2Net() { Stop(); }

    static bool Installed() { return !QStandardPaths::findExecutable("ser2net").isEmpty(); }

    // Starts it in the foreground and waits until it listens.
    bool Start()
    {
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(QStringLiteral("ser2net"),
                       {"-n", "-d", "-u", "-P", FDir.filePath("ser2net.pid"), "-c",
                        FDir.filePath("ser2net.yaml")});
        if (!FProcess.waitForStarted(10000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!Listening(FPort) && clock.elapsed() < 10000 &&
               FProcess.state() == QProcess::Running)
            QTest::qWait(20);
        return Listening(FPort);
    }
    void Stop()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
        FProcess.waitForFinished(10000);
    }
    QString Name(const char *scheme) const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(FPort);
    }

private:
    QTemporaryDir FDir;
    quint16 FPort;
    QProcess FProcess;
};

// A line of --weigh with the simulated CAS scale's 2.5 kg.
bool Weighs(const QByteArray &line)
{
    static const QRegularExpression reading(QStringLiteral("\\b2\\.50? kg\\b.*\\bcas\\b"));
    return reading.match(QString::fromUtf8(line)).hasMatch();
}

#define REQUIRE_SER2NET()                                                                          \
    if (!TSer2Net::Installed())                                                                    \
    QSKIP("ser2net is not installed (scripts/deps installs it)")

} // namespace

class TNetworkTest : public QObject {
    Q_OBJECT
private slots:
    void scanThroughRfc2217();
    void askThroughRfc2217();
    void weighThroughSocket();
    void scanRefusedOnSocket();
    void unreachableServerIsTold();
    void droppedServerIsTold();
};

// A scale that answers requests, at 4800 behind a server that starts the line at 9600: only
// settings that went through RFC 2217 bring its answer. A pseudo-terminal carries the baud rate
// and the stop bits, so the find is the first combination at 4800 with the scale's one stop
// bit.
void TNetworkTest::scanThroughRfc2217()
{
    REQUIRE_SER2NET();
    if (!SimulatorPlaysFormats())
        QSKIP("this ks-scalesim plays no scale formats (--format)");
    TLinkedScale scale({"--format", "mt-sics", "--weight", "12.34", "--settings", "4800,N,8,1"});
    QVERIFY(scale.Started());
    TSer2Net server(scale.Device(), "telnet(rfc2217),tcp");
    QVERIFY(server.Start());
    const TShellRun run =
        RunShell({"--scan", server.Name("rfc2217"), "--any", "--delay", "250"}, 120000);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray("4800,O,7,1 mt-sics\n"));
}

void TNetworkTest::askThroughRfc2217()
{
    REQUIRE_SER2NET();
    TLinkedScale scale({"--preset", "vorex"});
    QVERIFY(scale.Started());
    TSer2Net server(scale.Device(), "telnet(rfc2217),tcp", "1200n82");
    QVERIFY(server.Start());
    const TShellRun run = RunShell({"--ask", server.Name("rfc2217"), "--profile", "vorex"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray("A/B=00123SF\n"));
    QCOMPARE(run.err, QByteArray());
    // the profile's settings reached the line through the server
    QVERIFY(scale.Simulator().WaitForLog("line 4800,?,?,1 match"));
}

// Raw bytes: the server's own configuration sets the line, whatever the command asks.
void TNetworkTest::weighThroughSocket()
{
    REQUIRE_SER2NET();
    if (!SimulatorPlaysFormats())
        QSKIP("this ks-scalesim plays no scale formats (--format)");
    TLinkedScale scale({"--format", "cas", "--weight", "2.5", "--settings", "9600,N,8,1"});
    QVERIFY(scale.Started());
    TSer2Net server(scale.Device(), "tcp", "9600n81");
    QVERIFY(server.Start());
    const TShellRun run = RunShell({"--weigh", server.Name("socket"), "--count", "2"});
    QCOMPARE(run.status, 0);
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    for (const QByteArray &line : lines)
        QVERIFY2(Weighs(line), line.constData());
}

void TNetworkTest::scanRefusedOnSocket()
{
    const TShellRun run =
        RunShell({"--scan", "socket://127.0.0.1:" + QString::number(FreePort()), "--any"});
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("the scan cannot run on socket://127.0.0.1:") &&
                 run.err.contains("carries bytes alone"),
             run.err.constData());
}

void TNetworkTest::unreachableServerIsTold()
{
    const QString name = "rfc2217://127.0.0.1:" + QString::number(FreePort());
    const TShellRun run = RunShell({"--ask", name, "--query", "P#013#010"});
    QCOMPARE(run.status, 2);
    QCOMPARE(run.err, ("ks: the network port " + name +
                       " cannot be reached: the connection was "
                       "refused\n")
                          .toUtf8());
}

// The server goes away under a weighing: the command ends with the drop said plainly; the
// server back, the same name opens again.
void TNetworkTest::droppedServerIsTold()
{
    REQUIRE_SER2NET();
    if (!SimulatorPlaysFormats())
        QSKIP("this ks-scalesim plays no scale formats (--format)");
    TLinkedScale scale({"--format", "cas", "--weight", "2.5", "--settings", "4800,N,8,1"});
    QVERIFY(scale.Started());
    TSer2Net server(scale.Device(), "telnet(rfc2217),tcp");
    QVERIFY(server.Start());
    QProcess ks;
    StartShell(ks, {"--weigh", server.Name("rfc2217"), "--settings", "4800,N,8,1"});
    QTRY_VERIFY_WITH_TIMEOUT(ks.canReadLine(), 30000);
    server.Stop();
    QVERIFY(ks.waitForFinished(30000));
    QCOMPARE(ks.exitCode(), 2);
    const QByteArray err = ks.readAllStandardError();
    QVERIFY2(err.contains("ks: the connection to the network port " +
                          server.Name("rfc2217").toUtf8() + " was lost"),
             err.constData());
    QVERIFY(server.Start());
    const TShellRun again =
        RunShell({"--weigh", server.Name("rfc2217"), "--settings", "4800,N,8,1", "--count", "1"});
    QCOMPARE(again.status, 0);
    QVERIFY2(Weighs(again.out), again.out.constData());
}

QTEST_GUILESS_MAIN(TNetworkTest)
#include "tst_e2e_network.moc"
