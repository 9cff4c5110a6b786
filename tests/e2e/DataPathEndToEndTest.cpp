// The two roads of the running system, end to end: the real relvano binary, headless, between the
// radio simulator (coordinator and PDAs) and the host simulator on UDP. A PDA's order is stored in
// TXT and notified to the host; the host's reply is delivered to the PDA, which confirms it.
#include "foundation/Gbk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int Timeout = 15000;

// A child process whose standard output is collected line by line.
class Child {
public:
    explicit Child(QString name)
        : m_name(std::move(name)) {}
    ~Child() { stop(); }

    bool start(const QString& program, const QStringList& arguments) {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        return m_process.waitForStarted(Timeout);
    }

    // Waits for an output line matching pattern; its match, or no match after the timeout.
    QRegularExpressionMatch waitForLine(const QString& pattern, int timeout = Timeout) {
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
            if (timer.elapsed() > timeout || m_process.state() == QProcess::NotRunning)
                return {};
            m_process.waitForReadyRead(100);
        }
    }

    void write(const QString& line) {
        m_process.write(line.toUtf8() + '\n');
        m_process.waitForBytesWritten(Timeout);
    }

    QString transcript() {
        collect();
        return m_name + QStringLiteral(" output:\n") + m_lines.join(u'\n') + QStringLiteral("\n") + m_name +
               QStringLiteral(" errors:\n") + QString::fromUtf8(m_process.readAllStandardError());
    }

    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(Timeout))
            m_process.kill();
        m_process.waitForFinished(Timeout);
    }

    QProcess& process() { return m_process; }

private:
    void collect() {
        m_pending += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            QByteArray line = m_pending.left(end);
            if (line.endsWith('\r'))
                line.chop(1);
            m_lines.append(QString::fromUtf8(line));
            m_pending.remove(0, end + 1);
        }
    }

    QString m_name;
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    qsizetype m_searched = 0;
};

QString binary(const char* relative) {
    return QStringLiteral(RELVANO_BINARY_DIR "/") + QLatin1String(relative);
}

// A free UDP port; low enough for BindPort, which must fit a 16-bit signed number.
quint16 freeUdpPort() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        QUdpSocket probe;
        if (probe.bind(QHostAddress::AnyIPv4, port))
            return port;
    }
    return 0;
}

TEST(DataPathEndToEnd, OrderIsStoredNotifiedAnsweredDeliveredAndConfirmed) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QDir(folder.path()).mkpath(QStringLiteral("TXT"));
    QDir(folder.path()).mkpath(QStringLiteral("Log"));

    Child radio(QStringLiteral("relvano-radio-sim"));
    ASSERT_TRUE(
        radio.start(binary("tools/radio-sim/relvano-radio-sim"),
                    {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--pda"), QStringLiteral("7:0x1234"),
                     QStringLiteral("--out"), folder.path(), QStringLiteral("--air-rate"), QStringLiteral("0")}));
    const QRegularExpressionMatch listening = radio.waitForLine(QStringLiteral("^listening on (\\d+)$"));
    ASSERT_TRUE(listening.hasMatch()) << radio.transcript().toStdString();

    const quint16 hostPort = freeUdpPort();
    const quint16 bindPort = freeUdpPort();
    ASSERT_TRUE(hostPort != 0 && bindPort != 0 && hostPort != bindPort);
    Child host(QStringLiteral("relvano-host-sim"));
    ASSERT_TRUE(host.start(binary("tools/host-sim/relvano-host-sim"),
                           {QStringLiteral("--mode"), QStringLiteral("udp"), QStringLiteral("--app-dir"), folder.path(),
                            QStringLiteral("--bind-port"), QString::number(hostPort), QStringLiteral("--server-port"),
                            QString::number(bindPort), QStringLiteral("--auto-reply"), QStringLiteral("--reply-text"),
                            QStringLiteral("OK")}));

    QFile settings(folder.filePath(QStringLiteral("MainSet.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral("[NotifyMode]\r\nMode=SCK\r\n[Protocol]\r\nMode=UDP\r\n[DeviceSave]\r\nMode=TXT\r\n"
                                  "[Radio]\r\nPort=tcp:127.0.0.1:%1\r\n"
                                  "[UDP]\r\nRemoteHost=127.0.0.1\r\nRemotePort=%2\r\nBindPort=%3\r\n")
                       .arg(listening.captured(1))
                       .arg(hostPort)
                       .arg(bindPort)
                       .toLatin1());
    settings.close();

    Child server(QStringLiteral("relvano"));
    ASSERT_TRUE(server.start(binary("src/app/relvano"),
                             {QStringLiteral("--app-dir"), folder.path(), QStringLiteral("--headless")}));

    // The PDA joins the network through the server's registration.
    ASSERT_TRUE(radio.waitForLine(QStringLiteral("^registered PDA 7 at 0x1234: accepted")).hasMatch())
        << radio.transcript().toStdString() << server.transcript().toStdString();

    // Road of an upload: the PDA sends an order.
    const QString order = QStringLiteral("点菜单:A07,宫保鸡丁,1,份");
    radio.write(QStringLiteral("send 7 O007.TXT ") + order);
    const QRegularExpressionMatch sent =
        radio.waitForLine(QStringLiteral("^A0 from PDA 7 serial (\\d+) file O007.TXT"));
    ASSERT_TRUE(sent.hasMatch()) << radio.transcript().toStdString();
    const QString serial = sent.captured(1);

    ASSERT_TRUE(host.waitForLine(QStringLiteral("^notify PDA 7 serial ") + serial + QStringLiteral(" file O007.TXT$"))
                    .hasMatch())
        << host.transcript().toStdString() << server.transcript().toStdString();
    QFile stored(folder.filePath(QStringLiteral("TXT/O007.TXT")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), relvano::foundation::toGbk(order) + "\r\n");
    EXPECT_TRUE(server.waitForLine(QStringLiteral("^activity: \\d\\d:\\d\\d:\\d\\d 接收数据: A007")).hasMatch())
        << server.transcript().toStdString();

    // Road of a reply: the host writes R007.TXT and asks for delivery; the PDA gets it and confirms.
    ASSERT_TRUE(host.waitForLine(QStringLiteral("^reply R007.TXT sent$")).hasMatch())
        << host.transcript().toStdString();
    const QString serialHex = QStringLiteral("%1").arg(serial.toInt(), 2, 16, QLatin1Char('0')).toUpper();
    ASSERT_TRUE(
        radio.waitForLine(QStringLiteral("^A2 to PDA 7 serial ") + serial + QStringLiteral(" file R007.TXT 2 bytes$"))
            .hasMatch())
        << radio.transcript().toStdString() << server.transcript().toStdString();
    EXPECT_TRUE(server
                    .waitForLine(QStringLiteral("^activity: \\d\\d:\\d\\d:\\d\\d 返回数据: A207") + serialHex +
                                 QStringLiteral("08523030372E54585400024F4B$"))
                    .hasMatch())
        << server.transcript().toStdString();
    EXPECT_TRUE(server.waitForLine(QStringLiteral("^activity: \\d\\d:\\d\\d:\\d\\d 接收数据: A307") + serialHex + u'$')
                    .hasMatch())
        << server.transcript().toStdString();

    // The server closes in order on SIGTERM.
    server.process().terminate();
    ASSERT_TRUE(server.process().waitForFinished(Timeout));
    EXPECT_EQ(server.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.process().exitCode(), 0);
}

} // namespace
