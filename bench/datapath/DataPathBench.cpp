// datapath_bench: drives uploads through a real relvano server, headless, and measures them.
// The bench plays the coordinator (a TCP endpoint speaking the coordinator link protocol, which
// the server connects to) and the host (a UDP endpoint receiving the notifications). Every
// upload goes in as one USER_DATA message holding a frame A0; it is done when its notification
// "PDA|serial|name" arrives. Two phases, each of N uploads from P PDAs round-robin:
//   throughput: at most W uploads outstanding, as fast as the server takes them;
//   latency:    offered at a fixed rate (default 10,000 per second), latencies recorded.
// At the end every stored file is compared with what was sent, and every notification must have
// come exactly once. Before the server runs, a bare loop writes the same files the way a durable
// upload is stored (write, fdatasync, rename, folder fsync) and gives the rate the disk allows.
// The PDAs are in the device table, so that device health tracking (on unless --health off) finds
// each frame's device by its address as in a restaurant. With
// --console-clients N, N clients of the server's console socket read every message it publishes
// (each upload's activity lines among them) while the phases run; with --stuck-clients M, M more
// connect and never read, and the server must drop them without slowing down. With
// --web-clients N, N browsers' worth of WebSocket clients of the web console (logged in with a
// password) read every message likewise.
#include "console/ConsoleSocket.h"
#include "foundation/AppFolder.h"
#include "radio/LinkFrame.h"
#include "web/PasswordHash.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QLocalSocket>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace relvano;

namespace {

struct Upload {
    int pda = 0;
    int serial = 0;
    QByteArray name;
    QByteArray content;
    qint64 sentAt = -1; // nanoseconds on the bench clock
    qint64 notifiedAt = -1;
    int notifications = 0;
};

// A free UDP port the server may bind: BindPort must fit a 16-bit signed number.
quint16 freeLowPort() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        QUdpSocket probe;
        if (probe.bind(QHostAddress::AnyIPv4, port))
            return port;
    }
    return 0;
}

class Bench : public QObject {
public:
    int uploadsPerPhase = 10000;
    int pdas = 50;
    int contentSize = 200;
    int window = 64;
    double rate = 10000;
    QString relvanoPath;
    bool keepFolder = false;
    bool health = true;
    bool durable = true;
    int consoleClients = 0; // clients of the console socket that read every message
    int stuckClients = 0;   // clients of the console socket that never read
    int webClients = 0;     // WebSocket clients of the web console that read every message

    int run() {
        if (!m_folder.isValid() || !QDir(m_folder.path()).mkpath(QStringLiteral("TXT")))
            return fail("cannot make the application folder");
        if (!m_coordinator.listen(QHostAddress::LocalHost, 0))
            return fail("cannot listen for the server");
        if (!m_host.bind(QHostAddress::LocalHost, 0))
            return fail("cannot bind the host endpoint");
        const quint16 bindPort = freeLowPort();
        if (bindPort == 0)
            return fail("no free port for BindPort");
        writeSettings(bindPort);

        // A bench starved of CPU by other work must not lose notifications in a full socket buffer.
        m_host.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16 * 1024 * 1024);
        connect(&m_host, &QUdpSocket::readyRead, this, [this] { readNotifications(); });
        m_server.setProgram(relvanoPath);
        m_server.setArguments({QStringLiteral("--app-dir"), m_folder.path(), QStringLiteral("--headless")});
        m_server.setStandardOutputFile(qEnvironmentVariableIsSet("DATAPATH_BENCH_STDOUT")
                                           ? m_folder.filePath(QStringLiteral("server-stdout.txt"))
                                           : QProcess::nullDevice());
        m_server.setStandardInputFile(QProcess::nullDevice());
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return fail("cannot start " + relvanoPath.toLocal8Bit());
        if (!waitForLink())
            return fail("the server did not initialise the coordinator link");
        if (!attachConsoleClients())
            return fail("cannot connect to the server's console socket");
        if (!attachWebClients())
            return fail("cannot log in to the server's web console");

        m_clock.start();
        makeUploads();
        std::printf("relvano data path: %d uploads per phase, %d PDAs, %d-byte contents, device health %s, "
                    "durable uploads %s, folder on %s\n",
                    uploadsPerPhase, pdas, contentSize, health ? "on" : "off", durable ? "on" : "off",
                    qPrintable(m_folder.path()));
        const double bareRate = runBareLoop();
        if (bareRate > 0)
            std::printf("bare loop (write, fdatasync, rename, folder fsync): %.0f files/s\n", bareRate);

        // Phase 1: throughput.
        const double cpu1 = serverCpuSeconds();
        const qint64 start1 = m_clock.nsecsElapsed();
        runPhase(
            0, [this](int next) { return next - m_done < window; }, false);
        const qint64 end1 = lastNotification(0);
        const double seconds1 = double(end1 - start1) / 1e9;
        std::printf("throughput: %.0f uploads/s (%d uploads in %.3f s, at most %d outstanding)\n",
                    uploadsPerPhase / seconds1, uploadsPerPhase, seconds1, window);
        if (bareRate > 0)
            std::printf("  %.2f of the bare loop's rate\n", uploadsPerPhase / seconds1 / bareRate);
        printLatencies("  latency with the window full", 0);
        // On a machine shared with other work the wall-clock figures vary; the server's own CPU
        // time per upload does not.
        const double cpuPerUpload = (serverCpuSeconds() - cpu1) / uploadsPerPhase;
        std::printf("  server CPU time: %.1f us per upload (%.0f uploads per CPU second)\n", cpuPerUpload * 1e6,
                    1.0 / cpuPerUpload);

        // Phase 2: latency at an offered rate.
        const qint64 start2 = m_clock.nsecsElapsed();
        runPhase(
            uploadsPerPhase,
            [this, start2](int next) {
                const double due = double(m_clock.nsecsElapsed() - start2) / 1e9 * rate;
                return next - uploadsPerPhase < due;
            },
            true);
        const double seconds2 = double(lastNotification(uploadsPerPhase) - start2) / 1e9;
        std::printf("offered %.0f uploads/s: done %.0f uploads/s\n", rate, uploadsPerPhase / seconds2);
        printLatencies("  latency USER_DATA -> notification", uploadsPerPhase);

        if (consoleClients + stuckClients > 0) {
            std::printf("console clients: %d reading (%lld messages, %.1f MiB each), %d never reading (%d dropped)\n",
                        consoleClients, static_cast<long long>(m_consoleMessages / std::max(1, consoleClients)),
                        double(m_consoleBytes) / std::max(1, consoleClients) / 1048576.0, stuckClients,
                        droppedConsoleClients());
        }
        if (webClients > 0) {
            std::printf("web console clients: %d reading (%lld messages, %.1f MiB each)\n", webClients,
                        static_cast<long long>(m_webMessages / webClients),
                        double(m_webBytes) / webClients / 1048576.0);
        }
        const qint64 peakKiB = serverPeakMemoryKiB();
        std::printf("server peak memory (VmHWM): %lld KiB\n", static_cast<long long>(peakKiB));

        const bool complete = checkEveryUpload();
        if (m_server.state() == QProcess::NotRunning)
            std::printf("the server ended early: exit code %d\n%s\n", m_server.exitCode(),
                        m_server.readAllStandardError().left(2000).constData());
        stopServer();
        if (keepFolder) {
            m_folder.setAutoRemove(false);
            std::printf("application folder kept: %s\n", qPrintable(m_folder.path()));
        }
        return complete ? 0 : 1;
    }

private:
    // Connects the console's clients once the server runs: those that read take every message as
    // it comes; those that never read are plain sockets that nobody reads from.
    bool attachConsoleClients() {
        const QString path = console::ConsoleSocket::path(foundation::AppFolder(m_folder.path()));
        // The socket comes once start-up has ended, just after the coordinator link.
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(path) && waited.elapsed() < 10000)
            QThread::msleep(10);
        for (int i = 0; i < consoleClients; ++i) {
            auto* socket = new QLocalSocket(this);
            socket->connectToServer(path);
            if (!socket->waitForConnected(5000))
                return false;
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                const QByteArray bytes = socket->readAll();
                m_consoleBytes += bytes.size();
                m_consoleMessages += bytes.count('\n');
            });
        }
        for (int i = 0; i < stuckClients; ++i) {
            const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(path);
            if (descriptor < 0 || size_t(name.size()) >= sizeof address.sun_path)
                return false;
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                return false;
            m_stuck.push_back(descriptor);
        }
        return true;
    }

    // Logs in to the web console once it listens, then opens its WebSockets with the session.
    bool attachWebClients() {
        if (webClients == 0)
            return true;
        QByteArray cookie;
        QElapsedTimer waited;
        waited.start();
        while (cookie.isEmpty() && waited.elapsed() < 10000) {
            QTcpSocket login;
            login.connectToHost(QHostAddress::LocalHost, m_webPort);
            if (!login.waitForConnected(1000)) {
                QThread::msleep(50);
                continue;
            }
            const QByteArray body = "password=datapath+bench";
            login.write("POST /login HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_webPort) +
                        "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body);
            QByteArray answer;
            while (!answer.contains("\r\n\r\n") && login.waitForReadyRead(5000))
                answer += login.readAll();
            const qsizetype at = answer.indexOf("relvano_session=");
            if (at >= 0)
                cookie = answer.mid(at, answer.indexOf(';', at) - at);
        }
        if (cookie.isEmpty())
            return false;
        int open = 0;
        for (int i = 0; i < webClients; ++i) {
            auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            connect(socket, &QWebSocket::connected, this, [&open] { ++open; });
            connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& message) {
                ++m_webMessages;
                m_webBytes += message.size();
            });
            QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/console").arg(m_webPort)));
            request.setRawHeader("Cookie", cookie);
            socket->open(request);
        }
        waited.restart();
        while (open < webClients && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return open == webClients;
    }

    // Console clients the server dropped, as its error log says.
    int droppedConsoleClients() const {
        int dropped = 0;
        const QDir errors(m_folder.filePath(QStringLiteral("Log/Error")));
        for (const QString& name : errors.entryList(QDir::Files)) {
            QFile file(errors.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                dropped += int(file.readAll().count("ConsoleSession.Drop"));
        }
        return dropped;
    }

    int fail(const QByteArray& why) {
        std::fprintf(stderr, "datapath_bench: %s\n", why.constData());
        stopServer();
        return 2;
    }

    void writeSettings(quint16 bindPort) {
        QFile file(m_folder.filePath(QStringLiteral("MainSet.ini")));
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral("[NotifyMode]\r\nMode=SCK\r\n[Protocol]\r\nMode=UDP\r\n[DeviceSave]\r\nMode=TXT\r\n"
                                  "[Radio]\r\nPort=tcp:127.0.0.1:%1\r\n"
                                  "[UDP]\r\nRemoteHost=127.0.0.1\r\nRemotePort=%2\r\nBindPort=%3\r\n")
                       .arg(m_coordinator.serverPort())
                       .arg(m_host.localPort())
                       .arg(bindPort)
                       .toLatin1());
        if (!health)
            file.write("[Devices]\r\nHealth=0\r\n");
        if (!durable)
            file.write("[Upload]\r\nDurable=0\r\n");
        if (webClients > 0) {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            m_webPort = probe.serverPort();
            probe.close();
            file.write("[Web]\r\nListen=127.0.0.1:" + QByteArray::number(m_webPort) +
                       "\r\nPasswordHash=" + web::hashPassword(QStringLiteral("datapath bench")).toLatin1() + "\r\n");
        } else {
            file.write("[Web]\r\nListen=off\r\n");
        }
        QDir(m_folder.path()).mkpath(QStringLiteral("Log"));
        // The device table: PDA n at network address 0x100 + n, the address its frames come from.
        QFile table(m_folder.filePath(QStringLiteral("TXT/设备表.TXT")));
        if (!table.open(QIODevice::WriteOnly))
            return;
        for (int pda = 1; pda <= pdas; ++pda)
            table.write(QByteArray::number(pda).leftJustified(4, ' ') + "3   PDA   " +
                        QByteArray::number(0x100 + pda).leftJustified(6, ' ') + "1 " + QByteArray(20, ' ') + "\r\n");
    }

    // Accepts the server's connection and answers its INIT.
    bool waitForLink() {
        QElapsedTimer timer;
        timer.start();
        while (!m_link && timer.elapsed() < 20000) {
            if (m_coordinator.waitForNewConnection(100))
                m_link = m_coordinator.nextPendingConnection();
            if (m_server.state() == QProcess::NotRunning)
                return false;
        }
        if (!m_link)
            return false;
        m_link->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        while (timer.elapsed() < 20000) {
            if (!m_link->waitForReadyRead(100))
                continue;
            m_deframer.append(m_link->readAll());
            while (auto message = m_deframer.next()) {
                if (message->type == quint8(radio::LinkType::Init)) {
                    m_link->write(encodeMessage(radio::LinkType::InitResult, radio::initResultBody(1)));
                    m_link->flush();
                    // Whatever the server sends later (nothing, on this road) is read and dropped.
                    connect(m_link, &QTcpSocket::readyRead, this, [this] { m_link->readAll(); });
                    return true;
                }
            }
        }
        return false;
    }

    // Stores the first phase's files in a folder of their own the plain way a durable store needs:
    // each written to a temporary name, its data flushed, renamed, the folder flushed. Files per
    // second; 0 when the folder cannot be used.
    double runBareLoop() const {
        QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/relvano-bare-XXXXXX"));
        if (!scratch.isValid())
            return 0;
        const QByteArray folder = QFile::encodeName(scratch.path());
        const int directory = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0)
            return 0;
        const QByteArray temporary = folder + "/.upload.tmp";
        QElapsedTimer timer;
        timer.start();
        bool ok = true;
        for (int i = 0; i < uploadsPerPhase && ok; ++i) {
            const Upload& upload = m_uploads[size_t(i)];
            const QByteArray bytes = upload.content + "\r\n";
            const int file = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            ok = file >= 0 && ::write(file, bytes.constData(), size_t(bytes.size())) == bytes.size() &&
                 ::fdatasync(file) == 0;
            if (file >= 0)
                ok = ::close(file) == 0 && ok;
            ok = ok && ::rename(temporary.constData(), QByteArray(folder + '/' + upload.name).constData()) == 0 &&
                 ::fsync(directory) == 0;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        ::close(directory);
        return ok ? uploadsPerPhase / seconds : 0;
    }

    void makeUploads() {
        m_uploads.resize(size_t(2 * uploadsPerPhase));
        std::vector<int> serials(size_t(pdas), 0);
        for (int i = 0; i < 2 * uploadsPerPhase; ++i) {
            Upload& upload = m_uploads[size_t(i)];
            upload.pda = 1 + i % pdas;
            int& serial = serials[size_t(upload.pda - 1)];
            serial = (serial + 1) % 256;
            upload.serial = serial;
            upload.name = "O" + QByteArray::number(i).rightJustified(6, '0') + ".TXT";
            upload.content.resize(contentSize);
            for (int k = 0; k < contentSize; ++k)
                upload.content[k] = char(0x20 + (i * 7 + k) % 95);
            m_byName.insert(upload.name, i);
        }
    }

    QByteArray frameOf(const Upload& upload) const {
        QByteArray frame;
        frame.reserve(6 + upload.name.size() + upload.content.size());
        frame.append(char(0xA0)).append(char(upload.pda)).append(char(upload.serial)).append(char(upload.name.size()));
        frame.append(upload.name);
        frame.append(char((upload.content.size() >> 8) & 0xFF)).append(char(upload.content.size() & 0xFF));
        frame.append(upload.content);
        return frame;
    }

    // Sends uploads first..first+N-1 while mayAdd(next) allows it; returns when all are notified.
    template <typename MayAdd> void runPhase(int first, MayAdd mayAdd, bool paced) {
        // Paced phases wake up every millisecond to send what has fallen due; otherwise the
        // notifications wake the loop up.
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(paced ? 1 : 100);
        tick.start();
        m_next = first;
        m_done = first;
        const int end = first + uploadsPerPhase;
        QElapsedTimer guard;
        guard.start();
        while (m_done < end && guard.elapsed() < 120000) {
            QByteArray batch;
            while (m_next < end && mayAdd(m_next)) {
                Upload& upload = m_uploads[size_t(m_next)];
                const QByteArray body =
                    radio::userDataBody(quint16(0x100 + upload.pda), quint8(m_sequence++), frameOf(upload));
                batch.append(encodeMessage(radio::LinkType::UserData, body));
                upload.sentAt = m_clock.nsecsElapsed();
                ++m_next;
            }
            if (!batch.isEmpty())
                m_link->write(batch);
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (m_server.state() == QProcess::NotRunning)
                break;
        }
    }

    void readNotifications() {
        while (m_host.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_host.receiveDatagram();
            const qint64 now = m_clock.nsecsElapsed();
            const QList<QByteArray> fields = datagram.data().split('|');
            const int index = fields.size() == 3 ? m_byName.value(fields[2], -1) : -1;
            if (index < 0) {
                ++m_strayNotifications;
                continue;
            }
            Upload& upload = m_uploads[size_t(index)];
            if (fields[0].toInt() != upload.pda || fields[1].toInt() != upload.serial)
                ++m_strayNotifications;
            if (upload.notifications++ == 0) {
                upload.notifiedAt = now;
                ++m_done;
            }
        }
    }

    qint64 lastNotification(int first) const {
        qint64 last = 0;
        for (int i = first; i < first + uploadsPerPhase; ++i)
            last = std::max(last, m_uploads[size_t(i)].notifiedAt);
        return last;
    }

    void printLatencies(const char* label, int first) const {
        std::vector<qint64> latencies;
        for (int i = first; i < first + uploadsPerPhase; ++i) {
            const Upload& upload = m_uploads[size_t(i)];
            if (upload.notifiedAt >= 0)
                latencies.push_back(upload.notifiedAt - upload.sentAt);
        }
        if (latencies.empty()) {
            std::printf("%s: no notifications\n", label);
            return;
        }
        std::sort(latencies.begin(), latencies.end());
        const auto at = [&](double q) { return double(latencies[size_t(q * double(latencies.size() - 1))]) / 1e6; };
        std::printf("%s: median %.3f ms, 99th percentile %.3f ms, max %.3f ms\n", label, at(0.5), at(0.99), at(1.0));
    }

    // User and system time of the server so far (clock ticks of /proc/PID/stat, fields 14 and 15).
    double serverCpuSeconds() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_server.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return 0;
        return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }

    qint64 serverPeakMemoryKiB() const {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_server.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    bool checkEveryUpload() {
        // Late duplicates would still be on their way: give them a moment.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        int missing = 0, duplicated = 0, wrongFiles = 0;
        for (const Upload& upload : m_uploads) {
            missing += upload.notifications == 0 ? 1 : 0;
            duplicated += upload.notifications > 1 ? 1 : 0;
            QFile file(m_folder.filePath(QStringLiteral("TXT/") + QString::fromLatin1(upload.name)));
            if (!file.open(QIODevice::ReadOnly) || file.readAll() != upload.content + "\r\n")
                ++wrongFiles;
        }
        const int leftovers = int(QDir(m_folder.filePath(QStringLiteral("TXT")))
                                      .entryList(QDir::Files | QDir::Hidden | QDir::System)
                                      .size()) -
                              int(m_uploads.size()) - 1; // the device table
        std::printf("check: %zu uploads, %d not notified, %d notified more than once, %d stray notifications, "
                    "%d files missing or wrong, %d other files in TXT\n",
                    m_uploads.size(), missing, duplicated, m_strayNotifications, wrongFiles, leftovers);
        return missing == 0 && duplicated == 0 && m_strayNotifications == 0 && wrongFiles == 0 && leftovers == 0;
    }

    void stopServer() {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(10000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }

    qint64 m_consoleBytes = 0;
    qint64 m_consoleMessages = 0;
    std::vector<int> m_stuck;
    quint16 m_webPort = 0;
    qint64 m_webMessages = 0;
    qint64 m_webBytes = 0;
    QTemporaryDir m_folder{QDir::tempPath() + QStringLiteral("/relvano-bench-XXXXXX")};
    QTcpServer m_coordinator;
    QTcpSocket* m_link = nullptr;
    radio::LinkDeframer m_deframer;
    QUdpSocket m_host;
    QProcess m_server;
    QElapsedTimer m_clock;
    std::vector<Upload> m_uploads;
    QHash<QByteArray, int> m_byName;
    int m_next = 0;
    int m_done = 0;
    int m_strayNotifications = 0;
    quint8 m_sequence = 1;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Uploads through the real relvano server"));
    parser.addHelpOption();
    const QCommandLineOption relvano(QStringLiteral("relvano"), QStringLiteral("The server binary."),
                                     QStringLiteral("path"), QStringLiteral(RELVANO_BINARY_DIR "/src/app/relvano"));
    const QCommandLineOption uploads(QStringLiteral("uploads"), QStringLiteral("Uploads per phase."),
                                     QStringLiteral("n"), QStringLiteral("10000"));
    const QCommandLineOption pdas(QStringLiteral("pdas"), QStringLiteral("PDAs."), QStringLiteral("n"),
                                  QStringLiteral("50"));
    const QCommandLineOption content(QStringLiteral("content"), QStringLiteral("Content bytes per upload."),
                                     QStringLiteral("n"), QStringLiteral("200"));
    const QCommandLineOption window(QStringLiteral("window"),
                                    QStringLiteral("Uploads outstanding in the throughput phase."), QStringLiteral("n"),
                                    QStringLiteral("64"));
    const QCommandLineOption rate(QStringLiteral("rate"), QStringLiteral("Offered uploads per second, latency phase."),
                                  QStringLiteral("n"), QStringLiteral("10000"));
    const QCommandLineOption keep(QStringLiteral("keep"), QStringLiteral("Keep the application folder."));
    const QCommandLineOption health(QStringLiteral("health"),
                                    QStringLiteral("Device health tracking in the server: on or off."),
                                    QStringLiteral("on|off"), QStringLiteral("on"));
    const QCommandLineOption durable(QStringLiteral("durable"),
                                     QStringLiteral("Uploads flushed to the disk before the host hears: on or off."),
                                     QStringLiteral("on|off"), QStringLiteral("on"));
    const QCommandLineOption consoleClients(QStringLiteral("console-clients"),
                                            QStringLiteral("Clients of the console socket that read every message."),
                                            QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption webClients(QStringLiteral("web-clients"),
                                        QStringLiteral("WebSocket clients of the web console that read every message."),
                                        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption stuckClients(QStringLiteral("stuck-clients"),
                                          QStringLiteral("Clients of the console socket that never read."),
                                          QStringLiteral("n"), QStringLiteral("0"));
    parser.addOptions({relvano, uploads, pdas, content, window, rate, keep, health, durable, consoleClients,
                       stuckClients, webClients});
    parser.process(app);

    Bench bench;
    bench.relvanoPath = parser.value(relvano);
    bench.keepFolder = parser.isSet(keep);
    if (parser.value(health) != u"on" && parser.value(health) != u"off") {
        std::fprintf(stderr, "datapath_bench: --health takes on or off\n");
        return 2;
    }
    bench.health = parser.value(health) == u"on";
    if (parser.value(durable) != u"on" && parser.value(durable) != u"off") {
        std::fprintf(stderr, "datapath_bench: --durable takes on or off\n");
        return 2;
    }
    bench.durable = parser.value(durable) == u"on";
    bench.uploadsPerPhase = std::max(1, parser.value(uploads).toInt());
    bench.pdas = std::clamp(parser.value(pdas).toInt(), 1, 255);
    bench.contentSize = std::clamp(parser.value(content).toInt(), 0, 16000);
    bench.window = std::max(1, parser.value(window).toInt());
    bench.rate = std::max(1.0, parser.value(rate).toDouble());
    bench.consoleClients = std::clamp(parser.value(consoleClients).toInt(), 0, 100);
    bench.stuckClients = std::clamp(parser.value(stuckClients).toInt(), 0, 100);
    bench.webClients = std::clamp(parser.value(webClients).toInt(), 0, 100);
    return bench.run();
}
