// The web console: the running server's console for browsers, over HTTP or HTTPS with a
// WebSocket at /console carrying the console's messages, behind the operator's password, and
// /metrics for monitoring. It is the local console socket's sibling: every client is a console
// session like the socket's.
#pragma once

#include "LoginLimiter.h"
#include "SessionStore.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>

class QWebSocketServer;

namespace relvano::foundation {
class Foundation;
}
namespace relvano::console {
class CommandQueue;
class ConsolePublisher;
} // namespace relvano::console

namespace relvano::web {

class HttpFront;
class WebGate;
class WebListener;

class WebConsole : public QObject {
    Q_OBJECT

public:
    // The foundation, the publisher and the queue must outlive it.
    WebConsole(foundation::Foundation& foundation, console::ConsolePublisher& publisher, console::CommandQueue& queue,
               QObject* parent = nullptr);
    ~WebConsole() override;

    // Listens as [Web] says. Listen=off: nothing, true. A bad address, a non-loopback address
    // without a password, a certificate or key that cannot be read, or a port that cannot be bound
    // give one error line, "WebConsole.Listen", and false: the server runs without it.
    bool start();
    // Ends every client's connection and stops listening.
    void close();
    // The port it listens on; 0 when it does not.
    quint16 port() const;

private:
    void acceptWebSockets();
    void endClientsWithoutSession();
    bool refuse(qint32 number, const QString& description);

    foundation::Foundation& m_foundation;
    console::ConsolePublisher& m_publisher;
    console::CommandQueue& m_queue;
    QElapsedTimer m_clock;
    SessionStore m_sessions;
    LoginLimiter m_limiter;
    std::unique_ptr<WebGate> m_gate;
    std::unique_ptr<QWebSocketServer> m_webSockets;
    std::unique_ptr<HttpFront> m_http;
    WebListener* m_listener = nullptr; // owned by m_http
    QTimer m_sessionCheck;
    int m_accepted = 0;
};

} // namespace relvano::web
