// What a peer on the host sockets can do: the TCP listener's address when MainSet.ini names none,
// and garbage on the TCP connection and the UDP port, which is reported while the channel goes on
// serving the host and writes nothing into the logs that could pass for a line of their own.
#include "host/HostTestSupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace relvano;
using namespace relvano::testing;

namespace {

struct Listener {
    QString address; // as /proc/net/tcp writes it: hexadecimal, in the kernel's byte order
    bool ipv6 = false;
};

// The listening sockets of this machine on a port, read from /proc/net/tcp and tcp6.
QList<Listener> listenersOn(quint16 port) {
    QList<Listener> found;
    for (const bool ipv6 : {false, true}) {
        QFile table(ipv6 ? QStringLiteral("/proc/net/tcp6") : QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = table.readAll().split('\n');
        for (const QByteArray& line : lines.mid(1)) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 4 || fields[3] != "0A") // 0A: LISTEN
                continue;
            const QList<QByteArray> local = fields[1].split(':');
            if (local.size() == 2 && local[1].toUShort(nullptr, 16) == port)
                found.append({QString::fromLatin1(local[0]), ipv6});
        }
    }
    return found;
}

} // namespace

TEST(HostSocketSecurityTest, TcpListenerTakesOnlyLoopbackUnlessLocalHostSaysOtherwise) {
    if (listenersOn(0).isEmpty() && !QFile::exists(QStringLiteral("/proc/net/tcp")))
        GTEST_SKIP() << "/proc/net/tcp is not available here";
    struct Case {
        const char* what;
        QStringList lines;
        QString address;
    };
    const Case cases[] = {
        {"no LocalHost", {}, u"0100007F"_qs},
        {"empty LocalHost", {u"LocalHost="_qs}, u"0100007F"_qs},
        {"blank LocalHost", {u"LocalHost=   "_qs}, u"0100007F"_qs},
        // The operator may open it up on purpose.
        {"LocalHost=0.0.0.0", {u"LocalHost=0.0.0.0"_qs}, u"00000000"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelFixture fixture(u"SCK"_qs, u"TCP"_qs);
        writeMainSet(fixture.app, QStringList{u"[TCP]"_qs, u"LocalPort=0"_qs} + c.lines);
        ASSERT_FALSE(fixture.channel->setUp(QString()));
        const QList<Listener> listeners = listenersOn(fixture.channel->tcpPort());
        ASSERT_EQ(listeners.size(), 1);
        EXPECT_FALSE(listeners.first().ipv6);
        EXPECT_EQ(listeners.first().address, c.address);
        fixture.channel->takeDown();
    }
}

namespace {

enum class Transport { Tcp, Udp };

QByteArray randomGarbage(qsizetype size, quint32 seed) {
    // Bytes without ASCII digits or line breaks, so no part of it can ever be a request.
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes) {
        do
            byte = char(random.bounded(256));
        while ((byte >= '0' && byte <= '9') || byte == '\n' || byte == '\r');
    }
    return bytes;
}

bool hasControlCharacter(const QString& line) {
    for (const QChar character : line) {
        if (character.category() == QChar::Other_Control && character != u'\t')
            return true;
    }
    return false;
}

} // namespace

TEST(HostSocketSecurityTest, GarbageOnEitherSocketIsReportedAndTheHostIsStillServed) {
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"random bytes", randomGarbage(4000, 7)},
        {"NUL bytes", QByteArray(64, '\0')},
        {"bytes that are no GBK", QByteArray("\x81\xFF|\x80|\xFE\x30")},
        {"a sea of separators", QByteArray(60000, '|')},
        {"a number of 50,000 digits", "5|" + QByteArray(50000, '9') + "|a"},
        {"terminal control sequences", "\x1B[2J\x1B]0;x\x07|\x1B[31m|\x08\x08\x7F"},
        {"a forged log line", "x|y|\r\n2024-03-15 09:05:07: Error Module:forged"},
    };
    for (const Transport transport : {Transport::Tcp, Transport::Udp}) {
        const bool tcp = transport == Transport::Tcp;
        SCOPED_TRACE(tcp ? "TCP" : "UDP");
        ChannelFixture fixture(u"SCK"_qs, tcp ? u"TCP"_qs : u"UDP"_qs);
        QTcpSocket tcpHost;
        QUdpSocket udpHost;
        if (tcp) {
            writeMainSet(fixture.app, {u"[TCP]"_qs, u"LocalPort=0"_qs});
            ASSERT_FALSE(fixture.channel->setUp(QString()));
            tcpHost.connectToHost(QHostAddress::LocalHost, fixture.channel->tcpPort());
            ASSERT_TRUE(waitFor([&] { return fixture.channel->hasHostConnection(); }));
        } else {
            writeMainSet(fixture.app, {u"[UDP]"_qs, u"RemoteHost=127.0.0.1"_qs, u"RemotePort=9"_qs, u"BindPort=0"_qs});
            ASSERT_FALSE(fixture.channel->setUp(QString()));
            ASSERT_TRUE(udpHost.bind(QHostAddress::LocalHost, 0));
        }
        const auto send = [&](const QByteArray& bytes) {
            if (tcp) {
                tcpHost.write(bytes);
                tcpHost.flush();
            } else {
                udpHost.writeDatagram(bytes, QHostAddress::LocalHost, fixture.channel->udpPort());
            }
        };

        qint16 expectedSerial = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const qsizetype boxes = fixture.app.console.messages.size();
            send(c.bytes);
            // Over TCP the garbage and the next request may arrive in one read: a line break
            // keeps them apart, as the host would.
            ++expectedSerial;
            const QByteArray request = "5|" + QByteArray::number(expectedSerial) + "|O5.TXT";
            send(tcp ? QByteArray('\n' + request + '\n') : request);
            ASSERT_TRUE(waitFor([&] { return fixture.handler.deliveries.size() == expectedSerial; }));
            EXPECT_EQ(fixture.handler.deliveries.last(), (RecordingHandler::Delivery{5, expectedSerial}));
            EXPECT_GT(fixture.app.console.messages.size(), boxes);
            EXPECT_EQ(fixture.handler.closes, 0);
            if (tcp) {
                EXPECT_TRUE(fixture.channel->hasHostConnection());
            }
        }
        for (const QString& line : fixture.app.errorLog()) {
            EXPECT_FALSE(hasControlCharacter(line)) << line.toStdString();
            // Every line is the banner or an entry of the log's own, however the text was made up.
            EXPECT_TRUE(line.startsWith(u"[") || line.startsWith(u"*")) << line.toStdString();
        }
        for (const auto& box : fixture.app.console.messages)
            EXPECT_FALSE(box.text.contains(QChar(u'\x1B'))) << box.text.toStdString();
    }
}
