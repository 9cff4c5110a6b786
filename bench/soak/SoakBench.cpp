// Soak run: the relvano program runs headless for a long stretch (10 minutes by default) while 50
// PDAs upload at a steady rate through a coordinator on loopback and a host reads the
// notifications. Prints the server's resident memory at the start (after a warm-up) and at the
// end, and once a minute between, with the uploads sent and notified. Not a test: it asserts nothing.
//
//   relvano_soak_bench [--seconds N] [--rate UPLOADS_PER_SECOND]
#include "radio/LinkFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

using namespace relvano;

namespace {

constexpr int Pdas = 50;
// Each PDA cycles through 20 names, so the run uses 50 x 20 = 1,000 different names; upload 1,000
// repeats the name of upload 0.
constexpr int FilesPerPda = 20; // names are reused, so TXT stays the same size

// Returns -1 when the status file cannot be opened, as after the process has ended, or when it
// holds no VmRSS line.
qint64 residentKilobytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   51200 kB" loses its six-character label, is trimmed to "51200
        // kB" and split at the space, which gives 51200.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The name's length goes into one byte, so a name may have at most 255 bytes. The content's length
// takes two bytes, high byte first: 310 bytes are written as 0x01 0x36. The PDA number and the
// serial also have one byte each, so callers keep them within 0 to 255.
QByteArray uploadFrame(int pda, int serial, const QByteArray& name, const QByteArray& content) {
    QByteArray frame;
    frame.append(char(0xA0)).append(char(pda)).append(char(serial)).append(char(name.size())).append(name);
    frame.append(char((content.size() >> 8) & 0xFF)).append(char(content.size() & 0xFF)).append(content);
    return frame;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    int seconds = 600;
    int rate = 50;
    const QStringList arguments = application.arguments();
    // Options are read in pairs, so a last option without a value is passed over. A value that is
    // no number becomes 0 and ends in the usage message below.
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--seconds"))
            seconds = arguments[i + 1].toInt();
        else if (arguments[i] == QLatin1String("--rate"))
            rate = arguments[i + 1].toInt();
    }
    if (seconds <= 0 || rate <= 0) {
        std::fprintf(stderr, "usage: relvano_soak_bench [--seconds N] [--rate UPLOADS_PER_SECOND]\n");
        return 2;
    }

    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("TXT"));
    QDir(folder.path()).mkpath(QStringLiteral("Log"));

    // The coordinator: answers INIT, takes the one link.
    QTcpServer coordinator;
    coordinator.listen(QHostAddress::LocalHost, 0);
    // Stays null until the program connects; the wait further down watches it, and sendOne may run
    // only once it is set.
    QTcpSocket* link = nullptr;
    radio::LinkDeframer deframer;
    QObject::connect(&coordinator, &QTcpServer::newConnection, [&] {
        link = coordinator.nextPendingConnection();
        QObject::connect(link, &QTcpSocket::readyRead, [&] {
            deframer.append(link->readAll());
            // One read can hold part of a message or several, so the deframer keeps the rest for
            // the next read. Messages other than INIT are taken out and dropped.
            while (const auto message = deframer.next()) {
                if (message->type == quint8(radio::LinkType::Init))
                    link->write(radio::encodeMessage(radio::LinkType::InitResult, radio::initResultBody(1)));
            }
        });
    });
    // Listening on port 0 makes the system pick a free port. It has to be released again before
    // the program starts, because the program is told to use it as its own LocalPort.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 hostPort = probe.serverPort();
    probe.close();

    QFile mainSet(folder.path() + QStringLiteral("/MainSet.ini"));
    if (!mainSet.open(QIODevice::WriteOnly))
        return 1;
    mainSet.write(QStringLiteral("[NotifyMode]\r\nMode=SCK\r\n[Protocol]\r\nMode=TCP\r\n[DeviceSave]\r\nMode=TXT\r\n"
                                 "[TCP]\r\nLocalHost=127.0.0.1\r\nLocalPort=%1\r\n[Radio]\r\nPort=tcp:127.0.0.1:%2\r\n"
                                 "[Web]\r\nListen=off\r\n")
                      .arg(hostPort)
                      .arg(coordinator.serverPort())
                      .toLatin1());
    // Closing flushes the settings to disk before the program starts and reads them.
    mainSet.close();

    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    // The output is read only to be dropped; otherwise QProcess would hold all of it in this
    // process's memory for the whole run.
    QObject::connect(&server, &QProcess::readyReadStandardOutput, [&] { server.readAllStandardOutput(); });
    QObject::connect(&server, &QProcess::readyReadStandardError, [&] { server.readAllStandardError(); });
    server.start(QStringLiteral(RELVANO_EXECUTABLE),
                 {QStringLiteral("--headless"), QStringLiteral("--app-dir"), folder.path()});
    if (!server.waitForStarted(10000))
        return 1;
    QElapsedTimer waiting;
    waiting.start();
    // The connection is accepted in a slot, so the event loop has to turn while waiting.
    while (!link && waiting.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!link) {
        std::fprintf(stderr, "soak: the server never opened the coordinator link\n");
        return 1;
    }
    // An INIT that arrives during this pause is answered by the processEvents call after it.
    QThread::msleep(500);
    QCoreApplication::processEvents();

    QTcpSocket host;
    qint64 notified = 0;
    QObject::connect(&host, &QTcpSocket::readyRead, [&] { notified += host.readAll().count(".TXT"); });
    host.connectToHost(QHostAddress::LocalHost, hostPort);
    if (!host.waitForConnected(10000)) {
        std::fprintf(stderr, "soak: no host connection\n");
        return 1;
    }

    qint64 sent = 0;
    quint8 sequence = 0;
    // Indexed by PDA number from 1 to 50, hence the extra element.
    int serials[Pdas + 1] = {};
    // Uploads go round the PDAs in turn. For sent = 1234, the PDA is 1234 % 50 + 1 = 35 and the
    // index 1234 / 50 = 24, so the name is O35_4.TXT and the content ends in 100 + 34 = 134 fill
    // bytes.
    const auto sendOne = [&] {
        const int pda = int(sent % Pdas) + 1;
        const int index = int(sent / Pdas);
        const QByteArray name = "O" + QByteArray::number(pda) + "_" + QByteArray::number(index % FilesPerPda) + ".TXT";
        const QByteArray content = "ORDER " + QByteArray::number(sent) + " " + QByteArray(100 + int(sent % 200), 'x');
        const int serial = serials[pda]++ % 256;
        const QByteArray frame = uploadFrame(pda, serial, name, content);
        link->write(radio::encodeMessage(radio::LinkType::UserData, radio::userDataBody(1, sequence, frame)));
        // The repeat carries the same sequence number and frame, so it must be written before the
        // sequence moves on. It is not counted in sent.
        if (sent % 17 == 0) // a radio redelivery now and then
            link->write(radio::encodeMessage(radio::LinkType::UserData, radio::userDataBody(1, sequence, frame)));
        ++sequence;
        ++sent;
    };

    QElapsedTimer clock;
    clock.start();
    const qint64 warmUpMs = 10000;
    qint64 startRss = -1;
    qint64 lastReportMs = 0;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 elapsed = clock.elapsed();
        // The number due comes from the total time, not from the count of ticks, so a late tick
        // catches up: at 50 uploads a second, 17 are due after 350 ms.
        const qint64 due = elapsed * rate / 1000;
        while (sent < due)
            sendOne();
        // A negative startRss means that no start figure has been taken yet; the reports each
        // minute wait for it and count their 60 s from it.
        if (startRss < 0 && elapsed >= warmUpMs) {
            startRss = residentKilobytes(server.processId());
            std::printf("soak: start (after %lld s warm-up): RSS %lld kB, sent %lld, notified %lld\n",
                        static_cast<long long>(elapsed / 1000), static_cast<long long>(startRss),
                        static_cast<long long>(sent), static_cast<long long>(notified));
            std::fflush(stdout);
            lastReportMs = elapsed;
        }
        if (startRss >= 0 && elapsed - lastReportMs >= 60000) {
            std::printf("soak: %lld s: RSS %lld kB, sent %lld, notified %lld\n", static_cast<long long>(elapsed / 1000),
                        static_cast<long long>(residentKilobytes(server.processId())), static_cast<long long>(sent),
                        static_cast<long long>(notified));
            std::fflush(stdout);
            lastReportMs = elapsed;
        }
        if (elapsed >= qint64(seconds) * 1000)
            QCoreApplication::quit();
    });
    tick.start();
    QCoreApplication::exec();
    tick.stop();

    // Let the last uploads through, then the end figure.
    QElapsedTimer drain;
    drain.start();
    // No new uploads are made here, so the loop ends once notifications catch up with sent, or
    // after 30 s at the latest.
    while (notified < sent && drain.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Read before the quit command, since the figure is gone once the process has ended.
    const qint64 endRss = residentKilobytes(server.processId());
    std::printf("soak: end (%d s at %d uploads/s): RSS %lld kB (start %lld kB, change %+lld kB), sent %lld, "
                "notified %lld\n",
                seconds, rate, static_cast<long long>(endRss), static_cast<long long>(startRss),
                static_cast<long long>(endRss - startRss), static_cast<long long>(sent),
                static_cast<long long>(notified));
    server.write("quit\n");
    if (!server.waitForFinished(30000))
        server.kill();
    return 0;
}
