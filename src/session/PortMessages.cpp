#include "session/PortMessages.h"

#include "platform/CodePage1250.h"

namespace {

// The Hungarian article of a word: "az" before a vowel, "a" otherwise.
QByteArray Article(const QByteArray &word)
{
    return !word.isEmpty() && QByteArray("aeiouAEIOU").contains(word.at(0)) ? "az" : "a";
}

// The program's name as the system keeps it, in the console's letters; a process without a
// readable name is still told by its number.
QByteArray HolderName(const TPortHolder &holder)
{
    return holder.name.isEmpty() ? Cp1250("program")
                                 : ToCp1250(QString::fromLocal8Bit(holder.name));
}

// The kind of port in the texts: a device server's is a network port.
QByteArray Kind(const QByteArray &port)
{
    return IsNetPortName(port) ? Cp1250("hálózati") : Cp1250("soros");
}

struct TNetCause {
    TNetFailure failure;
    const char *text;
};
const TNetCause NetCauses[] = {
    {TNetFailure::BadName, "a neve nem jó (rfc2217://GÉP:PORT vagy socket://GÉP:PORT)"},
    {TNetFailure::HostNotFound, "a gép neve ismeretlen"},
    {TNetFailure::Refused, "a túloldal elutasította a kapcsolatot"},
    {TNetFailure::TimedOut, "a kapcsolat időtúllépés miatt megszakadt"},
    {TNetFailure::Closed, "a túloldal bontotta a kapcsolatot"},
    {TNetFailure::NoRfc2217, "a túloldal nem ismeri az RFC 2217 protokollt"},
    {TNetFailure::SettingsRefused, "az eszközszerver nem fogadta el a vonal beállításait"},
    {TNetFailure::Other, "hálózati hiba"},
};

QByteArray NetFailureText(const QByteArray &port, TNetFailure failure)
{
    QByteArray cause = Cp1250("hálózati hiba");
    for (const TNetCause &line : NetCauses)
        if (line.failure == failure)
            cause = Cp1250(line.text);
    return Cp1250("A hálózati port (") + port + Cp1250(") nem érhető el: ") + cause + '.';
}

} // namespace

// Where the system tells nothing more, another program holding the port is by far the
// likeliest cause; where it tells who holds it, the technician is told which program to end.
QByteArray OpenFailureText(const QByteArray &port, const ESerialError &error)
{
    if (error.NetFailure() != TNetFailure::None)
        return NetFailureText(port, error.NetFailure());
    switch (error.OpenFailure()) {
    case TOpenFailure::Missing:
        return Cp1250("A soros port (") + port + Cp1250(") nem található.");
    case TOpenFailure::Denied:
        if (error.Group().isEmpty())
            return Cp1250("A soros portot (") + port +
                   Cp1250(") nem nyithatod meg: nincs hozzá jogosultságod.");
        return Cp1250("A soros portot (") + port + Cp1250(") nem nyithatod meg: csak ") +
               Article(error.Group()) + " " + error.Group() +
               Cp1250(" csoport tagjai használhatják.");
    case TOpenFailure::NotSerial:
        return Cp1250("A megadott eszköz (") + port + Cp1250(") nem soros port.");
    case TOpenFailure::Other:
        break;
    }
    const TPortHolder holder = error.Holder();
    if (holder.Known())
        return Cp1250("A soros portot (") + port + Cp1250(") a(z) ") + HolderName(holder) + " (" +
               QByteArray::number(holder.pid) + Cp1250(") használja.");
    return Cp1250("A soros portot (") + port + Cp1250(") más alkalmazás használja.");
}

QByteArray LineBrokenText(const QByteArray &port)
{
    return Cp1250("A ") + Kind(port) + Cp1250(" porttal (") + port +
           Cp1250(") megszakadt a kapcsolat.");
}

QByteArray NotOpenText(const QByteArray &port)
{
    return Cp1250("A ") + Kind(port) + Cp1250(" port (") + port + Cp1250(") nincs nyitva.");
}

QByteArray ReopenedText(const QByteArray &port)
{
    return Cp1250("<a ") + Kind(port) + Cp1250(" port (") + port + Cp1250(") újra nyitva>");
}

QByteArray BreakNoteText(const QByteArray &port)
{
    return Cp1250("<a ") + Kind(port) + Cp1250(" porttal (") + port +
           Cp1250(") megszakadt a kapcsolat>");
}

QByteArray StrangerText(const QByteArray &port)
{
    return Cp1250("<a soros port (") + port +
           Cp1250(") neve most egy másik eszközé: nem nyitom meg>");
}

QByteArray TwinText(const QByteArray &port, const TDeviceIdentity &awaited)
{
    const QByteArray twins =
        awaited.serial.isEmpty()
            ? Cp1250("<több egyforma, sorozatszám nélküli adapter van a gépen: ")
            : Cp1250("<több adapternek ugyanaz a sorozatszáma (") + awaited.serial + "): ";
    if (awaited.usbPort.isEmpty())
        return twins + Cp1250("nem tudni, melyik a soros port (") + port +
               Cp1250(") eszköze, nem nyitom meg>");
    return twins + Cp1250("a soros portot (") + port + Cp1250(") csak a régi USB-helyén (") +
           awaited.usbPort + Cp1250(") nyitom meg újra>");
}

QByteArray ServerDecidesText(const QByteArray &port)
{
    return Cp1250("A hálózati port (") + port +
           Cp1250(") csak a bájtokat viszi: a vonal beállításairól (sebesség, paritás, adatbitek, "
                  "stopbitek) az eszközszerver saját beállítása dönt.");
}
