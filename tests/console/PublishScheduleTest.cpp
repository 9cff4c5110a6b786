// The menu published on a schedule: the setting's forms, when the publish runs as the local clock
// moves (forward, back, over daylight saving's hours), and what a publish does on a server with
// its clock injected: export, then update of every PDA of the tree, with its event lines; a failed
// export sends nothing.
#include "console/PublishSchedule.h"
#include "console/ConsolePublisher.h"
#include "console/ConsoleService.h"
#include "console/Server.h"
#include "devices/DeviceLine.h"
#include "support/FakeRadioControl.h"
#include "support/PrintQString.h"
#include "support/TempAppFolder.h"

#include "PublishedServer.h"

#include <gtest/gtest.h>

using namespace relvano;
using console::PublishSchedule;
using namespace Qt::StringLiterals;

namespace {

TEST(PublishSetting, FormsOfTheTime) {
    const std::vector<std::pair<QString, console::PublishSetting>> cases{
        {u""_s, {true, std::nullopt}},       {u"  "_s, {true, std::nullopt}},
        {u"06:30"_s, {true, QTime(6, 30)}},  {u" 6:30 "_s, {true, QTime(6, 30)}},
        {u"00:00"_s, {true, QTime(0, 0)}},   {u"23:59"_s, {true, QTime(23, 59)}},
        {u"24:00"_s, {false, std::nullopt}}, {u"12:60"_s, {false, std::nullopt}},
        {u"6:5"_s, {false, std::nullopt}},   {u"06:30:00"_s, {false, std::nullopt}},
        {u"noon"_s, {false, std::nullopt}},  {u"-1:30"_s, {false, std::nullopt}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        const console::PublishSetting setting = console::publishSettingOf(text);
        EXPECT_EQ(setting.valid, expected.valid);
        EXPECT_EQ(setting.time, expected.time);
    }
}

// One moment of the local clock and how many publishes have run once the schedule checked it.
struct Tick {
    QDateTime moment;
    int runs;
    bool busy = false;
};

struct ClockCase {
    const char* name;
    QTime at;
    QDateTime started;
    std::vector<Tick> ticks;
};

void PrintTo(const ClockCase& clockCase, std::ostream* out) {
    *out << clockCase.name;
}

QDateTime on(int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second));
}

class PublishClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(PublishClock, RunsOnceEveryLocalDay) {
    const ClockCase& clockCase = GetParam();
    relvano::testing::FixedClock clock;
    clock.moment = clockCase.started;
    int runs = 0;
    bool busy = false;
    PublishSchedule schedule(
        clock, [&busy] { return busy; }, [&runs] { ++runs; });
    schedule.start(clockCase.at);
    for (const Tick& tick : clockCase.ticks) {
        clock.moment = tick.moment;
        busy = tick.busy;
        schedule.check();
        EXPECT_EQ(runs, tick.runs) << tick.moment.toString(Qt::ISODate).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clock, PublishClock,
    ::testing::Values(
        ClockCase{"AtItsMinuteOncePerDay",
                  QTime(6, 0),
                  on(1, 5, 0),
                  {{on(1, 5, 59, 59), 0},
                   {on(1, 6, 0), 1},
                   {on(1, 6, 0, 1), 1},
                   {on(1, 23, 0), 1},
                   {on(2, 5, 59), 1},
                   {on(2, 6, 0, 30), 2}}},
        // A server started after the day's time does not publish in the middle of service.
        ClockCase{"StartedAfterItsTimeWaitsForTomorrow",
                  QTime(6, 0),
                  on(1, 7, 0),
                  {{on(1, 7, 0, 1), 0}, {on(1, 23, 59), 0}, {on(2, 6, 0), 1}}},
        // Daylight saving's repeated hour, or a clock corrected back: the day had its publish.
        ClockCase{"SetBackWithinTheDay",
                  QTime(2, 30),
                  on(1, 1, 0),
                  {{on(1, 2, 30), 1}, {on(1, 2, 59), 1}, {on(1, 2, 0), 1}, {on(1, 2, 30), 1}, {on(2, 2, 30), 2}}},
        ClockCase{"SetBackOverMidnight",
                  QTime(0, 5),
                  on(1, 0, 0),
                  {{on(1, 0, 5), 1},
                   {on(1, 0, 10), 1},
                   {QDateTime(QDate(2026, 2, 28), QTime(23, 50)), 1},
                   {on(1, 0, 5), 1},
                   {on(2, 0, 5), 2}}},
        // Daylight saving's missing hour (02:00 becomes 03:00), or a clock set forward past the time.
        ClockCase{"JumpOverItsTime",
                  QTime(2, 30),
                  on(1, 1, 59),
                  {{on(1, 3, 0), 1}, {on(1, 3, 1), 1}, {on(2, 2, 29), 1}, {on(2, 2, 30), 2}}},
        ClockCase{"SetForwardByDays",
                  QTime(6, 0),
                  on(1, 5, 0),
                  {{on(3, 5, 0), 0}, {on(3, 6, 0), 1}, {on(3, 8, 0), 1}, {on(4, 6, 0), 2}}},
        // A clock years ahead, then put right: the schedule starts afresh rather than wait for years.
        ClockCase{
            "WrongByYearsThenPutRight",
            QTime(6, 0),
            on(1, 5, 0),
            {{QDateTime(QDate(2030, 1, 1), QTime(7, 0)), 1}, {on(1, 5, 30), 1}, {on(1, 6, 0), 2}, {on(1, 7, 0), 2}}},
        // While a command or an export runs, the publish waits for the next check.
        ClockCase{"WaitsWhileBusy",
                  QTime(6, 0),
                  on(1, 5, 0),
                  {{on(1, 6, 0), 0, true}, {on(1, 6, 0, 1), 0, true}, {on(1, 6, 0, 2), 1}, {on(1, 6, 0, 3), 1}}}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return info.param.name; });

// A started server with PDAs 3 and 7, one data file, a fake radio and its clock at 05:00.
class ScheduledPublish : public ::testing::Test, protected relvano::testing::PublishedServer {
protected:
    void start(const QByteArray& publish) {
        folder.clock.moment = on(1, 5, 0);
        folder.writeFile(u"MainSet.ini"_s,
                         "[NotifyMode]\r\nMode=\r\n[DeviceSave]\r\nMode=TXT\r\n[Schedule]\r\nPublish=" + publish +
                             "\r\n");
        folder.writeFile(u"TXT/设备表.TXT"_s, devices::formatDeviceLine(devices::DeviceTypePDA, 3, 0x0103) + "\r\n" +
                                                  devices::formatDeviceLine(devices::DeviceTypePDA, 7, 0x0107) +
                                                  "\r\n");
        folder.writeFile(u"TXT/菜品类别表.TXT"_s, "categories");
        server.Form_Load(QString());
        service.startSchedule();
    }

    // The event log's lines of the scheduled publish, without their time.
    QStringList publishEvents() const {
        QStringList lines;
        for (const QString& line : folder.eventLog()) {
            if (line.contains(u"Schedule.Publish"_s))
                lines.append(line.section(u"Event Description:"_s, 1));
        }
        return lines;
    }

    console::ConsoleService service{server, publisher};
};

TEST_F(ScheduledPublish, ExportsThenUpdatesEveryPdaAtItsMinute) {
    int exports = 0;
    server.setExportRunner([&exports](foundation::Foundation&) { return ++exports > 0; });
    start("06:00");
    ASSERT_TRUE(service.schedule().isRunning());

    folder.clock.moment = on(1, 5, 59, 59);
    service.schedule().check();
    EXPECT_EQ(exports, 0);
    EXPECT_TRUE(radio->frames.isEmpty());

    folder.clock.moment = on(1, 6, 0);
    service.schedule().check();
    EXPECT_EQ(exports, 1);
    ASSERT_EQ(radio->frames.size(), 2); // 菜品类别表 to PDA 3, then to PDA 7
    EXPECT_EQ(quint8(radio->frames[0].bytes[1]), 3);
    EXPECT_EQ(quint8(radio->frames[1].bytes[1]), 7);
    EXPECT_EQ(publishEvents(), (QStringList{u"定时发布菜单开始"_s, u"定时发布：生成完成"_s,
                                            u"定时发布：更新 2 个表排队，0 个未变，14 个缺少文件"_s}));
    EXPECT_TRUE(folder.errorLog().isEmpty());
}

TEST_F(ScheduledPublish, AFailedExportSendsNothingAndWritesAnErrorLine) {
    server.setExportRunner([](foundation::Foundation&) { return false; });
    start("6:00");
    folder.clock.moment = on(1, 6, 0);
    service.schedule().check();

    EXPECT_TRUE(radio->frames.isEmpty());
    EXPECT_EQ(publishEvents(), (QStringList{u"定时发布菜单开始"_s, u"定时发布：生成失败，不发送"_s}));
    const QStringList errors = folder.errorLog();
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[1].contains(u"Schedule.Publish"_s)) << errors[1].toStdString();
    EXPECT_TRUE(errors[1].contains(u"nothing sent"_s)) << errors[1].toStdString();
}

TEST_F(ScheduledPublish, ABadTimePublishesNeverWithAnErrorLine) {
    start("half past six");
    EXPECT_FALSE(service.schedule().isRunning());
    const QStringList errors = folder.errorLog();
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[1].contains(u"Schedule.Settings"_s)) << errors[1].toStdString();
    EXPECT_TRUE(errors[1].contains(u"[Schedule] Publish=half past six"_s)) << errors[1].toStdString();
}

TEST_F(ScheduledPublish, NoTimeNoSchedule) {
    start("");
    EXPECT_FALSE(service.schedule().isRunning());
    EXPECT_TRUE(folder.errorLog().isEmpty());
}

} // namespace
