#pragma once
// The lines of `ks --list-ports`: one port a line, its path first, so that a script that takes
// the first field keeps working; then, tab-separated, what the console knows of the port.

#include "platform/DeviceIdentity.h"
#include "platform/PortHolders.h"

#include <QByteArray>
#include <optional>

struct TPortFacts {
    QByteArray path; // the device path a script can open as it is
    TDeviceIdentity identity;
    TAdapterNames names;
    std::optional<TPortHolder> holder; // another program that holds it, as far as can be seen
};

// "/dev/ttyUSB0<TAB>FTDI FT232R USB UART<TAB>USB 0403:6001<TAB>serial A50285BI<TAB>
// by-id /dev/serial/by-id/…<TAB>by-path /dev/serial/by-path/…<TAB>in use by picocom (4711)",
// each field only where it is known; a port nothing is known of is its path alone.
QByteArray PortListingLine(const TPortFacts &facts);

// What the machine tells of the port at `path`, looked at without opening it.
TPortFacts ReadPortFacts(const QByteArray &path, const TDeviceIdentifier &identifier,
                         const THolderPlaces &places = {});
