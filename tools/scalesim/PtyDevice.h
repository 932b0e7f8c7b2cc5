#pragma once
// A pseudo-terminal whose slave side the console opens as its serial port. The simulator
// keeps a slave descriptor of its own, so the master does not report a hang-up while no
// console is attached; it learns of the console's open from the file system instead.

#include "scalesim/SimLine.h"

#include <chrono>
#include <string>

class TPtyDevice {
public:
    // Raw line at `initial` baud rate and stop bits; throws std::runtime_error.
    explicit TPtyDevice(const TSimLine &initial);
    ~TPtyDevice();
    TPtyDevice(const TPtyDevice &) = delete;
    TPtyDevice &operator=(const TPtyDevice &) = delete;

    const std::string &Path() const { return FPath; }
    int Master() const { return FMaster; }
    bool Open() const { return FMaster >= 0; }
    // Readable when someone else has opened the slave side since the last look; -1 when
    // the system cannot tell.
    int OpenWatch() const { return FWatch; }
    // Whether someone else opened the slave side since the last call. A console opens a line
    // twice in a row (its claim on the device, then its serial library): opens within
    // SameOpenMs of the one before are that same open.
    bool TakeOpened();
    static constexpr int SameOpenMs = 250;

    // The console's settings as far as a pseudo-terminal carries them: the baud rate and the
    // stop bits; parity and data bits are taken from `format`.
    TSimLine PeerLine(const TSimLine &format) const;

    // Closes both sides: the console's port sees a hang-up.
    void HangUp();
    // Pulled out, as the kernel drops a USB adapter: every open file of the terminal, the
    // console's too, is hung up (end of file on read, a hang-up on poll), then both sides
    // close and the device node goes away. Throws std::runtime_error when the system refuses
    // the hang-up; the terminal is closed all the same.
    void Unplug();
    // Whether this process may hang a terminal up for everyone (CAP_SYS_ADMIN).
    static bool CanUnplug();

private:
    int FMaster = -1;
    int FSlave = -1;
    int FWatch = -1;
    std::string FPath;
    std::chrono::steady_clock::time_point FLastOpen{};
};
