#include "controls/CrossEdit.h"

#include "platform/CodePage1250.h"
#include "platform/MessageBoxes.h"
#include "platform/NumberFormat.h"
#include "text/ConvertError.h"

#include <QKeyEvent>
#include <QScopedValueRollback>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace {

// No limit: QLineEdit's default of 32767 characters would cut a long reply without a word.
constexpr int UnlimitedLength = std::numeric_limits<int>::max();

std::bitset<256> CharsOf(const char *chars)
{
    std::bitset<256> set;
    for (const char *c = chars; *c; ++c)
        set.set(quint8(*c));
    return set;
}

std::bitset<256> Range(char first, char last)
{
    std::bitset<256> set;
    for (int c = quint8(first); c <= quint8(last); ++c)
        set.set(c);
    return set;
}

std::bitset<256> Digits()
{
    return Range('0', '9');
}

std::bitset<256> StringChars(TStringCharSet charSet)
{
    switch (charSet) {
    case scFull:
        return std::bitset<256>().set();
    case scAlpha:
        return Range('A', 'Z') | Range('a', 'z');
    case scDigit:
        return Digits();
    case scTime:
        return Digits() | CharsOf(":");
    case scDate:
        return Digits() | CharsOf(".");
    }
    return {};
}

std::bitset<256> TypeChars(TEditType type, TStringCharSet charSet)
{
    switch (type) {
    case etBinary:
        return CharsOf("01");
    case etFloat:
        return Digits() | CharsOf("-E") | CharsOf(QByteArray(1, LocaleDecimalSeparator()));
    case etHex:
        return Digits() | Range('A', 'F');
    case etInteger:
        return Digits() | CharsOf("-");
    case etString:
        return StringChars(charSet);
    }
    return {};
}

Qt::Alignment ToQtAlignment(TAlignment alignment)
{
    static const std::array<Qt::Alignment, 3> Map = {Qt::AlignLeft, Qt::AlignRight,
                                                     Qt::AlignHCenter};
    return Map[alignment] | Qt::AlignVCenter;
}

char UpCase(char ch)
{
    return (ch >= 'a' && ch <= 'z') ? char(ch - 'a' + 'A') : ch;
}

bool IsBlank(char ch)
{
    return quint8(ch) <= quint8(' ');
}

QByteArray Trimmed(const QByteArray &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

// Leading blanks, an optional sign, then digits for as long as the value still fits the
// signed 32-bit range; whatever follows is ignored.
qint32 ReadWholeNumber(const QByteArray &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    const qint64 limit = negative ? -qint64(std::numeric_limits<qint32>::min())
                                  : qint64(std::numeric_limits<qint32>::max());
    qint64 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const qint64 next = value * 10 + (text[i] - '0');
        if (next > limit)
            break;
        value = next;
    }
    return qint32(negative ? -value : value);
}

int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    const char up = UpCase(ch);
    if (up >= 'A' && up <= 'F')
        return up - 'A' + 10;
    return -1;
}

// Up to 32 bits of hexadecimal digits, as a two's-complement value.
qint32 ReadHex(const QByteArray &text)
{
    quint64 value = 0;
    for (char ch : text) {
        const int digit = HexDigit(ch);
        if (digit < 0)
            throw EConvertError::InvalidInteger(text);
        value = value * 16 + quint64(digit);
        if (value > 0xFFFFFFFFull)
            throw EConvertError::InvalidInteger(text);
    }
    return qint32(quint32(value));
}

// Read from the right: each 1 adds its weight, the first other character ends the reading.
qint32 ReadBinary(const QByteArray &text)
{
    const QByteArray bits = text.left(255);
    if (bits.size() > 32)
        return 0;
    quint32 value = 0;
    quint32 weight = 1;
    for (qsizetype i = bits.size() - 1; i >= 0; --i, weight <<= 1) {
        if (bits[i] == '1')
            value += weight;
        else if (bits[i] != '0')
            break;
    }
    return qint32(value);
}

QByteArray WriteBinary(qint32 value, int digits)
{
    if (digits > 32)
        return {};
    QByteArray text;
    for (int bit = digits - 1; bit >= 0; --bit)
        text += (quint32(value) >> bit) & 1 ? '1' : '0';
    return text;
}

QByteArray WriteHex(qint32 value, int digits)
{
    const QByteArray hex = QByteArray::number(quint32(value), 16).toUpper();
    const QByteArray padded = hex.rightJustified(digits, '0');
    return padded.right(digits);
}

// Nearest whole number, a tie going to the even neighbour (the default rounding mode).
qint32 RoundToInt(double x)
{
    const double rounded = std::nearbyint(x);
    if (!(rounded >= std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (rounded > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    return qint32(rounded);
}

// The character that a key event types, as the program's byte; none for keys that type
// nothing, for shortcuts and for characters outside the code page.
std::optional<char> TypedChar(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.size() != 1 || text[0] == QChar(0x7F))
        return std::nullopt;
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return std::nullopt;
    const QByteArray bytes = ToCp1250(text);
    if (bytes.size() != 1 || FromCp1250(bytes) != text)
        return std::nullopt;
    return bytes[0];
}

} // namespace

TCrossEdit::TCrossEdit(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setMaxLength(UnlimitedLength);
    resize(36, 13);
    // An explicit font: the field does not follow its parent's font.
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
    UpdateColor();
}

void TCrossEdit::SetNoFocusAlignment(TAlignment value)
{
    if (value == FNoFocusAlignment)
        return;
    FNoFocusAlignment = value;
    ApplyAlignment(value);
}

void TCrossEdit::SetEditType(TEditType value)
{
    FEditType = value;
    SetAllowedChars();
    if (value != etString) {
        if (CheckSyntax())
            SetText("0");
        Revalidate();
    }
    ApplyAlignment(FNoFocusAlignment);
}

void TCrossEdit::SetFocusColor(TColor value)
{
    FFocusColor = value;
    UpdateColor();
}

void TCrossEdit::SetNoFocusColor(TColor value)
{
    FNoFocusColor = value;
    UpdateColor();
}

void TCrossEdit::SetErrorColor(TColor value)
{
    FErrorColor = value;
    UpdateColor();
}

void TCrossEdit::SetStringCharSet(TStringCharSet value)
{
    FStringCharSet = value;
    if (FEditType == etString)
        SetAllowedChars();
}

QByteArray TCrossEdit::Text() const
{
    return ToCp1250(text());
}

void TCrossEdit::SetText(const QByteArray &value)
{
    if (value == Text())
        return;
    {
        QScopedValueRollback<int> writing(FWriting, FWriting + 1);
        setText(FromCp1250(value));
    }
    if (FPendingError)
        std::rethrow_exception(std::exchange(FPendingError, nullptr));
}

int TCrossEdit::MaxLength() const
{
    return maxLength() >= UnlimitedLength ? 0 : maxLength();
}

void TCrossEdit::SetMaxLength(int value)
{
    setMaxLength(value > 0 ? value : UnlimitedLength);
}

void TCrossEdit::Loaded()
{
    Revalidate();
    ApplyAlignment(FNoFocusAlignment);
    FLoadDone = true;
}

void TCrossEdit::Revalidate()
{
    FInvalid = ValidateValue();
    switch (FEditType) {
    case etFloat:
        SetFloatValue(GetFloatValue());
        break;
    case etBinary:
    case etHex:
    case etInteger:
        SetIntValue(GetIntValue());
        break;
    case etString:
        // One character more than the limit is kept; typing already stops at the limit.
        if (MaxLength() > 0)
            SetText(Text().left(MaxLength() + 1));
        break;
    }
    UpdateColor();
}

bool TCrossEdit::ValidateValue()
{
    if (FEditType == etString)
        return false;
    if (CheckSyntax()) {
        emit OnInvalidValue(this);
        return true;
    }
    if (!FLimitCheck)
        return false;
    const double value = FEditType == etFloat ? GetFloatValue() : double(GetIntValue());
    if (value < FMin) {
        emit OnLimitMin(this);
        return true;
    }
    if (value > FMax) {
        emit OnLimitMax(this);
        return true;
    }
    return false;
}

bool TCrossEdit::CheckSyntax()
{
    if (FEditType == etString)
        return false;
    const QByteArray text = Trimmed(Text());
    SetText(text);
    if (text.isEmpty())
        return true;
    for (char ch : text) {
        if (!FAllowedChars.test(quint8(ch)))
            return true;
    }
    if (FEditType == etInteger || FEditType == etFloat) {
        if (text.indexOf('-') > 0 || text == "-")
            return true;
    }
    return false;
}

qint32 TCrossEdit::GetIntValue() const
{
    const QByteArray text = Text();
    if (text.isEmpty())
        return 0;
    switch (FEditType) {
    case etInteger:
    case etFloat:
        return ReadWholeNumber(text);
    case etHex:
        return ReadHex(text);
    case etBinary:
        return ReadBinary(text);
    case etString:
        break;
    }
    return 0;
}

void TCrossEdit::SetIntValue(qint32 value)
{
    const int limit = MaxLength();
    switch (FEditType) {
    case etBinary:
        SetText(WriteBinary(value, limit > 0 ? limit : 8));
        break;
    case etFloat:
        SetText(FormatFloatFixed(value, FPrecision, FDecimals, LocaleDecimalSeparator()));
        break;
    case etHex:
        SetText(WriteHex(value, limit > 0 ? limit : 4));
        break;
    case etInteger:
        SetText(QByteArray::number(value));
        break;
    case etString:
        break;
    }
}

double TCrossEdit::GetFloatValue()
{
    if (FEditType != etFloat || CheckSyntax())
        return 0;
    return StrToFloat(Text(), LocaleDecimalSeparator());
}

void TCrossEdit::SetFloatValue(double value)
{
    if (FEditType == etFloat)
        SetText(FormatFloatFixed(value, FPrecision, FDecimals, LocaleDecimalSeparator()));
    else
        SetIntValue(RoundToInt(value));
}

void TCrossEdit::ApplyAlignment(TAlignment value)
{
    if (value == FShownAlignment)
        return;
    FShownAlignment = value;
    setAlignment(ToQtAlignment(value));
}

void TCrossEdit::keyPressEvent(QKeyEvent *event)
{
    TErrorGuard(window()).Run([this, event] { KeyDown(event->key()); });
    const std::optional<char> typed = TypedChar(event);
    if (!typed) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const char ch = KeyPress(*typed);
    emit OnKeyPress(this, ch);
    if (ch)
        InsertTyped(event, ch);
    else
        event->accept();
    FTyped = true;
}

// QLineEdit accepts every key release; the field handles none, so each one goes on to the
// window and its key preview.
void TCrossEdit::keyReleaseEvent(QKeyEvent *event)
{
    QLineEdit::keyReleaseEvent(event);
    event->ignore();
}

void TCrossEdit::KeyDown(int key)
{
    const bool cursorKey = key == Qt::Key_Up || key == Qt::Key_Down;
    if (FDialogOnCursorKeys && cursorKey)
        MoveFocus(key == Qt::Key_Down);
    else
        emit OnKeyDown(this, key);
    if (FEditType != etString)
        StepValue(key);
    FTyped = true;
}

void TCrossEdit::StepValue(int key)
{
    if (key != Qt::Key_PageUp && key != Qt::Key_PageDown)
        return;
    const qint32 value = GetIntValue();
    if (key == Qt::Key_PageUp && value < FMax)
        SetIntValue(qint32(qint64(value) + FNextPriorStep));
    else if (key == Qt::Key_PageDown && value > FMin)
        SetIntValue(qint32(qint64(value) - FNextPriorStep));
}

char TCrossEdit::KeyPress(char ch)
{
    if (FEditType != etString)
        ch = UpCase(ch);
    // Moving on does not drop the CR: a field that accepts it still gets it.
    if (ch == '\r' && FNextDialogOnEnter)
        MoveFocus(true);
    if (FEditType == etInteger || FEditType == etFloat) {
        if (ch == '-') {
            if (Text().contains('-')) {
                if (hasSelectedText())
                    setText(QString());
                else
                    ch = 0;
            }
            if (ch && !hasSelectedText() && cursorPosition() > 0)
                ch = 0;
        } else if (ch == LocaleDecimalSeparator() && Text().contains(ch)) {
            if (hasSelectedText())
                setText(QString());
            else
                ch = 0;
        }
    }
    if (ch != '\b' && !FAllowedChars.test(quint8(ch)))
        ch = 0;
    return ch;
}

// The edit control inserts the character as the filter left it. A CR or other control
// character that passes the filter inserts nothing: a one-line edit holds no line breaks.
void TCrossEdit::InsertTyped(QKeyEvent *event, char ch)
{
    QKeyEvent typed(event->type(), event->key(), event->modifiers(), FromCp1250(QByteArray(1, ch)),
                    event->isAutoRepeat(), ushort(event->count()));
    QLineEdit::keyPressEvent(&typed);
    event->setAccepted(typed.isAccepted());
}

void TCrossEdit::Change()
{
    emit OnChange(this);
    if (!FLoadDone || FTyped)
        return;
    // A text written by the program is checked at once; an error goes back to that writer.
    if (FWriting > 0) {
        try {
            Revalidate();
        } catch (...) {
            FPendingError = std::current_exception();
        }
        return;
    }
    TErrorGuard(window()).Run([this] { Revalidate(); });
}

void TCrossEdit::focusInEvent(QFocusEvent *event)
{
    ApplyAlignment(FFocusAlignment);
    QLineEdit::focusInEvent(event);
    if (FAutoSelect)
        selectAll();
    if (!FEntered)
        DoEnter();
    UpdateColor();
}

void TCrossEdit::focusOutEvent(QFocusEvent *event)
{
    ApplyAlignment(FNoFocusAlignment);
    FTyped = false;
    QLineEdit::focusOutEvent(event);
    // Another window or a popup taking the focus is no leaving of the field.
    const bool windowChange =
        event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
    if (FEntered && !windowChange)
        TErrorGuard(window()).Run([this] { DoExit(); });
    UpdateColor();
}

void TCrossEdit::enterEvent(QEnterEvent *event)
{
    if (FAutoFocus)
        setFocus(Qt::MouseFocusReason);
    QLineEdit::enterEvent(event);
}

void TCrossEdit::DoEnter()
{
    FEntered = true;
    emit OnEnter(this);
    FInvalid = false;
    if (FFocusWidthInc != 0)
        resize(width() + FFocusWidthInc, height());
    UpdateColor();
}

void TCrossEdit::DoExit()
{
    FEntered = false;
    emit OnExit(this);
    if (FFocusWidthInc != 0)
        resize(width() - FFocusWidthInc, height());
    Revalidate();
}

void TCrossEdit::SetAllowedChars()
{
    FAllowedChars = TypeChars(FEditType, FStringCharSet);
}

void TCrossEdit::UpdateColor()
{
    const TColor color = hasFocus() ? FFocusColor : FInvalid ? FErrorColor : FNoFocusColor;
    QPalette p = palette();
    p.setColor(QPalette::Base, ToQColor(color));
    setPalette(p);
}

void TCrossEdit::MoveFocus(bool forward)
{
    focusNextPrevChild(forward);
}
