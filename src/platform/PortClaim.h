#pragma once
// The console's claim on a serial device, made before anything on the device is changed: it
// looks whether another program holds the device (a UUCP lock file, a program that has it
// open, an advisory lock, the terminal's exclusive mode) and, when none does, takes the device
// for the life of the claim: the advisory lock on a descriptor of its own and, where the lock
// folder may be written, a UUCP lock file as minicom writes it. Looking changes nothing on the
// device: its own descriptor neither configures nor flushes it.

#include "platform/PortHolders.h"

#include <QByteArray>
#include <QString>

class TPortClaim {
public:
    enum class TResult {
        Taken, // the device is this program's until the claim goes
        Held,  // another program holds it: Holder() says who, where known
        Failed // the device could not be looked at: Error() is the system's reason
    };

    // Claims the device at `path` (a path as given, a link included).
    explicit TPortClaim(const QByteArray &path, const THolderPlaces &places = {});
    // Lets the device go: the lock file, then the advisory lock.
    ~TPortClaim();
    TPortClaim(const TPortClaim &) = delete;
    TPortClaim &operator=(const TPortClaim &) = delete;

    TResult Result() const { return FResult; }
    TPortHolder Holder() const { return FHolder; }
    int Error() const { return FError; }
    // The device's real path, the one to open: a link is followed once, here.
    QByteArray Device() const { return FDevice; }

private:
    void Claim(const QByteArray &path);
    bool LockDescriptor();
    void Hold(const TPortHolder &holder);
    void Fail(int error);
    bool WriteLockFile();

    THolderPlaces FPlaces;
    TResult FResult = TResult::Failed;
    TPortHolder FHolder;
    int FError = 0;
    QByteArray FDevice;
    int FDescriptor = -1;
    QString FLockFile; // written by this claim; removed when it goes
};
