// The program's own options on a terminal without a display.

#include "desktop/Desktop.h"

#include <QProcess>
#include <QTest>

class TCommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void printsWithoutDisplay_data();
    void printsWithoutDisplay();
};

void TCommandLineTest::printsWithoutDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("begins");
    QTest::newRow("version") << "--version" << QByteArray("ks 1.0.0");
    QTest::newRow("help") << "--help" << QByteArray("Usage: ");
}

void TCommandLineTest::printsWithoutDisplay()
{
    QFETCH(QString, option);
    QFETCH(QByteArray, begins);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess console;
    console.setProcessEnvironment(environment);
    console.start(TDesktop::ConsoleProgram(), {option});
    QVERIFY(console.waitForFinished(10000));
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.exitCode(), 0);
    const QByteArray printed = console.readAllStandardOutput();
    QVERIFY2(printed.startsWith(begins), printed.constData());
}

QTEST_GUILESS_MAIN(TCommandLineTest)
#include "tst_e2e_commandline.moc"
