// The console's side of Telnet with the com port option on whatever a server may send.
#include "FuzzSupport.h"
#include "platform/Rfc2217Protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray stream = FuzzBytes(data, size);
    TRfc2217Protocol protocol;
    protocol.Start();
    // Cut where the first byte says, as TCP may cut it.
    const qsizetype cut = size > 0 ? qsizetype(data[0]) % (stream.size() + 1) : 0;
    const TRfc2217Protocol::TInput first = protocol.Feed(stream.left(cut));
    const TRfc2217Protocol::TInput second = protocol.Feed(stream.mid(cut));
    // Nothing comes out that did not come in; each negotiation gets at most one reply.
    Check(first.data.size() + second.data.size() <= stream.size());
    Check(protocol.TakeReplies().size() <= stream.size());
    Check(first.answers.size() + second.answers.size() <= stream.size() / 6);
    // Whatever state the stream left, the line's data sent afresh reads back as itself.
    TRfc2217Protocol fresh;
    fresh.Start();
    Check(fresh.Feed(TRfc2217Protocol::Data(stream)).data == stream);
    return 0;
}
