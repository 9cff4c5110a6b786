// The console's publisher between the server and the front-end: every call reaches the front-end
// as before, a client that subscribes late gets hello, the state in order and ready, then every
// change; what a client's command causes is also written as the headless console's lines.
#include "console/ConsolePublisher.h"
#include "console/ConsoleMessages.h"
#include "console/LineSink.h"
#include "support/PrintQString.h"
#include "support/RecordingConsole.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace relvano;
using namespace Qt::StringLiterals;

namespace {

// The number is "7" whatever the name, so two of these models differ by the device name alone. The
// tree stays empty, as the devices message is made from the rows.
devices::DeviceViewModel oneDevice(const QString& name) {
    devices::DeviceViewModel model;
    devices::DeviceRow row;
    row.device = name;
    row.deviceNumber = u"7"_s;
    model.rows.append(row);
    return model;
}

// Row and table together identify a cell; a later call with the same pair is an update of it. The
// total is fixed at 2 chunks.
console::DownloadCell cellOf(const QString& row, const QString& table, console::DownloadState state, int done) {
    console::DownloadCell cell;
    cell.row = row;
    cell.table = table;
    cell.state = state;
    cell.sentChunks = done;
    cell.chunkCount = 2;
    return cell;
}

// Bytes that cannot be parsed give an empty object, so a wrong message makes the comparison of its
// values fail without a crash.
QJsonObject objectOf(const QByteArray& message) {
    return QJsonDocument::fromJson(message).object();
}

class ConsolePublisherTest : public ::testing::Test {
protected:
    // The state is handed over during the call itself, so the messages are already filled when
    // this returns.
    void subscribe() {
        publisher.subscribe([this](const QByteArray& message) { messages.append(message); });
    }

    QStringList types() const {
        QStringList result;
        for (const QByteArray& message : messages)
            result.append(console::messageType(message));
        return result;
    }

    relvano::testing::RecordingConsole frontEnd;
    // Takes the front-end declared above it, so the order of these two members matters.
    console::ConsolePublisher publisher{frontEnd, u"/var/lib/relvano"_s};
    QList<QByteArray> messages;
};

TEST_F(ConsolePublisherTest, ALateClientGetsHelloTheStateInOrderAndReady) {
    publisher.showPdaTree({{u"3_003"_s, u"003"_s}, {u"3_005"_s, u"005"_s}});
    // The appended node has trailing blanks, as a padded number would; it must still join the
    // tree's nodes as plain 7 in the pdas message.
    publisher.appendPdaNode({u"3_7  "_s, u"7  "_s});
    publisher.showDeviceViews(oneDevice(u"PDA3"_s));
    publisher.showDeviceViews(oneDevice(u"PDA7"_s)); // only the list as it is now
    // Three calls but two cells. The third has the row and table of the first, so it replaces that
    // cell's state and keeps its place ahead of the broadcast cell.
    publisher.showDownloadCell(cellOf(u"PDA 7"_s, u"菜品表"_s, console::DownloadState::Queued, 0));
    publisher.showDownloadCell(cellOf(u"广播"_s, u"菜品表"_s, console::DownloadState::Sent, 2));
    publisher.showDownloadCell(cellOf(u"PDA 7"_s, u"菜品表"_s, console::DownloadState::Sending, 1));
    // One panel is set, yet the client is sent three status messages, so panels without a text are
    // reported too.
    publisher.setStatusText(2, u"two"_s);
    publisher.showWaitingNotifications(4);
    for (int line = 0; line < console::ConsolePublisher::ActivityKept + 2; ++line)
        publisher.appendActivity(QString::number(line));
    // Boxes and export tables are news only, never state.
    publisher.showMessage(u"提示"_s, u"text"_s, foundation::MessageIcon::Warning, foundation::MessageButtons::Ok);
    publisher.tableFinished(u"菜品表"_s, true, 3, 0.5);

    subscribe();
    QStringList expected{u"hello"_s,  u"devices"_s, u"pdas"_s,   u"cell"_s,   u"cell"_s,
                         u"status"_s, u"status"_s,  u"status"_s, u"journal"_s};
    for (int line = 0; line < console::ConsolePublisher::ActivityKept; ++line)
        expected.append(u"activity"_s);
    expected.append(u"ready"_s);
    // The checks below index into the messages, so the test must end here if their number or order
    // is wrong.
    ASSERT_EQ(types(), expected);
    EXPECT_EQ(objectOf(messages[0]).value(u"folder").toString(), u"/var/lib/relvano"_s);
    // The empty literal at the end is there to carry the suffix: the version is a macro and cannot
    // take one, but adjacent literals are joined and the suffix then applies to the whole.
    EXPECT_EQ(objectOf(messages[0]).value(u"server").toString(), u"relvano " RELVANO_VERSION ""_s);
    EXPECT_EQ(messages[1], console::message::devices(oneDevice(u"PDA7"_s).rows));
    EXPECT_EQ(messages[2], QByteArray(R"({"pdas":[3,5,7],"type":"pdas"})"));
    // Cells in the order they first appeared, each as it is now.
    EXPECT_EQ(messages[3], console::message::cell(cellOf(u"PDA 7"_s, u"菜品表"_s, console::DownloadState::Sending, 1)));
    EXPECT_EQ(messages[4], console::message::cell(cellOf(u"广播"_s, u"菜品表"_s, console::DownloadState::Sent, 2)));
    EXPECT_EQ(messages[6], console::message::status(2, u"two"_s));
    EXPECT_EQ(messages[8], console::message::journal(4));
    EXPECT_EQ(messages[9], console::message::activity(u"2"_s)); // the oldest two are gone
    // The last message is ready, so the newest activity line is the one before it.
    EXPECT_EQ(messages[expected.size() - 2], console::message::activity(u"501"_s));
}

TEST_F(ConsolePublisherTest, EveryCallReachesTheFrontEndWhichAnswersTheBoxes) {
    subscribe();
    // Drops the hello and state just received, so that the list holds nothing but the news of the
    // calls below.
    messages.clear();
    // The publisher has to return this very answer, which shows that the box was decided by the
    // front-end and not by the publisher or a subscriber.
    frontEnd.questionAnswer = foundation::MessageAnswer::Yes;
    EXPECT_EQ(publisher.showMessage(u"提示"_s, u"是否要重新生成TXT数据?"_s, foundation::MessageIcon::Question,
                                    foundation::MessageButtons::YesNo),
              foundation::MessageAnswer::Yes);
    publisher.appendActivity(u"line"_s);
    publisher.setStatusText(1, u"设备初始化成功！"_s);
    publisher.showDownloadCell(cellOf(u"PDA 7"_s, u"菜品表"_s, console::DownloadState::Queued, 0));
    publisher.showWaitingNotifications(2);
    // Clearing reaches the front-end, whose list is empty below, but sends nothing to subscribers:
    // five messages are expected for the six calls.
    publisher.clearActivity();

    ASSERT_EQ(frontEnd.messages.size(), 1);
    EXPECT_EQ(frontEnd.messages[0].text, u"是否要重新生成TXT数据?"_s);
    EXPECT_EQ(frontEnd.activity, QStringList());
    EXPECT_EQ(frontEnd.activityClears, 1);
    EXPECT_EQ(frontEnd.status[1], u"设备初始化成功！"_s);
    EXPECT_EQ(frontEnd.downloadCells.size(), 1);
    EXPECT_EQ(frontEnd.waitingHistory, QList<qsizetype>{2});
    EXPECT_EQ(types(), (QStringList{u"prompt"_s, u"activity"_s, u"status"_s, u"cell"_s, u"journal"_s}));
    // The prompt message has title, text and icon but no buttons, as a client is told of the box
    // and does not answer it.
    EXPECT_EQ(messages[0],
              console::message::prompt(u"提示"_s, u"是否要重新生成TXT数据?"_s, foundation::MessageIcon::Question));
}

TEST_F(ConsolePublisherTest, TheCaptureGetsTheHeadlessConsolesLinesOfCellsExportTablesAndBoxes) {
    // Shared ownership: the test goes on reading the lines after the publisher has been told to
    // let go of them.
    auto lines = std::make_shared<console::CollectedLines>();
    publisher.appendActivity(u"before"_s);
    publisher.setCapture(lines);
    publisher.showDownloadCell(cellOf(u"PDA 7"_s, u"菜品表"_s, console::DownloadState::Queued, 0));
    publisher.tableFinished(u"菜品表"_s, false, 0, 0);
    // The line break in the text has to become " / ", because a captured box must stay a single
    // line.
    publisher.showMessage(u"提示"_s, u"a\nb"_s, foundation::MessageIcon::None, foundation::MessageButtons::Ok);
    // Status texts and activity lines are not captured even while a capture is set; neither
    // appears in the lists below.
    publisher.setStatusText(1, u"the server's own record"_s);
    publisher.appendActivity(u"the server's own record"_s);
    publisher.setCapture(nullptr);
    publisher.appendActivity(u"after"_s);
    // Cells and exports go to the output lines, boxes to the error lines. A failed export is
    // written without its count and time.
    EXPECT_EQ(lines->out, (QStringList{u"download: PDA 7 菜品表 queued 0/2"_s, u"export: 菜品表 failed"_s}));
    EXPECT_EQ(lines->err, QStringList{u"Prompt: 提示: a / b"_s});
}

TEST_F(ConsolePublisherTest, ASubscriberMayLeaveOrDropAnotherWhileItIsHandedAMessage) {
    int leaving = 0;
    int leavingCalls = 0;
    bool leave = false;
    // The callback already runs inside subscribe(), for the state, when the id has not yet been
    // assigned. The flag holds back the unsubscribing until the id is known.
    leaving = publisher.subscribe([&](const QByteArray&) {
        ++leavingCalls;
        // Removes the very callback that is running, so the publisher must keep it alive and its
        // list usable until the call returns.
        if (leave)
            publisher.unsubscribe(leaving);
    });
    leave = true;
    // The number of state messages is taken as a base instead of being written here. After it "x"
    // counts once, and "y" finds the subscriber gone.
    const int subscribed = leavingCalls;
    publisher.appendActivity(u"x"_s);
    publisher.appendActivity(u"y"_s);
    EXPECT_EQ(leavingCalls, subscribed + 1);

    int dropped = 0;
    int droppedCalls = 0;
    bool dropping = false;
    // Captures the other subscriber's id by reference, since that one is assigned further down,
    // after this callback was made.
    publisher.subscribe([&](const QByteArray&) {
        if (dropping)
            publisher.unsubscribe(dropped);
    });
    dropped = publisher.subscribe([&](const QByteArray&) { ++droppedCalls; });
    const int before = droppedCalls;
    dropping = true;
    publisher.appendActivity(u"z"_s); // the dropping one comes first
    // The second subscriber was still registered when "z" was sent, but was dropped before its
    // turn. It must not be called any more, as its owner may already have released what the
    // callback uses.
    EXPECT_EQ(droppedCalls, before);
    // Of the three that subscribed, one left and one was dropped; the dropping one remains.
    EXPECT_EQ(publisher.subscriberCount(), 1);
}

} // namespace
