#pragma once
// What `ks` is asked to do on its command line: the window (with its ports and record), or a
// command for the shell, which runs without any window.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

enum class TShellCommand { None, Scan, Ask, ListPorts };

struct TCommandLine {
    // The window.
    QList<QByteArray> ports;
    std::optional<QString> log; // the shell's commands record too
    bool version = false;
    bool help = false;
    QString helpText;

    // The shell's commands.
    TShellCommand command = TShellCommand::None;
    QByteArray device;
    std::optional<QByteArray> profile;
    std::optional<QByteArray> query;    // escape notation
    std::optional<QByteArray> fragment; // as written
    std::optional<QByteArray> settings; // "4800,E,8,1"
    int delayMs = 330;
    bool all = false;
    int gapMs = 100;
    int timeoutMs = 1000;
    int count = 1;

    // Why the arguments cannot be taken; empty when they can.
    QString error;
};

// Reads the arguments (the program's name first). Qt's own options (-platform, -style) are
// let through for the window.
TCommandLine ReadCommandLine(const QStringList &arguments);
