// The UDP host channel ("udpServer"): bound on all addresses at BindPort, notifications to
// RemoteHost:RemotePort, requests only from the addresses of RemoteHost.
#pragma once

#include "HostFailure.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <optional>

class QUdpSocket;

namespace relvano::host {

class UdpHostChannel : public QObject {
    Q_OBJECT
public:
    explicit UdpHostChannel(QObject* parent = nullptr);
    ~UdpHostChannel() override;

    // Resolves the remote host (an address or a name; empty text or an unknown name leaves it
    // without addresses: every send fails and every datagram is ignored) and binds all addresses on
    // the port (0: a free port, see port()). Returns the bind failure with the socket's number and
    // text; a port already bound by anyone is a failure.
    [[nodiscard]] std::optional<HostFailure> bind(const QString& remoteHost, quint16 remotePort, quint16 bindPort);
    void close();

    // Sends the bytes as one datagram to the remote host and port.
    [[nodiscard]] std::optional<HostFailure> send(const QByteArray& bytes);

    bool isBound() const;
    quint16 port() const;
    // True when the sender address is one of the remote host's (IPv4 and IPv4-mapped IPv6 alike).
    bool isFromRemoteHost(const QHostAddress& sender) const;

Q_SIGNALS:
    // One datagram from the remote host.
    void dataArrived(const QByteArray& bytes);

private:
    void readPending();

    QUdpSocket* m_socket;
    QString m_remoteHost;
    QList<QHostAddress> m_remoteAddresses;
    quint16 m_remotePort = 0;
};

} // namespace relvano::host
