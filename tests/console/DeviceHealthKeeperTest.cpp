// The keeper of the device health book: frames change only the book; the file is written by the
// timer's tick when something changed (never for each frame) and at the stop; the device list is
// refreshed at a tick after a change, and once a minute (twelve ticks) in any case.
#include "console/DeviceHealthKeeper.h"
#include "devices/DeviceHealthFile.h"
#include "devices/DeviceStore.h"
#include "devices/DeviceViews.h"
#include "foundation/Settings.h"
#include "support/TempAppFolder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace relvano;
using namespace relvano::testing;

namespace {

class DeviceHealthKeeperTest : public ::testing::Test {
protected:
    DeviceHealthKeeperTest() {
        modes.g_DeviceSave = QStringLiteral("TXT");
        app.writeFile(QStringLiteral("TXT/设备表.TXT"), "7   3   PDA   4660  1                     \r\n");
        store = devices::makeDeviceStore(modes, *app.foundation);
        views = std::make_unique<devices::DeviceViews>(*app.foundation, *store, modes, app.console);
    }

    QByteArray healthFile() const { return app.readFile(QStringLiteral("DeviceHealth.txt")); }

    TempAppFolder app;
    foundation::Modes modes;
    std::unique_ptr<devices::DeviceStore> store;
    std::unique_ptr<devices::DeviceViews> views;
};

TEST_F(DeviceHealthKeeperTest, FileIsWrittenAtATickAfterAChangeAndAtTheStopNeverForEachFrame) {
    console::DeviceHealthKeeper keeper(*app.foundation, *views);
    keeper.start(devices::DeviceHealthSettings{});
    ASSERT_NE(keeper.health(), nullptr);
    views->setHealth(keeper.health(), 30);
    views->get_tvDevice();
    const QByteArray empty = healthFile();
    ASSERT_EQ(empty, QByteArray("relvano device health 1\n"));

    for (int frame = 0; frame < 50; ++frame)
        keeper.health()->frameHeard(4660, app.clock.moment.addSecs(frame));
    keeper.health()->uploadStored(devices::DeviceKey{3, 7});
    EXPECT_EQ(healthFile(), empty); // frames alone write nothing

    keeper.tick();
    const QByteArray written = healthFile();
    const QByteArray lastFrame = app.clock.moment.addSecs(49).toUTC().toString(Qt::ISODate).toLatin1();
    EXPECT_TRUE(written.endsWith(QByteArray(QByteArray("\n3\t7\t") + lastFrame + "\t1\t0\n"))) << written.constData();

    // Nothing changed: the next tick leaves the file alone (removed here, it stays away).
    QFile::remove(app.path(QStringLiteral("DeviceHealth.txt")));
    keeper.tick();
    EXPECT_FALSE(app.exists(QStringLiteral("DeviceHealth.txt")));

    // A change is written at the stop, without waiting for a tick; then the timer is off.
    keeper.health()->replyDelivered(devices::DeviceKey{3, 7});
    keeper.stop();
    EXPECT_TRUE(healthFile().endsWith("\t1\t1\n")) << healthFile().constData();
    devices::DeviceHealth readBack;
    ASSERT_TRUE(devices::loadDeviceHealth(*app.foundation, readBack));
    EXPECT_EQ(readBack.records(), keeper.health()->records());
}

TEST_F(DeviceHealthKeeperTest, ListIsRefreshedAfterAChangeAndOnceAMinute) {
    console::DeviceHealthKeeper keeper(*app.foundation, *views);
    keeper.start(devices::DeviceHealthSettings{});
    views->setHealth(keeper.health(), 30);
    views->get_tvDevice();
    const int built = app.console.deviceViewUpdates;

    keeper.tick(); // nothing changed
    EXPECT_EQ(app.console.deviceViewUpdates, built);
    keeper.health()->frameHeard(4660, app.clock.moment);
    keeper.tick();
    EXPECT_EQ(app.console.deviceViewUpdates, built + 1);
    EXPECT_EQ(app.console.deviceViews.rows[0].lastHeard, app.clock.moment.toString(u"yyyy-MM-dd HH:mm:ss"));

    // Quiet from here on: eleven ticks change nothing, the twelfth (a minute) refreshes.
    for (int tick = 1; tick < console::DeviceHealthKeeper::TicksPerRefresh; ++tick)
        keeper.tick();
    EXPECT_EQ(app.console.deviceViewUpdates, built + 1);
    app.clock.moment = app.clock.moment.addSecs(31 * 60);
    keeper.tick();
    EXPECT_EQ(app.console.deviceViewUpdates, built + 2);
    EXPECT_TRUE(app.console.deviceViews.rows[0].stale);
    keeper.stop();
}

TEST_F(DeviceHealthKeeperTest, WithoutTrackingNothingIsReadNorWritten) {
    QFile::remove(app.path(QStringLiteral("DeviceHealth.txt")));
    console::DeviceHealthKeeper keeper(*app.foundation, *views);
    devices::DeviceHealthSettings settings;
    settings.tracking = false;
    keeper.start(settings);
    EXPECT_EQ(keeper.health(), nullptr);
    keeper.tick();
    keeper.stop();
    EXPECT_FALSE(app.exists(QStringLiteral("DeviceHealth.txt")));
    EXPECT_TRUE(app.errorLog().isEmpty());
}

} // namespace
