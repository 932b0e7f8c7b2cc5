// The transmit path: the transmit field, the repeat timer and the transmit lamp.

#include "app/MainForm.h"

#include "controls/CrossEdit.h"
#include "controls/ZRAdvLed.h"
#include "platform/Colors.h"
#include "text/EscapeNotation.h"
#include "text/TextUtils.h"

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

void TKS_MAINFORM::TxTimer()
{
    SendText(DecodeEscapes(TransmitText()));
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
