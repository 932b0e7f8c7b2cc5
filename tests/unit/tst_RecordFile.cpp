// The record's file and its writer thread: appended to and never overwritten, refused with
// the system's reason, the lines written in order, and never holding up the caller.

#include "platform/RecordFile.h"
#include "support/RecordMedium.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Content(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A received chunk as the record's event, and the text it is written as.
TRecordLine Chunk(const QByteArray &data)
{
    TRecordLine line;
    line.localMsecs = 1715000000000;
    line.gapMsecs = 2;
    line.event = RecordEvent::Received;
    line.data = data;
    return line;
}

QByteArray Text(const QByteArray &data)
{
    return FormatRecordLine(Chunk(data)) + '\n';
}

} // namespace

class TestRecordFile : public QObject {
    Q_OBJECT
private slots:
    void appendsToWhatIsThere();
    void tellsALineCutOff_data();
    void tellsALineCutOff();
    void refusesWithTheReason_data();
    void refusesWithTheReason();
    void diskFullFailsTheWrite();
    void writesInOrderOnItsOwnThread();
    void quietLineGoesAtOnceAStreamTogether();
    void stalledMediumDoesNotHoldUpTheCaller();
    void failureIsReportedOnceAndEndsWriting();
    void backlogPastTheLimitFails();
    void endDoesNotWaitForAHungMedium();
};

void TestRecordFile::appendsToWhatIsThere()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("session.log");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier visit\n");
    }
    {
        TAppendFile first(path);
        first.Write("one\n");
        TAppendFile second(path); // a second console on the same file
        second.Write("two\n");
        first.Write("three\n");
    }
    QCOMPARE(Content(path), QByteArray("earlier visit\none\ntwo\nthree\n"));
    const QString fresh = dir.filePath("new.log");
    TAppendFile created(fresh);
    created.Write("x\n");
    QCOMPARE(Content(fresh), QByteArray("x\n"));
}

void TestRecordFile::tellsALineCutOff_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("cut");
    QTest::newRow("new file") << QByteArray() << false;
    QTest::newRow("whole lines") << QByteArray("header\nline\n") << false;
    QTest::newRow("cut off") << QByteArray("header\nli") << true;
    QTest::newRow("cut after a return") << QByteArray("header\r\nline\r") << true;
    QTest::newRow("one byte") << QByteArray("x") << true;
}

void TestRecordFile::tellsALineCutOff()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, cut);
    QTemporaryDir dir;
    const QString path = dir.filePath("session.log");
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    TAppendFile file(path);
    QCOMPARE(file.EndsInsideLine(), cut);
    // what it writes then ends in a line break: the next one to open it finds whole lines
    file.Write("more\n");
    QVERIFY(!TAppendFile(path).EndsInsideLine());
}

void TestRecordFile::refusesWithTheReason_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("folder") << QStringLiteral("<dir>") << QByteArray("Is a directory");
    QTest::newRow("missing folder")
        << QStringLiteral("<dir>/no/such/folder/x.log") << QByteArray("No such file or directory");
    QTest::newRow("pipe without reader")
        << QStringLiteral("<dir>/fifo") << QByteArray("No such device or address");
    QTest::newRow("read-only file")
        << QStringLiteral("<dir>/readonly.log") << QByteArray("Permission denied");
}

void TestRecordFile::refusesWithTheReason()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, reason);
    QTemporaryDir dir;
    path.replace("<dir>", dir.path());
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600) == 0);
    QFile readOnly(dir.filePath("readonly.log"));
    QVERIFY(readOnly.open(QIODevice::WriteOnly));
    readOnly.close();
    QVERIFY(readOnly.setPermissions(QFileDevice::ReadOwner));
    if (reason == "Permission denied" && ::geteuid() == 0)
        QSKIP("the superuser may write any file");
    try {
        TAppendFile file(path);
        QFAIL("opened");
    } catch (const ERecordError &error) {
        QCOMPARE(QByteArray(error.what()), QFile::encodeName(path) + ": " + reason);
    }
}

void TestRecordFile::diskFullFailsTheWrite()
{
    TAppendFile full(QStringLiteral("/dev/full"));
    try {
        full.Write("line\n");
        QFAIL("written");
    } catch (const ERecordError &error) {
        QCOMPARE(QByteArray(error.what()), QByteArray("/dev/full: No space left on device"));
    }
}

void TestRecordFile::writesInOrderOnItsOwnThread()
{
    TRecordMedium medium;
    QByteArray expected;
    {
        const auto writer = medium.Writer();
        for (int i = 0; i < 2000; ++i) {
            const QByteArray data = "line " + QByteArray::number(i);
            writer->Append(Chunk(data));
            expected += Text(data);
        }
    }
    QCOMPARE(medium.Written(), expected);
    QVERIFY(!medium.Threads().isEmpty());
    QVERIFY(!medium.Threads().contains(std::this_thread::get_id()));
}

void TestRecordFile::quietLineGoesAtOnceAStreamTogether()
{
    TRecordMedium medium;
    const auto writer = medium.Writer();
    writer->Append(Chunk("quiet"));
    QTRY_COMPARE(medium.Written(), Text("quiet"));
    QCOMPARE(medium.Writes(), 1);
    // a chunk every 2 ms for 0.2 s: written in a few gathered writes, not one per line
    QByteArray stream;
    QElapsedTimer streaming;
    streaming.start();
    for (int i = 0; i < 100; ++i) {
        const QByteArray data = "chunk " + QByteArray::number(i);
        writer->Append(Chunk(data));
        stream += Text(data);
        QThread::msleep(2);
    }
    const qint64 streamedMs = streaming.elapsed();
    QTRY_COMPARE(medium.Written(), Text("quiet") + stream);
    QVERIFY2(medium.Writes() <= 1 + streamedMs / TRecordWriter::GatherMs + 2,
             qPrintable(QString("%1 writes in %2 ms").arg(medium.Writes()).arg(streamedMs)));
}

void TestRecordFile::stalledMediumDoesNotHoldUpTheCaller()
{
    TRecordMedium medium;
    medium.Hold();
    const auto writer = medium.Writer();
    writer->Append(Chunk("first"));
    QVERIFY(medium.WaitUntilHeld());
    // the medium hangs in its first write; every line after it is queued and Append returns
    QByteArray rest;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray data = "line " + QByteArray::number(i);
        writer->Append(Chunk(data));
        rest += Text(data);
    }
    QCOMPARE(medium.Writes(), 1);
    medium.Release();
    QTRY_COMPARE(medium.Written(), Text("first") + rest);
    // what queued up during the stall went in one write
    QCOMPARE(medium.Writes(), 2);
}

void TestRecordFile::failureIsReportedOnceAndEndsWriting()
{
    TRecordMedium medium;
    medium.FailFrom(2);
    const auto writer = medium.Writer();
    QSignalSpy failed(writer.get(), &TRecordWriter::Failed);
    writer->Append(Chunk("kept"));
    QTRY_COMPARE(medium.Written(), Text("kept"));
    writer->Append(Chunk("lost"));
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toByteArray(), QByteArray("medium: No space left on device"));
    writer->Append(Chunk("after"));
    QTest::qWait(50);
    QCOMPARE(medium.Writes(), 2);
    QCOMPARE(failed.count(), 1);
}

void TestRecordFile::backlogPastTheLimitFails()
{
    TRecordMedium medium;
    medium.Hold();
    const auto writer = medium.Writer();
    QSignalSpy failed(writer.get(), &TRecordWriter::Failed);
    writer->Append(Chunk("first"));
    QVERIFY(medium.WaitUntilHeld());
    const QByteArray block(1024 * 1024, 'x');
    for (qsizetype queued = 0; queued <= TRecordWriter::BacklogLimit; queued += block.size())
        writer->Append(Chunk(block));
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.count(), 1);
    QVERIFY2(failed.first().first().toByteArray().startsWith("medium: the disk does not keep up"),
             failed.first().first().toByteArray().constData());
    medium.Release();
    QTest::qWait(50);
    // the backlog is dropped, not written late
    QCOMPARE(medium.Written(), Text("first"));
    QCOMPARE(failed.count(), 1);
}

void TestRecordFile::endDoesNotWaitForAHungMedium()
{
    TRecordMedium medium;
    medium.Hold();
    QElapsedTimer timer;
    {
        const auto writer = medium.Writer();
        writer->Append(Chunk("first"));
        QVERIFY(medium.WaitUntilHeld());
        writer->Append(Chunk("second"));
        timer.start();
    }
    QVERIFY(timer.elapsed() < 10 * TRecordWriter::CloseTimeoutMs);
    // the medium comes back after all: the thread left behind still writes what it had
    medium.Release();
    QTRY_COMPARE(medium.Written(), Text("first") + Text("second"));
}

QTEST_GUILESS_MAIN(TestRecordFile)
#include "tst_RecordFile.moc"
