#pragma once
// The console's status bar: four fixed-width panels of text and one hint; a click anywhere
// on it is one event.

#include <QByteArray>
#include <QTimer>
#include <QWidget>
#include <array>

// The panels: packet length, packet text, milliseconds since the previous chunk, spare.
enum TStatusPanel { pnLength = 0, pnText = 1, pnGap = 2, pnSpare = 3 };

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

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    static constexpr int DrawPeriodMs = 100;

    // Within DrawPeriodMs after a drawn change, further changes are drawn together at the
    // end of the period: a line that never pauses changes the panels hundreds of times a second.
    void Redraw(int panel);
    void DrawPeriodEnd();

    QRect PanelRect(int panel) const;

    std::array<QByteArray, PanelCount> FTexts;
    bool FPressed = false;
    QTimer FDrawPeriod;
    unsigned FHeldPanels = 0; // one bit per panel changed within the period
};
