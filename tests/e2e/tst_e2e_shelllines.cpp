// The shell's lines end to end, with no display: a frame that a pause cuts into packets is
// still a reading, a command's --timeout bounds a write that the line does not take, a profile
// is found whatever the letter case of its accents, and every line is English.

#include "desktop/ShellCommand.h"
#include "support/RecordLines.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// A line that the test holds itself: a pseudo-terminal whose other side only the test has,
// behind a link of its own as udev names an adapter. What the console writes is read by no
// one, so a long query fills the line and stalls.
class TOwnLine {
public:
    TOwnLine()
        : FMaster(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)),
          FLink(FDir.filePath(QStringLiteral("scale")))
    {
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0)
            return;
        const QString path = QString::fromLocal8Bit(::ptsname(FMaster));
        FLinked = QFile::link(path, FLink);
    }
    ~TOwnLine() { ::close(FMaster); }
    TOwnLine(const TOwnLine &) = delete;
    TOwnLine &operator=(const TOwnLine &) = delete;

    bool Ready() const { return FLinked; }
    QString Device() const { return FLink; }
    // Bytes as the scale sends them.
    bool Send(const QByteArray &bytes) const
    {
        return ::write(FMaster, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

private:
    QTemporaryDir FDir;
    int FMaster;
    QString FLink;
    bool FLinked = false;
};

// The record shows the port open: from here on what the line brings is the console's.
bool WaitForOpen(const QString &record)
{
    return QTest::qWaitFor(
        [&] { return CountEvents(ReadRecordFile(record), RecordEvent::Open) == 1; }, 20000);
}

QByteArray SentBytes(const QString &record)
{
    QByteArray sent;
    for (const TRecordLine &line : ReadRecordFile(record))
        if (line.event == RecordEvent::Sent)
            sent += line.data;
    return sent;
}

// A profile file of the test's own: «Mérleg» sends é, «Őrlap» sends ő (code page 1250).
bool WriteProfiles(const QTemporaryDir &config)
{
    QDir(config.path()).mkpath(QStringLiteral("skalitor"));
    QFile ini(config.filePath(QStringLiteral("skalitor/ks.ini")));
    return ini.open(QIODevice::WriteOnly) &&
           ini.write("[tipus]\nM\xE9rleg=#233 | | | 4800,N,8,1\n\xD5rlap=#245 | | | 4800,N,8,1\n") >
               0;
}

} // namespace

class TShellLinesTest : public QObject {
    Q_OBJECT
private slots:
    void weighReadsAFrameSplitByAPause_data();
    void weighReadsAFrameSplitByAPause();
    void askTimeoutBoundsAStalledWrite();
    void weighTimeoutBoundsAStalledWrite();
    void profileNamesInAnyCase_data();
    void profileNamesInAnyCase();
    void unknownProfileListsTheNames();
    void unreadableProfileFileInEnglish();
    void portThatDoesNotOpenInEnglish_data();
    void portThatDoesNotOpenInEnglish();
    void breakDuringAScanInEnglish();
};

void TShellLinesTest::weighReadsAFrameSplitByAPause_data()
{
    QTest::addColumn<QString>("gap");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QByteArray>("before"); // what came before the frame, never one itself
    QTest::newRow("gap 0") << "0" << 300 << QByteArray();
    QTest::newRow("gap 0, after the rest of a frame that was lost")
        << "0" << 300 << QByteArray("S S     10");
    QTest::newRow("the default gap") << "100" << 600 << QByteArray();
}

// A scale that pauses in the middle of its frame, longer than the packet gap: the frame is
// read when its end comes, and what came before that never became a frame does not hide it.
void TShellLinesTest::weighReadsAFrameSplitByAPause()
{
    QFETCH(QString, gap);
    QFETCH(int, pauseMs);
    QFETCH(QByteArray, before);
    TOwnLine line;
    QVERIFY(line.Ready());
    QTemporaryDir dir;
    const QString record = dir.filePath("weigh.log");
    QProcess ks;
    StartShell(ks, {"--weigh", line.Device(), "--settings", "9600,N,8,1", "--gap", gap, "--count",
                    "1", "--timeout", "20000", "--log", record});
    QVERIFY(ks.waitForStarted());
    QVERIFY(WaitForOpen(record));
    // the line is quiet for longer than the gap before the scale speaks: what comes first
    // begins a packet, not the middle of a frame of a stream the command came into
    QTest::qWait(pauseMs);
    if (!before.isEmpty()) {
        QVERIFY(line.Send(before));
        QTest::qWait(pauseMs);
    }
    const QByteArray frame = "S S     100.00 g\r\n";
    QVERIFY(line.Send(frame.left(9)));
    // the scale's own pause, longer than the gap: the frame's end starts a packet
    QTest::qWait(pauseMs);
    QVERIFY(line.Send(frame.mid(9)));
    QVERIFY(ks.waitForFinished(20000));
    const QByteArray out = ks.readAllStandardOutput();
    QCOMPARE(ks.exitCode(), 0);
    QVERIFY2(out.count('\n') == 1 && out.contains(" 100.00 g stable ") &&
                 out.endsWith(" mt-sics\n"),
             out.constData());
    QCOMPARE(ks.readAllStandardError(), QByteArray());
    // the frame did come in two packets
    QVERIFY(CountEvents(ReadRecordFile(record), RecordEvent::Received) >= 2);
}

// A long query to a line that takes nothing: the command's --timeout ends it, the write
// included, and it says how much went out; the record holds just that.
void TShellLinesTest::askTimeoutBoundsAStalledWrite()
{
    TOwnLine line;
    QVERIFY(line.Ready());
    QTemporaryDir dir;
    const QString record = dir.filePath("stalled.log");
    // by the write's own time-out (1 s and 0.1 s a byte) it would wait for hours
    const int size = 120000;
    const TShellRun run =
        RunShell({"--ask", line.Device(), "--query", QString(size, QLatin1Char('A')), "--timeout",
                  "2000", "--log", record},
                 60000);
    QCOMPARE(run.status, 1);
    // the command's time, and a margin for a busy machine; far from any write's own time-out
    QVERIFY2(run.ms >= 2000 && run.ms < 2000 + 8000, QByteArray::number(run.ms));
    QCOMPARE(run.out, QByteArray());
    static const QRegularExpression said(QStringLiteral(
        "^ks: the time-out \\(2000 ms\\) ran out while the query went out: the line took "
        "([0-9]+) of its 120000 bytes\n$"));
    const QRegularExpressionMatch match = said.match(QString::fromUtf8(run.err));
    QVERIFY2(match.hasMatch(), run.err.constData());
    const int took = match.captured(1).toInt();
    QVERIFY2(took > 0 && took < size, QByteArray::number(took));
    QCOMPARE(SentBytes(record), QByteArray(took, 'A'));
    QVERIFY(RecordEnded(record));
}

// --weigh's time-out is the longest wait for the next reading: a query's write that the line
// does not take ends there too, and what went out is said before that nothing came.
void TShellLinesTest::weighTimeoutBoundsAStalledWrite()
{
    TOwnLine line;
    QVERIFY(line.Ready());
    const TShellRun run = RunShell({"--weigh", line.Device(), "--settings", "9600,N,8,1", "--query",
                                    QString(120000, QLatin1Char('A')), "--timeout", "2000"},
                                   60000);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.ms >= 2000 && run.ms < 2000 + 8000, QByteArray::number(run.ms));
    const QByteArrayList lines = run.err.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith("ks: the time-out (2000 ms) ran out while the query went out: "
                                 "the line took ") &&
                 lines[0].endsWith(" of its 120000 bytes"),
             run.err.constData());
    QCOMPARE(lines[1], QByteArray("ks: nothing came within 2000 ms"));
}

void TShellLinesTest::profileNamesInAnyCase_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("sent");
    for (const char *locale : {"C.UTF-8", "C"}) {
        const auto row = [locale](const char *what) -> QTestData & {
            return QTest::newRow((QByteArray(what) + " in " + locale).constData())
                   << QString::fromLatin1(locale);
        };
        row("capitals") << QStringLiteral("MÉRLEG") << QByteArray("\xE9");
        row("small letters") << QStringLiteral("mérleg") << QByteArray("\xE9");
        row("double acute, small") << QStringLiteral("őrlap") << QByteArray("\xF5");
        row("double acute, capitals") << QStringLiteral("ŐRLAP") << QByteArray("\xF5");
    }
}

// The name typed in the terminal's characters finds the profile the window lists, its accented
// letters in either case: the profile's query goes out.
void TShellLinesTest::profileNamesInAnyCase()
{
    QFETCH(QString, locale);
    QFETCH(QString, name);
    QFETCH(QByteArray, sent);
    TLinkedScale scale;
    QVERIFY(scale.Started());
    QTemporaryDir config;
    QVERIFY(WriteProfiles(config));
    QTemporaryDir dir;
    const QString record = dir.filePath("profile.log");
    const TShellRun run =
        RunShell({"--ask", scale.Device(), "--profile", name, "--timeout", "300", "--log", record},
                 30000, InLocale(locale, config.path()));
    // the simulator answers nothing: the query went out, and the time ran out
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("ks: 0 of 1 answer packets within 300 ms"), run.err.constData());
    QCOMPARE(SentBytes(record), sent);
}

// A name that is none of the profiles: the names that are, from the file that was read, in
// the terminal's characters.
void TShellLinesTest::unknownProfileListsTheNames()
{
    QTemporaryDir config;
    QVERIFY(WriteProfiles(config));
    const QString file = config.filePath(QStringLiteral("skalitor/ks.ini"));
    const TShellRun run = RunShell({"--ask", "/dev/null", "--profile", "Merleg"}, 30000,
                                   InLocale(QStringLiteral("C.UTF-8"), config.path()));
    QCOMPARE(run.status, 2);
    QCOMPARE(run.err, "ks: no profile named \"Merleg\"\nks: the profiles (from " + file.toUtf8() +
                          "): \"Mérleg\", \"Őrlap\"\n");

    const TShellRun builtIn =
        RunShell({"--ask", "/dev/null", "--profile", "Nope"}, 30000,
                 InLocale(QStringLiteral("C.UTF-8"), QDir::tempPath() + "/ks-no-such-config"));
    QCOMPARE(builtIn.status, 2);
    QVERIFY2(builtIn.err.endsWith("ks: no profile named \"Nope\"\nks: the profiles (built in; no "
                                  "ks.ini was found): \"Vorex\", \"Kelda\", \"Omri\", "
                                  "\"Tarvento\"\n"),
             builtIn.err.constData());
}

// A profile file that cannot be read (a folder in its place): said in English, once, and no
// list of names follows, for there are none.
void TShellLinesTest::unreadableProfileFileInEnglish()
{
    QTemporaryDir config;
    const QString file = config.filePath(QStringLiteral("skalitor/ks.ini"));
    QVERIFY(QDir().mkpath(file));
    const TShellRun run = RunShell({"--ask", "/dev/null", "--profile", "Vorex"}, 30000,
                                   InLocale(QStringLiteral("C.UTF-8"), config.path()));
    QCOMPARE(run.status, 2);
    const QByteArrayList lines = run.err.split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].startsWith("ks: the profile file " + file.toUtf8() + " cannot be read: "),
             run.err.constData());
    QCOMPARE(lines[1], QByteArray("ks: no profile named \"Vorex\""));
    QCOMPARE(lines[2], QByteArray());
}

void TShellLinesTest::portThatDoesNotOpenInEnglish_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("missing") << QStringList{"--ask", "/dev/ttyNONE9", "--query", "Q"}
                             << QByteArray("ks: the serial port /dev/ttyNONE9 does not exist\n");
    QTest::newRow("missing, scanned")
        << QStringList{"--scan", "/dev/ttyNONE9", "--profile", "Vorex"}
        << QByteArray("ks: the serial port /dev/ttyNONE9 does not exist\n");
    QTest::newRow("no serial port") << QStringList{"--weigh", "/dev/null"}
                                    << QByteArray("ks: /dev/null is not a serial port\n");
}

// A port that does not open: its cause, as the window tells it, in the shell's English.
void TShellLinesTest::portThatDoesNotOpenInEnglish()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, said);
    for (const char *locale : {"C.UTF-8", "C"}) {
        const TShellRun run = RunShell(arguments, 30000, InLocale(QString::fromLatin1(locale)));
        QCOMPARE(run.status, 2);
        QCOMPARE(run.err, said);
        QCOMPARE(run.out, QByteArray());
    }
}

// The line hangs up in the middle of a scan: the scan says where it was and why it stopped,
// in one language.
void TShellLinesTest::breakDuringAScanInEnglish()
{
    TLinkedScale scale({"--hangup-after", "1"});
    QVERIFY(scale.Started());
    const TShellRun run =
        RunShell({"--scan", scale.Device(), "--query", "Q", "--fragment", "zz", "--delay", "300"},
                 60000, InLocale(QStringLiteral("C.UTF-8")));
    QCOMPARE(run.status, 2);
    const QByteArray last = run.err.trimmed().split('\n').last();
    static const QRegularExpression where(
        QStringLiteral("^ks: the scan stopped at [0-9]+,[OEN],[78],[12] \\([0-9]+ of 120\\): "
                       "the connection to the serial port (.*) was lost$"));
    const QRegularExpressionMatch match = where.match(QString::fromUtf8(last));
    QVERIFY2(match.hasMatch(), run.err.constData());
    QCOMPARE(match.captured(1), scale.Device());
    // the session's own text about the break is not left in beside it
    QVERIFY2(!run.err.contains("megszakadt"), run.err.constData());
}

QTEST_GUILESS_MAIN(TShellLinesTest)
#include "tst_e2e_shelllines.moc"
