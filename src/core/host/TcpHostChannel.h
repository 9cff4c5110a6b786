// The TCP host channel ("tcpServer"): a listener for the host, one host connection at a time,
// listening again once that connection has ended.
#pragma once

#include "HostFailure.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace relvano::foundation {
class Reporter;
}

namespace relvano::host {

class TcpHostChannel : public QObject {
    Q_OBJECT
public:
    explicit TcpHostChannel(const foundation::Reporter& reporter, QObject* parent = nullptr);
    ~TcpHostChannel() override;

    // Starts listening on the address and port (port 0: a free port, see port()). Returns the
    // listener's failure (address in use, address not available) with the socket's number and text.
    [[nodiscard]] std::optional<HostFailure> listen(const QHostAddress& address, quint16 port);
    // Stops listening and closes the host connection; the channel stays closed.
    void close();

    // Writes the bytes to the host connection. Fails when no host is connected or the write fails.
    [[nodiscard]] std::optional<HostFailure> send(const QByteArray& bytes);

    bool isListening() const;
    bool hasConnection() const;
    // Bytes written to the host connection that the system has not taken yet.
    qint64 unsentBytes() const;
    // The port listened on (the one chosen when port 0 was asked for); 0 before listen().
    quint16 port() const { return m_port; }

Q_SIGNALS:
    // One read of the host connection: everything that had arrived, taken whole.
    void dataArrived(const QByteArray& bytes);
    // A host connection was accepted and is the one host connection now.
    void hostConnected();

private:
    void tcpServer_ConnectionRequest();
    void readConnection();
    void connectionEnded();

    const foundation::Reporter& m_reporter;
    QTcpServer* m_server;
    QPointer<QTcpSocket> m_connection;
    QHostAddress m_address;
    quint16 m_port = 0;
    bool m_open = false;
};

} // namespace relvano::host
