// Sending only what changed, through the line command update on a started server with a fake
// radio: what each PDA received whole is kept (and kept across a restart), only the tables whose
// data file differs go out, the lines say what happened to every table, and a bad PDA list is
// refused whole.
#include "console/ConsolePublisher.h"
#include "console/LineCommands.h"
#include "console/LineSink.h"
#include "console/ReceivedTablesFile.h"
#include "console/Server.h"
#include "devices/DeviceLine.h"
#include "support/FakeRadioControl.h"
#include "support/PrintQString.h"
#include "support/TempAppFolder.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <memory>

using namespace relvano;
using console::LineCommands;
using Origin = console::LineCommands::Origin;
using namespace Qt::StringLiterals;

namespace {

const QStringList Tables{u"菜品类别表"_s, u"菜品表"_s,         u"菜品套餐表"_s, u"菜品套餐内容表"_s,
                         u"推荐菜品表"_s, u"推荐菜品内容表"_s, u"退菜理由表"_s, u"客户要求表"_s};

// A server over a folder with PDAs 5, 3 and 7 in its text table (tree order) and two of the eight
// data files: 菜品类别表 (one chunk) and 菜品表 (two chunks).
class MenuUpdate : public ::testing::Test {
protected:
    MenuUpdate() {
        folder.writeFile(u"MainSet.ini"_s, "[NotifyMode]\r\nMode=\r\n[DeviceSave]\r\nMode=TXT\r\n");
        folder.writeFile(u"TXT/设备表.TXT"_s,
                         devices::formatDeviceLine(devices::DeviceTypePDA, 5, 0x0105) + "\r\n" +
                             devices::formatDeviceLine(devices::DeviceTypePDA, 3, 0x0103) + "\r\n" +
                             devices::formatDeviceLine(devices::DeviceTypePDA, 7, 0x0107) + "\r\n");
        folder.writeFile(u"TXT/菜品类别表.TXT"_s, "categories");
        folder.writeFile(u"TXT/菜品表.TXT"_s, QByteArray(25000, 'd'));
        start();
    }

    // A server (again) on the folder, as after a restart.
    void start() {
        commands.reset();
        server.reset();
        publisher = std::make_unique<console::ConsolePublisher>(folder.console, folder.dir.path());
        server = std::make_unique<console::Server>(foundation::AppFolder(folder.dir.path()), folder.clock, *publisher,
                                                   foundation::EventPump(), [this](foundation::Foundation&) {
                                                       auto fake =
                                                           std::make_unique<relvano::testing::FakeRadioControl>();
                                                       radio = fake.get();
                                                       return fake;
                                                   });
        server->Form_Load(QString());
        commands = std::make_unique<LineCommands>(*server, *publisher);
        reported = 0;
    }

    console::CollectedLines run(const QString& line, bool* ok = nullptr) {
        console::CollectedLines lines;
        const bool result = commands->execute(line, lines, Origin::Client);
        if (ok)
            *ok = result;
        return lines;
    }

    // The coordinator reports every frame queued since the last call with the status.
    void report(qint32 status = 2) {
        for (; reported < radio->frames.size(); ++reported)
            server->COMMDATASENDDATANOBLOCKNOTIFY(radio->frames[reported].result, status, 10, 100);
    }

    // The PDA and chunk number of every frame queued since frame `from`: "7:1/2".
    QStringList framesFrom(qsizetype from) const {
        QStringList frames;
        for (qsizetype index = from; index < radio->frames.size(); ++index) {
            const QByteArray& bytes = radio->frames[index].bytes;
            frames.append(QStringLiteral("%1:%2/%3").arg(quint8(bytes[1])).arg(quint8(bytes[4])).arg(quint8(bytes[3])));
        }
        return frames;
    }

    static QStringList linesFor(int pda, const QStringList& outcomes) {
        QStringList lines;
        for (qsizetype index = 0; index < Tables.size(); ++index)
            lines.append(u"update: PDA "_s + QString::number(pda) + u' ' + Tables[index] + u' ' + outcomes[index]);
        return lines;
    }

    // Outcomes of the eight boxes when 菜品类别表 and 菜品表 are as given and the other six have no file.
    static QStringList outcomes(const QString& categories, const QString& dishes) {
        return {categories, dishes, u"missing"_s, u"missing"_s, u"missing"_s, u"missing"_s, u"missing"_s, u"missing"_s};
    }

    relvano::testing::TempAppFolder folder;
    relvano::testing::FakeRadioControl* radio = nullptr;
    std::unique_ptr<console::ConsolePublisher> publisher;
    std::unique_ptr<console::Server> server;
    std::unique_ptr<LineCommands> commands;
    qsizetype reported = 0;
};

TEST_F(MenuUpdate, WithoutPdasEveryPdaOfTheTreeGetsEveryTableItNeverReceived) {
    bool ok = false;
    const console::CollectedLines lines = run(u"update"_s, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(lines.err.isEmpty());
    const QStringList queued = outcomes(u"queued"_s, u"queued"_s);
    EXPECT_EQ(lines.out, linesFor(5, queued) + linesFor(3, queued) + linesFor(7, queued) +
                             QStringList{u"update: 6 queued, 0 unchanged"_s});
    // As 下载 sends them: PDA by PDA, table by table, in the order the lines name them.
    EXPECT_EQ(framesFrom(0), (QStringList{u"5:1/1"_s, u"5:1/2"_s, u"5:2/2"_s, u"3:1/1"_s, u"3:1/2"_s, u"3:2/2"_s,
                                          u"7:1/1"_s, u"7:1/2"_s, u"7:2/2"_s}));
}

TEST_F(MenuUpdate, OnlyTablesChangedSinceTheyWereReceivedWholeGoAgain) {
    run(u"update 7,3"_s);
    report();
    qsizetype before = radio->frames.size();
    EXPECT_EQ(run(u"update 7,3"_s).out, linesFor(7, outcomes(u"unchanged"_s, u"unchanged"_s)) +
                                            linesFor(3, outcomes(u"unchanged"_s, u"unchanged"_s)) +
                                            QStringList{u"update: 0 queued, 4 unchanged"_s});
    EXPECT_EQ(radio->frames.size(), before);

    folder.writeFile(u"TXT/菜品类别表.TXT"_s, "categories, changed");
    EXPECT_EQ(run(u"update 3"_s).out,
              linesFor(3, outcomes(u"queued"_s, u"unchanged"_s)) + QStringList{u"update: 1 queued, 1 unchanged"_s});
    EXPECT_EQ(framesFrom(before), QStringList{u"3:1/1"_s});

    // Not reported yet: the PDA does not hold it whole, so it goes again.
    before = radio->frames.size();
    EXPECT_EQ(run(u"update 3"_s).out.last(), u"update: 1 queued, 1 unchanged"_s);
    report();
    EXPECT_EQ(run(u"update 3"_s).out.last(), u"update: 0 queued, 2 unchanged"_s);
    EXPECT_EQ(radio->frames.size(), before + 1);
}

TEST_F(MenuUpdate, AFailedTableAndABroadcastCountForNoPda) {
    run(u"update 7"_s);
    server->COMMDATASENDDATANOBLOCKNOTIFY(radio->frames[0].result, -1, 10, 100); // 菜品类别表 fails
    reported = 1;
    report();
    EXPECT_EQ(run(u"update 7"_s).out,
              linesFor(7, outcomes(u"queued"_s, u"unchanged"_s)) + QStringList{u"update: 1 queued, 1 unchanged"_s});

    const qsizetype before = radio->frames.size();
    run(u"broadcast 0,1"_s);
    report();
    EXPECT_EQ(run(u"update 5"_s).out,
              linesFor(5, outcomes(u"queued"_s, u"queued"_s)) + QStringList{u"update: 2 queued, 0 unchanged"_s});
    EXPECT_EQ(framesFrom(before + 3), (QStringList{u"5:1/1"_s, u"5:1/2"_s, u"5:2/2"_s}));
}

TEST_F(MenuUpdate, WhatEachPdaReceivedIsKeptAcrossARestart) {
    run(u"update 7"_s);
    report();
    const auto sha = [](const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    };
    EXPECT_EQ(folder.readFile(u"ReceivedTables.txt"_s), "relvano received tables 1\n7\t菜品类别表\t" +
                                                            sha("categories") + "\n7\t菜品表\t" +
                                                            sha(QByteArray(25000, 'd')) + "\n");

    server->Form_Unload();
    start();
    EXPECT_EQ(run(u"update 7"_s).out.last(), u"update: 0 queued, 2 unchanged"_s);
    EXPECT_TRUE(folder.errorLog().isEmpty()) << folder.errorLog().join(u'\n').toStdString();
}

// A bad entry or a PDA not in the tree: an error line, no output line and nothing queued.
TEST_F(MenuUpdate, ABadListIsRefusedWhole) {
    const std::vector<std::pair<QString, QString>> cases{
        {u"update 7,x"_s, u"update: PDAs must be a comma-separated list of PDA numbers"_s},
        {u"update 7,,3"_s, u"update: PDAs must be a comma-separated list of PDA numbers"_s},
        {u"update 7,9"_s, u"update: PDA 9 is not in the PDA tree"_s},
        {u"update 3,70000"_s, u"update: PDA 70000 is not in the PDA tree"_s},
    };
    for (const auto& [line, error] : cases) {
        SCOPED_TRACE(line.toStdString());
        bool ok = true;
        const console::CollectedLines lines = run(line, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(lines.out.isEmpty());
        EXPECT_EQ(lines.err, QStringList{error});
    }
    EXPECT_TRUE(radio->frames.isEmpty());
}

TEST_F(MenuUpdate, PdasGoInTheOrderGivenEachOnce) {
    const QStringList lines = run(u"update 7,5,7"_s).out;
    const QStringList queued = outcomes(u"queued"_s, u"queued"_s);
    EXPECT_EQ(lines, linesFor(7, queued) + linesFor(5, queued) + QStringList{u"update: 4 queued, 0 unchanged"_s});
}

// The record's file: written whole, damaged lines skipped with one error line and the file put right.
TEST_F(MenuUpdate, DamagedLinesOfTheRecordAreSkippedWithOneErrorLine) {
    server->Form_Unload();
    const QByteArray good =
        "7\t菜品类别表\t" + QCryptographicHash::hash("categories", QCryptographicHash::Sha256).toHex() + "\n";
    folder.writeFile(u"ReceivedTables.txt"_s,
                     "relvano received tables 1\nnot a line\n" + good + "7\t菜品表\tABCD\n3\t菜品表\n");
    start();
    const QStringList errors = folder.errorLog();
    ASSERT_EQ(errors.size(), 2) << errors.join(u'\n').toStdString(); // the day's banner and the line
    EXPECT_TRUE(errors[1].contains(u"ReceivedTables.Load"_s)) << errors[1].toStdString();
    EXPECT_TRUE(errors[1].contains(u"3 damaged lines skipped, 1 received tables kept"_s)) << errors[1].toStdString();
    EXPECT_EQ(folder.readFile(u"ReceivedTables.txt"_s), "relvano received tables 1\n" + good);
    EXPECT_EQ(run(u"update 7"_s).out.last(), u"update: 1 queued, 1 unchanged"_s);

    server->Form_Unload();
    start();
    EXPECT_EQ(folder.errorLog().size(), 2); // said once
}

} // namespace
