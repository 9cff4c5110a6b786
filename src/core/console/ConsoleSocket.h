// The local console socket, run/console.sock in the application folder: a Unix stream socket
// carrying the console's messages, one JSON object a line in both directions, to anyone on the
// machine in the folder's owner or group (mode 0660: that is its only check).
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace relvano::foundation {
class AppFolder;
class Foundation;
} // namespace relvano::foundation

namespace relvano::console {

class CommandQueue;
class ConsolePublisher;

class ConsoleSocket : public QObject {
    Q_OBJECT

public:
    // The socket's path below the application folder.
    static QString path(const foundation::AppFolder& folder);

    // The foundation, the publisher and the queue must outlive it.
    ConsoleSocket(foundation::Foundation& foundation, ConsolePublisher& publisher, CommandQueue& queue,
                  QObject* parent = nullptr);
    ~ConsoleSocket() override;

    // Makes run/ and the socket, replacing one that a server which died left behind (the folder's
    // lock says no other server runs here). A failure gives one error line, "ConsoleSocket.Listen",
    // and the server runs without it.
    bool listen();
    // Ends every client's connection and removes the socket.
    void close();

private:
    void accept();

    foundation::Foundation& m_foundation;
    ConsolePublisher& m_publisher;
    CommandQueue& m_queue;
    QLocalServer m_server;
    int m_accepted = 0;
};

} // namespace relvano::console
