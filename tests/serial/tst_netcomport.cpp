// The device server's port object against a server of the test's own on the loopback: what
// ser2net on a pseudo-terminal cannot show (modem lines, a server that changes or ignores a
// setting, one that never speaks, one that sends garbage, one that drops the line).

#include "platform/Clock.h"
#include "platform/NetComPort.h"
#include "session/ConsoleSession.h"
#include "session/LineKeeper.h"
#include "session/PortMessages.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <functional>
#include <optional>

namespace {

using P = TRfc2217Protocol;

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes += char(value);
    return bytes;
}

QByteArray Sub(int command, const QByteArray &value)
{
    return Bytes({P::Iac, P::Sb, P::OptComPort, command}) + P::Data(value) + Bytes({P::Iac, P::Se});
}

// A device server on the loopback, as the test wants it to behave: it agrees to the com port
// option and answers each setting with `answer` (the value asked, unless the test changes it),
// or stays silent, or sends what the test gives it.
class TTestServer : public QObject {
public:
    // Raw: a socket:// server, bytes alone and silent.
    enum class TBehaviour { Agreeing, Silent, Raw };

    explicit TTestServer(TBehaviour behaviour = TBehaviour::Agreeing) : FBehaviour(behaviour)
    {
        FServer.listen(QHostAddress::LocalHost);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            ++connections;
            FClient = FServer.nextPendingConnection();
            if (dropAtOnce) {
                FClient->close();
                return;
            }
            connect(FClient, &QTcpSocket::readyRead, this, [this] { Take(FClient->readAll()); });
        });
    }

    QByteArray Name(const char *scheme = "rfc2217") const
    {
        return QByteArray(scheme) + "://127.0.0.1:" + QByteArray::number(FServer.serverPort());
    }
    void Send(const QByteArray &bytes) { FClient->write(bytes); }
    void Drop() { FClient->close(); }
    bool Connected() const { return FClient; }

    // What the client sent: its data bytes, its negotiation and its com port commands in order.
    QByteArray data;
    QList<QPair<int, int>> negotiation;
    QList<QPair<int, quint32>> commands;
    // Whether the settings are answered.
    bool answering = true;
    // Connections taken, and whether each is dropped as soon as it comes.
    int connections = 0;
    bool dropAtOnce = false;
    // Whether the line is dropped at the first com port command.
    bool dropOnSettings = false;
    // The answer to a setting, the value asked as a rule.
    std::function<quint32(int command, quint32 asked)> answer = [](int, quint32 asked) {
        return asked;
    };

private:
    void Take(const QByteArray &bytes)
    {
        if (FBehaviour == TBehaviour::Raw) {
            data += bytes;
            return;
        }
        FIn += bytes;
        qsizetype at = 0;
        while (at < FIn.size()) {
            if (quint8(FIn[at]) != P::Iac) {
                data += FIn[at++];
                continue;
            }
            if (at + 1 >= FIn.size())
                break;
            const quint8 verb = quint8(FIn[at + 1]);
            if (verb == P::Iac) {
                data += FIn[at];
                at += 2;
            } else if (verb == P::Sb) {
                const qsizetype end = FIn.indexOf(Bytes({P::Iac, P::Se}), at);
                if (end < 0)
                    break;
                Command(FIn.mid(at + 3, end - at - 3).replace(Bytes({P::Iac, P::Iac}), "\xff"));
                at = end + 2;
            } else {
                if (at + 2 >= FIn.size())
                    break;
                Negotiate(verb, quint8(FIn[at + 2]));
                at += 3;
            }
        }
        FIn.remove(0, at);
    }
    void Negotiate(quint8 verb, quint8 option)
    {
        negotiation.append({verb, option});
        if (FBehaviour == TBehaviour::Silent)
            return;
        if (verb == P::Will)
            Send(Bytes({P::Iac, P::Do, option}));
        else if (verb == P::Do)
            Send(Bytes({P::Iac, P::Will, option}));
    }
    void Command(const QByteArray &payload)
    {
        const int command = quint8(payload[0]);
        quint32 value = 0;
        for (const char c : payload.mid(1))
            value = (value << 8) | quint8(c);
        commands.append({command, value});
        if (dropOnSettings) {
            FClient->close();
            return;
        }
        const bool awaited =
            (command >= P::SetBaudRate && command <= P::SetStopSize) || command == P::PurgeData;
        if (FBehaviour == TBehaviour::Silent || !answering || !awaited)
            return;
        const quint32 answered = answer(command, value);
        QByteArray bytes;
        for (int shift = command == P::SetBaudRate ? 24 : 0; shift >= 0; shift -= 8)
            bytes += char((answered >> shift) & 0xFF);
        Send(Sub(command + P::ServerOffset, bytes));
    }

    TBehaviour FBehaviour;
    QTcpServer FServer;
    QPointer<QTcpSocket> FClient;
    QByteArray FIn;
};

// A loopback port where nothing listens.
quint16 ClosedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace

class TestNetComPort : public QObject {
    Q_OBJECT
private slots:
    void opensAtTheSettingsHeld();
    void bytesBothWaysWithIacDoubled();
    void lampsFollowTheModemState();
    void changedBaudRateIsTold();
    void changedSettingAtOpenRefusesTheOpen();
    void unansweredSettingTimesOut();
    void silentServerEndsInBoundedTime();
    void closedPortIsRefused();
    void badNameIsTold();
    void serverThatHangsUpDuringTheOpen();
    void hostileStreamIsSurvived();
    void droppedConnectionIsABreak();
    void rawPortCarriesBytesAlone();
    void keeperConnectsAgainByItself();
};

void TestNetComPort::opensAtTheSettingsHeld()
{
    TTestServer server;
    TNetComPort port;
    port.SetPort(server.Name());
    port.SetBaudRate(br1200);
    port.SetDataBits(dbSeven);
    port.SetParity(prEven);
    port.SetStopBits(sbTwoStopBits);
    port.Open();
    QVERIFY(port.Connected());
    QCOMPARE(port.InForce(), port.Settings());
    // the settings in the recommended order, each answered; DTR and RTS off without waiting;
    // the modem lines asked for; what the server held for no one dropped
    QTRY_COMPARE(server.commands.size(), 8);
    const QList<QPair<int, quint32>> expected{{1, 1200}, {2, 7},  {3, 3},     {4, 2},
                                              {5, 9},    {5, 12}, {11, 0xFF}, {12, 1}};
    QCOMPARE(server.commands, expected);
    // a setting changed on the open port goes out and is answered
    port.SetStopBits(sbOne5StopBits);
    QCOMPARE(server.commands.last(), (QPair<int, quint32>{4, 3}));
    QCOMPARE(port.InForce().stopBits, sbOne5StopBits);
}

void TestNetComPort::bytesBothWaysWithIacDoubled()
{
    TTestServer server;
    TNetComPort port;
    port.SetPort(server.Name());
    QSignalSpy rx(&port, &TComPort::RxChar);
    port.Open();
    const QByteArray sent = Bytes({'Q', 0xFF, 0, '\r', '\n'});
    QCOMPARE(port.Write(sent), int(sent.size()));
    QTRY_COMPARE(server.data, sent);
    server.Send(Bytes({'1', P::Iac, P::Iac, '\r', 0, '2'}));
    QByteArray got;
    QTRY_VERIFY((got += port.Read(100), got == Bytes({'1', 0xFF, '\r', 0, '2'})));
    QVERIFY(!rx.isEmpty());
}

void TestNetComPort::lampsFollowTheModemState()
{
    TTestServer server;
    TNetComPort port;
    port.SetPort(server.Name());
    port.Open();
    QSignalSpy cts(&port, &TComPort::CTSChange);
    QSignalSpy dsr(&port, &TComPort::DSRChange);
    QSignalSpy rlsd(&port, &TComPort::RLSDChange);
    server.Send(Sub(P::NotifyModemState + P::ServerOffset, Bytes({0xB0})));
    QTRY_COMPARE(rlsd.size(), 1);
    QCOMPARE(cts.size(), 1);
    QCOMPARE(dsr.size(), 1);
    QVERIFY(cts[0][0].toBool() && dsr[0][0].toBool() && rlsd[0][0].toBool());
    // CTS and carrier drop, DSR stays: only the two change
    server.Send(Sub(P::NotifyModemState + P::ServerOffset, Bytes({0x20 | 0x01 | 0x08})));
    QTRY_COMPARE(cts.size(), 2);
    QTRY_COMPARE(rlsd.size(), 2);
    QCOMPARE(dsr.size(), 1);
    QVERIFY(!cts[1][0].toBool() && !rlsd[1][0].toBool());
}

// The server's answer is the value in force: one that differs from the value asked is told,
// and the object holds what was asked, as for a device that refuses a value.
void TestNetComPort::changedBaudRateIsTold()
{
    TTestServer server;
    server.answer = [](int command, quint32 asked) {
        return command == P::SetBaudRate && asked == 19200 ? 9600 : asked;
    };
    TNetComPort port;
    port.SetPort(server.Name());
    port.Open();
    try {
        port.SetBaudRate(br19200);
        QFAIL("a changed baud rate went untold");
    } catch (const ESerialError &error) {
        QVERIFY2(QByteArray(error.what()).contains("baud rate to 9600 instead of 19200"),
                 error.what());
    }
    QCOMPARE(port.BaudRate(), br19200);
    QCOMPARE(port.InForce().baudRate, br9600);
    QVERIFY(port.Connected());
}

void TestNetComPort::changedSettingAtOpenRefusesTheOpen()
{
    TTestServer server;
    server.answer = [](int command, quint32 asked) {
        return command == P::SetParity ? quint32(1) : asked;
    };
    TNetComPort port;
    port.SetPort(server.Name());
    port.SetParity(prOdd);
    try {
        port.Open();
        QFAIL("the open went through");
    } catch (const ESerialError &error) {
        QCOMPARE(error.NetFailure(), TNetFailure::SettingsRefused);
        QVERIFY2(QByteArray(error.what()).contains("parity to None instead of Odd"), error.what());
    }
    QVERIFY(!port.Connected());
}

// A server that stops answering: the setting waits a bounded time, and says which it was.
void TestNetComPort::unansweredSettingTimesOut()
{
    TTestServer server;
    TNetComPort port;
    port.SetPort(server.Name());
    port.Open();
    server.answering = false;
    QElapsedTimer clock;
    clock.start();
    try {
        port.SetDataBits(dbSeven);
        QFAIL("an unanswered setting went through");
    } catch (const ESerialError &error) {
        QVERIFY2(QByteArray(error.what()).contains("did not answer the data bits (7) in time"),
                 error.what());
    }
    QVERIFY(clock.elapsed() >= TNetComPort::AnswerTimeoutMs - 100);
    QVERIFY(clock.elapsed() < TNetComPort::AnswerTimeoutMs + 5000);
    QCOMPARE(port.InForce().dataBits, dbEight);
    QVERIFY(port.Connected());
}

// A server that accepts and never speaks: the open ends within its bounds, told as a time-out.
void TestNetComPort::silentServerEndsInBoundedTime()
{
    TTestServer server(TTestServer::TBehaviour::Silent);
    TNetComPort port;
    port.SetPort(server.Name());
    QElapsedTimer clock;
    clock.start();
    try {
        port.Open();
        QFAIL("the open went through");
    } catch (const ESerialError &error) {
        QCOMPARE(error.NetFailure(), TNetFailure::TimedOut);
    }
    QVERIFY(clock.elapsed() >= TNetComPort::AnswerTimeoutMs - 100);
    QVERIFY(clock.elapsed() < TNetComPort::ConnectTimeoutMs + TNetComPort::AnswerTimeoutMs + 5000);
    QVERIFY(!port.Connected());
}

void TestNetComPort::closedPortIsRefused()
{
    TNetComPort port;
    port.SetPort("rfc2217://127.0.0.1:" + QByteArray::number(ClosedPort()));
    try {
        port.Open();
        QFAIL("the open went through");
    } catch (const ESerialError &error) {
        QCOMPARE(error.NetFailure(), TNetFailure::Refused);
        QVERIFY(QByteArray(error.what()).startsWith(port.Port()));
    }
}

void TestNetComPort::badNameIsTold()
{
    TNetComPort port;
    port.SetPort("rfc2217://127.0.0.1");
    try {
        port.Open();
        QFAIL("the open went through");
    } catch (const ESerialError &error) {
        QCOMPARE(error.NetFailure(), TNetFailure::BadName);
        QVERIFY(QByteArray(error.what()).contains("TCP port is missing"));
    }
}

// The server agrees to the option and hangs up at the first setting: the open fails as closed,
// and the port is not left half open.
void TestNetComPort::serverThatHangsUpDuringTheOpen()
{
    TTestServer server;
    server.dropOnSettings = true;
    TNetComPort port;
    port.SetPort(server.Name());
    try {
        port.Open();
        QFAIL("the open went through");
    } catch (const ESerialError &error) {
        QCOMPARE(error.NetFailure(), TNetFailure::Closed);
    }
    QVERIFY(!port.Connected());
}

// Unknown options, broken and endless subnegotiations, stray commands: refused or ignored, and
// the data after them still comes through.
void TestNetComPort::hostileStreamIsSurvived()
{
    TTestServer server;
    TNetComPort port;
    port.SetPort(server.Name());
    port.Open();
    QByteArray hostile = Bytes({P::Iac, P::Will, 1, P::Iac, P::Do, 24, P::Iac, P::Sb, 99});
    hostile += QByteArray(1 << 20, 'x');
    hostile +=
        Bytes({P::Iac, P::Se, P::Iac, 200, P::Iac, P::Sb, P::OptComPort, 101, 1, P::Iac, P::Se});
    server.Send(hostile);
    server.Send("after");
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT((got += port.Read(1 << 16), got == "after"), 10000);
    QVERIFY(port.Connected());
    // the unknown options were refused
    const QPair<int, int> dontEcho{P::Dont, 1};
    const QPair<int, int> wontTerminalType{P::Wont, 24};
    QTRY_VERIFY(server.negotiation.contains(dontEcho));
    QVERIFY(server.negotiation.contains(wontTerminalType));
}

// The server drops the line: the bytes before it are handed over, then the break, once.
void TestNetComPort::droppedConnectionIsABreak()
{
    TTestServer server;
    TNetComPort port;
    port.SetPort(server.Name());
    port.Open();
    QByteArray got;
    connect(&port, &TComPort::RxChar, &port, [&](int count) { got += port.Read(count); });
    QSignalSpy broke(&port, &TComPort::LineError);
    server.Send("last words");
    QTRY_COMPARE(got, QByteArray("last words"));
    server.Drop();
    QTRY_COMPARE(broke.size(), 1);
    QVERIFY(!port.Connected());
    QVERIFY2(broke[0][0].toByteArray().contains("closed the connection"),
             broke[0][0].toByteArray().constData());
    QTest::qWait(200);
    QCOMPARE(broke.size(), 1);
}

void TestNetComPort::rawPortCarriesBytesAlone()
{
    TTestServer server(TTestServer::TBehaviour::Raw);
    TNetComPort port;
    port.SetPort(server.Name("socket"));
    port.Open();
    QVERIFY(port.Raw());
    port.SetBaudRate(br1200);
    QCOMPARE(port.Write(Bytes({'a', 0xFF})), 2);
    QTRY_COMPARE(server.data, Bytes({'a', 0xFF}));
    QVERIFY(server.commands.isEmpty());
    server.Send(Bytes({P::Iac, P::Do, 1}));
    QByteArray got;
    QTRY_VERIFY((got += port.Read(100), got == Bytes({P::Iac, P::Do, 1})));
}

// The server drops the line: the keeper tells the break and connects again by itself, at once
// while the server takes it, with growing waits while it does not, never in a spin.
void TestNetComPort::keeperConnectsAgainByItself()
{
    TTestServer server;
    TConsoleSession session(std::make_unique<TNetComPort>(), std::make_unique<TSystemClock>(), {});
    TLineKeeper &keeper = session.Line();
    QVERIFY(keeper.OpenOnly(server.Name()));
    QSignalSpy broke(&keeper, &TLineKeeper::Broke);
    QSignalSpy notes(&keeper, &TLineKeeper::PaneNote);
    server.Drop();
    QTRY_COMPARE(broke.size(), 1);
    QCOMPARE(broke[0][0].toByteArray(), LineBrokenText(server.Name()));
    QTRY_VERIFY(session.Port().Connected());
    QCOMPARE(notes.last()[0].toByteArray(), ReopenedText(server.Name()));
    QCOMPARE(server.connections, 2);

    // a server that takes each connection and drops it at once: tried again less and less often
    server.dropAtOnce = true;
    server.Drop();
    QTRY_COMPARE(broke.size(), 2);
    const int before = server.connections;
    QTest::qWait(3200);
    const int tries = server.connections - before;
    QVERIFY2(tries >= 2 && tries <= 6, QByteArray::number(tries).constData());
    server.dropAtOnce = false;
    QTRY_VERIFY_WITH_TIMEOUT(session.Port().Connected(), TLineKeeper::ServerRetryMaxMs +
                                                             TNetComPort::ConnectTimeoutMs +
                                                             TNetComPort::AnswerTimeoutMs);
}

QTEST_GUILESS_MAIN(TestNetComPort)
#include "tst_netcomport.moc"
