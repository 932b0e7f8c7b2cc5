// Capture on site, replay at the bench: the real console records a session with --log, the
// simulator plays the record back as the scale to a second console that records too, and the
// second console receives the bytes the first one received, in the same packets.

#include "desktop/DesktopSession.h"
#include "support/RecordLines.h"
#include "text/RecordFormat.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

const QString Vorex = QStringLiteral("Skalitor - Vorex");
constexpr qint64 PacketGapMs = 100;

QByteArray Received(const QList<TRecordLine> &record)
{
    QByteArray bytes;
    for (const TRecordLine &line : record)
        if (line.event == RecordEvent::Received)
            bytes += line.data;
    return bytes;
}

int ReceivedChunks(const QString &path)
{
    int chunks = 0;
    for (const TRecordLine &line : ReadRecordFile(path))
        chunks += line.event == RecordEvent::Received;
    return chunks;
}

// The packets as the console cut them: a chunk after more than the packet gap starts one,
// except during a scan, where each combination's query starts one.
QByteArrayList Packets(const QList<TRecordLine> &record)
{
    QByteArrayList packets;
    bool scanning = false;
    bool startNext = true;
    for (const TRecordLine &line : record) {
        if (line.event == RecordEvent::Mode)
            scanning = line.data == "scan";
        else if (line.event == RecordEvent::Sent && scanning)
            startNext = true;
        if (line.event != RecordEvent::Received)
            continue;
        if (startNext || (!scanning && line.gapMsecs > PacketGapMs))
            packets << QByteArray();
        packets.last() += line.data;
        startNext = false;
    }
    return packets;
}

// Whether each of `joined` is a run of whole `parts`, in order, and together they are all of
// them: a busy machine may read frames sent apart in one chunk, which is then one packet.
bool RunsOf(const QByteArrayList &joined, const QByteArrayList &parts)
{
    qsizetype next = 0;
    for (const QByteArray &packet : joined) {
        QByteArray run;
        while (run.size() < packet.size() && next < parts.size())
            run += parts[next++];
        if (run != packet)
            return false;
    }
    return next == parts.size();
}

enum TScenario { Exchange, Stream, Scan };

// The kinds of events in their order, a run of one kind counted once. A stream's chunks come
// whenever the scale sends them, before or after the technician picks the profile, on site
// as at the bench: there only the other events keep their order.
QByteArrayList EventKinds(const QList<TRecordLine> &record, TScenario scenario)
{
    QByteArrayList kinds;
    for (const TRecordLine &line : record) {
        if (scenario == Stream && line.event == RecordEvent::Received)
            continue;
        if (kinds.isEmpty() || kinds.last() != line.event)
            kinds << line.event;
    }
    return kinds;
}

// What the technician does, on site and again at the bench.
bool Act(TDesktopSession &session, TScenario scenario, const QString &record)
{
    if (!session.PickFirstProfile(Vorex))
        return false;
    switch (scenario) {
    case Exchange:
        // two queries, each answered in its own packet
        for (int answers = 1; answers <= 2; ++answers) {
            session.Keys({"Return"});
            if (!QTest::qWaitFor(
                    [&] { return Received(ReadRecordFile(record)).size() >= 11 * answers; }, 5000))
                return false;
            QTest::qWait(300);
        }
        return true;
    case Stream:
        return QTest::qWaitFor([&] { return ReceivedChunks(record) >= 6; }, 10000);
    case Scan:
        // the profile's fragment and packet gap, 100 ms between the combinations; the first
        // find is confirmed
        session.Keys({"s"});
        if (!session.FillBox(QStringLiteral("scan paraméterek"), {QString(), QString(), "100"}))
            return false;
        if (session.Desktop().WaitForWindow("^scan$", 60000) == 0)
            return false;
        session.AnswerBox("scan", {"Return"});
        return QTest::qWaitFor([&] { return !session.HighlightedNow(Layout::ScanButton); }, 10000);
    }
    return false;
}

bool Quit(TDesktopSession &session)
{
    session.Keys({"Escape"});
    return session.AnswerBox("Skalitor", {"Return"}) && session.Console()->waitForFinished(10000);
}

} // namespace

Q_DECLARE_METATYPE(TScenario)

class TRecordTest : public QObject {
    Q_OBJECT
private slots:
    void refusesARecordItCannotWrite_data();
    void refusesARecordItCannotWrite();
    void appendsToAnEarlierRecord();
    void captureAndReplay_data();
    void captureAndReplay();
};

void TRecordTest::refusesARecordItCannotWrite_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("folder") << QStringLiteral("<dir>") << QByteArray("Is a directory");
    QTest::newRow("missing folder")
        << QStringLiteral("<dir>/no/such/x.log") << QByteArray("No such file or directory");
    QTest::newRow("full disk") << QStringLiteral("/dev/full")
                               << QByteArray("No space left on device");
    QTest::newRow("read-only file")
        << QStringLiteral("<dir>/readonly.log") << QByteArray("Permission denied");
}

void TRecordTest::refusesARecordItCannotWrite()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, reason);
    QTemporaryDir dir;
    path.replace("<dir>", dir.path());
    QFile readOnly(dir.filePath("readonly.log"));
    QVERIFY(readOnly.open(QIODevice::WriteOnly));
    readOnly.close();
    QVERIFY(readOnly.setPermissions(QFileDevice::ReadOwner));
    if (reason == "Permission denied" && ::geteuid() == 0)
        QSKIP("the superuser may write any file");

    TDesktop desktop;
    QVERIFY2(desktop.Started(), "no X server");
    TPtySimulator scale({"--preset", "vorex"});
    QVERIFY(scale.Started());
    QProcess console;
    console.setProcessEnvironment(desktop.Environment());
    console.start(TDesktop::ConsoleProgram(),
                  {"--port", QString::fromLocal8Bit(scale.Path()), "--log", path});
    QVERIFY(console.waitForFinished(10000));
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.exitCode(), 2);
    const QByteArray said = console.readAllStandardError();
    QVERIFY2(said.contains("ks: cannot write the record " + path.toLocal8Bit() + ": " + reason),
             said.constData());
    QVERIFY(desktop.Windows(QStringLiteral("Skalitor")).isEmpty());
    // the port was never opened
    QVERIFY(scale.LogLines("console opened").isEmpty());
}

void TRecordTest::appendsToAnEarlierRecord()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("visit.log");
    const QByteArray earlier = RecordHeader() + "\n2024-05-06 12:00:00.000\t0\tend\t\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    TDesktopSession session(QStringList{"--preset", "vorex"}, {"--log", path});
    QVERIFY2(session.Started(), "no console window");
    QVERIFY(session.PickFirstProfile(Vorex));
    QVERIFY(Quit(session));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.startsWith(earlier));
    const QByteArrayList added = text.mid(earlier.size()).split('\n');
    QVERIFY2(added.size() >= 5, text.constData());
    QCOMPARE(added.first(), RecordHeader());
    // the machine's offset from UTC, before the session's first event
    const qint64 offset = qint64(QDateTime::currentDateTime().offsetFromUtc()) * 1000;
    QVERIFY2(added.at(1).endsWith("\tzone\t" + FormatUtcOffset(offset)), added.at(1).constData());
    QVERIFY2(added.at(2).contains("\topen\t" + session.Scale().Path() + " 4800,N,8,1"),
             added.at(2).constData());
    QVERIFY(added.at(3).contains("\tline\t4800,E,8,1"));
    QVERIFY(added.at(added.size() - 2).contains("\tend\t"));
}

void TRecordTest::captureAndReplay_data()
{
    QTest::addColumn<QStringList>("scale");
    QTest::addColumn<TScenario>("scenario");
    QTest::newRow("exchange") << QStringList{"--preset", "vorex"} << Exchange;
    // a pause long beside the packet gap: a console kept from reading for a while on a busy
    // machine still reads each frame as a packet of its own
    QTest::newRow("stream") << QStringList{"--settings", "4800,E,8,1",
                                           "--reply",    "ST,GS,+00012.34kg#013#010",
                                           "--stream",   "400"}
                            << Stream;
    // a Vorex whose line settings were changed: the scan finds them
    QTest::newRow("scan") << QStringList{"--preset", "vorex", "--settings", "1200,N,8,2"} << Scan;
}

void TRecordTest::captureAndReplay()
{
    QFETCH(QStringList, scale);
    QFETCH(TScenario, scenario);
    QTemporaryDir dir;
    const QString onSite = dir.filePath("on-site.log");
    const QString atBench = dir.filePath("at-bench.log");
    const QString name = QTest::currentDataTag();

    {
        TDesktopSession session(scale, {"--log", onSite});
        QVERIFY2(session.Started(), "no console window");
        QVERIFY(Act(session, scenario, onSite));
        session.Shot("record-" + name + "-on-site");
        QVERIFY(Quit(session));
    }
    const QList<TRecordLine> captured = ReadRecordFile(onSite);
    const QByteArrayList packets = Packets(captured);
    QVERIFY2(packets.size() >= 2, qPrintable(QString::number(packets.size())));
    QCOMPARE(captured.first().event, QByteArray(RecordEvent::Zone));
    QCOMPARE(captured.at(1).event, QByteArray(RecordEvent::Open));
    QCOMPARE(captured.last().event, QByteArray(RecordEvent::End));

    {
        TDesktopSession session(QStringList{"--replay", onSite}, {"--log", atBench});
        QVERIFY2(session.Started(), "no console window");
        QVERIFY(session.Scale().WaitForLog("replay begins"));
        QVERIFY(Act(session, scenario, atBench));
        QTRY_COMPARE_WITH_TIMEOUT(Received(ReadRecordFile(atBench)).size(),
                                  Received(captured).size(), 15000);
        session.Shot("record-" + name + "-at-bench");
        QVERIFY(Quit(session));
    }
    const QList<TRecordLine> replayed = ReadRecordFile(atBench);
    QCOMPARE(Received(replayed), Received(captured));
    // A scale streaming unasked is read as the machine gets to it: frames the simulator sent
    // 400 ms apart may come in one chunk on a busy machine, and are then one packet.
    if (scenario == Stream)
        QVERIFY2(RunsOf(Packets(replayed), packets), Packets(replayed).join('|').constData());
    else
        QCOMPARE(Packets(replayed), packets);
    // the same session: the same kinds of events in the same order
    QCOMPARE(EventKinds(replayed, scenario).join(' '), EventKinds(captured, scenario).join(' '));
}

QTEST_GUILESS_MAIN(TRecordTest)
#include "tst_e2e_record.moc"
