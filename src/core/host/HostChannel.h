// The host channel of the server: set up at start-up in the mode that MainSet.ini chooses
// (window messages "MSG", or a socket "SCK" over "TCP" or "UDP"), the upload notification, the
// host's requests, and the take-down at shut-down.
#pragma once

#include "HostFailure.h"
#include "HostInterfaces.h"
#include "MessageHook.h"
#include "NotifyJournal.h"
#include "RequestGate.h"
#include "TcpHostChannel.h"
#include "UdpHostChannel.h"
#include "WindowMessages.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace relvano::foundation {
class Foundation;
struct Modes;
} // namespace relvano::foundation

namespace relvano::host {

class HostChannel : public QObject, public HostNotifier {
    Q_OBJECT
public:
    // The modes are those read at start-up; they must outlive the channel, like the handler.
    HostChannel(foundation::Foundation& foundation, const foundation::Modes& modes, HostRequestHandler& handler,
                QObject* parent = nullptr);
    ~HostChannel() override;

    // The start-up step. "MSG": the command line is the host's window handle; the server's window
    // is bound and introduced to the host (message 1280, wParam 1, lParam the own handle); a
    // failed introduction writes the event and shows the box "发送句柄错误！" and is no failure.
    // "SCK"/"TCP": listens on [TCP] LocalHost (127.0.0.1 when empty) at [TCP] LocalPort.
    // "SCK"/"UDP": binds [UDP] BindPort (a 16-bit signed number), notifies [UDP] RemoteHost at
    // [UDP] RemotePort. Any other mode opens nothing. Returns the failure that stops start-up (a
    // command line or port that is not a number, a BindPort above 32767, a port that cannot be
    // used); the caller reports it under "frmMain.Form_Load" in mode 0.
    [[nodiscard]] std::optional<HostFailure> setUp(const QString& hostHandle);
    // The shut-down step: unbinds the window or closes the socket. Safe to call more than once and
    // from inside a request (the close request).
    void takeDown();

    // Mode "MSG": posts 1280 (wParam 0, lParam the PDA number) to the host; a failed post sets
    // status panel 1 and writes an event, and still gives true. Mode "SCK": sends the text
    // "PDA|SERIAL|FILE" in GBK on the chosen socket; a failed send is reported in mode 1 under
    // "frmMain.SendNotify" and gives false. Any other mode sends nothing and gives true.
    // Modes "MSG" and "SCK"/"TCP" journal what they cannot deliver: while older notifications wait
    // in the journal, a new one goes behind them (with the failure's report when the host cannot
    // be reached now). Journaled notifications follow in order as soon as the host is back: over
    // TCP when a host connects, one every ReplayPaceMilliseconds; by window message in a row, as
    // long as the posts succeed. Both try again every RetryMilliseconds.
    bool SendNotify(qint32 p_iPDAID, qint16 p_MSG_SN, const QString& p_strFileName) override;

    static constexpr int RetryMilliseconds = 2000;
    static constexpr int ReplayPaceMilliseconds = 50;

    // The notifications waiting in the journal.
    qsizetype waitingNotifications() const { return m_journal.size(); }
    // Called with the number waiting whenever it changes.
    void setWaitingObserver(std::function<void(qsizetype)> observer) { m_journal.setCountObserver(std::move(observer)); }

    // The server window's handle in mode "MSG"; the process ID unless set before setUp().
    qint32 ownHandle() const { return m_ownHandle; }
    void setOwnHandle(qint32 handle) { m_ownHandle = handle; }
    // The host's window handle taken from the command line (0 before setUp()).
    qint32 hostHandle() const { return m_hostHwnd; }

    // What the socket channels are doing: the ports actually used (0 when not open), whether a
    // host is connected over TCP and whether the TCP channel is listening.
    quint16 tcpPort() const { return m_tcp.isListening() || m_tcp.hasConnection() ? m_tcp.port() : 0; }
    quint16 udpPort() const { return m_udp.port(); }
    bool hasHostConnection() const { return m_tcp.hasConnection(); }
    bool isListening() const { return m_tcp.isListening(); }

    MessageHook& messageHook() { return m_hook; }

    // The socket request handlers: each arrival is read whole as GBK text.
    void tcpServer_DataArrival(const QByteArray& bytes);
    void udpServer_DataArrival(const QByteArray& bytes);

private:
    std::optional<HostFailure> setUpMessages(const QString& hostHandle);
    std::optional<HostFailure> setUpTcp();
    std::optional<HostFailure> setUpUdp();
    void serveRequests(QStringView module, const QByteArray& bytes);
    bool tcpMode() const;
    bool journals() const;
    std::optional<HostFailure> attempt(const Notification& notification);
    void reportFailure(const Notification& notification, const HostFailure& failure);
    std::optional<HostFailure> replay();
    std::optional<HostFailure> replayNow();

    foundation::Foundation& m_foundation;
    const foundation::Modes& m_modes;
    RequestGate m_gate;
    WindowMessages m_window;
    MessageHook m_hook;
    TcpHostChannel m_tcp;
    UdpHostChannel m_udp;
    NotifyJournal m_journal;
    QTimer m_retryTimer;
    QTimer m_paceTimer;
    qint32 m_ownHandle;
    qint32 m_hostHwnd = 0;
    // Counts take-downs, so that a request line served after the channel went down is dropped.
    quint64 m_takeDowns = 0;
};

} // namespace relvano::host
