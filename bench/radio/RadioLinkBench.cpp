// How many SEND messages per second the radio control writes to a coordinator on loopback,
// for download-sized frames (20,007 bytes) and for small frames (30 bytes); and how long the send
// path takes to send 1,024 download chunks (SendFile, eight files of 128 chunks) until their last
// status is back, with and without download tracking. The coordinator runs in its own thread,
// counts what arrives and answers every SEND with a final status.
#include "BenchConsole.h"
#include "console/DownloadTracker.h"
#include "devices/EmptyDeviceStore.h"
#include "foundation/Foundation.h"
#include "radio/CoordinatorLink.h"
#include "radio/LinkFrame.h"
#include "radio/SendPath.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <vector>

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
    console::DownloadTracker* tracker = nullptr; // the statuses go on to it when set
    void COMMDATAREGEVENT(quint8, qint32, qint32, qint32&) override {}
    void COMMDATACDONLINE(quint8, qint32) override {}
    void COMMDATAUSEREVENT(const QByteArray&, qint32, qint32, qint32) override {}
    void COMMDATASENDDATANOBLOCKNOTIFY(qint32 queueId, qint32 status, qint32, qint32) override {
        ++statuses;
        if (tracker)
            tracker->statusReported(queueId, status);
    }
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

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct RoundTimes {
    std::vector<double> wall;
    std::vector<double> cpu; // of the server's thread only: the coordinator's thread is left out
};

// One round of the send path: the files broadcast by SendFile, then the loop runs until every
// chunk's final status is back.
void sendPathRound(SendPath& sendPath, CoordinatorLink& link, const QStringList& files, RoundTimes& times) {
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = threadCpuSeconds();
    for (const QString& file : files) {
        if (!sendPath.SendFile(0, file, 0))
            std::fprintf(stderr, "SendFile failed: %s\n", qPrintable(file));
    }
    while (link.outstandingFrames() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    times.cpu.push_back(threadCpuSeconds() - cpuBefore);
    times.wall.push_back(double(timer.nsecsElapsed()) / 1e9);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Rounds with and without tracking, taken in turn so that both meet the same machine.
void measureSendPath(foundation::Foundation& foundation, CoordinatorLink& link, CountingEvents& events,
                     bench::BenchConsole& console, const QString& folder, int rounds) {
    constexpr int Files = 8;
    constexpr qint64 ChunksPerFile = 128; // 8 x 128 = 1,024 chunks, the control's whole queue
    QStringList files;
    for (int file = 0; file < Files; ++file) {
        const QString path = folder + QStringLiteral("/table%1.TXT").arg(file);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return;
        out.write(QByteArray(ChunksPerFile * DownloadChunkSize, char('A' + file)));
        files.append(path);
    }
    devices::EmptyDeviceStore store;
    SendPath sendPath(foundation, link, store);
    console::DownloadTracker tracker(console);
    RoundTimes bare;
    RoundTimes tracked;
    RoundTimes warmUp;
    sendPathRound(sendPath, link, files, warmUp); // the caches and the socket buffers
    const auto runRound = [&](bool tracking) {
        sendPath.setDownloadObserver(tracking ? &tracker : nullptr);
        events.tracker = tracking ? &tracker : nullptr;
        sendPathRound(sendPath, link, files, tracking ? tracked : bare);
    };
    // In turn, and the pair's order swapped every round, so that neither side always follows the other.
    for (int round = 0; round < rounds; ++round) {
        runRound(round % 2 == 1);
        runRound(round % 2 == 0);
    }
    events.tracker = nullptr;
    const auto report = [&](const char* what, const std::vector<double>& without, const std::vector<double>& with) {
        const double bareMedian = median(without);
        const double trackedMedian = median(with);
        std::printf("send path, %d chunks of %d bytes until the last status, %s: %.3f s without tracking, %.3f s "
                    "with (median of %d rounds each): %+.1f %%\n",
                    Files * int(ChunksPerFile), int(DownloadChunkSize), what, bareMedian, trackedMedian, rounds,
                    (trackedMedian / bareMedian - 1) * 100);
    };
    report("elapsed", bare.wall, tracked.wall);
    report("processor time of the server's thread", bare.cpu, tracked.cpu);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 largeCount = argc > 1 ? QByteArray(argv[1]).toLongLong() : 5000;
    const qint64 smallCount = argc > 2 ? QByteArray(argv[2]).toLongLong() : 200000;
    const int sendPathRounds = argc > 3 ? QByteArray(argv[3]).toInt() : 9;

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
    if (sendPathRounds > 0)
        measureSendPath(foundation, link, events, console, folder.path(), sendPathRounds);

    link.close();
    QMetaObject::invokeMethod(&coordinator, [&thread] { thread.quit(); });
    thread.wait();
    return 0;
}
