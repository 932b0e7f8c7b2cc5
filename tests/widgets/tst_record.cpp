// The session record (ks --log) of a console on the virtual line: every byte sent and
// received in order, also those the pane trims and those past the packet cap; the port,
// its settings, modes, scan combinations and line errors; a disk that fails or stalls.

#include "controls/CrossEdit.h"
#include "platform/CodePage1250.h"
#include "session/SessionRecord.h"
#include "support/ConsoleFixture.h"
#include "support/RecordMedium.h"
#include "text/RecordFormat.h"
#include "window/AnswerPane.h"

#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The fixture's clock's offset from UTC as the record says it.
const QByteArray SummerZone = "+02:00";

// The record's lines after the line naming the columns and the clock's zone, which the
// session tells before its first event.
QList<TRecordLine> ReadRecord(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 3 || lines.first() != RecordHeader() || !lines.last().isEmpty() ||
        !lines[1].endsWith(QByteArray("\t") + RecordEvent::Zone + '\t' + SummerZone)) {
        qWarning("not a record: %s", text.left(200).constData());
        return {};
    }
    QList<TRecordLine> record;
    for (const QByteArray &text : lines.mid(2, lines.size() - 3)) {
        TRecordLine line;
        QByteArray reason;
        if (!ParseRecordLine(text, line, reason)) {
            qWarning("%s: %s", text.constData(), reason.constData());
            return {};
        }
        record.append(line);
    }
    return record;
}

QList<TRecordLine> ReadRecordFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? ReadRecord(file.readAll()) : QList<TRecordLine>();
}

// "event data" of each line, the bytes of sent and received chunks left out.
QByteArrayList Events(const QList<TRecordLine> &record)
{
    QByteArrayList events;
    for (const TRecordLine &line : record) {
        const bool chunk = line.event == RecordEvent::Sent || line.event == RecordEvent::Received;
        events << (chunk ? line.event : line.event + ' ' + line.data);
    }
    return events;
}

QByteArray Joined(const QList<TRecordLine> &record, const char *event)
{
    QByteArray bytes;
    for (const TRecordLine &line : record)
        if (line.event == event)
            bytes += line.data;
    return bytes;
}

qint64 ClockMsecs(const TConsoleFixture &console)
{
    return console.Clock()->LocalMsecs();
}

} // namespace

class TestRecord : public QObject {
    Q_OBJECT
private slots:
    void everyByteInOrder();
    void portsSettingsAndModes();
    void lineErrorAndReopen();
    void settingRefusedHalfWayKeepsWhatTookOnRecord();
    void failingDiskShowsOneBoxAndTheConsoleGoesOn();
    void stalledDiskDoesNotHoldUpTheWindow();
    void zoneToldWhenItChanges();
    void sessionBeginsOnALineOfItsOwn_data();
    void sessionBeginsOnALineOfItsOwn();
};

void TestRecord::everyByteInOrder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("visit.log");
    TConsoleFixture console;
    console.RecordTo(OpenRecord(path));
    TKS_MAINFORM *form = console.Create();
    console.ShowAndActivate();
    console.PickProfile("Vorex");
    form->TXedit->setFocus();
    const qint64 sentAt = ClockMsecs(console);
    console.Key(Qt::Key_Return);

    // the answer in two chunks; sixty packets, more than the pane keeps; a packet past the
    // cap, which ends with every byte value
    QList<QByteArray> chunks{"A/B=001", "23SF\r\n"};
    QList<qint64> gaps{2000, 20};
    for (int i = 0; i < 60; ++i) {
        chunks << "packet " + QByteArray::number(i) + "\r\n";
        gaps << 150;
    }
    for (int i = 0; i < 8; ++i) {
        chunks << QByteArray(700, char('a' + i));
        gaps << (i == 0 ? 300 : 5);
    }
    QByteArray all;
    for (int value = 0; value < 256; ++value)
        all += char(value);
    chunks << all;
    gaps << 5;
    QList<qint64> receivedAt;
    for (int i = 0; i < chunks.size(); ++i) {
        console.Receive(chunks[i], gaps[i]);
        receivedAt << ClockMsecs(console);
    }
    QCOMPARE(form->MAnswer->LineCount(), TKS_MAINFORM::PaneLineLimit);
    QCOMPARE(form->Packet().size(), TKS_MAINFORM::PacketCap);
    const QByteArray sent = console.Device()->Written();
    console.Clock()->Advance(1000);
    const qint64 endedAt = ClockMsecs(console);
    console.DestroyForm();

    const QList<TRecordLine> record = ReadRecordFile(path);
    QVERIFY(!record.isEmpty());
    QByteArrayList expected{"open COM1 4800,N,8,1", "line 4800,E,8,1", "tx"};
    for (int i = 0; i < chunks.size(); ++i)
        expected << "rx";
    expected << "end ";
    QCOMPARE(Events(record), expected);
    QCOMPARE(Joined(record, RecordEvent::Sent), QByteArray("XA/B?\r\n"));
    QCOMPARE(Joined(record, RecordEvent::Sent), sent);
    QCOMPARE(record[2].localMsecs, sentAt);
    // gaps count from the start-up, as the window's do, until the first chunk
    QCOMPARE(record[0].gapMsecs, 0);
    QCOMPARE(record[2].gapMsecs, sentAt - record[0].localMsecs);
    // each chunk as it came, stamped with the window's clock and its gap
    for (int i = 0; i < chunks.size(); ++i) {
        const TRecordLine &line = record[3 + i];
        QCOMPARE(line.data, chunks[i]);
        QCOMPARE(line.gapMsecs, gaps[i]);
        QCOMPARE(line.localMsecs, receivedAt[i]);
    }
    QCOMPARE(record.last().localMsecs, endedAt);
    QCOMPARE(record.last().gapMsecs, 1000);
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(record[3].localMsecs, Qt::UTC).date(),
             QDate(2024, 5, 6));
}

void TestRecord::portsSettingsAndModes()
{
    TRecordMedium medium;
    TConsoleFixture console({"COM1", "COM2"});
    console.RecordTo(medium.Writer());
    TKS_MAINFORM *form = console.CreateIdle();
    console.Key(Qt::Key_F3);
    console.Key(Qt::Key_F2);
    console.Key(Qt::Key_F2);

    // repeat every 50 ms until a key stops it
    console.ExpectValues({"50"});
    form->ismbtnClick();
    console.Reactivate();
    QTRY_VERIFY(console.Device()->Written().size() >= 2 * 8);
    console.Key(Qt::Key_F3); // stops the mode; no character for the transmit field
    QCOMPARE(form->Mode(), mdIdle);

    // answer mode answers one query
    console.ExpectValues({"Q", "R"});
    form->valaszbtnClick();
    console.Reactivate();
    console.Device()->TakeWritten();
    console.Receive("Q", 200);
    QCOMPARE(console.Device()->Written(), QByteArray("R"));
    console.Key(Qt::Key_F3); // stops the mode; no character for the transmit field

    // a scan that finds nothing: every combination is on record, each with its query
    console.ExpectValues({"nothing like it", "100", "0"});
    form->scanbtnClick();
    QVERIFY(QTest::qWaitFor([&] { return form->Mode() == mdIdle; }, 30000));
    console.Reactivate();
    console.DestroyForm();

    const QList<TRecordLine> record = ReadRecord(RecordHeader() + '\n' + medium.Written());
    const QByteArrayList events = Events(record);
    QByteArrayList outline;
    for (const QByteArray &event : events)
        if (!event.startsWith("tx") && !event.startsWith("rx") && !event.startsWith("line "))
            outline << event;
    QCOMPARE(outline,
             QByteArrayList({"open COM1 4800,N,8,1", "open COM2 9600,N,8,1", "open COM1 9600,N,8,1",
                             "mode repeat", "mode idle", "mode answer", "mode idle", "mode scan",
                             "mode idle", "end "}));
    QCOMPARE(events.at(1), "line 9600,N,8,1");
    const int scanStart = events.indexOf("mode scan");
    const int scanEnd = events.indexOf("mode idle", scanStart);
    const QByteArrayList scan = events.mid(scanStart + 1, scanEnd - scanStart - 1);
    QCOMPARE(scan.size(), 2 * 120);
    QCOMPARE(scan.first(), "line 2400,O,7,1");
    QCOMPARE(scan.at(1), "tx");
    QCOMPARE(scan.at(2 * 72), "line 9600,O,7,1"); // the seventh rate word runs at 9600
    QCOMPARE(scan.at(2 * 36), "line 9600,O,7,1");
    QCOMPARE(scan.at(2 * 119), "line 19200,N,8,2");
    // the query of the transmit field, the answer-mode query and its reply
    const int answerStart = events.indexOf("mode answer");
    QCOMPARE(record.at(answerStart + 1).event, QByteArray("rx"));
    QCOMPARE(record.at(answerStart + 1).data, QByteArray("Q"));
    QCOMPARE(record.at(answerStart + 2).event, QByteArray("tx"));
    QCOMPARE(record.at(answerStart + 2).data, QByteArray("R"));
    const QByteArray query = "\x01XA\x02"
                             "B?\x04";
    QCOMPARE(record.at(scanStart + 2).data, query);
    const int repeatStart = events.indexOf("mode repeat");
    QCOMPARE(record.at(repeatStart + 1).data, query);
}

// A profile whose parity the device refuses after its baud rate went through: the record
// holds the baud rate taken and the parity kept, so that what follows replays at the rate on
// the line; a click whose value the device refuses changes nothing on record.
void TestRecord::settingRefusedHalfWayKeepsWhatTookOnRecord()
{
    TRecordMedium medium;
    TConsoleFixture console({"COM1"}, "[tipus]\nEven=Q | R | R | 9600,E,8,1\n");
    console.RecordTo(medium.Writer());
    console.Device()->Refuse(prEven);
    TKS_MAINFORM *form = console.Create();
    console.Boxes().ExpectClick(QStringLiteral("OK"));
    console.ShowAndActivate();
    console.PickProfile("Even");
    QVERIFY(console.Boxes().WaitForCount(1));
    QCOMPARE(console.Device()->Line(), (TLineSettings{br9600, prNone, dbEight, sbOneStopBit}));
    console.Reactivate();
    console.Key(Qt::Key_Escape, form->TipusListBox);
    console.Receive("after", 500);
    console.Boxes().ExpectClick(QStringLiteral("OK"));
    console.Key(Qt::Key_F6); // 2 stop bits, and the parity held sent once more: refused again
    QVERIFY(console.Boxes().WaitForCount(2));
    console.Receive("later", 500);
    console.DestroyForm();

    const QByteArrayList events = Events(ReadRecord(RecordHeader() + '\n' + medium.Written()));
    QCOMPARE(events,
             (QByteArrayList{"open COM1 4800,N,8,1", "line 9600,N,8,1", "rx", "rx", "end "}));
}

void TestRecord::lineErrorAndReopen()
{
    TRecordMedium medium;
    TConsoleFixture console;
    console.RecordTo(medium.Writer());
    TKS_MAINFORM *form = console.CreateIdle();
    console.Boxes().ExpectClick("OK");
    // a line that tells nothing of itself: the technician opens it again
    console.Device()->SetIdentity(TDeviceIdentity());
    console.Device()->HangUp();
    QVERIFY(console.Boxes().WaitForCount(1));
    console.Reactivate();
    QVERIFY(!form->Port()->Connected());
    // the same port opens again: on record as an open, though name and settings are the same
    console.Key(Qt::Key_F2);
    QVERIFY(form->Port()->Connected());
    console.Receive("back", 100);
    console.DestroyForm();

    const QList<TRecordLine> record = ReadRecord(RecordHeader() + '\n' + medium.Written());
    QCOMPARE(Events(record), QByteArrayList({"open COM1 4800,N,8,1",
                                             "error COM1: the device is no longer available",
                                             "open COM1 4800,N,8,1", "rx", "end "}));
}

void TestRecord::failingDiskShowsOneBoxAndTheConsoleGoesOn()
{
    TRecordMedium medium;
    TConsoleFixture console;
    console.RecordTo(medium.Writer());
    TKS_MAINFORM *form = console.CreateIdle();
    console.Receive("before\r\n", 500);
    QTRY_VERIFY(medium.Written().endsWith("before#013#010\n"));
    const int writes = medium.Writes();

    // the disk fills up: one box, then the console goes on without the record
    medium.FailFrom(writes + 1);
    console.Boxes().ExpectClick("OK");
    console.Receive("lost\r\n", 500);
    QVERIFY(console.Boxes().WaitForCount(1));
    QCOMPARE(console.Boxes().Seen().first(),
             "Skalitor|" + FromCp1250(Cp1250("A napló nem írható: medium: No space left on "
                                             "device\r\nA program napló nélkül fut tovább.")));
    console.Reactivate();
    for (int i = 0; i < 5; ++i)
        console.Receive("after " + QByteArray::number(i) + "\r\n", 500);
    console.Key(Qt::Key_Return);
    QCOMPARE(console.PaneLines().last(), QByteArray("after 4<cr><lf>"));
    QVERIFY(console.Device()->Written().endsWith("\x01XA\x02"
                                                 "B?\x04"));
    QTest::qWait(100);
    QCOMPARE(console.Boxes().Count(), 1);
    QCOMPARE(medium.Writes(), writes + 1);
    QCOMPARE(form->Mode(), mdIdle);
}

void TestRecord::stalledDiskDoesNotHoldUpTheWindow()
{
    TRecordMedium medium;
    TConsoleFixture console;
    console.RecordTo(medium.Writer());
    console.CreateIdle();
    medium.Hold();
    console.Receive("first\r\n", 500);
    QVERIFY(medium.WaitUntilHeld());
    // the disk hangs in a write; the window goes on receiving and showing
    QByteArrayList expected{"first\r\n"};
    for (int i = 0; i < 200; ++i) {
        expected << "chunk " + QByteArray::number(i);
        console.Receive(expected.last(), 150);
    }
    QCOMPARE(console.PaneLines().last(), QByteArray("chunk 199"));
    QVERIFY(!medium.Written().contains("first"));
    medium.Release();
    console.DestroyForm();
    QByteArrayList received;
    for (const TRecordLine &line : ReadRecord(RecordHeader() + '\n' + medium.Written()))
        if (line.event == RecordEvent::Received)
            received << line.data;
    QCOMPARE(received, expected);
}

// Summer time ends: the clock goes back an hour, and the record says its new offset before the
// first event stamped with it, once.
void TestRecord::zoneToldWhenItChanges()
{
    TRecordMedium medium;
    TConsoleFixture console;
    console.RecordTo(medium.Writer());
    console.CreateIdle();
    console.Receive("summer", 500);
    console.Clock()->Advance(-3600 * 1000 + 500);
    console.Clock()->SetUtcOffsetMsecs(TManualClock::SummerOffsetMsecs - 3600 * 1000);
    console.Receive("winter", 500);
    console.Receive("again", 500);
    console.DestroyForm();

    const QList<TRecordLine> record = ReadRecord(RecordHeader() + '\n' + medium.Written());
    const QByteArrayList events = Events(record);
    QCOMPARE(events.mid(events.size() - 5),
             QByteArrayList({"rx", "zone +01:00", "rx", "rx", "end "}));
    QCOMPARE(record[record.size() - 4].localMsecs, record[record.size() - 3].localMsecs);
    QCOMPARE(Joined(record, RecordEvent::Received), QByteArray("summerwinteragain"));
}

void TestRecord::sessionBeginsOnALineOfItsOwn_data()
{
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<QByteArray>("between");
    QTest::newRow("new file") << QByteArray() << QByteArray();
    QTest::newRow("whole lines") << QByteArray(RecordHeader() +
                                               "\n2024-05-06 12:00:00.000\t0\tend\t\n")
                                 << QByteArray();
    // the disk filled up, or the machine lost its power, inside a line
    QTest::newRow("cut off") << QByteArray(RecordHeader() +
                                           "\n2024-05-06 12:00:00.000\t0\trx\tA/B=0")
                             << QByteArray("\n");
}

void TestRecord::sessionBeginsOnALineOfItsOwn()
{
    QFETCH(QByteArray, earlier);
    QFETCH(QByteArray, between);
    QTemporaryDir dir;
    const QString path = dir.filePath("visit.log");
    if (!earlier.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    OpenRecord(path).reset();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier + between + RecordHeader() + '\n');
}

QTEST_MAIN(TestRecord)
#include "tst_record.moc"
