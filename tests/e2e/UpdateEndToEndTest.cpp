// Sending only what changed, end to end: the real relvano binary, headless, updates the radio
// simulator's PDAs. A first update sends every table, a second one nothing once the cells are sent,
// a changed table goes alone, a failed one goes again, a broadcast counts for no PDA, and what each
// PDA received whole outlives a restart. The simulator says what each PDA holds.
#include "EndToEnd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace relvano::e2e;

// Two menu files: 菜品类别表 fits one chunk, 菜品表 takes two (20,000 bytes a chunk).
constexpr qint64 CategoryBytes = 300;
constexpr qint64 DishBytes = 25000;

class UpdateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QDir(folder.path()).mkpath(QStringLiteral("TXT"));
        QDir(folder.path()).mkpath(QStringLiteral("Log"));
        QDir(folder.path()).mkpath(QStringLiteral("received"));
        writeFile(QStringLiteral("TXT/菜品类别表.TXT"), QByteArray(CategoryBytes, 'c'));
        writeFile(QStringLiteral("TXT/菜品表.TXT"), QByteArray(DishBytes, 'd'));
    }

    void writeFile(const QString& relative, const QByteArray& bytes) {
        QFile file(folder.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Starts the simulator with the PDAs and extra options, then the server against it.
    void start(const QStringList& pdas, const QStringList& simOptions = {}) {
        QStringList arguments{QStringLiteral("--port"),     QStringLiteral("0"),
                              QStringLiteral("--out"),      folder.filePath(QStringLiteral("received")),
                              QStringLiteral("--air-rate"), QStringLiteral("0")};
        for (const QString& pda : pdas)
            arguments << QStringLiteral("--pda") << pda;
        ASSERT_TRUE(radio.start(binary("tools/radio-sim/relvano-radio-sim"), arguments + simOptions));
        const QRegularExpressionMatch listening = radio.waitForLine(QStringLiteral("^listening on (\\d+)$"));
        ASSERT_TRUE(listening.hasMatch()) << radio.transcript().toStdString();
        writeFile(QStringLiteral("MainSet.ini"), udpMainSet(listening.captured(1), freeUdpPort(), freeUdpPort()));
        startServer(server);
        for (const QString& pda : pdas) {
            const QString number = pda.section(u':', 0, 0);
            ASSERT_TRUE(radio.waitForLine(u"^registered PDA " + number + u" at .*: accepted").hasMatch())
                << radio.transcript().toStdString() << server.transcript().toStdString();
        }
    }

    void startServer(Child& child) {
        ASSERT_TRUE(child.start(binary("src/app/relvano"),
                                {QStringLiteral("--app-dir"), folder.path(), QStringLiteral("--headless")}));
        ASSERT_TRUE(child.waitForLine(QStringLiteral("^status: 设备初始化成功！$")).hasMatch())
            << child.transcript().toStdString();
    }

    // Waits for each line, in order, matched whole.
    void expectLines(Child& child, const QStringList& lines) {
        for (const QString& line : lines) {
            EXPECT_TRUE(child.waitForLine(u'^' + QRegularExpression::escape(line) + u'$').hasMatch())
                << "no line: " << line.toStdString() << "\n"
                << child.transcript().toStdString() << radio.transcript().toStdString();
        }
    }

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

    QTemporaryDir folder;
    Child radio{QStringLiteral("relvano-radio-sim")};
    Child server{QStringLiteral("relvano")};
};

TEST_F(UpdateEndToEnd, ASecondUpdateSendsNothingAndAChangedTableGoesAlone) {
    start({QStringLiteral("1:0x0101"), QStringLiteral("2:0x0102")});

    server.write(QStringLiteral("update"));
    expectLines(server, updateLines(1, u"queued", u"queued"));
    expectLines(server,
                updateLines(2, u"queued", u"queued") + QStringList{QStringLiteral("update: 4 queued, 0 unchanged")});
    expectCells(server, {QStringLiteral("download: PDA 2 菜品表 sent 2/2")});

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
