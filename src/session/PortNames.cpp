#include "session/PortNames.h"

#include "platform/ComPort.h"
#include "platform/NetPortName.h"

#include <algorithm>
#include <optional>

namespace {

const QByteArray DeviceDir = "/dev/";

// The end of the path with that many directories before its file name; the whole path once
// it has no more.
QByteArray Tail(const QByteArray &path, int directories)
{
    qsizetype slash = path.size();
    for (int i = 0; i <= directories; ++i) {
        if (slash <= 0)
            return path;
        slash = path.lastIndexOf('/', slash - 1);
        if (slash < 0)
            return path;
    }
    return path.mid(slash + 1);
}

// Directories kept at least: those under /dev name the kind of device ("pts/3").
int DevicePathDepth(const QByteArray &port)
{
    return port.startsWith(DeviceDir) ? int(port.count('/')) - 2 : 0;
}

bool ReadsAlike(const QByteArray &other, const QByteArray &name)
{
    return other == name || other.endsWith('/' + name);
}

// A device server's port by its host and port; its whole name where another port of the list
// has the same (rfc2217:// and socket:// to one server).
std::optional<QByteArray> ShortNetName(const QByteArray &port, const QList<QByteArray> &ports)
{
    const std::optional<TNetPortName> name = ParseNetPortName(port);
    if (!name)
        return std::nullopt;
    const bool alone = std::none_of(ports.begin(), ports.end(), [&](const QByteArray &other) {
        const std::optional<TNetPortName> parsed = ParseNetPortName(other);
        return other != port && parsed && parsed->Endpoint() == name->Endpoint();
    });
    return alone ? name->Endpoint() : port;
}

} // namespace

QByteArray ShortPortName(const QByteArray &port, const QList<QByteArray> &ports)
{
    if (const std::optional<QByteArray> net = ShortNetName(port, ports))
        return *net;
    for (int directories = DevicePathDepth(port);; ++directories) {
        const QByteArray name = Tail(port, directories);
        const bool alone = std::none_of(ports.begin(), ports.end(), [&](const QByteArray &other) {
            return other != port && ReadsAlike(other, name);
        });
        if (alone || name == port)
            return name;
    }
}

int PortPlace(const QByteArray &port, const QList<QByteArray> &ports)
{
    const qsizetype exact = ports.indexOf(port);
    if (exact >= 0)
        return int(exact) + 1;
    return int(std::count_if(ports.begin(), ports.end(),
                             [&](const QByteArray &other) { return PortNameLess(other, port); }));
}
