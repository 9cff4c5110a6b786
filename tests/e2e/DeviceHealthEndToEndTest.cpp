// Device health end to end: the real relvano binary, headless, between the radio simulator and the
// host simulator. A PDA's registration, its order and the reply the coordinator reports sent move
// its last heard time and counts in the headless device list; they come back after a restart.
#include "EndToEnd.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace relvano::e2e;

// The device line of PDA 7 at 0x1234 with the given counts; captures the last heard time.
QString pda7Line(int uploads, int replies) {
    return QStringLiteral("^device: PDA7\\tPDA\\t7\\t1234\\t1\\t\\t(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)\\t%1\\t%2$")
        .arg(uploads)
        .arg(replies);
}

// Asks for the device list until PDA 7's line matches: the coordinator's "sent" may come a moment
// after the frame it reports.
QRegularExpressionMatch waitForDevices(Child& server, const QString& pattern) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        server.write(QStringLiteral("devices"));
        const QRegularExpressionMatch match = server.waitForLine(pattern, 300);
        if (match.hasMatch())
            return match;
    }
    return {};
}

TEST(DeviceHealthEndToEnd, LastHeardAndCountsMoveWithFramesAndComeBackAfterARestart) {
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
    settings.write(udpMainSet(listening.captured(1), hostPort, bindPort));
    settings.close();

    const QStringList serverArguments{QStringLiteral("--app-dir"), folder.path(), QStringLiteral("--headless")};
    QString lastHeard;
    {
        Child server(QStringLiteral("relvano"));
        ASSERT_TRUE(server.start(binary("src/app/relvano"), serverArguments));
        ASSERT_TRUE(radio.waitForLine(QStringLiteral("^registered PDA 7 at 0x1234: accepted")).hasMatch())
            << radio.transcript().toStdString() << server.transcript().toStdString();

        // Heard at its registration; nothing uploaded or delivered yet.
        ASSERT_TRUE(waitForDevices(server, pda7Line(0, 0)).hasMatch()) << server.transcript().toStdString();

        // An order, stored and notified; the host's reply, delivered and reported sent.
        radio.write(QStringLiteral("send 7 O007.TXT 点菜单:A07,宫保鸡丁,1,份"));
        ASSERT_TRUE(host.waitForLine(QStringLiteral("^reply R007.TXT sent$")).hasMatch())
            << host.transcript().toStdString() << server.transcript().toStdString();
        ASSERT_TRUE(radio.waitForLine(QStringLiteral("^A2 to PDA 7 serial \\d+ file R007.TXT")).hasMatch())
            << radio.transcript().toStdString();
        const QRegularExpressionMatch counted = waitForDevices(server, pda7Line(1, 1));
        ASSERT_TRUE(counted.hasMatch()) << server.transcript().toStdString();
        lastHeard = counted.captured(1);

        // SIGTERM shuts down in order, and the health file is written on the way out.
        server.process().terminate();
        ASSERT_TRUE(server.process().waitForFinished(Timeout));
        EXPECT_EQ(server.process().exitCode(), 0);
    }
    QFile health(folder.filePath(QStringLiteral("DeviceHealth.txt")));
    ASSERT_TRUE(health.open(QIODevice::ReadOnly));
    const QByteArray healthText = health.readAll();
    EXPECT_TRUE(healthText.startsWith("relvano device health 1\n")) << healthText.constData();
    EXPECT_TRUE(healthText.contains("\n3\t7\t")) << healthText.constData();
    EXPECT_TRUE(healthText.contains("\t1\t1\n")) << healthText.constData();

    // The next run starts with the counts of the last one; PDA 7 may register again and so be
    // heard later, never earlier.
    Child server(QStringLiteral("relvano"));
    ASSERT_TRUE(server.start(binary("src/app/relvano"), serverArguments));
    const QRegularExpressionMatch restored = waitForDevices(server, pda7Line(1, 1));
    ASSERT_TRUE(restored.hasMatch()) << server.transcript().toStdString();
    EXPECT_GE(restored.captured(1), lastHeard);
    server.write(QStringLiteral("quit"));
    ASSERT_TRUE(server.process().waitForFinished(Timeout));
    EXPECT_EQ(server.process().exitCode(), 0);
}

} // namespace
