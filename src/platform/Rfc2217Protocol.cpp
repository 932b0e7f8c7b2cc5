#include "platform/Rfc2217Protocol.h"

#include <initializer_list>

namespace {

QByteArray Bytes(std::initializer_list<quint8> values)
{
    QByteArray bytes;
    for (const quint8 value : values)
        bytes += char(value);
    return bytes;
}

// The options the console takes from the server, and those it does itself.
bool ServerMay(quint8 option)
{
    return option == TRfc2217Protocol::OptBinary || option == TRfc2217Protocol::OptSuppressGoAhead;
}

bool ClientDoes(quint8 option)
{
    return option == TRfc2217Protocol::OptBinary || option == TRfc2217Protocol::OptComPort;
}

// The answers the console awaits (the four settings and the purge), and how many value bytes
// each has.
struct TAnswerForm {
    TRfc2217Protocol::TCommand command;
    int size;
};

const TAnswerForm AnswerForms[] = {{TRfc2217Protocol::SetBaudRate, 4},
                                   {TRfc2217Protocol::SetDataSize, 1},
                                   {TRfc2217Protocol::SetParity, 1},
                                   {TRfc2217Protocol::SetStopSize, 1},
                                   {TRfc2217Protocol::PurgeData, 1}};

quint32 BigEndian(const QByteArray &bytes)
{
    quint32 value = 0;
    for (const char c : bytes)
        value = (value << 8) | quint8(c);
    return value;
}

} // namespace

QByteArray TRfc2217Protocol::Start()
{
    QByteArray bytes;
    for (const quint8 option : {quint8(OptBinary), quint8(OptComPort)}) {
        FOptions[option].usAsked = true;
        bytes += Bytes({Iac, Will, option});
    }
    FOptions[OptBinary].himAsked = true;
    bytes += Bytes({Iac, Do, OptBinary});
    return bytes;
}

TRfc2217Protocol::TInput TRfc2217Protocol::Feed(const QByteArray &bytes)
{
    TInput input;
    input.data.reserve(bytes.size());
    for (const char c : bytes)
        Byte(quint8(c), input);
    return input;
}

QByteArray TRfc2217Protocol::TakeReplies()
{
    QByteArray replies;
    replies.swap(FReplies);
    return replies;
}

void TRfc2217Protocol::Byte(quint8 byte, TInput &input)
{
    switch (FState) {
    case TState::Data:
        if (byte == Iac)
            FState = TState::Iac;
        else
            input.data += char(byte);
        return;
    case TState::Iac:
        FState = TState::Data;
        if (byte == Iac) {
            input.data += char(Iac);
        } else if (byte >= Will && byte <= Dont) {
            FVerb = byte;
            FState = TState::Option;
        } else if (byte == Sb) {
            FSub.clear();
            FSubTooLong = false;
            FState = TState::Sub;
        }
        // any other command (NOP, GA, a stray SE...) carries nothing for the line
        return;
    case TState::Option:
        FState = TState::Data;
        Negotiate(FVerb, byte);
        return;
    case TState::Sub:
        if (byte == Iac)
            FState = TState::SubIac;
        else if (FSub.size() < MaxSubnegotiation)
            FSub += char(byte);
        else
            FSubTooLong = true;
        return;
    case TState::SubIac:
        if (byte == Iac) {
            FState = TState::Sub;
            if (FSub.size() < MaxSubnegotiation)
                FSub += char(Iac);
            else
                FSubTooLong = true;
        } else if (byte == Se) {
            FState = TState::Data;
            if (!FSubTooLong)
                Subnegotiation(input);
        } else {
            // a subnegotiation cut short by another command: dropped, the command stands
            FState = TState::Iac;
            Byte(byte, input);
        }
        return;
    }
}

void TRfc2217Protocol::Negotiate(quint8 verb, quint8 option)
{
    if (verb == Will || verb == Wont)
        ServerWill(verb == Will, option);
    else
        ServerDo(verb == Do, option);
}

// The server offers (or stops) doing `option` itself.
void TRfc2217Protocol::ServerWill(bool will, quint8 option)
{
    TOption &state = FOptions[option];
    const bool asked = state.himAsked;
    state.himAsked = false;
    const bool on = will && ServerMay(option);
    if (on == state.him && !(will && !on)) {
        return;
    }
    state.him = on;
    if (!asked || will != on)
        Reply(on ? Do : Dont, option);
}

// The server asks the console to do (or stop doing) `option`.
void TRfc2217Protocol::ServerDo(bool doIt, quint8 option)
{
    TOption &state = FOptions[option];
    const bool asked = state.usAsked;
    state.usAsked = false;
    const bool on = doIt && ClientDoes(option);
    if (option == OptComPort)
        FComPortRefused = !doIt;
    if (on == state.us && !(doIt && !on))
        return;
    state.us = on;
    if (!asked || doIt != on)
        Reply(on ? Will : Wont, option);
}

void TRfc2217Protocol::Reply(quint8 verb, quint8 option)
{
    FReplies += Bytes({Iac, verb, option});
}

void TRfc2217Protocol::Subnegotiation(TInput &input)
{
    if (FSub.size() < 2 || quint8(FSub[0]) != OptComPort)
        return;
    const int command = quint8(FSub[1]) - ServerOffset;
    const QByteArray value = FSub.mid(2);
    if (command == NotifyModemState && value.size() == 1) {
        input.modemState = quint8(value[0]);
        return;
    }
    for (const TAnswerForm &form : AnswerForms)
        if (form.command == command && value.size() == form.size)
            input.answers.append({form.command, BigEndian(value)});
}

QByteArray TRfc2217Protocol::Data(const QByteArray &bytes)
{
    QByteArray stream;
    stream.reserve(bytes.size());
    for (const char c : bytes) {
        stream += c;
        if (quint8(c) == Iac)
            stream += c;
    }
    return stream;
}

QByteArray TRfc2217Protocol::Command(TCommand command, quint32 value)
{
    QByteArray payload;
    if (command == SetBaudRate)
        for (int shift = 24; shift >= 0; shift -= 8)
            payload += char((value >> shift) & 0xFF);
    else
        payload += char(value);
    return Bytes({Iac, Sb, OptComPort, command}) + Data(payload) + Bytes({Iac, Se});
}
