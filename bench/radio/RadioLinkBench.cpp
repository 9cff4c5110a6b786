// How many SEND messages per second the radio control writes to a coordinator on loopback,
// for download-sized frames (20,007 bytes) and for small frames (30 bytes). The coordinator runs
// in its own thread, counts what arrives and answers every SEND with a final status.
#include "BenchConsole.h"
#include "foundation/Foundation.h"
#include "radio/CoordinatorLink.h"
#include "radio/LinkFrame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>

using namespace relvano;
using namespace relvano::radio;

namespace {

// The coordinator: lives in its own thread, answers INIT with 1 and each SEND with status 2.
class BenchCoordinator : public QObject {
public:
    std::atomic<qint64> sends{0};
    std::atomic<qint64> bytes{0};
    std::atomic<quint16> port{0};

    void start() {
        m_server = new QTcpServer(this);
        m_server->listen(QHostAddress::LocalHost, 0);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server->nextPendingConnection();
            connect(m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        });
        port = m_server->serverPort();
    }

private:
    void read() {
        const QByteArray chunk = m_socket->readAll();
        bytes += chunk.size();
        m_deframer.append(chunk);
        QByteArray answers;
        while (std::optional<LinkMessage> message = m_deframer.next()) {
            if (message->type == quint8(LinkType::Init)) {
                (void)appendMessage(answers, quint8(LinkType::InitResult), "\0\0\0\1", 4);
            } else if (message->type == quint8(LinkType::Send)) {
                const std::optional<SendBody> send = parseSendBody(message->body);
                const QByteArray body = sendStatusBody(
                    {send->queueId, 2, RadioLinkAirtime(send->frame.size()), quint32(send->frame.size())});
                (void)appendMessage(answers, quint8(LinkType::SendStatus), body.constData(), body.size());
                ++sends;
            }
        }
        if (!answers.isEmpty())
            m_socket->write(answers);
    }
    static quint32 RadioLinkAirtime(qsizetype size) { return quint32((size * 8 + 249) / 250); }

    QTcpServer* m_server = nullptr;
    QTcpSocket* m_socket = nullptr;
    LinkDeframer m_deframer;
};

class CountingEvents : public RadioEvents {
public:
    qint64 statuses = 0;
    void COMMDATAREGEVENT(quint8, qint32, qint32, qint32&) override {}
    void COMMDATACDONLINE(quint8, qint32) override {}
    void COMMDATAUSEREVENT(const QByteArray&, qint32, qint32, qint32) override {}
    void COMMDATASENDDATANOBLOCKNOTIFY(qint32, qint32, qint32, qint32) override { ++statuses; }
};

void measure(CoordinatorLink& link, BenchCoordinator& coordinator, CountingEvents& events, qsizetype frameSize,
             qint64 count) {
    const QByteArray frame(frameSize, 'F');
    const qint64 sendsBefore = coordinator.sends;
    const qint64 bytesBefore = coordinator.bytes;
    qint64 queued = 0;
    qint64 refused = 0;
    QElapsedTimer timer;
    timer.start();
    while (coordinator.sends - sendsBefore < count) {
        // Queue until the control says the queue is full, then let the loop write and take statuses.
        int burst = 0;
        while (queued < count && burst < 256) {
            const qint32 id = link.queueFrame(0x0005, frame, qint32(frame.size()), 1);
            if (id == RadioQueueFull) {
                ++refused;
                break;
            }
            if (id < 0) {
                std::fprintf(stderr, "queueFrame failed: %d\n", id);
                return;
            }
            ++queued;
            ++burst;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double megabytes = double(coordinator.bytes - bytesBefore) / 1e6;
    std::printf("SEND messages of %6lld-byte frames: %8lld in %6.3f s = %10.0f messages/s, %7.1f MB/s on the link"
                " (queue full met %lld times)\n",
                static_cast<long long>(frameSize), static_cast<long long>(count), seconds, double(count) / seconds,
                megabytes / seconds, static_cast<long long>(refused));
    std::fflush(stdout);
    // Let the remaining statuses come back so the next run starts with an empty queue.
    while (link.outstandingFrames() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    (void)events;
}

// The framing alone, without sockets: encoding SEND messages and cutting them out of a stream again.
void measureFraming(qsizetype frameSize, qint64 count) {
    const QByteArray frame(frameSize, 'F');
    LinkDeframer deframer;
    qint64 decoded = 0;
    QElapsedTimer timer;
    timer.start();
    for (qint64 i = 0; i < count; ++i) {
        const QByteArray message = encodeSend(quint32(i + 1), 5, 1, frame.constData(), frame.size());
        deframer.append(message);
        while (deframer.next())
            ++decoded;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("framing only, %6lld-byte frames: encode and deframe %8lld in %6.3f s = %10.0f messages/s\n",
                static_cast<long long>(frameSize), static_cast<long long>(decoded), seconds, double(decoded) / seconds);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 largeCount = argc > 1 ? QByteArray(argv[1]).toLongLong() : 5000;
    const qint64 smallCount = argc > 2 ? QByteArray(argv[2]).toLongLong() : 200000;

    QThread thread;
    BenchCoordinator coordinator;
    coordinator.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(
        &coordinator, [&coordinator] { coordinator.start(); }, Qt::BlockingQueuedConnection);

    QTemporaryDir folder;
    {
        QFile settings(folder.filePath(QStringLiteral("MainSet.ini")));
        if (!settings.open(QIODevice::WriteOnly))
            return 1;
        settings.write(QStringLiteral("[Radio]\r\nPort=tcp:127.0.0.1:%1\r\n").arg(coordinator.port.load()).toUtf8());
    }
    foundation::SystemClock clock;
    bench::BenchConsole console;
    foundation::Foundation foundation(foundation::AppFolder(folder.path()), clock, console, foundation::EventPump());
    CoordinatorLink link(foundation);
    CountingEvents events;
    link.setEventHandler(&events);
    if (link.initialise() != RadioInitialised) {
        std::fprintf(stderr, "the bench coordinator did not answer INIT\n");
        return 1;
    }

    measureFraming(20007, largeCount);
    measureFraming(30, smallCount);
    measure(link, coordinator, events, 20007, largeCount);
    measure(link, coordinator, events, 30, smallCount);

    link.close();
    QMetaObject::invokeMethod(&coordinator, [&thread] { thread.quit(); });
    thread.wait();
    return 0;
}
