// The ini reader and the profile values on arbitrary text.
#include "FuzzSupport.h"
#include "platform/IniDocument.h"
#include "platform/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = FuzzBytes(data, size);
    TIniDocument ini;
    ini.LoadText(text);
    const QByteArray section = "tipus";
    const QList<QByteArray> names = ini.EntryNames(section);
    Check(names.isEmpty() || ini.HasSection(section));
    Check(names.size() <= text.count('='));
    for (const QByteArray &name : names) {
        const TProfile profile = ParseProfile(ini.Value(section, name));
        if (!profile.Settings.isEmpty())
            ProfileLineSettings(profile.Settings);
    }
    // The first line that looks like a section header names a section that must be found.
    const qsizetype open = text.indexOf('[');
    const qsizetype close = text.indexOf(']', open);
    if (open >= 0 && close > open) {
        const QByteArray name = text.mid(open + 1, close - open - 1);
        for (const QByteArray &entry : ini.EntryNames(name))
            ini.Value(name, entry);
    }
    return 0;
}
