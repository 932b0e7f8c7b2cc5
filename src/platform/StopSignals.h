#pragma once
// The signals that end the program the way Ctrl+C does (SIGINT, SIGTERM, SIGHUP, SIGPIPE), as
// an event of the loop while an object of this class lives, so that what runs ends in order:
// the port closed, the record ended. A signal that the program's parent set to be ignored (a
// job started with nohup or in the background of a script) stays ignored. Each signal's former
// handling comes back when the object goes. One object at a time.

#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <initializer_list>
#include <memory>
#include <vector>

class TStopSignals : public QObject {
    Q_OBJECT
public:
    explicit TStopSignals(std::initializer_list<int> numbers, QObject *parent = nullptr);
    ~TStopSignals() override;
    TStopSignals(const TStopSignals &) = delete;
    TStopSignals &operator=(const TStopSignals &) = delete;

    // The first of these signals that came; 0 while none did. Read at any time, also inside a
    // call that the loop does not reach (a write's wait).
    int Caught() const;
    // Whether `number` is caught here; false for one the parent set to be ignored.
    bool Watches(int number) const;

    // The exit status that the shell's conventions give a program ended by `number`.
    static int ExitStatus(int number) { return 128 + number; }

signals:
    // Once, for the first signal.
    void Stopped(int number);

private:
    void Wake();

    struct TFormer {
        int number;
        struct sigaction action;
    };
    std::vector<TFormer> FFormer;
    int FPipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> FNotifier;
    bool FTold = false;
};
