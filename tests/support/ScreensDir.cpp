/*
 * Works out the screens folder anew on each call; mkpath also succeeds when the folder already
 * exists.
 */
#include "support/ScreensDir.h"

#include <QDir>

QString ScreensDir()
{
    const QString fromEnvironment = qEnvironmentVariable("KS_BUILD_DIR");
    const QString build =
        QDir::isAbsolutePath(fromEnvironment) ? fromEnvironment : QStringLiteral(KS_BINARY_DIR);
    const QString dir = QDir(build).filePath(QStringLiteral("screens"));
    QDir().mkpath(dir);
    return dir;
}
