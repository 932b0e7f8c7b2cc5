#pragma once
// A one-line edit field for a typed value: it filters what can be typed, moves the focus on
// Enter and the Up and Down keys, steps numbers with Page Up and Page Down, checks and
// re-formats its value when the user leaves it and shows its state by colour.

#include "platform/Colors.h"
#include "platform/Toolkit.h"

#include <QByteArray>
#include <QLineEdit>
#include <bitset>
#include <exception>

enum TEditType : quint8 { etBinary = 0, etFloat = 1, etHex = 2, etInteger = 3, etString = 4 };

enum TStringCharSet : quint8 { scFull = 0, scAlpha = 1, scDigit = 2, scTime = 3, scDate = 4 };

class TCrossEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TCrossEdit(QWidget *parent = nullptr);

    TAlignment FocusAlignment() const { return FFocusAlignment; }
    void SetFocusAlignment(TAlignment value) { FFocusAlignment = value; }
    TAlignment NoFocusAlignment() const { return FNoFocusAlignment; }
    void SetNoFocusAlignment(TAlignment value);
    quint8 Precision() const { return FPrecision; }
    void SetPrecision(quint8 value) { FPrecision = value; }
    quint8 Decimals() const { return FDecimals; }
    void SetDecimals(quint8 value) { FDecimals = value; }
    qint32 FocusWidthInc() const { return FFocusWidthInc; }
    void SetFocusWidthInc(qint32 value) { FFocusWidthInc = value; }
    TEditType EditType() const { return FEditType; }
    void SetEditType(TEditType value);
    bool NextDialogOnEnter() const { return FNextDialogOnEnter; }
    void SetNextDialogOnEnter(bool value) { FNextDialogOnEnter = value; }
    bool DialogOnCursorKeys() const { return FDialogOnCursorKeys; }
    void SetDialogOnCursorKeys(bool value) { FDialogOnCursorKeys = value; }
    qint32 NextPriorStep() const { return FNextPriorStep; }
    void SetNextPriorStep(qint32 value) { FNextPriorStep = value; }
    bool AutoFocus() const { return FAutoFocus; }
    void SetAutoFocus(bool value) { FAutoFocus = value; }
    bool LimitCheck() const { return FLimitCheck; }
    void SetLimitCheck(bool value) { FLimitCheck = value; }
    double Min() const { return FMin; }
    void SetMin(double value) { FMin = value; }
    double Max() const { return FMax; }
    void SetMax(double value) { FMax = value; }
    TColor FocusColor() const { return FFocusColor; }
    void SetFocusColor(TColor value);
    TColor NoFocusColor() const { return FNoFocusColor; }
    void SetNoFocusColor(TColor value);
    TColor ErrorColor() const { return FErrorColor; }
    void SetErrorColor(TColor value);
    TStringCharSet StringCharSet() const { return FStringCharSet; }
    void SetStringCharSet(TStringCharSet value);
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool value) { FAutoSelect = value; }

    // The text as the program's 8-bit bytes. SetText writes only when the text differs.
    QByteArray Text() const;
    void SetText(const QByteArray &value);
    // The maximum length as the program counts it: 0 means no limit.
    int MaxLength() const;
    void SetMaxLength(int value);

    bool Invalid() const { return FInvalid; }
    bool Typed() const { return FTyped; }
    bool LoadDone() const { return FLoadDone; }
    TAlignment ShownAlignment() const { return FShownAlignment; }
    // Whether typing may insert this byte (Backspace always may).
    bool Allows(quint8 ch) const { return FAllowedChars.test(ch); }

    // Called once a window description has set all properties of a field it created.
    void Loaded();

    void Revalidate();
    bool ValidateValue();
    bool CheckSyntax();
    qint32 GetIntValue() const;
    void SetIntValue(qint32 value);
    double GetFloatValue();
    void SetFloatValue(double value);
    void ApplyAlignment(TAlignment value);

signals:
    void OnInvalidValue(QObject *sender);
    void OnLimitMin(QObject *sender);
    void OnLimitMax(QObject *sender);
    void OnKeyPress(QObject *sender, char key);
    void OnKeyDown(QObject *sender, int key);
    void OnChange(QObject *sender);
    void OnEnter(QObject *sender);
    void OnExit(QObject *sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;

private:
    void KeyDown(int key);
    // The typing filter: the character as it may be inserted, or 0 when it is dropped.
    char KeyPress(char ch);
    void Change();
    void DoEnter();
    void DoExit();
    void SetAllowedChars();
    void UpdateColor();
    void MoveFocus(bool forward);
    void StepValue(int key);
    void InsertTyped(QKeyEvent *event, char ch);

    TAlignment FFocusAlignment = taLeftJustify;
    TAlignment FNoFocusAlignment = taLeftJustify;
    quint8 FPrecision = 15;
    quint8 FDecimals = 2;
    qint32 FFocusWidthInc = 0;
    TEditType FEditType = etInteger;
    bool FNextDialogOnEnter = true;
    bool FDialogOnCursorKeys = true;
    qint32 FNextPriorStep = 1;
    bool FAutoFocus = true;
    bool FLimitCheck = false;
    double FMin = 0;
    double FMax = 2147483647.0;
    TColor FFocusColor = clWhite;
    TColor FNoFocusColor = clSilver;
    TColor FErrorColor = clRed;
    TStringCharSet FStringCharSet = scFull;
    bool FAutoSelect = true;

    std::bitset<256> FAllowedChars;
    TAlignment FShownAlignment = taLeftJustify;
    bool FInvalid = false;
    bool FTyped = false;
    bool FLoadDone = false;
    // Set between entering and leaving; a change of the active window is neither.
    bool FEntered = false;
    // Nesting of program writes of the text, and an error of the check they set off.
    int FWriting = 0;
    std::exception_ptr FPendingError;
};
