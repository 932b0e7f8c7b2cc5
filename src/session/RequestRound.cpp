#include "session/RequestRound.h"

#include "scale/ScaleReading.h"
#include "session/ConsoleSession.h"
#include "session/LineKeeper.h"

#include <algorithm>

TRequestRound::TRequestRound(TConsoleSession &session, TSend send, QObject *parent)
    : QObject(parent), FSession(session), FSend(std::move(send))
{
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &TRequestRound::Next);
    // a request sent after the line is gone would only fail, once for every request left
    connect(&FSession.Line(), &TLineKeeper::LineLost, this, &TRequestRound::Stop);
}

int TRequestRound::ListenFor(int stepMs)
{
    return std::max(MinListenMs, stepMs / 2);
}

int TRequestRound::AnswerFor(int stepMs)
{
    return std::max(MinAnswerMs, stepMs - ListenFor(stepMs));
}

void TRequestRound::Start(int stepMs)
{
    Stop();
    FStepMs = stepMs;
    FPhase = TPhase::Listening;
    FTimer.start(ListenFor(stepMs));
}

void TRequestRound::Stop()
{
    FTimer.stop();
    FPhase = TPhase::Idle;
    FNext = 0;
}

bool TRequestRound::Running() const
{
    if (FPhase == TPhase::Listening)
        return FSession.PacketLength() == 0;
    return FPhase != TPhase::Idle;
}

void TRequestRound::Next()
{
    switch (FPhase) {
    case TPhase::Listening:
        Listened();
        break;
    case TPhase::Sending:
        SendNext();
        break;
    case TPhase::Answering:
    case TPhase::Idle:
        FPhase = TPhase::Idle;
        break;
    }
}

void TRequestRound::Listened()
{
    // anything at all, also noise at other settings, tells of a scale that sends by itself
    if (FSession.PacketLength() > 0) {
        FPhase = TPhase::Idle;
        return;
    }
    FPhase = TPhase::Sending;
    SendNext();
}

void TRequestRound::SendNext()
{
    const auto &requests = ReadOnlyRequests();
    if (!FSession.Port().Connected()) {
        Stop();
        return;
    }
    QByteArray bytes = requests[FNext].bytes;
    if (FNext == 0)
        bytes.prepend(RequestLineEnd);
    ++FNext;
    if (!FSend(bytes)) {
        Stop();
        return;
    }
    if (FPhase != TPhase::Sending)
        return; // the send ended the round (a box of its own, the line lost meanwhile)
    const int lineMs = FSession.Port().LineMs(bytes.size());
    if (FNext < requests.size()) {
        FTimer.start(lineMs);
        return;
    }
    FPhase = TPhase::Answering;
    FTimer.start(lineMs + AnswerFor(FStepMs) + FSession.Port().LineMs(AnswerCharacters));
}
