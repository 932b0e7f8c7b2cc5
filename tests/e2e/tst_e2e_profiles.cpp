// "ks.ini" beside the program: its own profiles, none, and files that are broken.

#include "desktop/DesktopSession.h"
#include "desktop/ProgramCopy.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int ItemHeight = 13;

// The console's main window on a desktop without a session of scales: found by the
// console's process, focused, with its profile list shown at its first activation.
class TConsoleWindow {
public:
    TConsoleWindow(const TDesktop &desktop, QProcess *console) : FDesktop(desktop)
    {
        [[maybe_unused]] const bool came = QTest::qWaitFor(
            [&] {
                const QByteArray found = desktop.Xdotool({"search", "--onlyvisible", "--pid",
                                                          QString::number(console->processId()),
                                                          "--name", "^Skalitor( - .*)?$"});
                FId = found.split('\n').first().trimmed().toULongLong();
                return FId != 0 && !desktop.Geometry(FId).isEmpty() &&
                       desktop.Geometry(FId).width() > 300;
            },
            15000);
    }
    bool Found() const { return FId != 0; }
    qulonglong Id() const { return FId; }
    // The window once the list is shown, saved under `name`.
    QImage ShowList(const QString &name) const
    {
        FDesktop.Focus(FId);
        const QRect face = Layout::Face(Layout::ProfileButton);
        QImage shot;
        [[maybe_unused]] const bool shown = QTest::qWaitFor(
            [&] {
                shot = FDesktop.Screenshot(name, FDesktop.Geometry(FId));
                return Pixels::Count(shot, face, Layout::Highlight) >
                       face.width() * face.height() / 2;
            },
            5000);
        return shot;
    }

private:
    const TDesktop &FDesktop;
    qulonglong FId = 0;
};

// Inside the list's frame, left of a scroll bar.
const QRect ListInside(3, 2, 296, Layout::Pane.height() - 4);

bool White(const QImage &image, int y)
{
    for (int x = ListInside.left(); x <= ListInside.right(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
            return false;
    return true;
}

// Entries shown in the profile list: item bands from the first one that is not blank.
int ListEntries(const QImage &window)
{
    int top = ListInside.top();
    while (top <= ListInside.bottom() && White(window, top))
        ++top;
    int entries = 0;
    for (int band = top; band + ItemHeight <= ListInside.bottom() + 2; band += ItemHeight) {
        bool blank = true;
        for (int y = band; y < band + ItemHeight && blank; ++y)
            blank = White(window, y);
        if (blank)
            break;
        ++entries;
    }
    return entries;
}

QByteArray Garbage(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(8);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

QByteArray ManyEntries(int count)
{
    QByteArray text = "[tipus]\r\n";
    for (int i = 0; i < count; ++i)
        text += "P" + QByteArray::number(i).rightJustified(6, '0') + "=XA#013\r\n";
    return text;
}

} // namespace

class TProfilesTest : public QObject {
    Q_OBJECT
private slots:
    void ownProfilesOnly();
    void noProfileSection();
    void brokenFileStarts_data();
    void brokenFileStarts();
    void unreadableFile_data();
    void unreadableFile();
    void installedProgramReadsConfigPlace();
};

void TProfilesTest::ownProfilesOnly()
{
    TProgramCopy copy("; the bench's scales\r\n[tipus]\r\n"
                      "Alpha=XQ#013 | R1 | R | 9600,N,8,2\r\nBeta=XB#013\r\n");
    TDesktopSession session(QStringList{"--settings", "9600,N,8,2"}, {}, copy.Program());
    QVERIFY2(session.Started(), "no console window");
    session.Desktop().Focus(session.Window());
    QTRY_VERIFY_WITH_TIMEOUT(session.Highlighted(Layout::ProfileButton, "ini-own"), 5000);
    QCOMPARE(ListEntries(session.Shot("ini-own")), 2);

    session.Keys({"Return"});
    QTRY_COMPARE_WITH_TIMEOUT(session.Caption(), QStringLiteral("Skalitor - Alpha"), 5000);
    QVERIFY(session.Scale().WaitForLog("settings 9600,?,?,2 match"));
    session.Keys({"Return"});
    QVERIFY(session.Scale().WaitForLog("rx 3: 58 51 0D | line 9600,?,?,2 match"));
}

// The file is named once, before the window shows; then the list is empty and the console
// goes on.
void TProfilesTest::noProfileSection()
{
    TProgramCopy copy("[other]\r\nVorex=XA/B?#013#010\r\n");
    TPtySimulator scale({"--preset", "vorex"});
    TDesktop desktop;
    QVERIFY(scale.Started() && desktop.Started());
    QProcess *console =
        desktop.StartConsole({"--port", QString::fromLocal8Bit(scale.Path())}, copy.Program());
    const qulonglong box = desktop.WaitForWindow(QStringLiteral("^Skalitor$"));
    QVERIFY2(box != 0, "no message");
    const QImage message = desktop.Screenshot("ini-none-box", desktop.Geometry(box));
    QVERIFY2(Pixels::Dark(message, message.rect()) > 200, "an empty box");
    desktop.Keys(box, {"Return"});
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.Windows(QStringLiteral("^Skalitor$")).contains(box), 5000);

    TConsoleWindow window(desktop, console);
    QVERIFY2(window.Found(), "no console window");
    QCOMPARE(ListEntries(window.ShowList("ini-none")), 0);

    // Enter on the empty list applies nothing, and the console goes on without another box
    desktop.Keys(window.Id(), {"Return"});
    QTest::qWait(500);
    QCOMPARE(desktop.WindowName(window.Id()), QStringLiteral("Skalitor"));
    QCOMPARE(console->state(), QProcess::Running);
    const QByteArray shown = desktop.Xdotool(
        {"search", "--onlyvisible", "--pid", QString::number(console->processId())});
    QCOMPARE(shown.trimmed(), QByteArray::number(window.Id()));
}

void TProfilesTest::brokenFileStarts_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("firstCaption");
    QTest::newRow("binary-garbage-then-good-section")
        << Garbage(1 << 16) + "\r\n[tipus]\r\nGood=XA#013\r\n"
        << 1 << "Skalitor - Good";
    QTest::newRow("1MB-line") << "[tipus]\r\nLong=" + QByteArray(1 << 20, 'A') +
                                     "\r\nShort=XB#013\r\n"
                              << 2 << "Skalitor - Long";
    QTest::newRow("100000-entries")
        << ManyEntries(100000) << ListInside.height() / ItemHeight << "Skalitor - P000000";
}

void TProfilesTest::brokenFileStarts()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, entries);
    QFETCH(QString, firstCaption);
    TProgramCopy copy(ini);
    const QString shot = "ini-" + QString(QTest::currentDataTag());
    TDesktopSession session(QStringList{"--preset", "vorex"}, {}, copy.Program());
    QVERIFY2(session.Started(), "no console window");
    session.Desktop().Focus(session.Window());
    QTRY_VERIFY_WITH_TIMEOUT(session.Highlighted(Layout::ProfileButton, shot), 10000);
    QCOMPARE(ListEntries(session.Shot(shot)), entries);
    session.Keys({"Return"});
    QTRY_COMPARE_WITH_TIMEOUT(session.Caption(), firstCaption, 10000);
    QCOMPARE(session.BoxCount(), 0);
}

// Without file permissions, so that it runs for every user, root included: a directory of
// that name, and a file that opens but fails to read (the console's own memory).
void TProfilesTest::unreadableFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("directory") << "directory";
    QTest::newRow("read-fails") << "read-fails";
}

void TProfilesTest::unreadableFile()
{
    QFETCH(QString, kind);
    TProgramCopy copy(QByteArray{});
    if (kind == "directory")
        QVERIFY(QDir().mkdir(copy.Ini()));
    else
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), copy.Ini()));
    TPtySimulator scale({"--preset", "vorex"});
    TDesktop desktop;
    QVERIFY(scale.Started() && desktop.Started());
    QProcess *console =
        desktop.StartConsole({"--port", QString::fromLocal8Bit(scale.Path())}, copy.Program());
    // the message names the file and the reason, before the window shows
    const qulonglong box = desktop.WaitForWindow(QStringLiteral("^Skalitor$"));
    QVERIFY2(box != 0, "no message");
    const QString shot = "ini-unreadable-" + QString(QTest::currentDataTag());
    const QImage message = desktop.Screenshot(shot + "-box", desktop.Geometry(box));
    QVERIFY2(Pixels::Dark(message, message.rect()) > 200, "an empty box");
    desktop.Keys(box, {"Return"});

    // the file is there, so the built-in profiles are not used in its place
    TConsoleWindow window(desktop, console);
    QVERIFY2(window.Found(), "no console window");
    QCOMPARE(ListEntries(window.ShowList(shot)), 0);
}

// An installed program finds its profiles in the user's configuration place, and the
// program's own directory still comes first.
void TProfilesTest::installedProgramReadsConfigPlace()
{
    TProgramCopy copy(QByteArray{});
    TPtySimulator scale({"--settings", "9600,N,8,2"});
    TDesktop desktop;
    QVERIFY(scale.Started() && desktop.Started());
    QVERIFY(QDir().mkpath(desktop.ConfigHome() + "/skalitor"));
    QFile user(desktop.ConfigHome() + "/skalitor/ks.ini");
    QVERIFY(user.open(QIODevice::WriteOnly));
    user.write("[tipus]\nMérleg ÁÉŐŰ=XQ#013 | R | R | 9600,N,8,2\n");
    user.close();
    QProcess *console =
        desktop.StartConsole({"--port", QString::fromLocal8Bit(scale.Path())}, copy.Program());
    TConsoleWindow window(desktop, console);
    QVERIFY2(window.Found(), "no console window");
    QCOMPARE(ListEntries(window.ShowList("ini-config-home")), 1);
    desktop.Keys(window.Id(), {"Return"});
    QVERIFY(scale.WaitForLog("settings 9600,?,?,2 match"));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.WindowName(window.Id()),
                              QStringLiteral("Skalitor - Mérleg ÁÉŐŰ"), 5000);
}

QTEST_GUILESS_MAIN(TProfilesTest)
#include "tst_e2e_profiles.moc"
