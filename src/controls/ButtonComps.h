#pragma once
// Two flat, self-drawn buttons without a window or focus of their own. Each draws a filled
// area, a one-line caption and a border in one of three looks: normal, mouse-over and
// pressed. A look is drawn the moment the state changes; a paint request of the system
// always draws the normal look.

#include "platform/Colors.h"
#include "platform/Toolkit.h"

#include <QByteArray>
#include <QWidget>

class QPainter;

enum TButtonLook : quint8 { blNormal, blOver, blDown };

// The state and the mouse handling that both buttons share.
class TFlatButton : public QWidget {
    Q_OBJECT

public:
    QByteArray Caption() const { return FCaption; }
    void SetCaption(const QByteArray &value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TColor ColorBorder() const { return FColorBorder; }
    void SetColorBorder(TColor value);
    TColor ColorOverCaption() const { return FColorOverCaption; }
    void SetColorOverCaption(TColor value) { FColorOverCaption = value; }
    // The button's own enable flag: a disabled button still looks the same.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    qint32 BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(qint32 value);
    // The font the caption is drawn in: the button's own, narrowed just enough for a caption
    // that would not fit between the insets of the pressed look ("F3 B=115200" on a settings
    // button), so that no digit is ever cut.
    QFont CaptionFont() const;
    // The colour of the caption in the normal look (the colour of the button's font).
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor value);

signals:
    void OnClick(QObject *sender);
    void OnMouseDown(QObject *sender, TMouseButton button, TShiftState shift, int x, int y);
    void OnMouseUp(QObject *sender, TMouseButton button, TShiftState shift, int x, int y);

protected:
    // Where a look puts the caption: x = Left, W - TW - RightInset or
    // W div 2 - TW div 2 + CentreShift by alignment; y = H div 2 - TH div 2 + Shift.
    struct TCaptionPlace {
        int Left;
        int RightInset;
        int CentreShift;
        int Shift;
    };

    TFlatButton(QWidget *parent, QSize size, TColor colorBorder, TColor colorOverCaption,
                qint32 borderWidth);

    // Fill and border of a look; the caption is drawn between the two.
    virtual void DrawFill(QPainter &painter, TButtonLook look) = 0;
    virtual void DrawBorder(QPainter &painter, TButtonLook look) = 0;
    virtual TCaptionPlace CaptionPlace(TButtonLook look) const = 0;
    virtual TColor CaptionBackground(TButtonLook look) const = 0;
    // Whether a release of the right or middle button raises OnMouseUp.
    virtual bool ReportsEveryRelease() const = 0;

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void ShowLook(TButtonLook look);
    void DrawCaption(QPainter &painter, TButtonLook look);
    void Press(const QMouseEvent *event, TShiftState extra);
    void Release(const QMouseEvent *event);
    void Click();
    bool IsTopmostAt(QPoint globalPos) const;

    QByteArray FCaption;
    TColor FColor = clBtnFace;
    TColor FColorBorder;
    TColor FColorOverCaption;
    bool FEnabled = true;
    TAlignment FAlignment = taLeftJustify;
    qint32 FBorderWidth;
    TColor FFontColor = clBlack;

    // The look that the running reaction draws; any other paint draws the normal look.
    TButtonLook FAskedLook = blNormal;
    bool FOwnDrawing = false;
    // The caption colour the surface holds: the pressed look keeps the one drawn before.
    TColor FSurfaceTextColor = clBlack;
    // A left press that its release may turn into a click.
    bool FClickArmed = false;
};

// Settings button: fill by look, nested one-pixel outlines, caption moved by a press.
class TSelButton : public TFlatButton {
    Q_OBJECT

public:
    explicit TSelButton(QWidget *parent = nullptr);

    TColor ColorOver() const { return FColorOver; }
    void SetColorOver(TColor value) { FColorOver = value; }
    TColor ColorDown() const { return FColorDown; }
    void SetColorDown(TColor value) { FColorDown = value; }

protected:
    void DrawFill(QPainter &painter, TButtonLook look) override;
    void DrawBorder(QPainter &painter, TButtonLook look) override;
    TCaptionPlace CaptionPlace(TButtonLook look) const override;
    TColor CaptionBackground(TButtonLook look) const override { return FillColor(look); }
    bool ReportsEveryRelease() const override { return true; }

private:
    TColor FillColor(TButtonLook look) const;

    TColor FColorOver = RGBColor(132, 185, 164);
    TColor FColorDown = RGBColor(132, 185, 164);
};

// Command button: one fill for every look, bottom and left border strips by look.
class TSquareButton : public TFlatButton {
    Q_OBJECT

public:
    explicit TSquareButton(QWidget *parent = nullptr);

    TColor ColorOverBorder() const { return FColorOverBorder; }
    void SetColorOverBorder(TColor value) { FColorOverBorder = value; }
    TColor DownBorderColor() const { return FDownBorderColor; }
    void SetDownBorderColor(TColor value) { FDownBorderColor = value; }

protected:
    void DrawFill(QPainter &painter, TButtonLook look) override;
    void DrawBorder(QPainter &painter, TButtonLook look) override;
    TCaptionPlace CaptionPlace(TButtonLook look) const override;
    TColor CaptionBackground(TButtonLook) const override { return Color(); }
    bool ReportsEveryRelease() const override { return false; }

private:
    TColor BorderColor(TButtonLook look) const;

    TColor FColorOverBorder = clBlack;
    TColor FDownBorderColor = clWhite;
};
