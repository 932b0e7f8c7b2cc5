#include "shell/PortListing.h"

#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace {

QByteArray MakerAndModel(const TAdapterNames &names)
{
    if (names.maker.isEmpty() || names.model.startsWith(names.maker))
        return names.model;
    return names.model.isEmpty() ? names.maker : names.maker + ' ' + names.model;
}

bool Usb(const TDeviceIdentity &identity)
{
    return identity.kind == TDeviceIdentity::TKind::UsbSerial ||
           identity.kind == TDeviceIdentity::TKind::UsbPort;
}

} // namespace

QByteArray PortListingLine(const TPortFacts &facts)
{
    QByteArrayList fields{facts.path};
    const QByteArray model = MakerAndModel(facts.names);
    if (!model.isEmpty())
        fields << model;
    const TDeviceIdentity &identity = facts.identity;
    if (Usb(identity)) {
        fields << "USB " + identity.vendor + ':' + identity.product;
        if (!identity.serial.isEmpty())
            fields << "serial " + identity.serial;
    }
    if (!identity.byId.isEmpty())
        fields << "by-id " + identity.byId;
    if (!identity.byPath.isEmpty())
        fields << "by-path " + identity.byPath;
    if (facts.holder)
        fields << "in use by " + HolderText(*facts.holder);
    return fields.join('\t');
}

TPortFacts ReadPortFacts(const QByteArray &path, const TDeviceIdentifier &identifier,
                         const THolderPlaces &places)
{
    TPortFacts facts;
    facts.path = path;
    facts.identity = identifier.Identify(path);
    facts.names = identifier.AdapterNames(path);
    const QString real = QFileInfo(QFile::decodeName(path)).canonicalFilePath();
    if (!real.isEmpty())
        facts.holder = VisibleHolder(QFile::encodeName(real), ::getpid(), places);
    return facts;
}
