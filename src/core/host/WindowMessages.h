// Window messages of mode "MSG" carried as local datagrams: a window that receives messages binds
// a Unix datagram socket at <application folder>/run/hwnd-<handle>; posting a message sends one
// 12-byte datagram (message, wParam, lParam, each unsigned 32-bit little-endian) to that socket.
#pragma once

#include "HostFailure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <optional>

class QSocketNotifier;

namespace relvano::host {

// The message that carries all host traffic, and the window's close request.
inline constexpr quint32 HostMessage = 1280;
inline constexpr quint32 CloseMessage = 16;
inline constexpr qsizetype WindowMessageSize = 12;

struct WindowMessage {
    quint32 message = 0;
    quint32 wParam = 0;
    quint32 lParam = 0;

    bool operator==(const WindowMessage&) const = default;
};

// The 12 bytes of a posted message.
QByteArray encodeWindowMessage(const WindowMessage& message);
// The message of a datagram; empty unless the datagram is exactly 12 bytes long.
std::optional<WindowMessage> decodeWindowMessage(QByteArrayView datagram);

// Socket path of a window handle below an application folder.
QString windowSocketPath(const QString& applicationFolder, qint32 handle);

// Posts a message to a window; never blocks. False (the failed post) when the handle is not
// positive, no socket is bound at the handle's path, or the window's queue is full.
[[nodiscard]] bool postWindowMessage(const QString& applicationFolder, qint32 handle, const WindowMessage& message);

// One window's socket: bound while the window exists, a signal for every 12-byte datagram that
// reaches it (other datagrams are dropped). Runs on the Qt event loop of its thread.
class WindowMessages : public QObject {
    Q_OBJECT
public:
    explicit WindowMessages(QString applicationFolder, QObject* parent = nullptr);
    ~WindowMessages() override;

    // Binds the window's socket, creating the folder run (mode 0700) when it is missing and
    // replacing a stale file of the same name. Returns the system's failure (errno and its text)
    // when the folder or the socket cannot be made; a window already bound is closed first.
    [[nodiscard]] std::optional<HostFailure> bind(qint32 handle);
    // Closes the socket and removes its file; nothing happens when not bound. Safe to call from a
    // slot of messageReceived: no further message is emitted after it.
    void close();

    bool isBound() const { return m_fd >= 0; }
    qint32 handle() const { return m_handle; }
    const QString& applicationFolder() const { return m_applicationFolder; }

    [[nodiscard]] bool post(qint32 handle, const WindowMessage& message) const {
        return postWindowMessage(m_applicationFolder, handle, message);
    }

Q_SIGNALS:
    void messageReceived(quint32 message, quint32 wParam, quint32 lParam);

private:
    void readPending();

    QString m_applicationFolder;
    QString m_socketPath;
    qint32 m_handle = 0;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace relvano::host
