#pragma once
// A port behind a serial device server, named as miniterm's users write it:
// "rfc2217://HOST:PORT" (Telnet with the com port option) or "socket://HOST:PORT" (raw TCP).
// HOST is a name, an IPv4 address or an IPv6 address in brackets.

#include <QByteArray>
#include <optional>

enum class TNetProtocol { Rfc2217, Raw };

struct TNetPortName {
    TNetProtocol protocol = TNetProtocol::Rfc2217;
    QByteArray host; // without brackets
    quint16 port = 0;

    // "host:port", the IPv6 address in brackets: what the port's button shows.
    QByteArray Endpoint() const;
};

// Whether `name` is meant as a network port: it begins with one of the two schemes (letter case
// ignored), well formed or not.
bool IsNetPortName(const QByteArray &name);

// The parts of a well-formed name; none, `reason` saying what is wrong, otherwise.
std::optional<TNetPortName> ParseNetPortName(const QByteArray &name, QByteArray &reason);
// The same, where what is wrong does not matter.
std::optional<TNetPortName> ParseNetPortName(const QByteArray &name);

// Whether `name` is a well-formed socket:// port: the bytes alone, the line settings the
// device server's own.
bool IsRawNetPortName(const QByteArray &name);
