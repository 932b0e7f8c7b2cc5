#include "controls/ZRAdvLed.h"

#include <QEvent>
#include <QPainter>

namespace {

// A copy of the image with every pixel of one colour replaced by another.
QImage ColorKeyedCopy(const QImage &source, QRgb key, QRgb replacement)
{
    QImage copy = source.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < copy.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x) {
            if (line[x] == key)
                line[x] = replacement;
        }
    }
    return copy;
}

QRgb Rgb(TColor c)
{
    return ToQColor(c).rgb();
}

} // namespace

TZRAdvLed::TZRAdvLed(QWidget *parent) : QWidget(parent)
{
    setGeometry(0, 0, LedSize, LedSize);
    // The lamp covers every pixel of its area: nothing of the parent is drawn beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    FWorkBitmap = QImage(size(), QImage::Format_RGB32);
    LoadLedBitmap();
}

void TZRAdvLed::SetBorderStyle(TBorder value)
{
    if (value == FBorderStyle)
        return;
    FBorderStyle = value;
    if (value != brDefault)
        FCtl3D = true;
    LoadLedBitmap();
}

void TZRAdvLed::SetCtl3D(bool value)
{
    if (value == FCtl3D)
        return;
    FCtl3D = value;
    if (!value)
        FBorderStyle = brDefault;
    LoadLedBitmap();
}

void TZRAdvLed::SetColor(int index, TColor value)
{
    if (index == 0)
        FColorOff = value;
    else if (index == 1)
        FColorOn = value;
    repaint();
}

void TZRAdvLed::SetLedOn(bool value)
{
    if (value == FLedOn)
        return;
    FLedOn = value;
    ++FNumSwitch;
    emit OnLedStateChanged(this, value, FNumSwitch);
    repaint();
}

void TZRAdvLed::SetLedType(TLedType value)
{
    if (value == FLedType)
        return;
    FLedType = value;
    LoadLedBitmap();
}

QColor TZRAdvLed::BackgroundColor() const
{
    const QWidget *parent = parentWidget();
    if (!parent)
        return palette().color(QPalette::Window);
    return parent->palette().color(parent->backgroundRole());
}

void TZRAdvLed::Loaded()
{
    resize(LedSize, LedSize);
}

TLedStyle TZRAdvLed::Style() const
{
    switch (FBorderStyle) {
    case brRaised:
        return lsRaised;
    case brLowered:
        return lsLowered;
    case brDefault:
        break;
    }
    return FCtl3D ? lsDefault : lsFlat;
}

// Drawn for the device pixels of the lamp's screen.
QImage TZRAdvLed::Picture() const
{
    return LedPicture(FLedType, Style(), devicePixelRatioF());
}

void TZRAdvLed::LoadLedBitmap()
{
    FLedBitmap = Picture();
    repaint();
}

void TZRAdvLed::paintEvent(QPaintEvent *)
{
    // a window moved to a screen of another scale
    if (FLedBitmap.devicePixelRatio() != devicePixelRatioF())
        FLedBitmap = Picture();
    const TColor lamp = FLedOn ? FColorOn : FColorOff;
    FWorkBitmap = ColorKeyedCopy(FLedBitmap, Rgb(clSilver), Rgb(lamp));
    const QImage shown = ColorKeyedCopy(FWorkBitmap, Rgb(clOlive), BackgroundColor().rgb());
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), shown);
}

// The background follows the parent: a new parent, or a new palette handed down from it.
bool TZRAdvLed::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange)
        repaint();
    return handled;
}
