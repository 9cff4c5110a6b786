#include "TcpHostChannel.h"

#include "foundation/Reporter.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace relvano::host {

TcpHostChannel::TcpHostChannel(const foundation::Reporter& reporter, QObject* parent)
    : QObject(parent)
    , m_reporter(reporter)
    , m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &TcpHostChannel::tcpServer_ConnectionRequest);
}

TcpHostChannel::~TcpHostChannel() {
    close();
}

std::optional<HostFailure> TcpHostChannel::listen(const QHostAddress& address, quint16 port) {
    close();
    if (!m_server->listen(address, port))
        return HostFailure{m_server->serverError(), m_server->errorString()};
    m_address = address;
    // Listening again after a connection uses the same port, also when a free one was chosen.
    m_port = m_server->serverPort();
    m_open = true;
    return std::nullopt;
}

void TcpHostChannel::close() {
    m_open = false;
    m_server->close();
    if (QTcpSocket* connection = m_connection) {
        m_connection = nullptr;
        connection->disconnect(this);
        connection->abort();
        // close() may run inside one of the connection's own signals.
        connection->deleteLater();
    }
}

std::optional<HostFailure> TcpHostChannel::send(const QByteArray& bytes) {
    if (!hasConnection())
        return HostFailure{QAbstractSocket::OperationError,
                           QStringLiteral("No host connection: the notification cannot be sent")};
    if (m_connection->write(bytes) != bytes.size())
        return HostFailure{m_connection->error(), m_connection->errorString()};
    m_connection->flush();
    return std::nullopt;
}

qint64 TcpHostChannel::unsentBytes() const {
    return m_connection ? m_connection->bytesToWrite() : 0;
}

bool TcpHostChannel::isListening() const {
    return m_server->isListening();
}

bool TcpHostChannel::hasConnection() const {
    return m_connection && m_connection->state() == QAbstractSocket::ConnectedState;
}

void TcpHostChannel::tcpServer_ConnectionRequest() {
    QTcpSocket* connection = m_server->nextPendingConnection();
    // The first connection is the one host connection: nothing listens any more, and connections
    // that were waiting behind it are refused (closing the listener drops them).
    m_server->close();
    if (!connection) {
        m_reporter.ReportError(u"frmMain.tcpServer_ConnectionRequest", m_server->serverError(), m_server->errorString(),
                               foundation::ReportBoxAndLog);
        return;
    }
    if (m_connection || !m_open) {
        connection->abort();
        connection->deleteLater();
        return;
    }
    m_connection = connection;
    // Each notification goes out as soon as it is written, not held back to join the next one:
    // the host reads them one arrival at a time.
    connection->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(connection, &QTcpSocket::readyRead, this, &TcpHostChannel::readConnection);
    connect(connection, &QTcpSocket::disconnected, this, &TcpHostChannel::connectionEnded);
    // Data that came with the connection is read as soon as the loop runs again.
    if (connection->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &TcpHostChannel::readConnection, Qt::QueuedConnection);
    if (connection->state() != QAbstractSocket::ConnectedState) {
        QMetaObject::invokeMethod(this, &TcpHostChannel::connectionEnded, Qt::QueuedConnection);
        return;
    }
    Q_EMIT hostConnected();
}

void TcpHostChannel::readConnection() {
    const QPointer<TcpHostChannel> self(this);
    const QPointer<QTcpSocket> connection = m_connection;
    // Data may come in while a request is being served (nested handling); it is read here
    // afterwards, one read per pass, instead of waiting for the next arrival.
    while (self && connection && connection == m_connection && connection->bytesAvailable() > 0)
        Q_EMIT dataArrived(connection->readAll());
}

void TcpHostChannel::connectionEnded() {
    QTcpSocket* connection = m_connection;
    if (!connection || connection->state() == QAbstractSocket::ConnectedState)
        return;
    // Whatever the host wrote just before it closed is still served.
    const QPointer<TcpHostChannel> self(this);
    readConnection();
    if (!self || m_connection != connection)
        return;
    m_connection = nullptr;
    connection->disconnect(this);
    connection->deleteLater();
    if (!m_open)
        return;
    if (!m_server->listen(m_address, m_port))
        m_reporter.ReportError(u"frmMain.tcpServer_Close", m_server->serverError(), m_server->errorString(),
                               foundation::ReportBoxAndLog);
}

} // namespace relvano::host
