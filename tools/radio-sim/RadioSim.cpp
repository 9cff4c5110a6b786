/*
 * Plays the radio side towards one server connected over TCP. Received bytes are cut into
 * messages; a positive answer to INIT sets off the registrations, and accepted PDAs then upload a
 * folder and paced orders. A SEND passes through transmit(), at once or after its turn in the air
 * queue, and reaches the PDAs it addresses, which confirm replies and assemble downloads. Socket
 * and timer signals drive all of this on the event loop, sharing m_socket, the air queue and the
 * device list. m_socket can become null in the middle of handling a message, so code that loops
 * over messages or orders tests the connection again.
 */
#include "RadioSim.h"

#include "foundation/Gbk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>

namespace relvano::radiosim {

using namespace relvano::radio;

namespace {

constexpr quint16 BroadcastAddress = 0xFFFF;
constexpr quint8 DownloadCode = 0x04;

QString typeName(quint8 type) {
    switch (type) {
    case 0:
        return QStringLiteral("CD");
    case 1:
        return QStringLiteral("RD");
    case 3:
        return QStringLiteral("PDA");
    default:
        return QStringLiteral("type %1").arg(type);
    }
}

// toUpper() also raises the x of the prefix, which replace() puts back: 0xAB gives "0x00AB". Hex
// digits contain no X, so nothing else changes.
QString hexAddress(quint16 address) {
    return QStringLiteral("0x%1").arg(address, 4, 16, QLatin1Char('0')).toUpper().replace(u'X', u'x');
}

quint8 nextInCycle(quint8 value) {
    return quint8(value + 1);
} // 255 wraps to 0

} // namespace

// m_failShare reads m_options and not the parameter, which has been moved from by then. This needs
// m_options declared before m_failShare in the class, since members are initialised in that order.
RadioSim::RadioSim(SimOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_orderTimer(new QTimer(this))
    , m_airTimer(new QTimer(this))
    , m_failShare(m_options.failShare) {
    for (const SimDeviceSpec& spec : m_options.devices) {
        Device device;
        device.spec = spec;
        m_devices.push_back(std::move(device));
    }
    connect(&m_server, &QTcpServer::newConnection, this, &RadioSim::onNewConnection);
    // Orders are paced from the elapsed time, so a slow tick never lowers the rate.
    m_orderTimer->setInterval(m_options.orderRate > 100 ? 10 : 20);
    connect(m_orderTimer, &QTimer::timeout, this, &RadioSim::onOrderTick);
    // One shot per frame: onAirFrameDone() starts the timer again with the length of the next
    // frame.
    m_airTimer->setSingleShot(true);
    // A download frame is on the air for seconds; the default coarse timer could be 5 % late.
    m_airTimer->setTimerType(Qt::PreciseTimer);
    connect(m_airTimer, &QTimer::timeout, this, &RadioSim::onAirFrameDone);
}

RadioSim::~RadioSim() {
    // No lines and no handling while the socket goes down with us.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

bool RadioSim::listen(QString* error) {
    QHostAddress address;
    if (!address.setAddress(m_options.host)) {
        if (error)
            *error = QStringLiteral("bad address: %1").arg(m_options.host);
        return false;
    }
    if (!m_server.listen(address, m_options.port)) {
        if (error)
            *error = m_server.errorString();
        return false;
    }
    // Prints the port really in use, which differs from the option when that is 0 and the system
    // picks a free one.
    say(QStringLiteral("listening on %1").arg(m_server.serverPort()));
    return true;
}

bool RadioSim::serverConnected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

// Bytes times 8 bits times 1000 ms, divided by the rate and rounded up: 20007 bytes at 250000 bits
// per second take 640.2 ms and give 641. The product is formed in 64 bits because it would pass 32
// bits from 536871 bytes on. A rate of 0 is raised to 1 to avoid dividing by zero.
quint32 RadioSim::airtimeMs(qsizetype bytes, quint32 bitsPerSecond) {
    const quint64 rate = std::max<quint32>(bitsPerSecond, 1);
    return quint32((quint64(bytes) * 8000 + rate - 1) / rate);
}

// An air rate of 0 turns the waiting off, yet the statuses still carry an airtime; it is then
// worked out from FullAirRate.
quint32 RadioSim::reportedAirtimeMs(qsizetype bytes) const {
    return airtimeMs(bytes, m_options.airRate == 0 ? FullAirRate : m_options.airRate);
}

void RadioSim::announce() {
    if (!serverConnected()) {
        say(QStringLiteral("not connected: announce dropped"));
        return;
    }
    write(LinkType::CdOnline, cdOnlineBody({m_options.channel, m_options.panId}));
    say(QStringLiteral("announced channel %1 PAN %2").arg(m_options.channel).arg(m_options.panId));
}

// Type and number together identify a device. A known one keeps its serials, counters and held
// files and only gets the new spec and a fresh registration. Without a connection it stays Unsent
// until handleInit() registers it.
void RadioSim::registerDevice(const SimDeviceSpec& spec) {
    Device* device = nullptr;
    for (Device& known : m_devices)
        if (known.spec.type == spec.type && known.spec.number == spec.number)
            device = &known;
    if (!device) {
        m_devices.push_back(Device{});
        device = &m_devices.back();
    }
    device->spec = spec;
    device->state = RegState::Unsent;
    if (serverConnected())
        sendReg(*device);
}

// Sends nothing to the server; the PDA simply falls silent. In state Left it receives no frames,
// cannot upload and is passed over when the server connects again, until registerDevice() brings
// it back. An answer to a registration still under way then counts as unknown.
bool RadioSim::unregister(qint32 pdaNumber) {
    Device* pda = findPda(pdaNumber);
    if (!pda) {
        say(QStringLiteral("no PDA %1").arg(pdaNumber));
        return false;
    }
    if (const std::optional<QString> problem = pda->download.abandon())
        say(QStringLiteral("download incomplete PDA %1: %2").arg(pdaNumber).arg(*problem));
    pda->state = RegState::Left;
    say(QStringLiteral("unregistered PDA %1").arg(pdaNumber));
    return true;
}

bool RadioSim::uploadFile(qint32 pdaNumber, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    // Only the bare file name travels, without its folder, and in GBK, so the limit on its length
    // in upload() counts GBK bytes.
    return upload(pdaNumber, foundation::toGbk(QFileInfo(path).fileName()), file.readAll());
}

// Sends one file as a single frame: A0, PDA number, serial, name length, name, content length with
// the high byte first, content. Returns false with a line printed when nothing was sent, and the
// serial is then not used up.
bool RadioSim::upload(qint32 pdaNumber, const QByteArray& gbkName, const QByteArray& content) {
    Device* pda = findPda(pdaNumber);
    if (!pda) {
        say(QStringLiteral("no PDA %1").arg(pdaNumber));
        return false;
    }
    if (pda->state == RegState::Left) {
        say(QStringLiteral("PDA %1 has left the network: upload dropped").arg(pdaNumber));
        return false;
    }
    if (!serverConnected()) {
        say(QStringLiteral("not connected: upload from PDA %1 dropped").arg(pdaNumber));
        return false;
    }
    // The whole frame must fit one USER_DATA body behind its three fixed bytes.
    const qsizetype frameSize = 6 + gbkName.size() + content.size();
    // The name length has one byte and the content length two, hence 255 and 0xFFFF. The six fixed
    // bytes count as well: a 6-byte name with 100 bytes of content makes a frame of 112.
    if (gbkName.size() > 255 || content.size() > 0xFFFF || frameSize > LinkMaxBody - 3) {
        say(QStringLiteral("upload from PDA %1 too large: name %2 bytes, content %3 bytes")
                .arg(pdaNumber)
                .arg(gbkName.size())
                .arg(content.size()));
        return false;
    }
    QByteArray frame;
    frame.reserve(frameSize);
    frame.append(char(0xA0)).append(char(pdaNumber)).append(char(pda->nextSerial)).append(char(gbkName.size()));
    frame.append(gbkName);
    frame.append(char(content.size() >> 8)).append(char(content.size()));
    frame.append(content);
    // Kept for the line below, as the counter moves on before the line is printed.
    const quint8 serial = pda->nextSerial;
    pda->nextSerial = nextInCycle(pda->nextSerial);
    sendUserData(*pda, frame);
    sayFrame(QStringLiteral("A0 from PDA %1 serial %2 file %3 %4 bytes")
                 .arg(pdaNumber)
                 .arg(serial)
                 .arg(foundation::fromGbk(gbkName))
                 .arg(content.size()));
    return true;
}

// Cuts the connection from this side. Unlike onDisconnected() it leaves accepted PDAs accepted and
// their unfinished downloads in place, so both can go on over the next connection.
void RadioSim::dropLink() {
    if (!m_socket) {
        say(QStringLiteral("not connected: no link to drop"));
        return;
    }
    // Has to be read before stopAir() empties the queue. The frame on the air is included, since
    // it stays at the head until its time is up.
    const qsizetype lost = m_airQueue.size();
    stopAir();
    m_orderTimer->stop();
    QTcpSocket* socket = m_socket;
    // With the member cleared, write() drops what still comes and the loop in onReadyRead() ends.
    // The disconnect below keeps the socket's own signal from running the handler for a server
    // that left.
    m_socket = nullptr;
    m_deframer.clear();
    socket->disconnect(this);
    // Statuses already written reach the server; nothing more of what it sent is read.
    socket->flush();
    socket->abort();
    // Deleting at once is not possible: this can run inside the socket's own readyRead signal, by
    // way of handleSend().
    socket->deleteLater();
    // The PDAs stay joined, so only a registration still waiting for its answer is sent again.
    for (Device& device : m_devices)
        if (device.state == RegState::Sent)
            device.state = RegState::Unsent;
    say(QStringLiteral("link dropped: %1 frames waiting for the air lost").arg(lost));
}

// abandon() clears what it reports, so a second call prints nothing new.
void RadioSim::finish() {
    for (Device& device : m_devices)
        if (const std::optional<QString> problem = device.download.abandon())
            say(QStringLiteral("download incomplete PDA %1: %2").arg(device.spec.number).arg(*problem));
}

void RadioSim::onNewConnection() {
    // One signal can stand for several waiting connections. The newest wins, as each one replaces
    // the one before.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_socket) {
            say(QStringLiteral("server connected again from %1: the previous connection is dropped")
                    .arg(socket->peerAddress().toString()));
            // The old socket's signals are cut before abort(), which would otherwise raise
            // disconnected and print that the server had left. The clean-up is then called by
            // hand.
            m_socket->disconnect(this);
            m_socket->abort();
            m_socket->deleteLater();
            onDisconnected();
        } else {
            say(QStringLiteral("server connected from %1").arg(socket->peerAddress().toString()));
        }
        m_socket = socket;
        // Half a message left from the old connection would otherwise be joined to the first bytes
        // of the new one.
        m_deframer.clear();
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, &RadioSim::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket != m_socket)
                return;
            say(QStringLiteral("server disconnected"));
            m_socket = nullptr;
            socket->deleteLater();
            onDisconnected();
        });
    }
}

// The three steps belong together: if m_airBusy stayed true with the timer stopped, handleSend()
// would go on queueing frames that nothing starts.
void RadioSim::stopAir() {
    m_airTimer->stop();
    m_airQueue.clear();
    m_airBusy = false;
}

void RadioSim::onDisconnected() {
    // The server went away on its own, maybe to start afresh: every node registers again with
    // its next connection.
    m_orderTimer->stop();
    stopAir();
    for (Device& device : m_devices) {
        // Refused devices get another try as well; only those that left stay out.
        if (device.state != RegState::Left)
            device.state = RegState::Unsent;
        if (const std::optional<QString> problem = device.download.abandon())
            say(QStringLiteral("download incomplete PDA %1: %2").arg(device.spec.number).arg(*problem));
    }
}

void RadioSim::onReadyRead() {
    if (!m_socket)
        return;
    m_deframer.append(m_socket->readAll());
    // m_socket is tested before each message because handling one can drop the link; messages
    // already buffered behind it are then not handled.
    while (m_socket) {
        const std::optional<LinkMessage> message = m_deframer.next();
        if (!message)
            break;
        handleMessage(*message);
    }
}

// Bodies are parsed here, so the handlers see only well-formed ones. A bad body or an unknown type
// is printed and the connection goes on.
void RadioSim::handleMessage(const LinkMessage& message) {
    switch (LinkType(message.type)) {
    case LinkType::Init:
        handleInit();
        return;
    case LinkType::Close:
        say(QStringLiteral("CLOSE"));
        return;
    case LinkType::Send:
        if (std::optional<SendBody> send = parseSendBody(message.body))
            handleSend(std::move(*send));
        else
            say(QStringLiteral("bad SEND body of %1 bytes").arg(message.body.size()));
        return;
    case LinkType::RegAnswer:
        if (const std::optional<RegAnswerBody> answer = parseRegAnswerBody(message.body))
            handleRegAnswer(*answer);
        else
            say(QStringLiteral("bad REG_ANSWER body of %1 bytes").arg(message.body.size()));
        return;
    default:
        say(QStringLiteral("unknown message type 0x%1 with %2 bytes")
                .arg(message.type, 2, 16, QLatin1Char('0'))
                .arg(message.body.size()));
        return;
    }
}

void RadioSim::handleInit() {
    // Without a configured result the INIT stays unanswered, and without a result of 1 nothing is
    // announced or registered, which lets a test watch the server in both cases.
    if (!m_options.initResult) {
        say(QStringLiteral("INIT -> no answer"));
        return;
    }
    write(LinkType::InitResult, initResultBody(*m_options.initResult));
    say(QStringLiteral("INIT -> %1").arg(*m_options.initResult));
    if (*m_options.initResult != 1)
        return;
    announce();
    // A node without an answer registers; a PDA that stayed joined through a dropped link is still
    // in the server's device store and needs no new registration, only its uploads go on.
    for (Device& device : m_devices) {
        // A registration still waiting for its answer is sent again under a new request number.
        // Refused devices and those that left are passed over.
        if (device.state == RegState::Unsent || device.state == RegState::Sent)
            sendReg(device);
        else if (device.state == RegState::Accepted && device.spec.type == 3)
            onAccepted(device);
    }
}

void RadioSim::sendReg(Device& device) {
    // Each sending takes a fresh number, so a late answer to an earlier one no longer matches the
    // device.
    device.requestId = m_nextRequestId++;
    device.state = RegState::Sent;
    write(LinkType::Reg, regBody({device.requestId, device.spec.type, device.spec.number, device.spec.address}));
}

void RadioSim::handleRegAnswer(const RegAnswerBody& answer) {
    for (Device& device : m_devices) {
        // State and number must both fit. A second answer to the same request finds the device no
        // longer in state Sent and is reported as unknown.
        if (device.state != RegState::Sent || device.requestId != answer.requestId)
            continue;
        const QString who = QStringLiteral("registered %1 %2 at %3: ")
                                .arg(typeName(device.spec.type))
                                .arg(device.spec.number)
                                .arg(hexAddress(device.spec.address));
        if (answer.result == 0) {
            device.state = RegState::Accepted;
            say(who + QStringLiteral("accepted"));
            if (device.spec.type == 3)
                onAccepted(device);
        } else {
            device.state = RegState::Refused;
            const QString why = answer.result == 1   ? QStringLiteral(" (number in use)")
                                : answer.result == 2 ? QStringLiteral(" (address in use)")
                                                     : QString();
            say(who + QStringLiteral("refused %1").arg(answer.result) + why);
        }
        return;
    }
    say(QStringLiteral("REG_ANSWER for unknown request %1: %2").arg(answer.requestId).arg(answer.result));
}

// Runs after an acceptance and again for a PDA that was still joined when the server came back, so
// both parts must bear being called repeatedly.
void RadioSim::onAccepted(Device& pda) {
    if (!m_options.uploadDir.isEmpty() && !pda.uploadedFolder) {
        // Set before the uploads begin, so the folder goes out once per PDA and a file that fails
        // is not tried again. The names are sorted, which keeps the order the same on every run.
        pda.uploadedFolder = true;
        const QDir folder(m_options.uploadDir);
        const QStringList names = folder.entryList(QDir::Files, QDir::Name);
        for (const QString& name : names)
            uploadFile(pda.spec.number, folder.filePath(name));
    }
    if (m_options.orderRate > 0 && (m_options.orderCount == 0 || pda.ordersSent < m_options.orderCount)) {
        // Clock and base are restarted together, so the time without a connection is not made up
        // by a burst of orders.
        pda.ordersSince.start();
        pda.ordersAtStart = pda.ordersSent;
        if (!m_orderTimer->isActive())
            m_orderTimer->start();
    }
}

// Sends every accepted PDA's orders that have fallen due since its pacing began, and stops the
// timer once none has any left. onAccepted() starts it again when needed.
void RadioSim::onOrderTick() {
    bool more = false;
    for (Device& pda : m_devices) {
        // An invalid clock means that onAccepted() has not started orders for this PDA.
        if (pda.spec.type != 3 || pda.state != RegState::Accepted || !pda.ordersSince.isValid())
            continue;
        // The number of orders that should be out by now. The added 1 sends the first order at the
        // start instead of one interval later: at 2 orders a second, with 5 sent before and 1300
        // ms gone, 5 + 2 + 1 = 8 are due.
        qint64 due = pda.ordersAtStart +
                     qint64(std::floor(double(pda.ordersSince.elapsed()) * m_options.orderRate / 1000.0)) + 1;
        if (m_options.orderCount > 0)
            due = std::min<qint64>(due, m_options.orderCount);
        // Catches up on all orders missed by a late tick. The order is counted before upload()
        // runs, so the connection is tested first; otherwise a dropped order would count as sent.
        while (pda.ordersSent < due && serverConnected()) {
            const int order = ++pda.ordersSent;
            const QString text = QStringLiteral("点菜单:%1\r\n台号:A%2\r\n宫保鸡丁,1,份\r\n米饭,2,碗\r\n")
                                     .arg(order)
                                     .arg(pda.spec.number);
            upload(pda.spec.number, "O" + QByteArray::number(order) + ".TXT", foundation::toGbk(text));
        }
        if (m_options.orderCount == 0 || pda.ordersSent < m_options.orderCount)
            more = true;
    }
    if (!more)
        m_orderTimer->stop();
}

void RadioSim::handleSend(SendBody send) {
    // Has to be worked out before the next line moves the frame away.
    const bool chunk = !send.frame.isEmpty() && quint8(send.frame.at(0)) == DownloadCode;
    // Whether a chunk fails is settled on arrival and only chunks advance the share, so the
    // pattern follows from the order of the chunks and not from other frames or from timing.
    AirFrame frame{std::move(send), chunk && m_failShare.nextFails()};
    if (chunk)
        ++m_chunksReceived;
    if (m_options.airRate == 0) {
        transmit(frame, true);
    } else {
        m_airQueue.enqueue(std::move(frame));
        if (!m_airBusy)
            startNextAirFrame();
    }
    // Testing for equality drops the link once, as the count goes on rising over later
    // connections. At air rate 0 this chunk has already been transmitted and its statuses are
    // flushed; with a rate it is still queued and gets lost.
    if (chunk && m_options.dropLinkAfter && m_chunksReceived == *m_options.dropLinkAfter)
        dropLink();
}

// The frame stays at the head of the queue while it is on the air. Its status 1 goes out now, its
// outcome from onAirFrameDone(); only one frame is on the air at a time.
void RadioSim::startNextAirFrame() {
    if (m_airQueue.isEmpty()) {
        m_airBusy = false;
        return;
    }
    m_airBusy = true;
    const SendBody& send = m_airQueue.head().send;
    write(LinkType::SendStatus, sendStatusBody({send.queueId, 1, 0, quint32(send.frame.size())}));
    // The timer takes an int, and an airtime above INT_MAX would turn negative without the limit.
    m_airTimer->start(int(std::min<quint32>(airtimeMs(send.frame.size(), m_options.airRate), INT_MAX)));
}

void RadioSim::onAirFrameDone() {
    if (m_airQueue.isEmpty())
        return;
    const AirFrame done = m_airQueue.dequeue();
    // Passes false because startNextAirFrame() has already reported the start. The outcome is
    // written before the next frame begins, so the statuses of two frames do not mix.
    transmit(done, false);
    startNextAirFrame();
}

// Decides the fate of one frame and reports it: status 1 at the start if asked for, then 2 when at
// least one PDA receives it, or -1 when it is made to fail or nobody is there.
void RadioSim::transmit(const AirFrame& frame, bool reportSending) {
    const SendBody& send = frame.send;
    const quint32 length = quint32(send.frame.size());
    const quint32 airtime = reportedAirtimeMs(length);
    // The pointers lead into m_devices, so devices must not be added or removed until the
    // deliveries below are done.
    std::vector<Device*> receivers;
    for (Device& device : m_devices) {
        if (device.spec.type != 3 || device.state == RegState::Left)
            continue;
        // A broadcast reaches only accepted PDAs. A frame to a single address also reaches a PDA
        // whose registration is still open or was refused, as long as it has not left.
        if (send.networkAddress == BroadcastAddress ? device.state == RegState::Accepted
                                                    : device.spec.address == send.networkAddress)
            receivers.push_back(&device);
    }
    if (reportSending)
        write(LinkType::SendStatus, sendStatusBody({send.queueId, 1, 0, length}));
    // Comes before the test for receivers, so a chunk chosen to fail is reported as such even when
    // nobody has its address.
    if (frame.fails) {
        write(LinkType::SendStatus, sendStatusBody({send.queueId, -1, airtime, length}));
        say(QStringLiteral("frame 04 to %1: made to fail, %2 bytes").arg(hexAddress(send.networkAddress)).arg(length));
        return;
    }
    if (receivers.empty()) {
        write(LinkType::SendStatus, sendStatusBody({send.queueId, -1, airtime, length}));
        sayFrame(QStringLiteral("frame %1 to %2: no PDA there, %3 bytes")
                     .arg(send.frame.isEmpty() ? QStringLiteral("(empty)")
                                               : QString::fromLatin1(send.frame.left(1).toHex().toUpper()))
                     .arg(hexAddress(send.networkAddress))
                     .arg(length));
        return;
    }
    // Written before the delivery, so the server learns that the frame went out before it gets a
    // PDA's confirmation of it.
    write(LinkType::SendStatus, sendStatusBody({send.queueId, 2, airtime, length}));
    for (Device* pda : receivers)
        deliverTo(*pda, send.frame);
}

// Sorts by the first byte: A2 is a reply to confirm, 04 a download chunk, and anything else, an
// empty frame included, is only printed.
void RadioSim::deliverTo(Device& pda, const QByteArray& frame) {
    const quint8 code = frame.isEmpty() ? 0 : quint8(frame.at(0));
    if (!frame.isEmpty() && code == 0xA2) {
        handleReply(pda, frame);
    } else if (!frame.isEmpty() && code == 0x04) {
        handleDownload(pda, frame);
    } else {
        sayFrame(
            QStringLiteral("frame %1 to PDA %2, %3 bytes")
                .arg(frame.isEmpty() ? QStringLiteral("(empty)") : QString::fromLatin1(frame.left(1).toHex().toUpper()))
                .arg(pda.spec.number)
                .arg(frame.size()));
    }
}

void RadioSim::handleReply(Device& pda, const QByteArray& frame) {
    // The size is tested first so that byte 3, the name length, exists when it is read. A frame
    // cut short inside the name gets no confirmation.
    if (frame.size() < 4 || frame.size() < 4 + quint8(frame.at(3))) {
        sayFrame(QStringLiteral("A2 to PDA %1: cut short, %2 bytes").arg(pda.spec.number).arg(frame.size()));
        return;
    }
    const quint8 pdaField = quint8(frame.at(1));
    const quint8 serial = quint8(frame.at(2));
    const int nameLength = quint8(frame.at(3));
    const QString name = foundation::fromGbk(frame.mid(4, nameLength));
    // What follows the name: nothing at all, a single byte that cannot hold the length, or two
    // length bytes and the content. None of these cases prevents the confirmation.
    const qsizetype rest = frame.size() - 4 - nameLength;
    QString content;
    if (rest == 0) {
        content = QStringLiteral("no content");
    } else if (rest == 1) {
        content = QStringLiteral("cut short");
    } else {
        const int length = (quint8(frame.at(4 + nameLength)) << 8) | quint8(frame.at(5 + nameLength));
        content = QStringLiteral("%1 bytes").arg(length);
        // An empty file travels as length 0 and one byte 0.
        const qsizetype carried = rest - 2;
        if (carried != length && !(length == 0 && carried == 1))
            content += QStringLiteral(" (frame carries %1)").arg(carried);
    }
    QString line =
        QStringLiteral("A2 to PDA %1 serial %2 file %3 %4").arg(pda.spec.number).arg(serial).arg(name, content);
    // The frame has one byte for the number, so it is compared with the low byte of the PDA's own
    // number. A mismatch is only noted.
    if (pdaField != quint8(pda.spec.number))
        line += QStringLiteral(" (PDA field %1)").arg(pdaField);
    sayFrame(line);
    // Number and serial are echoed from the frame, not taken from the device, so the server can
    // match the confirmation with what it sent. After a broadcast each receiver sends one.
    const char confirmation[] = {char(0xA3), char(pdaField), char(serial)};
    sendUserData(pda, QByteArray(confirmation, 3));
}

// Feeds the PDA's own assembler and prints what became of the download. A whole file is saved and
// then recorded by hold().
void RadioSim::handleDownload(Device& pda, const QByteArray& frame) {
    using Kind = DownloadAssembler::Outcome::Kind;
    const DownloadAssembler::Outcome outcome = pda.download.take(frame);
    const qint32 number = pda.spec.number;
    // Printed first, because it concerns the file that ended before the one this frame completed.
    if (!outcome.earlierProblem.isEmpty())
        say(QStringLiteral("download incomplete PDA %1: %2").arg(number).arg(outcome.earlierProblem));
    switch (outcome.kind) {
    case Kind::Rejected:
    case Kind::Incomplete:
        say(QStringLiteral("download incomplete PDA %1: %2").arg(number).arg(outcome.problem));
        return;
    case Kind::ChunkTaken:
        sayFrame(QStringLiteral("download chunk PDA %1: %2 of %3, %4 bytes")
                     .arg(number)
                     .arg(outcome.chunkNumber)
                     .arg(outcome.chunkCount)
                     .arg(frame.size() - DownloadAssembler::HeaderSize));
        return;
    case Kind::Complete:
        break;
    }
    QDir().mkpath(m_options.outDir);
    // The counter makes the name unique per PDA, starting with -1.bin, and rises even if saving
    // then fails.
    const QString path =
        QDir(m_options.outDir).absoluteFilePath(QStringLiteral("PDA%1-%2.bin").arg(number).arg(++pda.downloadsSaved));
    QFile file(path);
    // A write that stores fewer bytes than asked counts as a failure too. The download is then not
    // recorded as held.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(outcome.file) != outcome.file.size()) {
        say(QStringLiteral("download complete PDA %1: %2 bytes, cannot save %3: %4")
                .arg(number)
                .arg(outcome.file.size())
                .arg(path, file.errorString()));
        return;
    }
    const QByteArray hash = QCryptographicHash::hash(outcome.file, QCryptographicHash::Sha256).toHex();
    say(QStringLiteral("download complete PDA %1: %2 bytes in %3 chunks sha256 %4 -> %5")
            .arg(number)
            .arg(outcome.file.size())
            .arg(outcome.chunkCount)
            .arg(QString::fromLatin1(hash), path));
    hold(pda, hash, outcome.file.size());
}

// Files are told apart by their content alone: the same bytes received again raise the count
// instead of adding an entry. The list on disk is rewritten in full each time, with a line of
// hash, size and count per file.
void RadioSim::hold(Device& pda, const QByteArray& sha256, qsizetype bytes) {
    const auto found = std::find_if(pda.held.begin(), pda.held.end(),
                                    [&sha256](const HeldFile& file) { return file.sha256 == sha256; });
    if (found == pda.held.end())
        pda.held.push_back(HeldFile{sha256, bytes, 1});
    else
        ++found->times;
    QByteArray text;
    for (const HeldFile& file : pda.held)
        text += file.sha256 + ' ' + QByteArray::number(file.bytes) + ' ' + QByteArray::number(file.times) + '\n';
    const QString path = QDir(m_options.outDir).absoluteFilePath(QStringLiteral("PDA%1-held.txt").arg(pda.spec.number));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        say(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

// Without a number every PDA is listed, including those that hold nothing or have left the
// network.
void RadioSim::sayHeld(std::optional<qint32> pdaNumber) {
    if (pdaNumber && !findPda(*pdaNumber)) {
        say(QStringLiteral("held: no PDA %1").arg(*pdaNumber));
        return;
    }
    for (const Device& device : m_devices) {
        if (device.spec.type != 3 || (pdaNumber && device.spec.number != *pdaNumber))
            continue;
        // Repeats count here but not as files: one file received three times and another once give
        // "2 files, 4 whole downloads".
        int downloads = 0;
        for (const HeldFile& file : device.held)
            downloads += file.times;
        say(QStringLiteral("held PDA %1: %2 files, %3 whole downloads")
                .arg(device.spec.number)
                .arg(device.held.size())
                .arg(downloads));
        for (const HeldFile& file : device.held)
            say(QStringLiteral("held PDA %1 %2 %3 bytes, received %4 times")
                    .arg(device.spec.number)
                    .arg(QString::fromLatin1(file.sha256))
                    .arg(file.bytes)
                    .arg(file.times));
    }
}

// Without a connection the message is dropped silently, so callers that want this noticed must
// test beforehand, as announce() and upload() do.
void RadioSim::write(LinkType type, const QByteArray& body) {
    if (serverConnected())
        m_socket->write(encodeMessage(type, body));
}

void RadioSim::sendUserData(const Device& pda, const QByteArray& frame) {
    write(LinkType::UserData, userDataBody(pda.spec.address, m_deliverySequence, frame));
    // One sequence for the whole coordinator: two deliveries in a row never carry the same
    // number, whichever PDAs they come from.
    m_deliverySequence = nextInCycle(m_deliverySequence);
}

// Only type 3 is searched, so another kind of device with the same number is not mistaken for a
// PDA. The result is null when there is none.
RadioSim::Device* RadioSim::findPda(qint32 number) {
    for (Device& device : m_devices)
        if (device.spec.type == 3 && device.spec.number == number)
            return &device;
    return nullptr;
}

void RadioSim::say(const QString& line) {
    Q_EMIT lineWritten(line);
}

// For lines that come with single frames, which quiet mode leaves out; outcomes and problems
// mostly go through say() and appear in either mode.
void RadioSim::sayFrame(const QString& line) {
    if (!m_options.quiet)
        say(line);
}

} // namespace relvano::radiosim
