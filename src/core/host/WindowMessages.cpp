/*
 * Carries small fixed-size messages between windows as datagrams on Unix sockets. Sender and
 * receiver share no state but the socket path, which both derive from the application folder and
 * the handle. Posting encodes the three numbers and sends them through a short-lived socket, while
 * a bound receiver is woken by a notifier on the Qt event loop, decodes what has queued up and
 * emits a signal per message. The receiver's descriptor doubles as its bound flag, so closing from
 * inside a slot also ends the read loop.
 */
#include "WindowMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace relvano::host {

namespace {

// The address of a socket file. sun_path holds only 107 bytes; a longer path is reached through
// its folder opened as a descriptor (/proc/self/fd/N/<name>), so any application folder works.
class SocketAddress {
public:
    // With the folder detour the address works only while this object lives, because the path
    // names its open descriptor: keep it until bind or sendto has returned.
    explicit SocketAddress(const QString& path) {
        std::memset(&m_address, 0, sizeof m_address);
        m_address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        if (fits(encoded)) {
            std::memcpy(m_address.sun_path, encoded.constData(), encoded.size());
            m_valid = true;
            return;
        }
        const QFileInfo info(path);
        m_folderFd = ::open(QFile::encodeName(info.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_folderFd < 0)
            return;
        const QByteArray viaFolder =
            "/proc/self/fd/" + QByteArray::number(m_folderFd) + '/' + QFile::encodeName(info.fileName());
        if (!fits(viaFolder)) {
            errno = ENAMETOOLONG;
            return;
        }
        std::memcpy(m_address.sun_path, viaFolder.constData(), viaFolder.size());
        m_valid = true;
    }
    ~SocketAddress() {
        if (m_folderFd >= 0)
            ::close(m_folderFd);
    }
    // A copy would close the same descriptor a second time, by then perhaps reused for something
    // else.
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    bool isValid() const { return m_valid; }
    const sockaddr* data() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    socklen_t size() const { return sizeof m_address; }

private:
    bool fits(const QByteArray& path) const {
        // The strict comparison leaves at least one zero byte from the memset as terminator: 107
        // bytes fit, 108 take the detour through the folder.
        return !path.isEmpty() && size_t(path.size()) < sizeof m_address.sun_path;
    }

    sockaddr_un m_address;
    int m_folderFd = -1;
    bool m_valid = false;
};

HostFailure systemFailure(int error) {
    return HostFailure{error, qt_error_string(error)};
}

} // namespace

QByteArray encodeWindowMessage(const WindowMessage& message) {
    QByteArray bytes(WindowMessageSize, '\0');
    // The fields lie at offsets 0, 4 and 8 whatever the machine's byte order: message 1280 (0x500)
    // becomes the bytes 00 05 00 00.
    qToLittleEndian(message.message, bytes.data());
    qToLittleEndian(message.wParam, bytes.data() + 4);
    qToLittleEndian(message.lParam, bytes.data() + 8);
    return bytes;
}

std::optional<WindowMessage> decodeWindowMessage(QByteArrayView datagram) {
    if (datagram.size() != WindowMessageSize)
        return std::nullopt;
    const char* bytes = datagram.data();
    return WindowMessage{qFromLittleEndian<quint32>(bytes), qFromLittleEndian<quint32>(bytes + 4),
                         qFromLittleEndian<quint32>(bytes + 8)};
}

QString windowSocketPath(const QString& applicationFolder, qint32 handle) {
    // Handle 7 gives run/hwnd-7 below the folder; both ends must build the name here or posts miss
    // the socket.
    return QDir(applicationFolder).filePath(u"run/hwnd-" + QString::number(handle));
}

bool postWindowMessage(const QString& applicationFolder, qint32 handle, const WindowMessage& message) {
    if (handle <= 0)
        return false;
    const SocketAddress address(windowSocketPath(applicationFolder, handle));
    if (!address.isValid())
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const QByteArray bytes = encodeWindowMessage(message);
    ssize_t sent;
    do {
        // Posting never waits for the receiver: a full queue is a failed post.
        sent = ::sendto(fd, bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL, address.data(),
                        address.size());
    } while (sent < 0 && errno == EINTR);
    ::close(fd);
    return sent == bytes.size();
}

WindowMessages::WindowMessages(QString applicationFolder, QObject* parent)
    : QObject(parent)
    , m_applicationFolder(std::move(applicationFolder)) {}

WindowMessages::~WindowMessages() {
    close();
}

std::optional<HostFailure> WindowMessages::bind(qint32 handle) {
    // Comes before the handle check, so a failed bind leaves the object unbound even if it was
    // bound before.
    close();
    if (handle <= 0)
        return systemFailure(EINVAL);
    const QByteArray runFolder = QFile::encodeName(QDir(m_applicationFolder).filePath(QStringLiteral("run")));
    // Only the last level is created, so the application folder must exist; a run folder already
    // there keeps its mode.
    if (::mkdir(runFolder.constData(), 0700) != 0 && errno != EEXIST)
        return systemFailure(errno);

    const QString socketPath = windowSocketPath(m_applicationFolder, handle);
    // A file left by a window of the same handle that ended without closing is replaced.
    ::unlink(QFile::encodeName(socketPath).constData());

    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return systemFailure(errno);
    const SocketAddress address(socketPath);
    if (!address.isValid() || ::bind(fd, address.data(), address.size()) != 0) {
        // Read before the descriptor is closed, since that call may overwrite errno.
        const int error = address.isValid() ? errno : ENAMETOOLONG;
        ::close(fd);
        return systemFailure(error);
    }
    // The members are set only once the bind has succeeded, so every earlier return leaves
    // isBound() false.
    m_fd = fd;
    m_handle = handle;
    m_socketPath = socketPath;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WindowMessages::readPending);
    return std::nullopt;
}

void WindowMessages::close() {
    if (m_fd < 0)
        return;
    // The notifier is stopped before the descriptor closes, as the system may hand the same number
    // to another file.
    if (m_notifier) {
        // close() may run inside the notifier's own signal: it is deleted once that has returned.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    ::close(m_fd);
    m_fd = -1;
    ::unlink(QFile::encodeName(m_socketPath).constData());
    m_socketPath.clear();
    m_handle = 0;
}

void WindowMessages::readPending() {
    const QPointer<WindowMessages> self(this);
    // A bounded batch per wake-up keeps a flood of datagrams from starving the other events; the
    // notifier fires again for whatever is left.
    for (int batch = 0; batch < 256 && m_fd >= 0; ++batch) {
        char buffer[WindowMessageSize];
        // MSG_TRUNC makes recv return the datagram's real length: one of 20 bytes yields 20 and is
        // dropped, not taken for a valid 12.
        const ssize_t length = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            // Usually the queue is simply empty; the notifier stays enabled for the next datagram.
            return;
        }
        if (length != WindowMessageSize)
            continue;
        const std::optional<WindowMessage> message = decodeWindowMessage(QByteArrayView(buffer, length));
        Q_EMIT messageReceived(message->message, message->wParam, message->lParam);
        // A slot may have deleted this object, so the check must precede the loop condition, which
        // reads m_fd.
        if (!self)
            return;
    }
}

} // namespace relvano::host
