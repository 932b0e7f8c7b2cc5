// The fourth status panel: the last reading of a scale's frame in a short form; a packet that
// is no reading leaves it, CLS empties it, and a stream that never pauses keeps it current.

#include "support/ConsoleFixture.h"
#include "window/StatusPanels.h"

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
    console.Receive(Toledo("000500").left(17), 10);
    QCOMPARE(console.Panel(pnReading), QByteArray("5.00 lb"));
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

QTEST_MAIN(TestReadingPanel)
#include "tst_readingpanel.moc"
