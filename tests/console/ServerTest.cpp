// Start-up and shut-down of the server in their fixed order, with every outcome the operator can
// meet: the radio's three answers, the device database that cannot be opened, missing icons,
// a host port that cannot be used. Checked through the event log, the error log and the console.
#include "console/Server.h"
#include "foundation/Gbk.h"
#include "support/FakeRadioControl.h"
#include "support/PrintQString.h"
#include "support/TempAppFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <optional>

using relvano::console::Server;
using relvano::foundation::MessageAnswer;
using relvano::foundation::MessageButtons;
using relvano::testing::FakeRadioControl;
using relvano::testing::TempAppFolder;
using namespace Qt::StringLiterals;

namespace {

// A port nobody listens on right now.
quint16 freePort() {
    // Listening on port 0 makes the system pick an unused port. The probe closes when the function
    // returns, so the number can then be bound by the server under test. A failed listen gives 0.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// An argument left empty still writes its key, with nothing after the equals sign. Tests without a
// host channel pass empty notify mode and protocol and leave the port empty too; with SCK and TCP
// an empty port ends start-up.
QString mainSet(const QString& notifyMode, const QString& protocol, const QString& deviceSave,
                const QString& localPort = QString()) {
    return u"[NotifyMode]\r\nMode="_s + notifyMode + u"\r\n[Protocol]\r\nMode="_s + protocol +
           u"\r\n[DeviceSave]\r\nMode="_s + deviceSave + u"\r\n[TCP]\r\nLocalHost=127.0.0.1\r\nLocalPort="_s +
           localPort + u"\r\n[Radio]\r\nPort=tcp:127.0.0.1:1\r\n"_s;
}

// The constructor prepares the icons and an empty device table but no MainSet.ini, so a test that
// starts the server calls writeMainSet before Form_Load. Files to be missing or damaged are
// changed after the constructor and before Form_Load.
class ServerStartTest : public ::testing::Test {
protected:
    // Log/ is left to the server's step 2.
    ServerStartTest()
        : folder(false) {
        copyIcons();
        // With an empty table the server starts with no PDA; tests that need one overwrite this
        // file.
        folder.writeFile(u"TXT/设备表.TXT"_s, QByteArray());
    }

    // Real icons are copied from the source tree because the loader rejects a file that is not an
    // icon. A fatal failure here happens inside the fixture's constructor, so GoogleTest does not
    // run the test body.
    void copyIcons() {
        for (int number = 1; number <= 8; ++number) {
            QFile icon(QStringLiteral(RELVANO_SOURCE_DIR "/appdir/PIC/%1.ICO").arg(number));
            ASSERT_TRUE(icon.open(QIODevice::ReadOnly)) << number;
            folder.writeFile(u"PIC/%1.ICO"_s.arg(number), icon.readAll());
        }
    }

    // The text is encoded as GBK here because writeFile takes bytes.
    void writeMainSet(const QString& text) { folder.writeFile(u"MainSet.ini"_s, relvano::foundation::toGbk(text)); }

    // A second call builds the new server while the old one still exists, then destroys the old
    // one in the assignment. A test that uses a host port therefore unloads the old server first
    // if the port must be free.
    Server& makeServer() {
        server =
            std::make_unique<Server>(relvano::foundation::AppFolder(folder.dir.path()), folder.clock, folder.console,
                                     relvano::foundation::EventPump(), [this](relvano::foundation::Foundation&) {
                                         // The server takes ownership of the fake, and the fixture
                                         // keeps a plain pointer to inspect it. That pointer is
                                         // good until the server is replaced or destroyed.
                                         auto fake = std::make_unique<FakeRadioControl>();
                                         radio = fake.get();
                                         // The factory runs while the server is constructed, so
                                         // radioAnswer has to be set before makeServer; a later
                                         // change does not reach this fake.
                                         radio->initialiseResult = radioAnswer;
                                         return fake;
                                     });
        return *server;
    }

    // The descriptions of the event log, with their module names: "module|description".
    QStringList events() const {
        // The module ends at the first blank and exactly six spaces must follow it. A line
        // "[09:00:00]: Event Module:frmMain.Form_Unload      Event Description:停止 Relvano" becomes
        // "frmMain.Form_Unload|停止 Relvano".
        static const QRegularExpression line(
            u"^\\[\\d\\d:\\d\\d:\\d\\d\\]: Event Module:(\\S+)      Event Description:(.*)$"_s);
        QStringList result;
        for (const QString& text : folder.eventLog()) {
            const auto match = line.match(text);
            // A line of another form is left out, so a change of the log's format shows up as
            // missing events.
            if (match.hasMatch())
                result.append(match.captured(1) + u'|' + match.captured(2));
        }
        return result;
    }

    QStringList errorModules() const {
        QStringList result;
        for (const QString& text : folder.errorLog()) {
            const qsizetype start = text.indexOf(u"Error Module:"_s);
            // 13 is the length of "Error Module:", and the name runs to the next space. With the
            // marker at 10 and that space at 40, the name starts at 23 and has 40 - 10 - 13 = 17
            // characters, as frmMain.Form_Load does.
            if (start >= 0)
                result.append(text.mid(start + 13, text.indexOf(u' ', start + 13) - start - 13));
        }
        return result;
    }

    // Declared before the server, so it is destroyed after it: the server is given this folder's
    // clock and console.
    TempAppFolder folder;
    qint32 radioAnswer = relvano::radio::RadioInitialised;
    FakeRadioControl* radio = nullptr;
    std::unique_ptr<Server> server;
};

// One answer of the radio's initialisation, with the text expected in status panel 1 and the whole
// event log in its order.
struct RadioCase {
    qint32 answer;
    QString panelText;
    QStringList events;
};

// No answer stops start-up: the start event is written in each case, after the radio's own event
// where there is one. The answer 7 has neither a panel text nor an event of its own.
TEST_F(ServerStartTest, RadioAnswersGivePanelTextAndEventsInOrder) {
    const QString start = u"frmMain.Form_Load|启动 Relvano"_s;
    const std::vector<RadioCase> cases{
        {1, u"设备初始化成功！"_s, {start}},
        {0, u"设备初始化失败！"_s, {u"frmMain.Form_Load|设备初始化失败！"_s, start}},
        {-1000, u"无法加载Corvad.dll！"_s, {u"frmMain.Form_Load|无法加载Corvad.dll！"_s, start}},
        {7, QString(), {start}},
    };
    for (const RadioCase& radioCase : cases) {
        SCOPED_TRACE(radioCase.answer);
        // The cases share one folder, so the log of the case before would otherwise be counted
        // again.
        QDir(folder.path(u"Log"_s)).removeRecursively();
        // A fresh console sets its counters and panels back, so the counts of 1 below belong to
        // this case alone.
        folder.console = {};
        writeMainSet(mainSet(u"SCK"_s, u"TCP"_s, u"TXT"_s, QString::number(freePort())));
        radioAnswer = radioCase.answer;
        makeServer().Form_Load(QString());

        EXPECT_EQ(events(), radioCase.events);
        EXPECT_EQ(radio->initialiseCalls, 1);
        EXPECT_EQ(folder.console.status[1], radioCase.panelText);
        EXPECT_TRUE(folder.console.status[2].isEmpty());
        EXPECT_TRUE(folder.console.status[3].isEmpty());
        EXPECT_EQ(folder.console.windowImagesApplied, 1);
        EXPECT_TRUE(folder.console.messages.isEmpty());
        EXPECT_EQ(folder.console.deviceViewUpdates, 1);
        EXPECT_TRUE(folder.errorLog().isEmpty());
        server->Form_Unload(); // lets the port go for the next case
    }
}

// The clock says 2024-03-15: one day kept leaves the 14th and the 15th.
TEST_F(ServerStartTest, StartUpDeletesDailyLogsOlderThanKeepDays) {
    folder.writeFile(u"Log/Event/20240313.txt"_s, "old\r\n");
    folder.writeFile(u"Log/Error/20240314.txt"_s, "kept\r\n");
    writeMainSet(mainSet(u"SCK"_s, u"TCP"_s, u"TXT"_s, QString::number(freePort())) + u"[Log]\r\nKeepDays=1\r\n"_s);
    makeServer().Form_Load(QString());
    EXPECT_FALSE(folder.exists(u"Log/Event/20240313.txt"_s));
    EXPECT_TRUE(folder.exists(u"Log/Error/20240314.txt"_s));
    server->Form_Unload();
}

TEST_F(ServerStartTest, StatusPanelsAreEmptiedBeforeTheRadioStarts) {
    writeMainSet(mainSet(QString(), QString(), u"TXT"_s));
    makeServer().Form_Load(QString());
    // The order is the point: emptying the panel after the radio had answered would give these two
    // entries reversed and leave the operator a blank panel.
    const QStringList expected{QString(), u"设备初始化成功！"_s};
    EXPECT_EQ(folder.console.statusHistory, expected);
}

TEST_F(ServerStartTest, DatabaseThatCannotBeOpenedEndsStartUp) {
    writeMainSet(mainSet(u"SCK"_s, u"TCP"_s, u"MDB"_s, QString::number(freePort()))); // no PDA.db
    makeServer().Form_Load(QString());

    // The whole list is compared, which also proves that the start event was not written.
    EXPECT_EQ(events(), QStringList{u"frmMain.Form_Load|打开MDB数据库错误！"_s});
    ASSERT_EQ(folder.console.messages.size(), 1);
    EXPECT_EQ(folder.console.messages[0].title, u"Relvano"_s);
    EXPECT_EQ(folder.console.messages[0].text, u"打开MDB数据库错误！"_s);
    EXPECT_EQ(folder.console.messages[0].buttons, MessageButtons::Ok);
    // Nothing after it: no views, no PDA tree, no window images, no radio, no start event.
    EXPECT_EQ(folder.console.deviceViewUpdates, 0);
    EXPECT_EQ(folder.console.windowImagesApplied, 0);
    EXPECT_EQ(radio->initialiseCalls, 0);
    // The icons came before it.
    EXPECT_EQ(folder.console.images.size(), 8);

    // Shut-down still writes its stop event after a start-up that broke off. It is appended to the
    // database error, hence last().
    server->Form_Unload();
    EXPECT_EQ(events().last(), u"frmMain.Form_Unload|停止 Relvano"_s);
}

TEST_F(ServerStartTest, HostPortThatCannotBeUsedIsReportedAndEndsStartUp) {
    // The three ways a port is unusable: not a number, absent, and above 65535, the highest TCP
    // port.
    for (const QString& port : {u"abc"_s, QString(), u"70000"_s}) {
        SCOPED_TRACE(port.toStdString());
        QDir(folder.path(u"Log"_s)).removeRecursively();
        folder.console = {};
        writeMainSet(mainSet(u"SCK"_s, u"TCP"_s, u"TXT"_s, port));
        makeServer().Form_Load(QString());

        ASSERT_EQ(folder.console.messages.size(), 1);
        // The space at the end of the title and the "\n\r" order in the text are part of what is
        // compared. The rest of the text is left open.
        EXPECT_EQ(folder.console.messages[0].title, u"Prompt "_s);
        EXPECT_TRUE(folder.console.messages[0].text.startsWith(u"Error Module:frmMain.Form_Load\n\r"_s));
        EXPECT_EQ(errorModules(), QStringList{u"frmMain.Form_Load"_s});
        // The start event is written after the channel step, so a failure there leaves the event
        // log empty.
        EXPECT_TRUE(events().isEmpty());
        EXPECT_EQ(radio->initialiseCalls, 0);
        EXPECT_EQ(folder.console.windowImagesApplied, 0);
        // The views were filled before the channel step.
        EXPECT_EQ(folder.console.deviceViewUpdates, 1);
    }
}

TEST_F(ServerStartTest, PortAlreadyInUseIsAStartUpFailure) {
    // The occupant has to stay in scope through Form_Load. Its port is a valid number on the same
    // address as the LocalHost setting, so it is the bind that fails and not the reading of the
    // setting.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    writeMainSet(mainSet(u"SCK"_s, u"TCP"_s, u"TXT"_s, QString::number(occupant.serverPort())));
    makeServer().Form_Load(QString());
    EXPECT_EQ(errorModules(), QStringList{u"frmMain.Form_Load"_s});
    EXPECT_EQ(radio->initialiseCalls, 0);
}

TEST_F(ServerStartTest, HandleThatIsNoNumberInMessageModeEndsStartUp) {
    writeMainSet(mainSet(u"MSG"_s, QString(), u"TXT"_s));
    // Message mode needs the argument of Form_Load to be a number; the other tests pass an empty
    // text because their modes do without it.
    makeServer().Form_Load(u"not-a-handle"_s);
    EXPECT_EQ(errorModules(), QStringList{u"frmMain.Form_Load"_s});
    EXPECT_EQ(radio->initialiseCalls, 0);
}

TEST_F(ServerStartTest, MissingIconLeavesItsImageEmptyAndStartUpGoesOn) {
    // Two gaps with good icons between and after them show that the loader passes over a missing
    // file and keeps going.
    QFile::remove(folder.path(u"PIC/3.ICO"_s));
    QFile::remove(folder.path(u"PIC/6.ICO"_s));
    writeMainSet(mainSet(QString(), QString(), u"TXT"_s));
    makeServer().Form_Load(QString());

    const QList<QString>& images = folder.console.images;
    ASSERT_EQ(images.size(), 8);
    for (int number = 1; number <= 8; ++number) {
        // Icon files count from 1 and the image list from 0, so 3.ICO belongs to images[2]. A
        // missing icon keeps its empty place, and the later ones do not move up.
        if (number == 3 || number == 6)
            EXPECT_TRUE(images[number - 1].isEmpty()) << number;
        else
            EXPECT_EQ(images[number - 1], folder.path(u"PIC/%1.ICO"_s.arg(number))) << number;
    }
    EXPECT_TRUE(folder.console.messages.isEmpty());
    EXPECT_EQ(folder.console.windowImagesApplied, 1);
    EXPECT_EQ(events(), QStringList{u"frmMain.Form_Load|启动 Relvano"_s});
}

TEST_F(ServerStartTest, FileThatIsNoIconIsReportedAndEndsTheLoadingButNotStartUp) {
    // The file exists but its content is not an icon, which is handled differently from a missing
    // file: loading stops here, with an error line and a message.
    folder.writeFile(u"PIC/4.ICO"_s, "GIF89a not an icon");
    writeMainSet(mainSet(QString(), QString(), u"TXT"_s));
    makeServer().Form_Load(QString());

    const QList<QString>& images = folder.console.images;
    ASSERT_EQ(images.size(), 8);
    EXPECT_FALSE(images[2].isEmpty());
    // Indexes 3 to 7 are icons 4 to 8: the bad one and the good ones after it, which are no longer
    // loaded. Index 2, icon 3, was loaded before the stop.
    for (int index = 3; index < 8; ++index)
        EXPECT_TRUE(images[index].isEmpty()) << index;
    EXPECT_EQ(errorModules(), QStringList{u"frmMain.LoadICO"_s});
    ASSERT_EQ(folder.console.messages.size(), 1);
    EXPECT_EQ(radio->initialiseCalls, 1);
}

TEST_F(ServerStartTest, ShutDownRunsOnceInOrder) {
    writeMainSet(mainSet(QString(), QString(), u"TXT"_s));
    Server& started = makeServer();
    started.Form_Load(QString());
    started.Form_Unload();
    // The second call must add neither a stop event nor a second close of the radio.
    started.Form_Unload();
    const QStringList expected{u"frmMain.Form_Load|启动 Relvano"_s, u"frmMain.Form_Unload|停止 Relvano"_s};
    EXPECT_EQ(events(), expected);
    EXPECT_EQ(radio->closeCalls, 1);
    EXPECT_TRUE(started.isUnloaded());
}

TEST_F(ServerStartTest, SecondStartDoesNothing) {
    writeMainSet(mainSet(QString(), QString(), u"TXT"_s));
    Server& started = makeServer();
    started.Form_Load(QString());
    started.Form_Load(QString());
    EXPECT_EQ(radio->initialiseCalls, 1);
    EXPECT_EQ(events().size(), 1);
}

TEST_F(ServerStartTest, HostCloseRequestIsSignalledFromTheEventLoop) {
    writeMainSet(mainSet(QString(), QString(), u"TXT"_s));
    Server& started = makeServer();
    started.Form_Load(QString());
    // The spy has to be connected before closeServer, or the signal could be missed.
    QSignalSpy closeRequested(&started, &Server::closeRequested);
    started.closeServer();
    EXPECT_EQ(closeRequested.size(), 0); // not inside the host channel's handler
    // wait runs the event loop for up to 5000 ms, which lets the postponed signal out; it returns
    // as soon as the signal arrives.
    EXPECT_TRUE(closeRequested.wait(5000));
    EXPECT_EQ(closeRequested.size(), 1);
}

TEST_F(ServerStartTest, RadioEventsReachRegistrationOnlyAfterStartUp) {
    writeMainSet(mainSet(QString(), QString(), u"TXT"_s));
    Server& started = makeServer();
    // The server is the radio's handler from construction on, so events can reach it before
    // Form_Load has run.
    ASSERT_EQ(radio->handler, &started);
    qint32 result = 0;
    // Before start-up nothing handles them, and nothing breaks.
    radio->handler->COMMDATAREGEVENT(3, 5, 10, result);
    radio->handler->COMMDATAUSEREVENT(QByteArray("\xA0", 1), 1, 0, 0);
    radio->handler->COMMDATASENDDATANOBLOCKNOTIFY(1, 2, 10, 20);
    radio->handler->COMMDATACDONLINE(11, 0x1234);
    // Holds for an absent or an empty file: the registration above must not have added a row to
    // the fixture's empty table.
    EXPECT_FALSE(folder.exists(u"TXT/设备表.TXT"_s) && !folder.readFile(u"TXT/设备表.TXT"_s).isEmpty());

    started.Form_Load(QString());
    result = 0;
    radio->handler->COMMDATAREGEVENT(3, 5, 10, result);
    EXPECT_EQ(result, 0);
    // The same registration now gives a row: the second argument 5 comes first, then the first
    // argument 3, and the third argument 10 follows the device type.
    EXPECT_TRUE(folder.readFile(u"TXT/设备表.TXT"_s).startsWith("5   3   PDA   10    1 "));
}

TEST_F(ServerStartTest, ClosedWhileStartingUpStopsTheStartUp) {
    // The icon loader lets waiting events through; a close request handled there ends start-up.
    writeMainSet(mainSet(QString(), QString(), u"TXT"_s));
    // Stays null while the server is constructed, so the pump does nothing until the pointer is
    // set just before Form_Load.
    Server* closing = nullptr;
    // Built by hand because makeServer passes an event pump without an action.
    server = std::make_unique<Server>(relvano::foundation::AppFolder(folder.dir.path()), folder.clock, folder.console,
                                      relvano::foundation::EventPump([&closing] {
                                          if (closing)
                                              closing->Form_Unload();
                                      }),
                                      [this](relvano::foundation::Foundation&) {
                                          auto fake = std::make_unique<FakeRadioControl>();
                                          radio = fake.get();
                                          return fake;
                                      });
    closing = server.get();
    server->Form_Load(QString());
    EXPECT_EQ(radio->initialiseCalls, 0);
    EXPECT_EQ(folder.console.windowImagesApplied, 0);
    // One stop event and no start event: however often the pump calls Form_Unload, shut-down runs
    // once, and the start-up it interrupted does not go on to log its start.
    EXPECT_EQ(events(), QStringList{u"frmMain.Form_Unload|停止 Relvano"_s});
}

struct GenerateCase {
    MessageAnswer answer;
    int expectedRuns;
};

TEST_F(ServerStartTest, GenerateAsksFirstAndRunsTheExportOnlyOnYes) {
    for (const GenerateCase& generateCase : {GenerateCase{MessageAnswer::No, 0}, GenerateCase{MessageAnswer::Yes, 1}}) {
        folder.console = {};
        folder.console.questionAnswer = generateCase.answer;
        // Form_Load is not called: the question and the export work on a server that has not
        // started.
        Server& idle = makeServer();
        int runs = 0;
        idle.setExportRunner([&runs](relvano::foundation::Foundation&) {
            ++runs;
            return true;
        });
        idle.cmd_Generate();
        ASSERT_EQ(folder.console.messages.size(), 1);
        EXPECT_EQ(folder.console.messages[0].title, u"提示"_s);
        EXPECT_EQ(folder.console.messages[0].text, u"是否要重新生成TXT数据?"_s);
        EXPECT_EQ(folder.console.messages[0].icon, relvano::foundation::MessageIcon::Information);
        EXPECT_EQ(folder.console.messages[0].buttons, MessageButtons::YesNo);
        EXPECT_EQ(runs, generateCase.expectedRuns);
    }
}

// The health file is read back at start-up: one that is missing (a first start) or cannot be used
// starts an empty history, with one error line unless it is missing, start-up goes on, and the
// shut-down leaves a good file for the next start.
TEST_F(ServerStartTest, HealthFileThatCannotBeUsedGivesEmptyHistoryAndStartUpGoesOn) {
    struct Case {
        const char* name;
        std::optional<QByteArray> bytes; // nothing: no file
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", QByteArray()},
        {"damaged", QByteArray("relvano device health 1\n3\t7\t2024-03-15T09:05:07Z\tmany\t1\n")},
        {"not a health file", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder.path(u"Log"_s)).removeRecursively();
        folder.console = {};
        // Each pass ends with a shut-down that writes this file, so a case without bytes needs it
        // removed to count as missing.
        QFile::remove(folder.path(u"DeviceHealth.txt"_s));
        if (c.bytes)
            folder.writeFile(u"DeviceHealth.txt"_s, *c.bytes);
        folder.writeFile(u"TXT/设备表.TXT"_s, "7   3   PDA   4660  1                     \r\n");
        writeMainSet(mainSet(QString(), QString(), u"TXT"_s));
        makeServer().Form_Load(QString());

        EXPECT_EQ(radio->initialiseCalls, 1);
        EXPECT_EQ(events(), QStringList{u"frmMain.Form_Load|启动 Relvano"_s});
        // An empty file counts as unusable and gives the error line; a file that does not exist
        // gives none.
        const QStringList expectedErrors = c.bytes ? QStringList{u"DeviceHealth.Load"_s} : QStringList();
        EXPECT_EQ(errorModules(), expectedErrors);
        EXPECT_TRUE(folder.console.messages.isEmpty());
        ASSERT_EQ(folder.console.deviceViews.rows.size(), 1);
        EXPECT_TRUE(folder.console.deviceViews.rows[0].lastHeard.isEmpty());
        EXPECT_EQ(folder.console.deviceViews.rows[0].uploads, u"0"_s);

        server->Form_Unload();
        // No device was heard in this run, so the file written at shut-down is the heading line
        // alone, and it replaces the damaged content.
        EXPECT_EQ(folder.readFile(u"DeviceHealth.txt"_s), QByteArray("relvano device health 1\n"));
        EXPECT_EQ(errorModules(), expectedErrors);
    }
}

TEST_F(ServerStartTest, HealthMovesWithFramesAndComesBackAfterARestart) {
    folder.writeFile(u"TXT/设备表.TXT"_s, "7   3   PDA   4660  1                     \r\n"
                                          "8   3   PDA   4661  1                     \r\n");
    folder.writeFile(u"TXT/R007.TXT"_s, "OK");
    folder.writeFile(u"TXT/R008.TXT"_s, "OK");
    writeMainSet(mainSet(QString(), QString(), u"TXT"_s));
    makeServer().Form_Load(QString());
    // A copy taken before the clock moves, so the expected time can be worked out from it later.
    const QDateTime joined = folder.clock.moment;

    // PDA 7 registers again, uploads an order (and, by the radio, the same delivery once more),
    // resends it, and gets a reply the coordinator reports sent.
    qint32 result = 0;
    server->COMMDATAREGEVENT(3, 7, 4660, result);
    ASSERT_EQ(result, 0);
    // The registration was at the starting time and the upload comes 90 seconds later. The
    // expected last-heard time is the later one, so the upload must move it.
    folder.clock.moment = joined.addSecs(90);
    // Four bytes, the 8-character name, two bytes and the two characters "AB" make 16 bytes,
    // passed below as the length.
    const QByteArray order = QByteArray::fromHex("A0070508") + "O007.TXT" + QByteArray::fromHex("0002") + "AB";
    server->COMMDATAUSEREVENT(order, int(order.size()), 4660, 1);
    server->COMMDATAUSEREVENT(order, int(order.size()), 4660, 1);
    // The calls differ in their last argument alone: 1, 1, then 2. The expected count of uploads
    // stays 1, so neither the repeated delivery nor the resend adds to it.
    server->COMMDATAUSEREVENT(order, int(order.size()), 4660, 2);
    server->CD_PDA_TXT_REQ(7, 5);
    // The fake's result for the frame is the queue number that the notifications refer to. It is
    // read now because the request for PDA 8 puts another frame last.
    const qint32 replyQueueId = radio->frames.last().result;
    server->COMMDATASENDDATANOBLOCKNOTIFY(replyQueueId, 1, 0, 0);
    // Two notifications for one queue number, with 1 and then 2, still count as one reply.
    server->COMMDATASENDDATANOBLOCKNOTIFY(replyQueueId, 2, 120, 14);
    // A reply to PDA 8 that fails is not counted.
    server->CD_PDA_TXT_REQ(8, 1);
    server->COMMDATASENDDATANOBLOCKNOTIFY(radio->frames.last().result, -1, 0, 0);

    // The rows are refreshed before they are read. The lambda reaches the server through the
    // fixture, so after the restart it asks the new one.
    const auto pdaRows = [this] {
        server->showDeviceHealth();
        QStringList lines;
        for (const auto& row : folder.console.deviceViews.rows)
            lines.append(row.device + u' ' + row.lastHeard + u' ' + row.uploads + u' ' + row.replies);
        return lines;
    };
    const QString heard = joined.addSecs(90).toString(u"yyyy-MM-dd HH:mm:ss"_s);
    // PDA8 has two spaces in a row because its last-heard text is empty: it sent nothing, and the
    // failed reply counts neither as contact nor as a reply.
    const QStringList expected{u"PDA7 "_s + heard + u" 1 1"_s, u"PDA8  0 0"_s};
    EXPECT_EQ(pdaRows(), expected);

    server->Form_Unload();
    EXPECT_TRUE(errorModules().isEmpty()) << errorModules().join(u' ').toStdString();
    // With the console emptied, the rows read after the restart can come only from the new server,
    // which has the history from the file the shut-down wrote.
    folder.console = {};
    makeServer().Form_Load(QString());
    EXPECT_EQ(pdaRows(), expected);
    server->Form_Unload();
}

} // namespace
