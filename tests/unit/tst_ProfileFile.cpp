// Where "ks.ini" is looked for, which file is read, and how its text becomes code page 1250.

#include "platform/CodePage1250.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QProcessEnvironment Environment(const QStringList &variables)
{
    QProcessEnvironment environment;
    for (const QString &variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0),
                           variable.section(QLatin1Char('='), 1));
    return environment;
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestProfileFile : public QObject {
    Q_OBJECT
private slots:
    void places_data();
    void places();
    void firstFileFoundIsReadAlone();
    void noFileAnywhere();
    void unreadableFileTellsWhy_data();
    void unreadableFileTellsWhy();
    void textBecomesCodePage1250_data();
    void textBecomesCodePage1250();
};

void TestProfileFile::places_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QStringList>("places");
    QTest::newRow("defaults") << QStringList{"HOME=/home/tech"}
                              << QStringList{"/opt/ks/ks.ini", "/home/tech/.config/skalitor/ks.ini",
                                             "/etc/xdg/skalitor/ks.ini"};
    QTest::newRow("set") << QStringList{"HOME=/home/tech", "XDG_CONFIG_HOME=/cfg",
                                        "XDG_CONFIG_DIRS=/etc/one:/etc/two"}
                         << QStringList{"/opt/ks/ks.ini", "/cfg/skalitor/ks.ini",
                                        "/etc/one/skalitor/ks.ini", "/etc/two/skalitor/ks.ini"};
    QTest::newRow("set empty") << QStringList{"HOME=/home/tech",
                                              "XDG_CONFIG_HOME=", "XDG_CONFIG_DIRS="}
                               << QStringList{"/opt/ks/ks.ini",
                                              "/home/tech/.config/skalitor/ks.ini",
                                              "/etc/xdg/skalitor/ks.ini"};
    QTest::newRow("empty entries skipped")
        << QStringList{"HOME=/h", "XDG_CONFIG_DIRS=:/etc/one::"}
        << QStringList{"/opt/ks/ks.ini", "/h/.config/skalitor/ks.ini", "/etc/one/skalitor/ks.ini"};
    // relative paths are ignored: the home's falls back to its default, the system's are
    // skipped, and the default comes back when none is left
    QTest::newRow("relative config home")
        << QStringList{"HOME=/h", "XDG_CONFIG_HOME=cfg", "XDG_CONFIG_DIRS=/etc/one"}
        << QStringList{"/opt/ks/ks.ini", "/h/.config/skalitor/ks.ini", "/etc/one/skalitor/ks.ini"};
    QTest::newRow("config home with a tilde")
        << QStringList{"HOME=/h", "XDG_CONFIG_HOME=~/cfg"}
        << QStringList{"/opt/ks/ks.ini", "/h/.config/skalitor/ks.ini", "/etc/xdg/skalitor/ks.ini"};
    QTest::newRow("relative system dirs skipped")
        << QStringList{"HOME=/h", "XDG_CONFIG_HOME=/cfg", "XDG_CONFIG_DIRS=etc/one:/etc/two:./x"}
        << QStringList{"/opt/ks/ks.ini", "/cfg/skalitor/ks.ini", "/etc/two/skalitor/ks.ini"};
    QTest::newRow("only relative system dirs")
        << QStringList{"HOME=/h", "XDG_CONFIG_DIRS=etc/one:.:~/x"}
        << QStringList{"/opt/ks/ks.ini", "/h/.config/skalitor/ks.ini", "/etc/xdg/skalitor/ks.ini"};
    QTest::newRow("only separators")
        << QStringList{"HOME=/h", "XDG_CONFIG_DIRS=::"}
        << QStringList{"/opt/ks/ks.ini", "/h/.config/skalitor/ks.ini", "/etc/xdg/skalitor/ks.ini"};
}

void TestProfileFile::places()
{
    QFETCH(QStringList, variables);
    QTEST(ProfileFilePlaces(QStringLiteral("/opt/ks"), Environment(variables)), "places");
}

void TestProfileFile::firstFileFoundIsReadAlone()
{
    QTemporaryDir dir;
    const QStringList places{dir.filePath("program/ks.ini"), dir.filePath("home/skalitor/ks.ini"),
                             dir.filePath("system/skalitor/ks.ini")};
    QVERIFY(Write(places[1], "[tipus]\r\nUser=XU\r\n"));
    QVERIFY(Write(places[2], "[tipus]\r\nSystem=XS\r\n"));
    TProfileFile file = ReadProfileFile(places);
    QCOMPARE(file.path, places[1]);
    QCOMPARE(file.text, QByteArray("[tipus]\r\nUser=XU\r\n"));
    QVERIFY(file.error.isEmpty());
    // the program's own directory comes first, as a portable copy needs
    QVERIFY(Write(places[0], "[tipus]\r\nPortable=XP\r\n"));
    file = ReadProfileFile(places);
    QCOMPARE(file.path, places[0]);
    QCOMPARE(file.text, QByteArray("[tipus]\r\nPortable=XP\r\n"));
}

void TestProfileFile::noFileAnywhere()
{
    QTemporaryDir dir;
    const TProfileFile file = ReadProfileFile({dir.filePath("a/ks.ini"), dir.filePath("b/ks.ini")});
    QVERIFY(file.path.isEmpty());
    QVERIFY(file.text.isEmpty());
    QVERIFY(file.error.isEmpty());
}

// Without file permissions, so that it holds for every user, root included.
void TestProfileFile::unreadableFileTellsWhy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a directory of that name") << "directory";
    // this process's own memory: it opens, and reading its first page fails
    QTest::newRow("a file that fails to read") << "failing";
}

void TestProfileFile::unreadableFileTellsWhy()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("ks.ini");
    if (kind == "directory")
        QVERIFY(QDir().mkdir(path));
    else
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
    const TProfileFile file = ReadProfileFile({path, dir.filePath("other/ks.ini")});
    QCOMPARE(file.path, path);
    QVERIFY(file.text.isEmpty());
    QVERIFY2(!file.error.isEmpty(), qPrintable(kind));
}

void TestProfileFile::textBecomesCodePage1250_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    const QByteArray name = Cp1250("Mérleg ÁÉŐŰ");
    const QByteArray utf8 = QByteArray("[tipus]\r\n") + "Mérleg ÁÉŐŰ" + "=XA#013\r\n";
    const QByteArray cp1250 = "[tipus]\r\n" + name + "=XA#013\r\n";
    QTest::newRow("UTF-8") << utf8 << cp1250;
    QTest::newRow("UTF-8 with byte-order mark") << "\xEF\xBB\xBF" + utf8 << cp1250;
    QTest::newRow("code page 1250") << cp1250 << cp1250;
    QTest::newRow("ASCII") << QByteArray("[tipus]\r\nA=B\r\n") << QByteArray("[tipus]\r\nA=B\r\n");
    QTest::newRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF") << QByteArray();
    // the mark decides: a stray byte after it is a broken character, not code page 1250
    QTest::newRow("byte-order mark, then a stray byte")
        << QByteArray("\xEF\xBB\xBF" "A=\xC3\x28") << QByteArray("A=?(");
    // a character that code page 1250 lacks becomes "?", as on the screen
    QTest::newRow("UTF-8 beyond the code page")
        << QByteArray("A=\xE2\x82\xAC \xE2\x88\x9E") << QByteArray("A=\x80 ?");
    QTest::newRow("invalid UTF-8 is code page 1250")
        << QByteArray("A=\xC3\x28") << QByteArray("A=\xC3\x28");
}

void TestProfileFile::textBecomesCodePage1250()
{
    QFETCH(QByteArray, bytes);
    QTEST(ProfileTextAsCp1250(bytes), "text");
}

QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_ProfileFile.moc"
