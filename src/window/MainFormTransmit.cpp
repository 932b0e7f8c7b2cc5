// The transmit path: the transmit field, the repeat timer and the transmit lamp.

#include "window/MainForm.h"

#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "controls/ZRAdvLed.h"
#include "platform/CodePage1250.h"
#include "platform/Colors.h"
#include "text/EscapeNotation.h"
#include "text/TextUtils.h"
#include "window/SlowWriteBox.h"

#include <QScopeGuard>
#include <QTimer>

QByteArray TKS_MAINFORM::TransmitText() const
{
    return TXedit->Text();
}

void TKS_MAINFORM::SendText(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // The lamp repaints on every colour it is given; a send gives it only the colours it
    // lacks, so that an answer is not held up by repaints that change nothing.
    if (TxLed->ColorOff() != clGreen)
        TxLed->SetColorOff(clGreen);
    if (TxLed->ColorOn() != clLime)
        TxLed->SetColorOn(clLime);
    TxLed->SetLedOn(true);
    const int written = FSession->Send(bytes);
    if (written != bytes.size()) {
        TxLed->SetColorOff(clMaroon);
        TxLed->SetColorOn(clRed);
    }
    if (!txLedDelay->isActive())
        txLedDelay->start();
}

void TKS_MAINFORM::TxBtnClick()
{
    if (Mode() != mdIdle)
        return;
    const QByteArray text = TransmitText();
    if (StripChar('A', ' ', text).isEmpty())
        return;
    SendText(DecodeEscapes(text));
}

// The repetition's timer does not fire again while its tick runs; the next tick comes a full
// interval after the write is over, however long the line took it or whether it was given up.
void TKS_MAINFORM::TxTimer()
{
    const auto restart = qScopeGuard([this] {
        if (Mode() == mdRepeat && Timer->interval() > 0)
            Timer->start();
    });
    SendText(DecodeEscapes(TransmitText()));
}

void TKS_MAINFORM::AwaitWrite(const TWriteProgress &progress)
{
    const TMode mode = Mode();
    if (mode != mdRepeat && mode != mdAnswer) {
        AwaitSlowWrite(this, progress);
        return;
    }
    TModeWrite write;
    write.modeButton = mode == mdRepeat ? static_cast<QWidget *>(ismbtn) : valaszbtn;
    write.ended = [this, mode] { return Mode() != mode; };
    write.hint = mode == mdRepeat
                     ? Cp1250("Esc vagy bármely billentyű: a küldés megszakítása\nés az "
                              "ismétlés leállítása.")
                     : Cp1250("Esc vagy bármely billentyű: a válasz megszakítása\nés a "
                              "válaszmód leállítása.");
    if (AwaitSlowWrite(this, progress, &write) == TSlowWriteEnd::GivenUp && Mode() == mode)
        mode == mdRepeat ? ToggleRepeat() : valaszbtnClick();
}

void TKS_MAINFORM::TxLedTimer()
{
    txLedDelay->stop();
    TxLed->SetLedOn(false);
}

int TKS_MAINFORM::RepeatInterval() const
{
    return Timer->interval();
}
