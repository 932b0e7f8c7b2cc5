#pragma once
// Paces the drawing of a widget whose content changes faster than anyone can read it: a change
// after a quiet spell is drawn at once and opens a period; changes within the period are held
// and drawn together when it ends, which opens the next period.

#include <QObject>
#include <QTimer>
#include <functional>

class TDrawPacer : public QObject {
public:
    // About as often as a scale's own display changes.
    static constexpr int DrawPeriodMs = 100;

    // `drawHeld` draws what was held and returns false when nothing was.
    explicit TDrawPacer(std::function<bool()> drawHeld, QObject *parent = nullptr);

    bool InPeriod() const { return FPeriod.isActive(); }
    // True when a change now must be held; otherwise the caller draws it and a period opens.
    bool Holds();

private:
    QTimer FPeriod;
    std::function<bool()> FDrawHeld;
};
