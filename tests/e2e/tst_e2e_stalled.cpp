// A line that takes nothing under repeat and answer mode: the write waits, its box stands, and
// the technician leaves the mode the way a technician does, by Esc in the box, a key in the
// window or a click on the mode's button. Nothing traps the console there.

#include "desktop/DesktopSession.h"
#include "desktop/ProgramCopy.h"
#include "support/RecordLines.h"
#include "text/RecordFormat.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Vorex = QStringLiteral("Skalitor - Vorex");
const QString PlainBox = QStringLiteral("^Skalitor$");

// How the technician leaves a mode whose write the line does not take. The space bar also
// presses the window's focused button («Küldés» once the profile list has closed), which must
// not start a write of its own.
enum class TLeave { EscapeInBox, LetterInWindow, SpaceInWindow, ClickOnModeButton };

// Repeat and answer mode on a line that reads nothing are left within this, counted from the
// slow-write box's appearance.
constexpr int LeftWithinMs = 2000;

// The record's mode changes, e.g. {"repeat", "idle"}.
QByteArrayList Modes(const QString &record)
{
    QByteArrayList modes;
    for (const TRecordLine &line : ReadRecordFile(record))
        if (line.event == RecordEvent::Mode)
            modes << line.data;
    return modes;
}

qsizetype SentBytes(const QString &record)
{
    qsizetype sent = 0;
    for (const TRecordLine &line : ReadRecordFile(record))
        if (line.event == RecordEvent::Sent)
            sent += line.data.size();
    return sent;
}

// Whether the record tells bytes written after its last change of mode.
bool SentAfterLastMode(const QString &record)
{
    bool sent = false;
    for (const TRecordLine &line : ReadRecordFile(record)) {
        if (line.event == RecordEvent::Mode)
            sent = false;
        sent |= line.event == RecordEvent::Sent;
    }
    return sent;
}

// The record's last lines, shown when a test failed.
void ShowRecordTail(const QString &record)
{
    const QList<TRecordLine> lines = ReadRecordFile(record);
    for (const TRecordLine &line : lines.mid(std::max<qsizetype>(0, lines.size() - 8)))
        qInfo("record: %s %s", line.event.constData(),
              line.event == RecordEvent::Sent || line.event == RecordEvent::Received
                  ? QByteArray::number(line.data.size()).append(" bytes").constData()
                  : line.data.constData());
}

void LeaveTable()
{
    QTest::addColumn<TLeave>("leave");
    QTest::newRow("Esc in the box") << TLeave::EscapeInBox;
    QTest::newRow("a letter in the window") << TLeave::LetterInWindow;
    QTest::newRow("the space bar in the window") << TLeave::SpaceInWindow;
    QTest::newRow("a click on the mode's button") << TLeave::ClickOnModeButton;
}

// While the slow-write box of a mode stands, the mode is left the way the row says: the box
// goes and the mode ends within LeftWithinMs of the box's appearance, and stays ended: no next
// write, no next box. The box covers the mode's button, so the record tells the mode while it
// stands. The caller checks QTest::currentTestFailed().
void LeaveStalledMode(TDesktopSession &session, TLeave leave, const QString &record,
                      const QPoint &modeButton, const QByteArray &modeName)
{
    const auto shownOnFailure = qScopeGuard([&] {
        if (QTest::currentTestFailed())
            ShowRecordTail(record);
    });
    const qulonglong box = session.Desktop().WaitForWindow(PlainBox, 10000);
    QElapsedTimer shown;
    shown.start();
    QVERIFY2(box != 0, "no box for the slow write");
    QCOMPARE(Modes(record).value(Modes(record).size() - 1), modeName);
    switch (leave) {
    case TLeave::EscapeInBox:
        session.Desktop().Keys(box, {"Escape"});
        break;
    case TLeave::LetterInWindow:
        session.Keys({"x"});
        break;
    case TLeave::SpaceInWindow:
        session.Keys({"space"});
        break;
    case TLeave::ClickOnModeButton:
        // dragged off the button first
        session.Desktop().Xdotool({"windowmove", "--sync", QString::number(box), "0", "0"});
        session.Click(modeButton);
        break;
    }
    const bool left = QTest::qWaitFor(
        [&] {
            return session.Desktop().Windows(PlainBox).isEmpty() &&
                   Modes(record).constLast() == "idle";
        },
        int(LeftWithinMs - shown.elapsed()));
    QVERIFY2(left, qPrintable(
                       QString("still in the mode %1 ms after the box came").arg(shown.elapsed())));
    qInfo("left %lld ms after the box came", shown.elapsed());
    QVERIFY(!session.HighlightedNow(modeButton));
    // the part of the write that went out, on record once the write has returned
    QTRY_VERIFY2_WITH_TIMEOUT(SentAfterLastMode(record),
                              "the write given up has not returned: another write inside it?",
                              2000);
    const qsizetype sent = SentBytes(record);

    QTest::qWait(3000);
    session.Shot(QString::fromLatin1("stalled-" + modeName + "-left"));
    QCOMPARE(session.BoxCount(), 0);
    QVERIFY(!session.HighlightedNow(modeButton));
    QCOMPARE(SentBytes(record), sent);
    QCOMPARE(Modes(record).constLast(), QByteArray("idle"));
    QCOMPARE(session.Console()->state(), QProcess::Running);
}

} // namespace

Q_DECLARE_METATYPE(TLeave)

class TStalledTest : public QObject {
    Q_OBJECT
private slots:
    void repeatModeLeft_data() { LeaveTable(); }
    void repeatModeLeft();
    void answerModeLeft_data() { LeaveTable(); }
    void answerModeLeft();
};

// Repeat mode with a 60 000-byte query on a line that reads nothing: the first write already
// waits, and the technician leaves the mode.
void TStalledTest::repeatModeLeft()
{
    QFETCH(TLeave, leave);
    const TProgramCopy copy("[tipus]\nLong=" + QByteArray(60000, 'A') + "\n");
    QTemporaryDir dir;
    const QString record = dir.filePath("stalled.log");
    TDesktopSession session(QList<QStringList>{{"--ask", "?", "--stall", "600000"}},
                            {"--log", record}, copy.Program());
    QVERIFY2(session.Started(), "no console window");
    QVERIFY(session.PickFirstProfile(QStringLiteral("Skalitor - Long")));
    session.Click(Layout::RepeatButton);
    QVERIFY(session.FillBox(QString::fromUtf8("ismétlés"), {"500"}));
    LeaveStalledMode(session, leave, record, Layout::RepeatButton, "repeat");
}

// Answer mode with a 9000-byte reply, typed into the «Válasz» box, to a peer that asks every
// 300 ms and then reads nothing: the second reply waits, and the technician leaves the mode.
void TStalledTest::answerModeLeft()
{
    QFETCH(TLeave, leave);
    const QByteArray reply(9000, 'b');
    QTemporaryDir dir;
    const QString record = dir.filePath("stalled.log");
    TDesktopSession session(
        QList<QStringList>{{"--ask", "?", "--ask-every", "300", "--stall", "600000"}},
        {"--log", record});
    QVERIFY2(session.Started(), "no console window");
    QVERIFY(session.PickFirstProfile(Vorex));
    session.Click(Layout::AnswerButton);
    const QString caption = QString::fromUtf8("^válasz$");
    const qulonglong values = session.Desktop().WaitForWindow(caption);
    QVERIFY2(values != 0, "no value box");
    // the profile's query gives way to the peer's; Enter goes on to the reply
    const QStringList clear = QStringList{"End"} + QStringList(24, "BackSpace");
    session.Desktop().Keys(values, clear);
    session.Desktop().Type(values, "?");
    session.Desktop().Keys(values, QStringList{"Return"} + clear);
    session.Desktop().Xdotool({"type", "--delay", "0", QString::fromLatin1(reply)}, 120000);
    session.Desktop().Keys(values, {"Return"});
    // the field takes the typed keys one by one, each longer to lay out than the last
    QVERIFY(session.Desktop().WaitForNoWindow(caption, 60000));
    LeaveStalledMode(session, leave, record, Layout::AnswerButton, "answer");
    if (QTest::currentTestFailed())
        return;
    // what went out was the reply typed: the first whole, then a part of the next
    QByteArrayList sent;
    for (const TRecordLine &line : ReadRecordFile(record))
        if (line.event == RecordEvent::Sent)
            sent << line.data;
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0], reply);
    QVERIFY(reply.startsWith(sent[1]));
}

QTEST_GUILESS_MAIN(TStalledTest)
#include "tst_e2e_stalled.moc"
