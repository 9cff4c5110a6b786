// SendNotify in each mode, received by real sockets, and its failures; one TCP host at a time.
#include "HostTestSupport.h"
#include "host/WindowMessages.h"

#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace relvano::host;
using relvano::testing::ChannelFixture;
using relvano::testing::Received;
using relvano::testing::settle;
using relvano::testing::waitFor;
using relvano::testing::writeMainSet;

namespace {

ChannelFixture* tcpChannel(ChannelFixture& fixture) {
    writeMainSet(fixture.app, {u"[TCP]"_qs, u"LocalPort=0"_qs});
    if (fixture.channel->setUp(QString()))
        return nullptr;
    return &fixture;
}

// Connects a client and waits until the channel has taken it as its host connection.
bool connectHost(ChannelFixture& fixture, QTcpSocket& client) {
    client.connectToHost(QHostAddress::LocalHost, fixture.channel->tcpPort());
    return waitFor(
        [&] { return client.state() == QAbstractSocket::ConnectedState && fixture.channel->hasHostConnection(); });
}

QByteArray readFor(QTcpSocket& client, qsizetype size) {
    QByteArray bytes;
    waitFor([&] {
        bytes += client.readAll();
        return bytes.size() >= size;
    });
    return bytes;
}

} // namespace

TEST(HostChannelNotifyTest, MessagesModePostsThePdaNumberOnly) {
    ChannelFixture fixture(u"MSG"_qs);
    WindowMessages host(fixture.app.dir.path());
    Received received;
    received.connectTo(host);
    ASSERT_FALSE(host.bind(4660));
    fixture.channel->setOwnHandle(779);
    ASSERT_FALSE(fixture.channel->setUp(u"4660"_qs));
    ASSERT_TRUE(waitFor([&] { return received.messages.size() == 1; }));

    EXPECT_TRUE(fixture.channel->SendNotify(12, 3, u"O12.TXT"_qs));
    ASSERT_TRUE(waitFor([&] { return received.messages.size() == 2; }));
    settle();
    ASSERT_EQ(received.messages.size(), 2);
    EXPECT_EQ(received.messages[1], (WindowMessage{1280, 0, 12}));
    EXPECT_TRUE(fixture.app.errorLog().isEmpty());
}

TEST(HostChannelNotifyTest, FailedPostSetsTheStatusAndWritesAnEventButSucceeds) {
    ChannelFixture fixture(u"MSG"_qs);
    fixture.channel->setOwnHandle(780);
    ASSERT_FALSE(fixture.channel->setUp(u"4660"_qs)); // no host window: the introduction fails too
    fixture.app.console.messages.clear();

    EXPECT_TRUE(fixture.channel->SendNotify(12, 3, u"O12.TXT"_qs));
    EXPECT_EQ(fixture.app.console.status[1], u"发送句柄消息失败！"_qs);
    const QStringList events = fixture.eventLinesOf(u"frmMain.SendNotify"_qs);
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].endsWith(u"Event Description:发送句柄消息失败！PDA:12"_qs));
    EXPECT_TRUE(fixture.app.errorLog().isEmpty());
    EXPECT_TRUE(fixture.app.console.messages.isEmpty());
}

TEST(HostChannelNotifyTest, TcpWithoutHostFailsWithOneErrorLineAndNoBox) {
    ChannelFixture fixture(u"SCK"_qs, u"TCP"_qs);
    ASSERT_TRUE(tcpChannel(fixture));
    EXPECT_FALSE(fixture.channel->SendNotify(5, 17, u"O5.TXT"_qs));
    EXPECT_EQ(fixture.errorLinesOf(u"frmMain.SendNotify"_qs).size(), 1);
    EXPECT_EQ(fixture.app.errorLog().size(), 2); // the banner and the line
    EXPECT_TRUE(fixture.app.console.messages.isEmpty());
}

TEST(HostChannelNotifyTest, TcpHostReceivesTheTextInGbk) {
    ChannelFixture fixture(u"SCK"_qs, u"TCP"_qs);
    ASSERT_TRUE(tcpChannel(fixture));
    QTcpSocket client;
    ASSERT_TRUE(connectHost(fixture, client));

    EXPECT_TRUE(fixture.channel->SendNotify(5, 17, u"O5.TXT"_qs));
    EXPECT_EQ(readFor(client, 11), QByteArray("5|17|O5.TXT"));
    EXPECT_TRUE(fixture.channel->SendNotify(7, -1, u"点菜|1.TXT"_qs));
    EXPECT_EQ(readFor(client, 15), QByteArray("7|-1|\xB5\xE3\xB2\xCB|1.TXT"));
    EXPECT_TRUE(fixture.app.errorLog().isEmpty());
}

TEST(HostChannelNotifyTest, TcpServesOneHostAtATimeAndListensAgainAfterItLeaves) {
    ChannelFixture fixture(u"SCK"_qs, u"TCP"_qs);
    ASSERT_TRUE(tcpChannel(fixture));
    const quint16 port = fixture.channel->tcpPort();

    QTcpSocket first;
    ASSERT_TRUE(connectHost(fixture, first));
    EXPECT_FALSE(fixture.channel->isListening());

    // A second host is refused while the first is connected, and the first keeps the channel.
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitFor([&] { return second.error() == QAbstractSocket::ConnectionRefusedError; }));
    EXPECT_TRUE(fixture.channel->SendNotify(1, 1, u"O1.TXT"_qs));
    EXPECT_EQ(readFor(first, 10), QByteArray("1|1|O1.TXT"));

    // After the first host has gone, notifications fail until a host connects again; the next
    // host hears the one that failed first.
    first.disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return fixture.channel->isListening(); }));
    EXPECT_FALSE(fixture.channel->SendNotify(2, 2, u"O2.TXT"_qs));
    EXPECT_EQ(fixture.channel->tcpPort(), port);

    QTcpSocket third;
    ASSERT_TRUE(connectHost(fixture, third));
    EXPECT_EQ(readFor(third, 10), QByteArray("2|2|O2.TXT"));
    EXPECT_TRUE(fixture.channel->SendNotify(3, 3, u"O3.TXT"_qs));
    EXPECT_EQ(readFor(third, 10), QByteArray("3|3|O3.TXT"));

    // A host that drops the connection hard is followed by listening again as well.
    third.abort();
    ASSERT_TRUE(waitFor([&] { return fixture.channel->isListening(); }));
    QTcpSocket fourth;
    ASSERT_TRUE(connectHost(fixture, fourth));
    fixture.channel->SendNotify(4, 4, u"O4.TXT"_qs);
    EXPECT_EQ(readFor(fourth, 10), QByteArray("4|4|O4.TXT"));
}

TEST(HostChannelNotifyTest, UdpSendsOneDatagramToRemoteHostAndPort) {
    QUdpSocket host;
    ASSERT_TRUE(host.bind(QHostAddress::LocalHost, 0));
    ChannelFixture fixture(u"SCK"_qs, u"UDP"_qs);
    writeMainSet(fixture.app, {u"[UDP]"_qs, u"RemoteHost=127.0.0.1"_qs,
                               u"RemotePort="_qs + QString::number(host.localPort()), u"BindPort=0"_qs});
    ASSERT_FALSE(fixture.channel->setUp(QString()));

    EXPECT_TRUE(fixture.channel->SendNotify(12, 3, u"O12.TXT"_qs));
    ASSERT_TRUE(waitFor([&] { return host.hasPendingDatagrams(); }));
    const QNetworkDatagram datagram = host.receiveDatagram();
    EXPECT_EQ(datagram.data(), QByteArray("12|3|O12.TXT"));
    // It comes from the server's BindPort, where the host's requests go.
    EXPECT_EQ(datagram.senderPort(), fixture.channel->udpPort());
    settle();
    EXPECT_FALSE(host.hasPendingDatagrams());
}

TEST(HostChannelNotifyTest, UdpWithoutRemoteAddressFailsInTheErrorLog) {
    ChannelFixture fixture(u"SCK"_qs, u"UDP"_qs);
    writeMainSet(fixture.app, {u"[UDP]"_qs, u"RemoteHost="_qs, u"RemotePort=9"_qs, u"BindPort=0"_qs});
    ASSERT_FALSE(fixture.channel->setUp(QString()));
    EXPECT_FALSE(fixture.channel->SendNotify(12, 3, u"O12.TXT"_qs));
    EXPECT_EQ(fixture.errorLinesOf(u"frmMain.SendNotify"_qs).size(), 1);
    EXPECT_TRUE(fixture.app.console.messages.isEmpty());

    // Taken down: sending fails the same way.
    fixture.channel->takeDown();
    EXPECT_FALSE(fixture.channel->SendNotify(12, 3, u"O12.TXT"_qs));
    EXPECT_EQ(fixture.errorLinesOf(u"frmMain.SendNotify"_qs).size(), 2);
}
