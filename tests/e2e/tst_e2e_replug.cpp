// The adapter pulled out and plugged back on the real console: the scale on a pseudo-terminal
// that the simulator hangs up as the kernel hangs up a pulled USB adapter, known to the
// console by a stable link, as udev's /dev/serial/by-id names are; also one that drops again
// right after each return.

#include "desktop/DesktopSession.h"
#include "platform/QtComPort.h"
#include "support/ProcessStats.h"
#include "support/RecordLines.h"
#include "support/StrangerTerminal.h"
#include "text/RecordFormat.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Vorex = QStringLiteral("Skalitor - Vorex");
const QString PlainBox = QStringLiteral("^Skalitor$");
const QByteArray Frame = "A/B=00123SF";
// The port button of a console without an open port.
constexpr QRgb NoPortColor = qRgb(255, 170, 170);

// Without CAP_SYS_ADMIN the simulator cannot hang a terminal up for everyone, and says so
// with its own exit status.
constexpr int UnplugRefused = 3;

// The record's events in order, each run of chunks of one kind as one.
QByteArrayList EventKinds(const QList<TRecordLine> &record)
{
    QByteArrayList kinds;
    for (const TRecordLine &line : record)
        if (kinds.isEmpty() || kinds.last() != line.event)
            kinds << line.event;
    return kinds;
}

QByteArray ReceivedUntil(const QList<TRecordLine> &record, const char *event)
{
    QByteArray bytes;
    for (const TRecordLine &line : record) {
        if (line.event == event)
            break;
        if (line.event == RecordEvent::Received)
            bytes += line.data;
    }
    return bytes;
}

double CpuShare(qint64 pid, int ms)
{
    const double before = ProcessStats::CpuSeconds(pid);
    QTest::qWait(ms);
    return (ProcessStats::CpuSeconds(pid) - before) / (ms / 1000.0);
}

int CountEvents(const QList<TRecordLine> &record, const char *event)
{
    return int(std::count_if(record.begin(), record.end(),
                             [&](const TRecordLine &line) { return line.event == event; }));
}

// The record's lines from its `count`-th line of that event on; none before it came.
QList<TRecordLine> From(const QList<TRecordLine> &record, const char *event, int count)
{
    int seen = 0;
    for (qsizetype i = 0; i < record.size(); ++i) {
        seen += record[i].event == event;
        if (seen == count)
            return record.mid(i);
    }
    return {};
}

QByteArray Received(const QList<TRecordLine> &record)
{
    QByteArray bytes;
    for (const TRecordLine &line : record)
        if (line.event == RecordEvent::Received)
            bytes += line.data;
    return bytes;
}

// Whether the port button shows the colour of no open port, in a picture saved under the name.
bool PortButtonRed(const TDesktopSession &session, const QString &shotName)
{
    const QRect face = Layout::Face(Layout::PortButton);
    // the caption covers a good part of the face
    return Pixels::Count(session.Shot(shotName), face, NoPortColor) >
           face.width() * face.height() / 4;
}

// Whether the process holds the file open.
bool Holds(qint64 pid, const QByteArray &path)
{
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &name : descriptors.entryList(QDir::Files | QDir::System))
        if (QFile::symLinkTarget(descriptors.filePath(name)) == QFile::decodeName(path))
            return true;
    return false;
}

bool CanUnplug()
{
    TPtySimulator probe({"--unplug-after", "3600"});
    if (probe.Started())
        return true;
    probe.WaitForExit();
    return probe.ExitStatus() != UnplugRefused;
}

} // namespace

class TReplugTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pulledOutAndPluggedBack();
    void repeatGoesOnPastABusyPort();
    void numberedTerminalLeftToTheNextOwner();
    void linkFollowedToAnotherTerminal();
    void tenBreaksUnderOneBox();
    void dropRightAfterEachReturn_data();
    void dropRightAfterEachReturn();
};

void TReplugTest::initTestCase()
{
    if (!CanUnplug())
        QSKIP("ks-scalesim cannot hang a terminal up here (no CAP_SYS_ADMIN): the unplug is "
              "not tried");
}

// A stream and an exchange; the unplug: one message in Hungarian, every byte read before it
// on record, the console idle; F2 while the adapter is out leaves the console running; the
// adapter back: the console opens it by itself and the next exchange is answered.
void TReplugTest::pulledOutAndPluggedBack()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("usb-Vorex-if00");
    const QString record = dir.filePath("site.log");
    TDesktopSession session(QList<QStringList>{{"--preset", "vorex", "--stream", "100",
                                                "--unplug-after", "3600", "--link", link}},
                            {"--log", record});
    QVERIFY2(session.Started(), "no console window");
    TPtySimulator &scale = session.Scale();
    QVERIFY(session.PickFirstProfile(Vorex));
    session.Keys({"Return"});
    QVERIFY(scale.WaitForLog("reply 11:"));
    QTRY_VERIFY_WITH_TIMEOUT(scale.LogLines("frame").size() >= 10, 5000);

    scale.TogglePlug();
    QVERIFY(scale.WaitForLog("unplugged"));
    // what the scale sent once the console had the line (a frame at the open may be
    // cleared with the device's old input), and its reply
    const double opened = session.LogTimes("console opened the line").value(0) + 0.05;
    const auto frames = session.LogTimes("frame");
    const int framesSent =
        int(std::count_if(frames.begin(), frames.end(), [&](double at) { return at > opened; })) +
        1;
    QVERIFY2(session.Desktop().WaitForWindow(PlainBox, 5000) != 0, "no message");
    session.Shot("replug-unplugged");
    const double cpu = CpuShare(session.Pid(), 3000);
    qInfo("CPU of the console over 3 s after the unplug: %.2f%% of a core", cpu * 100);
    QVERIFY2(cpu < 0.05, qPrintable(QString("CPU %1%").arg(cpu * 100)));
    QCOMPARE(session.BoxCount(), 1);

    // every byte the console had read is on record before the break, whole frames in order;
    // the frame in flight when the adapter went may be cut anywhere, as a real line cuts it, or
    // lost with it
    const QList<TRecordLine> beforeBack = ReadRecordFile(record);
    const QByteArray received = ReceivedUntil(beforeBack, RecordEvent::Error);
    const qsizetype whole = received.size() / Frame.size();
    QCOMPARE(received.left(whole * Frame.size()), Frame.repeated(whole));
    const QByteArray cut = received.mid(whole * Frame.size());
    QVERIFY2(Frame.startsWith(cut), cut.constData());
    QVERIFY2(whole >= framesSent - 1,
             qPrintable(QString("%1 of %2 frames").arg(whole).arg(framesSent)));
    const QByteArrayList kindsBefore = EventKinds(beforeBack);
    QCOMPARE(kindsBefore.mid(kindsBefore.size() - 2), (QByteArrayList{"rx", "error"}));

    QVERIFY(session.AnswerBox("Skalitor", {"Return"}));
    QVERIFY(session.Desktop().WaitForNoWindow(PlainBox));
    // F2 while the adapter is out: said so, and the console stays
    session.Keys({"F2"});
    for (int box = 0; box < 2; ++box)
        QVERIFY(session.AnswerBox("Skalitor", {"Return"}));
    QVERIFY(session.Desktop().WaitForNoWindow(PlainBox));
    QTest::qWait(500);
    QCOMPARE(session.Console()->state(), QProcess::Running);
    session.Shot("replug-waiting");

    scale.TogglePlug();
    QVERIFY(scale.WaitForLog("replugged"));
    // the console's second open of the line, by itself
    QTRY_VERIFY2_WITH_TIMEOUT(scale.LogLines("console opened the line").size() == 2,
                              "not reopened within 2 s", 2000);
    QCOMPARE(session.BoxCount(), 0);
    session.Shot("replug-reopened");
    session.Keys({"Return"});
    QTRY_COMPARE_WITH_TIMEOUT(scale.LogLines("reply 11:").size(), 2, 5000);
    session.Shot("replug-back");

    const QList<TRecordLine> after = ReadRecordFile(record);
    const QByteArrayList kinds = EventKinds(after);
    const qsizetype broke = kinds.indexOf("error");
    QVERIFY(broke > 0);
    QCOMPARE(kinds.value(broke + 1), QByteArray(RecordEvent::Open));
    QVERIFY(kinds.mid(broke).contains("tx"));
    const auto reopened = std::find_if(after.begin(), after.end(), [](const TRecordLine &line) {
        return line.event == RecordEvent::Open && line.data.contains("4800,E,8,1");
    });
    QVERIFY(reopened != after.end());
    QCOMPARE(reopened->data, link.toLocal8Bit() + " 4800,E,8,1");
}

// A click on the port button in repeat mode passes over a port that another program holds:
// one message, and the repetition goes on on the next port.
void TReplugTest::repeatGoesOnPastABusyPort()
{
    QTemporaryDir dir;
    QList<QStringList> scales;
    for (const char *name : {"ttyA", "ttyB", "ttyC"})
        scales << QStringList{"--preset", "vorex", "--link", dir.filePath(name)};
    TDesktopSession session(scales);
    QVERIFY2(session.Started(), "no console window");
    TQtComPort holder;
    holder.SetPort(dir.filePath("ttyB").toLocal8Bit());
    holder.Open();
    QVERIFY(session.PickFirstProfile(Vorex));
    session.Click(Layout::RepeatButton);
    QVERIFY(session.FillBox(QString::fromUtf8("ismétlés"), {"100"}));
    QTRY_VERIFY_WITH_TIMEOUT(session.Scale(0).LogLines("reply 11:").size() >= 3, 5000);

    session.Click(Layout::PortButton);
    QVERIFY2(session.Desktop().WaitForWindow(PlainBox, 5000) != 0, "no busy message");
    session.Shot("replug-busy-port");
    QTest::qWait(500);
    QCOMPARE(session.BoxCount(), 1);
    QVERIFY(session.AnswerBox("Skalitor", {"Return"}));
    QTRY_VERIFY_WITH_TIMEOUT(session.Scale(2).LogLines("reply 11:").size() >= 5, 5000);
    QCOMPARE(session.BoxCount(), 0);
    QVERIFY(session.Highlighted(Layout::RepeatButton, "replug-still-repeating"));
    QVERIFY(session.Scale(1).LogLines("rx ").isEmpty());
}

// A console on a pseudo-terminal named by its number, repeating its query, loses it; the number
// goes to someone else's new terminal. The console leaves that terminal alone: its line
// settings stay as its owner got them, not one byte of the repetition reaches it, and the
// port button stays red until the technician picks a port.
void TReplugTest::numberedTerminalLeftToTheNextOwner()
{
    QTemporaryDir dir;
    const QString record = dir.filePath("site.log");
    // pulled out when the test says, and not back; the console knows it by its number
    TDesktopSession session(QStringList{"--preset", "vorex", "--unplug-after", "3600"},
                            {"--log", record});
    QVERIFY2(session.Started(), "no console window");
    TPtySimulator &scale = session.Scale();
    const QByteArray number = scale.Path();
    QVERIFY(session.PickFirstProfile(Vorex));
    session.Click(Layout::RepeatButton);
    QVERIFY(session.FillBox(QString::fromUtf8("ismétlés"), {"200"}));
    QTRY_VERIFY_WITH_TIMEOUT(scale.LogLines("reply 11:").size() >= 3, 5000);

    scale.TogglePlug();
    QVERIFY(scale.WaitForLog("unplugged"));
    QVERIFY2(session.Desktop().WaitForWindow(PlainBox, 5000) != 0, "no break box");
    // the number is free once the last holder of the old terminal let it go
    std::unique_ptr<TStrangerTerminal> stranger;
    [[maybe_unused]] const bool taken = QTest::qWaitFor(
        [&] { return (stranger = std::make_unique<TStrangerTerminal>(number))->Taken(); }, 2000);
    if (!stranger->Taken()) {
        QVERIFY2(!Holds(session.Pid(), number),
                 qPrintable("the console still holds " + number + " after the unplug"));
        QSKIP(qPrintable(number + " went to another program before the test could take it"));
    }
    // as a shell's terminal starts: canonical and echoing, which a console's open would end
    const termios fresh = stranger->Settings();
    QVERIFY(fresh.c_lflag & ICANON);
    QVERIFY(fresh.c_lflag & ECHO);

    // with the break box up, nobody at the bench
    QTest::qWait(1500);
    QVERIFY(!Holds(session.Pid(), number));
    QVERIFY(SameModes(stranger->Settings(), fresh));
    QCOMPARE(stranger->Written(), QByteArray());
    QVERIFY(session.AnswerBox("Skalitor", {"Return"}));
    QVERIFY(session.Desktop().WaitForNoWindow(PlainBox));
    QTest::qWait(1500);
    QVERIFY(!Holds(session.Pid(), number));
    QVERIFY(SameModes(stranger->Settings(), fresh));
    QCOMPARE(stranger->Written(), QByteArray());
    QVERIFY(PortButtonRed(session, "replug-number-taken"));
    QCOMPARE(session.BoxCount(), 0);

    const QList<TRecordLine> lines = ReadRecordFile(record);
    QCOMPARE(CountEvents(lines, RecordEvent::Error), 1);
    QCOMPARE(CountEvents(From(lines, RecordEvent::Error, 1), RecordEvent::Open), 0);
    stranger.reset();
}

// The scale comes back on a pseudo-terminal of another number with its link moved there, as
// an adapter put into another USB socket keeps its /dev/serial/by-id name: the console follows
// the link and reads the scale again.
void TReplugTest::linkFollowedToAnotherTerminal()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("usb-Vorex-if00");
    const QString record = dir.filePath("site.log");
    // pulled out when the test says, back by itself a second later
    TDesktopSession session(QStringList{"--preset", "vorex", "--stream", "100", "--link", link,
                                        "--unplug-after", "3600", "--replug-as", "1"},
                            {"--log", record});
    QVERIFY2(session.Started(), "no console window");
    TPtySimulator &scale = session.Scale();
    QVERIFY(session.PickFirstProfile(Vorex));
    QTRY_VERIFY_WITH_TIMEOUT(Received(ReadRecordFile(record)).contains(Frame), 5000);
    scale.TogglePlug();
    QVERIFY(scale.WaitForLog("unplugged"));
    QVERIFY(scale.WaitForLog("replugged", 3000));
    const QByteArray replugged = scale.LogLines("replugged").constFirst();
    QVERIFY2(!replugged.endsWith(" " + scale.Path()), replugged.constData());

    QTRY_VERIFY_WITH_TIMEOUT(
        Received(From(ReadRecordFile(record), RecordEvent::Open, 2)).contains(Frame), 5000);
    const QList<TRecordLine> lines = ReadRecordFile(record);
    QCOMPARE(CountEvents(lines, RecordEvent::Open), 2);
    const QList<TRecordLine> back = From(lines, RecordEvent::Open, 2);
    QVERIFY2(back.constFirst().data.startsWith(link.toLocal8Bit() + " "),
             back.constFirst().data.constData());
    QCOMPARE(CountEvents(From(lines, RecordEvent::Error, 1), RecordEvent::Open), 1);
    // The simulator's clock against the record's: both stamp the console's first open.
    const double offsetMs = From(lines, RecordEvent::Open, 1).constFirst().localMsecs -
                            session.LogTimes("console opened the line").value(0) * 1000;
    const auto firstByte = std::find_if(back.begin(), back.end(), [](const TRecordLine &line) {
        return line.event == RecordEvent::Received;
    });
    const double returnMs =
        firstByte->localMsecs - (session.LogTimes("replugged").value(0) * 1000 + offsetMs);
    qInfo("device back on %s, first byte read %.0f ms later", replugged.constData(), returnMs);
    QVERIFY2(returnMs < 5000, qPrintable(QString("%1 ms").arg(returnMs)));
    QCOMPARE(session.BoxCount(), 1);
    QVERIFY(session.AnswerBox("Skalitor", {"Return"}));
    QVERIFY(session.Desktop().WaitForNoWindow(PlainBox));
    QVERIFY(!PortButtonRed(session, "replug-link-followed"));
}

// Ten breaks while nobody is at the bench: one box, memory flat, every break and every reopen
// on record; the box closed, the console is on the line and the scale answers.
void TReplugTest::tenBreaksUnderOneBox()
{
    constexpr int Breaks = 10;
    QTemporaryDir dir;
    const QString link = dir.filePath("usb-Vorex-if00");
    const QString record = dir.filePath("site.log");
    TDesktopSession session(
        QStringList{"--preset", "vorex", "--unplug-after", "3600", "--link", link},
        {"--log", record});
    QVERIFY2(session.Started(), "no console window");
    TPtySimulator &scale = session.Scale();
    QVERIFY(session.PickFirstProfile(Vorex));
    // the first break builds the box; each one after it adds lines to the pane and the record
    qint64 residentAfterFirst = 0;
    for (int cycle = 1; cycle <= Breaks; ++cycle) {
        scale.TogglePlug();
        QTRY_COMPARE_WITH_TIMEOUT(CountEvents(ReadRecordFile(record), RecordEvent::Error), cycle,
                                  5000);
        scale.TogglePlug();
        QTRY_COMPARE_WITH_TIMEOUT(CountEvents(ReadRecordFile(record), RecordEvent::Open), cycle + 1,
                                  5000);
        if (cycle == 1) {
            QTest::qWait(500);
            residentAfterFirst = ProcessStats::ResidentKiB(session.Pid());
        }
    }
    QTest::qWait(500);
    const qint64 residentAfterAll = ProcessStats::ResidentKiB(session.Pid());
    qInfo("resident memory %lld KiB after the first break, %lld KiB after the last",
          residentAfterFirst, residentAfterAll);
    QVERIFY2(residentAfterAll - residentAfterFirst < 512,
             qPrintable(QString("%1 KiB more").arg(residentAfterAll - residentAfterFirst)));
    session.Desktop().Screenshot("replug-ten-breaks");
    QCOMPARE(session.Desktop().Windows(PlainBox).size(), 1);
    QCOMPARE(session.BoxCount(), 1);

    QVERIFY(session.AnswerBox("Skalitor", {"Return"}));
    QVERIFY(session.Desktop().WaitForNoWindow(PlainBox));
    QTest::qWait(500);
    QCOMPARE(session.BoxCount(), 0);
    QVERIFY(!PortButtonRed(session, "replug-ten-breaks-closed"));
    session.Keys({"Return"});
    QVERIFY(scale.WaitForLog("reply 11:"));
    const QList<TRecordLine> lines = ReadRecordFile(record);
    QCOMPARE(CountEvents(lines, RecordEvent::Open), Breaks + 1);
    QCOMPARE(CountEvents(lines, RecordEvent::Error), Breaks);
    QVERIFY(From(lines, RecordEvent::Open, Breaks + 1)
                .constFirst()
                .data.startsWith(link.toLocal8Bit() + " "));
}

// A scale whose adapter drops again right after each return (a flaky cable): the next unplug
// follows the console's open at once, or 5, 10 or 50 ms later, six times. The console follows
// it back each time, however short it stayed, and is on the line after the last return.
void TReplugTest::dropRightAfterEachReturn_data()
{
    QTest::addColumn<int>("dropAfterMs");
    for (const int ms : {0, 5, 10, 50})
        QTest::addRow("dropped %d ms after the open", ms) << ms;
}

void TReplugTest::dropRightAfterEachReturn()
{
    QFETCH(int, dropAfterMs);
    constexpr int Returns = 6;
    QTemporaryDir dir;
    const QString link = dir.filePath("usb-Vorex-if00");
    const QString record = dir.filePath("site.log");
    TDesktopSession session(
        QStringList{"--preset", "vorex", "--unplug-after", "3600", "--link", link},
        {"--log", record});
    QVERIFY2(session.Started(), "no console window");
    TPtySimulator &scale = session.Scale();
    QVERIFY(session.PickFirstProfile(Vorex));
    const QByteArray opened = "console opened the line";
    for (int back = 1; back <= Returns; ++back) {
        scale.TogglePlug();
        QTRY_COMPARE_WITH_TIMEOUT(scale.LogLines("unplugged").size(), back, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(CountEvents(ReadRecordFile(record), RecordEvent::Error), back,
                                  5000);
        scale.TogglePlug();
        QTRY_COMPARE_WITH_TIMEOUT(scale.LogLines("replugged").size(), back, 5000);
        // the console's own record tells that it has the line: the simulator sees the device
        // opened a moment before the console has finished opening it, and a busy machine may
        // stretch that moment past the next drop
        QTRY_VERIFY2_WITH_TIMEOUT(CountEvents(ReadRecordFile(record), RecordEvent::Open) ==
                                      back + 1,
                                  qPrintable(QString("return %1 not reopened").arg(back)), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(scale.LogLines(opened).size(), back + 1, 5000);
        if (back < Returns && dropAfterMs > 0)
            QTest::qWait(dropAfterMs);
    }
    QTRY_COMPARE_WITH_TIMEOUT(CountEvents(ReadRecordFile(record), RecordEvent::Open), Returns + 1,
                              5000);
    QTest::qWait(500);
    const QList<TRecordLine> lines = ReadRecordFile(record);
    QCOMPARE(CountEvents(lines, RecordEvent::Error), Returns);
    QCOMPARE(CountEvents(lines, RecordEvent::Open), Returns + 1);
    QCOMPARE(session.BoxCount(), 1);
    QVERIFY(session.AnswerBox("Skalitor", {"Return"}));
    QVERIFY(session.Desktop().WaitForNoWindow(PlainBox));
    QVERIFY(!PortButtonRed(session, "replug-drop-after-return"));
    session.Keys({"Return"});
    QVERIFY(scale.WaitForLog("reply 11:"));
}

QTEST_MAIN(TReplugTest)
#include "tst_e2e_replug.moc"
