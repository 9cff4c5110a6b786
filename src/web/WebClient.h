// One browser on the web console's WebSocket: its text messages in, its console session's
// messages out, one per text message.
#pragma once

#include "console/ConsoleSession.h"

#include <QObject>

class QWebSocket;

namespace relvano::web {

class WebClient : public QObject {
    Q_OBJECT

public:
    // Takes the socket. session: the login's token, so that its logout ends the connection.
    WebClient(QWebSocket* socket, QByteArray session, console::ConsolePublisher& publisher,
              console::CommandQueue& queue, const foundation::Log& log, const QString& name, QObject* parent);

    const QByteArray& session() const { return m_session; }
    // Closes the connection and goes.
    void end();

private:
    void receive(const QByteArray& message);

    QWebSocket* m_socket;
    QByteArray m_session;
    console::ConsoleSession m_console;
    QList<QByteArray> m_waiting;
    bool m_reading = false;
};

} // namespace relvano::web
