#include "WebListener.h"

#include "RequestHead.h"

#include <QSslSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace relvano::web {

WebListener::WebListener(std::optional<QSslConfiguration> tls, UpgradeCheck check, QWebSocketServer& webSockets,
                         QObject* parent)
    : QTcpServer(parent)
    , m_tls(std::move(tls))
    , m_check(std::move(check))
    , m_webSockets(webSockets) {}

void WebListener::incomingConnection(qintptr descriptor) {
    QTcpSocket* socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // The head is read from the buffer without taking it, so that the server it goes to reads it
    // whole; the buffer stops there, so a peer cannot make it grow.
    socket->setReadBufferSize(HeadLimit);
    auto* timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    timeout->start(HeadTimeoutMs);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (auto* secure = qobject_cast<QSslSocket*>(socket)) {
        secure->setSslConfiguration(*m_tls);
        connect(secure, &QSslSocket::encrypted, this, [this, secure] {
            connect(secure, &QTcpSocket::readyRead, this, [this, secure] { readHead(secure); });
            readHead(secure);
        });
        connect(secure, &QSslSocket::sslErrors, secure, [secure] { secure->abort(); });
        secure->startServerEncryption();
        return;
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHead(socket); });
}

void WebListener::readHead(QTcpSocket* socket) {
    const HeadRead read = readRequestHead(socket->peek(HeadLimit));
    if (read.status == HeadRead::Status::Incomplete)
        return;
    // From here on the connection is no longer this listener's to watch.
    disconnect(socket, nullptr, this, nullptr);
    disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    for (QTimer* timer : socket->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        delete timer;
    socket->setReadBufferSize(0);

    const auto refuse = [socket](const WebAnswer& answer) {
        socket->write(serializeClosing(answer));
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
    };
    if (read.status == HeadRead::Status::Bad) {
        refuse(WebGate::plain(socket->bytesAvailable() >= HeadLimit ? 431 : 400));
        return;
    }
    if (const std::optional<int> status = read.head.bodyRefusal()) {
        refuse(WebGate::plain(*status));
        return;
    }
    if (read.head.isWebSocketUpgrade()) {
        const WebRequest request{read.head, {}, socket->peerAddress().toString()};
        if (const std::optional<WebAnswer> refusal = m_check(request)) {
            refuse(*refusal);
            return;
        }
        m_webSockets.handleConnection(socket);
        Q_EMIT socket->readyRead();
        return;
    }
    addPendingConnection(socket);
    // The HTTP server connects to its connections' readyRead when it takes them: what came already
    // is handed over this way.
    Q_EMIT newConnection();
    Q_EMIT socket->readyRead();
}

QTcpSocket* WebListener::connectionOf(const QWebSocket& webSocket) const {
    // The listener stays the parent of every connection it accepted; the two ends name one.
    for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
        if (socket->peerPort() == webSocket.peerPort() && socket->localPort() == webSocket.localPort() &&
            socket->peerAddress() == webSocket.peerAddress())
            return socket;
    }
    return nullptr;
}

} // namespace relvano::web
