/*
 * Drives child processes through blocking waits and builds a simulator setup on top of them.
 * Output flows from the process into a byte buffer, is cut into whole lines, and is then searched
 * by pattern from a cursor that moves only on a match. The rig depends on order: the radio
 * simulator starts first and prints the port it got, and that port goes into the MainSet.ini
 * written last.
 */
#include "EndToEnd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUdpSocket>

namespace relvano::e2e {

Child::Child(QString name)
    : m_name(std::move(name)) {}

Child::~Child() {
    stop();
}

bool Child::start(const QString& program, const QStringList& arguments) {
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    // Keeps error output out of the lines that waitForLine matches; transcript shows the two
    // apart.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    return m_process.waitForStarted(Timeout);
}

// The cursor moves past a match, so expected lines must be awaited in the order they appear. A
// failed wait leaves it in place, and a later call with another pattern still sees the lines
// passed over.
QRegularExpressionMatch Child::waitForLine(const QString& pattern, int timeout) {
    const QRegularExpression expression(pattern);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        collect();
        for (qsizetype i = m_searched; i < m_lines.size(); ++i) {
            QRegularExpressionMatch match = expression.match(m_lines[i]);
            if (match.hasMatch()) {
                m_searched = i + 1;
                return match;
            }
        }
        // Checked only after a search, so output already received is examined even when the
        // process has ended or the timeout is tiny.
        if (timer.elapsed() > timeout || m_process.state() == QProcess::NotRunning)
            return {};
        m_process.waitForReadyRead(100);
    }
}

void Child::write(const QString& line) {
    m_process.write(line.toUtf8() + '\n');
    // Pushes the bytes out now, since QProcess otherwise buffers them until an event loop runs.
    m_process.waitForBytesWritten(Timeout);
}

QString Child::transcript() {
    collect();
    return m_name + QStringLiteral(" output:\n") + m_lines.join(u'\n') + QStringLiteral("\n") + m_name +
           QStringLiteral(" errors:\n") + QString::fromUtf8(m_process.readAllStandardError());
}

void Child::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // A process that ignores the polite request is killed, and the second wait lets it be reaped.
    if (!m_process.waitForFinished(Timeout))
        m_process.kill();
    m_process.waitForFinished(Timeout);
}

void Child::collect() {
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    // An unfinished tail stays in m_pending: after "ab\ncd" the line "ab" is stored and "cd" waits
    // for its newline. Decoding whole lines also keeps a UTF-8 character split between two reads
    // intact.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        QByteArray line = m_pending.left(end);
        if (line.endsWith('\r'))
            line.chop(1);
        m_lines.append(QString::fromUtf8(line));
        m_pending.remove(0, end + 1);
    }
}

QString binary(const char* relative) {
    return QStringLiteral(RELVANO_BINARY_DIR "/") + QLatin1String(relative);
}

quint16 freeUdpPort() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Gives 20000 to 31999, below the signed 16-bit limit of 32767. The probe socket closes on
        // return, so the port is free but not reserved.
        const auto port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        QUdpSocket probe;
        if (probe.bind(QHostAddress::AnyIPv4, port))
            return port;
    }
    return 0;
}

QString SimulatorRig::start() {
    if (!folder.isValid())
        return QStringLiteral("no temporary folder");
    QDir(folder.path()).mkpath(QStringLiteral("TXT"));
    QDir(folder.path()).mkpath(QStringLiteral("Log"));

    if (!radio.start(binary("tools/radio-sim/relvano-radio-sim"),
                     {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--pda"),
                      QStringLiteral("7:0x1234"), QStringLiteral("--out"), folder.path(), QStringLiteral("--air-rate"),
                      QStringLiteral("0")}))
        return QStringLiteral("the radio simulator did not start");
    const QRegularExpressionMatch listening = radio.waitForLine(QStringLiteral("^listening on (\\d+)$"));
    if (!listening.hasMatch())
        return radio.transcript();

    const quint16 hostPort = freeUdpPort();
    const quint16 bindPort = freeUdpPort();
    // Two independent draws can give the same port, as nothing holds the first.
    if (hostPort == 0 || bindPort == 0 || hostPort == bindPort)
        return QStringLiteral("no free UDP ports");
    // The ports mirror MainSet.ini: the host binds hostPort, the server's RemotePort, and sends to
    // bindPort, the server's BindPort.
    if (!host.start(binary("tools/host-sim/relvano-host-sim"),
                    {QStringLiteral("--mode"), QStringLiteral("udp"), QStringLiteral("--app-dir"), folder.path(),
                     QStringLiteral("--bind-port"), QString::number(hostPort), QStringLiteral("--server-port"),
                     QString::number(bindPort), QStringLiteral("--auto-reply"), QStringLiteral("--reply-text"),
                     QStringLiteral("OK")}))
        return QStringLiteral("the host simulator did not start");

    QFile settings(folder.filePath(QStringLiteral("MainSet.ini")));
    if (!settings.open(QIODevice::WriteOnly) ||
        settings.write(udpMainSet(listening.captured(1), hostPort, bindPort)) < 0)
        return settings.errorString();
    return {};
}

QByteArray udpMainSet(const QString& radioPort, quint16 hostPort, quint16 bindPort) {
    return QStringLiteral("[NotifyMode]\r\nMode=SCK\r\n[Protocol]\r\nMode=UDP\r\n[DeviceSave]\r\nMode=TXT\r\n"
                          "[Radio]\r\nPort=tcp:127.0.0.1:%1\r\n"
                          "[UDP]\r\nRemoteHost=127.0.0.1\r\nRemotePort=%2\r\nBindPort=%3\r\n[Web]\r\nListen=off\r\n")
        .arg(radioPort)
        .arg(hostPort)
        .arg(bindPort)
        .toLatin1();
}

} // namespace relvano::e2e
