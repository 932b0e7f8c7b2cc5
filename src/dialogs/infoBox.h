#pragma once
// A modal box that edits a few of the caller's variables at once: one row per variable, a
// right-aligned prompt and a validated edit field, and an OK button. The variables change only
// when the user confirms, all in one pass after the box has closed.
//
// Sizes of the box are outer sizes, frame included (see dialogs/BoxPlacement.h). The prompts
// use the application's font.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <vector>

class QDialog;
class TCrossEdit;

// One variable to edit. ValueKind is a TEditType value and says what Variable addresses:
// 1 (etFloat) a double, 3 (etInteger) a qint32, 4 (etString) a QByteArray. Kinds 0 (etBinary)
// and 2 (etHex) show a field with its formatted zero and transfer nothing.
struct TInfoBoxItem {
    QByteArray Prompt;
    void *Variable = nullptr;
    quint8 ValueKind = 0;
};

TInfoBoxItem NewInfoItem(const QByteArray &prompt, void *variable, quint8 kind);

// The rows of a box, in row order; the caller owns the list and its items.
using TInfoBoxItems = std::vector<TInfoBoxItem>;

class TInfoBox : public QObject {
    Q_OBJECT
public:
    explicit TInfoBox(QObject *owner);

    QByteArray Caption() const { return FCaption; }
    void SetCaption(const QByteArray &caption) { FCaption = caption; }
    // True when the last show ended without confirmation (Esc or the close box).
    bool Exit() const { return FExit; }

    // Shows the box modally (timers and line events keep running) and, on confirmation,
    // writes the fields' texts back into the variables in row order. A text that does not
    // convert throws EConvertError: the rows above are written, that row and the rows below
    // keep their values, and the box is released all the same.
    // An empty list shows no box and leaves Exit true. A kind above 4, or a transferring kind
    // without a variable, throws std::invalid_argument before anything is shown.
    void ShowValues(const TInfoBoxItems &items, int fieldWidth);

private:
    void KeyDown(int key);
    void Confirm();
    void WriteBack(const TInfoBoxItems &items) const;

    QByteArray FCaption;
    bool FExit = false;
    // Held while the box is shown.
    QDialog *FForm = nullptr;
    QList<TCrossEdit *> FFields;
    int FLastTabPos = -1;
    QList<QByteArray> FConfirmedTexts;
};

// Edits the items' variables in a box titled caption with fields fieldWidth pixels wide.
// True when the user confirmed. Conversion failures reach the caller as EConvertError.
bool EditValues(QObject *owner, const QByteArray &caption, const TInfoBoxItems &items,
                int fieldWidth);
