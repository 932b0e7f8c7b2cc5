#pragma once
// A modal question answered by pressing one of a row of named buttons.
//
// TCustomMessage measures its texts with a label and lays the box out itself; AskChoice wraps
// one question. Sizes of the box are outer sizes, frame included (see dialogs/BoxPlacement.h).
//
// Fonts start as the application's font (on Linux there is no "MS Sans Serif": the box uses
// whatever font the application runs with).

#include "platform/Colors.h"

#include <QByteArray>
#include <QDialog>
#include <QFont>
#include <QList>
#include <QObject>

class QPushButton;

class TCustomMessage : public QObject {
    Q_OBJECT
public:
    explicit TCustomMessage(QObject *owner);

    QFont TextFont() const { return FTextFont; }
    void SetTextFont(const QFont &font) { FTextFont = font; }
    QFont ButtonsFont() const { return FButtonsFont; }
    void SetButtonsFont(const QFont &font) { FButtonsFont = font; }
    // The message; "|" starts a new line.
    QByteArray Text() const { return FText; }
    void SetText(const QByteArray &text) { FText = text; }
    QByteArray Caption() const { return FCaption; }
    void SetCaption(const QByteArray &caption) { FCaption = caption; }
    // Button captions separated by "|"; "&" before a letter makes it the accelerator.
    QByteArray buttons() const { return FButtons; }
    void SetButtons(const QByteArray &buttons) { FButtons = buttons; }
    TColor Color() const { return FColor; }
    void SetColor(TColor color) { FColor = color; }
    bool BorderLine() const { return FBorderLine; }
    void SetBorderLine(bool borderLine) { FBorderLine = borderLine; }

    // 1-based position of the last pressed button; 0 until a button has been pressed.
    int Answer() const { return FAnswer; }

    // Builds the box, shows it modally (timers and line events keep running) and releases it.
    // The button at defaultIndex holds the focus first.
    void ShowChoice(int defaultIndex);

signals:
    // Raised when the layout is done. A handler may change the buttons or the window, or put
    // another window into FormMessage: that one is shown. A window put there belongs to
    // whoever created it; the box releases only its own.
    void BeforeShow(QList<QPushButton *> &Buttons, TCustomMessage *Sender, QDialog *&FormMessage);
    // Raised when the shown window has closed, before the box's own window is released.
    void AfterShow(QList<QPushButton *> &Buttons, TCustomMessage *Sender, QDialog *&FormMessage);

private:
    QFont FTextFont;
    QFont FButtonsFont;
    QByteArray FText;
    QByteArray FCaption;
    QByteArray FButtons;
    TColor FColor = clBtnFace;
    bool FBorderLine = true;
    int FAnswer = 0;
};

// Asks one question with a temporary TCustomMessage owned by owner. Returns the 1-based
// position of the pressed button, or defaultIndex when the box closed without one.
int AskChoice(QObject *owner, const QByteArray &caption, const QByteArray &text,
              const QByteArray &buttons, int defaultIndex);
