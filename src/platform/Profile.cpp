#include "platform/Profile.h"

#include "text/TextUtils.h"

namespace {

QByteArray ProfileField(qint8 item, const QByteArray &value)
{
    return StripChar('B', ' ', FieldAt(item, '|', value));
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
    // a rate that none of the settings buttons names is 9600, as an unreadable one is
    LineSettingsOfFields(ReadProfileSettingsFields(settingsField), settings);
    return settings;
}
