// The relvano program run headless, as a service runs it: start-up outcomes seen in the event log
// (lines and order), on standard output and standard error; the line commands; shut-down by the
// quit command and by SIGTERM. A small coordinator stand-in on loopback answers the radio.
#include "foundation/Gbk.h"
#include "radio/LinkFrame.h"
#include "support/LogEntries.h"
#include "support/PrintQString.h"
#include "support/TempAppFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace relvano;
using namespace Qt::StringLiterals;

namespace {

constexpr int ServerPatience = 10000; // ms; generous for a loaded machine

// Answers INIT with a set result and records the frames the server sends.
class CoordinatorStandIn : public QObject {
public:
    // Port 0 lets the system pick a free port, which port() then reports. The handlers run from
    // the test's event loop, so INIT is answered only while the test waits in waitFor or a similar
    // call.
    explicit CoordinatorStandIn(qint32 initAnswer)
        : m_initAnswer(initAnswer) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QList<radio::SendBody> sent;

private:
    // One read may bring part of a message or several at once: the deframer keeps the bytes and
    // the loop takes out every message that is complete.
    void read(QTcpSocket* socket) {
        m_deframer.append(socket->readAll());
        while (const auto message = m_deframer.next()) {
            if (message->type == quint8(radio::LinkType::Init))
                socket->write(radio::encodeMessage(radio::LinkType::InitResult, radio::initResultBody(m_initAnswer)));
            else if (message->type == quint8(radio::LinkType::Send)) {
                // Only a body that parses is recorded, so the tests can count the entries of sent
                // as real send requests.
                if (const auto body = radio::parseSendBody(message->body))
                    sent.append(*body);
            }
        }
    }

    qint32 m_initAnswer;
    QTcpServer m_server;
    radio::LinkDeframer m_deframer;
};

// Builds one fixed-width line of the device table: fields of 4, 4, 6 and 6 characters, then "1 "
// and 20 blanks. Device 7 of type 3 at address 70 becomes "7   3   PDA   70    1 " followed by the
// blanks and CRLF.
QByteArray deviceLine(int number, int type, const char* name, int address) {
    return QByteArray::number(number).leftJustified(4, ' ') + QByteArray::number(type).leftJustified(4, ' ') +
           QByteArray(name).leftJustified(6, ' ') + QByteArray::number(address).leftJustified(6, ' ') + "1 " +
           QByteArray(20, ' ') + "\r\n";
}

// Listens on a port the system picks and gives it up on return, when the probe is destroyed. The
// tests use the number both as a port where nobody answers and as one the server can listen on
// itself.
quint16 closedPort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 1;
}

class HeadlessRunTest : public ::testing::Test {
protected:
    // Fills the application folder the server is started on: the icons, a device table with PDAs
    // 3, 5 and 7 at addresses 30, 50 and 70, and eight table files. Each table file holds "table"
    // and its index, so a received frame tells which file it carries.
    HeadlessRunTest()
        : folder(false) {
        for (int number = 1; number <= 8; ++number) {
            QFile icon(QStringLiteral(RELVANO_SOURCE_DIR "/appdir/PIC/%1.ICO").arg(number));
            if (icon.open(QIODevice::ReadOnly))
                folder.writeFile(u"PIC/%1.ICO"_s.arg(number), icon.readAll());
        }
        folder.writeFile(u"TXT/设备表.TXT"_s,
                         deviceLine(3, 3, "PDA", 30) + deviceLine(5, 3, "PDA", 50) + deviceLine(7, 3, "PDA", 70));
        for (int index = 0; index < 8; ++index)
            folder.writeFile(u"TXT/"_s + tableCaptions[index] + u".TXT"_s, "table " + QByteArray::number(index));
    }

    // A test that failed half way leaves its server running. It is ended here, while out and err
    // still exist, because the output handlers append to them and both are destroyed before
    // process.
    ~HeadlessRunTest() override {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(ServerPatience);
        }
    }

    // The ports are passed as text so that a test can also write one that is no number, such as
    // "abc". The file is encoded as GBK, and the web part is switched off for all these runs.
    void writeMainSet(const QString& deviceSave, const QString& localPort, const QString& radioPort) {
        const QString text = u"[NotifyMode]\r\nMode=SCK\r\n[Protocol]\r\nMode=TCP\r\n[DeviceSave]\r\nMode="_s +
                             deviceSave + u"\r\n[TCP]\r\nLocalHost=127.0.0.1\r\nLocalPort="_s + localPort +
                             u"\r\n[Radio]\r\nPort="_s + radioPort + u"\r\n[Web]\r\nListen=off\r\n"_s;
        folder.writeFile(u"MainSet.ini"_s, foundation::toGbk(text));
    }

    // Starts the server on the test's folder. The output handlers are connected before the start
    // so that the first lines are collected too; they run from the event loop, so out and err grow
    // while a test waits.
    void start(const QStringList& options = {u"--headless"_s}) {
        process.setProgram(QStringLiteral(RELVANO_EXECUTABLE));
        process.setArguments(options + QStringList{u"--app-dir"_s, folder.dir.path()});
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { out += QString::fromUtf8(process.readAllStandardOutput()); });
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { err += QString::fromUtf8(process.readAllStandardError()); });
        process.start();
        ASSERT_TRUE(process.waitForStarted(ServerPatience));
    }

    // Lets the event loop run (the stand-in answers from it) until the condition holds.
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, ServerPatience); }

    // Holds only if the server ended within the patience, was not ended by a signal and returned
    // 0. The exit status is checked first because the code means nothing after a crash.
    bool finish() {
        return waitFor([this] { return process.state() == QProcess::NotRunning; }) &&
               process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // "module|description" of every event-log line, day files in order.
    QStringList events() const { return logLines(u"Event"_s); }
    // The same "module|description" lines, read from the error log instead of the event log.
    QStringList errors() const { return logLines(u"Error"_s); }

    QStringList logLines(const QString& kind) const {
        return relvano::testing::readLogEntries(folder.path(u"Log/"_s + kind));
    }

    // Start-up is judged by the event log on disk, not by console output, so the same check serves
    // headless and windowed runs. A radio failure is logged before this line, so it is already
    // there once this holds.
    bool started() const { return events().contains(u"frmMain.Form_Load|启动 Relvano"_s); }

    // Sends the console's own command and requires an orderly end with exit code 0; the line break
    // completes the command.
    void quit() {
        process.write("quit\n");
        ASSERT_TRUE(finish()) << err.toStdString();
    }

    // The position is the table index that the line commands use: "download 7 6" means 退菜理由表,
    // whose file the constructor fills with "table 6".
    const QStringList tableCaptions{u"菜品类别表"_s, u"菜品表"_s,         u"菜品套餐表"_s, u"菜品套餐内容表"_s,
                                    u"推荐菜品表"_s, u"推荐菜品内容表"_s, u"退菜理由表"_s, u"客户要求表"_s};
    relvano::testing::TempAppFolder folder;
    QProcess process;
    QString out;
    QString err;
};

struct RadioCase {
    qint32 answer; // what the stand-in answers; 1000 stands for "nobody listens": -1000
    QString panelText;
    QStringList events;
};

TEST_F(HeadlessRunTest, RadioAnswersInTheEventLogAndOnStandardOutput) {
    const QString startEvent = u"frmMain.Form_Load|启动 Relvano"_s;
    const QString stopEvent = u"frmMain.Form_Unload|停止 Relvano"_s;
    const std::vector<RadioCase> cases{
        {1, u"设备初始化成功！"_s, {startEvent, stopEvent}},
        {0, u"设备初始化失败！"_s, {u"frmMain.Form_Load|设备初始化失败！"_s, startEvent, stopEvent}},
        {1000, u"无法加载Corvad.dll！"_s, {u"frmMain.Form_Load|无法加载Corvad.dll！"_s, startEvent, stopEvent}},
    };
    for (const RadioCase& radioCase : cases) {
        SCOPED_TRACE(radioCase.answer);
        // The event log is read from all files in the folder, so the lines of the previous case
        // would be counted with this one's if they stayed.
        QDir(folder.path(u"Log"_s)).removeRecursively();
        out.clear();
        err.clear();
        // The same QProcess is started once per case and start() connects its handlers each time;
        // this drops those of the previous case.
        process.disconnect();
        CoordinatorStandIn coordinator(radioCase.answer);
        const quint16 radioPort = radioCase.answer == 1000 ? closedPort() : coordinator.port();
        writeMainSet(u"TXT"_s, QString::number(closedPort()), u"tcp:127.0.0.1:"_s + QString::number(radioPort));
        start();
        ASSERT_TRUE(waitFor([this] { return started(); })) << err.toStdString();
        quit();
        // Compared whole and in order: a failed radio adds one line before the start line but does
        // not keep the server from starting, and a working radio adds none.
        EXPECT_EQ(events(), radioCase.events);
        EXPECT_TRUE(out.contains(u"status: "_s + radioCase.panelText + u'\n')) << out.toStdString();
        EXPECT_FALSE(err.contains(u"Prompt:"_s)) << err.toStdString();
    }
}

TEST_F(HeadlessRunTest, DatabaseThatCannotBeOpenedStopsStartUpWithItsBox) {
    writeMainSet(u"MDB"_s, QString::number(closedPort()), u"tcp:127.0.0.1:1"_s);
    start();
    ASSERT_TRUE(waitFor([this] { return err.contains(u"Prompt: Relvano: 打开MDB数据库错误！\n"_s); }))
        << err.toStdString();
    // The server stays up after the failed start and still takes commands; the log then holds the
    // failure and the stop line but no start line.
    quit();
    const QStringList expected{u"frmMain.Form_Load|打开MDB数据库错误！"_s, u"frmMain.Form_Unload|停止 Relvano"_s};
    EXPECT_EQ(events(), expected);
    EXPECT_FALSE(out.contains(u"status:"_s)); // the panels are never reached
}

TEST_F(HeadlessRunTest, HostPortThatCannotBeUsedIsReportedAndTheRadioNotStarted) {
    writeMainSet(u"TXT"_s, u"abc"_s, u"tcp:127.0.0.1:1"_s);
    start();
    // Only the text up to "Error Number:" is compared; the number itself is left open.
    ASSERT_TRUE(waitFor([this] {
        return err.contains(u"Prompt: Prompt : Error Module:frmMain.Form_Load / Error Number:"_s);
    })) << err.toStdString();
    quit();
    // No radio line appears, although nobody answers at the radio port given and an attempt there
    // would have logged a failure. That shows the radio was never tried.
    EXPECT_EQ(events(), QStringList{u"frmMain.Form_Unload|停止 Relvano"_s});
    // Must stop the test when it fails, since the next line reads the first element.
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].startsWith(u"frmMain.Form_Load|"_s));
}

TEST_F(HeadlessRunTest, MissingIconIsNoFailure) {
    // Removes the copies in the test's own folder; the icons in the source tree stay as they are.
    QFile::remove(folder.path(u"PIC/3.ICO"_s));
    QFile::remove(folder.path(u"PIC/6.ICO"_s));
    CoordinatorStandIn coordinator(1);
    writeMainSet(u"TXT"_s, QString::number(closedPort()), u"tcp:127.0.0.1:"_s + QString::number(coordinator.port()));
    start();
    ASSERT_TRUE(waitFor([this] { return started(); })) << err.toStdString();
    quit();
    EXPECT_FALSE(err.contains(u"Prompt:"_s)) << err.toStdString();
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(HeadlessRunTest, SigtermShutsDownInOrderAndExitsZeroEvenWithInputClosed) {
    writeMainSet(u"TXT"_s, QString::number(closedPort()), u"tcp:127.0.0.1:1"_s);
    start();
    process.closeWriteChannel(); // the end of input is no command
    ASSERT_TRUE(waitFor([this] { return started(); })) << err.toStdString();
    // Gives a server that mistook the end of input for a command time to stop; without the pause
    // the state check below could pass too early.
    QTest::qWait(300);
    ASSERT_EQ(process.state(), QProcess::Running);
    process.terminate();
    ASSERT_TRUE(finish()) << err.toStdString();
    EXPECT_EQ(events().last(), u"frmMain.Form_Unload|停止 Relvano"_s);
    // Exactly one stop line: the shut-down sequence must not run twice.
    EXPECT_EQ(events().count(u"frmMain.Form_Unload|停止 Relvano"_s), 1);
}

TEST_F(HeadlessRunTest, LineCommandsDriveTheDownloadConsole) {
    CoordinatorStandIn coordinator(1);
    writeMainSet(u"TXT"_s, QString::number(closedPort()), u"tcp:127.0.0.1:"_s + QString::number(coordinator.port()));
    start();
    ASSERT_TRUE(waitFor([this] { return started(); })) << err.toStdString();

    // The address is shown as four hexadecimal digits, so PDA 7 at address 70 (4 * 16 + 6) appears
    // as 0046.
    process.write("devices\n");
    ASSERT_TRUE(waitFor([this] { return out.contains(u"device: PDA7\tPDA\t7\t0046\t1\t\t\t0\t0\n"_s); }))
        << out.toStdString();
    EXPECT_TRUE(out.contains(u"devices: 3\n"_s));

    // PDAs given out of tree order still go in tree order, tables in index order.
    process.write("download 7,5 6,1\n");
    ASSERT_TRUE(waitFor([&] { return coordinator.sent.size() >= 4; }));
    const QList<std::tuple<int, int, QByteArray>> expected{
        {50, 5, "table 1"}, {50, 5, "table 6"}, {70, 7, "table 1"}, {70, 7, "table 6"}};
    for (int i = 0; i < 4; ++i) {
        const auto& [address, pda, content] = expected[i];
        // Byte 1 of a frame carries the PDA number and the file's content begins at byte 7.
        // "download 7,5 6,1" must therefore arrive as PDA 5 with tables 1 and 6, then PDA 7 with
        // the same two.
        EXPECT_EQ(coordinator.sent[i].networkAddress, address) << i;
        EXPECT_EQ(int(quint8(coordinator.sent[i].frame.at(1))), pda) << i;
        EXPECT_EQ(coordinator.sent[i].frame.mid(7), content) << i;
    }

    process.write("broadcast 7,0\n");
    ASSERT_TRUE(waitFor([&] { return coordinator.sent.size() >= 6; }));
    // A broadcast is one frame per table to address 0xFFFF, not one per PDA, so two tables bring
    // the total from four to six.
    EXPECT_EQ(coordinator.sent[4].networkAddress, 0xFFFF);
    EXPECT_EQ(coordinator.sent[4].frame.mid(7), QByteArray("table 0"));
    EXPECT_EQ(coordinator.sent[5].frame.mid(7), QByteArray("table 7"));

    // Three lines in one write, each to be refused. The test waits for the answer to the last one
    // and then expects the two earlier answers to be there already; the frame count must still be
    // six.
    process.write("download 9 1\nbroadcast 8\nfly\n");
    ASSERT_TRUE(waitFor([this] { return err.contains(u"Unknown command: fly"_s); })) << err.toStdString();
    EXPECT_TRUE(err.contains(u"download: PDA 9 is not in the PDA tree"_s));
    EXPECT_TRUE(err.contains(u"broadcast: there is no table box 8"_s));
    EXPECT_EQ(coordinator.sent.size(), 6);
    quit();
}

class HeadlessWithoutDisplayTest : public HeadlessRunTest, public ::testing::WithParamInterface<const char*> {};

// Whatever QT_QPA_PLATFORM names (but a platform that needs no display), no display means headless.
TEST_P(HeadlessWithoutDisplayTest, TheServerSaysSoAndRunsHeadless) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // What the test run itself inherited is removed first, so that only the parameter decides
    // which platform is named.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // The empty parameter stands for a run with the variable not set at all.
    if (*GetParam() != '\0')
        environment.insert(u"QT_QPA_PLATFORM"_s, QString::fromLatin1(GetParam()));
    process.setProcessEnvironment(environment);
    writeMainSet(u"TXT"_s, QString::number(closedPort()), u"tcp:127.0.0.1:1"_s);
    // No --headless here: the program has to find out by itself that there is no display.
    start({});
    ASSERT_TRUE(waitFor([this] { return started(); })) << err.toStdString();
    EXPECT_TRUE(err.contains(u"running headless"_s)) << err.toStdString();
    quit(); // the headless console's command
}

INSTANTIATE_TEST_SUITE_P(Platforms, HeadlessWithoutDisplayTest, ::testing::Values("", "xcb", "wayland"));

// One server per application folder; a second one touches nothing. --export does not need the folder
// to itself. A killed server leaves nothing that keeps the next one out.
TEST_F(HeadlessRunTest, SecondServerOnTheSameFolderExitsNamingTheFirst) {
    writeMainSet(u"TXT"_s, QString::number(closedPort()), u"tcp:127.0.0.1:1"_s);
    start();
    ASSERT_TRUE(waitFor([this] { return started(); })) << err.toStdString();
    const QStringList eventsBefore = events();

    // Runs a second program to its end on the same folder, beside the one held in process, and
    // returns its exit code and its standard error.
    const auto runSecond = [this](const QStringList& options) {
        QProcess second;
        second.start(QStringLiteral(RELVANO_EXECUTABLE), options + QStringList{u"--app-dir"_s, folder.dir.path()});
        EXPECT_TRUE(second.waitForFinished(ServerPatience));
        return std::make_pair(second.exitCode(), QString::fromUtf8(second.readAllStandardError()));
    };
    const auto [exitCode, message] = runSecond({u"--headless"_s});
    EXPECT_EQ(exitCode, 1);
    // The whole text is compared, so the message has to name the absolute folder and the process
    // id of the server that is running.
    EXPECT_EQ(message, u"relvano: "_s + QDir(folder.dir.path()).absolutePath() + u" is in use by process "_s +
                           QString::number(process.processId()) + u'\n');
    // The refused server must not have written to the log of the first one, not even a start or
    // stop line.
    EXPECT_EQ(events(), eventsBefore);

    // The export has no database to reach here and fails, but it runs: it does not wait for the lock.
    EXPECT_EQ(runSecond({u"--export"_s}).first, 1);
    EXPECT_FALSE(runSecond({u"--export"_s}).second.contains(u"in use"_s));

    process.kill();
    ASSERT_TRUE(process.waitForFinished(ServerPatience));
    err.clear();
    start();
    // The killed server's start line is still in the log, so started() would hold at once; only a
    // second start line proves that the new server came up.
    ASSERT_TRUE(waitFor([this] { return events().count(u"frmMain.Form_Load|启动 Relvano"_s) == 2; }))
        << err.toStdString();
    quit();
}

TEST_F(HeadlessRunTest, WindowedRunSharesTheSequenceAndStopsInOrderOnSigterm) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform needs no display, so without --headless the program opens its window
    // instead of falling back to the console.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(environment);
    writeMainSet(u"TXT"_s, QString::number(closedPort()), u"tcp:127.0.0.1:1"_s);
    start({});
    ASSERT_TRUE(waitFor([this] { return started(); })) << err.toStdString();
    EXPECT_FALSE(out.contains(u"status:"_s)); // the window shows it
    process.terminate();
    ASSERT_TRUE(finish()) << err.toStdString();
    // Nobody listens on the radio port given, so the failure line comes first, in the same order
    // as in the headless run.
    const QStringList expected{u"frmMain.Form_Load|无法加载Corvad.dll！"_s, u"frmMain.Form_Load|启动 Relvano"_s,
                               u"frmMain.Form_Unload|停止 Relvano"_s};
    EXPECT_EQ(events(), expected);
}

TEST_F(HeadlessRunTest, HostCloseRequestShutsTheServerDown) {
    // Kept in a variable because the server listens on this port and the test then connects to it
    // as the host program.
    const quint16 hostPort = closedPort();
    writeMainSet(u"TXT"_s, QString::number(hostPort), u"tcp:127.0.0.1:1"_s);
    start();
    ASSERT_TRUE(waitFor([this] { return started(); })) << err.toStdString();
    QTcpSocket host;
    host.connectToHost(QHostAddress::LocalHost, hostPort);
    ASSERT_TRUE(waitFor([&host] { return host.state() == QAbstractSocket::ConnectedState; }));
    host.write(foundation::toGbk(u"0|0|关闭"_s));
    // Nothing is written to the console here: the request from the host alone has to bring the
    // server to an orderly end.
    ASSERT_TRUE(finish()) << err.toStdString();
    EXPECT_EQ(events().last(), u"frmMain.Form_Unload|停止 Relvano"_s);
    EXPECT_EQ(events().count(u"frmMain.Form_Unload|停止 Relvano"_s), 1);
}

TEST_F(HeadlessRunTest, InitialisedDeviceDatabaseLetsTheDatabaseStoreStart) {
    QProcess init;
    // A run of its own that creates the device database and ends. It has to finish before the
    // server is started with the database store, which fails without it.
    init.start(QStringLiteral(RELVANO_EXECUTABLE), {u"--app-dir"_s, folder.dir.path(), u"--init-device-db"_s});
    ASSERT_TRUE(init.waitForFinished(ServerPatience));
    ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
    ASSERT_TRUE(folder.exists(u"PDA.db"_s));

    writeMainSet(u"MDB"_s, QString::number(closedPort()), u"tcp:127.0.0.1:1"_s);
    start();
    ASSERT_TRUE(waitFor([this] { return started(); })) << err.toStdString();
    process.write("devices\n");
    // The new database holds no devices, while the text table in the same folder has three, so a
    // count of 0 also shows which store was read.
    ASSERT_TRUE(waitFor([this] { return out.contains(u"devices: 0\n"_s); })) << out.toStdString();
    quit();
    EXPECT_FALSE(err.contains(u"Prompt:"_s)) << err.toStdString();
}

TEST_F(HeadlessRunTest, ExportThatCannotReachTheDatabaseExitsOne) {
    folder.writeFile(u"DBSet.ini"_s, "[DB]\r\nSQLServer=127.0.0.1\r\nDatabase=none\r\nUID=x\r\nPWD=y\r\n");
    QProcess exportRun;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"ODBCSYSINI"_s, folder.dir.path()); // no driver registered there
    exportRun.setProcessEnvironment(environment);
    exportRun.start(QStringLiteral(RELVANO_EXECUTABLE), {u"--app-dir"_s, folder.dir.path(), u"--export"_s});
    // Waits longer than elsewhere, up to 60 seconds, because the program first has to give up on
    // the database.
    ASSERT_TRUE(exportRun.waitForFinished(60000));
    EXPECT_EQ(exportRun.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(exportRun.exitCode(), 1);
    EXPECT_TRUE(exportRun.readAllStandardError().contains("Prompt: "));
}

TEST_F(HeadlessRunTest, ReaderOfStandardOutputGoingAwayDoesNotEndTheServer) {
    // Standard output is a pipe whose reader is gone: every line written there fails.
    int pipeEnds[2];
    // The read end is closed before the server starts, so there is no moment at which a write
    // could succeed.
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);
    const int writeEnd = pipeEnds[1];
    // Runs in the child just before the program is executed and replaces the standard output
    // QProcess had set up. The variable out therefore stays empty in this test, which relies on
    // the event log instead.
    process.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    writeMainSet(u"TXT"_s, QString::number(closedPort()), u"tcp:127.0.0.1:1"_s);
    start();
    ::close(writeEnd);
    ASSERT_TRUE(waitFor([this] { return started(); })) << err.toStdString();
    // Makes the server write to the broken pipe once more after start-up; quit() then fails if
    // that ended it by a signal or with another exit code.
    process.write("devices\n");
    quit();
    EXPECT_EQ(events().last(), u"frmMain.Form_Unload|停止 Relvano"_s);
}

} // namespace
