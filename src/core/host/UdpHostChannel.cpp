#include "UdpHostChannel.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>

#include <algorithm>

namespace relvano::host {

namespace {

QList<QHostAddress> resolve(const QString& host) {
    if (host.isEmpty())
        return {};
    QHostAddress address;
    if (address.setAddress(host))
        return {address};
    // A name is looked up once, when the channel is set up.
    return QHostInfo::fromName(host).addresses();
}

} // namespace

UdpHostChannel::UdpHostChannel(QObject* parent)
    : QObject(parent)
    , m_socket(new QUdpSocket(this)) {
    connect(m_socket, &QUdpSocket::readyRead, this, &UdpHostChannel::readPending);
}

UdpHostChannel::~UdpHostChannel() = default;

std::optional<HostFailure> UdpHostChannel::bind(const QString& remoteHost, quint16 remotePort, quint16 bindPort) {
    close();
    m_remoteHost = remoteHost;
    m_remoteAddresses = resolve(remoteHost);
    m_remotePort = remotePort;
    // Without address sharing, a port that another socket has bound is refused instead of shared.
    if (!m_socket->bind(QHostAddress::Any, bindPort, QAbstractSocket::DontShareAddress))
        return HostFailure{m_socket->error(), m_socket->errorString()};
    return std::nullopt;
}

void UdpHostChannel::close() {
    m_socket->close();
}

std::optional<HostFailure> UdpHostChannel::send(const QByteArray& bytes) {
    if (!isBound())
        return HostFailure{QAbstractSocket::OperationError,
                           QStringLiteral("The UDP endpoint is not bound: the notification cannot be sent")};
    if (m_remoteAddresses.isEmpty())
        return HostFailure{QAbstractSocket::HostNotFoundError,
                           u"RemoteHost \"" + m_remoteHost + u"\" has no address: the notification cannot be sent"};
    // An IPv4 address first: it is reachable whether the endpoint got a dual-stack socket or not.
    const auto ipv4 = std::find_if(m_remoteAddresses.cbegin(), m_remoteAddresses.cend(),
                                   [](const QHostAddress& a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
    const QHostAddress target = ipv4 != m_remoteAddresses.cend() ? *ipv4 : m_remoteAddresses.first();
    if (m_socket->writeDatagram(bytes, target, m_remotePort) != bytes.size())
        return HostFailure{m_socket->error(), m_socket->errorString()};
    return std::nullopt;
}

bool UdpHostChannel::isBound() const {
    return m_socket->state() == QAbstractSocket::BoundState;
}

quint16 UdpHostChannel::port() const {
    return isBound() ? m_socket->localPort() : 0;
}

bool UdpHostChannel::isFromRemoteHost(const QHostAddress& sender) const {
    return std::any_of(m_remoteAddresses.cbegin(), m_remoteAddresses.cend(), [&](const QHostAddress& address) {
        return address.isEqual(sender, QHostAddress::TolerantConversion);
    });
}

void UdpHostChannel::readPending() {
    const QPointer<UdpHostChannel> self(this);
    // A bounded batch per wake-up; readyRead comes again for what is left.
    for (int batch = 0; batch < 256 && isBound() && m_socket->hasPendingDatagrams(); ++batch) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            return;
        // Only the host may ask for anything; others are dropped without a trace.
        if (!isFromRemoteHost(datagram.senderAddress()))
            continue;
        Q_EMIT dataArrived(datagram.data());
        if (!self)
            return;
    }
}

} // namespace relvano::host
