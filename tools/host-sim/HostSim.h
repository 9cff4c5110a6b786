// The host ordering application's stand-in: joins the server's host channel in one of its three
// modes, prints each notification, answers uploads on request or by itself, and sends requests.
#pragma once

#include "HostSimOptions.h"
#include "host/WindowMessages.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <functional>

class QTcpSocket;
class QUdpSocket;

namespace relvano::hostsim {

class HostSim : public QObject {
    Q_OBJECT
public:
    // Every output line goes to `print`, already without its line end.
    HostSim(HostSimOptions options, std::function<void(const QString&)> print, QObject* parent = nullptr);
    ~HostSim() override;

    // Binds the window (msg), starts connecting (tcp) or binds the port (udp). False with a message
    // printed when that is impossible.
    bool start();
    // Runs one command line (see hostSimUsage()).
    void executeCommand(const QString& line);

Q_SIGNALS:
    void quitRequested();

private:
    void say(const QString& line);
    void status(const QString& line);
    void connectToServer();
    void onWindowMessage(quint32 message, quint32 wParam, quint32 lParam);
    void onNotificationText(const QByteArray& bytes);
    void readTcp();
    void readUdp();
    void answer(qint64 pdaNumber, qint64 serialNumber, const QString& fileName);
    bool sendText(const QString& text);
    bool postToServer(quint32 message, quint32 wParam, quint32 lParam);

    HostSimOptions m_options;
    std::function<void(const QString&)> m_print;
    host::WindowMessages* m_window = nullptr;
    QTcpSocket* m_tcp = nullptr;
    QUdpSocket* m_udp = nullptr;
    QTimer m_retry;
    qint32 m_serverHandle = 0;
    QHostAddress m_serverAddress;
    quint16 m_serverPort = 0;
};

} // namespace relvano::hostsim
