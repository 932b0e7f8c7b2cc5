// The frames of a scale in a line cut into packets by idle time: a frame that a pause cut
// into packets is read when its end comes, whatever the packet gap, and a frame that begins a
// packet is read after bytes that never became one.

#include "shell/FrameStream.h"

#include <QTest>

namespace {

// A chunk as the session hands it over: its bytes, and whether a silence came before it.
struct TChunk {
    QByteArray bytes;
    bool newPacket;
};

const QByteArray Frame = "S S     100.00 g\r\n";  // MT-SICS, stable
const QByteArray Other = "S D      12.50 kg\r\n"; // MT-SICS, moving
// Toledo continuous, 123.45 lb, without its checksum byte; 0x36 is the right one.
const QByteArray Toledo("\x02\x2C\x20\x20"
                        "012345"
                        "000000"
                        "\r");

// The readings of the chunks, one "value unit" each.
QByteArrayList ReadingsOf(const QList<TChunk> &chunks)
{
    TFrameStream stream;
    QByteArrayList readings;
    for (const TChunk &chunk : chunks)
        for (const TScaleReading &reading : stream.Add(chunk.bytes, chunk.newPacket))
            readings << reading.value + ' ' + reading.unit;
    return readings;
}

// The bytes cut into chunks of `size`, each its own packet, as a packet gap of 0 cuts them.
QList<TChunk> EveryChunkAPacket(const QByteArray &bytes, int size)
{
    QList<TChunk> chunks;
    for (qsizetype at = 0; at < bytes.size(); at += size)
        chunks << TChunk{bytes.mid(at, size), true};
    return chunks;
}

} // namespace

Q_DECLARE_METATYPE(QList<TChunk>)

class TestFrameStream : public QObject {
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void everyCutOfAFrame();
    void keepsNoMoreThanAFrame();
    void toledoChecksumDecides_data();
    void toledoChecksumDecides();
};

void TestFrameStream::reads_data()
{
    QTest::addColumn<QList<TChunk>>("chunks");
    QTest::addColumn<QByteArrayList>("readings");
    QTest::newRow("one packet") << QList<TChunk>{{Frame, true}} << QByteArrayList{"100.00 g"};
    QTest::newRow("split by a pause")
        << QList<TChunk>{{Frame.left(7), true}, {Frame.mid(7), true}} << QByteArrayList{"100.00 g"};
    QTest::newRow("split into three packets")
        << QList<TChunk>{{Frame.left(3), true}, {Frame.mid(3, 9), true}, {Frame.mid(12), true}}
        << QByteArrayList{"100.00 g"};
    QTest::newRow("split within a packet")
        << QList<TChunk>{{Frame.left(7), true}, {Frame.mid(7), false}}
        << QByteArrayList{"100.00 g"};
    QTest::newRow("split, then whole frames")
        << QList<TChunk>{{Frame.left(10), true}, {Frame.mid(10) + Other, true}, {Frame, true}}
        << QByteArrayList{"100.00 g", "12.50 kg", "100.00 g"};
    QTest::newRow("split before its CR")
        << QList<TChunk>{{Other.left(Other.size() - 2), true}, {"\r\n", true}}
        << QByteArrayList{"12.50 kg"};
    QTest::newRow("the rest of a frame lost, the next whole")
        << QList<TChunk>{{Frame.left(10), true}, {Other, true}} << QByteArrayList{"12.50 kg"};
    QTest::newRow("noise, then a frame split by a pause")
        << QList<TChunk>{{"xyz", true}, {Other.left(6), true}, {Other.mid(6), true}}
        << QByteArrayList{"12.50 kg"};
    QTest::newRow("the command starts inside a frame")
        << QList<TChunk>{{Frame.mid(4), false}, {Other, false}} << QByteArrayList{"12.50 kg"};
}

void TestFrameStream::reads()
{
    QFETCH(QList<TChunk>, chunks);
    QFETCH(QByteArrayList, readings);
    QCOMPARE(ReadingsOf(chunks), readings);
}

// A stream of frames cut into packets of every size from one byte on: each frame is read
// once, as a packet gap of 0 cuts a line at every chunk.
void TestFrameStream::everyCutOfAFrame()
{
    const QByteArray stream = Frame + Other + Frame + Other;
    const QByteArrayList whole = ReadingsOf({{stream, true}});
    QCOMPARE(whole, (QByteArrayList{"100.00 g", "12.50 kg", "100.00 g", "12.50 kg"}));
    for (int size = 1; size <= stream.size(); ++size)
        QVERIFY2(ReadingsOf(EveryChunkAPacket(stream, size)) == whole,
                 QByteArray::number(size).constData());
}

// Bytes in which no frame ends are kept only as long as a frame can be: after a long run of
// noise, a frame that comes whole is read, and noise split over packets never makes one.
void TestFrameStream::keepsNoMoreThanAFrame()
{
    TFrameStream stream;
    for (int i = 0; i < 100; ++i)
        QVERIFY(stream.Add(QByteArray(50, 'x'), true).empty());
    const std::vector<TScaleReading> readings = stream.Add(Frame, true);
    QCOMPARE(readings.size(), size_t(1));
    QCOMPARE(readings.front().value, QByteArray("100.00"));
}

void TestFrameStream::toledoChecksumDecides_data()
{
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("newPacket");
    QTest::addColumn<QByteArray>("reading");
    QTest::newRow("a bad checksum in the next chunk")
        << QByteArray("\x37") << false << QByteArray("123.45 lb - checksum-failed");
    QTest::newRow("a bad checksum and the next frame")
        << QByteArray("\x37\x02\x2C") << false << QByteArray("123.45 lb - checksum-failed");
    QTest::newRow("the right checksum")
        << QByteArray("\x36") << false << QByteArray("123.45 lb stable");
    QTest::newRow("the next frame, no checksum")
        << QByteArray("\x02\x2C") << false << QByteArray("123.45 lb stable");
    QTest::newRow("a new packet: none came")
        << QByteArray("S S     1.00 g\r\n") << true << QByteArray("123.45 lb stable");
}

// A Toledo frame whose CR ends a chunk is not taken until the next byte, which may be its
// checksum, or the packet's end decides.
void TestFrameStream::toledoChecksumDecides()
{
    QFETCH(QByteArray, after);
    QFETCH(bool, newPacket);
    QFETCH(QByteArray, reading);
    const auto describe = [](const TScaleReading &r) {
        return r.value + ' ' + r.unit + ' ' +
               (!r.motionKnown ? "-"
                : r.stable     ? "stable"
                               : "moving") +
               (r.checksumFailed ? " checksum-failed" : "");
    };
    TFrameStream stream;
    QVERIFY(stream.Add(Toledo, true).empty());
    QVERIFY(stream.AwaitsEnd());
    const std::vector<TScaleReading> readings = stream.Add(after, newPacket);
    QVERIFY(!readings.empty());
    QCOMPARE(describe(readings.front()), reading);
    QVERIFY(!stream.AwaitsEnd());

    // the line quiet for the gap ends the packet: the frame is taken as it came
    TFrameStream quiet;
    QVERIFY(quiet.Add(Toledo, true).empty());
    const std::vector<TScaleReading> ended = quiet.End();
    QCOMPARE(ended.size(), size_t(1));
    QCOMPARE(describe(ended.front()), QByteArray("123.45 lb stable"));
    QVERIFY(quiet.End().empty());
}

QTEST_APPLESS_MAIN(TestFrameStream)
#include "tst_FrameStream.moc"
