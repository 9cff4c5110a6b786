// The two roads of the running system, end to end: the real relvano binary, headless, between the
// radio simulator (coordinator and PDAs) and the host simulator on UDP. A PDA's order is stored in
// TXT and notified to the host; the host's reply is delivered to the PDA, which confirms it.
#include "EndToEnd.h"
#include "foundation/Gbk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace relvano::e2e;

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
    settings.write(udpMainSet(listening.captured(1), hostPort, bindPort));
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
