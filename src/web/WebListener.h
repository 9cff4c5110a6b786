// The web console's listening socket. It reads each connection's request head first (bounded in
// size and time): a WebSocket upgrade goes to the WebSocket server only once the gate lets it,
// otherwise it is answered and closed here; any other request goes on to the HTTP server, which
// takes its connections from this listener's pending ones. Under HTTPS the TLS handshake comes
// first.
#pragma once

#include "WebAnswer.h"
#include "WebGate.h"

#include <QSslConfiguration>
#include <QTcpServer>
#include <functional>
#include <optional>

class QWebSocket;
class QWebSocketServer;

namespace relvano::web {

class WebListener : public QTcpServer {
    Q_OBJECT

public:
    // How long a connection may take to send its request head (and finish TLS).
    static constexpr int HeadTimeoutMs = 10000;

    // Says why an upgrade is refused; nothing lets it through.
    using UpgradeCheck = std::function<std::optional<WebAnswer>(const WebRequest& request)>;

    // tls: the certificate and key under HTTPS, nothing for HTTP. The WebSocket server must outlive it.
    WebListener(std::optional<QSslConfiguration> tls, UpgradeCheck check, QWebSocketServer& webSockets,
                QObject* parent = nullptr);

    // The connection under a WebSocket this listener handed over: the WebSocket server does not say
    // which, and the console's messages are written to it directly. Nothing when it is gone.
    QTcpSocket* connectionOf(const QWebSocket& webSocket) const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void readHead(QTcpSocket* socket);

    std::optional<QSslConfiguration> m_tls;
    UpgradeCheck m_check;
    QWebSocketServer& m_webSockets;
};

} // namespace relvano::web
