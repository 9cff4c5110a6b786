// relvano-host-sim against the host channel in each mode: a notification answered by a reply file
// and a delivery request, then the close request.
#include "HostTestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <optional>

using namespace relvano::host;
using relvano::testing::ChannelFixture;
using relvano::testing::RecordingHandler;
using relvano::testing::waitFor;
using relvano::testing::writeMainSet;
using Deliveries = QList<RecordingHandler::Delivery>;

namespace {

// The simulator as a child process, with its output collected line by line.
class HostSimProcess {
public:
    explicit HostSimProcess(const QStringList& arguments) {
        // The simulator's error output goes straight to that of the test run; only its standard
        // output is collected and searched.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
            m_buffer += m_process.readAllStandardOutput();
            qsizetype end;
            // A read can end in the middle of a line, so only complete lines are taken and the
            // rest stays in the buffer. If "ready han" arrives first and "dle 4660\n" later, one
            // line results. Decoding whole lines also keeps a UTF-8 character from being split
            // between two reads.
            while ((end = m_buffer.indexOf('\n')) >= 0) {
                lines.append(QString::fromUtf8(m_buffer.left(end)));
                m_buffer.remove(0, end + 1);
            }
        });
        m_process.start(QStringLiteral(RELVANO_HOST_SIM), arguments);
    }
    // The simulator is asked to quit and gets five seconds before it is killed. Waiting after the
    // kill makes sure no child outlives the test.
    ~HostSimProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    // Searches all lines collected so far, so a line that came before the call counts as well. A
    // text that has already appeared would match again at once, so each step needs to wait for a
    // line of its own.
    bool waitForLine(const QString& line) {
        return waitFor([&] { return lines.contains(line); });
    }
    // The rest of the first line that begins with the start, once there is one.
    std::optional<QString> waitForLineStarting(const QString& start) {
        // Stays empty when the wait times out, so the caller has to check it before use.
        std::optional<QString> rest;
        waitFor([&] {
            for (const QString& line : lines) {
                if (line.startsWith(start))
                    rest = line.mid(start.size());
            }
            return rest.has_value();
        });
        return rest;
    }
    void command(const QByteArray& line) { m_process.write(line + '\n'); }

    QStringList lines;

private:
    QProcess m_process;
    QByteArray m_buffer;
};

} // namespace

TEST(HostSimTest, ExchangesANotificationAndRequestsInEachMode) {
    // Mode "MSG": the simulator's window is there first; the server is started with its handle.
    {
        ChannelFixture fixture(u"MSG"_qs);
        // Declared after the fixture, so the simulator is ended before the channel and the
        // temporary folder go away.
        HostSimProcess sim({u"--mode"_qs, u"msg"_qs, u"--app-dir"_qs, fixture.app.dir.path(), u"--handle"_qs,
                            u"4660"_qs, u"--auto-reply"_qs, u"--reply-text"_qs, u"好的"_qs});
        ASSERT_TRUE(sim.waitForLine(u"ready handle 4660"_qs));
        fixture.channel->setOwnHandle(8100);
        ASSERT_FALSE(fixture.channel->setUp(u"4660"_qs));
        // The simulator learns handle 8100 from the introduction and needs it for posting its
        // requests.
        ASSERT_TRUE(sim.waitForLine(u"server handle 8100"_qs));
        EXPECT_TRUE(fixture.app.console.messages.isEmpty());

        EXPECT_TRUE(fixture.channel->SendNotify(12, 3, u"O12.TXT"_qs));
        // A window message carries the PDA number but neither serial number nor file name, so this
        // line is shorter than in the socket modes and the delivery below has serial 0.
        ASSERT_TRUE(sim.waitForLine(u"notify PDA 12"_qs));
        ASSERT_TRUE(sim.waitForLine(u"reply R012.TXT sent"_qs));
        ASSERT_TRUE(waitFor([&] { return fixture.handler.deliveries == Deliveries{{12, 0}}; }));
        // The reply text is written to the file in GBK, two bytes for each of its characters. The
        // file name pads the PDA number to three digits: 12 gives R012 and 5 gives R005.
        EXPECT_EQ(fixture.app.readFile(u"TXT/R012.TXT"_qs), QByteArray("\xBA\xC3\xB5\xC4"));

        sim.command("request 7 5");
        ASSERT_TRUE(waitFor([&] { return fixture.handler.deliveries.size() == 2; }));
        // The serial number 5 of the command is lost on the way, as the message has no place for
        // it.
        EXPECT_EQ(fixture.handler.deliveries[1], (RecordingHandler::Delivery{7, 0}));
        sim.command("close");
        EXPECT_TRUE(waitFor([&] { return fixture.handler.closes == 1; }));
    }

    // Mode "SCK"/"TCP": the simulator connects to the listener.
    {
        ChannelFixture fixture(u"SCK"_qs, u"TCP"_qs);
        writeMainSet(fixture.app, {u"[TCP]"_qs, u"LocalPort=0"_qs});
        // Here the channel comes first, because the port to pass to the simulator is known only
        // after set-up.
        ASSERT_FALSE(fixture.channel->setUp(QString()));
        HostSimProcess sim({u"--mode"_qs, u"tcp"_qs, u"--port"_qs, QString::number(fixture.channel->tcpPort()),
                            u"--app-dir"_qs, fixture.app.dir.path(), u"--auto-reply"_qs});
        // The notification needs a connected host to go to, so the accepted connection is awaited
        // first.
        ASSERT_TRUE(waitFor([&] { return fixture.channel->hasHostConnection(); }));

        EXPECT_TRUE(fixture.channel->SendNotify(5, 17, u"O5.TXT"_qs));
        ASSERT_TRUE(sim.waitForLine(u"notify PDA 5 serial 17 file O5.TXT"_qs));
        ASSERT_TRUE(sim.waitForLine(u"reply R005.TXT sent"_qs));
        // Over a socket the serial number makes the round trip: 17 goes out with the notification
        // and comes back in the request.
        ASSERT_TRUE(waitFor([&] { return fixture.handler.deliveries == Deliveries{{5, 17}}; }));
        // With no --reply-text argument the simulator answers "OK".
        EXPECT_EQ(fixture.app.readFile(u"TXT/R005.TXT"_qs), QByteArray("OK"));

        sim.command("request 1234 9 O1234.TXT");
        ASSERT_TRUE(waitFor([&] { return fixture.handler.deliveries.size() == 2; }));
        EXPECT_EQ(fixture.handler.deliveries[1], (RecordingHandler::Delivery{1234, 9}));
        sim.command("close");
        EXPECT_TRUE(waitFor([&] { return fixture.handler.closes == 1; }));
        EXPECT_TRUE(fixture.app.console.messages.isEmpty());
    }

    // Mode "SCK"/"UDP": the simulator's port is the server's RemotePort; it answers the sender.
    {
        ChannelFixture fixture(u"SCK"_qs, u"UDP"_qs);
        HostSimProcess sim({u"--mode"_qs, u"udp"_qs, u"--bind-port"_qs, u"0"_qs, u"--app-dir"_qs,
                            fixture.app.dir.path(), u"--auto-reply"_qs});
        // The order is reversed again: RemotePort has to be in the settings before setUp(), so the
        // simulator must first bind and print its port.
        const std::optional<QString> simPort = sim.waitForLineStarting(u"bound port "_qs);
        ASSERT_TRUE(simPort);
        writeMainSet(fixture.app,
                     {u"[UDP]"_qs, u"RemoteHost=127.0.0.1"_qs, u"RemotePort="_qs + *simPort, u"BindPort=0"_qs});
        ASSERT_FALSE(fixture.channel->setUp(QString()));

        EXPECT_TRUE(fixture.channel->SendNotify(12, 3, u"O12.TXT"_qs));
        ASSERT_TRUE(sim.waitForLine(u"notify PDA 12 serial 3 file O12.TXT"_qs));
        ASSERT_TRUE(sim.waitForLine(u"reply R012.TXT sent"_qs));
        ASSERT_TRUE(waitFor([&] { return fixture.handler.deliveries == Deliveries{{12, 3}}; }));

        // The simulator was given no server port and knows it only from the notification's sender,
        // so the close command has to come after that exchange.
        sim.command("close");
        EXPECT_TRUE(waitFor([&] { return fixture.handler.closes == 1; }));
        EXPECT_TRUE(fixture.app.console.messages.isEmpty());
    }
}
