#include "session/RequestRound.h"

#include "scale/ScaleReading.h"

#include <algorithm>

TRequestRound::TRequestRound(TSend send, QObject *parent) : QObject(parent), FSend(std::move(send))
{
    connect(&FTimer, &QTimer::timeout, this, &TRequestRound::SendNext);
}

void TRequestRound::Start(int spanMs)
{
    Stop();
    const int count = int(ReadOnlyRequests().size());
    FTimer.setInterval(std::max(1, spanMs / (2 * std::max(1, count))));
    FTimer.start();
    SendNext();
}

void TRequestRound::Stop()
{
    FTimer.stop();
    FNext = 0;
}

void TRequestRound::SendNext()
{
    const auto &requests = ReadOnlyRequests();
    if (FNext >= requests.size()) {
        Stop();
        return;
    }
    const QByteArray request = requests[FNext++].bytes;
    if (FNext >= requests.size())
        FTimer.stop();
    if (!FSend(request))
        Stop();
}
