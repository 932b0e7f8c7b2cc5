// The tests' pictures land in a build tree whatever the environment, never in the current
// directory, which may be a source checkout.

#include "support/ScreensDir.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestScreensDir : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void picturesStayInBuildTree_data();
    void picturesStayInBuildTree();

private:
    QString FCurrent;
    bool FWasSet = false;
    QByteArray FBuild;
};

void TestScreensDir::init()
{
    FCurrent = QDir::currentPath();
    FWasSet = qEnvironmentVariableIsSet("KS_BUILD_DIR");
    FBuild = qgetenv("KS_BUILD_DIR");
}

void TestScreensDir::cleanup()
{
    QDir::setCurrent(FCurrent);
    if (FWasSet)
        qputenv("KS_BUILD_DIR", FBuild);
    else
        qunsetenv("KS_BUILD_DIR");
}

// `variable` has %1 for a scratch directory, which is also the current one; a null variable
// is not set. Without an absolute build tree named, the tree the test was built in is used.
void TestScreensDir::picturesStayInBuildTree_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("expected");
    const QString own;
    QTest::newRow("named by ctest") << "%1/build"
                                    << "%1/build/screens";
    QTest::newRow("not set") << QString() << own;
    QTest::newRow("set empty") << "" << own;
    QTest::newRow("relative") << "build" << own;
    QTest::newRow("the current directory") << "." << own;
}

void TestScreensDir::picturesStayInBuildTree()
{
    QFETCH(QString, variable);
    QFETCH(QString, expected);
    QTemporaryDir checkout;
    QVERIFY(QDir::setCurrent(checkout.path()));
    if (variable.isNull())
        qunsetenv("KS_BUILD_DIR");
    else
        qputenv("KS_BUILD_DIR", variable.arg(checkout.path()).toLocal8Bit());

    const QString dir = ScreensDir();
    QVERIFY2(QFileInfo(dir).isDir(), qPrintable(dir));
    QVERIFY(!QFileInfo::exists(checkout.filePath("screens")));
    if (!expected.isEmpty()) {
        QCOMPARE(dir, expected.arg(checkout.path()));
        return;
    }
    QVERIFY2(!dir.startsWith(checkout.path()), qPrintable(dir));
    QCOMPARE(QFileInfo(dir).fileName(), QStringLiteral("screens"));
    QVERIFY2(QFileInfo::exists(QDir(dir).filePath("../CMakeCache.txt")), qPrintable(dir));
}

QTEST_GUILESS_MAIN(TestScreensDir)
#include "tst_ScreensDir.moc"
