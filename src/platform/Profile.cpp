#include "platform/Profile.h"

#include "text/TextUtils.h"

namespace {

QByteArray ProfileField(qint8 item, const QByteArray &value)
{
    return StripChar('B', ' ', FieldAt(item, '|', value));
}

TParityBits ProfileParity(const QByteArray &letter)
{
    if (letter == "E")
        return ParityFromName("Even");
    if (letter == "N")
        return ParityFromName("None");
    return ParityFromName("Odd");
}

} // namespace

TProfile ParseProfile(const QByteArray &value)
{
    return TProfile{ProfileField(1, value), ProfileField(2, value), ProfileField(3, value),
                    ProfileField(4, value)};
}

TLineSettings ProfileLineSettings(const QByteArray &settingsField)
{
    TLineSettings settings;
    settings.baudRate = BaudRateFromName(FieldAt(1, ',', settingsField));
    settings.parity = ProfileParity(FieldAt(2, ',', settingsField));
    settings.dataBits = DataBitsFromName(FieldAt(3, ',', settingsField));
    settings.stopBits = StopBitsFromName(FieldAt(4, ',', settingsField));
    return settings;
}
