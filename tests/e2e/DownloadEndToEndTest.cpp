// Download tracking end to end: the real relvano binary, headless, sends menu files to the radio
// simulator's PDAs; the `download:` lines follow every table to every PDA through the simulator's
// send statuses, failed chunks and a cut link, and `resend` sends a failed table again.
#include "MenuFilesFixture.h"

namespace {

using namespace relvano::e2e;

class DownloadEndToEnd : public MenuFilesFixture {
protected:
    // Waits for the server's line of a cell, matched whole.
    void expectCell(const QString& line) { expectLines(server, {line}); }
};

TEST_F(DownloadEndToEnd, FailedChunkIsShownWithItsReasonAndResendCompletesTheTable) {
    // Chunks in order: PDA 1 菜品类别表, PDA 1 菜品表 (2), PDA 2 菜品类别表: the fourth fails.
    start({QStringLiteral("1:0x0101"), QStringLiteral("2:0x0102")},
          {QStringLiteral("--fail-share"), QStringLiteral("0.25")});

    server.write(QStringLiteral("download 1,2 0,1"));
    expectCell(QStringLiteral("download: PDA 1 菜品类别表 sent 1/1"));
    expectCell(QStringLiteral("download: PDA 1 菜品表 sending 1/2"));
    expectCell(QStringLiteral("download: PDA 1 菜品表 sent 2/2"));
    expectCell(QStringLiteral("download: PDA 2 菜品类别表 failed 0/1 第1块发送失败"));
    expectCell(QStringLiteral("download: PDA 2 菜品表 sent 2/2"));

    server.write(QStringLiteral("downloads"));
    expectCell(QStringLiteral("downloads: 4"));
    expectCell(QStringLiteral("download: PDA 1 菜品类别表 sent 1/1"));
    expectCell(QStringLiteral("download: PDA 1 菜品表 sent 2/2"));
    expectCell(QStringLiteral("download: PDA 2 菜品类别表 failed 0/1 第1块发送失败"));
    expectCell(QStringLiteral("download: PDA 2 菜品表 sent 2/2"));

    server.write(QStringLiteral("resend 2"));
    expectCell(QStringLiteral("resend: 1 failed tables"));
    expectCell(QStringLiteral("download: PDA 2 菜品类别表 queued 0/1"));
    expectCell(QStringLiteral("download: PDA 2 菜品类别表 sent 1/1"));
    EXPECT_TRUE(radio.waitForLine(QStringLiteral("^download complete PDA 2: %1 bytes").arg(CategoryBytes)).hasMatch())
        << radio.transcript().toStdString();
}

TEST_F(DownloadEndToEnd, CutLinkFailsTheCellsWithChunksOutstanding) {
    // The simulator drops the link once the second chunk is in: 菜品表's second chunk is lost.
    start({QStringLiteral("1:0x0101")}, {QStringLiteral("--drop-link-after"), QStringLiteral("2")});

    server.write(QStringLiteral("download 1 0,1"));
    expectCell(QStringLiteral("download: PDA 1 菜品类别表 sent 1/1"));
    expectCell(QStringLiteral("download: PDA 1 菜品表 failed 1/2 与协调器的连接已断开"));
    ASSERT_TRUE(radio.waitForLine(QStringLiteral("^link dropped")).hasMatch()) << radio.transcript().toStdString();

    // Once the server has reconnected, the failed table goes again whole and arrives.
    ASSERT_TRUE(server.waitForLine(QStringLiteral("^status: 与协调器的连接已恢复")).hasMatch())
        << server.transcript().toStdString();
    server.write(QStringLiteral("resend"));
    expectCell(QStringLiteral("download: PDA 1 菜品表 queued 0/2"));
    expectCell(QStringLiteral("download: PDA 1 菜品表 sent 2/2"));
    EXPECT_TRUE(radio.waitForLine(QStringLiteral("^download complete PDA 1: %1 bytes").arg(DishBytes)).hasMatch())
        << radio.transcript().toStdString();
}

TEST_F(DownloadEndToEnd, LatePdaCanBePickedByNumberAndBroadcastFillsItsRow) {
    start({QStringLiteral("1:0x0101")}, {});

    radio.write(QStringLiteral("register PDA 5 0x0105"));
    ASSERT_TRUE(radio.waitForLine(QStringLiteral("^registered PDA 5 at .*: accepted")).hasMatch())
        << radio.transcript().toStdString();
    server.write(QStringLiteral("download 5 0"));
    expectCell(QStringLiteral("download: PDA 5 菜品类别表 sent 1/1"));
    EXPECT_TRUE(radio.waitForLine(QStringLiteral("^download complete PDA 5: %1 bytes").arg(CategoryBytes)).hasMatch())
        << radio.transcript().toStdString();

    server.write(QStringLiteral("broadcast 0,1"));
    expectCell(QStringLiteral("download: 广播 菜品类别表 sent 1/1"));
    expectCell(QStringLiteral("download: 广播 菜品表 sent 2/2"));
}

} // namespace
