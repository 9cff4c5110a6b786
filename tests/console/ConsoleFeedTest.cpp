// The feed of an attached window: the server's messages become the same console calls the server
// makes on its own window, from the message encoders the server uses; a PDA that joins late is
// appended so that the operator's ticks stay, a reconnection starts afresh.
#include "console/ConsoleFeed.h"
#include "console/ConsoleMessages.h"
#include "support/PrintQString.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

using namespace relvano;
using namespace Qt::StringLiterals;

namespace {

// The device name is joined without a blank ("PDA7"), while download cells name their row with one
// ("PDA 7"). Numbers and counts are text here, so a row that has passed through a message must
// come back as text again.
devices::DeviceRow rowOf(const QString& type, int number, bool stale) {
    devices::DeviceRow row;
    row.device = type + QString::number(number);
    row.deviceType = type;
    row.deviceNumber = QString::number(number);
    row.address = u"0046"_s;
    row.state = u"1"_s;
    row.lastHeard = u"2026-12-17 09:05:07"_s;
    row.uploads = u"21"_s;
    row.replies = u"20"_s;
    row.stale = stale;
    return row;
}

class ConsoleFeedTest : public ::testing::Test {
protected:
    relvano::testing::RecordingConsole console;
    // Built from the console above, which therefore has to be declared first: members are
    // constructed in the order they are declared.
    console::ConsoleFeed feed{console};
};

TEST_F(ConsoleFeedTest, TheStateBecomesTheCallsOfTheServersOwnWindow) {
    // A leftover line makes the clearing visible. The one clear has to happen before the new
    // activity line is handled; otherwise the list checked below would hold both lines, or none.
    console.activity.append(u"from an earlier connection"_s);
    feed.receive(console::message::hello(u"relvano 0.1.0"_s, u"/var/lib/relvano"_s));
    feed.receive(console::message::devices({rowOf(u"CD"_s, 0, false), rowOf(u"PDA"_s, 7, true)}));
    console::DownloadCell cell;
    cell.row = u"PDA 7"_s;
    cell.table = u"菜品表"_s;
    cell.state = console::DownloadState::Failed;
    cell.sentChunks = 1;
    cell.chunkCount = 2;
    cell.reason = u"第2块发送失败"_s;
    feed.receive(console::message::cell(cell));
    feed.receive(console::message::status(1, u"设备初始化成功！"_s));
    feed.receive(console::message::journal(3));
    feed.receive(console::message::activity(u"09:05:07 接收数据: A0"_s));
    // Two kinds of bad input, text that is no JSON and a cell whose state has no such name. Both
    // must pass without effect: the checks below still find a single download cell.
    feed.receive("not a message");
    feed.receive(R"({"type":"cell","state":"lost"})");
    // The whole state has arrived by now, but the feed counts as ready only once the ready message
    // itself has been received.
    EXPECT_FALSE(feed.ready());
    feed.receive(console::message::ready());

    EXPECT_TRUE(feed.ready());
    EXPECT_EQ(console.activityClears, 1);
    EXPECT_EQ(console.activity, QStringList{u"09:05:07 接收数据: A0"_s});
    // The size is asserted first because the next line takes a reference to the second row.
    ASSERT_EQ(console.deviceViews.rows.size(), 2);
    const devices::DeviceRow& pda = console.deviceViews.rows[1];
    EXPECT_EQ(pda.device, u"PDA7"_s);
    EXPECT_EQ(pda.uploads, u"21"_s);
    EXPECT_TRUE(pda.stale);
    // The four groups, then each device under its type's group.
    ASSERT_EQ(console.deviceViews.tree.size(), 6);
    // Indexes 0 to 3 are the groups, so the first device, CD0, is at 4 and PDA7 at 5, in the order
    // of the rows sent.
    EXPECT_EQ(console.deviceViews.tree[4].parentKey, u"00_CD"_s);
    EXPECT_EQ(console.deviceViews.tree[5].parentKey, u"03_PDA"_s);
    EXPECT_EQ(console.deviceViews.tree[5].image, 4);
    ASSERT_EQ(console.downloadCells.size(), 1);
    EXPECT_EQ(console.downloadCells[0].state, console::DownloadState::Failed);
    EXPECT_EQ(console.downloadCells[0].reason, u"第2块发送失败"_s);
    EXPECT_EQ(console.status[1], u"设备初始化成功！"_s);
    // The recording is a list, so this checks both the value and that the call was made exactly
    // once.
    EXPECT_EQ(console.waitingHistory, QList<qsizetype>{3});
}

TEST_F(ConsoleFeedTest, ALatePdaIsAppendedAndAReconnectionBuildsTheTreeAfresh) {
    // The keys may stay empty because a pdas message carries bare numbers. The feed makes key and
    // text itself: 3 comes back with the text "003" and the key "3_003".
    const auto pdas = [](const QList<devices::PdaNode>& nodes) { return console::message::pdas(nodes); };
    feed.receive(console::message::hello(u"relvano"_s, u"/srv"_s));
    feed.receive(pdas({{u""_s, u"3"_s}, {u""_s, u"5"_s}}));
    feed.receive(console::message::ready());
    ASSERT_EQ(console.pdaTree.size(), 2);
    EXPECT_EQ(console.pdaTree[0].text, u"003"_s);
    console.pdaTree[0].key = u"ticked"_s; // stands for the operator's tick, which a rebuild would lose

    // The full list is sent again, not just the newcomer. The feed has to recognise 3 and 5 as
    // present and append 12 alone, which leaves the marked first node untouched.
    feed.receive(pdas({{u""_s, u"3"_s}, {u""_s, u"5"_s}, {u""_s, u"12"_s}}));
    ASSERT_EQ(console.pdaTree.size(), 3);
    EXPECT_EQ(console.pdaTree[0].key, u"ticked"_s);
    EXPECT_EQ(console.pdaTree[2].text, u"012"_s);

    // A second hello on the same feed is what a reconnection looks like. The list after it equals
    // the last one, yet the tree is rebuilt, so the marker gives way to the real key.
    feed.receive(console::message::hello(u"relvano"_s, u"/srv"_s));
    feed.receive(pdas({{u""_s, u"3"_s}, {u""_s, u"5"_s}, {u""_s, u"12"_s}}));
    EXPECT_EQ(console.pdaTree[0].key, u"3_003"_s);
}

TEST_F(ConsoleFeedTest, BoxesOfTheServerGoToThePromptHandler) {
    QStringList prompts;
    feed.setPromptHandler([&prompts](const QString& title, const QString& text, foundation::MessageIcon icon) {
        // Title, text and icon are joined into one string, so a single comparison covers all
        // three; Critical shows up as its enum value, 3.
        prompts.append(title + u'|' + text + u'|' + QString::number(int(icon)));
    });
    // No hello or ready was received before this, so a box is handed on whatever the state of the
    // connection.
    feed.receive(console::message::prompt(u"提示"_s, u"打开MDB数据库错误！"_s, foundation::MessageIcon::Critical));
    EXPECT_EQ(prompts, QStringList{u"提示|打开MDB数据库错误！|3"_s});
    EXPECT_TRUE(console.messages.isEmpty()); // answered on the server; nothing waits here
}

} // namespace
