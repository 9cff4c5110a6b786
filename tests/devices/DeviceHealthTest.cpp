// The device health book as the device list shows it: frames counted by the address the store
// gives a device, history kept under type and number when the address changes, and a PDA turning
// stale by the injected clock once it has been quiet for the set minutes.
#include "DeviceFixture.h"
#include "devices/DeviceHealth.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace relvano;
using namespace relvano::testing;

namespace {

// The parameter is the back-end's name, so each TEST_P body runs once on the text table and once
// on the database.
class DeviceHealthTest : public ::testing::TestWithParam<QString> {};

// Finds a row by its key of type and number, as in "3_7". The pointer leads into model.rows, so it
// holds only as long as that list is not changed; nullptr means no such row.
const devices::DeviceRow* rowOf(const devices::DeviceViewModel& model, const QString& key) {
    for (const devices::DeviceRow& row : model.rows) {
        if (row.key == key)
            return &row;
    }
    return nullptr;
}

TEST_P(DeviceHealthTest, DeviceWhoseAddressChangesKeepsItsHistory) {
    DeviceFixture fixture(GetParam());
    fixture.seed({{3, 7, 10}, {3, 8, 11}});
    devices::DeviceHealth health;
    // The book is attached before the views read the store. Frames carry only an address, so the
    // book needs the addresses of that reading to tell which device was heard.
    fixture.views->setHealth(&health, 30);
    fixture.views->get_tvDevice();

    const QDateTime nine = fixture.app.clock.moment;
    health.frameHeard(10, nine);
    // Uploads and replies are counted by type and number, so they need no address.
    health.uploadStored(devices::DeviceKey{3, 7});
    health.replyDelivered(devices::DeviceKey{3, 7});
    health.frameHeard(99, nine); // no device holds it
    // Only 3/7 has a record: address 99 belongs to nobody, and 3/8 is in the store but has not
    // been heard yet.
    EXPECT_EQ(health.records().size(), 1);

    // PDA 7 moves to address 20; PDA 8 takes over address 10.
    if (fixture.isText()) {
        // seed appends, so the old table has to go first; otherwise the old lines for both PDAs
        // would stay in front of the new ones.
        QFile::remove(fixture.tablePath());
        fixture.seed({{3, 7, 20}, {3, 8, 10}});
    } else {
        // PDA 8 goes from 11 to 30 and comes to 10 only after PDA 7 has left it for 20, so no two
        // rows share an address at any step.
        fixture.queryDatabase(QStringLiteral("UPDATE I_iDevice SET iDevNWKAddress = 30 WHERE iDevCode = 8"));
        fixture.queryDatabase(QStringLiteral("UPDATE I_iDevice SET iDevNWKAddress = 20 WHERE iDevCode = 7"));
        fixture.queryDatabase(QStringLiteral("UPDATE I_iDevice SET iDevNWKAddress = 10 WHERE iDevCode = 8"));
    }
    // The store must be read again before the next frames. With the old addresses, 20 would be
    // unknown and the frame from 10 would be counted for PDA 7.
    fixture.views->get_tvDevice();
    const QDateTime later = nine.addSecs(60);
    health.frameHeard(20, later);
    health.uploadStored(devices::DeviceKey{3, 7});
    const QDateTime later2 = nine.addSecs(120);
    health.frameHeard(10, later2);

    // One upload before the move and one after it make 2, and the single reply from before is
    // still there. The later frame from address 10 must not touch this record; it belongs to PDA 8
    // now.
    const devices::HealthRecord pda7 = health.recordOf(devices::DeviceKey{3, 7});
    EXPECT_EQ(pda7.lastHeard, later.toMSecsSinceEpoch());
    EXPECT_EQ(pda7.uploads, 2);
    EXPECT_EQ(pda7.replies, 1);
    EXPECT_EQ(health.recordOf(devices::DeviceKey{3, 8}).lastHeard, later2.toMSecsSinceEpoch());

    // The row is looked up after showHealth, since that call brings the new health values to the
    // console's model.
    fixture.views->showHealth();
    const devices::DeviceRow* row = rowOf(fixture.app.console.deviceViews, QStringLiteral("3_7"));
    ASSERT_NE(row, nullptr);
    // The list shows addresses as four hexadecimal digits: 20 is 0014.
    EXPECT_EQ(row->address, QStringLiteral("0014"));
    EXPECT_EQ(row->lastHeard, later.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    EXPECT_EQ(row->uploads, QStringLiteral("2"));
    EXPECT_EQ(row->replies, QStringLiteral("1"));
}

// A PDA is stale from the limit on, not only beyond it: 1799 seconds are still fine at 30 minutes,
// 1800 are stale. Minutes are rounded down, so 5730 seconds give 95, and they stay 0 while the row
// is not stale. A limit of 0 switches the mark off, and types 0 and 1 do not get it.
TEST_P(DeviceHealthTest, PdaTurnsStaleAfterTheSetMinutesByTheClock) {
    struct Case {
        quint8 deviceType;
        qint32 staleMinutes;
        qint64 quietSeconds; // since the last frame; -1: never heard
        bool stale;
        qint64 quietMinutes;
    } cases[] = {
        {3, 30, 0, false, 0},           {3, 30, 29 * 60 + 59, false, 0}, {3, 30, 30 * 60, true, 30},
        {3, 30, 95 * 60 + 30, true, 95}, {3, 1, 60, true, 1},            {3, 0, 1000 * 60, false, 0},
        {3, 30, -1, false, 0},           {1, 30, 95 * 60, false, 0},     {0, 30, 95 * 60, false, 0},
        {3, 30, -90, false, 0}, // a clock set back: heard "in the future"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.deviceType) << " limit " << c.staleMinutes << " quiet "
                                        << c.quietSeconds << " s");
        DeviceFixture fixture(GetParam());
        fixture.seed({{c.deviceType, 7, 10}});
        devices::DeviceHealth health;
        fixture.views->setHealth(&health, c.staleMinutes);
        fixture.views->get_tvDevice();
        const QDateTime start = fixture.app.clock.moment;
        // The frame is heard at the start and the clock moved on afterwards, so the quiet time is
        // exactly quietSeconds.
        if (c.quietSeconds >= 0) {
            health.frameHeard(10, start);
            fixture.app.clock.moment = start.addSecs(c.quietSeconds);
        } else if (c.quietSeconds < -1) {
            // For -90 the frame is dated 90 seconds ahead of a clock that stays put, which makes
            // the quiet time negative. The value -1 enters neither branch, so that device has no
            // frame at all.
            health.frameHeard(10, start.addSecs(-c.quietSeconds));
        }
        // The stale mark moves with the clock without the store being read again.
        fixture.views->showHealth();
        ASSERT_EQ(fixture.app.console.deviceViews.rows.size(), 1);
        const devices::DeviceRow& row = fixture.app.console.deviceViews.rows[0];
        EXPECT_EQ(row.stale, c.stale);
        EXPECT_EQ(row.quietMinutes, c.quietMinutes);
        // Only the device never heard has an empty time; the one heard in the future still shows
        // its time.
        EXPECT_EQ(row.lastHeard.isEmpty(), c.quietSeconds == -1);
    }
}

// setHealth is not called here, so the views work without a book. The counts must be empty texts
// then, not "0", which would claim that something was counted.
TEST_P(DeviceHealthTest, WithoutTrackingTheHealthColumnsStayEmpty) {
    DeviceFixture fixture(GetParam());
    fixture.seed({{3, 7, 10}});
    fixture.views->get_tvDevice();
    ASSERT_EQ(fixture.app.console.deviceViews.rows.size(), 1);
    const devices::DeviceRow& row = fixture.app.console.deviceViews.rows[0];
    EXPECT_TRUE(row.lastHeard.isEmpty());
    EXPECT_TRUE(row.uploads.isEmpty());
    EXPECT_TRUE(row.replies.isEmpty());
    EXPECT_FALSE(row.stale);
}

// The lambda turns the back-end's name into the test's suffix. GoogleTest wants these names unique
// and made of letters, digits and underscores, which TXT and MDB are.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, DeviceHealthTest, ::testing::Values(TextBackEnd, DatabaseBackEnd),
                         [](const ::testing::TestParamInfo<QString>& info) { return info.param.toStdString(); });

} // namespace
