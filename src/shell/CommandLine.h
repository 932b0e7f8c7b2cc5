#pragma once
// What `ks` is asked to do on its command line: the window (with its ports and record), or a
// command for the shell, which runs without any window.
//
// The command is the first argument (`ks --ask DEVICE ...`), so that no option's value can be
// taken for one (`ks --log ask` records to a file named "ask"). The arguments are taken as the
// bytes they are: paths stay the file system's bytes, and the texts that meet the profiles
// (a profile's name, a query, a fragment) are read in the terminal's character set and
// turned into code page 1250, as the window turns what it is given.

#include "shell/TerminalText.h"

#include "shell/Weighings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

enum class TShellCommand { None, Scan, Ask, ListPorts, Weigh };

struct TCommandLine {
    // The window.
    QList<QByteArray> ports;    // device paths
    std::optional<QString> log; // the shell's commands record too
    bool version = false;
    bool help = false;
    QString helpText;
    // Qt's own options were given, -platform among them: the window's toolkit has a display
    // named even without DISPLAY.
    bool platformGiven = false;

    // The shell's commands.
    TShellCommand command = TShellCommand::None;
    QByteArray device;                  // a path, as the file system has it
    std::optional<QByteArray> profile;  // code page 1250
    std::optional<QByteArray> query;    // escape notation, code page 1250
    std::optional<QByteArray> fragment; // as written, code page 1250
    std::optional<QByteArray> settings; // "4800,E,8,1"
    int delayMs = 330;
    bool all = false;
    bool any = false; // --scan without a fragment: a frame of a known scale format
    int gapMs = 100;
    int timeoutMs = 1000; // --ask's; --weigh's is WeighTimeoutMs
    int count = 1;        // --ask's; --weigh's is 0, no limit
    std::optional<int> everyMs;
    bool csv = false;
    bool stable = false;
    bool semicolons = false; // --csv-separator ';': and a decimal comma
    bool perWeighing = false;
    int weighingSteps = TWeighings::DefaultSteps;

    // Why the arguments cannot be taken; empty when they can.
    QString error;
};

// A numeric option: its range, said in the help and in the message for a value outside it.
struct TNumberOption {
    const char *name;
    int least;
    int most;
    const char *unit; // "ms" or empty for a count
};
const std::vector<TNumberOption> &NumberOptions();

// --weigh waits this long for each reading unless told otherwise; --every's default.
inline constexpr int WeighTimeoutMs = 3000;
inline constexpr int WeighEveryMs = 1000;

// Reads the arguments (the program's name first), each as the bytes it was given. Qt's own
// options (-platform, -style) are let through for the window.
TCommandLine ReadCommandLine(const QList<QByteArray> &arguments, const TTerminalText &terminal);
