// The fourth status panel: the last reading of a scale's frame in a short form; a packet that
// is no reading leaves it for a while, CLS, new line settings, another port and a break empty
// it, and a stream that never pauses keeps it current.

#include "controls/ButtonComps.h"
#include "controls/FittedFont.h"
#include "support/ConsoleFixture.h"
#include "support/ModalDriver.h"
#include "support/ScreensDir.h"
#include "support/VirtualComPort.h"
#include "window/StatusPanels.h"

#include <QDir>
#include <QFontMetrics>
#include <QTest>

namespace {

QByteArray Toledo(const QByteArray &weight, char swb = 0x20)
{
    QByteArray frame = "\x02\x2C";
    frame += swb;
    frame += ' ' + weight + "000000\r";
    int sum = 0;
    for (const char byte : frame)
        sum += byte & 0x7F;
    return frame + char(-sum & 0x7F);
}

} // namespace

class TestReadingPanel : public QObject {
    Q_OBJECT
private slots:
    void showsTheLastReading();
    void frameSplitOverChunks();
    void endlessStreamStaysCurrent();
    void emptiesWhenTheLineChanges_data();
    void emptiesWhenTheLineChanges();
    void emptiesWhenOnlyNoiseComes();
    void signOfALineBeforeALongOne();
    void lengthAndLongValueShownWhole();
};

void TestReadingPanel::showsTheLastReading()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    QCOMPARE(console.Panel(pnReading), QByteArray());
    const struct {
        QByteArray packet;
        QByteArray shown;
    } steps[] = {
        {"S S     100.00 g\r\n", "100.00 g"},
        {"A/B=00123SF\r\n", "100.00 g"}, // no reading: the last one stays
        {"S D     100.05 g\r\n", "~100.05 g"},
        {"ST,NT,-0002.50kg\r\n", "-2.50 kg N"},
        {Toledo("012345"), "123.45 lb"},
        {"S +\r\n", "OL"},
        {"\x01\xff garbage \r\n", "OL"},
    };
    for (const auto &step : steps) {
        console.Receive(step.packet, 200);
        QCOMPARE(console.Panel(pnReading), step.shown);
    }
    form->CLSBtnClick();
    QCOMPARE(console.Panel(pnReading), QByteArray());
}

// The line hands a frame over in pieces: read once it is whole; Toledo's checksum byte, after
// the CR, still counts.
void TestReadingPanel::frameSplitOverChunks()
{
    TConsoleFixture console;
    console.CreateIdle();
    const QByteArray bad = Toledo("012345").chopped(1) + '\x37';
    console.Receive(bad.left(5), 200);
    console.Receive(bad.mid(5, 12), 10);
    console.Receive(bad.mid(17), 10);
    QCOMPARE(console.Panel(pnReading), QByteArray("CKS?"));
    // A frame whose CR ends the chunk waits for the next byte, which may be its checksum.
    const QByteArray good = Toledo("000500");
    console.Receive(good.left(17), 10);
    QCOMPARE(console.Panel(pnReading), QByteArray("CKS?"));
    console.Receive(good.mid(17), 10);
    QCOMPARE(console.Panel(pnReading), QByteArray("5.00 lb"));
    const QByteArray corrupt = Toledo("000600").chopped(1) + '\x37';
    console.Receive(corrupt.left(17), 10);
    QCOMPARE(console.Panel(pnReading), QByteArray("5.00 lb"));
    console.Receive(corrupt.mid(17) + "\x02\x2C", 10);
    QCOMPARE(console.Panel(pnReading), QByteArray("CKS?"));
    // Or for the packet's end: the next chunk after a pause finds it whole without one.
    console.Receive(Toledo("000700").left(17), 200);
    QCOMPARE(console.Panel(pnReading), QByteArray("CKS?"));
    console.Receive(QByteArray(1, '\0'), 200);
    QCOMPARE(console.Panel(pnReading), QByteArray("7.00 lb"));
}

// Frames without a pause between them make one packet that runs past what a packet keeps: the
// reading still follows the last frame.
void TestReadingPanel::endlessStreamStaysCurrent()
{
    TConsoleFixture console;
    console.CreateIdle();
    for (int i = 0; i < 400; ++i) {
        const QByteArray weight = QByteArray::number(1000 + i).rightJustified(6, '0');
        console.Receive(Toledo(weight), 10);
    }
    QVERIFY(console.Form()->Session()->PacketLength() > TConsoleSession::PacketCap);
    QCOMPARE(console.Panel(pnReading), QByteArray("13.99 lb"));
}

void TestReadingPanel::emptiesWhenTheLineChanges_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("baud rate") << 0;
    QTest::newRow("parity") << 1;
    QTest::newRow("another port") << 2;
    QTest::newRow("a break") << 3;
}

// What the panel showed was read at other settings, on another port or before the break.
void TestReadingPanel::emptiesWhenTheLineChanges()
{
    QFETCH(int, change);
    TConsoleFixture console({"COM1", "COM2"});
    TKS_MAINFORM *form = console.CreateIdle();
    console.Receive("S S     100.00 g\r\n", 200);
    QCOMPARE(console.Panel(pnReading), QByteArray("100.00 g"));
    switch (change) {
    case 0:
        form->BBaudClick();
        break;
    case 1:
        form->BParityClick();
        break;
    case 2:
        form->BPortClick();
        QCOMPARE(form->BPort->Caption(), QByteArray("F2 COM2"));
        break;
    default:
        console.Boxes().ExpectClick(QStringLiteral("OK"));
        console.Registry().Remove("COM1");
        QVERIFY(console.Boxes().WaitForCount(1));
        break;
    }
    QCOMPARE(console.Panel(pnReading), QByteArray());
}

// Packets keep coming, none with a reading (noise at the wrong baud rate): the last reading is
// kept for ReadingStaleMs, then the panel empties; a reading shows again at once.
void TestReadingPanel::emptiesWhenOnlyNoiseComes()
{
    TConsoleFixture console;
    console.CreateIdle();
    console.Receive("S S     100.00 g\r\n", 200);
    const QByteArray noise("\x00\xF0\r\x8C\n", 5);
    qint64 since = 0;
    while (since + 500 <= TKS_MAINFORM::ReadingStaleMs) {
        console.Receive(noise, 500);
        since += 500;
        QCOMPARE(console.Panel(pnReading), QByteArray("100.00 g"));
    }
    console.Receive(noise, TKS_MAINFORM::ReadingStaleMs + 1 - since);
    QCOMPARE(console.Panel(pnReading), QByteArray());
    console.Receive("S D     100.05 g\r\n", 200);
    QCOMPARE(console.Panel(pnReading), QByteArray("~100.05 g"));
}

// A frame followed in the same chunk by a long line, the two longer than the bytes a frame is
// read from: the frame keeps its sign, and a long line's cut tail is never read as a frame.
void TestReadingPanel::signOfALineBeforeALongOne()
{
    TConsoleFixture console;
    console.CreateIdle();
    console.Receive("-       1234.5 kg\r\n" + QByteArray(50, '#'), 200);
    QCOMPARE(console.Panel(pnReading), QByteArray("-1234.5 kg"));
    // a line of blanks ends in what looks like a frame, but is only its tail
    console.Receive("S S     100.00 g\r\n", 200);
    console.Receive(QByteArray(70, ' ') + "2.5 kg\r\n", 10);
    QCOMPARE(console.Panel(pnReading), QByteArray("100.00 g"));
}

// The packet's length, up to the packet cap, and a long reading are shown whole; the picture
// of the bar is saved to be looked at.
void TestReadingPanel::lengthAndLongValueShownWhole()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    console.ShowAndActivate();
    const QByteArray frame = "S D   -1234.567 lb:oz\r\n";
    const QByteArray packet = QByteArray(352 - frame.size() - 2, 'x') + "\r\n" + frame;
    QCOMPARE(packet.size(), 352);
    console.Receive(packet, 200);
    QCOMPARE(console.Panel(pnLength), QByteArray("352"));
    QCOMPARE(console.Panel(pnReading), QByteArray("~-1234.567 lb:oz"));
    TStatusBar *bar = form->findChild<TStatusBar *>();
    QVERIFY(bar);
    // The length panel's room for its text, as the bar lays it out: every length up to the
    // packet cap fits it, narrowed as need be.
    constexpr int LengthRoom = 26 - 2 - 3;
    for (const QByteArray &length :
         {QByteArray("352"), QByteArray("126"), QByteArray::number(TConsoleSession::PacketCap)}) {
        const QString text = QString::fromLatin1(length);
        QVERIFY2(QFontMetrics(FittedFont(bar->font(), text, LengthRoom)).horizontalAdvance(text) <=
                     LengthRoom,
                 length.constData());
    }
    QTRY_VERIFY(!bar->grab().isNull());
    QVERIFY(bar->grab().save(QDir(ScreensDir()).filePath("readingpanel.png")));
}

QTEST_MAIN(TestReadingPanel)
#include "tst_readingpanel.moc"
