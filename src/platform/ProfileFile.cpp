#include "platform/ProfileFile.h"

#include "platform/CodePage1250.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

namespace {

const QString FileName = QStringLiteral("skalitor/ks.ini");
const QByteArray Utf8Mark = "\xEF\xBB\xBF";

// As the XDG base directory rules have it, a path that is not absolute is ignored, and so
// is a variable that is not set or set empty: the default takes its place.
QString ConfigHome(const QProcessEnvironment &environment, const QString &home)
{
    const QString value = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    return QDir::isAbsolutePath(value) ? value : home + QStringLiteral("/.config");
}

QStringList ConfigDirs(const QProcessEnvironment &environment)
{
    QStringList dirs = environment.value(QStringLiteral("XDG_CONFIG_DIRS"))
                           .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    dirs.removeIf([](const QString &dir) { return !QDir::isAbsolutePath(dir); });
    return dirs.isEmpty() ? QStringList{QStringLiteral("/etc/xdg")} : dirs;
}

bool AllAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return quint8(byte) < 0x80; });
}

} // namespace

QStringList ProfileFilePlaces(const QString &programDir, const QProcessEnvironment &environment)
{
    const QString home = environment.value(QStringLiteral("HOME"), QDir::homePath());
    QStringList places{QDir(programDir).filePath(QStringLiteral("ks.ini"))};
    places << QDir(ConfigHome(environment, home)).filePath(FileName);
    for (const QString &dir : ConfigDirs(environment))
        places << QDir(dir).filePath(FileName);
    return places;
}

TProfileFile ReadProfileFile(const QStringList &places)
{
    TProfileFile found;
    const auto place = std::find_if(places.begin(), places.end(),
                                    [](const QString &path) { return QFileInfo::exists(path); });
    if (place == places.end())
        return found;
    found.path = *place;
    QFile file(found.path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        found.error = file.errorString();
    found.text = ProfileTextAsCp1250(bytes);
    return found;
}

QByteArray ProfileTextAsCp1250(const QByteArray &bytes)
{
    if (bytes.startsWith(Utf8Mark))
        return ToCp1250(QString::fromUtf8(bytes.mid(Utf8Mark.size())));
    if (AllAscii(bytes))
        return bytes;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? bytes : ToCp1250(text);
}
