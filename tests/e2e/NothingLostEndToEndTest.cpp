// Nothing lost when the host is away: the real relvano binary, headless, between the radio
// simulator and the host simulator. Orders uploaded while no host listens wait in the journal and
// reach the host in upload order, each once, when it is back: over TCP when it connects, also
// after the server was killed and started again; by window message when the host's window is back;
// and beyond [Notify] JournalLimit the oldest are dropped.
#include "EndToEnd.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

using namespace relvano::e2e;

struct Upload {
    int pda;
    QString file;
    QString serial; // as the radio simulator reports it
};

// A TCP port that is free now.
quint16 freeTcpPort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : quint16(0);
}

class NothingLostTest : public ::testing::Test {
protected:
    // Starts the radio simulator with PDAs 7 and 8 and writes MainSet.ini for the notify mode.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QDir(folder.path()).mkpath(QStringLiteral("TXT"));
        QDir(folder.path()).mkpath(QStringLiteral("Log"));
        ASSERT_TRUE(radio.start(binary("tools/radio-sim/relvano-radio-sim"),
                                {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--pda"),
                                 QStringLiteral("7:0x1234"), QStringLiteral("--pda"), QStringLiteral("8:0x1235"),
                                 QStringLiteral("--out"), folder.path(), QStringLiteral("--air-rate"),
                                 QStringLiteral("0")}));
        const QRegularExpressionMatch listening = radio.waitForLine(QStringLiteral("^listening on (\\d+)$"));
        ASSERT_TRUE(listening.hasMatch()) << radio.transcript().toStdString();
        radioPort = listening.captured(1);
        tcpPort = freeTcpPort();
        ASSERT_NE(tcpPort, 0);
    }

    void writeMainSet(const QString& notifyMode, const QString& extra = QString()) {
        QFile settings(folder.filePath(QStringLiteral("MainSet.ini")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(QStringLiteral("[NotifyMode]\r\nMode=%1\r\n[Protocol]\r\nMode=TCP\r\n[DeviceSave]\r\nMode=TXT\r\n"
                                      "[Radio]\r\nPort=tcp:127.0.0.1:%2\r\n[TCP]\r\nLocalPort=%3\r\n[Web]\r\nListen=off\r\n%4")
                           .arg(notifyMode, radioPort)
                           .arg(tcpPort)
                           .arg(extra)
                           .toLatin1());
    }

    // Starts a server; it is up once both PDAs are joined (the first time) or its link is back.
    void startServer(Child& server, const QStringList& extraArguments = {}) {
        ASSERT_TRUE(server.start(binary("src/app/relvano"),
                                 QStringList{QStringLiteral("--app-dir"), folder.path(), QStringLiteral("--headless")} +
                                     extraArguments));
        ASSERT_TRUE(server.waitForLine(QStringLiteral("^status: 设备初始化成功！$")).hasMatch())
            << server.transcript().toStdString();
    }

    void waitForPdas() {
        for (const char* pda : {"7 at 0x1234", "8 at 0x1235"})
            ASSERT_TRUE(radio.waitForLine(QStringLiteral("^registered PDA ") + QLatin1String(pda) +
                                          QStringLiteral(": accepted"))
                            .hasMatch())
                << radio.transcript().toStdString();
    }

    // Each PDA in turn uploads an order; each waits in the journal before the next is sent.
    QList<Upload> uploadWhileTheHostIsAway(Child& server, int count, int alreadyWaiting = 0) {
        QList<Upload> uploads;
        for (int index = 0; index < count; ++index) {
            const int pda = index % 2 == 0 ? 7 : 8;
            const QString file = QStringLiteral("O%1_%2.TXT").arg(pda).arg(index);
            radio.write(QStringLiteral("send %1 %2 order %3").arg(pda).arg(file).arg(index));
            const QRegularExpressionMatch sent =
                radio.waitForLine(QStringLiteral("^A0 from PDA %1 serial (\\d+) file %2").arg(pda).arg(file));
            EXPECT_TRUE(sent.hasMatch()) << radio.transcript().toStdString();
            uploads.append(Upload{pda, file, sent.captured(1)});
            EXPECT_TRUE(server.waitForLine(QStringLiteral("^journal: %1 waiting$").arg(alreadyWaiting + index + 1))
                            .hasMatch())
                << server.transcript().toStdString();
        }
        return uploads;
    }

    // The host simulator's notification lines for the uploads, in order, each exactly once.
    void expectDeliveredInOrderOnce(Child& host, Child& server, const QList<Upload>& uploads) {
        for (const Upload& upload : uploads)
            ASSERT_TRUE(host.waitForLine(QStringLiteral("^notify PDA %1 serial %2 file %3$")
                                             .arg(upload.pda)
                                             .arg(upload.serial, upload.file))
                            .hasMatch())
                << host.transcript().toStdString() << server.transcript().toStdString();
        ASSERT_TRUE(server.waitForLine(QStringLiteral("^journal: 0 waiting$")).hasMatch())
            << server.transcript().toStdString();
        // Past the retry interval nothing comes again.
        EXPECT_FALSE(host.waitForLine(QStringLiteral("^notify "), 2500).hasMatch()) << host.transcript().toStdString();
        const QString transcript = host.transcript();
        for (const Upload& upload : uploads)
            EXPECT_EQ(transcript.count(u" file " + upload.file + u'\n'), 1) << upload.file.toStdString();
    }

    // Five orders from two PDAs while no TCP host is connected, then a host connects.
    void tcpOrdersWaitForTheHost(bool killedInBetween) {
        writeMainSet(QStringLiteral("SCK"));
        Child server(QStringLiteral("relvano"));
        startServer(server);
        waitForPdas();
        const QList<Upload> uploads = uploadWhileTheHostIsAway(server, 5);
        ASSERT_EQ(uploads.size(), 5);

        Child restarted(QStringLiteral("relvano (restarted)"));
        Child* running = &server;
        if (killedInBetween) {
            server.process().kill(); // SIGKILL: no shut-down at all
            ASSERT_TRUE(server.process().waitForFinished(Timeout));
            startServer(restarted);
            // Read back at start-up, before the link came up.
            ASSERT_TRUE(restarted.transcript().contains(u"\njournal: 5 waiting\n"))
                << restarted.transcript().toStdString();
            running = &restarted;
        }

        Child host(QStringLiteral("relvano-host-sim"));
        ASSERT_TRUE(host.start(binary("tools/host-sim/relvano-host-sim"),
                               {QStringLiteral("--mode"), QStringLiteral("tcp"), QStringLiteral("--port"),
                                QString::number(tcpPort), QStringLiteral("--quiet")}));
        expectDeliveredInOrderOnce(host, *running, uploads);
        running->process().terminate();
        ASSERT_TRUE(running->process().waitForFinished(Timeout));
        EXPECT_EQ(running->process().exitCode(), 0);
    }

    QTemporaryDir folder;
    Child radio{QStringLiteral("relvano-radio-sim")};
    QString radioPort;
    quint16 tcpPort = 0;
};

TEST_F(NothingLostTest, TcpOrdersWaitForTheHostAndComeInUploadOrderOnceItConnects) {
    tcpOrdersWaitForTheHost(false);
}

TEST_F(NothingLostTest, TcpOrdersWaitAcrossAKilledAndRestartedServer) {
    tcpOrdersWaitForTheHost(true);
}

TEST_F(NothingLostTest, WindowMessagesWaitUntilTheHostWindowIsBack) {
    writeMainSet(QStringLiteral("MSG"));
    const QStringList hostArguments = {QStringLiteral("--mode"), QStringLiteral("msg"), QStringLiteral("--app-dir"),
                                       folder.path(), QStringLiteral("--handle"), QStringLiteral("4660")};
    Child host(QStringLiteral("relvano-host-sim"));
    ASSERT_TRUE(host.start(binary("tools/host-sim/relvano-host-sim"), hostArguments));
    ASSERT_TRUE(host.waitForLine(QStringLiteral("^ready handle 4660$")).hasMatch()) << host.transcript().toStdString();
    Child server(QStringLiteral("relvano"));
    startServer(server, {QStringLiteral("4660")});
    ASSERT_TRUE(host.waitForLine(QStringLiteral("^server handle \\d+$")).hasMatch()) << host.transcript().toStdString();
    waitForPdas();

    // The host's window goes away; the orders that come meanwhile wait.
    host.write(QStringLiteral("quit"));
    ASSERT_TRUE(host.process().waitForFinished(Timeout));
    const QList<Upload> uploads = uploadWhileTheHostIsAway(server, 3);

    Child back(QStringLiteral("relvano-host-sim (back)"));
    ASSERT_TRUE(back.start(binary("tools/host-sim/relvano-host-sim"), hostArguments));
    for (const Upload& upload : uploads)
        ASSERT_TRUE(back.waitForLine(QStringLiteral("^notify PDA %1$").arg(upload.pda)).hasMatch())
            << back.transcript().toStdString() << server.transcript().toStdString();
    ASSERT_TRUE(server.waitForLine(QStringLiteral("^journal: 0 waiting$")).hasMatch())
        << server.transcript().toStdString();
    EXPECT_FALSE(back.waitForLine(QStringLiteral("^notify "), 2500).hasMatch()) << back.transcript().toStdString();
}

TEST_F(NothingLostTest, BeyondTheJournalLimitTheOldestIsDroppedWithAnErrorLine) {
    writeMainSet(QStringLiteral("SCK"), QStringLiteral("[Notify]\r\nJournalLimit=2\r\n"));
    Child server(QStringLiteral("relvano"));
    startServer(server);
    waitForPdas();
    const QList<Upload> uploads = uploadWhileTheHostIsAway(server, 2);
    radio.write(QStringLiteral("send 7 O7_last.TXT the third order"));
    const QRegularExpressionMatch sent = radio.waitForLine(QStringLiteral("^A0 from PDA 7 serial (\\d+) file O7_last"));
    ASSERT_TRUE(sent.hasMatch()) << radio.transcript().toStdString();
    // The count stays at the limit: the oldest made room.
    ASSERT_FALSE(server.waitForLine(QStringLiteral("^journal: 3 waiting$"), 1000).hasMatch());

    Child host(QStringLiteral("relvano-host-sim"));
    ASSERT_TRUE(host.start(binary("tools/host-sim/relvano-host-sim"),
                           {QStringLiteral("--mode"), QStringLiteral("tcp"), QStringLiteral("--port"),
                            QString::number(tcpPort), QStringLiteral("--quiet")}));
    expectDeliveredInOrderOnce(host, server, {uploads[1], Upload{7, QStringLiteral("O7_last.TXT"), sent.captured(1)}});
    EXPECT_FALSE(host.transcript().contains(uploads[0].file));
    server.process().terminate();
    ASSERT_TRUE(server.process().waitForFinished(Timeout));

    QStringList drops;
    for (const QFileInfo& log : QDir(folder.filePath(QStringLiteral("Log/Error"))).entryInfoList(QDir::Files)) {
        QFile file(log.filePath());
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (line.contains("NotifyJournal.Drop"))
                    drops.append(QString::fromLocal8Bit(line));
    }
    ASSERT_EQ(drops.size(), 1) << drops.join(u'\n').toStdString();
    EXPECT_TRUE(drops[0].contains(QStringLiteral("7|%1|%2").arg(uploads[0].serial, uploads[0].file)))
        << drops[0].toStdString();
}

} // namespace
