#include "platform/NetPortName.h"

#include <QTest>

Q_DECLARE_METATYPE(TNetProtocol)

class TestNetPortName : public QObject {
    Q_OBJECT
private slots:
    void goodNames_data();
    void goodNames();
    void badNames_data();
    void badNames();
    void deviceNamesAreNotNetwork();
};

void TestNetPortName::goodNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<TNetProtocol>("protocol");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("endpoint");

    QTest::newRow("rfc2217 ipv4") << QByteArray("rfc2217://10.0.0.5:4001") << TNetProtocol::Rfc2217
                                  << QByteArray("10.0.0.5") << 4001 << QByteArray("10.0.0.5:4001");
    QTest::newRow("socket host name")
        << QByteArray("socket://scale-3.lab.example:7000") << TNetProtocol::Raw
        << QByteArray("scale-3.lab.example") << 7000 << QByteArray("scale-3.lab.example:7000");
    QTest::newRow("ipv6 in brackets") << QByteArray("rfc2217://[::1]:2217") << TNetProtocol::Rfc2217
                                      << QByteArray("::1") << 2217 << QByteArray("[::1]:2217");
    QTest::newRow("scheme in capitals")
        << QByteArray("SOCKET://localhost:1") << TNetProtocol::Raw << QByteArray("localhost") << 1
        << QByteArray("localhost:1");
    QTest::newRow("highest port") << QByteArray("socket://h:65535") << TNetProtocol::Raw
                                  << QByteArray("h") << 65535 << QByteArray("h:65535");
}

void TestNetPortName::goodNames()
{
    QFETCH(QByteArray, name);
    QFETCH(TNetProtocol, protocol);
    QFETCH(QByteArray, host);
    QFETCH(int, port);
    QFETCH(QByteArray, endpoint);

    QVERIFY(IsNetPortName(name));
    QByteArray reason;
    const std::optional<TNetPortName> parsed = ParseNetPortName(name, reason);
    QVERIFY2(parsed, reason.constData());
    QCOMPARE(parsed->protocol, protocol);
    QCOMPARE(parsed->host, host);
    QCOMPARE(int(parsed->port), port);
    QCOMPARE(parsed->Endpoint(), endpoint);
}

void TestNetPortName::badNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("no port") << QByteArray("rfc2217://10.0.0.5")
                             << QByteArray("the TCP port is missing");
    QTest::newRow("empty port") << QByteArray("rfc2217://10.0.0.5:")
                                << QByteArray("the TCP port is missing");
    QTest::newRow("port 0") << QByteArray("socket://host:0") << QByteArray("from 1 to 65535");
    QTest::newRow("port too high")
        << QByteArray("socket://host:65536") << QByteArray("from 1 to 65535");
    QTest::newRow("port with sign")
        << QByteArray("socket://host:+80") << QByteArray("from 1 to 65535");
    QTest::newRow("long port") << QByteArray("socket://host:0000080")
                               << QByteArray("from 1 to 65535");
    QTest::newRow("empty host") << QByteArray("socket://:4001")
                                << QByteArray("the host is missing");
    QTest::newRow("nothing after scheme")
        << QByteArray("rfc2217://") << QByteArray("the TCP port is missing");
    QTest::newRow("unclosed bracket")
        << QByteArray("rfc2217://[::1:4001") << QByteArray("no closing bracket");
    QTest::newRow("ipv4 in brackets")
        << QByteArray("rfc2217://[10.0.0.5]:4001") << QByteArray("no IPv6 address");
    QTest::newRow("bare ipv6") << QByteArray("rfc2217://::1:4001")
                               << QByteArray("IPv6 address goes in brackets");
    QTest::newRow("port missing after bracket")
        << QByteArray("rfc2217://[::1]") << QByteArray("the TCP port is missing");
    QTest::newRow("options") << QByteArray("rfc2217://host:4001?logging=debug")
                             << QByteArray("from 1 to 65535");
    QTest::newRow("path") << QByteArray("socket://host/x:4001") << QByteArray("is no host name");
}

void TestNetPortName::badNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, reason);

    QVERIFY(IsNetPortName(name));
    QByteArray told;
    QVERIFY(!ParseNetPortName(name, told));
    QVERIFY2(told.contains(reason), told.constData());
}

void TestNetPortName::deviceNamesAreNotNetwork()
{
    for (const QByteArray name : {"/dev/ttyUSB0", "ttyS0", "./socket://x:1", "rfc2217:/h:1"}) {
        QVERIFY2(!IsNetPortName(name), name.constData());
        QByteArray reason;
        QVERIFY(!ParseNetPortName(name, reason));
        QVERIFY(!reason.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestNetPortName)
#include "tst_NetPortName.moc"
