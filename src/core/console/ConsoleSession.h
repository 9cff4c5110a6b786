// One client of the running server's console, whatever carries its messages (the local socket, a
// WebSocket): it gets hello, the state, ready and every change; its commands go to the command
// queue and their replies back to it. A client that does not read is dropped once 8 MiB wait for
// it, so that it never slows the radio, the host or the disk.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace relvano::foundation {
class Log;
}

namespace relvano::console {

class CommandQueue;
class ConsolePublisher;

class ConsoleSession : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 QueueLimit = 8 * 1024 * 1024;

    // Messages wait this long at the most to go out together: a busy server writes to each client
    // a few times a second instead of once per activity line.
    static constexpr int BatchMilliseconds = 10;

    // What carries the messages.
    struct Transport {
        // Queues messages for the client, in order.
        std::function<void(const QList<QByteArray>& messages)> send;
        // The bytes queued for the client that it has not taken yet.
        std::function<qint64()> waitingBytes;
        // Ends the connection at once; what waits is thrown away.
        std::function<void()> abort;
    };

    // The publisher, the queue and the log must outlive the session. name: the client as the log
    // names it.
    ConsoleSession(ConsolePublisher& publisher, CommandQueue& queue, const foundation::Log& log, Transport transport,
                   QString name, QObject* parent = nullptr);
    ~ConsoleSession() override;

    // Subscribes: hello, the state and ready go out at once.
    void start();
    // One message from the client: a command is queued, anything else is answered at once with a
    // reply whose ok is false. Nothing else happens.
    void receive(const QByteArray& message);
    // A message longer than the limit came, which the transport did not keep: refused likewise.
    void receiveTooLong();
    // The client's connection is gone: nothing more goes out, a command of its that still runs ends
    // unanswered.
    void stop();
    // Hands what waits to the transport now rather than with the next batch.
    void flush();

private:
    void send(const QByteArray& message);

    ConsolePublisher& m_publisher;
    CommandQueue& m_queue;
    const foundation::Log& m_log;
    Transport m_transport;
    QString m_name;
    int m_subscription = 0;
    bool m_stopped = false;
    QList<QByteArray> m_batch;
    qint64 m_batchBytes = 0;
    qint64 m_transportBytes = 0; // what the transport held when last asked
    QTimer m_flush;
};

} // namespace relvano::console
