// Setting the host channel up and taking it down in each mode, and the failures that stop start-up.
#include "HostTestSupport.h"
#include "host/WindowMessages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace relvano::host;
using relvano::testing::ChannelFixture;
using relvano::testing::Received;
using relvano::testing::waitFor;
using relvano::testing::writeMainSet;

namespace {

// One configuration that must not start. The number is either one of the channel's own failure
// codes or a Qt socket error, depending on whether reading the values or opening the socket fails.
struct FailureCase {
    const char* name;
    QString notifyMode;
    QString protocol;
    QStringList mainSet;
    QString commandLine;
    qint32 number;
};

} // namespace

TEST(HostChannelSetUpTest, BadCommandLinesAndPortsStopStartUp) {
    // Text that is not a number is a type mismatch, and so is a missing or empty value. A number
    // too big for its type is an overflow: 4294967296 is 2^32, and BindPort is held in 16 signed
    // bits, so 32768 is the first value to fail. A number that fits its type but is no port, such
    // as TCP 70000 or UDP -5, is an invalid property value. The LocalHost case uses an address
    // reserved for documentation, which no machine should own.
    const FailureCase cases[] = {
        {"MSG empty command line", u"MSG"_qs, {}, {}, u""_qs, FailureTypeMismatch},
        {"MSG command line not a number", u"MSG"_qs, {}, {}, u"abc"_qs, FailureTypeMismatch},
        {"MSG command line two numbers", u"MSG"_qs, {}, {}, u"12 34"_qs, FailureTypeMismatch},
        {"MSG handle beyond 32 bits", u"MSG"_qs, {}, {}, u"4294967296"_qs, FailureOverflow},
        {"TCP LocalPort missing", u"SCK"_qs, u"TCP"_qs, {u"[TCP]"_qs}, {}, FailureTypeMismatch},
        {"TCP LocalPort empty", u"SCK"_qs, u"TCP"_qs, {u"[TCP]"_qs, u"LocalPort="_qs}, {}, FailureTypeMismatch},
        {"TCP LocalPort text", u"SCK"_qs, u"TCP"_qs, {u"[TCP]"_qs, u"LocalPort=http"_qs}, {}, FailureTypeMismatch},
        {"TCP LocalPort too large",
         u"SCK"_qs,
         u"TCP"_qs,
         {u"[TCP]"_qs, u"LocalPort=70000"_qs},
         {},
         FailureInvalidPropertyValue},
        {"TCP LocalHost not on this machine",
         u"SCK"_qs,
         u"TCP"_qs,
         {u"[TCP]"_qs, u"LocalPort=0"_qs, u"LocalHost=192.0.2.1"_qs},
         {},
         QAbstractSocket::SocketAddressNotAvailableError},
        {"UDP RemotePort missing",
         u"SCK"_qs,
         u"UDP"_qs,
         {u"[UDP]"_qs, u"RemoteHost=127.0.0.1"_qs, u"BindPort=0"_qs},
         {},
         FailureTypeMismatch},
        {"UDP RemotePort text",
         u"SCK"_qs,
         u"UDP"_qs,
         {u"[UDP]"_qs, u"RemotePort=x"_qs, u"BindPort=0"_qs},
         {},
         FailureTypeMismatch},
        {"UDP BindPort missing", u"SCK"_qs, u"UDP"_qs, {u"[UDP]"_qs, u"RemotePort=9"_qs}, {}, FailureTypeMismatch},
        {"UDP BindPort 32768",
         u"SCK"_qs,
         u"UDP"_qs,
         {u"[UDP]"_qs, u"RemotePort=9"_qs, u"BindPort=32768"_qs},
         {},
         FailureOverflow},
        {"UDP BindPort 40000",
         u"SCK"_qs,
         u"UDP"_qs,
         {u"[UDP]"_qs, u"RemotePort=9"_qs, u"BindPort=40000"_qs},
         {},
         FailureOverflow},
        {"UDP BindPort negative",
         u"SCK"_qs,
         u"UDP"_qs,
         {u"[UDP]"_qs, u"RemotePort=9"_qs, u"BindPort=-5"_qs},
         {},
         FailureInvalidPropertyValue},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelFixture fixture(c.notifyMode, c.protocol);
        writeMainSet(fixture.app, c.mainSet);
        const auto failure = fixture.channel->setUp(c.commandLine);
        // Must be fatal, as the failure is dereferenced right below.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->number, c.number);
        EXPECT_FALSE(failure->description.isEmpty());
        // The caller reports the failure; the channel neither reports nor opens anything.
        EXPECT_TRUE(fixture.app.console.messages.isEmpty());
        EXPECT_TRUE(fixture.app.errorLog().isEmpty());
        // A port of 0 means that no socket is open.
        EXPECT_EQ(fixture.channel->tcpPort(), 0);
        EXPECT_EQ(fixture.channel->udpPort(), 0);
        // Window sockets live under the run folder, so its absence shows that no window was bound.
        EXPECT_FALSE(QFileInfo::exists(fixture.app.path(u"run"_qs)));
    }
}

TEST(HostChannelSetUpTest, PortsInUseStopStartUp) {
    QTcpServer tcpHolder;
    // The holder takes a free port first, and the channel is then told to use that same number.
    ASSERT_TRUE(tcpHolder.listen(QHostAddress::LocalHost, 0));
    ChannelFixture tcp(u"SCK"_qs, u"TCP"_qs);
    writeMainSet(tcp.app, {u"[TCP]"_qs, u"LocalPort="_qs + QString::number(tcpHolder.serverPort())});
    const auto tcpFailure = tcp.channel->setUp(QString());
    ASSERT_TRUE(tcpFailure);
    // A failure to open the socket carries Qt's error value unchanged as its number.
    EXPECT_EQ(tcpFailure->number, QAbstractSocket::AddressInUseError);

    QUdpSocket udpHolder;
    // A port picked by the system could lie above 32767. BindPort would then fail as an overflow
    // before any bind was tried, and the test would not meet the port conflict it is about.
    const quint16 port = relvano::testing::bindLowPort(udpHolder);
    ASSERT_NE(port, 0);
    ChannelFixture udp(u"SCK"_qs, u"UDP"_qs);
    writeMainSet(udp.app, {u"[UDP]"_qs, u"RemoteHost=127.0.0.1"_qs, u"RemotePort=9"_qs,
                           u"BindPort="_qs + QString::number(port)});
    const auto udpFailure = udp.channel->setUp(QString());
    ASSERT_TRUE(udpFailure);
    EXPECT_EQ(udpFailure->number, QAbstractSocket::AddressInUseError);
}

TEST(HostChannelSetUpTest, MessagesModeBindsTheWindowAndIntroducesItToTheHost) {
    ChannelFixture fixture(u"MSG"_qs);
    WindowMessages host(fixture.app.dir.path());
    Received received;
    // The host must be connected and bound before setUp(), which posts the introduction; with no
    // window to receive it, setUp() would only warn.
    received.connectTo(host);
    ASSERT_FALSE(host.bind(4660));

    fixture.channel->setOwnHandle(777);
    // Blanks around the handle on the command line are allowed.
    ASSERT_FALSE(fixture.channel->setUp(u" 4660 "_qs));
    EXPECT_EQ(fixture.channel->hostHandle(), 4660);
    ASSERT_TRUE(waitFor([&] { return !received.messages.isEmpty(); }));
    // The introduction is message 1280 with wParam 1, and lParam carries the server's own handle,
    // which the host needs for posting back.
    EXPECT_EQ(received.messages[0], (WindowMessage{1280, 1, 777}));
    EXPECT_TRUE(fixture.app.console.messages.isEmpty());
    EXPECT_TRUE(fixture.app.eventLog().isEmpty());

    // The server's window is there for the host, until the channel is taken down.
    const QString serverSocket = windowSocketPath(fixture.app.dir.path(), 777);
    EXPECT_TRUE(QFileInfo::exists(serverSocket));
    EXPECT_TRUE(host.post(777, {1280, 0, 9}));
    ASSERT_TRUE(waitFor([&] { return fixture.handler.deliveries.size() == 1; }));
    // In this mode a request has room for one number only: lParam 9 becomes the PDA number and the
    // serial number is 0.
    EXPECT_EQ(fixture.handler.deliveries[0], (relvano::testing::RecordingHandler::Delivery{9, 0}));
    fixture.channel->takeDown();
    // Taking the channel down removes the socket file as well, so a later post fails at once and
    // is not left waiting.
    EXPECT_FALSE(QFileInfo::exists(serverSocket));
    EXPECT_FALSE(host.post(777, {1280, 0, 9}));
}

TEST(HostChannelSetUpTest, OwnHandleIsTheProcessIdUnlessSet) {
    ChannelFixture fixture(u"MSG"_qs);
    // Tests that need a handle known beforehand call setOwnHandle() before setUp().
    EXPECT_EQ(fixture.channel->ownHandle(), qint32(QCoreApplication::applicationPid()));
}

TEST(HostChannelSetUpTest, FailedIntroductionWarnsAndStartUpGoesOn) {
    ChannelFixture fixture(u"MSG"_qs);
    fixture.channel->setOwnHandle(778);
    // The new folder has no window for handle 4660, so the introduction cannot be delivered, yet
    // setUp() must not return a failure.
    ASSERT_FALSE(fixture.channel->setUp(u"4660"_qs));

    const QStringList events = fixture.eventLinesOf(u"frmMain.Form_Load"_qs);
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].endsWith(u"Event Description:发送句柄错误！"_qs));
    ASSERT_EQ(fixture.app.console.messages.size(), 1);
    const auto& box = fixture.app.console.messages[0];
    EXPECT_EQ(box.title, u"Relvano"_qs);
    EXPECT_EQ(box.text, u"发送句柄错误！"_qs);
    EXPECT_EQ(box.buttons, relvano::foundation::MessageButtons::Ok);
    // The failed introduction is a warning: it goes to the event log and a message box but not to
    // the error log.
    EXPECT_TRUE(fixture.app.errorLog().isEmpty());

    // Still hooked: the host can post once it learns the handle.
    EXPECT_TRUE(postWindowMessage(fixture.app.dir.path(), 778, {16, 0, 0}));
    EXPECT_TRUE(waitFor([&] { return fixture.handler.closes == 1; }));
}

TEST(HostChannelSetUpTest, TcpListensOnLocalHostOrLoopbackAndStopsAtTakeDown) {
    // No LocalHost line, an empty one and an explicit loopback address must all leave the channel
    // reachable on loopback.
    const QStringList hosts[] = {{}, {u"LocalHost="_qs}, {u"LocalHost=127.0.0.1"_qs}};
    for (const QStringList& host : hosts) {
        ChannelFixture fixture(u"SCK"_qs, u"TCP"_qs);
        // The blanks around the 0 are part of the test: the port must be read in spite of them.
        writeMainSet(fixture.app, QStringList{u"[TCP]"_qs, u"LocalPort= 0 "_qs} + host);
        ASSERT_FALSE(fixture.channel->setUp(QString()));
        // Kept in a variable because tcpPort() returns 0 after the take-down, and the late
        // connection needs the old number.
        const quint16 port = fixture.channel->tcpPort();
        ASSERT_NE(port, 0);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        // The connection must have been accepted before the take-down, or there would be no live
        // one for it to end.
        ASSERT_TRUE(waitFor([&] { return fixture.channel->hasHostConnection(); }));

        fixture.channel->takeDown();
        EXPECT_EQ(fixture.channel->tcpPort(), 0);
        // Both halves matter: the connected host is dropped, and the refusal of a new connection
        // shows that the listener is gone too.
        ASSERT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(waitFor([&] { return late.error() == QAbstractSocket::ConnectionRefusedError; }));
    }
}

TEST(HostChannelSetUpTest, UdpBindsAllAddressesAndUnbindsAtTakeDown) {
    ChannelFixture fixture(u"SCK"_qs, u"UDP"_qs);
    writeMainSet(fixture.app, {u"[UDP]"_qs, u"RemoteHost=127.0.0.1"_qs, u"RemotePort=9"_qs, u"BindPort=0"_qs});
    ASSERT_FALSE(fixture.channel->setUp(QString()));
    const quint16 port = fixture.channel->udpPort();
    ASSERT_NE(port, 0);
    QUdpSocket other;
    // DontShareAddress asks for the port exclusively, so this bind fails while the channel holds
    // it.
    EXPECT_FALSE(other.bind(QHostAddress::Any, port, QAbstractSocket::DontShareAddress));
    fixture.channel->takeDown();
    EXPECT_EQ(fixture.channel->udpPort(), 0);
    // The same bind now succeeds, which proves that the port was really released and that
    // udpPort() does not merely report 0.
    EXPECT_TRUE(other.bind(QHostAddress::Any, port, QAbstractSocket::DontShareAddress));
}

TEST(HostChannelSetUpTest, ModesWrittenOtherwiseOpenNothing) {
    // Modes are compared exactly, including case: "tcp" is not "TCP" and "msg" is not "MSG". A
    // protocol without a valid notify mode counts for nothing.
    const std::pair<QString, QString> modes[] = {
        {u"SCK"_qs, u"tcp"_qs}, {u"SCK"_qs, u""_qs}, {u"msg"_qs, u"TCP"_qs}, {u""_qs, u"UDP"_qs}};
    for (const auto& [notifyMode, protocol] : modes) {
        SCOPED_TRACE(QString(notifyMode + u"/" + protocol).toStdString());
        ChannelFixture fixture(notifyMode, protocol);
        // Both ports and the command line hold text that would fail as a type mismatch in a valid
        // mode. That setUp() returns no failure shows that none of it is used.
        writeMainSet(fixture.app, {u"[TCP]"_qs, u"LocalPort=x"_qs, u"[UDP]"_qs, u"BindPort=x"_qs});
        EXPECT_FALSE(fixture.channel->setUp(u"x"_qs));
        EXPECT_EQ(fixture.channel->tcpPort(), 0);
        EXPECT_EQ(fixture.channel->udpPort(), 0);
        EXPECT_FALSE(QFileInfo::exists(fixture.app.path(u"run"_qs)));
        // Nothing to send on: the notification is silently not sent.
        EXPECT_TRUE(fixture.channel->SendNotify(12, 3, u"O12.TXT"_qs));
        EXPECT_TRUE(fixture.app.errorLog().isEmpty());
        EXPECT_TRUE(fixture.app.eventLog().isEmpty());
        EXPECT_TRUE(fixture.app.console.messages.isEmpty());
        // Taking down a channel that never opened anything has to work too.
        fixture.channel->takeDown();
    }
}
