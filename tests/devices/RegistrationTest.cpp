// Registration of joining nodes over both back-ends and without one, and the coordinator status.
#include "radio/Registration.h"
#include "DeviceFixture.h"
#include "devices/DeviceHealth.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <optional>

using namespace relvano;
using namespace relvano::testing;

namespace {

// Calls RegistrationHandler directly, without a radio, and checks the four things a registration
// can change: the result handed back, the store, the logs and the device views. A table of cases
// runs against both back-ends, with separate expectations where they differ; the tests after it
// cover effects peculiar to one back-end, file layouts, failures and the coordinator status panel.
// Results are 0 for accepted, 1 for a number that is taken or a value out of range, and 2 for an
// address held by another device. This constant is none of these, so a result the handler never
// wrote can be told apart.
constexpr qint32 ResultPassedIn = -7; // shows whether the handler left the result alone

// Builds the whole expected log line; the time is the fixed one of the fixture's clock.
QString eventLine(const QString& description) {
    return u"[09:05:07]: Event Module:frmMain.Mestrel1_COMMDATAREGEVENT      Event Description:" + description;
}

struct Registration {
    int type;
    int number;
    int address;
};

// The state of the store before the registration. NoTextTable leaves out the seeding, which for
// the database amounts to an empty table. ClosedDatabase seeds first and closes the store
// afterwards.
enum class Setup { EmptyTable, NoTextTable, ClosedDatabase };

// What one back-end should do with a case. With failure set, the result must be ResultPassedIn and
// the check of the stored records is skipped.
struct Expect {
    qint32 result;
    const char* event; // the event line's description, or nullptr for none
    bool failure;      // an error-log report, result left as it was
};

// One row of the table: a starting store, one registration, and the outcome for each back-end.
struct Case {
    const char* name;
    Setup setup;
    QList<SeedRecord> seed;
    Registration registration;
    Expect text;
    Expect database;
    QList<SeedRecord> after; // the store's records afterwards (type, number, address), unless it failed
    // Needed because the text table limits its values and the database does not: number 1000 is
    // refused with 1 by the text table, which stays empty, but is stored by the database.
    std::optional<QList<SeedRecord>> afterInDatabase = std::nullopt; // where the database holds more
};

// The rows pin down the rules of the lookup. A number is taken only within its type, so RD 12 does
// not block PDA 12, whereas an address is taken across all types. With two records for PDA 7, at
// 10 and 20, the first one decides: registering at 10 is accepted, at 20 it is refused with 1
// although a record with that address exists. Accepting a known device adds no second record.
const QList<Case>& cases() {
    static const QList<Case> table = {
        {"empty store", Setup::EmptyTable, {}, {3, 12, 300}, {0, nullptr, false}, {0, nullptr, false}, {{3, 12, 300}}},
        {"same again",
         Setup::EmptyTable,
         {{3, 12, 300}},
         {3, 12, 300},
         {0, nullptr, false},
         {0, nullptr, false},
         {{3, 12, 300}}},
        {"same number at another address",
         Setup::EmptyTable,
         {{3, 12, 300}},
         {3, 12, 301},
         {1, "ID已用！  设备类型:3  设备编号:12  网络地址:301", false},
         {1, "ID已用！  设备类型:3  设备编号:12  网络地址:301", false},
         {{3, 12, 300}}},
        {"another PDA at the same address",
         Setup::EmptyTable,
         {{3, 12, 300}},
         {3, 13, 300},
         {2, "网络地址冲突！  设备类型:3  设备编号:13  网络地址:300", false},
         {2, "网络地址冲突！  设备类型:3  设备编号:13  网络地址:300", false},
         {{3, 12, 300}}},
        {"an RD at a PDA's address",
         Setup::EmptyTable,
         {{3, 12, 300}},
         {1, 5, 300},
         {2, "网络地址冲突！  设备类型:1  设备编号:5  网络地址:300", false},
         {2, "网络地址冲突！  设备类型:1  设备编号:5  网络地址:300", false},
         {{3, 12, 300}}},
        {"the same number as an RD",
         Setup::EmptyTable,
         {{1, 12, 300}},
         {3, 12, 301},
         {0, nullptr, false},
         {0, nullptr, false},
         {{1, 12, 300}, {3, 12, 301}}},
        {"type 255", Setup::EmptyTable, {}, {255, 4, 500}, {0, nullptr, false}, {0, nullptr, false}, {{255, 4, 500}}},
        {"the largest address",
         Setup::EmptyTable,
         {{3, 1, 1}},
         {3, 2, 65535},
         {0, nullptr, false},
         {0, nullptr, false},
         {{3, 1, 1}, {3, 2, 65535}}},
        {"two lines for one PDA, the first's address",
         Setup::EmptyTable,
         {{3, 7, 10}, {3, 7, 20}},
         {3, 7, 10},
         {0, nullptr, false},
         {0, nullptr, false},
         {{3, 7, 10}, {3, 7, 20}}},
        {"two lines for one PDA, the second's address",
         Setup::EmptyTable,
         {{3, 7, 10}, {3, 7, 20}},
         {3, 7, 20},
         {1, "ID已用！  设备类型:3  设备编号:7  网络地址:20", false},
         {1, "ID已用！  设备类型:3  设备编号:7  网络地址:20", false},
         {{3, 7, 10}, {3, 7, 20}}},
        {"a number the text table cannot hold",
         Setup::EmptyTable,
         {},
         {3, 1000, 300},
         {1, "设备编号超出范围(0-999)！  设备类型:3  设备编号:1000  网络地址:300", false},
         {0, nullptr, false},
         {},
         QList<SeedRecord>{{3, 1000, 300}}},
        {"a negative number",
         Setup::EmptyTable,
         {},
         {3, -1, 300},
         {1, "设备编号超出范围(0-999)！  设备类型:3  设备编号:-1  网络地址:300", false},
         {0, nullptr, false},
         {},
         QList<SeedRecord>{{3, -1, 300}}},
        {"an address above 65535",
         Setup::EmptyTable,
         {},
         {3, 5, 65536},
         {1, "网络地址超出范围(0-65535)！  设备类型:3  设备编号:5  网络地址:65536", false},
         {0, nullptr, false},
         {},
         QList<SeedRecord>{{3, 5, 65536}}},
        {"a missing text table",
         Setup::NoTextTable,
         {},
         {3, 12, 300},
         {0, nullptr, false},
         {0, nullptr, false},
         {{3, 12, 300}}},
        {"a closed database",
         Setup::ClosedDatabase,
         {{3, 12, 300}},
         {3, 13, 301},
         {0, nullptr, false},
         {ResultPassedIn, nullptr, true},
         {{3, 12, 300}, {3, 13, 301}}},
    };
    return table;
}

class RegistrationTest : public ::testing::TestWithParam<QString> {};

// Runs one registration through a handler of its own, so nothing but the fixture's store and views
// carries over between calls. It returns ResultPassedIn if the handler left the result alone.
qint32 registerNode(DeviceFixture& fixture, const Registration& node) {
    radio::RegistrationHandler handler(*fixture.app.foundation, fixture.modes, *fixture.store, *fixture.views);
    qint32 result = ResultPassedIn;
    handler.Mestrel1_COMMDATAREGEVENT(quint8(node.type), node.number, node.address, result);
    return result;
}

} // namespace

TEST_P(RegistrationTest, TableOfCases) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        DeviceFixture fixture(GetParam());
        // Without seeding there is no text file at all, and the registration itself has to create
        // the table.
        if (c.setup != Setup::NoTextTable)
            fixture.seed(c.seed);
        if (c.setup == Setup::ClosedDatabase)
            fixture.store->Close_Access_DB();
        const Expect& expect = fixture.isText() ? c.text : c.database;
        // Taken before the registration, to be compared at the end of the loop when the text table
        // refused.
        const int unchangedLength = int(fixture.app.readFile(QStringLiteral("TXT/设备表.TXT")).size());

        // Runs the handler; every check below looks at what this call left behind.
        EXPECT_EQ(registerNode(fixture, c.registration), expect.result);

        const QStringList events = fixture.app.eventLog();
        if (expect.event) {
            // Fatal, because the next line reads the second entry. It ends the whole test, so the
            // cases after a failing one do not run.
            ASSERT_EQ(events.size(), 2);
            // Decoded as UTF-8 because the descriptions hold Chinese text, which Latin-1 decoding
            // would garble.
            EXPECT_EQ(events[1], eventLine(QString::fromUtf8(expect.event)));
        } else {
            EXPECT_TRUE(events.isEmpty()) << events.join(u'\n').toStdString();
        }
        const QStringList errors = fixture.app.errorLog();
        if (expect.failure) {
            ASSERT_EQ(errors.size(), 2);
            EXPECT_TRUE(errors[1].contains(QStringLiteral("Error Module:frmMain.Mestrel1_COMMDATAREGEVENT")));
            EXPECT_TRUE(fixture.app.console.messages.isEmpty()); // error log only
            // A failure ends the handler's work before the views are rebuilt.
            EXPECT_EQ(fixture.app.console.deviceViewUpdates, 0);
            continue;
        }
        // (Two records for one PDA make the views report their duplicate key: that is the views' affair.)
        EXPECT_FALSE(errors.join(u'\n').contains(QStringLiteral("Mestrel1_COMMDATAREGEVENT")));

        // Accepted: the views are rebuilt. Refused: only the database back-end rebuilds them.
        const bool refreshed = expect.result == 0 || fixture.isDatabase();
        // For instance, PDA 12 at 301 while it is stored at 300 is refused by both: the text
        // back-end leaves the views alone, the database back-end rebuilds them once.
        EXPECT_EQ(fixture.app.console.deviceViewUpdates, refreshed ? 1 : 0);

        if (c.setup == Setup::ClosedDatabase)
            continue; // a closed text "database" is no case of its own
        const QList<devices::DeviceRecord> records = fixture.records();
        // The database list is used only where a case gives one; otherwise both back-ends must end
        // up with the same records.
        const QList<SeedRecord>& after = fixture.isDatabase() && c.afterInDatabase ? *c.afterInDatabase : c.after;
        ASSERT_EQ(records.size(), after.size());
        // Compared by position, so the order is checked too: a new record goes behind the existing
        // ones.
        for (int i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].deviceType, after[i].deviceType);
            EXPECT_EQ(records[i].deviceNumber, after[i].deviceNumber);
            EXPECT_EQ(records[i].networkAddress, after[i].networkAddress);
            EXPECT_EQ(records[i].state, 1);
            EXPECT_TRUE(records[i].loginUser.isEmpty());
        }
        // The records alone would not show stray bytes, so the file length must also be the same
        // after a refusal.
        if (fixture.isText() && expect.result != 0) {
            EXPECT_EQ(fixture.app.readFile(QStringLiteral("TXT/设备表.TXT")).size(), unchangedLength);
        }
    }
}

TEST_P(RegistrationTest, NewPdaIsStoredAndShown) {
    DeviceFixture fixture(GetParam());
    fixture.seed({});
    EXPECT_EQ(registerNode(fixture, {3, 12, 300}), 0);
    if (fixture.isText()) {
        // The columns have fixed places: number at 0, type at 4, name at 8, address at 14 and
        // state at 20. The address is decimal here, 300, while the list shows it in hex as 012C.
        // Blanks fill the line up to its CR LF.
        EXPECT_EQ(fixture.app.readFile(QStringLiteral("TXT/设备表.TXT")),
                  QByteArray("12  3   PDA   300   1                     \r\n"));
    }
    EXPECT_EQ(fixture.store->get_NWKADD_from_PDAID(3, 12), 300);
    const devices::DeviceViewModel& views = fixture.app.console.deviceViews;
    ASSERT_EQ(views.tree.size(), 5);
    EXPECT_EQ(views.tree[4].key, QStringLiteral("3_12"));
    EXPECT_EQ(views.tree[4].parentKey, QStringLiteral("03_PDA"));
    ASSERT_EQ(views.rows.size(), 1);
    EXPECT_EQ(views.rows[0].address, QStringLiteral("012C"));
}

// Follows the health record from the handler to the list: an accepted registration marks the
// device as heard, a refused one must not create a record at all, even if the number is a known
// one.
TEST_P(RegistrationTest, OnlyAnAcceptedRegistrationCountsAsHeard) {
    struct Case {
        const char* name;
        Registration node;
        bool heard;
    } cases[] = {
        {"new PDA", {3, 12, 300}, true},
        {"known PDA again", {3, 7, 10}, true},
        {"number held at another address", {3, 7, 11}, false},
        {"address held by another device", {3, 13, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceFixture fixture(GetParam());
        fixture.seed({{3, 7, 10}});
        devices::DeviceHealth health;
        // Views and handler must be given the same object: the handler writes the time of contact
        // into it and the views read it for the list.
        fixture.views->setHealth(&health, 30);
        radio::RegistrationHandler handler(*fixture.app.foundation, fixture.modes, *fixture.store, *fixture.views);
        handler.setDeviceHealth(&health);
        qint32 result = ResultPassedIn;
        handler.Mestrel1_COMMDATAREGEVENT(quint8(c.node.type), c.node.number, c.node.address, result);
        const devices::DeviceKey device{quint8(c.node.type), c.node.number};
        EXPECT_EQ(health.recordOf(device).lastHeard.isValid(), c.heard);
        // At most one record, so the seeded PDA 7 gets none when another device registers.
        EXPECT_EQ(health.records().size(), c.heard ? 1 : 0);
        if (c.heard) {
            // The list the registration rebuilt already shows the device as heard.
            const QString key = QString::number(c.node.type) + u'_' + QString::number(c.node.number);
            bool shown = false;
            // The row is looked up by its type_number key, because a new PDA comes after the
            // seeded one in the list. It counts as shown only if its last-heard column is filled,
            // which means the device was marked before the views were rebuilt.
            for (const devices::DeviceRow& row : fixture.app.console.deviceViews.rows)
                shown = shown || (row.key == key && !row.lastHeard.isEmpty());
            EXPECT_TRUE(shown);
        }
    }
}

// Types 2 and 255 are stored with an empty name, so their nodes show the bare number and hang
// under FF_Other. The second node is at index 5, after four groups and the type 2 device.
TEST_P(RegistrationTest, OtherTypesHaveNoNameAndGoUnderOthers) {
    DeviceFixture fixture(GetParam());
    fixture.seed({});
    EXPECT_EQ(registerNode(fixture, {2, 5, 77}), 0);
    EXPECT_EQ(registerNode(fixture, {255, 4, 78}), 0);
    const QList<devices::DeviceRecord> records = fixture.records();
    ASSERT_EQ(records.size(), 2);
    EXPECT_TRUE(records[0].deviceName.isEmpty());
    EXPECT_TRUE(records[1].deviceName.isEmpty());
    const devices::DeviceViewModel& views = fixture.app.console.deviceViews;
    ASSERT_EQ(views.tree.size(), 6);
    EXPECT_EQ(views.tree[5].key, QStringLiteral("255_4"));
    EXPECT_EQ(views.tree[5].text, QStringLiteral("4"));
    EXPECT_EQ(views.tree[5].parentKey, QStringLiteral("FF_Other"));
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, RegistrationTest, ::testing::Values(TextBackEnd, DatabaseBackEnd),
                         [](const auto& info) { return info.param.toStdString(); });

// With a mode that names neither back-end nothing is stored, logged or answered, yet the views are
// still rebuilt once and show just the four groups.
TEST(Registration, NoBackEndLeavesTheResultAndRefreshesTheViews) {
    DeviceFixture fixture(QStringLiteral("txt"));
    EXPECT_EQ(registerNode(fixture, {3, 12, 300}), ResultPassedIn);
    EXPECT_EQ(fixture.app.console.deviceViewUpdates, 1);
    EXPECT_EQ(fixture.app.console.deviceViews.tree.size(), 4);
    EXPECT_FALSE(fixture.app.exists(QStringLiteral("TXT/设备表.TXT")));
    EXPECT_TRUE(fixture.app.eventLog().isEmpty());
}

// Accepting a known device again is not a plain no-op in the database: it clears the login user
// and sets the state back to 1.
TEST(Registration, DatabaseReRegistrationLogsTheUserOut) {
    DeviceFixture fixture(DatabaseBackEnd);
    fixture.seed({{3, 12, 300, QStringLiteral("u01")}});
    // Forces the state to 0 first, so that the 1 found afterwards can only come from the
    // registration.
    fixture.queryDatabase(QStringLiteral("UPDATE I_iDevice SET iDevState = 0"));
    EXPECT_EQ(registerNode(fixture, {3, 12, 300}), 0);
    const QList<devices::DeviceRecord> records = fixture.records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].loginUser.isEmpty());
    EXPECT_EQ(records[0].state, 1);
    // The list must show the cleared user, so the rebuild has to come after the store update.
    EXPECT_EQ(fixture.app.console.deviceViews.rows[0].loginUser, QString());
}

// A refusal also touches the database: asking for number 12 at 301 sets the state of the record at
// 300 to 1, but its address and its login user stay as they were.
TEST(Registration, DatabaseRefusedNumberMarksTheRegisteredDevice) {
    DeviceFixture fixture(DatabaseBackEnd);
    fixture.seed({{3, 12, 300, QStringLiteral("u01")}});
    fixture.queryDatabase(QStringLiteral("UPDATE I_iDevice SET iDevState = 0"));
    EXPECT_EQ(registerNode(fixture, {3, 12, 301}), 1);
    const QList<devices::DeviceRecord> records = fixture.records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].state, 1);
    EXPECT_EQ(records[0].networkAddress, 300);
    EXPECT_EQ(records[0].loginUser, QStringLiteral("u01")); // a refusal logs nobody out
    EXPECT_EQ(fixture.app.console.deviceViewUpdates, 1);
    // The rebuilt list already shows the new state, so the record is marked before the views are
    // refreshed.
    EXPECT_EQ(fixture.app.console.deviceViews.rows[0].state, QStringLiteral("1"));
}

TEST(Registration, TextTableWithoutLastLineEndGetsTheNewRecordOnItsOwnLine) {
    DeviceFixture fixture(TextBackEnd);
    // The line stops right after the state, with neither padding nor line end. Appending straight
    // to it would run the two records together.
    fixture.app.writeFile(QStringLiteral("TXT/设备表.TXT"), QByteArray("7   3   PDA   10    1"));
    EXPECT_EQ(registerNode(fixture, {3, 8, 11}), 0);
    // The missing CR LF is added first and the old line is otherwise left as it was, not padded to
    // full length. The new record is written at full length with its own line end.
    EXPECT_EQ(fixture.app.readFile(QStringLiteral("TXT/设备表.TXT")),
              QByteArray("7   3   PDA   10    1\r\n8   3   PDA   11    1                     \r\n"));
    EXPECT_EQ(fixture.store->get_NWKADD_from_PDAID(3, 8), 11);
}

// A line that cannot be read stops the registration before anything is written, even though the
// line before it is valid and the new device clashes with neither.
TEST(Registration, TextTableWithABadLineIsReportedAndNothingIsWritten) {
    DeviceFixture fixture(TextBackEnd);
    // The number column holds 7x, which is not a number, and this is reported as error 13.
    const QByteArray content = textLine(5, 3, QStringLiteral("PDA"), 50) + "7x  3   PDA   10    1 \r\n";
    fixture.app.writeFile(QStringLiteral("TXT/设备表.TXT"), content);
    EXPECT_EQ(registerNode(fixture, {3, 8, 11}), ResultPassedIn);
    // The file must be the same byte for byte, not merely hold the same records.
    EXPECT_EQ(fixture.app.readFile(QStringLiteral("TXT/设备表.TXT")), content);
    const QStringList errors = fixture.app.errorLog();
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(
        errors[1].contains(QStringLiteral("Error Module:frmMain.Mestrel1_COMMDATAREGEVENT      Error Number: 13")));
    EXPECT_TRUE(fixture.app.console.messages.isEmpty());
    EXPECT_EQ(fixture.app.console.deviceViewUpdates, 0);
}

TEST(Registration, TextTableThatCannotBeCreatedIsReported) {
    DeviceFixture fixture(TextBackEnd);
    // A missing table is normally created on the first registration, but with its folder gone that
    // fails too, and error 75 is reported. The result stays as passed in.
    QDir(fixture.app.path(QStringLiteral("TXT"))).removeRecursively();
    EXPECT_EQ(registerNode(fixture, {3, 8, 11}), ResultPassedIn);
    const QStringList errors = fixture.app.errorLog();
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(
        errors[1].contains(QStringLiteral("Error Module:frmMain.Mestrel1_COMMDATAREGEVENT      Error Number: 75")));
}

// Each event replaces the text in panel 1 rather than adding to it, and neither log gets an entry.
TEST(CoordinatorOnline, StatusPanelShowsTimeChannelAndPan) {
    DeviceFixture fixture(TextBackEnd);
    radio::RegistrationHandler handler(*fixture.app.foundation, fixture.modes, *fixture.store, *fixture.views);
    handler.Mestrel1_COMMDATACDONLINE(15, 300);
    EXPECT_EQ(fixture.app.console.status[1], QStringLiteral("09:05:07    CD在线!CHANNEL:15 ,PANID:300"));
    // Moving the clock shows that the time is read anew for each event; the 9 seconds check the
    // padding to two digits.
    fixture.app.clock.moment = QDateTime(QDate(2024, 3, 15), QTime(23, 0, 9));
    // Channel and PAN are shown as plain signed decimals without a range check, so -1 appears as
    // -1.
    handler.Mestrel1_COMMDATACDONLINE(255, -1);
    EXPECT_EQ(fixture.app.console.status[1], QStringLiteral("23:00:09    CD在线!CHANNEL:255 ,PANID:-1"));
    EXPECT_TRUE(fixture.app.eventLog().isEmpty());
    EXPECT_TRUE(fixture.app.errorLog().isEmpty());
}
