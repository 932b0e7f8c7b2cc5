#pragma once
// Test fixture: someone else's terminal on a pseudo-terminal number that a console once had, as
// a shell's new window gets it. The fixture holds both sides, at the kernel's defaults, until it
// goes; nothing of it outlives the test.

#include <QByteArray>
#include <termios.h>

class TStrangerTerminal {
public:
    // Takes `path` ("/dev/pts/N") when the kernel hands it out among the next `attempts`
    // terminals; the lower numbers taken on the way are let go again. Check Taken().
    explicit TStrangerTerminal(const QByteArray &path, int attempts = 64);
    ~TStrangerTerminal();
    TStrangerTerminal(const TStrangerTerminal &) = delete;
    TStrangerTerminal &operator=(const TStrangerTerminal &) = delete;

    bool Taken() const { return FSlave >= 0; }
    // The line settings as the terminal's own side sees them.
    termios Settings() const;
    // What was written to the terminal since the last call, without waiting.
    QByteArray Written();

private:
    int FMaster = -1;
    int FSlave = -1;
};

// Whether two terminals' settings agree in their modes and speeds.
bool SameModes(const termios &a, const termios &b);
// Whether they agree in every field, the control characters too.
bool SameTermios(const termios &a, const termios &b);
