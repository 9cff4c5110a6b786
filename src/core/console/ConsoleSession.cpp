/*
 * Carries one client's traffic: it subscribes to the publisher, gathers outgoing messages into
 * batches sent on a timer, and turns incoming bytes into queued commands whose replies leave in
 * the same batches. start subscribes once; stop is final, and after it receive, send and flush do
 * nothing. A client that reads too slowly is cut off once the batch and what the transport still
 * holds pass the limit together.
 */
#include "ConsoleSession.h"

#include "console/CommandQueue.h"
#include "console/ConsoleMessages.h"
#include "console/ConsolePublisher.h"
#include "console/LineSink.h"
#include "foundation/Log.h"

#include <QPointer>
#include <memory>

namespace relvano::console {

namespace {

constexpr char16_t DropModule[] = u"ConsoleSession.Drop";
constexpr qint32 ErrorOverflow = 6;

} // namespace

ConsoleSession::ConsoleSession(ConsolePublisher& publisher, CommandQueue& queue, const foundation::Log& log,
                               Transport transport, QString name, QObject* parent)
    : QObject(parent)
    , m_publisher(publisher)
    , m_queue(queue)
    , m_log(log)
    , m_transport(std::move(transport))
    , m_name(std::move(name)) {
    m_flush.setSingleShot(true);
    m_flush.setInterval(BatchMilliseconds);
    connect(&m_flush, &QTimer::timeout, this, &ConsoleSession::flush);
}

ConsoleSession::~ConsoleSession() {
    stop();
}

void ConsoleSession::start() {
    if (m_subscription == 0 && !m_stopped)
        m_subscription = m_publisher.subscribe([this](const QByteArray& message) { send(message); });
}

void ConsoleSession::stop() {
    m_stopped = true;
    m_flush.stop();
    m_batch.clear();
    // The number is cleared by the exchange before unsubscribe runs, so a second stop, such as the
    // destructor's, finds 0 and leaves the publisher alone.
    if (m_subscription != 0)
        m_publisher.unsubscribe(std::exchange(m_subscription, 0));
}

void ConsoleSession::receive(const QByteArray& bytes) {
    if (m_stopped)
        return;
    const auto read = readClientMessage(bytes);
    if (const auto* refusal = std::get_if<ClientRefusal>(&read)) {
        send(message::reply(refusal->id, false, {}, {refusal->reason}));
        return;
    }
    const ClientCommand command = std::get<ClientCommand>(read);
    auto lines = std::make_shared<CollectedLines>();
    // The callback may run after this session is gone, so it holds a QPointer, which is null by
    // then, and shares ownership of the collected lines.
    QPointer<ConsoleSession> self(this);
    m_queue.submit(command.line, LineCommands::Origin::Client, lines, [self, lines, id = command.id](bool ok) {
        if (self && !self->m_stopped)
            self->send(message::reply(id, ok, lines->out, lines->err));
    });
}

void ConsoleSession::receiveTooLong() {
    const ClientRefusal refusal = tooLongRefusal();
    send(message::reply(refusal.id, false, {}, {refusal.reason}));
}

void ConsoleSession::send(const QByteArray& message) {
    if (m_stopped)
        return;
    m_batchBytes += message.size() + 1;
    // What the transport held at the last look can only have shrunk since (it grows only by a
    // flush), so it is asked again only when the sum passes the limit.
    if (m_transportBytes + m_batchBytes > QueueLimit)
        m_transportBytes = m_transport.waitingBytes();
    if (m_transportBytes + m_batchBytes > QueueLimit) {
        m_log.WriteErrorLog(DropModule, ErrorOverflow,
                            QString(m_name + u": more than 8 MiB of messages waited for the client; dropped"));
        stop();
        m_transport.abort();
        return;
    }
    m_batch.append(message);
    // A running timer is not restarted: the first message of a batch sets when it leaves, and a
    // steady stream cannot hold it back.
    if (!m_flush.isActive())
        m_flush.start();
}

void ConsoleSession::flush() {
    if (m_stopped || m_batch.isEmpty())
        return;
    m_batchBytes = 0;
    m_transport.send(std::exchange(m_batch, {}));
    // Asked after sending, so the figure includes what this batch left waiting.
    m_transportBytes = m_transport.waitingBytes();
}

} // namespace relvano::console
