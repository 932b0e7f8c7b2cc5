#include "session/ProfileTable.h"

#include "platform/CodePage1250.h"
#include "platform/ProfileFile.h"
#include "platform/VersionBlock.h"

#include <algorithm>

namespace {

// A file that could not be read is reported once, for that reason alone.
QByteArray ProfileFileComplaint(const TProfileFile &file, const TIniDocument &ini)
{
    const QByteArray path = ToCp1250(file.path);
    if (!file.error.isEmpty())
        return Cp1250("A profilfájl (") + path + Cp1250(") nem olvasható: ") +
               ToCp1250(file.error) + ".";
    if (ini.EntryNames(ProfileSection).isEmpty())
        return Cp1250("A profilfájlban (") + path + Cp1250(") nincs egyetlen profil sem.");
    return QByteArray();
}

} // namespace

TProfileTable LoadProfileTable(const QStringList &places, const QList<QByteArray> &builtIn)
{
    TProfileTable table;
    table.ini = std::make_unique<TIniDocument>();
    const TProfileFile file = ReadProfileFile(places);
    if (file.path.isEmpty()) {
        table.ini->LoadLines(builtIn);
        return table;
    }
    // The file is there: what could be read of it counts, and the built-in table is not used
    // in its place.
    table.ini->LoadText(file.text);
    table.path = file.path;
    table.error = file.error;
    table.complaint = ProfileFileComplaint(file, *table.ini);
    return table;
}

QList<QByteArray> SplitLines(const QByteArray &text)
{
    QByteArray lines = text;
    lines.replace("\r\n", "\n");
    QList<QByteArray> result = lines.split('\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

bool FindProfile(const TIniDocument &ini, const QByteArray &name, TProfile &profile)
{
    const QList<QByteArray> names = ini.EntryNames(ProfileSection);
    const QByteArray wanted = UpperCp1250(name);
    const auto found = std::find_if(names.rbegin(), names.rend(), [&](const QByteArray &entry) {
        return UpperCp1250(entry) == wanted;
    });
    if (found == names.rend())
        return false;
    // The document finds an entry by the letters a-z alone: looked up by the name as listed,
    // the value is that entry's.
    profile = ParseProfile(ini.Value(ProfileSection, *found));
    return true;
}

QList<QByteArray> BuiltInProfiles()
{
    return SplitLines(VersionEntry(ProgramVersionBlock(), "Comments"));
}
