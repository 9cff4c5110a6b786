// One browser on the web console's WebSocket: its text messages in, its console session's
// messages out, one per text message, each batch written to its connection in one block.
#pragma once

#include "console/ConsoleSession.h"

#include <QObject>
#include <QPointer>

class QTcpSocket;
class QWebSocket;

namespace relvano::web {

class WebClient : public QObject {
    Q_OBJECT

public:
    // Takes the socket. connection: the TCP (or TLS) connection under it, which the messages are
    // written to. session: the login's token, so that its logout ends the connection.
    WebClient(QWebSocket* socket, QTcpSocket* connection, QByteArray session, console::ConsolePublisher& publisher,
              console::CommandQueue& queue, const foundation::Log& log, const QString& name, QObject* parent);

    const QByteArray& session() const { return m_session; }
    // Closes the connection and goes.
    void end();

private:
    void receive(const QByteArray& message);
    void send(const QList<QByteArray>& messages);

    QWebSocket* m_socket;
    QPointer<QTcpSocket> m_connection;
    QByteArray m_session;
    console::ConsoleSession m_console;
    QList<QByteArray> m_waiting;
    bool m_reading = false;
};

} // namespace relvano::web
