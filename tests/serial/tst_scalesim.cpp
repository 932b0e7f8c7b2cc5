// The scale simulator's core: its presets, line settings, what a mismatched UART reads, the
// scale's behaviour over time, and the scales of the common formats: their frames, read back
// by the console's own recogniser, and their answers.

#include "platform/LineSettings.h"
#include "scale/ScaleReading.h"
#include "scalesim/FormatScale.h"
#include "scalesim/RecordLines.h"
#include "scalesim/ScalePresets.h"
#include "scalesim/ScaleSimulator.h"
#include "text/EscapeNotation.h"

#include <QBuffer>
#include <QFile>
#include <QTest>
#include <QTime>

#include <cstdint>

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

// An event at a local date and time, "2024-05-06 12:00:00.000".
QByteArray Stamped(const char *time, const char *event, const char *data)
{
    return time + QByteArray("\t0\t") + event + '\t' + data;
}

// An event `msecs` after noon of 2024-05-06.
QByteArray At(int msecs, const char *event, const char *data)
{
    const QTime time = QTime(12, 0).addMSecs(msecs);
    return Stamped("2024-05-06 " + time.toString("hh:mm:ss.zzz").toLatin1(), event, data);
}

TScaleConfig Replaying(const std::string &record, bool loop = false,
                       const QByteArray &port = QByteArray())
{
    TScaleConfig config;
    const TRecordReading reading = ReadRecordText(record, port);
    if (!reading.error.empty())
        qWarning("%s", reading.error.c_str());
    config.replay = reading.script;
    config.line = reading.script.line;
    config.replayLoop = loop;
    return config;
}

// The steps of the script's port, read through.
std::vector<TReplayStep> Steps(const TReplayScript &script)
{
    TReplaySteps steps(script.open(), script.port);
    std::vector<TReplayStep> all;
    for (TReplayStep step; steps.Next(step);)
        all.push_back(step);
    return all;
}

// The bytes of the chunks that the script plays.
QByteArray Chunks(const TReplayScript &script)
{
    QByteArray bytes;
    for (const TReplayStep &step : Steps(script))
        if (step.kind == TReplayStep::Chunk)
            bytes += QByteArray::fromStdString(step.bytes);
    return bytes;
}

QByteArrayList Notes(const TRecordReading &reading)
{
    QByteArrayList notes;
    for (const std::string &note : reading.notes)
        notes << QByteArray::fromStdString(note);
    return notes;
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

// A scale of a common format as ks-scalesim's options describe it. `details` holds "net",
// "overload", "moving" (for a second from the start) and "tare=T".
TFormatPlay Play(const char *format, const char *weight, const char *unit,
                 const QByteArray &details = QByteArray())
{
    TFormatPlay play;
    play.format = FindSimFormat(format)->format;
    play.weight = *ParseDecimalWeight(weight);
    play.unit = unit;
    for (const QByteArray &detail : details.split(' ')) {
        play.net = play.net || detail == "net";
        play.overload = play.overload || detail == "overload";
        if (detail == "moving")
            play.motionSettlesMs = 1000;
        if (detail.startsWith("tare="))
            play.tare = ParseDecimalWeight(detail.mid(5).toStdString());
    }
    const std::string problem = CheckFormatPlay(play);
    if (!problem.empty())
        qWarning("%s", problem.c_str());
    return play;
}

TScaleConfig Playing(const TFormatPlay &play)
{
    TScaleConfig config;
    config.format = play;
    return config;
}

// A reading in a few words: "-12.50 kg moving net over"; out of range there is no value.
QByteArray Words(const TScaleReading &reading)
{
    static const char *const kinds[] = {"gross", "net", "tare", ""};
    QByteArrayList words{reading.value, reading.unit};
    words << (reading.stable ? "" : "moving") << kinds[int(reading.kind)]
          << (reading.tare.isEmpty() ? QByteArray() : "tare=" + reading.tare)
          << (reading.overload ? "over" : "") << (reading.underload ? "under" : "")
          << (reading.checksumFailed ? "checksum" : "");
    words.removeAll(QByteArray());
    return words.join(' ');
}

// The requests of the console's scan of an unknown scale, in the order it sends them, after
// the line end that begins each round.
const QByteArrayList ScanRequests = {"SI\r\n", "Q\r\n", "IP\r\n", "READ\r\n", "\x1bP\r\n"};

QByteArray Answer(TFormatScale &scale, const QByteArray &bytes, double sinceStartMs = 0)
{
    return QByteArray::fromStdString(scale.Receive(bytes.toStdString(), sinceStartMs));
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
        QTest::newRow("a rate of its own") << QByteArray("76800,N,8,1") << true;
        // the console's port's custom rate is no scale's
        QTest::newRow("custom rate") << QByteArray("Custom,N,8,1") << false;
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
        // as the console takes a profile's name
        QCOMPARE(FindScalePreset("Vorex"), vorex);
        QCOMPARE(FindScalePreset("KELDA"), kelda);
        QVERIFY(!FindScalePreset("vore"));
        QVERIFY(!FindScalePreset("vorexx"));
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
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<QByteArray>("error");
        const QByteArray header = "time\tgap ms\tevent\tdata\n";
        const QByteArray open = At(0, "open", "COM1 4800,N,8,1") + '\n';
        const QByteArray chunk = At(10, "rx", "ab") + '\n';
        const QByteArray noSession = "holds no session of ks --log: a session begins with the "
                                     "line naming the columns (time, gap ms, event, data)";
        QTest::newRow("no header") << QByteArray(open) << QByteArray() << noSession;
        QTest::newRow("empty") << QByteArray() << QByteArray() << noSession;
        // the session is looked for so far and no farther
        QByteArray notes;
        while (notes.size() < TRecordReader::SessionSearchBytes)
            notes += "notes of the plant's scales\n";
        QTest::newRow("session after the first 4 MiB")
            << notes + header + open + chunk << QByteArray()
            << QByteArray("holds no session of ks --log in its first 4 MiB: a session begins "
                          "with the line naming the columns (time, gap ms, event, data)");
        QTest::newRow("a line without end")
            << QByteArray(TRecordReader::SessionSearchBytes + 1, 'x') + header + open + chunk
            << QByteArray()
            << QByteArray("holds no session of ks --log in its first 4 MiB: a session begins "
                          "with the line naming the columns (time, gap ms, event, data)");
        QTest::newRow("no chunk") << header + open + At(10, "tx", "abc") + '\n'
                                  << QByteArray()
                                  << QByteArray("holds no received chunk: nothing to play");
        QTest::newRow("only damaged lines")
            << header + "A/B=00123SF\n" + At(10, "rx", "ab#1x3") + '\n'
            << QByteArray() << QByteArray("holds no received chunk: nothing to play");
        QTest::newRow("port never opened") << header + open + chunk << QByteArray("COM9")
                                           << QByteArray("never opens COM9: it opens COM1");
        QTest::newRow("first port silent")
            << header + open + At(5, "open", "COM2 9600,N,8,1") + '\n' + chunk << QByteArray()
            << QByteArray("holds no received chunk of COM1: nothing to play; it opens COM1, COM2");
    }
    void recordsThatCannotBePlayed()
    {
        QFETCH(QByteArray, record);
        QFETCH(QByteArray, port);
        QFETCH(QByteArray, error);
        const TRecordReading reading = ReadRecordText(record.toStdString(), port);
        QCOMPARE(QByteArray::fromStdString(reading.error), error);
        QVERIFY(!reading.script.Loaded());
    }

    // A damaged line is named with its reason and left out; the rest of the record plays.
    void damagedLinesAreSkippedAndNamed_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QByteArrayList>("notes");
        QTest::addColumn<QByteArray>("played");
        const QByteArray header = "time\tgap ms\tevent\tdata\n";
        const QByteArray open = At(0, "open", "COM1 4800,N,8,1") + '\n';
        const QByteArray ab = At(10, "rx", "ab") + '\n';
        const QByteArray cd = At(20, "rx", "cd") + '\n';
        QTest::newRow("bad escape")
            << header + open + At(10, "rx", "ab#1x3") + '\n' + cd
            << QByteArrayList{"line 3: skipped: '#1x3' is not an escape like #013: # and three "
                              "decimal digits, up to 255"}
            << QByteArray("cd");
        // the disk filled up inside an escape; the next session starts on a line of its own
        QTest::newRow("cut off inside an escape")
            << header + open + ab + At(15, "rx", "A/B=001#01") + '\n' + header + open + cd
            << QByteArrayList{"line 4: skipped: cut off inside the escape '#01' at the end"}
            << QByteArray("abcd");
        // a record appended to a file that held something else
        QTest::newRow("a note before the session")
            << "weighed at the plant, 6 May\n\n" + header + open + ab
            << QByteArrayList{"line 1: skipped: before the first session of the record"}
            << QByteArray("ab");
        QTest::newRow("the session begins on other text")
            << "weighed at the plant" + header + open + ab
            << QByteArrayList{"line 1: skipped: before the first session of the record, which "
                              "begins on it"}
            << QByteArray("ab");
        QTest::newRow("unknown event")
            << header + open + At(10, "RX", "ab") + '\n' + cd
            << QByteArrayList{"line 3: skipped: 'RX' is not an event of the record"}
            << QByteArray("cd");
        QTest::newRow("spaces for tabs")
            << header + open + "2024-05-06 12:00:00.010 0 rx ab\n" + cd
            << QByteArrayList{"line 3: skipped: 4 tab-separated columns expected, found 1"}
            << QByteArray("cd");
        QTest::newRow("bad settings")
            << header + open + At(5, "line", "4800,E,9,1") + '\n' + ab
            << QByteArrayList{"line 3: skipped: '4800,E,9,1' holds no line settings the "
                              "simulator plays"}
            << QByteArray("ab");
        QTest::newRow("open without settings")
            << header + At(0, "open", "COM1") + '\n' + open + ab
            << QByteArrayList{"line 2: skipped: 'COM1' holds no line settings the simulator plays"}
            << QByteArray("ab");
        QTest::newRow("bad offset from UTC")
            << header + At(0, "zone", "+2h") + '\n' + open + ab
            << QByteArrayList{"line 2: skipped: '+2h' is not an offset from UTC like +02:00"}
            << QByteArray("ab");
        QTest::newRow("bad time in second session")
            << header + open + ab + header + "2024-13-01 12:00:00.000\t0\trx\tab\n" + open + cd
            << QByteArrayList{"line 5: skipped: '2024-13-01 12:00:00.000' is not a date and time "
                              "like 2024-05-06 14:03:12.345"}
            << QByteArray("abcd");
        // the disk filled up inside a line; the next session starts on a line of its own
        QTest::newRow("cut off, next session after it")
            << header + open + ab + "2024-05-06 12:00:00.020\t10\trx\n" + header + open + cd
            << QByteArrayList{"line 4: skipped: 4 tab-separated columns expected, found 3"}
            << QByteArray("abcd");
        // as consoles wrote it before they began a line of their own
        QTest::newRow("cut off, next session on it")
            << header + open + ab + "2024-05-06 12:00:00.020\t10\trx\tA/B" + header + open + cd
            << QByteArrayList{"line 4: skipped: cut off, and the next session begins on it"}
            << QByteArray("abcd");
        // a session has no port open until its first open
        QTest::newRow("new session, no port yet")
            << header + open + ab + header + cd << QByteArrayList() << QByteArray("ab");
        QTest::newRow("cut off, next session on it, no port yet")
            << header + open + ab + "2024-05-06 12:00:00.020\t10\trx\tA/B" + header + cd
            << QByteArrayList{"line 4: skipped: cut off, and the next session begins on it"}
            << QByteArray("ab");
        QTest::newRow("too long")
            << header + open + QByteArray(TRecordLines::MaxLineBytes + 1, 'x') + '\n' + ab
            << QByteArrayList{"line 3: skipped: longer than 4194304 bytes: no line of a record"}
            << QByteArray("ab");
        QByteArray flood = header + open;
        for (int i = 0; i < 8; ++i)
            flood += "A/B=00123SF\n";
        QTest::newRow("a flood of them")
            << flood + ab
            << QByteArrayList{"line 3: skipped: 4 tab-separated columns expected, found 1",
                              "line 4: skipped: 4 tab-separated columns expected, found 1",
                              "line 5: skipped: 4 tab-separated columns expected, found 1",
                              "line 6: skipped: 4 tab-separated columns expected, found 1",
                              "line 7: skipped: 4 tab-separated columns expected, found 1",
                              "holds 8 damaged lines, all skipped; the first 5 are named above"}
            << QByteArray("ab");
    }
    void damagedLinesAreSkippedAndNamed()
    {
        QFETCH(QByteArray, record);
        QFETCH(QByteArrayList, notes);
        QFETCH(QByteArray, played);
        const TRecordReading reading = ReadRecordText(record.toStdString());
        QCOMPARE(QByteArray::fromStdString(reading.error), QByteArray());
        QCOMPARE(Notes(reading), notes);
        QCOMPARE(Chunks(reading.script), played);
    }

    void recordGivesTheScaleItsSettings()
    {
        // the settings in force at the last received chunk are the scale's
        const TScaleConfig config =
            Replaying(Record({At(0, "open", "COM1 4800,N,8,1"), At(100, "line", "9600,E,7,2"),
                              At(200, "rx", "a"), At(300, "line", "1200,N,8,1"), At(400, "rx", "b"),
                              At(500, "line", "2400,N,8,1"), At(600, "end", "")}));
        QCOMPARE(SimLineText(config.line), std::string("1200,N,8,1"));
        const std::vector<TReplayStep> steps = Steps(config.replay);
        QCOMPARE(steps.size(), size_t(3)); // the port opens as the session begins, two chunks
        QCOMPARE(steps[0].kind, TReplayStep::Anchor);
        QCOMPARE(steps[1].bytes, std::string("a"));
        QCOMPARE(SimLineText(steps[1].line), std::string("9600,E,7,2"));
        QCOMPARE(steps[2].recordLine, 6);
    }

    // The console's «Custom» rate is the serial layer's custom rate, which its port sets as a
    // rate of its own: a record of it plays at that rate.
    void customRatePlaysAtTheConsolesRate()
    {
        const TRecordReading reading =
            ReadRecordText(Record({At(0, "open", "COM1 Custom,E,7,2"), At(100, "rx", "a"),
                                   At(200, "line", "Custom,N,8,1"), At(300, "rx", "b")}));
        QCOMPARE(QByteArray::fromStdString(reading.error), QByteArray());
        const std::string custom = std::to_string(BaudRateBitsPerSecond(brCustom));
        QCOMPARE(SimLineText(reading.script.line), custom + ",N,8,1");
        const std::vector<TReplayStep> steps = Steps(reading.script);
        QCOMPARE(steps.size(), size_t(3));
        QCOMPARE(SimLineText(steps[1].line), custom + ",E,7,2");
    }

    // The record's clock says its offset from UTC whenever it changes: the gaps are real time.
    void gapsAreRealTimeAcrossSummerTime_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<double>("gap");
        // summer time ends at 03:00, the clocks go back to 02:00
        QTest::newRow("autumn") << QByteArray::fromStdString(
                                       Record({Stamped("2024-10-27 02:59:59.000", "zone", "+02:00"),
                                               Stamped("2024-10-27 02:59:59.000", "open",
                                                       "COM1 4800,N,8,1"),
                                               Stamped("2024-10-27 02:59:59.500", "rx", "a"),
                                               Stamped("2024-10-27 02:00:00.200", "zone", "+01:00"),
                                               Stamped("2024-10-27 02:00:00.200", "rx", "b")}))
                                << 700.0;
        // summer time begins at 02:00, the clocks go on to 03:00
        QTest::newRow("spring") << QByteArray::fromStdString(
                                       Record({Stamped("2024-03-31 01:59:59.000", "zone", "+01:00"),
                                               Stamped("2024-03-31 01:59:59.000", "open",
                                                       "COM1 4800,N,8,1"),
                                               Stamped("2024-03-31 01:59:59.500", "rx", "a"),
                                               Stamped("2024-03-31 03:00:00.200", "zone", "+02:00"),
                                               Stamped("2024-03-31 03:00:00.200", "rx", "b")}))
                                << 700.0;
        // a record written before the zone was: its clock as it stands
        QTest::newRow("no zone") << QByteArray::fromStdString(
                                        Record({Stamped("2024-05-06 11:59:59.000", "open",
                                                        "COM1 4800,N,8,1"),
                                                Stamped("2024-05-06 11:59:59.500", "rx", "a"),
                                                Stamped("2024-05-06 12:00:00.200", "rx", "b")}))
                                 << 700.0;
    }
    void gapsAreRealTimeAcrossSummerTime()
    {
        QFETCH(QByteArray, record);
        QFETCH(double, gap);
        TScaleRig rig(Replaying(record.toStdString()));
        rig.scale.ConsoleOpened(1000);
        QCOMPARE(rig.scale.NextDueMs(), 1500.0);
        rig.scale.Tick(1500);
        QCOMPARE(rig.sent, std::string("a"));
        QCOMPARE(rig.scale.NextDueMs(), 1500.0 + gap);
        rig.scale.Tick(1500 + gap);
        QCOMPARE(rig.sent, std::string("ab"));
    }

    // A record whose clock was set back (or one without the zone across the end of summer
    // time): what it stamped before its own beginning comes at once, not never.
    void clockSetBackSendsAtOnce()
    {
        TScaleRig rig(
            Replaying(Record({Stamped("2024-05-06 11:59:59.000", "open", "COM1 4800,N,8,1"),
                              Stamped("2024-05-06 11:59:59.500", "rx", "a"),
                              Stamped("2024-05-06 11:00:00.200", "rx", "b"),
                              Stamped("2024-05-06 11:00:00.300", "rx", "c")})));
        rig.scale.ConsoleOpened(0);
        rig.scale.Tick(500);
        QCOMPARE(rig.sent, std::string("abc"));
        QCOMPARE(rig.LogCount("replay over"), 1);
    }

    // Each event belongs to the port opened last; one port's events play.
    void playsOnePort_data()
    {
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<QByteArray>("summary");
        QTest::addColumn<QByteArray>("unasked");
        QTest::addColumn<QByteArray>("answered");
        QTest::newRow("first opened")
            << QByteArray() << QByteArray("replay 2 chunks, 0 queries of COM1")
            << QByteArray("a1a2") << QByteArray("a1a2");
        QTest::newRow("named") << QByteArray("COM2")
                               << QByteArray("replay 2 chunks, 1 queries of COM2")
                               << QByteArray("b1") << QByteArray("b1b2");
        // a device server's port, by its network name
        QTest::newRow("network name")
            << QByteArray("rfc2217://[::1]:4001")
            << QByteArray("replay 1 chunks, 0 queries of rfc2217://[::1]:4001") << QByteArray("c1")
            << QByteArray("c1");
    }
    void playsOnePort()
    {
        QFETCH(QByteArray, port);
        QFETCH(QByteArray, summary);
        QFETCH(QByteArray, unasked);
        QFETCH(QByteArray, answered);
        TScaleRig rig(Replaying(
            Record({At(0, "open", "COM1 4800,N,8,1"), At(100, "rx", "a1"),
                    At(200, "open", "COM2 9600,N,8,1"), At(300, "rx", "b1"), At(400, "tx", "Q"),
                    At(450, "rx", "b2"), At(10000, "open", "COM1 4800,N,8,1"),
                    At(10100, "rx", "a2"), At(20000, "open", "rfc2217://[::1]:4001 9600,N,8,1"),
                    At(20100, "rx", "c1")}),
            false, port));
        QCOMPARE(rig.LogCount(summary), 1);
        rig.scale.ConsoleOpened(0);
        for (double t = 0; t <= 1000; t += 50)
            rig.scale.Tick(t);
        QCOMPARE(QByteArray::fromStdString(rig.sent), unasked);
        rig.scale.Receive("Q", 1000);
        for (double t = 1000; t <= 2000; t += 50)
            rig.scale.Tick(t);
        QCOMPARE(QByteArray::fromStdString(rig.sent), answered);
    }

    // The port broke (an adapter pulled out) and opened again ten minutes later: what came
    // after the reopening comes as if the outage took no time, timed from the reopening.
    void lineBreakTakesNoTime()
    {
        TScaleRig rig(
            Replaying(Record({At(0, "open", "COM1 4800,N,8,1"), At(100, "rx", "before"),
                              At(200, "error", "COM1: the device is no longer available"),
                              At(600000, "open", "COM1 4800,N,8,1"), At(600300, "rx", "after")})));
        rig.scale.ConsoleOpened(1000);
        rig.scale.Tick(1100);
        QCOMPARE(rig.sent, std::string("before"));
        QCOMPARE(rig.scale.NextDueMs(), 1400.0);
        rig.scale.Tick(1400);
        QCOMPARE(rig.sent, std::string("beforeafter"));
    }

    // A recorded query that does not come is told once, in escape notation with its line.
    void longWaitForAQueryIsToldOnce()
    {
        TScaleRig rig(
            Replaying(Record({At(0, "open", "COM1 4800,E,8,1"), At(100, "rx", "hello"),
                              At(200, "tx", "XA/B?#013#010"), At(210, "rx", "A/B=00123SF")})));
        rig.scale.ConsoleOpened(0);
        rig.scale.Tick(100);
        QCOMPARE(rig.scale.NextDueMs(), 100 + TReplay::WaitNoticeMs);
        rig.scale.Tick(99 + TReplay::WaitNoticeMs);
        QCOMPARE(rig.LogCount("replay waits"), 0);
        rig.scale.Tick(100 + TReplay::WaitNoticeMs);
        QCOMPARE(rig.LogCount("replay waits for query 4: XA/B?#013#010"), 1);
        QCOMPARE(rig.scale.NextDueMs(), -1.0);
        rig.scale.Tick(60000);
        QCOMPARE(rig.LogCount("replay waits"), 1);
        // the query comes after all
        rig.scale.Receive("XA/B?\r\n", 60000);
        rig.scale.Tick(60010);
        QCOMPARE(rig.sent, std::string("helloA/B=00123SF"));
    }

    // A console on a busy machine writes its next query before the scale has read the one
    // before: the scale reads both together and answers each, in turn.
    void queriesReadTogetherAreEachAnswered_data()
    {
        QTest::addColumn<QByteArrayList>("events");
        QTest::addColumn<QByteArray>("heard");
        QTest::addColumn<QByteArray>("answered");
        QTest::newRow("the same query twice") << QByteArrayList{At(0, "open", "COM1 4800,N,8,1"),
                                                                At(100, "tx", "Q"),
                                                                At(105, "rx", "one"),
                                                                At(200, "tx", "Q"),
                                                                At(205, "rx", "two"),
                                                                At(300, "tx", "Q"),
                                                                At(305, "rx", "three")}
                                              << QByteArray("QQ") << QByteArray("onetwo");
        QTest::newRow("two queries")
            << QByteArrayList{At(0, "open", "COM1 4800,N,8,1"), At(100, "tx", "Q1"),
                              At(105, "rx", "one"), At(200, "tx", "Q2"), At(205, "rx", "two")}
            << QByteArray("Q1Q2") << QByteArray("onetwo");
        QTest::newRow("noise before one query")
            << QByteArrayList{At(0, "open", "COM1 4800,N,8,1"), At(100, "tx", "Q1"),
                              At(105, "rx", "one"), At(200, "tx", "Q2"), At(205, "rx", "two")}
            << QByteArray("xxQ1") << QByteArray("one");
    }
    void queriesReadTogetherAreEachAnswered()
    {
        QFETCH(QByteArrayList, events);
        QFETCH(QByteArray, heard);
        QFETCH(QByteArray, answered);
        TScaleRig rig(Replaying(Record(events)));
        rig.scale.ConsoleOpened(0);
        rig.scale.Receive(heard.toStdString(), 10);
        // each answer comes as long after its query as the record says
        for (int ms = 10; ms <= 40; ms += 5)
            rig.scale.Tick(ms);
        QCOMPARE(QByteArray::fromStdString(rig.sent), answered);
        // the replay waits for the next query, and takes it when it comes
        rig.scale.Tick(5000);
        QCOMPARE(QByteArray::fromStdString(rig.sent), answered);
    }

    // A loop around a record that takes no time pauses, so that the simulator does not spin.
    void loopPausesBetweenLaps_data()
    {
        QTest::addColumn<QByteArrayList>("events");
        QTest::addColumn<QByteArray>("lap");
        QTest::newRow("one chunk")
            << QByteArrayList{At(0, "open", "COM1 4800,N,8,1"), At(0, "rx", "a")}
            << QByteArray("a");
        QTest::newRow("one millisecond")
            << QByteArrayList{At(0, "open", "COM1 4800,N,8,1"), At(0, "rx", "a"), At(0, "rx", "b"),
                              At(0, "rx", "c")}
            << QByteArray("abc");
    }
    void loopPausesBetweenLaps()
    {
        QFETCH(QByteArrayList, events);
        QFETCH(QByteArray, lap);
        TScaleRig rig(Replaying(Record(events), true));
        rig.scale.ConsoleOpened(0);
        rig.scale.Tick(0);
        QCOMPARE(QByteArray::fromStdString(rig.sent), lap);
        QCOMPARE(rig.scale.NextDueMs(), TReplay::LapPauseMs);
        rig.scale.Tick(TReplay::LapPauseMs - 1);
        QCOMPARE(QByteArray::fromStdString(rig.sent), lap);
        rig.scale.Tick(TReplay::LapPauseMs);
        QCOMPARE(QByteArray::fromStdString(rig.sent), lap + lap);
    }

    // Looping, a query behind the place reached is found around the record's end.
    void loopFindsAQueryBehind()
    {
        TScaleRig rig(
            Replaying(Record({At(0, "open", "COM1 4800,N,8,1"), At(100, "tx", "Q1"),
                              At(105, "rx", "one"), At(200, "tx", "Q2"), At(205, "rx", "two")}),
                      true));
        rig.scale.ConsoleOpened(0);
        rig.scale.Receive("Q2", 10);
        rig.scale.Tick(15);
        QCOMPARE(rig.sent, std::string("two"));
        rig.scale.Receive("Q1", 20);
        rig.scale.Tick(25);
        QCOMPARE(rig.sent, std::string("twoone"));
        rig.scale.Receive("Q2", 30);
        rig.scale.Tick(35);
        QCOMPARE(rig.sent, std::string("twoonetwo"));
    }

    // Queries are looked for a bounded way ahead: one out of turn beyond it is not heard,
    // until the replay comes near it.
    void queriesFarAheadAreHeardWhenNear()
    {
        QByteArrayList events{At(0, "open", "COM1 4800,N,8,1")};
        const int queries = int(TReplay::QueriesAhead) + 100;
        for (int i = 0; i < queries; ++i) {
            events << At(i, "tx", "Q" + QByteArray::number(i) + ";");
            events << At(i, "rx", "A" + QByteArray::number(i) + ";");
        }
        TScaleRig rig(Replaying(Record(events)));
        rig.scale.ConsoleOpened(0);
        const QByteArray last = QByteArray::number(queries - 1);
        rig.scale.Receive(("Q" + last + ";").toStdString(), 10);
        rig.scale.Tick(20);
        QCOMPARE(rig.sent, std::string());
        const QByteArray edge = QByteArray::number(TReplay::QueriesAhead - 1);
        rig.scale.Receive(("Q" + edge + ";").toStdString(), 30);
        rig.scale.Tick(40);
        QCOMPARE(QByteArray::fromStdString(rig.sent), "A" + edge + ";");
        rig.scale.Receive(("Q" + last + ";").toStdString(), 50);
        rig.scale.Tick(60);
        QCOMPARE(QByteArray::fromStdString(rig.sent), "A" + edge + ";A" + last + ";");
    }

    // Looping a record without queries, bytes from the console find nothing, and the replay
    // goes on.
    void loopWithoutQueriesHearsNothing()
    {
        TScaleRig rig(
            Replaying(Record({At(0, "open", "COM1 4800,N,8,1"), At(100, "rx", "a")}), true));
        rig.scale.ConsoleOpened(0);
        rig.scale.Receive("noise", 50);
        rig.scale.Tick(100);
        QCOMPARE(rig.sent, std::string("a"));
        QCOMPARE(rig.LogCount("query of record line"), 0);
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

    // A device that never sends a line break: its first line is told as too long once it
    // passes the limit, not read on forever.
    void recordLineWithoutEndIsTold()
    {
        auto zeros = std::make_unique<QFile>("/dev/zero");
        QVERIFY(zeros->open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        TRecordLines reader(std::move(zeros));
        QByteArray line;
        bool tooLong = false;
        QVERIFY(reader.Next(line, tooLong));
        QVERIFY(tooLong);
        QVERIFY(line.isEmpty());
        QVERIFY(reader.Offset() > TRecordLines::MaxLineBytes);
        QVERIFY(reader.Offset() < 2 * TRecordLines::MaxLineBytes);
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
        // the answers wait for their query, however long it takes; the wait is told once
        QCOMPARE(rig.scale.NextDueMs(), 10600 + TReplay::WaitNoticeMs);
        rig.scale.Tick(20000);
        QCOMPARE(rig.sent, std::string("frame 1frame 2"));
        QCOMPARE(rig.LogCount("replay waits for query 5: Q1"), 1);
        QCOMPARE(rig.scale.NextDueMs(), -1.0);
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
    // The simulator's formats are the console's, by the same names.
    void formatsAreTheConsoles()
    {
        QCOMPARE(SimFormats().size(), size_t(8));
        for (const TSimFormatInfo &info : SimFormats()) {
            const std::optional<TScaleFormat> format = FormatByName(info.name);
            QVERIFY2(format, info.name);
            QCOMPARE(FormatName(*format), QByteArray(info.name));
        }
        QCOMPARE(FindSimFormat("MT-SICS"), FindSimFormat("mt-sics"));
        QVERIFY(!FindSimFormat("mettler"));
        QVERIFY(!FindSimFormat("toled"));
    }

    void weightsAsShown_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("shown"); // empty: refused
        QTest::newRow("decimals kept") << QByteArray("123.40") << QByteArray("123.40");
        QTest::newRow("negative") << QByteArray("-12.5") << QByteArray("-12.5");
        QTest::newRow("plus dropped") << QByteArray("+7") << QByteArray("7");
        QTest::newRow("below one") << QByteArray(".5") << QByteArray();
        QTest::newRow("leading zero") << QByteArray("0.05") << QByteArray("0.05");
        QTest::newRow("negative zero") << QByteArray("-0.00") << QByteArray("0.00");
        QTest::newRow("comma") << QByteArray("12,5") << QByteArray();
        QTest::newRow("point at the end") << QByteArray("12.") << QByteArray();
        QTest::newRow("two points") << QByteArray("1.2.3") << QByteArray();
        QTest::newRow("sign alone") << QByteArray("-") << QByteArray();
        QTest::newRow("blank") << QByteArray(" 1") << QByteArray();
        QTest::newRow("nine digits") << QByteArray("1234567.89") << QByteArray("1234567.89");
        QTest::newRow("ten digits") << QByteArray("12345678.90") << QByteArray();
    }
    void weightsAsShown()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, shown);
        const std::optional<TDecimalWeight> weight = ParseDecimalWeight(text.toStdString());
        QCOMPARE(weight.has_value(), !shown.isEmpty());
        if (weight)
            QCOMPARE(QByteArray::fromStdString(weight->Signed()), shown);
    }

    // Each format's frame as its maker's manual lays it out, byte for byte, and what the
    // console's recogniser reads in it: the writers and the recogniser were made apart, from
    // the manuals, so each checks the other. A moving weight shows its first wobble (+3 in the
    // last digit).
    void formatFrames_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("weight");
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<QByteArray>("details");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("reading");
        const auto row = [](const char *name, const char *format, const char *weight,
                            const char *unit, const char *details, const QByteArray &frame,
                            const char *reading) {
            QTest::newRow(name) << QByteArray(format) << QByteArray(weight) << QByteArray(unit)
                                << QByteArray(details) << frame << QByteArray(reading);
        };
        // the manual's sample: 123.45 lb, gross, stable, tare 0, with its checksum
        row("toledo sample", "toledo", "123.45", "lb", "",
            QByteArray::fromHex("022C20203031323334353030303030300D36"),
            "123.45 lb gross tare=0.00");
        row("toledo net negative with tare", "toledo", "-12.5", "kg", "net tare=2",
            QByteArray("\x02\x2B\x33\x20"
                       "000125000020\r\x29"),
            "-12.5 kg net tare=2.0");
        row("toledo moving grams", "toledo", "250", "g", "moving",
            QByteArray("\x02\x2A\x38\x21"
                       "000253000000\r\x24"),
            "253 g moving gross tare=0");
        row("toledo overload", "toledo", "9999.9", "lb", "overload",
            QByteArray("\x02\x2B\x24\x20"
                       "099999000000\r\x15"),
            "lb gross tare=0.0 over");
        row("toledo underload", "toledo", "-0.5", "lb", "overload",
            QByteArray("\x02\x2B\x26\x20"
                       "000005000000\r\x3B"),
            "lb gross tare=0.0 under");
        row("mt-sics stable", "mt-sics", "100.00", "g", "", "S S     100.00 g\r\n", "100.00 g");
        row("mt-sics negative", "mt-sics", "-12.50", "kg", "", "S S     -12.50 kg\r\n",
            "-12.50 kg");
        row("mt-sics moving", "mt-sics", "100.00", "g", "moving", "S D     100.03 g\r\n",
            "100.03 g moving");
        row("mt-sics overload", "mt-sics", "1500", "g", "overload", "S +\r\n", "moving over");
        row("mt-sics underload", "mt-sics", "-1", "g", "overload", "S -\r\n", "moving under");
        // the manual's sample
        row("sma sample", "sma", "5.025", "lb", "", "\n 1G       5.025lb \r", "5.025 lb gross");
        row("sma net moving", "sma", "-2.50", "kg", "net moving", "\n 1NM      -2.47kg \r",
            "-2.47 kg moving net");
        row("sma centre of zero", "sma", "0.000", "lb", "", "\nZ1G       0.000lb \r",
            "0.000 lb gross");
        row("sma over capacity", "sma", "600.0", "lb", "overload", "\nO1G       600.0lb \r",
            "lb gross over");
        row("sma under capacity", "sma", "-5.0", "lb", "overload", "\nU1G        -5.0lb \r",
            "lb gross under");
        row("and stable", "and", "123.45", "g", "", "ST,+00123.45  g\r\n", "123.45 g");
        row("and negative", "and", "-12.5", "kg", "", "ST,-000012.5 kg\r\n", "-12.5 kg");
        row("and moving", "and", "0.500", "g", "moving", "US,+0000.503  g\r\n", "0.503 g moving");
        row("and overload", "and", "300", "g", "overload", "OL,+9999999E+19\r\n", "moving over");
        row("and underload", "and", "-1", "g", "overload", "OL,-9999999E+19\r\n", "moving under");
        row("sartorius stable", "sartorius", "123.45", "g", "", "+   123.45 g  \r\n", "123.45 g");
        row("sartorius net negative", "sartorius", "-1.5", "kg", "net", "N     -      1.5 kg \r\n",
            "-1.5 kg net");
        // no stability flag: the unit is left out while the weight moves
        row("sartorius moving", "sartorius", "20.00", "g", "moving", "+    20.03    \r\n",
            "20.03 moving");
        row("sartorius overload", "sartorius", "220", "g", "overload", "  H           \r\n",
            "moving over");
        row("sartorius underload", "sartorius", "-3", "g", "overload", "  L           \r\n",
            "moving under");
        row("ohaus stable", "ohaus", "12.5", "kg", "", "     12.5 kg    G  \r\n", "12.5 kg gross");
        row("ohaus net negative moving", "ohaus", "-0.25", "kg", "net moving",
            "-    0.22 kg   ?NET\r\n", "-0.22 kg moving net");
        row("ohaus pounds", "ohaus", "3", "lb", "", "        3 lb    G  \r\n", "3 lb gross");
        row("cas stable", "cas", "13.5", "kg", "", "ST,GS,1\xC4,000013.5 kg\r\n", "13.5 kg gross");
        row("cas net", "cas", "12.0", "kg", "net", "ST,NT,1\xC2,000012.0 kg\r\n", "12.0 kg net");
        row("cas moving negative", "cas", "-1.00", "kg", "moving", "US,GS,1\x84,-0000.97 kg\r\n",
            "-0.97 kg moving gross");
        row("cas overload", "cas", "60.0", "kg", "overload", "OL,GS,1\xC4,000060.0 kg\r\n",
            "kg moving gross over");
        row("cas zero in tonnes", "cas", "0.0", "t", "", "ST,GS,1\xC5,000000.0  t\r\n",
            "0.0 t gross");
        row("dini stable", "dini", "13.5", "kg", "", "ST,GS,    13.5,kg\r\n", "13.5 kg gross");
        row("dini net moving", "dini", "-2.00", "g", "net moving", "US,NT,   -1.97, g\r\n",
            "-1.97 g moving net");
        row("dini overload", "dini", "3000", "kg", "overload", "OL,GS,    3000,kg\r\n",
            "kg moving gross over");
        row("dini underload", "dini", "-10", "kg", "overload", "UL,GS,     -10,kg\r\n",
            "kg moving gross under");
    }
    void formatFrames()
    {
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, weight);
        QFETCH(QByteArray, unit);
        QFETCH(QByteArray, details);
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, reading);
        TFormatPlay play = Play(format, weight, unit, details);
        QCOMPARE(CheckFormatPlay(play), std::string());
        TFormatScale scale(play);
        const QByteArray sent = QByteArray::fromStdString(scale.Frame(0));
        QCOMPARE(sent, frame);
        const std::optional<TScaleReading> read = ReadFrame(sent);
        QVERIFY2(read, "the console reads no frame in it");
        QCOMPARE(FormatName(read->format), format);
        QCOMPARE(Words(*read), reading);
    }

    // The console's scan of an unknown scale sends the line end, then its read-only requests
    // one at a time: each scale answers its own with its frame and leaves the others (MT-SICS
    // names them unknown); the streaming scales answer none, and so does SMA, whose W request
    // a Dini Argeo would read as a preset tare.
    void answersOnlyItsOwnRequest_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArrayList>("answers"); // to each scan request; "=": the frame
        const QByteArray es = "ES\r\n";
        QTest::newRow("mt-sics") << QByteArray("mt-sics") << QByteArrayList{"=", es, es, es, es};
        QTest::newRow("sma") << QByteArray("sma") << QByteArrayList{"", "", "", "", ""};
        QTest::newRow("and") << QByteArray("and") << QByteArrayList{"", "=", "", "", ""};
        QTest::newRow("sartorius")
            << QByteArray("sartorius") << QByteArrayList{"", "", "", "", "="};
        QTest::newRow("ohaus") << QByteArray("ohaus") << QByteArrayList{"", "", "=", "", ""};
        QTest::newRow("dini") << QByteArray("dini") << QByteArrayList{"", "", "", "=", ""};
        QTest::newRow("toledo") << QByteArray("toledo") << QByteArrayList{"", "", "", "", ""};
        QTest::newRow("cas") << QByteArray("cas") << QByteArrayList{"", "", "", "", ""};
    }
    void answersOnlyItsOwnRequest()
    {
        QFETCH(QByteArray, format);
        QFETCH(QByteArrayList, answers);
        QByteArrayList sent;
        for (const TReadOnlyRequest &request : ReadOnlyRequests())
            sent << request.bytes;
        QCOMPARE(sent, ScanRequests);
        const TFormatPlay play = Play(format, "1.50", "");
        const QByteArray frame = QByteArray::fromStdString(TFormatScale(play).Frame(0));
        QByteArray all;
        for (QByteArray &answer : answers)
            all += answer = answer == "=" ? frame : answer;
        // one at a time
        TFormatScale scale(play);
        QCOMPARE(Answer(scale, RequestLineEnd), QByteArray());
        for (int i = 0; i < ScanRequests.size(); ++i)
            QCOMPARE(Answer(scale, ScanRequests[i]), answers[i]);
        // back to back in one chunk, and byte by byte
        const QByteArray round = RequestLineEnd + ScanRequests.join();
        TFormatScale chunked(play);
        QCOMPARE(Answer(chunked, round), all);
        TFormatScale trickled(play);
        QByteArray pieces;
        for (const char byte : round)
            pieces += Answer(trickled, QByteArray(1, byte));
        QCOMPARE(pieces, all);
    }

    // A scale that reads lines reads a request as such a scale does: the whole line, ended as
    // its format ends it. Anything glued to a request (another maker's ESC P without a line
    // end, a lone CR, a blank) makes it an unknown command, which gets no weight.
    void requestsAreReadStrictly_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("answer"); // "=": the frame
        const QByteArray es = "ES\r\n";
        QTest::newRow("mt-sics SI")
            << QByteArray("mt-sics") << QByteArray("SI\r\n") << QByteArray("=");
        QTest::newRow("mt-sics SI after ESC P")
            << QByteArray("mt-sics") << QByteArray("\x1bPSI\r\n") << es;
        QTest::newRow("mt-sics SI, its line ended first")
            << QByteArray("mt-sics") << QByteArray("\x1bP\r\nSI\r\n") << es + "=";
        QTest::newRow("mt-sics SI before a lone CR")
            << QByteArray("mt-sics") << QByteArray("SI\rQ\r\n") << es;
        QTest::newRow("mt-sics SI ended by LF alone")
            << QByteArray("mt-sics") << QByteArray("SI\n") << QByteArray();
        QTest::newRow("mt-sics SI after a blank")
            << QByteArray("mt-sics") << QByteArray(" SI\r\n") << es;
        QTest::newRow("mt-sics, an overlong line")
            << QByteArray("mt-sics") << QByteArray(40, 'x') + "SI\r\n"
            << es;
        QTest::newRow("dini READ")
            << QByteArray("dini") << QByteArray("READ\r\n") << QByteArray("=");
        QTest::newRow("dini READ ended by CR alone")
            << QByteArray("dini") << QByteArray("READ\r") << QByteArray();
        QTest::newRow("dini READ after ESC P")
            << QByteArray("dini") << QByteArray("\x1bPREAD\r\n") << QByteArray();
        QTest::newRow("ohaus IP ended by CR")
            << QByteArray("ohaus") << QByteArray("IP\r") << QByteArray("=");
        QTest::newRow("ohaus IP glued")
            << QByteArray("ohaus") << QByteArray("QIP\r\n") << QByteArray();
        QTest::newRow("a&d Q") << QByteArray("and") << QByteArray("Q\r\n") << QByteArray("=");
        QTest::newRow("a&d Q glued")
            << QByteArray("and") << QByteArray("\x1bPQ\r\n") << QByteArray();
        QTest::newRow("sartorius ESC P")
            << QByteArray("sartorius") << QByteArray("\x1bP") << QByteArray("=");
        QTest::newRow("sartorius ESC P with its line end")
            << QByteArray("sartorius") << QByteArray("\x1bP\r\n") << QByteArray("=");
        QTest::newRow("sma W") << QByteArray("sma") << QByteArray("\nW\r") << QByteArray("=");
        QTest::newRow("sma W glued") << QByteArray("sma") << QByteArray("\nWQ\r") << QByteArray();
    }
    void requestsAreReadStrictly()
    {
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, answer);
        const TFormatPlay play = Play(format, "3.25", "");
        TFormatScale scale(play);
        answer.replace("=", QByteArray::fromStdString(scale.Frame(0)));
        QCOMPARE(Answer(scale, bytes), answer);
    }

    // The simulator counts every byte the console sent, read or not, and says the count at
    // the hang-up: a streaming scale that a scan found by listening got none.
    void countsWhatItReceived()
    {
        TScaleRig streaming(Playing(Play("toledo", "1.00", "kg")));
        streaming.scale.Tick(100);
        QCOMPARE(streaming.scale.ReceivedBytes(), std::uint64_t(0));
        streaming.scale.LogHangUp(150);
        QCOMPARE(streaming.LogCount("received 0 bytes in all"), 1);
        TScaleRig asked(Playing(Play("mt-sics", "1.00", "g")));
        asked.scale.Receive("SI\r", 10);
        asked.scale.Receive("\n\x1bP", 20);
        QCOMPARE(asked.scale.ReceivedBytes(), std::uint64_t(6));
        asked.scale.LogReceived(30);
        QCOMPARE(asked.LogCount("received 6 bytes in all"), 1);
    }

    // What the console sends to an unknown scale is what the simulated scale of that format
    // answers, and the console reads the answer as that format's.
    void consolesRequestsReachTheirFormat()
    {
        for (const TReadOnlyRequest &request : ReadOnlyRequests()) {
            const TFormatPlay play = Play(FormatName(request.format), "-2.5", "");
            TFormatScale scale(play);
            const QByteArray answer = Answer(scale, request.bytes);
            const std::optional<TScaleReading> read = ReadFrame(answer);
            QVERIFY2(read, answer);
            QCOMPARE(read->format, request.format);
            QCOMPARE(read->value, QByteArray("-2.5"));
        }
    }

    // Garbage from the line neither crashes a scale nor piles up: nothing is answered but
    // MT-SICS's syntax errors, and the next request after a line end is answered at once.
    void garbageIsLeft()
    {
        QByteArray garbage;
        for (int i = 0; i < 1024; ++i)
            garbage += char(i & 0xFF);
        quint32 seed = 12345;
        for (int i = 0; i < 4096; ++i) {
            seed = seed * 1103515245u + 12345u;
            garbage += char(seed >> 24);
        }
        for (const TSimFormatInfo &info : SimFormats()) {
            TFormatScale scale(Play(info.name, "7.00", ""));
            QByteArray answers;
            for (qsizetype at = 0; at < garbage.size(); at += 7)
                answers += Answer(scale, garbage.mid(at, 7));
            if (info.format == TSimFormat::MtSics)
                answers.replace("ES\r\n", "");
            QVERIFY2(answers.isEmpty(), info.name);
            const qsizetype own = std::find_if(ReadOnlyRequests().begin(), ReadOnlyRequests().end(),
                                               [&](const TReadOnlyRequest &r) {
                                                   return FormatName(r.format) == info.name;
                                               }) -
                                  ReadOnlyRequests().begin();
            if (own == qsizetype(ReadOnlyRequests().size()))
                continue; // streams only
            const QByteArray answer =
                Answer(scale, RequestLineEnd + ReadOnlyRequests()[size_t(own)].bytes);
            QVERIFY2(answer.endsWith(QByteArray::fromStdString(scale.Frame(0))), info.name);
            QVERIFY2(ReadLastFrame(answer), info.name);
        }
    }

    // The streaming formats stream without --stream, every 100 ms, or at the pace given.
    void streamingFormatsStream()
    {
        TScaleRig rig(Playing(Play("toledo", "123.45", "lb")));
        QCOMPARE(rig.scale.NextDueMs(), 100.0);
        rig.scale.Tick(100);
        rig.scale.Tick(200);
        const std::string frame =
            QByteArray::fromHex("022C20203031323334353030303030300D36").toStdString();
        QCOMPARE(rig.sent, frame + frame);
        QCOMPARE(rig.LogCount("plays toledo 123.45 lb"), 1);

        TScaleConfig paced = Playing(Play("cas", "1.0", "kg"));
        paced.streamEveryMs = 250;
        TScaleRig cas(paced);
        QCOMPARE(cas.scale.NextDueMs(), 250.0);
        // a format that answers requests streams only when told to
        TScaleRig asked(Playing(Play("dini", "1.0", "kg")));
        QCOMPARE(asked.scale.NextDueMs(), -1.0);
    }

    // MT-SICS: SI answers at once, "S D" while the weight moves and "S S" once it settles; S
    // waits for the stable weight; SIR repeats until the next command.
    void mtSicsMotionThenStable()
    {
        TScaleRig rig(Playing(Play("mt-sics", "100.00", "g", "moving")));
        rig.scale.Receive("SI\r\n", 100);
        QCOMPARE(rig.sent, std::string("S D     100.03 g\r\n"));
        rig.sent.clear();
        rig.scale.Receive("SI\r\n", 200);
        QCOMPARE(rig.sent, std::string("S D      99.98 g\r\n"));
        rig.sent.clear();
        rig.scale.Receive("S\r\n", 300);
        QCOMPARE(rig.sent, std::string());
        QCOMPARE(rig.scale.NextDueMs(), 1000.0);
        rig.scale.Tick(999);
        QCOMPARE(rig.sent, std::string());
        rig.scale.Tick(1000);
        QCOMPARE(rig.sent, std::string("S S     100.00 g\r\n"));
        QCOMPARE(rig.scale.NextDueMs(), -1.0);
        rig.sent.clear();
        rig.scale.Receive("SI\r\n", 1100);
        QCOMPARE(rig.sent, std::string("S S     100.00 g\r\n"));

        rig.sent.clear();
        rig.scale.Receive("SIR\r\n", 2000);
        QCOMPARE(rig.scale.NextDueMs(), 2100.0);
        rig.scale.Tick(2100);
        rig.scale.Tick(2200);
        QCOMPARE(QByteArray::fromStdString(rig.sent).count("S S     100.00 g\r\n"), 3);
        rig.scale.Receive("SI\r\n", 2250);
        QCOMPARE(rig.scale.NextDueMs(), -1.0);
        QCOMPARE(QByteArray::fromStdString(rig.sent).count("S S     100.00 g\r\n"), 4);
    }

    // Ohaus's SP waits for the stable weight as MT-SICS's S does; an overload does not wait.
    void stablePrintWaitsForStability()
    {
        TScaleRig rig(Playing(Play("ohaus", "2.0", "kg", "moving")));
        rig.scale.Receive("SP\r\nSP\r\n", 10);
        QCOMPARE(rig.sent, std::string());
        rig.scale.Tick(1000);
        QCOMPARE(rig.sent, std::string("      2.0 kg    G  \r\n"
                                       "      2.0 kg    G  \r\n"));
        TScaleRig over(Playing(Play("mt-sics", "5000", "g", "moving overload")));
        over.scale.Receive("S\r\n", 10);
        QCOMPARE(over.sent, std::string("S +\r\n"));
    }

    // At other settings than its own the scale answers every chunk with its frame, garbled.
    void formatAnswersGarbledAtOtherSettings()
    {
        TScaleConfig config = Playing(Play("dini", "1.0", "kg"));
        config.line = {9600, 'N', 8, 10};
        TScaleRig rig(config);
        rig.scale.SetPeerLine({2400, 'N', 8, 10}, 0);
        rig.scale.Receive("xyz", 10);
        QVERIFY(!rig.sent.empty());
        QVERIFY(rig.sent != "ST,GS,     1.0,kg\r\n");
    }
};

QTEST_GUILESS_MAIN(TestScaleSim)
#include "tst_scalesim.moc"
