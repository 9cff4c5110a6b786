// The device tree and list, and the download console's PDA tree, as handed to the console.
#include "DeviceFixture.h"
#include "devices/DeviceErrors.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace relvano;
using namespace relvano::testing;

namespace {

// Checks what DeviceViews hands to the console when it rebuilds from a device store: a tree of
// four fixed groups with device nodes after them, a list with one row per device, and a separate
// tree of PDAs. The usual path is to seed a DeviceFixture, call get_tvDevice or get_tvPDA, and
// read the model and messages the console kept. In the device model the node at tree[4 + i] and
// the row at rows[i] describe the same record. The parameter of this suite is the back-end name,
// so its tests run once against the text table and once against the database.
class DeviceViewsTest : public ::testing::TestWithParam<QString> {};

// Checks the group nodes that come first in the tree, with or without devices after them. The size
// check is fatal only to this helper, not to its caller, so tests that index further check the
// size again themselves.
void expectGroupNodes(const devices::DeviceViewModel& model) {
    ASSERT_GE(model.tree.size(), 4);
    const char* keys[] = {"00_CD", "01_RD", "03_PDA", "FF_Other"};
    const char* texts[] = {"CD", "RD", "PDA", "Others"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_EQ(model.tree[i].key, QString::fromLatin1(keys[i]));
        EXPECT_EQ(model.tree[i].text, QString::fromLatin1(texts[i]));
        // Group images run from 2 to 5 in tree order, and device nodes reuse the image of their
        // group: a PDA has 4, just like the PDA group at index 2.
        EXPECT_EQ(model.tree[i].image, i + 2);
        EXPECT_TRUE(model.tree[i].parentKey.isEmpty());
    }
}

} // namespace

TEST_P(DeviceViewsTest, EmptyStoreShowsTheFourGroupsOnly) {
    DeviceFixture fixture(GetParam());
    // Seeding an empty list still leaves a store that can be read, unlike the unreadable store
    // tested further down, so no message may appear.
    fixture.seed({});
    fixture.views->get_tvDevice();
    EXPECT_EQ(fixture.app.console.deviceViewUpdates, 1);
    const devices::DeviceViewModel& model = fixture.app.console.deviceViews;
    expectGroupNodes(model);
    EXPECT_EQ(model.tree.size(), 4);
    EXPECT_TRUE(model.rows.isEmpty());
    EXPECT_TRUE(fixture.app.console.messages.isEmpty());
}

TEST_P(DeviceViewsTest, Pda7AtAddress10) {
    DeviceFixture fixture(GetParam());
    fixture.seed({{3, 7, 10}});
    fixture.views->get_tvDevice();
    const devices::DeviceViewModel& model = fixture.app.console.deviceViews;
    ASSERT_EQ(model.tree.size(), 5);
    const devices::TreeNode& node = model.tree[4];
    EXPECT_EQ(node.key, QStringLiteral("3_7"));
    EXPECT_EQ(node.parentKey, QStringLiteral("03_PDA"));
    EXPECT_EQ(node.text, QStringLiteral("PDA7"));
    EXPECT_EQ(node.image, 4);
    ASSERT_EQ(model.rows.size(), 1);
    const devices::DeviceRow& row = model.rows[0];
    EXPECT_EQ(row.key, QStringLiteral("3_7"));
    EXPECT_EQ(row.image, 4);
    EXPECT_EQ(row.device, QStringLiteral("PDA7"));
    EXPECT_EQ(row.deviceType, QStringLiteral("PDA"));
    EXPECT_EQ(row.deviceNumber, QStringLiteral("7"));
    // The address is shown as four upper-case hex digits, padded with zeros: 10 becomes 000A.
    EXPECT_EQ(row.address, QStringLiteral("000A"));
    EXPECT_EQ(row.state, QStringLiteral("1"));
    EXPECT_TRUE(row.loginUser.isEmpty());
}

TEST_P(DeviceViewsTest, EveryGroupGetsItsDevicesInStoreOrder) {
    DeviceFixture fixture(GetParam());
    // The seed is in neither type nor number order, so sorting would show up below. Type 2 has no
    // group of its own and, like 255, must land under FF_Other. The addresses cover both ends of
    // the hex column: 0 gives 0000 and 65535 gives FFFF.
    fixture.seed({{255, 4, 300}, {0, 0, 0}, {3, 12, 65535}, {1, 5, 171}, {2, 5, 172}});
    fixture.views->get_tvDevice();
    const devices::DeviceViewModel& model = fixture.app.console.deviceViews;
    expectGroupNodes(model);
    struct Expected {
        const char* key;
        const char* parent;
        const char* text;
        int image;
        const char* address;
    } expected[] = {
        {"255_4", "FF_Other", "4", 5, "012C"},  {"0_0", "00_CD", "CD0", 2, "0000"},
        {"3_12", "03_PDA", "PDA12", 4, "FFFF"}, {"1_5", "01_RD", "RD5", 3, "00AB"},
        {"2_5", "FF_Other", "5", 5, "00AC"},
    };
    // Four groups plus five devices make nine nodes. Both size checks are fatal because the loop
    // indexes the two lists without further checks.
    ASSERT_EQ(model.tree.size(), 9);
    ASSERT_EQ(model.rows.size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(model.tree[4 + i].key, QString::fromLatin1(expected[i].key));
        EXPECT_EQ(model.tree[4 + i].parentKey, QString::fromLatin1(expected[i].parent));
        EXPECT_EQ(model.tree[4 + i].text, QString::fromLatin1(expected[i].text));
        EXPECT_EQ(model.tree[4 + i].image, expected[i].image);
        EXPECT_EQ(model.rows[i].key, QString::fromLatin1(expected[i].key));
        EXPECT_EQ(model.rows[i].device, QString::fromLatin1(expected[i].text));
        EXPECT_EQ(model.rows[i].image, expected[i].image);
        EXPECT_EQ(model.rows[i].address, QString::fromLatin1(expected[i].address));
    }
    // Row 0 is the type 255 device: it has no type name, which is also why its text is the bare
    // number 4.
    EXPECT_TRUE(model.rows[0].deviceType.isEmpty());
}

TEST_P(DeviceViewsTest, ASecondRecordWithTheSameTypeAndNumberEndsTheRebuild) {
    DeviceFixture fixture(GetParam());
    // Tree keys are type_number, so the third record yields 3_7 again although its address
    // differs. 3_9 stands behind it to show that the rebuild stops rather than skipping one
    // record.
    fixture.seed({{3, 7, 10}, {3, 8, 11}, {3, 7, 20}, {3, 9, 12}});
    fixture.views->get_tvDevice();
    const devices::DeviceViewModel& model = fixture.app.console.deviceViews;
    // What came before the duplicate stays; nothing after it is added.
    ASSERT_EQ(model.rows.size(), 2);
    EXPECT_EQ(model.rows[1].key, QStringLiteral("3_8"));
    // Four groups, then 3_7 and 3_8.
    EXPECT_EQ(model.tree.size(), 6);
    ASSERT_EQ(fixture.app.console.messages.size(), 1);
    EXPECT_TRUE(fixture.app.console.messages[0].text.startsWith(u"Error Module:frmMain.get_tvDevice\n\rError Number:" +
                                                                QString::number(devices::ErrorKeyNotUnique)));
}

TEST_P(DeviceViewsTest, UnreadableStoreLeavesTheGroupsAndShowsTheFailure) {
    DeviceFixture fixture(GetParam());
    // Each back-end fails in its own way: the text store has no file because nothing was seeded,
    // while the database store is closed under the views. That is why the expected error number
    // differs below.
    if (fixture.isDatabase())
        fixture.store->Close_Access_DB(); // the text table was never written
    fixture.views->get_tvDevice();
    // The console still gets its one update on failure, carrying the groups that were added before
    // the store was read.
    EXPECT_EQ(fixture.app.console.deviceViewUpdates, 1);
    expectGroupNodes(fixture.app.console.deviceViews);
    EXPECT_EQ(fixture.app.console.deviceViews.tree.size(), 4);
    ASSERT_EQ(fixture.app.console.messages.size(), 1);
    const qint32 error = fixture.isText() ? devices::ErrorFileNotFound : devices::ErrorObjectClosed;
    const QStringList errors = fixture.app.errorLog();
    // One report makes two entries in the log, and the report itself is the second.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[1].contains(u"Error Module:frmMain.get_tvDevice      Error Number: " + QString::number(error)));
}

TEST_P(DeviceViewsTest, PdaTreeHoldsPdasOnly) {
    DeviceFixture fixture(GetParam());
    // The RD and the CD stand between the PDAs, so the filter has to skip records without ending
    // the walk. 999 fills all three columns and therefore reads the same in both back-ends.
    fixture.seed({{3, 7, 10}, {1, 5, 11}, {3, 12, 12}, {0, 0, 0}, {3, 999, 13}});
    fixture.views->get_tvPDA();
    const QList<devices::PdaNode>& nodes = fixture.app.console.pdaTree;
    ASSERT_EQ(nodes.size(), 3);
    // The text table shows the number field's first three columns as stored; the database three digits.
    const QStringList texts = fixture.isText()
                                  ? QStringList{QStringLiteral("7  "), QStringLiteral("12 "), QStringLiteral("999")}
                                  : QStringList{QStringLiteral("007"), QStringLiteral("012"), QStringLiteral("999")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(nodes[i].text, texts[i]);
        // The key is built from the shown text, padding included, so the text back-end gives "3_7
        // " where the database gives "3_007". The device tree uses 3_7 for the same device.
        EXPECT_EQ(nodes[i].key, u"3_" + texts[i]);
    }
    EXPECT_TRUE(fixture.app.console.messages.isEmpty());
}

TEST_P(DeviceViewsTest, PdaTreeFailureKeepsTheNodesSoFar) {
    DeviceFixture fixture(GetParam());
    // The second record repeats the key of the first and ends the walk, so PDA 8 is not reached
    // and one node remains.
    fixture.seed({{3, 7, 10}, {3, 7, 11}, {3, 8, 12}});
    fixture.views->get_tvPDA();
    ASSERT_EQ(fixture.app.console.pdaTree.size(), 1);
    ASSERT_EQ(fixture.app.console.messages.size(), 1);
    EXPECT_TRUE(fixture.app.console.messages[0].text.startsWith(QStringLiteral("Error Module:frmMain.get_tvPDA\n\r")));
}

// The back-end name becomes the test name suffix, so it may hold only characters that GoogleTest
// accepts in a name, and the two must differ.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, DeviceViewsTest, ::testing::Values(TextBackEnd, DatabaseBackEnd),
                         [](const auto& info) { return info.param.toStdString(); });

TEST(DeviceViews, NoBackEndIsAnEmptyStore) {
    // This mode names neither back-end. The views then treat the store as empty instead of
    // reporting an error.
    DeviceFixture fixture(QStringLiteral("mdb"));
    fixture.views->get_tvDevice();
    fixture.views->get_tvPDA();
    expectGroupNodes(fixture.app.console.deviceViews);
    EXPECT_EQ(fixture.app.console.deviceViews.tree.size(), 4);
    EXPECT_TRUE(fixture.app.console.pdaTree.isEmpty());
    EXPECT_TRUE(fixture.app.console.messages.isEmpty());
}

TEST(DeviceViews, LoginUserShowsInTheLastColumn) {
    DeviceFixture fixture(DatabaseBackEnd);
    fixture.seed({{3, 7, 10}});
    // The name is set after seeding and before the rebuild, because the list shows the store as it
    // was when get_tvDevice ran.
    fixture.store->UpdateDeviceLoginUser(3, 7, QStringLiteral("王五"));
    fixture.views->get_tvDevice();
    ASSERT_EQ(fixture.app.console.deviceViews.rows.size(), 1);
    EXPECT_EQ(fixture.app.console.deviceViews.rows[0].loginUser, QStringLiteral("王五"));
}

TEST(DeviceViews, DatabasePdaTreeLetsEventsRunBeforeEachRecord) {
    relvano::testing::TempAppFolder app;
    int pumped = 0;
    // A second Foundation is needed to plug in a counting event pump. The views built on it read
    // the fixture's store but report to this app's console, so the results are in app.console and
    // not in fixture.app.console.
    foundation::Foundation foundation(foundation::AppFolder(app.dir.path()), app.clock, app.console,
                                      foundation::EventPump([&pumped] { ++pumped; }));
    DeviceFixture fixture(DatabaseBackEnd);
    fixture.seed({{3, 7, 10}, {1, 5, 11}, {3, 8, 12}});
    devices::DeviceViews views(foundation, *fixture.store, fixture.modes, app.console);
    views.get_tvPDA();
    // One pump for each record read, not for each node shown: the RD counts too, which gives 3
    // pumps for 2 nodes.
    EXPECT_EQ(pumped, 3);
    EXPECT_EQ(app.console.pdaTree.size(), 2);
    views.get_tvDevice();
    EXPECT_EQ(pumped, 3); // the device views do not let events in
}

TEST(DeviceViews, DatabaseNodeTextKeepsTheLastThreeDigits) {
    EXPECT_EQ(devices::DeviceViews::pdaNodeText(7), QStringLiteral("007"));
    EXPECT_EQ(devices::DeviceViews::pdaNodeText(0), QStringLiteral("000"));
    EXPECT_EQ(devices::DeviceViews::pdaNodeText(999), QStringLiteral("999"));
    // Only the last three digits survive, so 1234 and 234 get the same text.
    EXPECT_EQ(devices::DeviceViews::pdaNodeText(1234), QStringLiteral("234"));
}
