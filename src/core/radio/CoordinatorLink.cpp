#include "radio/CoordinatorLink.h"

#include "foundation/Foundation.h"
#include "foundation/OperatorPort.h"

#include <QEventLoop>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <exception>

namespace relvano::radio {

namespace {

constexpr quint32 LastQueueId = 0x7FFFFFFF;
constexpr qint64 FlushThreshold = 16384;

bool isFinalStatus(qint8 status) {
    return status == qint8(SendStatus::NoRecord) || status == qint8(SendStatus::Failed) ||
           status == qint8(SendStatus::Sent);
}

} // namespace

std::optional<LinkEndpoint> parseLinkEndpoint(const QString& setting) {
    const QString text = setting.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    LinkEndpoint endpoint;
    endpoint.text = text;
    if (!text.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive)) {
        endpoint.kind = LinkEndpoint::Kind::Serial;
        endpoint.device = text;
        return endpoint;
    }
    // The port follows the last colon, so an IPv6 host ("tcp:::1:5000") keeps its colons.
    const QString rest = text.mid(4);
    const qsizetype colon = rest.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    bool numeric = false;
    const uint port = rest.mid(colon + 1).toUInt(&numeric);
    if (!numeric || port == 0 || port > 65535)
        return std::nullopt;
    QString host = rest.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty())
        return std::nullopt;
    endpoint.kind = LinkEndpoint::Kind::Tcp;
    endpoint.host = host;
    endpoint.port = quint16(port);
    return endpoint;
}

CoordinatorLink::CoordinatorLink(foundation::Foundation& foundation, QObject* parent)
    : QObject(parent)
    , m_foundation(foundation)
    , m_reconnectTimer(new QTimer(this)) {
    m_reconnectTimer->setInterval(ReconnectIntervalMs);
    connect(m_reconnectTimer, &QTimer::timeout, this, &CoordinatorLink::onReconnectTick);
}

CoordinatorLink::~CoordinatorLink() {
    m_reconnectTimer->stop();
    dropDevice();
}

void CoordinatorLink::setEventHandler(RadioEvents* handler) {
    m_handler = handler;
}

qint32 CoordinatorLink::initialise() {
    if (m_state != State::Closed)
        close();
    m_endpoint = parseLinkEndpoint(m_foundation.profile.GetFromINI(u"MainSet.ini", u"Radio", u"Port"));
    if (!m_endpoint)
        return RadioLibraryMissing;

    // Everything but INIT_RESULT that comes while waiting is held and raised after we return.
    m_held.clear();
    m_holdEvents = true;
    m_state = State::Opening;
    if (!startOpening() || !waitUntilOpen()) {
        dropDevice();
        m_state = State::Closed;
        m_holdEvents = false;
        m_held.clear();
        return RadioLibraryMissing;
    }

    m_initResult.reset();
    m_awaitingInitResult = true;
    if (writeMessage(encodeMessage(LinkType::Init)) && m_awaitingInitResult)
        waitForWakeUp();
    m_awaitingInitResult = false;

    const quint64 round = ++m_holdRound;
    QTimer::singleShot(0, this, [this, round] {
        if (round == m_holdRound)
            deliverHeld();
    });
    return m_initResult.value_or(RadioInitFailed);
}

void CoordinatorLink::close() {
    m_reconnectTimer->stop();
    m_held.clear();
    m_holdEvents = false;
    ++m_holdRound;
    if (m_state == State::Open && m_device) {
        const QByteArray closing = encodeMessage(LinkType::Close);
        m_device->write(closing);
        // Let CLOSE reach the coordinator before the port goes.
        if (auto* socket = qobject_cast<QTcpSocket*>(m_device.data())) {
            socket->disconnect(this);
            socket->disconnectFromHost();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(1000);
        } else {
            m_device->waitForBytesWritten(1000);
        }
    }
    dropDevice();
    m_state = State::Closed;
    quitWaiting();
}

qint32 CoordinatorLink::queueFrame(qint32 networkAddress, const QByteArray& frame, qint32 count, qint32 sendMode) {
    if (m_state != State::Open || !m_device)
        return RadioLibraryMissing;
    if (m_outstanding.size() >= MaxOutstandingFrames)
        return RadioQueueFull;
    const qsizetype size = std::clamp<qsizetype>(count, 0, frame.size());
    if (size > LinkMaxSendFrame)
        return RadioQueueFull;

    quint32 id = m_nextQueueId;
    while (m_outstanding.contains(id)) // only after a wrap-around with a frame still unanswered
        id = id >= LastQueueId ? 1 : id + 1;
    const QByteArray message = encodeSend(id, quint16(networkAddress), quint8(sendMode), frame.constData(), size);
    if (!writeMessage(message))
        return RadioLibraryMissing;
    m_outstanding.insert(id);
    m_nextQueueId = id >= LastQueueId ? 1 : id + 1;
    return qint32(id);
}

bool CoordinatorLink::startOpening() {
    dropDevice();
    if (m_endpoint->kind == LinkEndpoint::Kind::Tcp) {
        auto* socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, this, &CoordinatorLink::onDeviceOpened);
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { onDeviceFailed(socket->errorString()); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this] { onDeviceFailed(QStringLiteral("connection closed")); });
        connect(socket, &QTcpSocket::readyRead, this, &CoordinatorLink::onReadyRead);
        m_device = socket;
        socket->connectToHost(m_endpoint->host, m_endpoint->port);
        return true;
    }

    auto* port = new QSerialPort(this);
    port->setPortName(m_endpoint->device);
    port->setBaudRate(QSerialPort::Baud115200);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite)) {
        delete port;
        return false;
    }
    connect(port, &QSerialPort::errorOccurred, this, [this, port](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
            error == QSerialPort::WriteError || error == QSerialPort::UnknownError)
            onDeviceFailed(port->errorString());
    });
    connect(port, &QSerialPort::readyRead, this, &CoordinatorLink::onReadyRead);
    m_device = port;
    onDeviceOpened();
    return true;
}

bool CoordinatorLink::waitUntilOpen() {
    if (m_state == State::Open)
        return true;
    if (!m_device)
        return false;
    waitForWakeUp();
    return m_state == State::Open;
}

void CoordinatorLink::waitForWakeUp() {
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    m_waitLoop = &loop;
    timeout.start(InitTimeoutMs);
    loop.exec();
    m_waitLoop = nullptr;
}

void CoordinatorLink::onDeviceOpened() {
    ++m_connection;
    m_deframer.clear();
    if (auto* socket = qobject_cast<QTcpSocket*>(m_device.data()))
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_state == State::Opening) {
        m_state = State::Open;
        quitWaiting();
        return;
    }
    if (m_state != State::Down)
        return;
    m_state = State::Open;
    m_reconnectTimer->stop();
    // The coordinator answers INIT again; that answer is taken and dropped.
    if (!writeMessage(encodeMessage(LinkType::Init)))
        return;
    const QString line = QStringLiteral("与协调器的连接已恢复: ") + m_endpoint->text;
    m_foundation.log.WriteEventLog(LogModule, line);
    m_foundation.console.setStatusText(1, line);
    Q_EMIT linkRestored();
}

void CoordinatorLink::onDeviceFailed(const QString& reason) {
    switch (m_state) {
    case State::Closed:
        return;
    case State::Opening:
        dropDevice();
        quitWaiting();
        return;
    case State::Down: // a reconnection attempt failed; the timer tries again
        dropDevice();
        return;
    case State::Open:
        break;
    }
    dropDevice();
    m_state = State::Down;
    // Frames in flight on the broken link will never get a status.
    m_outstanding.clear();
    m_awaitingInitResult = false;
    quitWaiting();
    const QString line =
        QStringLiteral("与协调器的连接已断开(") + reason + QStringLiteral(")，每2秒重新连接: ") + m_endpoint->text;
    m_foundation.log.WriteEventLog(LogModule, line);
    // The operator sees why frames are refused from now on, before the first refusal box.
    m_foundation.console.setStatusText(1, line);
    m_reconnectTimer->start();
    if (m_handler)
        m_handler->linkLost();
    Q_EMIT linkLost();
}

void CoordinatorLink::onReadyRead() {
    if (!m_device)
        return;
    const quint64 connection = m_connection;
    RadioEvents* const handler = m_handler;
    if (handler)
        handler->eventsBegin();
    readMessages(connection);
    // The handler may have been taken away meanwhile (its server is going): only one that is still
    // the handler is ended.
    if (handler && handler == m_handler)
        handler->eventsEnd();
}

void CoordinatorLink::readMessages(quint64 connection) {
    // Bytes that arrive while a handler lets waiting events run are buffered by the socket without
    // a new readyRead (it is not emitted recursively): read again until nothing is left, or they
    // would wait for the coordinator's next bytes.
    while (m_device && connection == m_connection) {
        const qint64 available = m_device->bytesAvailable();
        if (available > 0) {
            char* room = m_deframer.prepareAppend(available);
            m_deframer.commitAppend(qsizetype(std::max<qint64>(m_device->read(room, available), 0)));
        }
        bool handled = false;
        // A handler may close the link or let it break (through the event pump): stop reading then.
        while (m_device && connection == m_connection) {
            std::optional<LinkMessage> message = m_deframer.next();
            if (!message)
                break;
            handleMessage(std::move(*message));
            handled = true;
        }
        if (!handled || !m_device || m_device->bytesAvailable() <= 0)
            break;
    }
}

void CoordinatorLink::onReconnectTick() {
    if (m_state != State::Down) {
        m_reconnectTimer->stop();
        return;
    }
    // An attempt still pending from the last tick is given up and started afresh.
    if (!startOpening())
        dropDevice();
}

void CoordinatorLink::dropDevice() {
    m_deframer.clear();
    if (!m_device)
        return;
    QIODevice* device = m_device.data();
    m_device = nullptr;
    device->disconnect(this);
    if (auto* socket = qobject_cast<QTcpSocket*>(device))
        socket->abort();
    else
        device->close();
    device->deleteLater();
}

bool CoordinatorLink::writeMessage(const QByteArray& bytes) {
    if (!m_device || bytes.isEmpty())
        return false;
    if (m_device->write(bytes) == bytes.size()) {
        // The sockets hand their buffer to the system one block per turn of the event loop; a
        // burst of download frames is pushed on at once instead, as far as the system takes it.
        if (m_device->bytesToWrite() >= FlushThreshold) {
            if (auto* socket = qobject_cast<QTcpSocket*>(m_device.data()))
                socket->flush();
            else if (auto* port = qobject_cast<QSerialPort*>(m_device.data()))
                port->flush();
        }
        return true;
    }
    onDeviceFailed(m_device ? m_device->errorString() : QString());
    return false;
}

void CoordinatorLink::handleMessage(LinkMessage message) {
    switch (LinkType(message.type)) {
    case LinkType::InitResult: {
        const std::optional<qint32> result = parseInitResultBody(message.body);
        if (result && m_awaitingInitResult) {
            m_initResult = *result;
            m_awaitingInitResult = false;
            quitWaiting();
        }
        return;
    }
    case LinkType::SendStatus: {
        // The count of outstanding frames follows the coordinator at once, even while events are held.
        const std::optional<SendStatusBody> status = parseSendStatusBody(message.body);
        if (!status)
            return;
        if (isFinalStatus(status->status))
            m_outstanding.remove(status->queueId);
        break;
    }
    case LinkType::UserData:
    case LinkType::Reg:
    case LinkType::CdOnline:
        break;
    default: // unknown types and server-bound types are skipped
        return;
    }
    if (m_holdEvents) {
        m_held.append(HeldMessage{std::move(message), m_connection});
        return;
    }
    deliver(message, m_connection);
}

void CoordinatorLink::deliver(const LinkMessage& message, quint64 connection) {
    // The handlers report their own failures; this only keeps an escaped exception out of the loop.
    try {
        switch (LinkType(message.type)) {
        case LinkType::Reg: {
            const std::optional<RegBody> registration = parseRegBody(message.body);
            if (!registration)
                return;
            qint32 result = 0;
            if (m_handler)
                m_handler->COMMDATAREGEVENT(registration->deviceType, registration->deviceNumber,
                                            registration->networkAddress, result);
            if (m_state == State::Open && connection == m_connection)
                (void)writeMessage(encodeMessage(LinkType::RegAnswer, regAnswerBody(registration->requestId, result)));
            return;
        }
        case LinkType::UserData: {
            const std::optional<UserDataBody> data = parseUserDataBody(message.body);
            if (data && m_handler)
                m_handler->COMMDATAUSEREVENT(data->frame, qint32(data->frame.size()), data->sourceAddress,
                                             data->sequenceNumber);
            return;
        }
        case LinkType::SendStatus: {
            const std::optional<SendStatusBody> status = parseSendStatusBody(message.body);
            if (status && m_handler)
                m_handler->COMMDATASENDDATANOBLOCKNOTIFY(qint32(status->queueId), status->status,
                                                         qint32(status->milliseconds), qint32(status->lengthInBytes));
            return;
        }
        case LinkType::CdOnline: {
            const std::optional<CdOnlineBody> online = parseCdOnlineBody(message.body);
            if (online && m_handler)
                m_handler->COMMDATACDONLINE(online->channel, online->panId);
            return;
        }
        default:
            return;
        }
    } catch (const std::exception& failure) {
        m_foundation.reporter.ReportError(LogModule, 0, QString::fromLocal8Bit(failure.what()),
                                          foundation::ReportLogOnly);
    } catch (...) {
        m_foundation.reporter.ReportError(LogModule, 0, QStringLiteral("unknown failure in a radio event"),
                                          foundation::ReportLogOnly);
    }
}

void CoordinatorLink::deliverHeld() {
    if (m_deliveringHeld)
        return;
    m_deliveringHeld = true;
    // Messages that arrive while these are raised (a handler may run the event pump) join the
    // end of the list, so the order of the stream is kept.
    while (!m_held.isEmpty()) {
        const HeldMessage held = m_held.takeFirst();
        deliver(held.message, held.connection);
    }
    m_deliveringHeld = false;
    m_holdEvents = false;
}

void CoordinatorLink::quitWaiting() {
    if (m_waitLoop)
        m_waitLoop->quit();
}

} // namespace relvano::radio
