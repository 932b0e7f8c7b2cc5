// "ks.ini" beside the program: its own profiles, none, and files that are broken.

#include "desktop/ConsoleSession.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

constexpr int ItemHeight = 13;

// A copy of the console in a directory of its own, with `ini` as its "ks.ini" (none when
// null); the profile file is looked for beside the program file.
class TProgramCopy {
public:
    explicit TProgramCopy(const QByteArray &ini)
    {
        QFile::copy(TDesktop::ConsoleProgram(), Program());
        QFile::setPermissions(Program(), QFile::ReadOwner | QFile::ExeOwner);
        if (ini.isNull())
            return;
        QFile file(FDir.filePath("ks.ini"));
        if (file.open(QIODevice::WriteOnly))
            file.write(ini);
    }
    QString Program() const { return FDir.filePath("ks"); }
    QString Ini() const { return FDir.filePath("ks.ini"); }

private:
    QTemporaryDir FDir;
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
};

void TProfilesTest::ownProfilesOnly()
{
    TProgramCopy copy("; the bench's scales\r\n[tipus]\r\n"
                      "Alpha=XQ#013 | R1 | R | 9600,N,8,2\r\nBeta=XB#013\r\n");
    TConsoleSession session(QStringList{"--settings", "9600,N,8,2"}, {}, copy.Program());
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

void TProfilesTest::noProfileSection()
{
    TProgramCopy copy("[other]\r\nVorex=XA/B?#013#010\r\n");
    TConsoleSession session(QStringList{"--preset", "vorex"}, {}, copy.Program());
    QVERIFY2(session.Started(), "no console window");
    session.Desktop().Focus(session.Window());
    QTRY_VERIFY_WITH_TIMEOUT(session.Highlighted(Layout::ProfileButton, "ini-none"), 5000);
    QCOMPARE(ListEntries(session.Shot("ini-none")), 0);

    // Enter on the empty list applies nothing, and the console goes on
    session.Keys({"Return"});
    QTest::qWait(500);
    QCOMPARE(session.Caption(), QStringLiteral("Skalitor"));
    QCOMPARE(session.Console()->state(), QProcess::Running);
    QCOMPARE(session.BoxCount(), 0);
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
    TConsoleSession session(QStringList{"--preset", "vorex"}, {}, copy.Program());
    QVERIFY2(session.Started(), "no console window");
    session.Desktop().Focus(session.Window());
    QTRY_VERIFY_WITH_TIMEOUT(session.Highlighted(Layout::ProfileButton, shot), 10000);
    QCOMPARE(ListEntries(session.Shot(shot)), entries);
    session.Keys({"Return"});
    QTRY_COMPARE_WITH_TIMEOUT(session.Caption(), firstCaption, 10000);
    QCOMPARE(session.BoxCount(), 0);
}

void TProfilesTest::unreadableFile_data()
{
    QTest::addColumn<bool>("directory");
    QTest::newRow("directory") << true;
    QTest::newRow("no-read-permission") << false;
}

void TProfilesTest::unreadableFile()
{
    QFETCH(bool, directory);
    // root reads a file whatever its mode bits; a directory of that name is unreadable as a
    // file for everyone
    if (!directory && ::geteuid() == 0)
        QSKIP("root reads a file without read permission; the directory row covers root");
    TProgramCopy copy(directory ? QByteArray{} : QByteArray("[tipus]\r\nHidden=XA#013\r\n"));
    if (directory)
        QVERIFY(QDir().mkdir(copy.Ini()));
    else
        QVERIFY(QFile::setPermissions(copy.Ini(), {}));
    TConsoleSession session(QStringList{"--preset", "vorex"}, {}, copy.Program());
    QVERIFY2(session.Started(), "no console window");
    session.Desktop().Focus(session.Window());
    QTRY_VERIFY_WITH_TIMEOUT(
        session.Highlighted(Layout::ProfileButton,
                            "ini-unreadable-" + QString(QTest::currentDataTag())),
        5000);
    // the file is there, so the built-in profiles are not used in its place
    QCOMPARE(ListEntries(session.Shot("ini-unreadable-" + QString(QTest::currentDataTag()))), 0);
    QCOMPARE(session.BoxCount(), 0);
}

QTEST_GUILESS_MAIN(TProfilesTest)
#include "tst_e2e_profiles.moc"
