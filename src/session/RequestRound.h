#pragma once
// One step's round of the read-only requests of the known scale formats, for a scale whose
// format is not known yet. It listens first: a scale that sends anything by itself (a stream,
// a frame, even noise at other settings) gets nothing. Only where the listen stayed silent do
// the line end and the requests go out, one after the other, each once the one before has had
// time to leave the line; then the scale has time to answer. Nothing but these requests is
// ever sent to such a scale, and nothing once the line is lost.

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <functional>

class TConsoleSession;

class TRequestRound : public QObject {
    Q_OBJECT
public:
    using TSend = std::function<bool(const QByteArray &bytes)>;

    // The least time a step listens: longer than two frame intervals of the slowest stream
    // the manuals give (the WILDCAT's about 7 frames a second).
    static constexpr int MinListenMs = 300;
    // The least time the scale has to answer once the last request has left the line: a
    // frame of 20 characters at 2400 baud, and the scale's own delay.
    static constexpr int MinAnswerMs = 150;
    // The longest answer of a known format, in characters (CAS's and Sartorius's 22): on a
    // slow line the step also waits the time it takes on the line.
    static constexpr int AnswerCharacters = 24;

    // `send` writes bytes of the round; it runs from a timer, so it reports its own failures
    // and returns false to end the round.
    TRequestRound(TConsoleSession &session, TSend send, QObject *parent = nullptr);

    // A step of `stepMs` begins at the settings now in force: it listens for ListenFor(stepMs)
    // and sends the requests only where nothing came meanwhile.
    void Start(int stepMs);
    void Stop();
    // The listen, the requests or the time for their answers are under way: a step that they
    // outlast is lengthened until they are over. A listen that heard anything is over: nothing
    // will be sent.
    bool Running() const;

    static int ListenFor(int stepMs);
    static int AnswerFor(int stepMs);

private:
    enum class TPhase { Idle, Listening, Sending, Answering };

    void Next();
    void Listened();
    void SendNext();

    TConsoleSession &FSession;
    TSend FSend;
    QTimer FTimer;
    TPhase FPhase = TPhase::Idle;
    int FStepMs = 0;
    size_t FNext = 0;
};
