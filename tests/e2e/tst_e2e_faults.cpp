// The faults of a technician's bench: a device pulled out, a port in use, a line full of
// noise, a broken transmit field in repeat mode.

#include "desktop/DesktopSession.h"
#include "desktop/ProgramCopy.h"
#include "support/ProcessStats.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {

const QString Vorex = QStringLiteral("Skalitor - Vorex");
const QString PlainBox = QStringLiteral("^Skalitor$");

// Share of one core that the process used over `ms` milliseconds.
double CpuShare(qint64 pid, int ms)
{
    const double before = ProcessStats::CpuSeconds(pid);
    QTest::qWait(ms);
    const double after = ProcessStats::CpuSeconds(pid);
    return (after - before) / (ms / 1000.0);
}

} // namespace

class TFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void hangUpMidStream();
    void secondConsoleOnBusyPort();
    void garbageKeepsWindowResponsive();
    void badEscapeInRepeatMode();
    void stalledWriteGivenUpWithEsc();
};

void TFaultsTest::hangUpMidStream()
{
    // Known by links of their own: the console looks for the line that broke until F2, and a
    // pseudo-terminal's number is soon another program's.
    QTemporaryDir links;
    TDesktopSession session(
        QList<QStringList>{{"--preset", "vorex", "--stream", "50", "--link", links.filePath("a")},
                           {"--preset", "vorex", "--stream", "50", "--link", links.filePath("b")}});
    QVERIFY2(session.Started(), "no console window");
    QVERIFY(session.PickFirstProfile(Vorex));
    // the console is on the port that sorts first; the other one is the spare
    const int gone = session.FirstScale();
    const int spare = 1 - gone;
    QTRY_VERIFY_WITH_TIMEOUT(session.Scale(gone).LogLines("frame").size() >= 10, 5000);

    session.Scale(gone).HangUp();
    QVERIFY(session.Scale(gone).WaitForExit());
    QVERIFY2(session.Desktop().WaitForWindow(PlainBox, 5000) != 0, "no error box");
    session.Shot("hangup-box");
    // no second box, and no busy loop behind the first one
    const double cpu = CpuShare(session.Pid(), 5000);
    qInfo("CPU of the console over 5 s after the hang-up: %.1f%% of a core", cpu * 100);
    QVERIFY2(cpu < 0.05, qPrintable(QString("CPU %1%").arg(cpu * 100)));
    QCOMPARE(session.BoxCount(), 1);

    QVERIFY(session.AnswerBox("Skalitor", {"Return"}));
    QVERIFY(session.Desktop().WaitForNoWindow(PlainBox));
    QTest::qWait(1000);
    QCOMPARE(session.BoxCount(), 0);
    QCOMPARE(session.Console()->state(), QProcess::Running);

    // F2 goes on to the other port, and it works
    session.Keys({"F2"});
    QTest::qWait(500);
    session.Keys({"Return"});
    QVERIFY(session.Scale(spare).WaitForLog("rx 7: 58 41 2F 42 3F 0D 0A"));
    QVERIFY(session.Scale(spare).WaitForLog("reply 11:"));
    session.Shot("hangup-next-port");
    QCOMPARE(session.BoxCount(), 0);
}

void TFaultsTest::secondConsoleOnBusyPort()
{
    // both scales at 9600, so that a console opening at 4800 shows in either log
    TDesktopSession first(
        QList<QStringList>{{"--settings", "9600,N,8,1"}, {"--settings", "9600,N,8,1"}});
    QVERIFY2(first.Started(), "no console window");
    QVERIFY(first.PickFirstProfile(Vorex));
    // the first console holds the port that sorts first, which the second one tries first
    const int held = first.FirstScale();
    const int next = 1 - held;
    const QString busy = QString::fromLocal8Bit(first.Scale(held).Path());
    const QString free = QString::fromLocal8Bit(first.Scale(next).Path());

    QProcess *second = first.Desktop().StartConsole({"--port", busy, "--port", free});
    const qulonglong box = first.Desktop().WaitForWindow(PlainBox);
    QVERIFY2(box != 0, "no busy message");
    QCOMPARE(first.Desktop().Xdotool({"getwindowpid", QString::number(box)}).trimmed().toLongLong(),
             second->processId());
    first.Desktop().Screenshot("busy-box", first.Desktop().Geometry(box));
    first.Desktop().Keys(box, {"Return"});

    // the second console opens the next port at its start-up settings
    QVERIFY(first.Scale(next).WaitForLog("settings 4800,?,?,1 mismatch"));
    QVERIFY(first.Desktop().WaitForWindow("^Skalitor$") != 0);
    QCOMPARE(second->state(), QProcess::Running);
    QCOMPARE(first.Console()->state(), QProcess::Running);
}

void TFaultsTest::garbageKeepsWindowResponsive()
{
    constexpr int DurationMs = 30000;
    constexpr int HandledWithinMs = 200;
    constexpr int NeverLongerMs = 2000;
    TDesktopSession session(QStringList{"--garbage"});
    QVERIFY2(session.Started(), "no console window");
    session.Desktop().Focus(session.Window());
    QTRY_VERIFY_WITH_TIMEOUT(session.HighlightedNow(Layout::ProfileButton), 5000);
    session.Keys({"Escape"});
    QTRY_VERIFY_WITH_TIMEOUT(!session.HighlightedNow(Layout::ProfileButton), 5000);
    QTest::qWait(1000);
    const qint64 residentAtStart = ProcessStats::ResidentKiB(session.Pid());

    // T shows the profile list, Esc hides it: time each until the button's colour changes
    QList<qint64> latencies;
    qint64 residentMax = residentAtStart;
    QElapsedTimer running;
    running.start();
    bool listShown = false;
    while (running.elapsed() < DurationMs) {
        session.Desktop().Focus(session.Window());
        session.Desktop().Xdotool({"key", listShown ? "Escape" : "t"});
        QElapsedTimer handled;
        handled.start();
        listShown = !listShown;
        while (session.HighlightedNow(Layout::ProfileButton) != listShown &&
               handled.elapsed() < 5000)
            QTest::qWait(5);
        latencies.append(handled.elapsed());
        residentMax = std::max(residentMax, ProcessStats::ResidentKiB(session.Pid()));
        QTest::qWait(400);
    }
    session.Shot("garbage");
    std::sort(latencies.begin(), latencies.end());
    qInfo("%d key presses under garbage: median %lld ms, slowest %lld ms; resident memory "
          "%lld KiB at the start, at most %lld KiB",
          int(latencies.size()), latencies[latencies.size() / 2], latencies.last(), residentAtStart,
          residentMax);
    QVERIFY(session.Scale().LogLines("console not reading").size() < 5);
    // A busy machine may hold a single key back for a while; the window that the garbage
    // keeps busy holds every key back. So the typical key counts, and no key waits for long.
    const qint64 median = latencies[latencies.size() / 2];
    QVERIFY2(median < HandledWithinMs,
             qPrintable(QString("the median key took %1 ms").arg(median)));
    QVERIFY2(latencies.last() < NeverLongerMs,
             qPrintable(QString("a key took %1 ms").arg(latencies.last())));
    QVERIFY2(residentMax < residentAtStart + 32 * 1024, "memory grows under garbage");
    QCOMPARE(session.BoxCount(), 0);
}

void TFaultsTest::badEscapeInRepeatMode()
{
    TDesktopSession session(QStringList{"--preset", "vorex"});
    QVERIFY2(session.Started(), "no console window");
    QVERIFY(session.PickFirstProfile(Vorex));

    // a "#" that no number follows
    session.Click(Layout::TransmitField.center());
    session.Keys(QStringList{"End"} + QStringList(20, "BackSpace"));
    session.Desktop().Type(session.Window(), "XA#zz");
    session.Click(Layout::RepeatButton);
    QVERIFY(session.FillBox(QStringLiteral("ismétlés"), {"200"}));

    // The first failing tick reports and ends the repetition: the highlight goes while the
    // box is up, and no second box follows.
    QVERIFY2(session.Desktop().WaitForWindow(PlainBox, 5000) != 0, "no error box");
    QTRY_VERIFY_WITH_TIMEOUT(!session.HighlightedNow(Layout::RepeatButton), 3000);
    QTest::qWait(1000);
    session.Shot("bad-escape");
    QCOMPARE(session.BoxCount(), 1);
    QVERIFY(session.Scale().LogLines(" rx ").isEmpty());

    // one Enter closes it, and the next key is a command of an idle console at once
    QVERIFY(session.AnswerBox("Skalitor", {"Return"}));
    QVERIFY(session.Desktop().WaitForNoWindow(PlainBox));
    QTest::qWait(1000);
    QCOMPARE(session.BoxCount(), 0);
    session.Keys({"Escape"});
    QVERIFY(session.AnswerBox("Skalitor", {"n"}));
    QVERIFY(session.Desktop().WaitForNoWindow(PlainBox));
    QCOMPARE(session.Console()->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TFaultsTest)
#include "tst_e2e_faults.moc"

// A long query to a scale that reads nothing: its write would wait for minutes. A box shows
// how far it got; Esc gives it up at once, the console is free again, and the record holds
// the bytes that went out.
void TFaultsTest::stalledWriteGivenUpWithEsc()
{
    const TProgramCopy copy("[tipus]\nLong=" + QByteArray(100000, 'A') + "\n");
    QTemporaryDir dir;
    const QString record = dir.filePath("stalled.log");
    TDesktopSession session(QList<QStringList>{{"--ask", "?", "--stall", "600000"}},
                            {"--log", record}, copy.Program());
    QVERIFY2(session.Started(), "no console window");
    QVERIFY(session.PickFirstProfile(QStringLiteral("Skalitor - Long")));
    session.Keys({"Return"});
    const qulonglong box = session.Desktop().WaitForWindow(PlainBox, 5000);
    QVERIFY2(box != 0, "no box for the slow write");
    QTest::qWait(500);
    session.Desktop().Screenshot("slow-write", session.Desktop().Geometry(box));
    QElapsedTimer clock;
    clock.start();
    session.Desktop().Keys(box, {"Escape"});
    QVERIFY(session.Desktop().WaitForNoWindow(PlainBox, 3000));
    QVERIFY2(clock.elapsed() < 1500, QByteArray::number(clock.elapsed()));
    QCOMPARE(session.BoxCount(), 0);
    QCOMPARE(session.Console()->state(), QProcess::Running);
    // the window acts on keys again: the profile list comes and goes
    session.Keys({"t"});
    QTRY_VERIFY_WITH_TIMEOUT(session.HighlightedNow(Layout::ProfileButton), 3000);
    session.Keys({"Escape"});
    QTRY_VERIFY_WITH_TIMEOUT(!session.HighlightedNow(Layout::ProfileButton), 3000);

    session.Console()->terminate();
    QVERIFY(session.Console()->waitForFinished(5000));
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray sent;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.contains("\ttx\t"))
            sent += line.mid(line.lastIndexOf('\t') + 1);
    QVERIFY2(!sent.isEmpty() && sent.size() < 100000, QByteArray::number(sent.size()));
    QCOMPARE(sent, QByteArray(sent.size(), 'A'));
}
