// The radio control over the coordinator link: the three methods and four events of the control,
// spoken to the coordinator over a serial port or a TCP connection (see docs/radio-link.md).
#pragma once

#include "radio/LinkFrame.h"
#include "radio/RadioControl.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <optional>

class QEventLoop;
class QIODevice;
class QTimer;

namespace relvano::foundation {
class Foundation;
}

namespace relvano::radio {

// Where the coordinator is: "tcp:HOST:PORT", or a serial device path.
struct LinkEndpoint {
    enum class Kind { Tcp, Serial };
    Kind kind = Kind::Serial;
    QString host;     // TCP only
    quint16 port = 0; // TCP only
    QString device;   // serial only
    QString text;     // the setting as given, for log lines
};
// Nothing for an empty setting, or "tcp:" without a host or a port number of 1..65535.
std::optional<LinkEndpoint> parseLinkEndpoint(const QString& setting);

class CoordinatorLink : public QObject, public RadioControl {
    Q_OBJECT
public:
    // Frames sent without a final status that the link holds before it refuses more.
    static constexpr int MaxOutstandingFrames = 1024;
    static constexpr int InitTimeoutMs = 3000;
    static constexpr int ReconnectIntervalMs = 2000;
    // The module name of the link's event-log lines.
    static constexpr char16_t LogModule[] = u"frmMain.Mestrel1";

    explicit CoordinatorLink(foundation::Foundation& foundation, QObject* parent = nullptr);
    ~CoordinatorLink() override;

    void setEventHandler(RadioEvents* handler) override;
    // Reads [Radio] Port of MainSet.ini, opens it, sends INIT and waits up to 3 s for the answer
    // (other messages meanwhile are raised as events after this returns, in order).
    // -1000 when the setting is missing or invalid or the port cannot be opened; 0 when the
    // coordinator answered 0 or did not answer; otherwise its answer.
    qint32 initialise() override;
    // Sends CLOSE and closes the port; stops reconnecting. Does nothing when closed.
    void close() override;
    // count is taken within 0..frame.size(). -1000 while the link is not open; -1 when 1,024 frames
    // are outstanding or the frame is longer than one message can carry; otherwise the queue ID.
    qint32 queueFrame(qint32 networkAddress, const QByteArray& frame, qint32 count, qint32 sendMode) override;

    bool isOpen() const { return m_state == State::Open; }
    int outstandingFrames() const { return int(m_outstanding.size()); }

Q_SIGNALS:
    // The link broke while the server ran / it is open again after a break.
    void linkLost();
    void linkRestored();

private:
    enum class State { Closed, Opening, Open, Down };

    struct HeldMessage {
        LinkMessage message;
        quint64 connection = 0;
    };

    bool startOpening();
    bool waitUntilOpen();
    // Runs the event loop until quitWaiting() or InitTimeoutMs, whichever comes first.
    void waitForWakeUp();
    void onDeviceOpened();
    void onDeviceFailed(const QString& reason);
    void onReadyRead();
    void readMessages(quint64 connection);
    void onReconnectTick();
    void dropDevice();
    bool writeMessage(const QByteArray& bytes);
    void handleMessage(LinkMessage message);
    void deliver(const LinkMessage& message, quint64 connection);
    void deliverHeld();
    void quitWaiting();

    foundation::Foundation& m_foundation;
    RadioEvents* m_handler = nullptr;
    State m_state = State::Closed;
    std::optional<LinkEndpoint> m_endpoint;
    QPointer<QIODevice> m_device;
    quint64 m_connection = 0; // counts opened connections, so a late answer never crosses to a new one
    LinkDeframer m_deframer;
    QTimer* m_reconnectTimer = nullptr;
    QEventLoop* m_waitLoop = nullptr;
    bool m_awaitingInitResult = false;
    std::optional<qint32> m_initResult;
    bool m_holdEvents = false;
    bool m_deliveringHeld = false;
    quint64 m_holdRound = 0; // tells a late flush of held events from an earlier initialise
    QList<HeldMessage> m_held;
    QSet<quint32> m_outstanding;
    quint32 m_nextQueueId = 1;
};

} // namespace relvano::radio
