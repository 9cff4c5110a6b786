// Download tracking: the cells that SendFile's downloads and the control's send statuses make, as
// the console is shown them, and the server's resend of the failed tables.
#include "console/DownloadTracker.h"
#include "console/Server.h"
#include "support/FakeRadioControl.h"
#include "support/PrintQString.h"
#include "support/TempAppFolder.h"

#include <QCryptographicHash>
#include <QStringList>
#include <gtest/gtest.h>

using relvano::console::DownloadCell;
using relvano::console::downloadLine;
using relvano::console::DownloadTracker;
using relvano::testing::RecordingConsole;
using namespace Qt::StringLiterals;

namespace {

QStringList linesOf(const QList<DownloadCell>& cells) {
    QStringList lines;
    for (const DownloadCell& cell : cells)
        lines.append(downloadLine(cell));
    return lines;
}

// One step of a script: what SendFile or the control tells the tracker.
struct Step {
    enum Kind { Start, Queue, Refuse, Status, LinkLost } kind;
    int a = 0; // Start: chunk count; Queue: chunk number; Status: queue ID
    int b = 0; // Queue: queue ID; Status: status
};

struct ScriptCase {
    const char* name;
    QList<Step> steps; // all on PDA 7's 菜品表, one download unless Start comes again
    QStringList lines; // every line the console was shown, in order
};

void PrintTo(const ScriptCase& scriptCase, std::ostream* out) {
    *out << scriptCase.name;
}

class DownloadTrackerScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(DownloadTrackerScript, ShowsEveryChangeOfTheCell) {
    RecordingConsole console;
    DownloadTracker tracker(console);
    DownloadTracker::DownloadId download = 0;
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
        case Step::Start:
            download = tracker.downloadStarted(7, 1, u"/app/TXT/菜品表.TXT"_s, step.a);
            break;
        case Step::Queue:
            tracker.chunkQueued(download, step.a, step.b);
            break;
        case Step::Refuse:
            tracker.downloadFailed(download, u"第2块未能排队(发送队列满请等待...)"_s);
            break;
        case Step::Status:
            tracker.statusReported(step.a, step.b);
            break;
        case Step::LinkLost:
            tracker.linkLost();
            break;
        }
    }
    EXPECT_EQ(linesOf(console.downloadCells), GetParam().lines);
}

const QString Queued2 = u"download: PDA 7 菜品表 queued 0/2"_s;

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadTrackerScript,
    ::testing::Values(
        ScriptCase{"TwoChunksSent",
                   {{Step::Start, 2},
                    {Step::Queue, 1, 11},
                    {Step::Queue, 2, 12},
                    {Step::Status, 11, 1},
                    {Step::Status, 11, 2},
                    {Step::Status, 12, 1},
                    {Step::Status, 12, 2}},
                   {Queued2, u"download: PDA 7 菜品表 sending 0/2"_s, u"download: PDA 7 菜品表 sending 1/2"_s,
                    u"download: PDA 7 菜品表 sent 2/2"_s}},
        // A status 2 without a status 1 before it, and statuses 0 and unknown queue IDs, which change nothing.
        ScriptCase{"SentWithoutSendingAndNoise",
                   {{Step::Start, 1},
                    {Step::Queue, 1, 5},
                    {Step::Status, 5, 0},
                    {Step::Status, 99, 2},
                    {Step::Status, 5, 2},
                    {Step::Status, 5, 2}},
                   {u"download: PDA 7 菜品表 queued 0/1"_s, u"download: PDA 7 菜品表 sent 1/1"_s}},
        // A failed chunk fails the cell for good; the other chunk's progress still shows.
        ScriptCase{"FailedChunk",
                   {{Step::Start, 2},
                    {Step::Queue, 1, 11},
                    {Step::Queue, 2, 12},
                    {Step::Status, 11, -1},
                    {Step::Status, 12, 2},
                    {Step::Status, 12, -2}},
                   {Queued2, u"download: PDA 7 菜品表 failed 0/2 第1块发送失败"_s,
                    u"download: PDA 7 菜品表 failed 1/2 第1块发送失败"_s}},
        ScriptCase{"NoRecord",
                   {{Step::Start, 2}, {Step::Queue, 1, 11}, {Step::Queue, 2, 12}, {Step::Status, 12, -2}},
                   {Queued2, u"download: PDA 7 菜品表 failed 0/2 第2块无记录"_s}},
        ScriptCase{"RefusedChunk",
                   {{Step::Start, 2}, {Step::Queue, 1, 11}, {Step::Refuse}, {Step::Status, 11, 2}},
                   {Queued2, u"download: PDA 7 菜品表 failed 0/2 第2块未能排队(发送队列满请等待...)"_s,
                    u"download: PDA 7 菜品表 failed 1/2 第2块未能排队(发送队列满请等待...)"_s}},
        // Only a cell with chunks outstanding fails; statuses of its lost chunks are not counted later.
        ScriptCase{"LinkLostWhileSending",
                   {{Step::Start, 2},
                    {Step::Queue, 1, 11},
                    {Step::Queue, 2, 12},
                    {Step::Status, 11, 2},
                    {Step::LinkLost},
                    {Step::Status, 12, 2}},
                   {Queued2, u"download: PDA 7 菜品表 sending 1/2"_s,
                    u"download: PDA 7 菜品表 failed 1/2 与协调器的连接已断开"_s}},
        ScriptCase{"LinkLostAfterSent",
                   {{Step::Start, 1}, {Step::Queue, 1, 11}, {Step::Status, 11, 2}, {Step::LinkLost}},
                   {u"download: PDA 7 菜品表 queued 0/1"_s, u"download: PDA 7 菜品表 sent 1/1"_s}},
        // Sending again starts the cell afresh; the earlier send's statuses no longer count.
        ScriptCase{"SentAgainAfterFailure",
                   {{Step::Start, 2},
                    {Step::Queue, 1, 11},
                    {Step::Queue, 2, 12},
                    {Step::Status, 11, -1},
                    {Step::Start, 2},
                    {Step::Queue, 1, 13},
                    {Step::Queue, 2, 14},
                    {Step::Status, 12, 2},
                    {Step::Status, 13, 2},
                    {Step::Status, 14, 2}},
                   {Queued2, u"download: PDA 7 菜品表 failed 0/2 第1块发送失败"_s, Queued2,
                    u"download: PDA 7 菜品表 sending 1/2"_s, u"download: PDA 7 菜品表 sent 2/2"_s}},
        ScriptCase{"EmptyFile", {{Step::Start, 0}}, {u"download: PDA 7 菜品表 sent 0/0"_s}}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

TEST(DownloadTracker, RowsByFirstAppearanceAndFailedCellsByRow) {
    RecordingConsole console;
    DownloadTracker tracker(console);
    const auto a = tracker.downloadStarted(7, 1, u"/app/TXT/菜品类别表.TXT"_s, 1);
    tracker.downloadStarted(0, 0, u"/app/TXT/菜品表.TXT"_s, 1);
    tracker.downloadRefused(3, 1, u"/app/TXT/客户要求表.TXT"_s, u"文件无法读取(No such file or directory)"_s);
    tracker.downloadStarted(7, 1, u"/app/TXT/菜品表.TXT"_s, 1);
    tracker.downloadFailed(a, u"第1块未能排队(无法加载Corvad.dll)"_s);

    EXPECT_EQ(linesOf(tracker.cells()),
              (QStringList{u"download: PDA 7 菜品类别表 failed 0/1 第1块未能排队(无法加载Corvad.dll)"_s,
                           u"download: PDA 7 菜品表 queued 0/1"_s, u"download: 广播 菜品表 queued 0/1"_s,
                           u"download: PDA 3 客户要求表 failed 0/0 文件无法读取(No such file or directory)"_s}));
    EXPECT_EQ(tracker.failedCells().size(), 2);
    const QList<DownloadCell> pda3 =
        tracker.failedCells([](const DownloadCell& cell) { return cell.row == u"PDA 3"_s; });
    ASSERT_EQ(pda3.size(), 1);
    EXPECT_EQ(pda3[0].pdaId, 3);
    EXPECT_EQ(pda3[0].mode, 1);
    EXPECT_EQ(pda3[0].filePath, u"/app/TXT/客户要求表.TXT"_s);
}

// Who keeps what each PDA received whole hears of every cell that becomes sent, once, with the
// SHA-256 of the bytes its own download read; a superseded download's bytes and a failed cell never count.
TEST(DownloadTracker, TellsTheDigestOfTheBytesSentWhenACellBecomesSent) {
    RecordingConsole console;
    DownloadTracker tracker(console);
    QStringList told;
    tracker.setSentHandler([&told](const DownloadCell& cell, const QByteArray& sha256) {
        told.append(cell.row + u' ' + cell.table + u' ' + QString::fromLatin1(sha256.toHex()));
    });
    const auto sha = [](const QByteArray& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    };

    const auto superseded = tracker.downloadStarted(7, 1, u"/app/TXT/菜品表.TXT"_s, 2);
    tracker.chunkRead(superseded, "old");
    const auto dishes = tracker.downloadStarted(7, 1, u"/app/TXT/菜品表.TXT"_s, 2);
    tracker.chunkRead(dishes, "abc");
    tracker.chunkQueued(dishes, 1, 11);
    tracker.chunkRead(superseded, "late");
    tracker.chunkRead(dishes, "def");
    tracker.chunkQueued(dishes, 2, 12);
    tracker.statusReported(11, 1);
    tracker.statusReported(11, 2);
    EXPECT_TRUE(told.isEmpty()); // one chunk of two
    tracker.statusReported(12, 2);
    tracker.statusReported(12, 2);

    const auto failed = tracker.downloadStarted(8, 1, u"/app/TXT/菜品表.TXT"_s, 1);
    tracker.chunkRead(failed, "abcdef");
    tracker.chunkQueued(failed, 1, 13);
    tracker.statusReported(13, -1);
    const auto broadcast = tracker.downloadStarted(0, 0, u"/app/TXT/菜品类别表.TXT"_s, 1);
    tracker.chunkRead(broadcast, "c");
    tracker.chunkQueued(broadcast, 1, 14);
    tracker.statusReported(14, 2);
    tracker.downloadStarted(9, 1, u"/app/TXT/客户要求表.TXT"_s, 0);

    EXPECT_EQ(told, (QStringList{u"PDA 7 菜品表 "_s + sha("abcdef"), u"广播 菜品类别表 "_s + sha("c"),
                                 u"PDA 9 客户要求表 "_s + sha(QByteArray())}));
}

// Through the server: SendFile's chunks are tracked from the control's queue IDs, its send-status
// events and the link's loss, and resend sends the failed tables of the chosen rows again, whole.
TEST(DownloadTrackerServer, ResendSendsOnlyTheFailedTablesOfTheChosenRows) {
    relvano::testing::TempAppFolder folder(false);
    folder.writeFile(u"MainSet.ini"_s, "[NotifyMode]\r\nMode=SCK\r\n[Protocol]\r\nMode=UDP\r\n[DeviceSave]\r\n"
                                       "Mode=TXT\r\n[UDP]\r\nRemoteHost=127.0.0.1\r\nRemotePort=1\r\nBindPort=0\r\n");
    folder.writeFile(u"TXT/设备表.TXT"_s, QByteArray());
    folder.writeFile(u"TXT/菜品类别表.TXT"_s, QByteArray(100, 'c'));
    folder.writeFile(u"TXT/菜品表.TXT"_s, QByteArray(30000, 'd'));
    relvano::testing::FakeRadioControl* radio = nullptr;
    relvano::console::Server server(relvano::foundation::AppFolder(folder.dir.path()), folder.clock, folder.console,
                                    relvano::foundation::EventPump(), [&radio](relvano::foundation::Foundation&) {
                                        auto fake = std::make_unique<relvano::testing::FakeRadioControl>();
                                        radio = fake.get();
                                        return fake;
                                    });
    server.Form_Load(QString());
    ASSERT_NE(radio, nullptr);

    server.downloadConsole().cmd_Broadcast_Click({0, 1}); // queue IDs 1, then 2 and 3
    ASSERT_EQ(radio->frames.size(), 3);
    server.COMMDATASENDDATANOBLOCKNOTIFY(1, 2, 10, 107);
    server.COMMDATASENDDATANOBLOCKNOTIFY(2, 2, 10, 20007);
    server.linkLost(); // chunk 3 of 菜品表 is lost with the link
    EXPECT_EQ(linesOf(server.downloads().cells()),
              (QStringList{u"download: 广播 菜品类别表 sent 1/1"_s,
                           u"download: 广播 菜品表 failed 1/2 与协调器的连接已断开"_s}));

    // Rows that hold no failed table send nothing.
    server.resendFailed([](const DownloadCell& cell) { return cell.row == u"PDA 7"_s; });
    EXPECT_EQ(radio->frames.size(), 3);

    server.resendFailed();
    ASSERT_EQ(radio->frames.size(), 5); // 菜品表's two chunks, from the first byte
    EXPECT_EQ(radio->frames[3].bytes.mid(3, 2), QByteArray("\x02\x01", 2));
    server.COMMDATASENDDATANOBLOCKNOTIFY(4, 2, 10, 20007);
    server.COMMDATASENDDATANOBLOCKNOTIFY(5, 2, 10, 10007);
    EXPECT_EQ(downloadLine(folder.console.downloadCells.last()), u"download: 广播 菜品表 sent 2/2"_s);
    server.Form_Unload();
}

} // namespace
