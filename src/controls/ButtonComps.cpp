#include "controls/ButtonComps.h"

#include "controls/FittedFont.h"
#include "platform/CodePage1250.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <array>
#include <optional>

namespace {

// "Arial" 8 pt; where Arial is missing the font configuration substitutes its
// metric-compatible twin (on Linux with fonts-liberation: "Liberation Sans").
QFont ButtonFont()
{
    return QFont(QStringLiteral("Arial"), 8);
}

std::optional<TMouseButton> ToMouseButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return mbLeft;
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return std::nullopt;
    }
}

TShiftState ShiftOf(const QMouseEvent *event)
{
    struct TFlagOf {
        bool Held;
        TShiftFlag Flag;
    };
    const Qt::KeyboardModifiers keys = event->modifiers();
    const Qt::MouseButtons buttons = event->buttons();
    const std::array<TFlagOf, 6> flags = {{
        {keys.testFlag(Qt::ShiftModifier), ssShift},
        {keys.testFlag(Qt::AltModifier), ssAlt},
        {keys.testFlag(Qt::ControlModifier), ssCtrl},
        {buttons.testFlag(Qt::LeftButton), ssLeft},
        {buttons.testFlag(Qt::RightButton), ssRight},
        {buttons.testFlag(Qt::MiddleButton), ssMiddle},
    }};
    TShiftState shift = 0;
    for (const TFlagOf &f : flags) {
        if (f.Held)
            shift |= f.Flag;
    }
    return shift;
}

void FillPixels(QPainter &painter, int left, int top, int right, int bottom, TColor color)
{
    if (right < left || bottom < top)
        return;
    painter.fillRect(QRect(QPoint(left, top), QPoint(right, bottom)), ToQColor(color));
}

} // namespace

TFlatButton::TFlatButton(QWidget *parent, QSize size, TColor colorBorder, TColor colorOverCaption,
                         qint32 borderWidth)
    : QWidget(parent), FColorBorder(colorBorder), FColorOverCaption(colorOverCaption),
      FBorderWidth(borderWidth)
{
    setFocusPolicy(Qt::NoFocus);
    resize(size);
    setFont(ButtonFont());
}

void TFlatButton::SetCaption(const QByteArray &value)
{
    FCaption = value;
    ShowLook(blNormal);
}

void TFlatButton::SetColor(TColor value)
{
    FColor = value;
    ShowLook(blNormal);
}

void TFlatButton::SetColorBorder(TColor value)
{
    FColorBorder = value;
    ShowLook(blNormal);
}

void TFlatButton::SetAlignment(TAlignment value)
{
    FAlignment = value;
    ShowLook(blNormal);
}

void TFlatButton::SetBorderWidth(qint32 value)
{
    FBorderWidth = value;
    ShowLook(blNormal);
}

void TFlatButton::SetFontColor(TColor value)
{
    FFontColor = value;
    update();
}

// A button without a parent or not on screen has no surface: its first paint request
// draws it.
void TFlatButton::ShowLook(TButtonLook look)
{
    if (!parentWidget() || !isVisible())
        return;
    QScopedValueRollback<bool> own(FOwnDrawing, true);
    FAskedLook = look;
    repaint();
}

void TFlatButton::paintEvent(QPaintEvent *)
{
    const TButtonLook look = FOwnDrawing ? FAskedLook : blNormal;
    if (look == blNormal)
        FSurfaceTextColor = FFontColor;
    else if (look == blOver)
        FSurfaceTextColor = FColorOverCaption;
    QPainter painter(this);
    DrawFill(painter, look);
    DrawCaption(painter, look);
    DrawBorder(painter, look);
}

QFont TFlatButton::CaptionFont() const
{
    const TCaptionPlace pressed = CaptionPlace(blDown);
    return FittedFont(font(), FromCp1250(FCaption), width() - pressed.Left - pressed.RightInset);
}

void TFlatButton::DrawCaption(QPainter &painter, TButtonLook look)
{
    const QString text = FromCp1250(FCaption);
    const QFont captionFont = CaptionFont();
    const QFontMetrics metrics(captionFont);
    const int tw = metrics.horizontalAdvance(text);
    const int th = metrics.height();
    const TCaptionPlace place = CaptionPlace(look);
    const std::array<int, 3> xByAlignment = {place.Left, width() - tw - place.RightInset,
                                             width() / 2 - tw / 2 + place.CentreShift};
    const int x = xByAlignment[FAlignment];
    const int y = height() / 2 - th / 2 + place.Shift;
    painter.fillRect(QRect(x, y, tw, th), ToQColor(CaptionBackground(look)));
    painter.setFont(captionFont);
    painter.setPen(ToQColor(FSurfaceTextColor));
    painter.drawText(x, y + metrics.ascent(), text);
}

bool TFlatButton::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange && parentWidget())
        FCaption = ToCp1250(objectName());
    return handled;
}

void TFlatButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FClickArmed = true;
    Press(event, 0);
}

// The second press of a double click: it never ends in a click.
void TFlatButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FClickArmed = false;
    Press(event, ssDouble);
}

void TFlatButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && FClickArmed) {
        FClickArmed = false;
        if (rect().contains(event->position().toPoint()))
            Click();
    }
    Release(event);
}

void TFlatButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (FEnabled)
        ShowLook(blOver);
}

void TFlatButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    ShowLook(blNormal);
}

void TFlatButton::Press(const QMouseEvent *event, TShiftState extra)
{
    const std::optional<TMouseButton> button = ToMouseButton(event->button());
    if (button != mbLeft || !FEnabled)
        return;
    const QPoint pos = event->position().toPoint();
    emit OnMouseDown(this, mbLeft, ShiftOf(event) | extra, pos.x(), pos.y());
    ShowLook(blDown);
}

void TFlatButton::Release(const QMouseEvent *event)
{
    const std::optional<TMouseButton> button = ToMouseButton(event->button());
    if (!button || !FEnabled)
        return;
    const QPoint pos = event->position().toPoint();
    if (*button == mbLeft || ReportsEveryRelease())
        emit OnMouseUp(this, *button, ShiftOf(event), pos.x(), pos.y());
    if (*button != mbLeft)
        return;
    if (IsTopmostAt(event->globalPosition().toPoint()))
        ShowLook(blOver);
}

void TFlatButton::Click()
{
    ShowLook(blNormal);
    if (FEnabled)
        emit OnClick(this);
}

// The topmost control of the window under the pointer, disabled controls included.
bool TFlatButton::IsTopmostAt(QPoint globalPos) const
{
    const QWidget *top = window();
    if (top == this)
        return false;
    return top->childAt(top->mapFromGlobal(globalPos)) == this;
}

TSelButton::TSelButton(QWidget *parent) : TFlatButton(parent, QSize(105, 20), clGray, clBlack, 1) {}

TColor TSelButton::FillColor(TButtonLook look) const
{
    const std::array<TColor, 3> fill = {Color(), FColorOver, FColorDown};
    return fill[look];
}

void TSelButton::DrawFill(QPainter &painter, TButtonLook look)
{
    FillPixels(painter, 1, 1, width() - 2, height() - 2, FillColor(look));
}

void TSelButton::DrawBorder(QPainter &painter, TButtonLook)
{
    const int right = width() - 1;
    const int bottom = height() - 1;
    for (int k = 0; k < BorderWidth() && k <= right - k && k <= bottom - k; ++k) {
        FillPixels(painter, k, k, right - k, k, ColorBorder());
        FillPixels(painter, k, bottom - k, right - k, bottom - k, ColorBorder());
        FillPixels(painter, k, k, k, bottom - k, ColorBorder());
        FillPixels(painter, right - k, k, right - k, bottom - k, ColorBorder());
    }
}

TFlatButton::TCaptionPlace TSelButton::CaptionPlace(TButtonLook look) const
{
    static const std::array<TCaptionPlace, 3> places = {{
        {5, 6, 0, 0}, // normal
        {5, 6, 0, 0}, // mouse-over
        {6, 7, 1, 1}, // pressed: one pixel down, and inwards
    }};
    return places[look];
}

TSquareButton::TSquareButton(QWidget *parent)
    : TFlatButton(parent, QSize(113, 17), clBlack, RGBColor(0, 128, 192), 2)
{}

TColor TSquareButton::BorderColor(TButtonLook look) const
{
    const std::array<TColor, 3> border = {ColorBorder(), FColorOverBorder, FDownBorderColor};
    return border[look];
}

void TSquareButton::DrawFill(QPainter &painter, TButtonLook)
{
    FillPixels(painter, 0, 0, width() - 1, height() - 1, Color());
}

void TSquareButton::DrawBorder(QPainter &painter, TButtonLook look)
{
    if (BorderWidth() <= 0)
        return;
    const TColor color = BorderColor(look);
    FillPixels(painter, 0, height() - BorderWidth(), width() - 1, height() - 1, color);
    FillPixels(painter, 0, 0, BorderWidth() - 1, height() - 1, color);
}

TFlatButton::TCaptionPlace TSquareButton::CaptionPlace(TButtonLook) const
{
    return {6, 7, 0, -1};
}
