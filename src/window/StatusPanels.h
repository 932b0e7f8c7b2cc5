#pragma once
// The console's status bar: four fixed-width panels of text and one hint; a click on the
// reading panel or the bar's end after it is one event, a click anywhere else another.

#include "window/DrawPacer.h"

#include <QByteArray>
#include <QWidget>
#include <array>

// The panels: packet length, packet text, milliseconds since the previous chunk, and the last
// reading of a scale's frame.
enum TStatusPanel { pnLength = 0, pnText = 1, pnGap = 2, pnReading = 3 };

class TStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int PanelCount = 4;

    explicit TStatusBar(QWidget *parent = nullptr);

    QByteArray PanelText(int panel) const { return FTexts.at(panel); }
    void SetPanelText(int panel, const QByteArray &text);
    void AppendPanelText(int panel, const QByteArray &text);

signals:
    void Click();
    void ReadingClick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // A line that never pauses changes the panels hundreds of times a second: the changes
    // are drawn as a TDrawPacer paces them.
    void Redraw(int panel);
    bool DrawHeld();

    QRect PanelRect(int panel) const;

    std::array<QByteArray, PanelCount> FTexts;
    bool FPressed = false;
    TDrawPacer FPacer;
    unsigned FHeldPanels = 0; // one bit per panel changed within the period
};
