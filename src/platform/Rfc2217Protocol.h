#pragma once
// Telnet with the com port control option as the console speaks it to a serial device server:
// bytes from the server in, the line's data bytes and the server's answers out, and the bytes
// to send back. No socket here, so that every sequence can be tried in a table.
//
// The console asks for BINARY both ways (no CR NUL stuffing) and offers COM-PORT-OPTION;
// every other option is refused. 0xFF in the data is doubled both ways. A subnegotiation is
// kept up to MaxSubnegotiation bytes: a longer one, or one that never ends, is dropped.

#include <QByteArray>
#include <QList>
#include <array>
#include <optional>

class TRfc2217Protocol {
public:
    // Telnet's bytes (RFC 854, 855, 856) and the com port option's (RFC 2217).
    enum : quint8 {
        Se = 240,
        Sb = 250,
        Will = 251,
        Wont = 252,
        Do = 253,
        Dont = 254,
        Iac = 255,
        OptBinary = 0,
        OptSuppressGoAhead = 3,
        OptComPort = 44,
    };
    // The com port option's commands; the server answers each with it plus ServerOffset.
    enum TCommand : quint8 {
        SetBaudRate = 1,
        SetDataSize = 2,
        SetParity = 3,
        SetStopSize = 4,
        SetControl = 5,
        NotifyModemState = 7,
        SetModemStateMask = 11,
        PurgeData = 12,
    };
    static constexpr quint8 ServerOffset = 100;
    // SET-CONTROL values that the console uses.
    enum : quint8 { DtrOn = 8, DtrOff = 9, RtsOn = 11, RtsOff = 12 };
    // PURGE-DATA values.
    enum : quint8 { PurgeReceived = 1, PurgeToSend = 2, PurgeBoth = 3 };
    // The modem state's line bits.
    enum : quint8 { CtsBit = 0x10, DsrBit = 0x20, CarrierBit = 0x80 };
    static constexpr int MaxSubnegotiation = 64;

    // The server's answer to one of SET-BAUDRATE to SET-STOPSIZE (the value now in force), or to
    // PURGE-DATA (what it dropped).
    struct TAnswer {
        TCommand command;
        quint32 value;
        friend bool operator==(const TAnswer &a, const TAnswer &b)
        {
            return a.command == b.command && a.value == b.value;
        }
    };
    // What a piece of the server's stream held.
    struct TInput {
        QByteArray data;
        QList<TAnswer> answers;
        std::optional<quint8> modemState; // the last one it told
    };

    // What the console sends first.
    QByteArray Start();
    TInput Feed(const QByteArray &bytes);
    // Replies to the server's negotiation, owed since the last call.
    QByteArray TakeReplies();

    // Whether the server has agreed to the com port option, or refused it.
    bool ComPortAgreed() const { return FOptions[OptComPort].us; }
    bool ComPortRefused() const { return FComPortRefused; }

    // The line's data for the stream: 0xFF doubled.
    static QByteArray Data(const QByteArray &bytes);
    // A com port command with its value (a baud rate in four bytes, network order).
    static QByteArray Command(TCommand command, quint32 value);

private:
    enum class TState { Data, Iac, Option, Sub, SubIac };
    // Both sides of an option: whether it is on, and whether the console asked and awaits the
    // answer (so that an answer is not answered again).
    struct TOption {
        bool us = false;
        bool usAsked = false;
        bool him = false;
        bool himAsked = false;
    };

    void Byte(quint8 byte, TInput &input);
    void Negotiate(quint8 verb, quint8 option);
    void ServerWill(bool will, quint8 option);
    void ServerDo(bool doIt, quint8 option);
    void Subnegotiation(TInput &input);
    void Reply(quint8 verb, quint8 option);

    TState FState = TState::Data;
    quint8 FVerb = 0;
    QByteArray FSub;
    bool FSubTooLong = false;
    bool FComPortRefused = false;
    std::array<TOption, 256> FOptions{};
    QByteArray FReplies;
};
