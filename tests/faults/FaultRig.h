// The rig of the fault and load tests: the real relvano program run headless in a temporary
// application folder, a coordinator on loopback that the test drives message by message (delivery
// sequence numbers, resends, cutting the link), and a host connected to the server's TCP channel.
#pragma once

#include "support/WaitFor.h"

#include "radio/LinkFrame.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>

namespace relvano::faults {

inline constexpr int Patience = 10000; // ms; generous for a loaded machine

// The bytes of an A0 upload frame: PDA number, message serial number, file name, content.
QByteArray uploadFrame(int pda, int serial, const QByteArray& name, const QByteArray& content);

// Waits, running the event loop, until the condition holds or timeoutMs pass.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = Patience) {
    return testing::waitFor(condition, timeoutMs);
}

// A coordinator stand-in listening on one loopback port for its whole life: answers INIT with 1,
// records the frames the server queues, delivers what the test tells it to.
class TestCoordinator : public QObject {
public:
    TestCoordinator();

    quint16 port() const { return m_port; }
    bool connected() const { return m_socket != nullptr; }
    int connections() const { return m_connections; }
    int initCount() const { return m_inits; }

    // USER_DATA with the given delivery sequence number and frame.
    void deliver(quint8 sequence, const QByteArray& frame);
    // The next delivery sequence number (0, 1, 2 … wrapping), for tests that only need fresh ones.
    quint8 nextSequence() { return m_sequence++; }
    void deliverFresh(const QByteArray& frame) { deliver(nextSequence(), frame); }
    // Bytes written to the link as they are (whole messages built by the test).
    void deliverRaw(const QByteArray& bytes);

    // Cuts the link: the connection is aborted and nobody listens until restore().
    void cut();
    [[nodiscard]] bool restore();
    // Called for every SEND right after it was recorded (e.g. to cut the link mid-download).
    std::function<void(const radio::SendBody&)> onSend;

    QList<radio::SendBody> sent;

private:
    void accept();
    void read();

    QTcpServer m_server;
    QTcpSocket* m_socket = nullptr;
    radio::LinkDeframer m_deframer;
    quint16 m_port = 0;
    quint8 m_sequence = 0;
    int m_connections = 0;
    int m_inits = 0;
};

// The host application on the TCP channel: collects the notifications "PDA|serial|file".
class HostClient : public QObject {
public:
    struct Notification {
        int pda = 0;
        int serial = 0;
        QString fileName;
    };

    void connectTo(quint16 port);
    void drop();
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Notifications parsed so far; the TCP stream carries them without separators, so file names
    // of the tests always end in ".TXT".
    QList<Notification> notifications() const;
    int countFor(const QString& fileName) const;

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

// A temporary application folder and the relvano program run headless over it.
class ServerRun : public QObject {
public:
    ServerRun();
    ~ServerRun() override;

    QString path(const QString& relative) const;
    void writeFile(const QString& relative, const QByteArray& bytes) const;
    QByteArray readFile(const QString& relative) const;

    // MainSet.ini: notify mode SCK over TCP on hostPort, device table in TXT, radio on the coordinator.
    void writeMainSet(quint16 hostPort, quint16 radioPort);

    // The program, with wrapper (e.g. setpriv, prlimit) in front when given.
    [[nodiscard]] bool start(const QStringList& wrapper = {});
    // The command line of relvano itself, for wrappers.
    QString program() const;
    // "quit" on standard input; true when the process ended with exit code 0.
    [[nodiscard]] bool quit();
    void kill();
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }
    void send(const QByteArray& command) { m_process.write(command); }

    // "module|description" of every event-log or error-log line, day files in order.
    QStringList events() const { return logLines(QStringLiteral("Event")); }
    QStringList errors() const { return logLines(QStringLiteral("Error")); }
    bool started() const;

    // Names of the files in TXT matching the pattern.
    QStringList txtFiles(const QString& pattern = QStringLiteral("*")) const;

    // Hands the folder to "nobody" (running as root) so that file modes bind the server; the
    // wrapper that runs it as nobody. Empty when not root (the modes bind already) or on failure.
    [[nodiscard]] bool handToUnprivilegedUser(QStringList& wrapper);

    QTemporaryDir dir;
    QString out;
    QString err;

private:
    QStringList logLines(const QString& kind) const;
    QProcess m_process;
};

// Free loopback port with nobody listening.
quint16 freePort();

} // namespace relvano::faults
