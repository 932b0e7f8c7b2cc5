#include "window/DesktopIntegration.h"

#include <QApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTranslator>
#include <memory>

namespace {

// Title bars, task bars and window switchers each take the size they need.
const int IconSizes[] = {16, 22, 24, 32, 48, 64, 128};

} // namespace

QIcon ProgramIcon()
{
    QSvgRenderer renderer(QStringLiteral(":/skalitor.svg"));
    QIcon icon;
    if (!renderer.isValid())
        return icon;
    for (const int size : IconSizes) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

bool LoadToolkitTranslation(QCoreApplication &app)
{
    auto translator = std::make_unique<QTranslator>(&app);
    if (!translator->load(QStringLiteral("qtbase_hu"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.release());
    return true;
}

void IntegrateWithDesktop(QApplication &app)
{
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("skalitor"));
    LoadToolkitTranslation(app);
}
