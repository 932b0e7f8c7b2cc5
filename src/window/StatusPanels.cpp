#include "window/StatusPanels.h"

#include "controls/FittedFont.h"
#include "platform/CodePage1250.h"
#include "platform/Colors.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

namespace {

// The reading takes the fourth panel and the bar's end after it, so that a weight with its
// sign, decimals, unit and marks ("~-1234.567 kg N") is never cut. The length panel holds
// four digits, a packet's longest whole length, narrowed as need be.
constexpr std::array<int, TStatusBar::PanelCount> PanelWidths = {26, 194, 50, 105};
constexpr int PanelGap = 2;

} // namespace

TStatusBar::TStatusBar(QWidget *parent) : QWidget(parent), FPacer([this] { return DrawHeld(); })
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TStatusBar::SetPanelText(int panel, const QByteArray &text)
{
    FTexts.at(panel) = text;
    Redraw(panel);
}

void TStatusBar::AppendPanelText(int panel, const QByteArray &text)
{
    FTexts.at(panel).append(text);
    Redraw(panel);
}

void TStatusBar::Redraw(int panel)
{
    if (FPacer.Holds()) {
        FHeldPanels |= 1u << panel;
        return;
    }
    update(PanelRect(panel));
}

bool TStatusBar::DrawHeld()
{
    if (FHeldPanels == 0)
        return false;
    QRegion area;
    for (int i = 0; i < PanelCount; ++i) {
        if (FHeldPanels & (1u << i))
            area += PanelRect(i);
    }
    FHeldPanels = 0;
    update(area);
    return true;
}

QRect TStatusBar::PanelRect(int panel) const
{
    int left = 0;
    for (int i = 0; i < panel; ++i)
        left += PanelWidths[i];
    return QRect(left, PanelGap, PanelWidths[panel] - PanelGap, height() - PanelGap);
}

void TStatusBar::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(clBtnFace));
    painter.setFont(font());
    for (int i = 0; i < PanelCount; ++i) {
        const QRect r = PanelRect(i);
        // A received chunk changes the length and gap panels only.
        if (!event->region().intersects(r))
            continue;
        // A sunken bevel as the desktop draws status panels.
        painter.setPen(ToQColor(clGray));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(ToQColor(clWhite));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        painter.setPen(ToQColor(clWindowText));
        painter.setClipRect(r.adjusted(1, 1, -1, -1));
        const QRect textRect = r.adjusted(2, 0, -1, 0);
        // No character is narrower than a pixel: the rest of a long text cannot show, and
        // laying it out on every paint would cost as much as the whole text.
        const QString text = FromCp1250(FTexts[i].left(r.width()));
        // a number is cut nowhere: the length's digits narrow to fit
        painter.setFont(i == pnLength ? FittedFont(font(), text, textRect.width()) : font());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
        painter.setClipping(false);
    }
}

void TStatusBar::mousePressEvent(QMouseEvent *event)
{
    FPressed = event->button() == Qt::LeftButton;
}

void TStatusBar::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = FPressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    FPressed = false;
    if (!click)
        return;
    if (event->position().x() >= PanelRect(pnReading).left())
        emit ReadingClick();
    else
        emit Click();
}
