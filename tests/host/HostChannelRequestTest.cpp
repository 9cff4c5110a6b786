// The host's requests over TCP and UDP: each request form, failures in mode 0, the close request,
// and the UDP sender check.
#include "HostTestSupport.h"
#include "foundation/Gbk.h"
#include "host/WindowMessages.h"

#include <QTcpSocket>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace relvano::host;
using relvano::testing::ChannelFixture;
using relvano::testing::RecordingHandler;
using relvano::testing::settle;
using relvano::testing::waitFor;
using relvano::testing::writeMainSet;
using Deliveries = QList<RecordingHandler::Delivery>;

namespace {

enum class Transport { Tcp, Udp };

// A channel of one transport with a host socket that has joined it.
class HostSide {
public:
    // Set-up failures are gathered in m_ready because a fatal gtest assertion cannot be used in a
    // constructor. A test must check ready() before it sends anything.
    explicit HostSide(Transport transport)
        : fixture(u"SCK"_qs, transport == Transport::Tcp ? u"TCP"_qs : u"UDP"_qs)
        , m_transport(transport) {
        // The server closes its channel when asked to close, as its shut-down does.
        fixture.handler.onClose = [this] { fixture.channel->takeDown(); };
        if (transport == Transport::Tcp) {
            // LocalPort=0 lets the system choose a free port, which tcpPort() then names, so tests
            // do not depend on any fixed port being free. setUp() hands back a failure or nothing,
            // hence the negation.
            writeMainSet(fixture.app, {u"[TCP]"_qs, u"LocalPort=0"_qs});
            m_ready = !fixture.channel->setUp(QString());
            m_tcp.connectToHost(QHostAddress::LocalHost, fixture.channel->tcpPort());
            // Joining is judged from the channel's side: the connect call returns at once, and a
            // request should go out only when the channel has taken the connection. After a failed
            // set-up the wait is skipped.
            m_ready = m_ready && waitFor([&] { return fixture.channel->hasHostConnection(); });
        } else {
            // RemotePort must be given or set-up fails, but the host socket below is bound to
            // another port, one the system picks. Requests are expected to be served all the same,
            // so the sender check must go by address and not by port.
            writeMainSet(fixture.app, {u"[UDP]"_qs, u"RemoteHost=127.0.0.1"_qs, u"RemotePort=9"_qs, u"BindPort=0"_qs});
            m_ready = !fixture.channel->setUp(QString()) && m_udp.bind(QHostAddress::LocalHost, 0);
        }
    }

    bool ready() const { return m_ready; }

    void send(const QByteArray& bytes) {
        if (m_transport == Transport::Tcp) {
            m_tcp.write(bytes);
            // Without the flush the bytes would sit in the socket's buffer until the event loop
            // runs, and two sends in a row could leave as one piece.
            m_tcp.flush();
        } else {
            m_udp.writeDatagram(bytes, QHostAddress::LocalHost, fixture.channel->udpPort());
        }
    }

    QString module() const {
        return m_transport == Transport::Tcp ? u"frmMain.tcpServer_DataArrival"_qs
                                             : u"frmMain.udpServer_DataArrival"_qs;
    }

    // Adds up everything a request can lead to, so that one wait condition fits every case. The
    // sum can only grow while a test runs.
    int outcomes() const {
        return int(fixture.handler.deliveries.size() + fixture.handler.closes + fixture.app.console.messages.size());
    }

    // Declared before the sockets, so it is destroyed after them: the channel is still there when
    // the host's sockets close.
    ChannelFixture fixture;

private:
    Transport m_transport;
    QTcpSocket m_tcp;
    QUdpSocket m_udp;
    bool m_ready = false;
};

// The bytes of a single send and what must come of them. The number of boxes is also the number of
// error log lines expected.
struct RequestCase {
    QByteArray bytes;
    Deliveries deliveries;
    int closes;
    int boxes;
};

const char* name(Transport transport) {
    return transport == Transport::Tcp ? "TCP" : "UDP";
}

} // namespace

TEST(HostChannelRequestTest, EachRequestFormIsServedOrReported) {
    // Requests are sent as raw bytes, so the close word has to be turned into GBK here.
    const QByteArray close = relvano::foundation::toGbk(u"关闭"_qs);
    // A request needs three fields, and its first two must be numbers of 16 signed bits: 70000
    // gives a box, while blanks around -3 and 32767 do no harm. The close word with x and y as
    // numbers is an error, not a close. Without a line break two requests run together:
    // "5|12|O5.TXT6|13|O6.TXT" yields only 5 and 12. A broken line costs one box, and the lines
    // after it are still served.
    const RequestCase cases[] = {
        {"5|12|O5.TXT", {{5, 12}}, 0, 0},
        {"0|0|" + close, {}, 1, 0},
        {"x|y|" + close, {}, 0, 1},
        {"5|12", {}, 0, 1},
        {"70000|1|a", {}, 0, 1},
        {"\xFF\xFF|1|a", {}, 0, 1},
        {" -3 | 32767 |a|b", {{-3, 32767}}, 0, 0},
        {"5|12|O5.TXT6|13|O6.TXT", {{5, 12}}, 0, 0},
        {"5|1|a\r\n6|2|b\r\n", {{5, 1}, {6, 2}}, 0, 0},
        {"5|1|a\nbad\n7|1|c", {{5, 1}, {7, 1}}, 0, 1},
        // After the close request the channel is down: the rest of the text is not served.
        {"5|1|a\n0|0|" + close + "\n7|1|c", {{5, 1}}, 1, 0},
    };
    for (const Transport transport : {Transport::Tcp, Transport::Udp}) {
        for (const RequestCase& c : cases) {
            SCOPED_TRACE(testing::Message() << name(transport) << " " << c.bytes.toHex().constData());
            // Each case gets its own channel, because a close request takes the channel down and
            // logs and boxes would add up from case to case.
            HostSide host(transport);
            ASSERT_TRUE(host.ready());
            host.send(c.bytes);
            // For "5|1|a\nbad\n7|1|c" this is 2 deliveries, 0 closes and 1 box, so 3.
            const int expected = int(c.deliveries.size()) + c.closes + c.boxes;
            // The wait ends as soon as enough has happened; settle() then gives a surplus delivery
            // or box time to appear, which the exact comparisons below would catch.
            ASSERT_TRUE(waitFor([&] { return host.outcomes() >= expected; }));
            settle();
            const ChannelFixture& fixture = host.fixture;
            EXPECT_EQ(fixture.handler.deliveries, c.deliveries);
            EXPECT_EQ(fixture.handler.closes, c.closes);
            ASSERT_EQ(fixture.app.console.messages.size(), c.boxes);
            for (const auto& box : fixture.app.console.messages) {
                EXPECT_EQ(box.title, u"Prompt "_qs);
                EXPECT_TRUE(box.text.startsWith(u"Error Module:" + host.module() + u"\n\r"));
            }
            EXPECT_EQ(fixture.errorLinesOf(host.module()).size(), c.boxes);
        }
    }
}

// Each read is taken as complete text, with nothing kept for the next one. "5|1" and "2|a" have
// two fields each and both fail, although joined they would be the valid request "5|12|a". Waiting
// for the first box makes sure the halves are read separately.
TEST(HostChannelRequestTest, TcpRequestSplitOverTwoReadsIsTwoBrokenRequests) {
    HostSide host(Transport::Tcp);
    ASSERT_TRUE(host.ready());
    host.send("5|1");
    ASSERT_TRUE(waitFor([&] { return host.fixture.app.console.messages.size() == 1; }));
    host.send("2|a");
    ASSERT_TRUE(waitFor([&] { return host.fixture.app.console.messages.size() == 2; }));
    EXPECT_TRUE(host.fixture.handler.deliveries.isEmpty());
}

TEST(HostChannelRequestTest, UdpDatagramsFromOtherSendersAreIgnoredWithoutAReport) {
    HostSide host(Transport::Udp);
    ASSERT_TRUE(host.ready());
    QUdpSocket stranger;
    // Not every platform lets a program bind this second loopback address without further set-up,
    // so the test is skipped there and does not fail.
    if (!stranger.bind(QHostAddress(u"127.0.0.2"_qs), 0))
        GTEST_SKIP() << "127.0.0.2 is not available here";
    const quint16 serverPort = host.fixture.channel->udpPort();
    // One well-formed request and one broken one, since a stranger must get neither service nor an
    // error report. The results are the byte counts of the texts, 11 and 3.
    ASSERT_EQ(stranger.writeDatagram("5|12|O5.TXT", QHostAddress::LocalHost, serverPort), 11);
    ASSERT_EQ(stranger.writeDatagram("bad", QHostAddress::LocalHost, serverPort), 3);
    // From the host itself, after the stranger's: once this is served, those were read and dropped.
    host.send("6|13|O6.TXT");
    ASSERT_TRUE(waitFor([&] { return !host.fixture.handler.deliveries.isEmpty(); }));
    settle();
    EXPECT_EQ(host.fixture.handler.deliveries, (Deliveries{{6, 13}}));
    EXPECT_TRUE(host.fixture.app.console.messages.isEmpty());
    EXPECT_TRUE(host.fixture.app.errorLog().isEmpty());
}

TEST(HostChannelRequestTest, UdpRemoteHostByNameAcceptsItsAddresses) {
    ChannelFixture fixture(u"SCK"_qs, u"UDP"_qs);
    // The datagram below comes from a loopback address while the setting holds a name, so the
    // channel has to compare the sender with the addresses the name stands for.
    writeMainSet(fixture.app, {u"[UDP]"_qs, u"RemoteHost=localhost"_qs, u"RemotePort=9"_qs, u"BindPort=0"_qs});
    ASSERT_FALSE(fixture.channel->setUp(QString()));
    QUdpSocket host;
    ASSERT_TRUE(host.bind(QHostAddress::LocalHost, 0));
    host.writeDatagram("8|1|a", QHostAddress::LocalHost, fixture.channel->udpPort());
    EXPECT_TRUE(waitFor([&] { return fixture.handler.deliveries == Deliveries{{8, 1}}; }));
}

TEST(HostChannelRequestTest, TcpHostClosingRightAfterItsRequestIsStillServed) {
    QTcpSocket client;
    ChannelFixture fixture(u"SCK"_qs, u"TCP"_qs);
    writeMainSet(fixture.app, {u"[TCP]"_qs, u"LocalPort=0"_qs});
    ASSERT_FALSE(fixture.channel->setUp(QString()));
    client.connectToHost(QHostAddress::LocalHost, fixture.channel->tcpPort());
    // This waits without running the event loop, so the channel may not have noticed the
    // connection yet. It can then find the request and the end of the connection at the same time,
    // and must still read the request first.
    ASSERT_TRUE(client.waitForConnected(10000));
    client.write("9|2|O9.TXT");
    client.disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return !fixture.handler.deliveries.isEmpty(); }));
    EXPECT_EQ(fixture.handler.deliveries, (Deliveries{{9, 2}}));
    // With the host gone the channel has to be listening, so that a host can connect once more.
    EXPECT_TRUE(waitFor([&] { return fixture.channel->isListening(); }));
}

// The server may shut down a moment after the close request (queued): nothing the host sends in
// between is served.
TEST(HostChannelRequestTest, NothingIsServedAfterTheCloseRequest) {
    HostSide host(Transport::Tcp);
    ASSERT_TRUE(host.ready());
    // Without the take-down callback the channel stays up after the close request. What is sent
    // next reaches a live socket, and the channel itself has to ignore it.
    host.fixture.handler.onClose = nullptr;
    host.send("0|0|" + relvano::foundation::toGbk(u"关闭"_qs));
    ASSERT_TRUE(waitFor([&] { return host.fixture.handler.closes == 1; }));
    host.send("5|1|a");
    settle();
    // A broken request after the close must not even produce an error box.
    host.send("x|1|a");
    settle();
    EXPECT_TRUE(host.fixture.handler.deliveries.isEmpty());
    EXPECT_TRUE(host.fixture.app.console.messages.isEmpty());
    EXPECT_EQ(host.fixture.handler.closes, 1);

    // The same rule in messages mode. No window is bound for host handle 4660 here, so the
    // introduction fails with a warning box; that is why the boxes are not checked in this half.
    ChannelFixture messages(u"MSG"_qs);
    messages.channel->setOwnHandle(901);
    ASSERT_FALSE(messages.channel->setUp(u"4660"_qs));
    ASSERT_TRUE(postWindowMessage(messages.app.dir.path(), 901, {CloseMessage, 0, 0}));
    ASSERT_TRUE(postWindowMessage(messages.app.dir.path(), 901, {HostMessage, 0, 7}));
    // A second close request must not reach the handler either, so closes stays at 1.
    ASSERT_TRUE(postWindowMessage(messages.app.dir.path(), 901, {CloseMessage, 0, 0}));
    ASSERT_TRUE(waitFor([&] { return messages.handler.closes == 1; }));
    settle();
    EXPECT_TRUE(messages.handler.deliveries.isEmpty());
    EXPECT_EQ(messages.handler.closes, 1);
}
