// The console's session without any window (a QCoreApplication only): the packet rule, the
// answer rule, the scan's step and check, and a send without a port, on the virtual line.

#include "platform/CodePage1250.h"
#include "session/ConsoleSession.h"
#include "session/LineKeeper.h"
#include "session/PortMessages.h"
#include "session/SessionRecord.h"
#include "support/ManualClock.h"
#include "support/RecordMedium.h"
#include "support/VirtualComPort.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A session on an open virtual COM1, its clock driven by hand.
struct TLine {
    explicit TLine(std::unique_ptr<TRecordWriter> record = {})
    {
        device = registry.Add("COM1");
        auto port = std::make_unique<TVirtualComPort>(registry);
        auto manual = std::make_unique<TManualClock>();
        clock = manual.get();
        session = std::make_unique<TConsoleSession>(std::move(port), std::move(manual),
                                                    std::move(record));
        session->Port().Open();
        session->StartRxClock();
    }

    // Bytes `afterMs` after the previous chunk, as one chunk taken in.
    TConsoleSession::TChunk Receive(const QByteArray &bytes, qint64 afterMs)
    {
        clock->Advance(afterMs);
        device->InjectUnannounced(bytes);
        return session->TakeChunk(int(bytes.size()));
    }

    TVirtualPortRegistry registry;
    TVirtualDevice *device = nullptr;
    TManualClock *clock = nullptr;
    std::unique_ptr<TConsoleSession> session;
};

} // namespace

class TestConsoleSession : public QObject {
    Q_OBJECT
private slots:
    void packetsByIdleTime_data();
    void packetsByIdleTime();
    void packetPastTheCapIsCountedNotKept();
    void answerRuleWantsTheWholePacket();
    void scanStepSetsTheCombinationAndStartsAPacket();
    void scanCheckTakesTheFragmentAsWritten();
    void sendWithoutAPortSaysSo();
    void sendIsRecorded();
    void serverDecidesOnARawPort_data();
    void serverDecidesOnARawPort();
};

// Chunks and their gaps; `starts` tells which begin a packet, `packet` what the last one holds.
void TestConsoleSession::packetsByIdleTime_data()
{
    QTest::addColumn<TMode>("mode");
    QTest::addColumn<QList<int>>("gaps");
    QTest::addColumn<QList<bool>>("starts");
    QTest::addColumn<QByteArray>("packet");
    QTest::newRow("one answer in two chunks")
        << mdIdle << QList<int>{2000, 20} << QList<bool>{true, false} << QByteArray("ab");
    QTest::newRow("two answers apart")
        << mdIdle << QList<int>{2000, 150} << QList<bool>{true, true} << QByteArray("b");
    QTest::newRow("exactly the gap continues")
        << mdIdle << QList<int>{2000, 100} << QList<bool>{true, false} << QByteArray("ab");
    QTest::newRow("scan never splits")
        << mdScan << QList<int>{2000, 1000} << QList<bool>{false, false} << QByteArray("ab");
    QTest::newRow("answer mode splits")
        << mdAnswer << QList<int>{500, 101} << QList<bool>{true, true} << QByteArray("b");
}

void TestConsoleSession::packetsByIdleTime()
{
    QFETCH(TMode, mode);
    QFETCH(QList<int>, gaps);
    QFETCH(QList<bool>, starts);
    QFETCH(QByteArray, packet);
    TLine line;
    line.session->SetMode(mode);
    for (int i = 0; i < gaps.size(); ++i) {
        const TConsoleSession::TChunk chunk = line.Receive(QByteArray(1, char('a' + i)), gaps[i]);
        QCOMPARE(chunk.gap, gaps[i]);
        QCOMPARE(chunk.newPacket, starts[i]);
    }
    QCOMPARE(line.session->Packet(), packet);
    QCOMPARE(line.session->PacketLength(), packet.size());
}

void TestConsoleSession::packetPastTheCapIsCountedNotKept()
{
    TLine line;
    const int cap = TConsoleSession::PacketCap;
    line.Receive(QByteArray(cap - 1, 'x'), 500);
    const TConsoleSession::TChunk chunk = line.Receive("yz", 5);
    QCOMPARE(chunk.packetBefore, cap - 1);
    QCOMPARE(line.session->PacketLength(), cap + 1);
    QCOMPARE(line.session->Packet(), QByteArray(cap - 1, 'x') + 'y');
    QVERIFY(!line.session->PacketIsQuery(line.session->Packet()));
}

void TestConsoleSession::answerRuleWantsTheWholePacket()
{
    TLine line;
    line.Receive("XA/B?", 500);
    QVERIFY(!line.session->PacketIsQuery("XA/B?\r\n"));
    line.Receive("\r\n", 10);
    QVERIFY(line.session->PacketIsQuery("XA/B?\r\n"));
    line.Receive("X", 10);
    QVERIFY(!line.session->PacketIsQuery("XA/B?\r\n"));
}

// The combination's place in each value list; the seventh baud word names no rate.
void TestConsoleSession::scanStepSetsTheCombinationAndStartsAPacket()
{
    TLine line;
    line.session->SetMode(mdScan);
    line.Receive("left over", 500);
    line.session->ScanStep(3, 3, 2, 2);
    QCOMPARE(line.device->Line(), (TLineSettings{br1200, prNone, dbEight, sbTwoStopBits}));
    QCOMPARE(line.session->Packet(), QByteArray());
    QCOMPARE(line.session->PacketLength(), 0);
    line.session->ScanStep(7, 1, 1, 1);
    QCOMPARE(line.device->Line(), (TLineSettings{br9600, prOdd, dbSeven, sbOneStopBit}));
}

void TestConsoleSession::scanCheckTakesTheFragmentAsWritten()
{
    TLine line;
    line.session->SetMode(mdScan);
    line.Receive("A/B", 500);
    QVERIFY(!line.session->ScanCheck("/B="));
    line.Receive("=00123\r", 300);
    QVERIFY(line.session->ScanCheck("/B="));
    QVERIFY(!line.session->ScanCheck("#013"));
    QVERIFY(line.session->ScanCheck("\r"));
    QVERIFY(!line.session->ScanCheck(QByteArray()));
}

void TestConsoleSession::sendWithoutAPortSaysSo()
{
    TLine line;
    line.session->Port().Close();
    try {
        line.session->Send("Q");
        QFAIL("sent without a port");
    } catch (const ESerialError &error) {
        QCOMPARE(QByteArray(error.what()), NotOpenText("COM1"));
        QCOMPARE(FromCp1250(error.what()), QStringLiteral("A soros port (COM1) nincs nyitva."));
    }
    QCOMPARE(line.device->Written(), QByteArray());
}

void TestConsoleSession::sendIsRecorded()
{
    TRecordMedium medium;
    {
        TLine line(medium.Writer());
        line.session->RecordLine();
        QCOMPARE(line.session->Send("XA/B?\r\n"), 7);
        QCOMPARE(line.device->Written(), QByteArray("XA/B?\r\n"));
    }
    const QByteArray written = medium.Written();
    QVERIFY2(written.contains("\topen\tCOM1 4800,N,8,1\n"), written.constData());
    QVERIFY2(written.contains("\ttx\tXA/B?#013#010\n"), written.constData());
    QVERIFY(written.endsWith("\tend\t\n"));
}

// A socket:// port carries bytes alone: a change of the settings says once that the device
// server's own configuration decides them; a port that takes settings says nothing.
void TestConsoleSession::serverDecidesOnARawPort_data()
{
    QTest::addColumn<QByteArray>("port");
    QTest::addColumn<int>("told");
    QTest::newRow("raw") << QByteArray("socket://10.0.0.5:4001") << 1;
    QTest::newRow("rfc 2217") << QByteArray("rfc2217://10.0.0.5:4001") << 0;
    QTest::newRow("device") << QByteArray("COM1") << 0;
}

void TestConsoleSession::serverDecidesOnARawPort()
{
    QFETCH(QByteArray, port);
    QFETCH(int, told);
    TLine line;
    line.registry.Add(port);
    QVERIFY(line.session->Line().OpenOnly(port));
    QSignalSpy messages(&line.session->Line(), &TLineKeeper::Message);
    line.session->Line().SetLine({br4800, prNone, dbEight, sbOneStopBit}); // the settings in force
    QCOMPARE(messages.size(), 0);
    line.session->Line().SetLine({br9600, prEven, dbSeven, sbOneStopBit});
    line.session->Line().SetLine({br1200, prNone, dbEight, sbTwoStopBits});
    QCOMPARE(messages.size(), told);
    if (told)
        QCOMPARE(messages[0][0].toByteArray(), ServerDecidesText(port));
    // the settings are held all the same, as the buttons show them
    QCOMPARE(line.session->Port().BaudRate(), br1200);
}

QTEST_GUILESS_MAIN(TestConsoleSession)
#include "tst_ConsoleSession.moc"
