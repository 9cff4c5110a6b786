/*
 * Builds the web console's parts, connects them and takes them down again. start() turns the
 * settings into a gate, a WebSocket server, an HTTP front and a listener, which asks the gate
 * about each upgrade. Upgraded connections come back through acceptWebSockets() and become
 * WebClient children of this object; the child list is the only record of them. Sessions and the
 * login limiter share one clock.
 */
#include "WebConsole.h"

#include "HttpFront.h"
#include "Metrics.h"
#include "TlsFiles.h"
#include "WebClient.h"
#include "WebGate.h"
#include "WebListener.h"
#include "WebSettings.h"

#include "foundation/Foundation.h"

#include <QWebSocket>
#include <QWebSocketServer>

namespace relvano::web {

namespace {

constexpr char16_t ListenModule[] = u"WebConsole.Listen";
constexpr int SessionCheckMs = 60 * 1000;

} // namespace

WebConsole::WebConsole(foundation::Foundation& foundation, console::ConsolePublisher& publisher,
                       console::CommandQueue& queue, QObject* parent)
    : QObject(parent)
    , m_foundation(foundation)
    , m_publisher(publisher)
    , m_queue(queue)
    , m_sessions([this] { return m_clock.elapsed(); })
    , m_limiter([this] { return m_clock.elapsed(); }) {
    // The store and the limiter read this clock through their lambdas. It does not follow the
    // system's date, so setting the date neither ends nor prolongs a session.
    m_clock.start();
    m_sessionCheck.setInterval(SessionCheckMs);
    // A session that runs out sends no signal, so its clients may stay up to a minute longer. A
    // logout calls the same method at once, through the gate.
    connect(&m_sessionCheck, &QTimer::timeout, this, &WebConsole::endClientsWithoutSession);
}

WebConsole::~WebConsole() {
    // QObject's destructor would delete the clients only after the members, the listener among
    // them, were gone.
    close();
}

bool WebConsole::refuse(qint32 number, const QString& description) {
    m_foundation.log.WriteErrorLog(ListenModule, number, description);
    return false;
}

bool WebConsole::start() {
    const WebSettings settings = WebSettings::read(m_foundation.folder);
    if (settings.off())
        return true;
    QString error;
    const std::optional<ListenAddress> listen = parseListen(settings.listen, error);
    if (!listen)
        return refuse(1, settings.listen + u": " + error);
    // A loopback console may start without a password; the gate then offers only the setup page
    // until one is set.
    if (!listen->loopback() && settings.passwordHash.isEmpty())
        return refuse(2, settings.listen + u": not a loopback address and no password is set (relvano --set-password)");
    std::optional<QSslConfiguration> tls;
    if (settings.https()) {
        tls = readTlsFiles(settingsPath(m_foundation.folder, settings.certificate),
                           settingsPath(m_foundation.folder, settings.key), error);
        if (!tls)
            return refuse(3, error);
    }

    const foundation::AppFolder folder = m_foundation.folder;
    m_gate = std::make_unique<WebGate>(WebGate::Options{listen->loopback(), listen->port, tls.has_value()},
                                       WebGate::Sources{[folder] { return WebSettings::readPasswordHash(folder); },
                                                        [this] { return formatMetrics(takeMetrics(m_publisher)); },
                                                        [this] { endClientsWithoutSession(); }},
                                       m_sessions, m_limiter);
    m_webSockets = std::make_unique<QWebSocketServer>(QStringLiteral("relvano"), QWebSocketServer::NonSecureMode);
    m_webSockets->setHandshakeTimeout(std::chrono::milliseconds(WebListener::HeadTimeoutMs));
    connect(m_webSockets.get(), &QWebSocketServer::newConnection, this, &WebConsole::acceptWebSockets);
    m_http = std::make_unique<HttpFront>(*m_gate);
    m_listener = new WebListener(
        tls, [this](const WebRequest& request) { return m_gate->refuseConsole(request); }, *m_webSockets);
    // Nothing owns the listener before bind() below, so a failed listen has to delete it here.
    if (!m_listener->listen(listen->address, listen->port)) {
        const QString reason = m_listener->errorString();
        delete m_listener;
        m_listener = nullptr;
        m_http.reset();
        return refuse(4, settings.listen + u": " + reason);
    }
    m_http->bind(m_listener);
    m_sessionCheck.start();
    return true;
}

// Clients go first, since they write to connections that are the listener's children. They are
// deleted outright because end() would leave them alive until the event loop runs. The listener is
// only forgotten here, as m_http deletes it, and the WebSocket server goes last because the
// listener refers to it. A second call finds nothing left to do.
void WebConsole::close() {
    m_sessionCheck.stop();
    for (WebClient* client : findChildren<WebClient*>(Qt::FindDirectChildrenOnly))
        delete client;
    if (m_listener)
        m_listener->close();
    m_listener = nullptr;
    m_http.reset();
    m_webSockets.reset();
}

quint16 WebConsole::port() const {
    return m_listener ? m_listener->serverPort() : 0;
}

void WebConsole::acceptWebSockets() {
    while (m_webSockets && m_webSockets->hasPendingConnections()) {
        QWebSocket* socket = m_webSockets->nextPendingConnection();
        // The gate let the upgrade through with a valid session: the cookie names it.
        WebRequest request;
        // The name is in lower case because sessionToken() compares it exactly.
        request.head.headers.append(qMakePair(QByteArray("cookie"), socket->request().rawHeader("Cookie")));
        const std::optional<QByteArray> session = m_gate->session(request);
        QTcpSocket* connection = m_listener ? m_listener->connectionOf(*socket) : nullptr;
        // The session may have ended, or the connection gone, since the upgrade was checked.
        if (!session || !connection) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const QString name = u"web console client " + QString::number(++m_accepted);
        new WebClient(socket, connection, *session, m_publisher, m_queue, m_foundation.log, name, this);
    }
}

// end() deletes with deleteLater(), so the pointers in this list stay valid through the loop.
// Clients that share a session, such as two tabs of one browser, end together.
void WebConsole::endClientsWithoutSession() {
    for (WebClient* client : findChildren<WebClient*>(Qt::FindDirectChildrenOnly)) {
        if (!m_sessions.valid(client->session()))
            client->end();
    }
}

} // namespace relvano::web
