#pragma once
// A small lamp, on or off, drawn from a built-in picture chosen by shape and 3-D style: the
// lamp pixels take the on or off colour, the background pixels the colour of the parent.

#include "controls/LedPictures.h"
#include "platform/Colors.h"

#include <QImage>
#include <QWidget>

enum TBorder : quint8 { brDefault = 0, brRaised = 1, brLowered = 2 };

class TZRAdvLed : public QWidget {
    Q_OBJECT

public:
    explicit TZRAdvLed(QWidget *parent = nullptr);

    // When Ctl3D is false the style is always brDefault; the setters keep it so.
    TBorder BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorder value);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool value);
    TColor ColorOff() const { return FColorOff; }
    void SetColorOff(TColor value) { SetColor(0, value); }
    TColor ColorOn() const { return FColorOn; }
    void SetColorOn(TColor value) { SetColor(1, value); }
    // Index 0 writes ColorOff, 1 ColorOn; the lamp is drawn again even when nothing changed.
    void SetColor(int index, TColor value);
    bool LedOn() const { return FLedOn; }
    void SetLedOn(bool value);
    TLedType LedType() const { return FLedType; }
    void SetLedType(TLedType value);
    // The number of real state changes since creation.
    qint32 NumSwitch() const { return FNumSwitch; }
    // The background colour: the colour of the parent.
    QColor BackgroundColor() const;

    // Called once a window description has set the lamp's properties: the lamp keeps its
    // 13 x 13 size whatever the description says.
    void Loaded();

signals:
    // Raised before the lamp is drawn in its new state.
    void OnLedStateChanged(QObject *sender, bool ledOn, qint32 numSwitch);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void LoadLedBitmap();
    TLedStyle Style() const;
    QImage Picture() const;

    TBorder FBorderStyle = brRaised;
    TColor FColorOff = clGreen;
    TColor FColorOn = clLime;
    bool FCtl3D = true;
    QImage FWorkBitmap;
    QImage FLedBitmap;
    bool FLedOn = false;
    TLedType FLedType = ltRound;
    qint32 FNumSwitch = 0;
};
