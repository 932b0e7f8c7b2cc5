#include "platform/Rfc2217Protocol.h"

#include <QTest>

using P = TRfc2217Protocol;
using TAnswers = QList<P::TAnswer>;

namespace {

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes += char(value);
    return bytes;
}

QByteArray Sub(std::initializer_list<int> payload)
{
    return Bytes({P::Iac, P::Sb, P::OptComPort}) + Bytes(payload) + Bytes({P::Iac, P::Se});
}

} // namespace

class TestRfc2217Protocol : public QObject {
    Q_OBJECT
private slots:
    void startOffersBinaryAndComPort();
    void feed_data();
    void feed();
    void negotiation_data();
    void negotiation();
    void comPortAgreedOrRefused();
    void pieceByPiece();
    void commands_data();
    void commands();
    void longSubnegotiationIsDroppedAndBounded();
};

void TestRfc2217Protocol::startOffersBinaryAndComPort()
{
    P protocol;
    QCOMPARE(protocol.Start(), Bytes({P::Iac, P::Will, P::OptBinary, P::Iac, P::Will, P::OptComPort,
                                      P::Iac, P::Do, P::OptBinary}));
    QVERIFY(!protocol.ComPortAgreed());
}

// What the server sends once the session has begun: the data, answers and modem state read.
void TestRfc2217Protocol::feed_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<TAnswers>("answers");
    QTest::addColumn<int>("modemState"); // -1: none told

    QTest::newRow("plain data") << QByteArray("12.5 kg\r\n") << QByteArray("12.5 kg\r\n")
                                << TAnswers{} << -1;
    QTest::newRow("doubled 0xff") << Bytes({'a', P::Iac, P::Iac, 'b'}) << Bytes({'a', 0xFF, 'b'})
                                  << TAnswers{} << -1;
    QTest::newRow("cr nul kept in binary")
        << Bytes({'\r', 0, 'x'}) << Bytes({'\r', 0, 'x'}) << TAnswers{} << -1;
    QTest::newRow("baud rate answer") << Sub({101, 0x00, 0x00, 0x25, 0x80}) << QByteArray()
                                      << TAnswers{{P::SetBaudRate, 9600}} << -1;
    QTest::newRow("answers between data")
        << QByteArray("ab") + Sub({102, 7}) + "c" + Sub({103, 3}) + Sub({104, 2})
        << QByteArray("abc")
        << TAnswers{{P::SetDataSize, 7}, {P::SetParity, 3}, {P::SetStopSize, 2}} << -1;
    QTest::newRow("purge answer") << Sub({112, 1}) << QByteArray() << TAnswers{{P::PurgeData, 1}}
                                  << -1;
    QTest::newRow("modem state") << Sub({107, 0xB0}) << QByteArray() << TAnswers{} << 0xB0;
    QTest::newRow("last modem state counts")
        << Sub({107, 0x10}) + Sub({107, 0x20}) << QByteArray() << TAnswers{} << 0x20;
    QTest::newRow("0xff doubled inside a subnegotiation")
        << Sub({101, 0, 0, P::Iac, P::Iac, 0}) << QByteArray() << TAnswers{{P::SetBaudRate, 0xFF00}}
        << -1;
    QTest::newRow("answer of a wrong length ignored")
        << Sub({101, 0x25, 0x80}) + "x" << QByteArray("x") << TAnswers{} << -1;
    QTest::newRow("another option's subnegotiation ignored")
        << Bytes({P::Iac, P::Sb, 24, 1, P::Iac, P::Se}) + "y" << QByteArray("y") << TAnswers{}
        << -1;
    QTest::newRow("client commands echoed are no answers")
        << Sub({1, 0, 0, 0x25, 0x80}) << QByteArray() << TAnswers{} << -1;
    QTest::newRow("empty subnegotiation")
        << Bytes({P::Iac, P::Sb, P::Iac, P::Se, 'z'}) << QByteArray("z") << TAnswers{} << -1;
    QTest::newRow("subnegotiation cut by a command")
        << Bytes({P::Iac, P::Sb, P::OptComPort, 107, P::Iac, P::Iac - 14, 'q'}) << QByteArray("q")
        << TAnswers{} << -1;
    QTest::newRow("nop and go ahead carry nothing")
        << Bytes({'1', P::Iac, 241, '2', P::Iac, 249, '3'}) << QByteArray("123") << TAnswers{}
        << -1;
}

void TestRfc2217Protocol::feed()
{
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, data);
    QFETCH(TAnswers, answers);
    QFETCH(int, modemState);

    P protocol;
    protocol.Start();
    const P::TInput input = protocol.Feed(stream);
    QCOMPARE(input.data, data);
    QCOMPARE(input.answers, answers);
    QCOMPARE(input.modemState ? int(*input.modemState) : -1, modemState);
    QCOMPARE(protocol.TakeReplies(), QByteArray());
}

// The server's negotiation after the console's start, and what the console replies.
void TestRfc2217Protocol::negotiation_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("replies");

    QTest::newRow("answers to the console's own asks are not answered")
        << Bytes({P::Iac, P::Do, P::OptBinary, P::Iac, P::Will, P::OptBinary, P::Iac, P::Do,
                  P::OptComPort})
        << QByteArray();
    QTest::newRow("suppress go ahead taken from the server, not done")
        << Bytes({P::Iac, P::Will, P::OptSuppressGoAhead, P::Iac, P::Do, P::OptSuppressGoAhead})
        << Bytes({P::Iac, P::Do, P::OptSuppressGoAhead, P::Iac, P::Wont, P::OptSuppressGoAhead});
    QTest::newRow("echo refused") << Bytes({P::Iac, P::Will, 1}) << Bytes({P::Iac, P::Dont, 1});
    QTest::newRow("unknown option asked of the console refused")
        << Bytes({P::Iac, P::Do, 24}) << Bytes({P::Iac, P::Wont, 24});
    QTest::newRow("dont for an option never on: nothing")
        << Bytes({P::Iac, P::Dont, 1}) << QByteArray();
    QTest::newRow("binary switched off by the server after agreeing")
        << Bytes({P::Iac, P::Will, P::OptBinary, P::Iac, P::Wont, P::OptBinary})
        << Bytes({P::Iac, P::Dont, P::OptBinary});
    QTest::newRow("repeated will answered once")
        << Bytes({P::Iac, P::Will, P::OptSuppressGoAhead, P::Iac, P::Will, P::OptSuppressGoAhead})
        << Bytes({P::Iac, P::Do, P::OptSuppressGoAhead});
}

void TestRfc2217Protocol::negotiation()
{
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, replies);

    P protocol;
    protocol.Start();
    const P::TInput input = protocol.Feed(stream);
    QCOMPARE(input.data, QByteArray());
    QCOMPARE(protocol.TakeReplies(), replies);
    QCOMPARE(protocol.TakeReplies(), QByteArray());
}

void TestRfc2217Protocol::comPortAgreedOrRefused()
{
    P agreeing;
    agreeing.Start();
    agreeing.Feed(Bytes({P::Iac, P::Do, P::OptComPort}));
    QVERIFY(agreeing.ComPortAgreed());
    QVERIFY(!agreeing.ComPortRefused());

    P refusing;
    refusing.Start();
    refusing.Feed(Bytes({P::Iac, P::Dont, P::OptComPort}));
    QVERIFY(!refusing.ComPortAgreed());
    QVERIFY(refusing.ComPortRefused());
    QCOMPARE(refusing.TakeReplies(), QByteArray());
}

// TCP cuts the stream anywhere: one byte at a time reads as the whole.
void TestRfc2217Protocol::pieceByPiece()
{
    const QByteArray stream = Bytes({'a', P::Iac, P::Iac, P::Iac, P::Do, P::OptComPort}) +
                              Sub({101, 0, 0, 0x12, 0xC0}) + Sub({107, 0x30}) + "b";
    P protocol;
    protocol.Start();
    QByteArray data;
    TAnswers answers;
    int modemState = -1;
    for (const char c : stream) {
        const P::TInput input = protocol.Feed(QByteArray(1, c));
        data += input.data;
        answers += input.answers;
        if (input.modemState)
            modemState = *input.modemState;
    }
    QCOMPARE(data, Bytes({'a', 0xFF, 'b'}));
    QCOMPARE(answers, (TAnswers{{P::SetBaudRate, 4800}}));
    QCOMPARE(modemState, 0x30);
    QVERIFY(protocol.ComPortAgreed());
}

void TestRfc2217Protocol::commands_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("baud rate in four bytes")
        << P::Command(P::SetBaudRate, 115200) << Sub({1, 0x00, 0x01, 0xC2, 0x00});
    QTest::newRow("baud rate with 0xff doubled")
        << P::Command(P::SetBaudRate, 0xFF) << Sub({1, 0, 0, 0, P::Iac, P::Iac});
    QTest::newRow("data size") << P::Command(P::SetDataSize, 7) << Sub({2, 7});
    QTest::newRow("dtr off") << P::Command(P::SetControl, P::DtrOff) << Sub({5, 9});
    QTest::newRow("purge received") << P::Command(P::PurgeData, P::PurgeReceived) << Sub({12, 1});
    QTest::newRow("data doubles 0xff") << P::Data(Bytes({1, 0xFF, 2, 0xFF, 0xFF}))
                                       << Bytes({1, 0xFF, 0xFF, 2, 0xFF, 0xFF, 0xFF, 0xFF});
}

void TestRfc2217Protocol::commands()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, expected);
    QCOMPARE(sent, expected);
}

// A server that opens a subnegotiation and never closes it costs at most its bound; what
// follows its end is read again.
void TestRfc2217Protocol::longSubnegotiationIsDroppedAndBounded()
{
    P protocol;
    protocol.Start();
    protocol.Feed(Bytes({P::Iac, P::Sb, P::OptComPort, 107}));
    for (int i = 0; i < 1000; ++i)
        QCOMPARE(protocol.Feed(QByteArray(1024, 'x')).data, QByteArray());
    const P::TInput input = protocol.Feed(Bytes({P::Iac, P::Se}) + "ok" + Sub({107, 0x80}));
    QCOMPARE(input.data, QByteArray("ok"));
    QCOMPARE(input.modemState ? int(*input.modemState) : -1, 0x80);
}

QTEST_GUILESS_MAIN(TestRfc2217Protocol)
#include "tst_Rfc2217Protocol.moc"
