#pragma once
// What the console benchmarks share: the machine line, CPU and memory of a process, order
// statistics, and a console window on a pseudo-terminal as a technician starts it.

#include "window/MainForm.h"
#include "platform/Clock.h"
#include "platform/QtComPort.h"
#include "support/ProcessStats.h"
#include "support/PtySimulator.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>

namespace Bench {

// Widgets render off screen unless the caller chose a platform; call before QApplication.
inline void UseOffscreenByDefault()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline QByteArray CpuModel()
{
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("model name"))
            return line.mid(line.indexOf(':') + 1).trimmed();
    return "unknown";
}

inline QByteArray LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.mid(0, 3).join(' ');
}

// One line naming the machine and its load at the moment.
inline void PrintMachine(const char *when = "at start")
{
    std::printf("machine: %u cores, %s, load %s %s\n", std::thread::hardware_concurrency(),
                CpuModel().constData(), LoadAverage().constData(), when);
}

// The index-th number of the command line, at least `least`; `fallback` when it is missing.
inline int Argument(int argc, char **argv, int index, int fallback, int least)
{
    return argc > index ? std::max(least, atoi(argv[index])) : fallback;
}

// The p-th quantile (0..1) by the nearest rank; 0 for no values.
inline double Quantile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype rank = qsizetype(std::ceil(p * double(values.size())));
    return values[std::clamp<qsizetype>(rank - 1, 0, values.size() - 1)];
}

// Runs the event loop for `msecs`, sleeping in it as the program's own loop does (QTest's wait
// polls every 10 ms instead, which would delay every event by up to that).
inline void RunEventLoop(int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

// A simulator whose process is watched from a thread of its own. The console's event loop then
// polls only what `ks --port` polls: the real console has no child process, and the pipe and
// process descriptors of one would be polled again on every wake-up for a received chunk.
class TSimulatorAside {
public:
    explicit TSimulatorAside(const QStringList &arguments)
    {
        FContext.moveToThread(&FThread);
        FThread.start();
        QMetaObject::invokeMethod(
            &FContext, [&] { FSimulator = std::make_unique<TPtySimulator>(arguments); },
            Qt::BlockingQueuedConnection);
    }
    ~TSimulatorAside()
    {
        QMetaObject::invokeMethod(
            &FContext, [&] { FSimulator.reset(); }, Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
    }
    TSimulatorAside(const TSimulatorAside &) = delete;
    TSimulatorAside &operator=(const TSimulatorAside &) = delete;

    const TPtySimulator &Simulator() const { return *FSimulator; }

private:
    QThread FThread;
    QObject FContext;
    std::unique_ptr<TPtySimulator> FSimulator;
};

// Says why when the simulator did not start.
inline bool Started(const TPtySimulator &simulator)
{
    if (!simulator.Started())
        std::fprintf(stderr, "ks-scalesim did not start: %s\n",
                     qPrintable(TPtySimulator::Program()));
    return simulator.Started();
}

// The console window as `ks --port <device>` builds it, shown (off screen by default) and
// activated, with the profile list closed by Esc, so it stands idle on the device.
class TConsoleOnDevice {
public:
    // With `record`, the session is recorded to it, as `ks --log` does.
    explicit TConsoleOnDevice(const QByteArray &device, std::unique_ptr<TRecordWriter> record = {})
    {
        FForm = std::make_unique<TKS_MAINFORM>(
            std::make_unique<TQtComPort>(QList<QByteArray>{device}),
            std::make_unique<TSystemClock>(), QStringList{FFolder.filePath("ks.ini")},
            std::move(record));
        if (FForm->Terminated() || !FForm->Port()->Connected()) {
            std::fprintf(stderr, "the console did not open %s\n", device.constData());
            return;
        }
        FForm->show();
        QApplication::setActiveWindow(FForm.get());
        if (!QTest::qWaitForWindowActive(FForm.get()))
            return;
        QTest::qWait(10);
        QTest::keyPress(FForm->TipusListBox, Qt::Key_Escape);
        QTest::keyRelease(FForm->TipusListBox, Qt::Key_Escape);
        QTest::qWait(10);
        FReady = FForm->Mode() == mdIdle;
        if (!FReady)
            std::fprintf(stderr, "the console did not come up on %s\n", device.constData());
    }

    // False when the device did not open or the window did not come up idle.
    bool Ready() const { return FReady; }
    TKS_MAINFORM *Form() const { return FForm.get(); }

private:
    QTemporaryDir FFolder; // no "ks.ini": the built-in profiles
    std::unique_ptr<TKS_MAINFORM> FForm;
    bool FReady = false;
};

} // namespace Bench
