// The download console's order of SendFile calls, its file paths and its layout data.
#include "console/DownloadConsole.h"
#include "support/TempAppFolder.h"

#include <gtest/gtest.h>

using relvano::console::DownloadConsole;
using relvano::testing::TempAppFolder;
using namespace Qt::StringLiterals;

namespace {

// One recorded send. The defaulted comparison lets a test compare whole vectors, so a missing,
// extra or reordered call fails as surely as a wrong field.
struct SendFileCall {
    qint16 pdaId;
    QString fileName; // the path relative to the application folder
    qint16 mode;
    bool operator==(const SendFileCall&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// failed comparisons then print readable calls instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const SendFileCall& call) {
    return out << "{" << call.pdaId << ", " << call.fileName.toStdString() << ", " << call.mode << "}";
}

class DownloadConsoleTest : public ::testing::Test {
protected:
    DownloadConsole makeConsole() {
        // The callback records into this fixture's members through the captured this, so a console
        // must not send after the fixture is gone.
        return DownloadConsole(*folder.foundation, [this](qint16 pdaId, const QString& path, qint16 mode) {
            // The trailing slash keeps a sibling folder with the same prefix from matching, and
            // its length is cut too: root "/tmp/a/" turns "/tmp/a/TXT/x.TXT" into "TXT/x.TXT".
            const QString root = folder.dir.path() + u'/';
            // A path outside the folder keeps its full text behind a marker, so it can't equal an
            // expected relative path.
            calls.push_back({pdaId, path.startsWith(root) ? path.mid(root.size()) : u"outside:" + path, mode});
        });
    }

    TempAppFolder folder;
    std::vector<SendFileCall> calls;
};

TEST_F(DownloadConsoleTest, DownloadGoesPdaByPdaThenTableByTable) {
    makeConsole().cmd_Download_Click({u"005"_s, u"007"_s}, {1, 6});
    const std::vector<SendFileCall> expected{
        {5, u"TXT/菜品表.TXT"_s, 1},
        {5, u"TXT/退菜理由表.TXT"_s, 1},
        {7, u"TXT/菜品表.TXT"_s, 1},
        {7, u"TXT/退菜理由表.TXT"_s, 1},
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(DownloadConsoleTest, TablesGoInIndexOrderWhateverOrderTheyAreGivenIn) {
    // The repeated 6 is sent once, and 42 and -1, which name no table, are dropped without
    // stopping the others.
    makeConsole().cmd_Download_Click({u"7  "_s}, {6, 1, 6, 42, -1});
    const std::vector<SendFileCall> expected{
        {7, u"TXT/菜品表.TXT"_s, 1},
        {7, u"TXT/退菜理由表.TXT"_s, 1},
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(DownloadConsoleTest, NodeTextsAreTrimmedDecimalNumbers) {
    // The text table shows "7  ", the database "007"; both are PDA 7.
    makeConsole().cmd_Download_Click({u"7  "_s, u"007"_s, u"12 "_s}, {0});
    // Both spellings of 7 get a send: repeated PDAs are not merged, unlike repeated table indexes.
    // The assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].pdaId, 7);
    EXPECT_EQ(calls[1].pdaId, 7);
    EXPECT_EQ(calls[2].pdaId, 12);
}

TEST_F(DownloadConsoleTest, NothingCheckedSendsNothing) {
    const DownloadConsole console = makeConsole();
    console.cmd_Download_Click({u"005"_s}, {});
    console.cmd_Download_Click({}, {0, 1, 2});
    console.cmd_Broadcast_Click({});
    EXPECT_TRUE(calls.empty());
}

TEST_F(DownloadConsoleTest, BroadcastSendsEveryCheckedTableToPdaZeroInModeZero) {
    makeConsole().cmd_Broadcast_Click({7, 0});
    const std::vector<SendFileCall> expected{
        {0, u"TXT/菜品类别表.TXT"_s, 0},
        {0, u"TXT/客户要求表.TXT"_s, 0},
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(DownloadConsoleTest, NodeThatIsNoNumberIsLoggedAndTheOthersStillGetTheirFiles) {
    makeConsole().cmd_Download_Click({u"ab "_s, u"9  "_s}, {2});
    const std::vector<SendFileCall> expected{{9, u"TXT/菜品套餐表.TXT"_s, 1}};
    EXPECT_EQ(calls, expected);
    const QStringList errors = folder.errorLog();
    // Must be fatal, because errors[1] is read next.
    ASSERT_EQ(errors.size(), 2); // banner and one line
    EXPECT_TRUE(errors[1].contains(u"Error Module:frmMain.cmd_Download_Click"_s));
    EXPECT_TRUE(folder.console.messages.isEmpty());
}

TEST(DownloadConsoleLayout, CaptionsTitlesAndWidths) {
    const QStringList captions{u"菜品类别表"_s, u"菜品表"_s,         u"菜品套餐表"_s, u"菜品套餐内容表"_s,
                               u"推荐菜品表"_s, u"推荐菜品内容表"_s, u"退菜理由表"_s, u"客户要求表"_s};
    // Column 0 is the PDA itself, so table n sits in column n + 1, giving nine columns for eight
    // tables.
    const QStringList titles{u"PDA"_s,  u"菜类"_s, u"菜品"_s,     u"套餐"_s,    u"套菜"_s,
                             u"推荐"_s, u"推菜"_s, u"退菜理由"_s, u"客户要求"_s};
    const QList<int> widths{900, 600, 600, 600, 600, 600, 600, 800, 800};
    for (int index = 0; index < DownloadConsole::TableCount; ++index)
        EXPECT_EQ(DownloadConsole::tableCaption(index), captions[index]) << index;
    for (int column = 0; column < DownloadConsole::GridColumnCount; ++column) {
        EXPECT_EQ(DownloadConsole::gridTitle(column), titles[column]) << column;
        EXPECT_EQ(DownloadConsole::gridColumnWidthTwips(column), widths[column]) << column;
    }
    // The first index past the end gives an empty text.
    EXPECT_TRUE(DownloadConsole::tableCaption(8).isEmpty());
    EXPECT_TRUE(DownloadConsole::gridTitle(9).isEmpty());
    EXPECT_EQ(DownloadConsole::pdaCounterText(3), u"选中:3个"_s);
    EXPECT_EQ(DownloadConsole::pdaCounterText(0), u"选中:0个"_s);
}

} // namespace
