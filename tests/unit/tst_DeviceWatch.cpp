// The watch over the folders where serial devices come and go: every kind of change is told, a
// folder that comes later (or comes back) is watched once it is there, a burst is told once,
// nothing is told after Stop, and where nothing can be watched a poll takes over.

#include "platform/DeviceWatch.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

namespace {

// Long enough for any busy machine; a change is normally told within a turn of the loop.
constexpr int NoticeWaitMs = 5000;
// How long a signal that must not come is given to show itself.
constexpr int QuietMs = 500;

// A step on the fixture's folders: "watched" (the one watched) and "other" beside it.
using TStep = void (*)(const QDir &root);

void MakeFile(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.close();
}

int OpenDescriptors()
{
    return int(QDir("/proc/self/fd")
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

// A watch on a system that gives no inotify.
class TWatchWithoutInotify : public TDeviceWatch {
protected:
    int OpenInotify() override
    {
        errno = EMFILE;
        return -1;
    }
};

} // namespace

Q_DECLARE_METATYPE(TStep)

class TestDeviceWatch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void toldOfEveryChange_data();
    void toldOfEveryChange();
    void folderThatComesLater();
    void folderThatGoesAndComesBack();
    void burstIsToldOnce();
    void stopEndsTheSignals();
    void startAgainFromTheSignal();
    void startAgainReplacesTheFolders();
    void pollsWhereNothingCanBeWatched_data();
    void pollsWhereNothingCanBeWatched();
    void releasesItsDescriptor();

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QDir FRoot;
};

void TestDeviceWatch::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FRoot = QDir(FDir->path());
    QVERIFY(FRoot.mkdir("watched"));
    QVERIFY(FRoot.mkdir("other"));
}

void TestDeviceWatch::toldOfEveryChange_data()
{
    QTest::addColumn<TStep>("prepare");
    QTest::addColumn<TStep>("change");

    const TStep nothing = [](const QDir &) {};
    QTest::newRow("node appears") << nothing << TStep([](const QDir &root) {
        MakeFile(root.filePath("watched/ttyUSB0"));
    });
    QTest::newRow("node goes") << TStep([](const QDir &root) {
        MakeFile(root.filePath("watched/ttyUSB0"));
    }) << TStep([](const QDir &root) { QFile::remove(root.filePath("watched/ttyUSB0")); });
    QTest::newRow("link made") << nothing << TStep([](const QDir &root) {
        QFile::link("../ttyUSB0", root.filePath("watched/usb-0403_6001_A50285BI-if00-port0"));
    });
    // udev makes a link beside and renames it into place
    QTest::newRow("link moved in") << TStep([](const QDir &root) {
        QFile::link("../ttyUSB0", root.filePath("other/usb-0403_6001_A50285BI-if00-port0"));
    }) << TStep([](const QDir &root) {
        QFile::rename(root.filePath("other/usb-0403_6001_A50285BI-if00-port0"),
                      root.filePath("watched/usb-0403_6001_A50285BI-if00-port0"));
    });
    QTest::newRow("link moved out") << TStep([](const QDir &root) {
        QFile::link("../ttyUSB0", root.filePath("watched/scale"));
    }) << TStep([](const QDir &root) {
        QFile::rename(root.filePath("watched/scale"), root.filePath("other/scale"));
    });
    // udev opens a new node to its group a moment after it appears
    QTest::newRow("mode changed") << TStep([](const QDir &root) {
        MakeFile(root.filePath("watched/ttyUSB0"));
        QFile::setPermissions(root.filePath("watched/ttyUSB0"),
                              QFile::ReadOwner | QFile::WriteOwner);
    }) << TStep([](const QDir &root) {
        QFile::setPermissions(root.filePath("watched/ttyUSB0"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                  QFile::WriteGroup);
    });
}

void TestDeviceWatch::toldOfEveryChange()
{
    QFETCH(TStep, prepare);
    QFETCH(TStep, change);
    prepare(FRoot);
    TDeviceWatch watch;
    QSignalSpy changed(&watch, &TDeviceWatch::Changed);
    watch.Start({FRoot.filePath("watched")});
    QVERIFY(watch.Watching());
    QVERIFY(!watch.Polling());

    change(FRoot);
    QVERIFY(changed.wait(NoticeWaitMs));
}

// /dev/serial/by-id is made when the first adapter with a serial number comes.
void TestDeviceWatch::folderThatComesLater()
{
    TDeviceWatch watch;
    QSignalSpy changed(&watch, &TDeviceWatch::Changed);
    watch.Start({FRoot.filePath("serial/by-id")});
    QVERIFY(!watch.Polling());

    QVERIFY(FRoot.mkdir("serial"));
    QVERIFY(changed.wait(NoticeWaitMs));
    QVERIFY(FRoot.mkdir("serial/by-id"));
    QVERIFY(changed.wait(NoticeWaitMs));
    // told only where the folder itself is watched now
    MakeFile(FRoot.filePath("serial/by-id/usb-0403_6001_A50285BI-if00-port0"));
    QVERIFY(changed.wait(NoticeWaitMs));
}

// /dev/serial goes with the last adapter, and comes back with the next one.
void TestDeviceWatch::folderThatGoesAndComesBack()
{
    QVERIFY(FRoot.mkpath("serial/by-id"));
    TDeviceWatch watch;
    QSignalSpy changed(&watch, &TDeviceWatch::Changed);
    watch.Start({FRoot.filePath("serial/by-id")});

    QVERIFY(QDir(FRoot.filePath("serial")).removeRecursively());
    QVERIFY(changed.wait(NoticeWaitMs));
    QVERIFY(!watch.Polling());
    QVERIFY(FRoot.mkpath("serial/by-id"));
    QVERIFY(changed.wait(NoticeWaitMs));
    MakeFile(FRoot.filePath("serial/by-id/usb-0403_6001_A50285BI-if00-port0"));
    QVERIFY(changed.wait(NoticeWaitMs));
}

void TestDeviceWatch::burstIsToldOnce()
{
    TDeviceWatch watch;
    QSignalSpy changed(&watch, &TDeviceWatch::Changed);
    watch.Start({FRoot.filePath("watched"), FRoot.filePath("other")});
    // Nodes, their modes and their links in two folders, more notices than one read takes.
    for (int port = 0; port < 64; ++port) {
        const QString node = FRoot.filePath(QString("watched/ttyUSB%1").arg(port));
        MakeFile(node);
        QFile::setPermissions(node, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QFile::link(node,
                    FRoot.filePath(QString("other/usb-0403_6001_A50285BI-if00-port%1").arg(port)));
    }
    QVERIFY(changed.wait(NoticeWaitMs));
    QVERIFY(!changed.wait(QuietMs));
    QCOMPARE(changed.count(), 1);
}

void TestDeviceWatch::stopEndsTheSignals()
{
    TDeviceWatch watch;
    watch.Start({FRoot.filePath("watched")});
    MakeFile(FRoot.filePath("watched/ttyUSB0"));
    // the notice perhaps read and its signal waiting for the next turn, perhaps not yet read
    QCoreApplication::processEvents();
    QSignalSpy changed(&watch, &TDeviceWatch::Changed);
    watch.Stop();
    QVERIFY(!watch.Watching());
    QVERIFY(!watch.Polling());

    MakeFile(FRoot.filePath("watched/ttyUSB1"));
    QVERIFY(!changed.wait(QuietMs));
}

// Whoever is told looks again, and may start the watch anew from the signal itself.
void TestDeviceWatch::startAgainFromTheSignal()
{
    TDeviceWatch watch;
    const QStringList folders{FRoot.filePath("watched")};
    connect(&watch, &TDeviceWatch::Changed, &watch, [&] { watch.Start(folders); });
    QSignalSpy changed(&watch, &TDeviceWatch::Changed);
    watch.Start(folders);

    MakeFile(FRoot.filePath("watched/ttyUSB0"));
    QVERIFY(changed.wait(NoticeWaitMs));
    MakeFile(FRoot.filePath("watched/ttyUSB1"));
    QVERIFY(changed.wait(NoticeWaitMs));
    QVERIFY(!watch.Polling());
}

void TestDeviceWatch::startAgainReplacesTheFolders()
{
    TDeviceWatch watch;
    QSignalSpy changed(&watch, &TDeviceWatch::Changed);
    watch.Start({FRoot.filePath("watched/missing/folder")});
    QVERIFY(!watch.Polling());
    watch.Start({FRoot.filePath("other")});

    MakeFile(FRoot.filePath("watched/ttyUSB0"));
    QVERIFY(QDir(FRoot.filePath("watched")).mkdir("missing"));
    QVERIFY(!changed.wait(QuietMs));
    MakeFile(FRoot.filePath("other/ttyUSB0"));
    QVERIFY(changed.wait(NoticeWaitMs));

    // and a poll gives way to the watch
    watch.Start({FRoot.filePath("watched/ttyUSB0/under/a/file")});
    QVERIFY(watch.Polling());
    watch.Start({FRoot.filePath("other")});
    QVERIFY(!watch.Polling());
}

void TestDeviceWatch::pollsWhereNothingCanBeWatched_data()
{
    QTest::addColumn<bool>("inotify");
    QTest::addColumn<QStringList>("folders");

    QTest::newRow("under a file") << true << QStringList{"watched/node/by-id", "watched/node"};
    QTest::newRow("no folders") << true << QStringList{};
    QTest::newRow("no inotify") << false << QStringList{"watched"};
}

void TestDeviceWatch::pollsWhereNothingCanBeWatched()
{
    QFETCH(bool, inotify);
    QFETCH(QStringList, folders);
    MakeFile(FRoot.filePath("watched/node"));
    for (QString &folder : folders)
        folder = FRoot.filePath(folder);
    const std::unique_ptr<TDeviceWatch> watch(inotify ? new TDeviceWatch
                                                      : new TWatchWithoutInotify);
    QSignalSpy changed(watch.get(), &TDeviceWatch::Changed);

    watch->Start(folders);
    QVERIFY(watch->Watching());
    QVERIFY(watch->Polling());
    QVERIFY(changed.wait(TDeviceWatch::PollMs + NoticeWaitMs));
    QVERIFY(watch->Polling()); // ticking on
    watch->Stop();
    QVERIFY(!watch->Polling());
}

void TestDeviceWatch::releasesItsDescriptor()
{
    const int before = OpenDescriptors();
    {
        TDeviceWatch watch;
        watch.Start({FRoot.filePath("watched"), FRoot.filePath("other")});
        QCOMPARE(OpenDescriptors(), before + 1);
        watch.Start({FRoot.filePath("other")});
        QCOMPARE(OpenDescriptors(), before + 1);
    }
    QCOMPARE(OpenDescriptors(), before);
}

QTEST_GUILESS_MAIN(TestDeviceWatch)
#include "tst_DeviceWatch.moc"
