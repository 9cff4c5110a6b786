#include "StandardInputCommands.h"

#include "console/CommandQueue.h"

#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace relvano::app {

StandardInputCommands::StandardInputCommands(console::CommandQueue& queue, std::shared_ptr<console::LineSink> sink,
                                             QObject* parent)
    : QObject(parent)
    , m_queue(queue)
    , m_sink(std::move(sink)) {}

void StandardInputCommands::listen(int fileDescriptor) {
    stopListening();
    if (fcntl(fileDescriptor, F_GETFD) == -1)
        return; // closed: no commands, the server runs on
    m_fileDescriptor = fileDescriptor;
    m_notifier = new QSocketNotifier(fileDescriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StandardInputCommands::readAvailable);
}

void StandardInputCommands::stopListening() {
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    m_fileDescriptor = -1;
}

void StandardInputCommands::readAvailable() {
    if (!m_notifier)
        return;
    char buffer[4096];
    const ssize_t count = ::read(m_fileDescriptor, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    QPointer<StandardInputCommands> self(this);
    if (count <= 0) {
        // The end of the input is no command: a last unterminated line still counts.
        const QByteArray last = std::exchange(m_pending, QByteArray());
        stopListening();
        if (!last.trimmed().isEmpty())
            m_queue.submit(QString::fromUtf8(last), console::LineCommands::Origin::StandardInput, m_sink);
        return;
    }
    m_pending.append(buffer, count);
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        // A command may let events through, this reader's own among them: nothing of the loop's
        // state is held across it, and the queue keeps the order.
        m_queue.submit(QString::fromUtf8(line), console::LineCommands::Origin::StandardInput, m_sink);
        if (!self)
            return;
    }
}

} // namespace relvano::app
