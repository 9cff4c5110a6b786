#include "ConsoleSocket.h"

#include "console/ConsoleMessages.h"
#include "console/ConsoleSession.h"
#include "console/MessageLineReader.h"
#include "foundation/Foundation.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <sys/stat.h>

namespace relvano::console {

namespace {

constexpr char16_t ListenModule[] = u"ConsoleSocket.Listen";

// The messages one a line, in one piece for one write.
QByteArray linesOf(const QList<QByteArray>& messages) {
    qsizetype size = 0;
    for (const QByteArray& message : messages)
        size += message.size() + 1;
    QByteArray lines;
    lines.reserve(size);
    for (const QByteArray& message : messages)
        lines.append(message).append('\n');
    return lines;
}

// One client on the socket: its lines in, its session's messages out.
class SocketClient : public QObject {
public:
    SocketClient(QLocalSocket* socket, ConsolePublisher& publisher, CommandQueue& queue, const foundation::Log& log,
                 const QString& name, QObject* parent)
        : QObject(parent)
        , m_socket(socket)
        , m_session(publisher, queue, log,
                    ConsoleSession::Transport{
                        [socket](const QList<QByteArray>& messages) { socket->write(linesOf(messages)); },
                        [socket] { return socket->bytesToWrite(); }, [socket] { socket->abort(); }},
                    name) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::readyRead, this, [this] { readLines(); });
        connect(socket, &QLocalSocket::disconnected, this, [this] { end(); });
        m_session.start();
    }

    // Ends the connection: nothing more goes out, what waits is thrown away.
    void end() {
        if (std::exchange(m_ended, true))
            return; // the abort below says disconnected once more
        m_session.stop();
        m_socket->abort();
        deleteLater();
    }

private:
    void readLines() {
        m_lines += m_reader.feed(m_socket->readAll());
        // A command may let events through, this client's next lines among them: the call that
        // runs it takes them after it, in order.
        if (m_reading)
            return;
        m_reading = true;
        QPointer<SocketClient> self(this);
        while (!m_lines.isEmpty()) {
            const MessageLineReader::Line line = m_lines.takeFirst();
            if (line)
                m_session.receive(*line);
            else
                m_session.receiveTooLong();
            if (!self)
                return; // gone while its command ran
        }
        m_reading = false;
    }

    QLocalSocket* m_socket;
    ConsoleSession m_session;
    MessageLineReader m_reader{MessageLimit};
    QList<MessageLineReader::Line> m_lines;
    bool m_reading = false;
    bool m_ended = false;
};

} // namespace

QString ConsoleSocket::path(const foundation::AppFolder& folder) {
    return folder.path(QStringLiteral("run/console.sock"));
}

ConsoleSocket::ConsoleSocket(foundation::Foundation& foundation, ConsolePublisher& publisher, CommandQueue& queue,
                             QObject* parent)
    : QObject(parent)
    , m_foundation(foundation)
    , m_publisher(publisher)
    , m_queue(queue) {
    connect(&m_server, &QLocalServer::newConnection, this, &ConsoleSocket::accept);
}

ConsoleSocket::~ConsoleSocket() {
    close();
}

bool ConsoleSocket::listen() {
    const QString socketPath = path(m_foundation.folder);
    const QString folder = QFileInfo(socketPath).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_foundation.log.WriteErrorLog(ListenModule, 75, QString(folder + u": cannot be made"));
        return false;
    }
    // Only one server runs on a folder (its lock): a socket already there was left by one that died.
    QLocalServer::removeServer(socketPath);
    m_server.setSocketOptions(QLocalServer::UserAccessOption | QLocalServer::GroupAccessOption);
    if (!m_server.listen(socketPath)) {
        m_foundation.log.WriteErrorLog(ListenModule, qint32(m_server.serverError()),
                                       QString(socketPath + u": " + m_server.errorString()));
        return false;
    }
    ::chmod(QFile::encodeName(socketPath).constData(), 0660);
    return true;
}

void ConsoleSocket::close() {
    // A client may be inside its own handler now (the shut-down came while its command ran): it
    // ends at once and goes when the event loop has left it.
    for (QObject* client : children()) {
        if (auto* socketClient = dynamic_cast<SocketClient*>(client))
            socketClient->end();
    }
    m_server.close(); // removes the socket file
}

void ConsoleSocket::accept() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        const QString name = u"console client " + QString::number(++m_accepted);
        new SocketClient(socket, m_publisher, m_queue, m_foundation.log, name, this);
    }
}

} // namespace relvano::console
