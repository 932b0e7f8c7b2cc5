// The scale simulator's core: its presets, line settings, what a mismatched UART reads, and
// the scale's behaviour over time.

#include "scalesim/RecordLines.h"
#include "scalesim/ScalePresets.h"
#include "scalesim/ScaleSimulator.h"
#include "text/EscapeNotation.h"

#include <QBuffer>
#include <QTest>
#include <QTime>

namespace {

std::string Bytes(const QByteArray &bytes)
{
    return bytes.toStdString();
}

// A scale with its output and log collected.
struct TScaleRig {
    explicit TScaleRig(const TScaleConfig &config)
        : scale(
              config, [this](const std::string &bytes) { sent += bytes; },
              [this](const std::string &line) { log.append(QByteArray::fromStdString(line)); })
    {
        scale.Start(0);
    }
    int LogCount(const char *fragment) const
    {
        return int(std::count_if(log.begin(), log.end(),
                                 [&](const QByteArray &line) { return line.contains(fragment); }));
    }

    std::string sent;
    QByteArrayList log;
    TScaleSimulator scale;
};

// A record as `ks --log` writes it: header, then one line per event.
std::string Record(const QByteArrayList &events)
{
    return ("time\tgap ms\tevent\tdata\n" + events.join('\n') + '\n').toStdString();
}

QByteArray At(int msecs, const char *event, const char *data)
{
    const QTime time = QTime(12, 0).addMSecs(msecs);
    return "2024-05-06 " + time.toString("hh:mm:ss.zzz").toLatin1() + "\t0\t" + event + '\t' + data;
}

TScaleConfig Replaying(const std::string &record, bool loop = false)
{
    TScaleConfig config;
    std::string error;
    if (!ReadRecordText(record, config.replay, error))
        qWarning("%s", error.c_str());
    config.line = config.replay.line;
    config.replayLoop = loop;
    return config;
}

std::unique_ptr<QIODevice> Buffer(const QByteArray &text)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(text);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

TScaleConfig Vorex()
{
    TScaleConfig config;
    config.line = {4800, 'E', 8, 10};
    config.query = "XA/B?\r\n";
    config.reply = "A/B=00123SF";
    return config;
}

} // namespace

class TestScaleSim : public QObject {
    Q_OBJECT

private slots:
    // The presets are read with the console's own escape notation (its cases are tested
    // with it): every preset's query and reply must decode.
    void presetsDecode()
    {
        for (const TScalePreset &preset : ScalePresets()) {
            QVERIFY(!DecodeEscapes(QByteArray::fromStdString(preset.query)).isEmpty());
            QVERIFY(!DecodeEscapes(QByteArray::fromStdString(preset.reply)).isEmpty());
        }
    }

    void lineText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("vorex") << QByteArray("4800,E,8,1") << true;
        QTest::newRow("kelda") << QByteArray("2400,N,7,2") << true;
        QTest::newRow("one and a half") << QByteArray("110,M,5,1.5") << true;
        QTest::newRow("lower case parity") << QByteArray("9600,s,6,1") << true;
        QTest::newRow("no rate") << QByteArray(",N,8,1") << false;
        QTest::newRow("nine bits") << QByteArray("9600,N,9,1") << false;
        QTest::newRow("parity word") << QByteArray("9600,Even,8,1") << false;
        QTest::newRow("three stop bits") << QByteArray("9600,N,8,3") << false;
        QTest::newRow("short") << QByteArray("9600,N,8") << false;
    }
    void lineText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        TSimLine line;
        QCOMPARE(ParseSimLine(Bytes(text), line), valid);
        if (valid)
            QCOMPARE(QByteArray::fromStdString(SimLineText(line)), text.toUpper());
    }

    void presetsByProfileName()
    {
        const TScalePreset *vorex = FindScalePreset("vorex");
        QVERIFY(vorex);
        QCOMPARE(SimLineText(vorex->line), std::string("4800,E,8,1"));
        QCOMPARE(vorex->query, std::string("XA/B?#013#010"));
        QCOMPARE(vorex->reply, std::string("A/B=00123SF"));
        const TScalePreset *kelda = FindScalePreset("kelda");
        QVERIFY(kelda);
        QCOMPARE(SimLineText(kelda->line), std::string("2400,N,7,2"));
        QCOMPARE(kelda->query, std::string("XB#013"));
        QVERIFY(FindScalePreset("omri") && FindScalePreset("tarvento"));
        QVERIFY(!FindScalePreset("Vorex"));
    }

    void matchingUartReadsTheBytes_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("read");
        const QByteArray text("XA/B?\r\n\x00\xFF", 9);
        QTest::newRow("same") << QByteArray("4800,E,8,1") << QByteArray("4800,E,8,1") << text
                              << text;
        QTest::newRow("seven bits") << QByteArray("2400,N,7,2") << QByteArray("2400,N,7,2")
                                    << QByteArray("\xC1\x42") << QByteArray("\x41\x42");
        // the receiver checks one stop bit only
        QTest::newRow("sender two stop")
            << QByteArray("4800,N,8,2") << QByteArray("4800,N,8,1") << text << text;
        QTest::newRow("receiver two stop")
            << QByteArray("9600,O,8,1") << QByteArray("9600,O,8,2") << text << text;
        // parity is not checked: a parity bit where the stop bit is expected reads fine here
        QTest::newRow("mark as stop")
            << QByteArray("9600,M,8,1") << QByteArray("9600,N,8,1") << text << text;
    }
    void matchingUartReadsTheBytes()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, read);
        TSimLine a, b;
        QVERIFY(ParseSimLine(Bytes(from), a) && ParseSimLine(Bytes(to), b));
        QCOMPARE(QByteArray::fromStdString(Transcode(Bytes(sent), a, b)), read);
    }

    void mismatchedUartGarbles_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("double rate") << QByteArray("4800,E,8,1") << QByteArray("9600,E,8,1");
        QTest::newRow("half rate") << QByteArray("4800,N,8,1") << QByteArray("2400,N,8,1");
        QTest::newRow("even as none") << QByteArray("4800,E,8,1") << QByteArray("4800,N,8,1");
        QTest::newRow("seven as eight") << QByteArray("2400,N,7,2") << QByteArray("2400,N,8,1");
    }
    void mismatchedUartGarbles()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        TSimLine a, b;
        QVERIFY(ParseSimLine(Bytes(from), a) && ParseSimLine(Bytes(to), b));
        const std::string reply = "A/B=00123SF";
        const std::string heard = Transcode(reply, a, b);
        QVERIFY(!heard.empty());
        QVERIFY(heard != reply);
        QCOMPARE(Transcode(reply, a, b), heard); // the same line garbles the same way
    }

    void answersItsQueryAtItsOwnSettings()
    {
        TScaleRig rig(Vorex());
        rig.scale.Receive("XA/B", 10);
        QCOMPARE(rig.sent, std::string());
        rig.scale.Receive("?\r\n", 20);
        QCOMPARE(rig.sent, std::string("A/B=00123SF"));
        rig.scale.Receive("XB\r", 30);
        QCOMPARE(rig.sent, std::string("A/B=00123SF"));
        QCOMPARE(rig.LogCount(" rx "), 3);
        QVERIFY(rig.log.at(1).startsWith("0.010 rx 4: 58 41 2F 42 | line 4800,E,8,1 match"));
    }

    void answersGarbledAtOtherSettings()
    {
        TScaleRig rig(Vorex());
        rig.scale.SetPeerLine({9600, 'E', 8, 10}, 5);
        QCOMPARE(rig.LogCount("settings 9600,E,8,1 mismatch"), 1);
        rig.scale.Receive("anything", 10);
        QVERIFY(!rig.sent.empty());
        QVERIFY(rig.sent != "A/B=00123SF");
    }

    void pseudoTerminalComparesRateAndStopBitsOnly()
    {
        TScaleConfig config = Vorex();
        config.formatKnown = false;
        TScaleRig rig(config);
        rig.scale.SetPeerLine({4800, 'N', 8, 10}, 1);
        QVERIFY(rig.scale.Matched());
        rig.scale.SetPeerLine({4800, 'N', 8, 20}, 2);
        QVERIFY(!rig.scale.Matched());
        QCOMPARE(rig.LogCount("settings 4800,?,?,2 mismatch"), 1);
    }

    void streamsFramesOnTime()
    {
        TScaleConfig config = Vorex();
        config.query.clear();
        config.streamEveryMs = 100;
        TScaleRig rig(config);
        QCOMPARE(rig.scale.NextDueMs(), 100.0);
        rig.scale.Tick(99);
        QCOMPARE(rig.sent, std::string());
        rig.scale.Tick(100);
        rig.scale.Tick(150);
        rig.scale.Tick(200);
        QCOMPARE(rig.sent, std::string("A/B=00123SFA/B=00123SF"));
        QCOMPARE(rig.scale.NextDueMs(), 300.0);
    }

    void asksAndTimesTheAnswer()
    {
        TScaleConfig config;
        config.ask = "XA/B?\r\n";
        config.expect = "A/B=00123SF";
        config.askEveryMs = 1000;
        TScaleRig rig(config);
        rig.scale.Tick(0);
        QCOMPARE(rig.sent, config.ask);
        rig.scale.Receive("A/B=001", 12);
        QCOMPARE(rig.LogCount("answer after"), 0);
        rig.scale.Receive("23SF", 25.5);
        QCOMPARE(rig.LogCount("answer after 25.5 ms"), 1);
        rig.scale.Tick(1000);
        rig.scale.Tick(2000);
        QCOMPARE(rig.LogCount("no answer"), 1);
    }

    // A peer that keeps talking while the console answers, and leaves the line unread
    // meanwhile so that a long answer has to wait.
    void sendsTailAndStallsAfterEachAsk()
    {
        TScaleConfig config;
        config.ask = "Q";
        config.askEveryMs = 1000;
        config.askTail = "T";
        config.askTailAfterMs = 40;
        config.stallAfterAskMs = 300;
        TScaleRig rig(config);
        rig.scale.Tick(0);
        QCOMPARE(rig.sent, std::string("Q"));
        QVERIFY(rig.scale.Stalled(0));
        QCOMPARE(rig.scale.NextDueMs(), 40.0);
        rig.scale.Tick(39);
        QCOMPARE(rig.sent, std::string("Q"));
        rig.scale.Tick(40);
        QCOMPARE(rig.sent, std::string("QT"));
        QVERIFY(rig.scale.Stalled(299));
        QCOMPARE(rig.scale.NextDueMs(), 300.0);
        rig.scale.Tick(300);
        QVERIFY(!rig.scale.Stalled(300));
        // nothing is due before the next question: the host may sleep
        QCOMPARE(rig.scale.NextDueMs(), 1000.0);
        rig.scale.Tick(1000);
        rig.scale.Tick(1040);
        QCOMPARE(rig.sent, std::string("QTQT"));
    }

    void hangsUpWhenDue()
    {
        TScaleConfig config;
        config.hangUpAfterMs = 500;
        TScaleRig rig(config);
        QVERIFY(!rig.scale.HangUpDue(499));
        QVERIFY(rig.scale.HangUpDue(500));
        QCOMPARE(rig.scale.NextDueMs(), 500.0);
    }

    void garbageBurstCyclesAllByteValues()
    {
        TScaleConfig config;
        config.burst = TBurstKind::Garbage;
        TScaleRig rig(config);
        const std::string first = rig.scale.Burst(300);
        const std::string next = rig.scale.Burst(2);
        for (int i = 0; i < 300; ++i)
            QCOMPARE(quint8(first[size_t(i)]), quint8(i));
        QCOMPARE(quint8(next[0]), quint8(300 & 0xFF));
    }

    void recordsThatCannotBePlayed_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QByteArray>("error");
        const QByteArray header = "time\tgap ms\tevent\tdata\n";
        const QByteArray open = At(0, "open", "COM1 4800,N,8,1") + '\n';
        QTest::newRow("no header")
            << QByteArray(open)
            << QByteArray("line 1: not a session record of ks --log: its first line names the "
                          "columns (time, gap ms, event, data)");
        QTest::newRow("empty") << QByteArray()
                               << QByteArray("holds no received chunk: nothing to play");
        QTest::newRow("no chunk") << header + open + At(10, "tx", "abc") + '\n'
                                  << QByteArray("holds no received chunk: nothing to play");
        QTest::newRow("bad escape") << header + open + At(10, "rx", "ab#1x3") + '\n'
                                    << QByteArray("line 3: '1x3' is not a valid integer value");
        QTest::newRow("unknown event") << header + open + At(10, "RX", "ab") + '\n'
                                       << QByteArray("line 3: 'RX' is not an event of the record");
        QTest::newRow("spaces for tabs")
            << header + open + "2024-05-06 12:00:00.010 0 rx ab\n"
            << QByteArray("line 3: 4 tab-separated columns expected, found 1");
        QTest::newRow("bad settings")
            << header + open + At(10, "line", "4800,E,9,1") + '\n' + At(20, "rx", "ab") + '\n'
            << QByteArray("line 3: '4800,E,9,1' holds no line settings the simulator plays");
        QTest::newRow("open without settings")
            << header + At(0, "open", "COM1") + '\n'
            << QByteArray("line 2: 'COM1' holds no line settings the simulator plays");
        QTest::newRow("bad time in second session")
            << header + open + At(10, "rx", "ab") + '\n' + header +
                   "2024-13-01 12:00:00.000\t0\trx\tab\n"
            << QByteArray("line 5: '2024-13-01 12:00:00.000' is not a date and time like "
                          "2024-05-06 14:03:12.345");
    }
    void recordsThatCannotBePlayed()
    {
        QFETCH(QByteArray, record);
        QFETCH(QByteArray, error);
        TReplayScript script;
        std::string why;
        QVERIFY(!ReadRecordText(record.toStdString(), script, why));
        QCOMPARE(QByteArray::fromStdString(why), error);
    }

    void recordGivesTheScaleItsSettings()
    {
        // the settings in force at the last received chunk are the scale's
        const TScaleConfig config =
            Replaying(Record({At(0, "open", "COM1 4800,N,8,1"), At(100, "line", "9600,E,7,2"),
                              At(200, "rx", "a"), At(300, "line", "1200,N,8,1"), At(400, "rx", "b"),
                              At(500, "line", "2400,N,8,1"), At(600, "end", "")}));
        QCOMPARE(SimLineText(config.line), std::string("1200,N,8,1"));
        QCOMPARE(config.replay.steps.size(), size_t(3)); // the session, two chunks
        QCOMPARE(SimLineText(config.replay.steps[1].line), std::string("9600,E,7,2"));
        QCOMPARE(config.replay.steps[2].recordLine, 6);
    }

    // The record is read a block at a time: lines across blocks, the last one without its line
    // break, a return to a line passed long ago or just now.
    void recordLinesAcrossBlocks()
    {
        QByteArray text;
        QByteArrayList lines;
        QList<qint64> offsets;
        for (int i = 0; i < 3000; ++i) {
            lines << QByteArray(i * 37 % 1000, char('a' + i % 26));
            offsets << text.size();
            text += lines.last() + '\n';
        }
        offsets << text.size();
        lines << "last";
        text += "last";
        TRecordLines reader(Buffer(text));
        QByteArray line;
        bool tooLong = true;
        for (int i = 0; i < lines.size(); ++i) {
            QVERIFY(reader.Next(line, tooLong));
            QVERIFY(!tooLong);
            QCOMPARE(line, lines[i]);
            QCOMPARE(reader.Offset(), i + 1 < offsets.size() ? offsets[i + 1] : text.size());
        }
        QVERIFY(!reader.Next(line, tooLong));
        for (int i : {2999, 10, 1500, 1501}) {
            reader.Seek(offsets[i]);
            QVERIFY(reader.Next(line, tooLong));
            QCOMPARE(line, lines[i]);
        }
    }

    void recordLinePastTheLimitIsPassedOver_data()
    {
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("in the middle") << QByteArray("\nafter\n");
        QTest::newRow("at the end") << QByteArray();
    }
    void recordLinePastTheLimitIsPassedOver()
    {
        QFETCH(QByteArray, after);
        TRecordLines reader(
            Buffer("before\n" + QByteArray(TRecordLines::MaxLineBytes + 1, 'x') + after));
        QByteArray line;
        bool tooLong = true;
        QVERIFY(reader.Next(line, tooLong));
        QCOMPARE(line, QByteArray("before"));
        QVERIFY(!tooLong);
        QVERIFY(reader.Next(line, tooLong));
        QVERIFY(tooLong);
        QVERIFY(line.isEmpty());
        if (!after.isEmpty()) {
            QVERIFY(reader.Next(line, tooLong));
            QCOMPARE(line, QByteArray("after"));
            QVERIFY(!tooLong);
        }
        QVERIFY(!reader.Next(line, tooLong));
    }

    void replayStreamsThenWaitsForEachQuery()
    {
        TScaleRig rig(Replaying(
            Record({At(0, "open", "/dev/pts/3 4800,N,8,1"), At(300, "rx", "frame 1"),
                    At(600, "rx", "frame 2"), At(1000, "tx", "Q1"), At(1010, "rx", "answer 1a"),
                    At(1030, "rx", "answer 1b"), At(2000, "tx", "Q2"), At(2005, "rx", "answer 2"),
                    At(3000, "end", "")})));
        // nothing before the console opens the line
        rig.scale.Tick(5000);
        QCOMPARE(rig.sent, std::string());
        QCOMPARE(rig.scale.NextDueMs(), -1.0);
        rig.scale.ConsoleOpened(10000);
        QCOMPARE(rig.scale.NextDueMs(), 10300.0);
        rig.scale.Tick(10299);
        QCOMPARE(rig.sent, std::string());
        rig.scale.Tick(10300);
        rig.scale.Tick(10600);
        QCOMPARE(rig.sent, std::string("frame 1frame 2"));
        // the answers wait for their query, however long it takes
        QCOMPARE(rig.scale.NextDueMs(), -1.0);
        rig.scale.Tick(20000);
        QCOMPARE(rig.sent, std::string("frame 1frame 2"));
        rig.scale.Receive("Q", 20000);
        rig.scale.Receive("1", 20001);
        QCOMPARE(rig.LogCount("query of record line 5"), 1);
        QCOMPARE(rig.scale.NextDueMs(), 20011.0);
        rig.scale.Tick(20031);
        QCOMPARE(rig.sent, std::string("frame 1frame 2answer 1aanswer 1b"));
        rig.scale.Receive("Q2", 25000);
        rig.scale.Tick(25005);
        QCOMPARE(rig.sent, std::string("frame 1frame 2answer 1aanswer 1banswer 2"));
        QCOMPARE(rig.LogCount("replay over"), 1);
        QCOMPARE(rig.LogCount("replay 8: "), 1); // "answer 2", logged as sent
        // over: a query is not answered again
        rig.scale.Receive("Q1", 26000);
        rig.scale.Tick(27000);
        QCOMPARE(rig.sent, std::string("frame 1frame 2answer 1aanswer 1banswer 2"));
    }

    void replayFollowsTheQueryItHears()
    {
        // the same query three times, answered differently each time (a scan); a query heard
        // out of turn jumps ahead
        TScaleRig rig(Replaying(
            Record({At(0, "open", "COM1 2400,O,7,1"), At(100, "tx", "Q"), At(105, "rx", "one"),
                    At(500, "tx", "Q"), At(505, "rx", "two"), At(900, "tx", "X"),
                    At(901, "rx", "ex"), At(1000, "tx", "Q"), At(1005, "rx", "three")})));
        rig.scale.ConsoleOpened(0);
        rig.scale.Receive("Q", 10);
        rig.scale.Tick(15);
        rig.scale.Receive("Q", 20);
        rig.scale.Tick(25);
        QCOMPARE(rig.sent, std::string("onetwo"));
        rig.scale.Receive("Q", 30); // past "X": its answer is left out
        rig.scale.Tick(40);
        QCOMPARE(rig.sent, std::string("onetwothree"));
        rig.scale.Receive("noise", 50);
        rig.scale.Tick(60);
        QCOMPARE(rig.sent, std::string("onetwothree"));
    }

    void replayLoops()
    {
        TScaleRig rig(Replaying(
            Record({At(0, "open", "COM1 4800,N,8,1"), At(100, "rx", "a"), At(300, "rx", "b")}),
            true));
        rig.scale.ConsoleOpened(1000);
        for (double t = 1000; t <= 1650; t += 50)
            rig.scale.Tick(t);
        // 1100 a, 1300 b, then again from the start: 1400 a, 1600 b
        QCOMPARE(QByteArray::fromStdString(rig.sent), QByteArray("abab"));
        QCOMPARE(rig.LogCount("replay over"), 0);
    }

    void replayAtOtherSettingsGarbles()
    {
        // a chunk arrives as recorded at the settings it was received at; at others a UART
        // reads something else, as from the scale itself
        TScaleRig rig(Replaying(Record(
            {At(0, "open", "COM1 9600,N,8,1"), At(100, "rx", "A/B=1"), At(200, "rx", "A/B=2")})));
        rig.scale.ConsoleOpened(0);
        rig.scale.Tick(100);
        QCOMPARE(rig.sent, std::string("A/B=1"));
        rig.scale.SetPeerLine({4800, 'N', 8, 10}, 150);
        rig.scale.Tick(200);
        QVERIFY(rig.sent.size() > 5);
        QVERIFY(rig.sent.substr(5) != "A/B=2");
    }

    void replaySendsRecordedBytesWhole()
    {
        // recorded at 7 data bits on a pseudo-terminal, whose bytes keep all eight: sent as
        // they were received, high bits and all
        TScaleConfig config =
            Replaying(Record({At(0, "open", "COM1 2400,O,7,1"), At(100, "rx", "#200#255A")}));
        config.formatKnown = false;
        TScaleRig rig(config);
        rig.scale.SetPeerLine({2400, 'N', 8, 10}, 0);
        rig.scale.ConsoleOpened(0);
        rig.scale.Tick(100);
        QCOMPARE(rig.sent, std::string("\xC8\xFF"
                                       "A"));
    }

    void floodIsOnePacketWithoutPauseOrLineBreak()
    {
        TScaleConfig config;
        config.burst = TBurstKind::Flood;
        TScaleRig rig(config);
        const std::string flood = rig.scale.Burst(100000);
        QCOMPARE(flood.size(), size_t(100000));
        QCOMPARE(flood.find_first_of("\r\n"), std::string::npos);
    }
};

QTEST_GUILESS_MAIN(TestScaleSim)
#include "tst_scalesim.moc"
