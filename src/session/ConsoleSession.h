#pragma once
// The console's session with its line, without any window: the port, the packet rule, the
// scan's step and check, the answer rule, the mode and the record. The window drives it and
// draws what it does; `ks --scan` and `ks --ask` drive it and print it.

#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "platform/RecordFile.h"
#include "scale/ScaleReading.h"
#include "session/Mode.h"

#include <QByteArray>
#include <QObject>
#include <memory>
#include <optional>

class TLineKeeper;
class TSessionRecord;

class TConsoleSession : public QObject {
    Q_OBJECT
public:
    // The longest packet kept whole. A scale that streams without pause never ends its
    // packet: past this many bytes the packet is still counted, but no longer stored, so
    // memory and the cost of a chunk stay bounded. Such a packet never equals a query.
    static constexpr int PacketCap = 4096;

    // A chunk as the receive path has taken it in.
    struct TChunk {
        QByteArray bytes;
        qint64 gap = 0;          // milliseconds since the previous chunk
        bool newPacket = false;  // it starts a packet
        qint64 packetBefore = 0; // bytes of its packet before it
        qint64 stamp = 0;        // when it came, local milliseconds since the epoch
        // The last frame of a known scale format that this chunk completed, if any.
        std::optional<TScaleReading> reading;
    };

    // `record`, when given, gets the session's record (ks --log).
    TConsoleSession(std::unique_ptr<TComPort> port, std::unique_ptr<TClock> clock,
                    std::unique_ptr<TRecordWriter> record = {}, QObject *parent = nullptr);
    // The record ends; the port is closed by its own end.
    ~TConsoleSession() override;

    TComPort &Port() const { return *FPort; }
    const TClock &Clock() const { return *FClock; }
    TSessionRecord &Record() const { return *FRecord; }
    // The line's life: the walk over the ports, the break, the watch and the reopen.
    TLineKeeper &Line() const { return *FLine; }

    TMode Mode() const { return TMode(FMode); }
    void SetMode(TMode value);

    qint32 PacketGap() const { return FPacketGap; }
    void SetPacketGap(qint32 value) { FPacketGap = value; }
    // The packet's bytes as stored (at most PacketCap), and how many it has in all.
    QByteArray Packet() const { return FPacket; }
    qint64 PacketLength() const { return FPacketLength; }
    // A frame of a known scale format is read from at most this many bytes that end at the
    // last line end a chunk brings (with the byte after it): the longest frame (about 40
    // bytes) fits.
    static constexpr int FrameTailBytes = 64;

    // Whether chunks are read for scale frames (on by default); off only to measure what the
    // reading costs.
    void SetFrameReading(bool on) { FFrameReading = on; }

    // The gap of the next chunk counts from now (start-up).
    void StartRxClock();

    // Reads up to `count` waiting bytes as one chunk: its gap, whether it starts a packet
    // (more than the packet gap after the previous chunk, never while scanning), and into
    // the packet and the record.
    TChunk TakeChunk(int count);
    // The answer rule: the packet so far is the query, byte for byte.
    bool PacketIsQuery(const QByteArray &query) const;
    // Writes the bytes and records what went out; the count written. Throws ESerialError,
    // with the technician's message when no port is open.
    int Send(const QByteArray &bytes);
    // The settings the port's device took go to the record (an open, or a new line).
    void RecordLine();
    // Sets the four settings, in this order, on the port; a value that the device refuses
    // throws ESerialError there, and the record still gets the settings then in force.
    void SetLine(const TLineSettings &settings);

    // One combination of the port scan, by its 1-based place in each value list: what the
    // step before sent has left the line first; then the baud rate, parity, data bits and
    // stop bits are set in this order, and a new packet begins.
    void ScanStep(int b, int p, int d, int s);
    // Whether the fragment, as written, is in the packet.
    bool ScanCheck(const QByteArray &fragment) const;
    // A scan without a fragment: the last frame of a known scale format in what came since
    // the combination began; nothing when none came.
    std::optional<TScaleReading> ScanReading() const;

private:
    std::optional<TScaleReading> ReadFrameTail(const TChunk &chunk);
    std::optional<TScaleReading> ReadChunkFrame(const TChunk &chunk);
    void KeepTail(const QByteArray &bytes);

    // Console state, in its declared order.
    double FLastRxTime = 0;
    qint32 FPacketGap = 100;
    QByteArray FPacket;
    quint8 FMode = mdIdle;
    // Past PacketCap: the bytes of the current packet.
    qint64 FPacketLength = 0;
    // The end of what the packet brought so far, where a frame may be in the making.
    QByteArray FFrameTail;
    // The bytes up to a chunk's last line end, made for each such chunk; the ones last read,
    // whether they began inside the packet, and what they read.
    QByteArray FWindow;
    QByteArray FReadWindow;
    bool FReadWindowCut = false;
    std::optional<TScaleReading> FTailReading;
    // The bytes last read end in a CR that may be followed by a Toledo checksum.
    bool FWindowAwaits = false;
    bool FFrameReading = true;

    std::unique_ptr<TComPort> FPort;
    std::unique_ptr<TClock> FClock;
    std::unique_ptr<TSessionRecord> FRecord;
    std::unique_ptr<TLineKeeper> FLine;
};
