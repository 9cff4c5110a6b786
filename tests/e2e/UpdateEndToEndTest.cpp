// Sending only what changed, end to end: the real relvano binary, headless, updates the radio
// simulator's PDAs. A first update sends every table, a second one nothing once the cells are sent,
// a changed table goes alone, a failed one goes again, a broadcast counts for no PDA, and what each
// PDA received whole outlives a restart. The simulator says what each PDA holds.
#include "MenuFilesFixture.h"

#include <QElapsedTimer>

namespace {

using namespace relvano::e2e;

class UpdateEndToEnd : public MenuFilesFixture {
protected:
    // Waits until the server has said each cell's line, before or after the update's own lines: with
    // no air time, a cell may be sent while update still queues the next table.
    void expectCells(Child& child, const QStringList& lines) {
        for (const QString& line : lines) {
            QElapsedTimer timer;
            timer.start();
            while (!child.transcript().contains(u'\n' + line + u'\n') && timer.elapsed() < Timeout)
                child.process().waitForReadyRead(100);
            EXPECT_TRUE(child.transcript().contains(u'\n' + line + u'\n')) << "no line: " << line.toStdString() << "\n"
                                                                           << child.transcript().toStdString();
        }
    }

    // The lines of update for one PDA when 菜品类别表 and 菜品表 are as given.
    static QStringList updateLines(int pda, QStringView categories, QStringView dishes) {
        const QString prefix = u"update: PDA " + QString::number(pda) + u' ';
        QStringList lines{prefix + u"菜品类别表 " + categories, prefix + u"菜品表 " + dishes};
        for (const char16_t* table :
             {u"菜品套餐表", u"菜品套餐内容表", u"推荐菜品表", u"推荐菜品内容表", u"退菜理由表", u"客户要求表"})
            lines.append(prefix + QString::fromUtf16(table) + u" missing");
        return lines;
    }
};

TEST_F(UpdateEndToEnd, ASecondUpdateSendsNothingAndAChangedTableGoesAlone) {
    start({QStringLiteral("1:0x0101"), QStringLiteral("2:0x0102")});

    server.write(QStringLiteral("update"));
    expectLines(server, updateLines(1, u"queued", u"queued"));
    expectLines(server,
                updateLines(2, u"queued", u"queued") + QStringList{QStringLiteral("update: 4 queued, 0 unchanged")});
    expectCells(server, {QStringLiteral("download: PDA 2 菜品表 sent 2/2")});

    // The simulator reports a chunk sent before its PDA puts the file together.
    ASSERT_TRUE(radio.waitForLine(QStringLiteral("^download complete PDA 2: %1 bytes").arg(DishBytes)).hasMatch());
    server.write(QStringLiteral("update"));
    expectLines(server, updateLines(1, u"unchanged", u"unchanged") + updateLines(2, u"unchanged", u"unchanged") +
                            QStringList{QStringLiteral("update: 0 queued, 4 unchanged")});
    radio.write(QStringLiteral("held"));
    expectLines(radio, {QStringLiteral("held PDA 1: 2 files, 2 whole downloads"),
                        QStringLiteral("held PDA 2: 2 files, 2 whole downloads")});

    writeFile(QStringLiteral("TXT/菜品表.TXT"), QByteArray(DishBytes, 'e'));
    server.write(QStringLiteral("update 2,1"));
    expectLines(server, updateLines(2, u"unchanged", u"queued") + updateLines(1, u"unchanged", u"queued") +
                            QStringList{QStringLiteral("update: 2 queued, 2 unchanged")});
    expectCells(server, {QStringLiteral("download: PDA 1 菜品表 sent 2/2")});
    ASSERT_TRUE(radio.waitForLine(QStringLiteral("^download complete PDA 1: %1 bytes").arg(DishBytes)).hasMatch());
    radio.write(QStringLiteral("held"));
    expectLines(radio, {QStringLiteral("held PDA 1: 3 files, 3 whole downloads"),
                        QStringLiteral("held PDA 2: 3 files, 3 whole downloads")});
    EXPECT_EQ(server.transcript().count(QStringLiteral("download: PDA 1 菜品类别表 queued")), 1);
}

TEST_F(UpdateEndToEnd, AFailedTableGoesAgainAndABroadcastCountsForNoPda) {
    // Every fourth chunk fails: the broadcast's three arrive, the update's first (菜品类别表) fails.
    start({QStringLiteral("1:0x0101")}, {QStringLiteral("--fail-share"), QStringLiteral("0.25")});
    server.write(QStringLiteral("broadcast 0,1"));
    expectCells(server, {QStringLiteral("download: 广播 菜品表 sent 2/2")});

    server.write(QStringLiteral("update 1"));
    expectLines(server,
                updateLines(1, u"queued", u"queued") + QStringList{QStringLiteral("update: 2 queued, 0 unchanged")});
    expectCells(server, {QStringLiteral("download: PDA 1 菜品类别表 failed 0/1 第1块发送失败"),
                         QStringLiteral("download: PDA 1 菜品表 sent 2/2")});

    server.write(QStringLiteral("update 1"));
    expectLines(server,
                updateLines(1, u"queued", u"unchanged") + QStringList{QStringLiteral("update: 1 queued, 1 unchanged")});
    expectCells(server, {QStringLiteral("download: PDA 1 菜品类别表 sent 1/1")});
    EXPECT_TRUE(radio.waitForLine(QStringLiteral("^download complete PDA 1: %1 bytes").arg(CategoryBytes)).hasMatch())
        << radio.transcript().toStdString();
}

TEST_F(UpdateEndToEnd, ARestartKeepsWhatEachPdaReceived) {
    start({QStringLiteral("1:0x0101")});
    server.write(QStringLiteral("update 1"));
    expectLines(server, {QStringLiteral("update: 2 queued, 0 unchanged")});
    expectCells(server, {QStringLiteral("download: PDA 1 菜品表 sent 2/2")});
    server.write(QStringLiteral("quit"));
    ASSERT_TRUE(server.process().waitForFinished(Timeout));
    EXPECT_EQ(server.process().exitCode(), 0);

    Child restarted(QStringLiteral("relvano (restarted)"));
    startServer(restarted);
    restarted.write(QStringLiteral("update 1"));
    expectLines(restarted, updateLines(1, u"unchanged", u"unchanged") +
                               QStringList{QStringLiteral("update: 0 queued, 2 unchanged")});
    restarted.write(QStringLiteral("quit"));
    ASSERT_TRUE(restarted.process().waitForFinished(Timeout));
}

} // namespace
