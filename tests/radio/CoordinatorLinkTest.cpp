// The radio control against a test coordinator on loopback (TCP) and on a pseudo-terminal pair.
#include "radio/CoordinatorLink.h"
#include "radio/LinkFrame.h"
#include "support/RecordingRadioEvents.h"
#include "support/TempAppFolder.h"

#include <QPointer>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace relvano;
using namespace relvano::radio;
using relvano::testing::RecordingRadioEvents;
using Kind = RecordingRadioEvents::Kind;

namespace {

// Drives CoordinatorLink from the outside: a test coordinator plays the other end on a TCP port or
// a pseudo-terminal, and a recorder keeps the events the link raises. The setting is written to
// the settings file first, then initialise opens the link, sends INIT and waits for the answer.
// Frames go out through queueFrame and come back as parsed messages, while bytes sent by the
// coordinator come back as events. Both ends run in one thread, so the waits must keep the event
// loop going; this constant is their upper limit in milliseconds.
constexpr int WaitMs = 10000;

// Plays the coordinator: collects what the control sends and answers INIT as told.
class TestCoordinator {
public:
    std::optional<qint32> initAnswer = 1; // nothing: stays silent
    QByteArray beforeInitAnswer;          // raw bytes written right before the INIT_RESULT
    QByteArray afterInitAnswer;           // and right after it
    // Collects over all connections and is not cleared on a reconnect, so after one break two INIT
    // messages are found here.
    QList<LinkMessage> received;
    int connections = 0;

    TestCoordinator() {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
        // Port 0 lets the system choose a free port, so tests running side by side do not collide.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
    }

    quint16 port() const { return m_server.serverPort(); }
    QString setting() const { return QStringLiteral("tcp:127.0.0.1:%1").arg(port()); }
    bool connected() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

    // The assertion leaves just this method, not the calling test. A test sending on a dead
    // connection goes on and usually fails later, at its own wait.
    void send(const QByteArray& bytes) {
        ASSERT_TRUE(connected());
        m_socket->write(bytes);
        m_socket->flush();
    }
    void send(LinkType type, const QByteArray& body) { send(encodeMessage(type, body)); }

    // Drops the connection and stops listening / listens again on the same port.
    void breakLink() {
        // The port must be read before closing, as a closed server reports 0. Listening ends
        // before the connection is dropped, so the link cannot get back in between the two steps.
        const quint16 listeningPort = port();
        m_server.close();
        m_listeningPort = listeningPort;
        if (m_socket)
            m_socket->abort();
    }
    // Takes the remembered port again, because the link still holds the old setting. It is meant
    // to follow breakLink; before that the remembered port is 0 and the system would choose
    // another.
    bool listenAgain() { return m_server.listen(QHostAddress::LocalHost, m_listeningPort); }

    // Keeps the order of arrival, so first() is the oldest message of that type. The list is a
    // copy and does not grow with later messages.
    QList<LinkMessage> ofType(LinkType type) const {
        QList<LinkMessage> found;
        for (const LinkMessage& message : received)
            if (message.type == quint8(type))
                found.append(message);
        return found;
    }

private:
    void accept() {
        // Returns null when no connection is pending.
        QTcpSocket* socket = m_server.nextPendingConnection();
        if (!socket)
            return;
        ++connections;
        // A half message from an earlier connection must not be joined to the first bytes of the
        // new one.
        m_deframer.clear();
        m_socket = socket;
        // The socket is the context object, so the handler goes away together with it.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // A replaced connection may still deliver data, which must not get into the new
            // connection's stream.
            if (socket != m_socket)
                return;
            m_deframer.append(socket->readAll());
            // One read may hold several messages or just part of one. The loop takes out the
            // complete ones and leaves the rest for the next read.
            while (std::optional<LinkMessage> message = m_deframer.next()) {
                received.append(*message);
                if (message->type == quint8(LinkType::Init))
                    answerInit();
            }
        });
    }

    void answerInit() {
        // The three parts go out in one write, so the link can find events and the INIT answer in
        // the same read. With no answer set, the parts around it are still sent.
        QByteArray bytes = beforeInitAnswer;
        if (initAnswer)
            bytes += encodeMessage(LinkType::InitResult, initResultBody(*initAnswer));
        bytes += afterInitAnswer;
        if (!bytes.isEmpty())
            m_socket->write(bytes);
    }

    QTcpServer m_server;
    // The server owns the sockets it hands out. This pointer turns null when one is deleted, which
    // connected() and breakLink() rely on.
    QPointer<QTcpSocket> m_socket;
    LinkDeframer m_deframer;
    quint16 m_listeningPort = 0;
};

// The order of the members matters. The link is built from the folder's foundation and keeps using
// the event recorder, so it is declared last and is destroyed first.
class CoordinatorLinkTest : public ::testing::Test {
protected:
    // Takes effect at the next initialise, which reads the setting anew. The tests can therefore
    // change the port between two attempts of the same link.
    void setPort(const QString& setting) {
        writeMainSet(app, {QStringLiteral("[Radio]"), QStringLiteral("Port=") + setting});
    }

    // Initialises against the coordinator, which answers 1.
    void open() {
        setPort(coordinator.setting());
        ASSERT_EQ(link.initialise(), 1);
        ASSERT_TRUE(coordinator.connected());
    }

    // Picks the event log lines that name the radio control, so lines from other sources do not
    // disturb the counts.
    QStringList linkLogLines() const {
        QStringList lines;
        for (const QString& line : app.eventLog())
            if (line.contains(QStringLiteral("frmMain.Mestrel1")))
                lines.append(line);
        return lines;
    }

    relvano::testing::TempAppFolder app;
    TestCoordinator coordinator;
    RecordingRadioEvents events;
    CoordinatorLink link{*app.foundation};

    // Connects the recorder before the test body runs, so that events arriving as early as
    // initialisation would be noticed.
    void SetUp() override { link.setEventHandler(&events); }
};

} // namespace

TEST_F(CoordinatorLinkTest, InitialisationOutcomes) {
    struct Case {
        const char* name;
        std::optional<qint32> answer; // what the coordinator answers; nothing: silent
        bool reachable;               // false: the setting names a port nobody listens on
        qint32 expected;
    };
    const Case cases[] = {
        {"answers 1", 1, true, 1},
        {"answers 0", 0, true, 0},
        {"stays silent", std::nullopt, true, 0},
        {"no port", 1, false, -1000},
    };
    for (const Case& c : cases) {
        // Hides the fixture's coordinator, as does the link further down. Each case starts with
        // new connection counts and with queue IDs beginning at 1.
        TestCoordinator coordinator;
        coordinator.initAnswer = c.answer;
        QString setting = coordinator.setting();
        if (!c.reachable) {
            // The probe goes out of scope at the end of this block and releases its port, so
            // connecting to it is refused.
            QTcpServer probe; // a free port, closed again before we connect
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            setting = QStringLiteral("tcp:127.0.0.1:%1").arg(probe.serverPort());
        }
        setPort(setting);
        CoordinatorLink link(*app.foundation);
        // Refusal and silence both give 0, and only a link that could not be opened gives -1000.
        // The silent case therefore lasts as long as the link waits for an answer.
        EXPECT_EQ(link.initialise(), c.expected) << c.name;
        if (c.reachable) {
            ASSERT_EQ(coordinator.ofType(LinkType::Init).size(), 1) << c.name;
            // The link stays usable even when the coordinator refused or kept silent.
            EXPECT_EQ(link.queueFrame(1, "\x04", 1, 1), 1) << c.name;
        } else {
            EXPECT_EQ(link.queueFrame(1, "\x04", 1, 1), -1000) << c.name;
        }
        link.close();
    }
}

TEST_F(CoordinatorLinkTest, SettingsThatCannotBeOpenedGiveMinus1000) {
    const QString settings[] = {QString(), QStringLiteral("tcp:127.0.0.1:0"), QStringLiteral("tcp:127.0.0.1:x"),
                                QStringLiteral("tcp::5000"), app.path(QStringLiteral("no-such-serial-device"))};
    for (const QString& setting : settings) {
        setPort(setting);
        // The same link is used for all settings, so a failed attempt must not stop it from trying
        // the next one or leave it half open.
        EXPECT_EQ(link.initialise(), -1000) << setting.toStdString();
        EXPECT_EQ(link.queueFrame(1, "\x04", 1, 1), -1000);
    }
    // A missing MainSet.ini is a missing setting too.
    QFile::remove(app.path(QStringLiteral("MainSet.ini")));
    EXPECT_EQ(link.initialise(), -1000);
}

TEST_F(CoordinatorLinkTest, EventsDuringInitialisationAreRaisedAfterwardsInOrder) {
    // Two messages come ahead of the INIT answer and one right behind it. The link has to read
    // past the first two to find its answer, and must keep all three.
    coordinator.beforeInitAnswer = encodeMessage(LinkType::CdOnline, cdOnlineBody({15, 300})) +
                                   encodeMessage(LinkType::UserData, userDataBody(9, 1, "\xA0\x05"));
    coordinator.afterInitAnswer = encodeMessage(LinkType::SendStatus, sendStatusBody({7, 2, 10, 30}));
    setPort(coordinator.setting());
    ASSERT_EQ(link.initialise(), 1);
    EXPECT_TRUE(events.events.isEmpty()) << "no event may be raised inside initialise";

    // Sent after initialise has returned, so it must come behind the three kept events. A link
    // that raised new messages before the kept ones would fail the order check.
    coordinator.send(LinkType::Reg, regBody({1, 3, 5, 0x0005}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.events.size() == 4; }, WaitMs));
    EXPECT_EQ(events.events[0].kind, Kind::CoordinatorOnline);
    EXPECT_EQ(events.events[0].a, 15);
    EXPECT_EQ(events.events[0].b, 300);
    EXPECT_EQ(events.events[1].kind, Kind::UserData);
    EXPECT_EQ(events.events[1].bytes, QByteArray("\xA0\x05"));
    EXPECT_EQ(events.events[1].b, 1);
    EXPECT_EQ(events.events[2].kind, Kind::SendStatus);
    EXPECT_EQ(events.events[3].kind, Kind::Registration);
}

TEST_F(CoordinatorLinkTest, QueueIdsAndTheOutstandingLimit) {
    open();
    const QByteArray frame = QByteArray::fromHex("04050001010008") + QByteArray("tailxxxx");
    // IDs start at 1 and rise by one until the limit is reached. The next call is refused with -1
    // and uses up no ID, as the first one granted later is 1025.
    for (qint32 expected = 1; expected <= CoordinatorLink::MaxOutstandingFrames; ++expected)
        ASSERT_EQ(link.queueFrame(0xFFFF, frame, 8, 1), expected);
    EXPECT_EQ(link.queueFrame(0xFFFF, frame, 8, 1), -1);

    // Waiting for the exact number also shows that the refused frame was not sent.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return coordinator.ofType(LinkType::Send).size() == CoordinatorLink::MaxOutstandingFrames; }, WaitMs));
    const auto first = parseSendBody(coordinator.ofType(LinkType::Send).first().body);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->queueId, 1u);
    // Address and send mode must arrive unchanged next to the frame bytes.
    EXPECT_EQ(first->networkAddress, 0xFFFF);
    EXPECT_EQ(first->sendMode, 1);
    EXPECT_EQ(first->frame, frame.left(8)) << "only the first count bytes go out";

    // Only a final status (-2, -1, 2) makes room; 0 and 1 do not.
    const auto status = [&](quint32 id, qint8 value) {
        coordinator.send(LinkType::SendStatus, sendStatusBody({id, value, 1, 8}));
    };
    // Three frames get a status that is not final, so they still count as outstanding and the
    // queue stays full.
    status(3, 1);
    status(4, 0);
    status(5, 99);
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count(Kind::SendStatus) == 3; }, WaitMs));
    EXPECT_EQ(link.queueFrame(0xFFFF, frame, 8, 1), -1);
    // The same three frames now get one final status each, which frees exactly three places. IDs
    // 1025 to 1027 fill them, and the fourth call is refused again.
    status(3, 2);
    status(4, -1);
    status(5, -2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count(Kind::SendStatus) == 6; }, WaitMs));
    EXPECT_EQ(link.queueFrame(0xFFFF, frame, 8, 1), 1025);
    EXPECT_EQ(link.queueFrame(0xFFFF, frame, 8, 1), 1026);
    EXPECT_EQ(link.queueFrame(0xFFFF, frame, 8, 1), 1027);
    EXPECT_EQ(link.queueFrame(0xFFFF, frame, 8, 1), -1);
    EXPECT_EQ(events.events.last().a, 5) << "the queue ID comes as the first value";
    EXPECT_EQ(events.events.last().b, -2);
}

TEST_F(CoordinatorLinkTest, FramesArePassedWithinTheirCount) {
    open();
    const QByteArray frame("\xA2\x01\x02", 3);
    // Two limits in one call: count 99 is cut to the 3 bytes present, and the address keeps its
    // low 16 bits, so 0x12345 goes out as 0x2345.
    EXPECT_EQ(link.queueFrame(0x12345, frame, 99, 1), 1); // count beyond the array: the array
    EXPECT_EQ(link.queueFrame(7, frame, 0, 2), 2);        // an empty frame goes out as such
    // A negative count is treated like 0: the frame is empty, yet it is sent and takes an ID.
    EXPECT_EQ(link.queueFrame(7, frame, -4, 1), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return coordinator.ofType(LinkType::Send).size() == 3; }, WaitMs));
    const auto sends = coordinator.ofType(LinkType::Send);
    const auto a = parseSendBody(sends[0].body);
    const auto b = parseSendBody(sends[1].body);
    EXPECT_EQ(a->frame, frame);
    EXPECT_EQ(a->networkAddress, 0x2345);
    EXPECT_TRUE(b->frame.isEmpty());
    EXPECT_EQ(b->sendMode, 2);
    EXPECT_TRUE(parseSendBody(sends[2].body)->frame.isEmpty());
}

TEST_F(CoordinatorLinkTest, RegistrationRoundTrip) {
    open();
    // The handler's result has to travel back in the answer. A value other than 0 shows that it is
    // not just the 0 passed in.
    events.registrationResult = 2;
    coordinator.send(LinkType::Reg, regBody({0xCAFE0001, 3, 12, 300}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !coordinator.ofType(LinkType::RegAnswer).isEmpty(); }, WaitMs));
    ASSERT_EQ(events.count(Kind::Registration), 1);
    const auto& event = events.events.first();
    EXPECT_EQ(event.a, 3);
    EXPECT_EQ(event.b, 12);
    EXPECT_EQ(event.c, 300);
    EXPECT_EQ(event.d, 0) << "the control passes 0 in";
    const auto answer = parseRegAnswerBody(coordinator.ofType(LinkType::RegAnswer).first().body);
    ASSERT_TRUE(answer);
    // The request ID is not among the four event values checked here. The link itself must keep it
    // and put it in the answer, so the coordinator can match the two. This one has its top bit
    // set, so a signed conversion that changed it would show.
    EXPECT_EQ(answer->requestId, 0xCAFE0001u);
    EXPECT_EQ(answer->result, 2);
}

TEST_F(CoordinatorLinkTest, UserDataAndCoordinatorEventsCarryTheirValues) {
    open();
    // Large enough to be likely to arrive in several reads. As 7 is odd, the pattern runs through
    // all 256 byte values before it repeats, so special bytes of the framing occur inside the
    // data.
    QByteArray big(16000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    coordinator.send(LinkType::UserData, userDataBody(0xFFFE, 255, big));
    coordinator.send(LinkType::CdOnline, cdOnlineBody({26, -1}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.events.size() == 2; }, WaitMs));
    // The big message was sent first, so it must also be raised first, with its length as the
    // third value.
    EXPECT_EQ(events.events[0].bytes, big);
    EXPECT_EQ(events.events[0].c, 16000);
    EXPECT_EQ(events.events[0].a, 0xFFFE);
    EXPECT_EQ(events.events[0].b, 255);
    EXPECT_EQ(events.events[1].a, 26);
    EXPECT_EQ(events.events[1].b, -1);
}

TEST_F(CoordinatorLinkTest, GarbageBetweenMessagesIsSkipped) {
    open();
    QByteArray badCrc = encodeMessage(LinkType::UserData, userDataBody(1, 9, "lost"));
    // Changed after encoding, so the message no longer agrees with its checksum and must be
    // dropped whole.
    badCrc[7] = 'X';
    QByteArray unknownType;
    // Well formed, but with a type number the link does not know. It must be passed over without
    // losing the place in the stream.
    ASSERT_TRUE(appendMessage(unknownType, 0x8F, "????", 4));
    QByteArray stream;
    stream += QByteArray("\x00\x13garbage\xFFRR", 12);
    stream += encodeMessage(LinkType::UserData, userDataBody(1, 1, "\xA0\x01"));
    stream += badCrc;
    stream += unknownType;
    stream += encodeMessage(LinkType::Reg, QByteArray(3, 0));        // too short to be a registration
    stream += encodeMessage(LinkType::SendStatus, QByteArray(2, 0)); // too short to be a status
    stream += encodeMessage(LinkType::Init, {});                     // a server-bound type
    // Sent last as a marker: when it is raised, the link has worked through everything before it.
    // Two events therefore mean that nothing in between was raised.
    stream += encodeMessage(LinkType::UserData, userDataBody(1, 2, "\xA3\x01\x02"));
    coordinator.send(stream);
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.events.size() == 2; }, WaitMs));
    // Leaves time for a surplus event or a registration answer to arrive before the final checks.
    QTest::qWait(100);
    ASSERT_EQ(events.events.size(), 2);
    EXPECT_EQ(events.events[0].bytes, QByteArray("\xA0\x01"));
    EXPECT_EQ(events.events[1].bytes, QByteArray("\xA3\x01\x02"));
    EXPECT_TRUE(coordinator.ofType(LinkType::RegAnswer).isEmpty());
    EXPECT_EQ(link.queueFrame(1, "x", 1, 1), 1);
    EXPECT_TRUE(link.isOpen());
}

TEST_F(CoordinatorLinkTest, BrokenStreamIsReopenedEveryTwoSeconds) {
    open();
    QSignalSpy lost(&link, &CoordinatorLink::linkLost);
    QSignalSpy restored(&link, &CoordinatorLink::linkRestored);
    // Leaves one frame without a final status when the link breaks. Its ID 1 stays used, which the
    // ID after the reconnect shows.
    ASSERT_EQ(link.queueFrame(5, "\x04", 1, 1), 1);
    const QString setting = coordinator.setting();
    // Half a message, then the link breaks: the half is dropped with the connection.
    coordinator.send(encodeMessage(LinkType::UserData, userDataBody(5, 1, "half")).left(8));
    coordinator.breakLink();
    ASSERT_TRUE(lost.wait(WaitMs));
    EXPECT_FALSE(link.isOpen());
    // Frames are refused while the link is down, and the refusal takes no ID.
    EXPECT_EQ(link.queueFrame(5, "\x04", 1, 1), -1000);
    ASSERT_EQ(linkLogLines().size(), 1);
    EXPECT_TRUE(linkLogLines()[0].contains(setting)) << linkLogLines()[0].toStdString();

    // Nobody listens for a while: attempts fail quietly.
    QTest::qWait(2500);
    EXPECT_EQ(linkLogLines().size(), 1);
    ASSERT_TRUE(coordinator.listenAgain());
    // wait() notices only signals raised while it runs, so the second condition covers one that
    // came before.
    ASSERT_TRUE(restored.wait(WaitMs) || restored.size() == 1);
    ASSERT_EQ(coordinator.connections, 2);
    // The link must send INIT again on the new connection by itself, without another call of
    // initialise.
    ASSERT_TRUE(QTest::qWaitFor([&] { return coordinator.ofType(LinkType::Init).size() == 2; }, WaitMs));
    // One line for the loss and one for the return; the failed attempts in between add none.
    EXPECT_EQ(linkLogLines().size(), 2);
    EXPECT_EQ(lost.size(), 1);

    // The answer to the second INIT is no event; the queue goes on with fresh room and the next ID.
    QTest::qWait(100);
    EXPECT_TRUE(events.events.isEmpty());
    // The ID goes on with 2 instead of starting over, so a late status for an old frame cannot be
    // mistaken for a new one.
    EXPECT_EQ(link.queueFrame(5, "\x04", 1, 1), 2);
    coordinator.send(LinkType::UserData, userDataBody(5, 2, "\xA0\x09"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.events.size() == 1; }, WaitMs));
    EXPECT_EQ(events.events[0].bytes, QByteArray("\xA0\x09"));
}

TEST_F(CoordinatorLinkTest, CloseSendsCloseAndRefusesFrames) {
    open();
    link.close();
    // The message has to get out although the link is already closed on this side, so closing must
    // not throw away bytes still waiting to be written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !coordinator.ofType(LinkType::Close).isEmpty(); }, WaitMs));
    EXPECT_EQ(link.queueFrame(1, "x", 1, 1), -1000);
    // Waits past one reconnect interval, since a link that still tried to reopen would show up
    // only then.
    QTest::qWait(2500);
    EXPECT_EQ(coordinator.connections, 1) << "a closed link does not reconnect";
    // A close asked for by the program is not a lost link and leaves no log line.
    EXPECT_TRUE(linkLogLines().isEmpty());
}

namespace {

// The coordinator's end of a pseudo-terminal pair; the control opens the other end as its serial port.
class PtyCoordinator {
public:
    PtyCoordinator() {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        // The other end can be opened only after grantpt and unlockpt; if a step fails the path
        // stays empty and valid() gives false.
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        m_slavePath = QString::fromLocal8Bit(ptsname(m_master));
        // Non-blocking, so that the read loop below ends when the data runs out instead of
        // stopping the thread that also runs the link.
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readAvailable(); });
    }
    ~PtyCoordinator() { closeMaster(); }

    bool valid() const { return m_master >= 0 && !m_slavePath.isEmpty(); }
    QString slavePath() const { return m_slavePath; }
    void send(const QByteArray& bytes) { ASSERT_EQ(::write(m_master, bytes.constData(), bytes.size()), bytes.size()); }
    void closeMaster() {
        // The notifier must go before the descriptor it watches is closed. Setting the descriptor
        // to -1 makes a second call harmless, so a test may close early and the destructor can
        // still run.
        m_notifier.reset();
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    QList<LinkMessage> received;

private:
    void readAvailable() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            // With nothing left to read, the call fails with EAGAIN, which is the normal end of
            // the loop. Another error means the other end is closed; the notifier is then switched
            // off, as it would otherwise keep firing.
            if (n <= 0) {
                if (n < 0 && errno != EAGAIN)
                    m_notifier->setEnabled(false); // the other end is gone
                break;
            }
            m_deframer.append(buffer, n);
        }
        // Parsing starts after the descriptor has been emptied. INIT is answered from here, while
        // the link is still waiting inside initialise.
        while (std::optional<LinkMessage> message = m_deframer.next()) {
            received.append(*message);
            if (message->type == quint8(LinkType::Init))
                send(encodeMessage(LinkType::InitResult, initResultBody(1)));
        }
    }

    int m_master = -1;
    QString m_slavePath;
    std::unique_ptr<QSocketNotifier> m_notifier;
    LinkDeframer m_deframer;
};

} // namespace

TEST_F(CoordinatorLinkTest, SerialPathOverAPseudoTerminal) {
    PtyCoordinator pty;
    ASSERT_TRUE(pty.valid());
    // A setting without the tcp prefix is taken as the path of a serial device.
    setPort(pty.slavePath());
    ASSERT_EQ(link.initialise(), 1);

    // A frame this long may pass through the terminal in pieces, and must be put together again
    // without any byte being changed by terminal processing.
    QByteArray frame(3000, 'z');
    frame[0] = char(0xA2);
    ASSERT_EQ(link.queueFrame(0x0042, frame, qint32(frame.size()), 1), 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const LinkMessage& m : pty.received)
                if (m.type == quint8(LinkType::Send))
                    return true;
            return false;
        },
        WaitMs));
    // Relies on the frame being the newest message, as INIT came earlier and nothing else has been
    // sent since.
    const auto send = parseSendBody(pty.received.last().body);
    ASSERT_TRUE(send);
    EXPECT_EQ(send->frame, frame);
    EXPECT_EQ(send->networkAddress, 0x0042);

    pty.send(encodeMessage(LinkType::UserData, userDataBody(0x42, 3, "\xA3\x07\x01")));
    // Status 2 is final, so it must take frame 1 off the outstanding count, checked below.
    pty.send(encodeMessage(LinkType::SendStatus, sendStatusBody({1, 2, 96, 3000})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.events.size() == 2; }, WaitMs));
    EXPECT_EQ(events.events[0].bytes, QByteArray("\xA3\x07\x01"));
    EXPECT_EQ(events.events[1].c, 96);
    EXPECT_EQ(link.outstandingFrames(), 0);

    link.close();
    // The list already holds INIT and the frame, so last() is valid from the first check on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pty.received.last().type == quint8(LinkType::Close); }, WaitMs));
}

TEST_F(CoordinatorLinkTest, SerialDeviceThatGoesAwayIsALostLink) {
    PtyCoordinator pty;
    ASSERT_TRUE(pty.valid());
    setPort(pty.slavePath());
    ASSERT_EQ(link.initialise(), 1);
    QSignalSpy lost(&link, &CoordinatorLink::linkLost);
    // Closing the coordinator's end hangs up the device the link has open, much like pulling out a
    // serial adapter.
    pty.closeMaster();
    ASSERT_TRUE(lost.wait(WaitMs));
    EXPECT_EQ(link.queueFrame(1, "x", 1, 1), -1000);
    // A lost serial device is logged once, just like a broken TCP connection.
    ASSERT_EQ(linkLogLines().size(), 1);
}
