#pragma once
// The shell's commands of `ks`: --scan, --ask, --weigh and --list-ports, without any window. They
// need a QCoreApplication, never a QApplication: no display, no platform plugin.

#include "shell/CommandLine.h"
#include "shell/TerminalText.h"

#include <QStringList>

// Runs the command of the command line; its exit status. `profilePlaces` are where "ks.ini"
// is looked for, as the window looks; `terminal` is the terminal's character set.
int RunShellCommand(const TCommandLine &line, const QStringList &profilePlaces,
                    const TTerminalText &terminal);
