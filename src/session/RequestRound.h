#pragma once
// One round of the read-only requests of the known scale formats, for a scale whose format is
// not known yet: one request at a time, spaced out so that no two run together into another
// command. Nothing but these requests is ever sent to such a scale.

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <functional>

class TRequestRound : public QObject {
    Q_OBJECT
public:
    using TSend = std::function<bool(const QByteArray &request)>;

    // `send` writes one request; it runs from a timer too, so it reports its own failures
    // and returns false to end the round.
    explicit TRequestRound(TSend send, QObject *parent = nullptr);

    // Sends the first request now and the others within the first half of `spanMs`, so
    // that the last answer has the other half to come back.
    void Start(int spanMs);
    void Stop();
    bool Running() const { return FTimer.isActive(); }

private:
    void SendNext();

    TSend FSend;
    QTimer FTimer;
    size_t FNext = 0;
};
