#include "WebClient.h"

#include "TextFrames.h"

#include "console/ConsoleMessages.h"

#include <QTcpSocket>
#include <QWebSocket>

namespace relvano::web {

namespace {

// Beyond this a frame is not even read: the socket closes. Up to it, a message over the console's
// limit is refused as the local socket refuses a long line.
constexpr qint64 FrameLimit = 4 * console::MessageLimit;

} // namespace

WebClient::WebClient(QWebSocket* socket, QTcpSocket* connection, QByteArray session,
                     console::ConsolePublisher& publisher, console::CommandQueue& queue, const foundation::Log& log,
                     const QString& name, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_connection(connection)
    , m_session(std::move(session))
    , m_console(publisher, queue, log,
                console::ConsoleSession::Transport{[this](const QList<QByteArray>& messages) { send(messages); },
                                                   [socket] { return socket->bytesToWrite(); },
                                                   [socket] { socket->abort(); }},
                name) {
    socket->setParent(this);
    socket->setMaxAllowedIncomingFrameSize(FrameLimit);
    socket->setMaxAllowedIncomingMessageSize(FrameLimit);
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this](const QString& message) { receive(message.toUtf8()); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& message) { receive(message); });
    connect(socket, &QWebSocket::disconnected, this, [this] {
        m_console.stop();
        deleteLater();
    });
    m_console.start();
}

void WebClient::end() {
    m_console.stop();
    m_socket->close();
    deleteLater();
}

void WebClient::send(const QList<QByteArray>& messages) {
    // No data frame may follow a close frame: once either side began closing, nothing more goes.
    if (m_connection && m_socket->state() == QAbstractSocket::ConnectedState)
        m_connection->write(textFrames(messages));
}

void WebClient::receive(const QByteArray& message) {
    m_waiting.append(message);
    // A command may let events through, this client's next messages among them: the call that runs
    // it takes them after it, in order.
    if (m_reading)
        return;
    m_reading = true;
    QPointer<WebClient> self(this);
    while (!m_waiting.isEmpty()) {
        const QByteArray next = m_waiting.takeFirst();
        if (next.size() > console::MessageLimit)
            m_console.receiveTooLong();
        else
            m_console.receive(next);
        if (!self)
            return;
    }
    m_reading = false;
}

} // namespace relvano::web
