#include "platform/NetPortName.h"

#include <QHostAddress>
#include <cctype>

namespace {

struct TScheme {
    const char *prefix;
    TNetProtocol protocol;
};

const TScheme Schemes[] = {{"rfc2217://", TNetProtocol::Rfc2217}, {"socket://", TNetProtocol::Raw}};

const TScheme *SchemeOf(const QByteArray &name)
{
    for (const TScheme &scheme : Schemes)
        if (name.toLower().startsWith(scheme.prefix))
            return &scheme;
    return nullptr;
}

// Letters, digits, dots, hyphens and underscores: a host name or an IPv4 address.
bool PlainHost(const QByteArray &host)
{
    for (const char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            return false;
    return true;
}

std::optional<quint16> PortNumber(const QByteArray &text, QByteArray &reason)
{
    if (text.isEmpty()) {
        reason = "the TCP port is missing (HOST:PORT)";
        return std::nullopt;
    }
    bool digits = text.size() <= 5;
    for (const char c : text)
        digits = digits && c >= '0' && c <= '9';
    const int number = digits ? text.toInt() : 0;
    if (number < 1 || number > 65535) {
        reason = "the TCP port \"" + text + "\" is not a number from 1 to 65535";
        return std::nullopt;
    }
    return quint16(number);
}

// "[v6]:port" or "host:port".
bool SplitEndpoint(const QByteArray &rest, QByteArray &host, QByteArray &port, QByteArray &reason)
{
    if (rest.startsWith('[')) {
        const qsizetype close = rest.indexOf(']');
        if (close < 0) {
            reason = "the IPv6 address has no closing bracket";
            return false;
        }
        host = rest.mid(1, close - 1);
        if (QHostAddress(QString::fromLatin1(host)).protocol() != QAbstractSocket::IPv6Protocol) {
            reason = "\"" + host + "\" in brackets is no IPv6 address";
            return false;
        }
        const QByteArray after = rest.mid(close + 1);
        if (!after.startsWith(':')) {
            reason = "the TCP port is missing (HOST:PORT)";
            return false;
        }
        port = after.mid(1);
        return true;
    }
    const qsizetype colon = rest.lastIndexOf(':');
    if (colon < 0) {
        reason = "the TCP port is missing (HOST:PORT)";
        return false;
    }
    host = rest.left(colon);
    port = rest.mid(colon + 1);
    if (host.isEmpty()) {
        reason = "the host is missing (HOST:PORT)";
        return false;
    }
    if (!PlainHost(host)) {
        reason = "\"" + host + "\" is no host name (an IPv6 address goes in brackets)";
        return false;
    }
    return true;
}

} // namespace

QByteArray TNetPortName::Endpoint() const
{
    const QByteArray shown = host.contains(':') ? '[' + host + ']' : host;
    return shown + ':' + QByteArray::number(port);
}

bool IsNetPortName(const QByteArray &name)
{
    return SchemeOf(name) != nullptr;
}

std::optional<TNetPortName> ParseNetPortName(const QByteArray &name, QByteArray &reason)
{
    const TScheme *scheme = SchemeOf(name);
    if (!scheme) {
        reason = "a network port begins with rfc2217:// or socket://";
        return std::nullopt;
    }
    QByteArray host;
    QByteArray portText;
    if (!SplitEndpoint(name.mid(qsizetype(qstrlen(scheme->prefix))), host, portText, reason))
        return std::nullopt;
    const std::optional<quint16> port = PortNumber(portText, reason);
    if (!port)
        return std::nullopt;
    return TNetPortName{scheme->protocol, host, *port};
}

std::optional<TNetPortName> ParseNetPortName(const QByteArray &name)
{
    QByteArray reason;
    return ParseNetPortName(name, reason);
}

bool IsRawNetPortName(const QByteArray &name)
{
    const std::optional<TNetPortName> parsed = ParseNetPortName(name);
    return parsed && parsed->protocol == TNetProtocol::Raw;
}
