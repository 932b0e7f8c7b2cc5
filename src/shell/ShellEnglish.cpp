#include "shell/ShellEnglish.h"

#include "session/PortMessages.h"

#include <QList>
#include <QPair>

namespace {

// What the shell says for each cause of a port that did not open; DEVICE and GROUP are put in.
struct TOpenFailureLine {
    TOpenFailure failure;
    bool group; // for a device whose group's members may open it
    const char *text;
};
constexpr TOpenFailureLine OpenFailureLines[] = {
    {TOpenFailure::Missing, false, "the serial port DEVICE does not exist"},
    {TOpenFailure::Denied, false,
     "the serial port DEVICE cannot be opened: this user may not use it"},
    {TOpenFailure::Denied, true,
     "the serial port DEVICE cannot be opened: only members of the group GROUP may use it"},
    {TOpenFailure::NotSerial, false, "DEVICE is not a serial port"},
    {TOpenFailure::Other, false, "the serial port DEVICE is in use by another program"},
};

// What the shell says for each cause of a network port that could not be reached.
struct TNetFailureLine {
    TNetFailure failure;
    const char *cause;
};
constexpr TNetFailureLine NetFailureLines[] = {
    {TNetFailure::HostNotFound, "the host name is not known"},
    {TNetFailure::Refused, "the connection was refused"},
    {TNetFailure::TimedOut, "the connection timed out"},
    {TNetFailure::Closed, "the server closed the connection"},
    {TNetFailure::NoRfc2217, "the server does not speak RFC 2217"},
};

// The kind of port a text names.
QByteArray Kind(const QByteArray &device)
{
    return IsNetPortName(device) ? "network" : "serial";
}

// The session's texts about a device and what the shell says for each.
QList<QPair<QByteArray, QByteArray>> SessionTexts(const QByteArray &device)
{
    return {
        {LineBrokenText(device),
         "the connection to the " + Kind(device) + " port " + device + " was lost"},
        {NotOpenText(device), "the " + Kind(device) + " port " + device + " is not open"},
        {ServerDecidesText(device),
         "the network port " + device +
             " carries bytes alone: the device server's own configuration decides the line "
             "settings"},
    };
}

} // namespace

QByteArray OpenFailureInEnglish(const QByteArray &device, const ESerialError &error)
{
    if (error.NetFailure() != TNetFailure::None) {
        for (const TNetFailureLine &line : NetFailureLines)
            if (line.failure == error.NetFailure())
                return "the network port " + device + " cannot be reached: " + line.cause;
        // a bad name or another failure: the port's own text says what
        return "the network port cannot be reached: " + QByteArray(error.what());
    }
    const TPortHolder holder = error.Holder();
    if (error.OpenFailure() == TOpenFailure::Other && holder.Known())
        return "the serial port " + device + " is in use by " + HolderText(holder);
    const bool group = !error.Group().isEmpty();
    for (const TOpenFailureLine &line : OpenFailureLines) {
        if (line.failure == error.OpenFailure() && line.group == group)
            return QByteArray(line.text).replace("GROUP", error.Group()).replace("DEVICE", device);
    }
    // a cause without a line of its own: the serial layer's text, which is English
    return error.what();
}

QByteArray InEnglish(const QByteArray &text, const QByteArray &device)
{
    QByteArray english = text;
    for (const auto &[hungarian, said] : SessionTexts(device))
        english.replace(hungarian, said);
    return english;
}
