// The serial port object's contract shown on the in-process virtual line: settings, refusals,
// exclusive open, event order, writes that stall or fail, hang-up, and a simulated scale.

#include "support/VirtualComPort.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>

// Drives TVirtualComPort objects against in-process devices held in a TVirtualPortRegistry, with
// no hardware. Each test builds its own registry first and its ports after it, so the ports are
// destroyed before the registry they refer to. A test changes the device side (bytes, modem lines,
// refusals, hang-ups) and then checks what the port reports, or calls the port and checks what
// reached the device. Port events arrive on a later turn of the event loop, so expected events are
// awaited with QTRY_ macros, while unwanted ones are ruled out by a fixed wait.
Q_DECLARE_METATYPE(TLineSettings)

namespace {

// Records the port's events in order as short words.
class TEventLog : public QObject {
public:
    // The log is the context object of the connections, so they end with it; tests declare it
    // after the port. It notes only the count of waiting bytes and never reads them, so a test can
    // still fetch them with Read afterwards.
    explicit TEventLog(TComPort &port)
    {
        connect(&port, &TComPort::RxChar, this,
                [this](int n) { Add("rx" + QByteArray::number(n)); });
        connect(&port, &TComPort::CTSChange, this, [this](bool on) { Add(on ? "cts1" : "cts0"); });
        connect(&port, &TComPort::DSRChange, this, [this](bool on) { Add(on ? "dsr1" : "dsr0"); });
        connect(&port, &TComPort::RLSDChange, this,
                [this](bool on) { Add(on ? "rlsd1" : "rlsd0"); });
        // The message text is dropped, so tests compare that and when an error came, not its
        // wording.
        connect(&port, &TComPort::LineError, this, [this](const QByteArray &) { Add("error"); });
    }
    QByteArrayList events;

private:
    void Add(const QByteArray &event) { events.append(event); }
};

TLineSettings Line(TBaudRate b, TParityBits p, TDataBits d, TStopBits s)
{
    return {b, p, d, s};
}

// The values go in one at a time, so on an open port the line passes through mixed combinations,
// and a setter that throws leaves the ones after it uncalled.
void SetAll(TComPort &port, const TLineSettings &line)
{
    port.SetBaudRate(line.baudRate);
    port.SetParity(line.parity);
    port.SetDataBits(line.dataBits);
    port.SetStopBits(line.stopBits);
}

} // namespace

class TestVirtualPort : public QObject {
    Q_OBJECT

private slots:
    void listSortsIgnoringCase()
    {
        TVirtualPortRegistry registry;
        // The names go in unsorted and in mixed case. Comparison is by character, not by number,
        // so COM10 comes before com2; a case-sensitive sort would put com2 last.
        for (const char *name : {"COM3", "COM1", "COM10", "com2"})
            registry.Add(name);
        TVirtualComPort port(registry);
        QCOMPARE(port.ListPorts(), (QByteArrayList{"COM1", "COM10", "com2", "COM3"}));
    }

    void defaultsReachTheLineOnOpen()
    {
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        TVirtualComPort port(registry);
        // No SetPort call is needed here: a new port already names COM1, and many tests below rely
        // on that.
        QCOMPARE(port.Port(), QByteArray("COM1"));
        port.Open();
        QVERIFY(port.Connected());
        QCOMPARE(device->Line(), Line(br4800, prNone, dbEight, sbOneStopBit));
        QVERIFY(!device->Dtr());
        QVERIFY(!device->Rts());
    }

    void everySettingReachesTheLine_data()
    {
        QTest::addColumn<TLineSettings>("line");
        // The loops cast plain integers back to the enums, so they rely on the enumerators being
        // consecutive. Each loop varies one setting and keeps the other three fixed, so a failing
        // row points at one setting.
        for (int b = brCustom; b <= br256000; ++b)
            QTest::addRow("baud %d", b) << Line(TBaudRate(b), prNone, dbEight, sbOneStopBit);
        for (int p = prNone; p <= prSpace; ++p)
            QTest::addRow("parity %d", p) << Line(br9600, TParityBits(p), dbEight, sbOneStopBit);
        for (int d = dbFive; d <= dbEight; ++d)
            QTest::addRow("data %d", d) << Line(br9600, prEven, TDataBits(d), sbTwoStopBits);
        for (int s = sbOneStopBit; s <= sbTwoStopBits; ++s)
            QTest::addRow("stop %d", s) << Line(br2400, prOdd, dbSeven, TStopBits(s));
    }
    void everySettingReachesTheLine()
    {
        QFETCH(TLineSettings, line);
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        TVirtualComPort open(registry);
        open.Open();
        SetAll(open, line);
        QCOMPARE(device->Line(), line);
        QCOMPARE(open.Settings(), line);
        open.Close();

        // on a closed port the values wait for the next open
        TVirtualComPort closed(registry);
        // These values differ from the row's in most cases, so the second SetAll has to replace
        // held values; only the last ones set may count at the open.
        SetAll(closed, Line(br110, prMark, dbFive, sbOne5StopBits));
        SetAll(closed, line);
        QCOMPARE(device->Line(), line); // still from the first port
        // This port is closed by now, so its values stay in the object. The device must end up
        // with the settings of the port that opens it, not with those last set on another one.
        SetAll(open, Line(br300, prSpace, dbSix, sbOne5StopBits));
        closed.Open();
        QCOMPARE(device->Line(), line);
    }

    void valueInForceChangesNothing()
    {
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        TVirtualComPort port(registry);
        port.Open();
        // Taken after the open, so whatever the open itself applied is left out. Setting the four
        // current values again must add 0, and the change from the default 4800 to 9600 must add
        // exactly 1.
        const int applied = device->SettingsApplied();
        SetAll(port, port.Settings());
        QCOMPARE(device->SettingsApplied(), applied);
        port.SetBaudRate(br9600);
        QCOMPARE(device->SettingsApplied(), applied + 1);
    }

    void refusedSettingThrowsAndIsHeld()
    {
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        device->Refuse(prMark);
        TVirtualComPort port(registry);
        port.Open();
        // After a refusal the two sides differ: the port holds the wanted prMark while the device
        // stays at prNone. The port remains open, and the next accepted value brings both together
        // again.
        QVERIFY_THROWS_EXCEPTION(ESerialError, port.SetParity(prMark));
        QCOMPARE(port.Parity(), prMark);
        QCOMPARE(device->Line().parity, prNone);
        QVERIFY(port.Connected());
        port.SetParity(prEven);
        QCOMPARE(device->Line().parity, prEven);
    }

    void refusedSettingFailsTheOpen()
    {
        TVirtualPortRegistry registry;
        registry.Add("COM1")->Refuse(sbOne5StopBits);
        TVirtualComPort port(registry);
        // On a closed port nothing is refused yet; the value is only held, and the refusal
        // surfaces as an exception from Open.
        port.SetStopBits(sbOne5StopBits);
        QVERIFY_THROWS_EXCEPTION(ESerialError, port.Open());
        QVERIFY(!port.Connected());
        port.SetStopBits(sbTwoStopBits);
        // The retry uses the same object, so the failed open must not leave the device claimed or
        // the port half open.
        port.Open();
        QVERIFY(port.Connected());
    }

    void openIsExclusive()
    {
        TVirtualPortRegistry registry;
        registry.Add("COM1");
        TVirtualComPort first(registry), second(registry);
        first.Open();
        // Caught by hand instead of with the macro because the message is inspected too: it has to
        // name the port.
        try {
            second.Open();
            QFAIL("a second open succeeded");
        } catch (const ESerialError &error) {
            QVERIFY(QByteArray(error.what()).contains("COM1"));
        }
        QVERIFY(!second.Connected());
        first.Close();
        second.Open();
        QVERIFY(second.Connected());
    }

    void missingDeviceFailsTheOpen()
    {
        TVirtualPortRegistry registry;
        TVirtualComPort port(registry);
        // Naming an absent port is accepted; the failure comes only when it is opened.
        port.SetPort("COM7");
        QVERIFY_THROWS_EXCEPTION(ESerialError, port.Open());
        QVERIFY(!port.Connected());
    }

    void eventsOfOneWakeUpComInOrder()
    {
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        TVirtualComPort port(registry);
        port.Open();
        TEventLog log(port);
        // The changes are made in the reverse of the reporting order. All four fall before the
        // loop runs, so they are reported together in a fixed order: received bytes, then CTS, DSR
        // and RLSD.
        device->SetRlsd(true);
        device->SetDsr(true);
        device->SetCts(true);
        device->Inject("abc");
        QVERIFY(log.events.isEmpty()); // handed over on the owner's next turn, not inside
        QTRY_COMPARE(log.events, (QByteArrayList{"rx3", "cts1", "dsr1", "rlsd1"}));
        QCOMPARE(port.Read(10), QByteArray("abc"));
        device->SetDsr(false);
        // Four events are already logged, so a size of 5 means the DSR drop gave exactly one more.
        QTRY_COMPARE(log.events.size(), 5);
        QCOMPARE(log.events.last(), QByteArray("dsr0"));
    }

    void openReportsNoLineChange()
    {
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        // Lines already raised at the open are the starting state, not a change, so neither may be
        // reported.
        device->SetCts(true);
        device->SetRlsd(true);
        TVirtualComPort port(registry);
        TEventLog log(port);
        port.Open();
        QTest::qWait(50);
        QVERIFY(log.events.isEmpty());
    }

    void oneEventAtATime()
    {
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        TVirtualComPort port(registry);
        port.Open();
        // Depth counts handler calls in progress. Were the "2" delivered during the wait inside
        // the first call, deepest would reach 2; instead both it and the CTS change are held until
        // that call returns.
        int depth = 0, deepest = 0;
        QByteArrayList order;
        connect(&port, &TComPort::RxChar, this, [&](int count) {
            ++depth;
            deepest = std::max(deepest, depth);
            order.append(port.Read(count));
            if (order.size() == 1) { // a modal box inside the handler keeps the loop running
                device->Inject("2");
                device->SetCts(true);
                QTest::qWait(50);
            }
            --depth;
        });
        connect(&port, &TComPort::CTSChange, this, [&](bool) { order.append("cts"); });
        device->Inject("1");
        QTRY_COMPARE(order, (QByteArrayList{"1", "2", "cts"}));
        QCOMPARE(deepest, 1);
    }

    // Bytes the serial layer took in without a notice of their own (a write's wait or a box's
    // event loop inside the handler) are handed over right after the handler, before anything
    // else the loop holds; one taken in under a write outside any handler, on the next turn.
    void silentBytesFollowAtOnce_data()
    {
        QTest::addColumn<QByteArray>("during");
        QTest::newRow("write inside the handler") << QByteArray("write");
        QTest::newRow("event loop inside the handler") << QByteArray("loop");
    }
    void silentBytesFollowAtOnce()
    {
        QFETCH(QByteArray, during);
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        TVirtualComPort port(registry);
        port.Open();
        // Each write makes the device hold a "T" without telling the port, so only the port's own
        // check can find it.
        device->SetWriteReaction([device](const QByteArray &) { device->InjectUnannounced("T"); });
        QByteArrayList order;
        connect(&port, &TComPort::RxChar, this, [&](int count) {
            order.append(port.Read(count));
            // Only the first call, for "Q", sets up the scenario; the call for "T" just records
            // it, otherwise every hand-over would start another.
            if (order.size() > 1)
                return;
            const auto markNextTurn = [&] {
                QTimer::singleShot(0, this, [&] { order.append("next turn"); });
            };
            if (during == "write") {
                // the write's own hand-over comes on a later turn than this mark
                markNextTurn();
                QCOMPARE(port.Write("reply"), 5);
            } else {
                QTimer::singleShot(5, this, [device] { device->InjectUnannounced("T"); });
                // The timer puts the "T" in during this wait. The mark is posted only afterwards,
                // since this loop would otherwise run it before the handler returned.
                QTest::qWait(30);
                markNextTurn();
            }
        });
        device->Inject("Q");
        QTRY_COMPARE(order, (QByteArrayList{"Q", "T", "next turn"}));
    }

    void silentBytesAfterAWriteOutsideAHandler()
    {
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        TVirtualComPort port(registry);
        port.Open();
        device->SetWriteReaction([device](const QByteArray &) { device->InjectUnannounced("T"); });
        QByteArrayList order;
        connect(&port, &TComPort::RxChar, this, [&](int count) { order.append(port.Read(count)); });
        QCOMPARE(port.Write("query"), 5);
        QVERIFY(order.isEmpty()); // never inside the caller of the write
        QTRY_COMPARE(order, QByteArrayList{"T"});
    }

    // A handler that leaves bytes waiting is told again only when more bytes come, with all
    // that waits.
    void unreadBytesWaitForTheNextArrival()
    {
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        TVirtualComPort port(registry);
        port.Open();
        QList<int> counts;
        connect(&port, &TComPort::RxChar, this, [&](int count) { counts.append(count); });
        // The count is the total waiting, not what is new: "ab" gives 2, and "c" then gives 3
        // because nothing was read in between.
        device->Inject("ab");
        QTRY_COMPARE(counts, QList<int>{2});
        QTest::qWait(30);
        QCOMPARE(counts, QList<int>{2});
        device->Inject("c");
        QTRY_COMPARE(counts, (QList<int>{2, 3}));
        QCOMPARE(port.Read(10), QByteArray("abc"));
    }

    void readTakesAtMostCount()
    {
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        TVirtualComPort port(registry);
        port.Open();
        QCOMPARE(port.Read(5), QByteArray());
        // The length is given because the leading zero byte would end a C string. The literal is
        // split because a, b and c are hex digits and would be taken into the \x01 escape.
        device->Inject(QByteArray("\x00\x01"
                                  "abc",
                                  5));
        QCOMPARE(port.Read(2), QByteArray("\x00\x01", 2));
        QCOMPARE(port.Read(100), QByteArray("abc"));
    }

    void dataBitsCutTheBytes()
    {
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        TVirtualComPort port(registry);
        port.Open();
        // With seven data bits the top bit is lost both ways: C1 goes out as 41 and FF comes in as
        // 7F, while 42 is unchanged.
        port.SetDataBits(dbSeven);
        QCOMPARE(port.Write("\xC1\x42"), 2);
        QCOMPARE(device->TakeWritten(), QByteArray("\x41\x42"));
        device->Inject("\xFF");
        QCOMPARE(port.Read(1), QByteArray("\x7F"));
    }

    void stalledWriteTimesOutAndDiscards()
    {
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        TVirtualComPort port(registry);
        port.Open();
        // The device takes "ab" and then stalls, so Write waits out its time and returns 2. The
        // leftover "cd" is discarded, not queued: after the limit is lifted with -1, the next
        // write leaves "abxy".
        device->SetWriteLimit(2);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(port.Write("abcd"), 2);
        // The 20 ms allowance keeps timer granularity from failing the test.
        QVERIFY(clock.elapsed() >= 1400 - 20);
        device->SetWriteLimit(-1);
        QCOMPARE(port.Write("xy"), 2);
        QCOMPARE(device->Written(), QByteArray("abxy"));
    }

    void failingWriteThrows()
    {
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        TVirtualComPort port(registry);
        // Writing on a closed port throws as well, rather than returning 0.
        QVERIFY_THROWS_EXCEPTION(ESerialError, port.Write("a"));
        port.Open();
        device->SetWriteFailure(true);
        QVERIFY_THROWS_EXCEPTION(ESerialError, port.Write("a"));
        QCOMPARE(device->Written(), QByteArray());
    }

    void hangUpReportsOnceAndCloses()
    {
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        TVirtualComPort port(registry);
        port.Open();
        TEventLog log(port);
        device->HangUp();
        // A second hang-up and bytes injected after the first must add nothing: one error is
        // logged and no rx event.
        device->HangUp();
        device->Inject("lost");
        QTRY_COMPARE(log.events, QByteArrayList{"error"});
        QTest::qWait(50);
        QCOMPARE(log.events, QByteArrayList{"error"});
        QVERIFY(!port.Connected());
        // The claim has to be released along with the hang-up, or the reopening below would be
        // refused.
        QVERIFY(!device->Claimed());
        port.Open();
        QVERIFY(port.Connected());
    }

    // What the device held when it hung up or went away reaches the owner before the report.
    void bytesBeforeABreakFollowBeforeItsReport_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("hung up") << false;
        QTest::newRow("pulled out") << true;
    }
    void bytesBeforeABreakFollowBeforeItsReport()
    {
        QFETCH(bool, removed);
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        TVirtualComPort port(registry);
        port.Open();
        TEventLog log(port);
        QByteArray received;
        connect(&port, &TComPort::RxChar, this, [&](int n) { received += port.Read(n); });
        // The port gets no notice of these bytes, so they reach the owner only if the break itself
        // collects them before its report.
        device->InjectUnannounced("abc");
        if (removed) {
            // the device is gone at once; what it held is the port's to hand over
            registry.Remove("COM1");
            // Between the removal and the report the port is already disconnected but still
            // breaking; the flag clears once the bytes and the error are delivered.
            QVERIFY(port.Breaking());
            QVERIFY(!port.Connected());
        } else {
            device->HangUp();
        }
        QTRY_COMPARE(log.events, (QByteArrayList{"rx3", "error"}));
        QCOMPARE(received, QByteArray("abc"));
        QVERIFY(!port.Breaking());
        QCOMPARE(port.Present("COM1"), !removed);
    }

    void removedDeviceReportsOnceAndCannotReopen()
    {
        TVirtualPortRegistry registry;
        registry.Add("COM1");
        TVirtualComPort port(registry);
        port.Open();
        TEventLog log(port);
        registry.Remove("COM1");
        QVERIFY(!port.Connected());
        QTRY_COMPARE(log.events, QByteArrayList{"error"});
        // The port still names COM1, but the registry no longer has it, so opening fails as it
        // does for a name that never existed.
        QVERIFY_THROWS_EXCEPTION(ESerialError, port.Open());
        QCOMPARE(port.ListPorts(), QByteArrayList());
    }

    void scaleAnswersOnlyAtItsOwnSettings()
    {
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        TScaleConfig vorex;
        vorex.line = {4800, 'E', 8, 10};
        vorex.query = "XA/B?\r\n";
        vorex.reply = "A/B=00123SF";
        device->AttachScale(vorex);
        TVirtualComPort port(registry);
        port.Open();
        QByteArray received;
        connect(&port, &TComPort::RxChar, this, [&](int n) { received += port.Read(n); });

        // The port is at its default of no parity while the scale expects even. Some reply still
        // comes, but not the configured one.
        port.Write("XA/B?\r\n"); // no parity: garbled both ways
        QTRY_VERIFY(!received.isEmpty());
        QVERIFY(received != "A/B=00123SF");
        const QByteArrayList log = device->ScaleLog();
        QVERIFY(std::any_of(log.begin(), log.end(), [](const QByteArray &line) {
            // The scale logs the query as 7 bytes in hex, "XA/B?" plus CR and LF, and marks the
            // mismatch. Other log lines may surround it, so any match will do.
            return line.contains("rx 7: 58 41 2F 42 3F 0D 0A") && line.endsWith("mismatch");
        }));

        received.clear();
        port.SetParity(prEven);
        // Split over two writes on purpose: the scale has to put the query together across them
        // and answer once it is complete.
        port.Write("XA/B?");
        port.Write("\r\n");
        QTRY_COMPARE(received, QByteArray("A/B=00123SF"));
    }

    void scaleHangsUp()
    {
        TVirtualPortRegistry registry;
        TVirtualDevice *device = registry.Add("COM1");
        TScaleConfig config;
        config.hangUpAfterMs = 50;
        device->AttachScale(config);
        TVirtualComPort port(registry);
        port.Open();
        // Attached before the event loop next runs, so the report cannot be missed. Nothing is
        // written here; the hang-up comes from the configured delay alone.
        QSignalSpy errors(&port, &TComPort::LineError);
        QTRY_COMPARE(errors.size(), 1);
        QVERIFY(!port.Connected());
    }
};

// A core application without a GUI is enough, but its event loop is needed, since the port
// delivers its events through it.
QTEST_GUILESS_MAIN(TestVirtualPort)
#include "tst_virtualport.moc"
