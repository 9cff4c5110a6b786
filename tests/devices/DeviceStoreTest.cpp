// The device store over both back-ends: lookups, the address test, field updates, reading all
// records, and the failure reports with their module names; then what only one back-end has.
#include "DeviceFixture.h"
#include "devices/DeviceDatabase.h"
#include "devices/DeviceErrors.h"
#include "devices/SqliteDeviceStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace relvano;
using namespace relvano::testing;
using devices::DeviceTypePDA;

namespace {

// Rebuilds the part of a log line from module to number, six blanks included, so one match proves
// that both stand in the same line. A change to the log's format has to be made here too.
bool errorLogHas(const TempAppFolder& app, const QString& module, qint32 number) {
    const QString needle = u"Error Module:" + module + u"      Error Number: " + QString::number(number);
    for (const QString& line : app.errorLog())
        if (line.contains(needle))
            return true;
    return false;
}

// Makes the store unreadable: no text table, or a closed database.
void breakStore(DeviceFixture& fixture) {
    // Deleting the file is enough for the text table, even with the store already in use. For the
    // database the connection is closed and the file stays.
    if (fixture.isText())
        QFile::remove(fixture.tablePath());
    else
        fixture.store->Close_Access_DB();
}

// Goes with breakStore: each back-end reports its own kind of damage, file not found for the text
// table and a closed object for the database. Change the two functions together.
qint32 brokenStoreError(const DeviceFixture& fixture) {
    return fixture.isText() ? devices::ErrorFileNotFound : devices::ErrorObjectClosed;
}

// Runs each TEST_P below on both back-ends, with the back-end's name as the parameter.
class DeviceStoreTest : public ::testing::TestWithParam<QString> {};

} // namespace

// Number 12 exists as type 3 and as type 1, so a lookup by number alone would return the wrong
// address for one of them.
TEST_P(DeviceStoreTest, LookupFindsTheAddressOfTheTypeAndNumber) {
    DeviceFixture fixture(GetParam());
    fixture.seed({{3, 12, 300}, {1, 12, 400}, {3, 7, 10}, {3, 9, 65535}});
    EXPECT_EQ(fixture.store->get_NWKADD_from_PDAID(DeviceTypePDA, 12), 300);
    EXPECT_EQ(fixture.store->get_NWKADD_from_PDAID(1, 12), 400);
    EXPECT_EQ(fixture.store->get_NWKADD_from_PDAID(DeviceTypePDA, 7), 10);
    // 65535 is the largest address of 16 bits; held in a signed 16-bit value it would come back as
    // -1.
    EXPECT_EQ(fixture.store->get_NWKADD_from_PDAID(DeviceTypePDA, 9), 65535);
    // Not held: 0, the coordinator's own address; no report.
    EXPECT_EQ(fixture.store->get_NWKADD_from_PDAID(DeviceTypePDA, 13), 0);
    // Number 7 exists only as type 3, so asking for type 0 finds nothing.
    EXPECT_EQ(fixture.store->get_NWKADD_from_PDAID(0, 7), 0);
    EXPECT_TRUE(fixture.app.console.messages.isEmpty());
}

// Duplicates are no error. Both back-ends must settle them alike, by the order in which the
// records were stored.
TEST_P(DeviceStoreTest, TwoRecordsForOnePdaTheFirstWins) {
    DeviceFixture fixture(GetParam());
    fixture.seed({{3, 7, 10}, {3, 7, 20}});
    EXPECT_EQ(fixture.store->get_NWKADD_from_PDAID(DeviceTypePDA, 7), 10);
}

// The seed is in no sorted order, so a store that sorts by type, number or address fails here.
TEST_P(DeviceStoreTest, ReadsAllRecordsInStoreOrder) {
    DeviceFixture fixture(GetParam());
    fixture.seed({{3, 12, 300}, {0, 0, 0}, {255, 4, 500}, {1, 2, 65535}});
    const QList<devices::DeviceRecord> records = fixture.records();
    ASSERT_EQ(records.size(), 4);
    const int types[] = {3, 0, 255, 1};
    const int numbers[] = {12, 0, 4, 2};
    const int addresses[] = {300, 0, 500, 65535};
    // The seed gives no names; they follow from the types, and 255 has none.
    const char* names[] = {"PDA", "CD", "", "RD"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].deviceType, types[i]);
        EXPECT_EQ(records[i].deviceNumber, numbers[i]);
        EXPECT_EQ(records[i].networkAddress, addresses[i]);
        EXPECT_EQ(records[i].deviceName, QString::fromLatin1(names[i]));
        EXPECT_EQ(records[i].state, 1);
        EXPECT_TRUE(records[i].loginUser.isEmpty());
    }
}

// The test is for any holder of the address: 400 belongs to a device of type 1, not to a PDA.
TEST_P(DeviceStoreTest, IsExistLooksAtEveryType) {
    DeviceFixture fixture(GetParam());
    fixture.seed({{3, 12, 300}, {1, 5, 400}});
    EXPECT_TRUE(fixture.store->IsExist(300));
    EXPECT_TRUE(fixture.store->IsExist(400));
    EXPECT_FALSE(fixture.store->IsExist(301));
}

TEST_P(DeviceStoreTest, UnreadableStoreIsReportedWithTheOperationsModuleName) {
    DeviceFixture fixture(GetParam());
    // The records are seeded before the break, so 300 was there to be found and the 0 below comes
    // from the failure alone.
    fixture.seed({{3, 12, 300}});
    breakStore(fixture);
    const qint32 error = brokenStoreError(fixture);

    // The caller gets the same 0 as for a device that is not held; only the report tells the two
    // apart.
    EXPECT_EQ(fixture.store->get_NWKADD_from_PDAID(DeviceTypePDA, 12), 0);
    EXPECT_TRUE(errorLogHas(fixture.app, QStringLiteral("mdl_Function.get_NWKADD_from_PDAID"), error));
    // An address that cannot be checked counts as taken.
    EXPECT_TRUE(fixture.store->IsExist(999));
    EXPECT_TRUE(errorLogHas(fixture.app, QStringLiteral("frmMain.IsExist"), error));
    // Both with a message box.
    ASSERT_EQ(fixture.app.console.messages.size(), 2);
    // The trailing blank belongs to the title, and the line break in the text below is \n\r in
    // that order. Both are compared exactly.
    EXPECT_EQ(fixture.app.console.messages[0].title, QStringLiteral("Prompt "));
    EXPECT_TRUE(fixture.app.console.messages[0].text.startsWith(
        QStringLiteral("Error Module:mdl_Function.get_NWKADD_from_PDAID\n\rError Number:")));

    // readAll hands its failure to the caller in the result, with the same error number as the
    // reports above.
    const devices::DeviceReadResult read = fixture.store->readAll();
    ASSERT_TRUE(read.failure.has_value());
    EXPECT_EQ(read.failure->first, error);
    EXPECT_TRUE(read.records.isEmpty());
}

// The suffixes TXT and MDB make a failing back-end visible in the test's name.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, DeviceStoreTest, ::testing::Values(TextBackEnd, DatabaseBackEnd),
                         [](const auto& info) { return info.param.toStdString(); });

// --- No back-end ---

TEST(EmptyDeviceStore, AnyOtherSettingHoldsNothingAndTouchesNoFile) {
    // The setting is compared exactly. Lower case and a trailing blank already miss both names,
    // and the store then acts as if it were empty.
    for (const char* setting : {"mdb", "txt", "", "TXT "}) {
        SCOPED_TRACE(setting);
        DeviceFixture fixture(QString::fromLatin1(setting));
        // A readable table with the wanted PDA is laid out first, so finding nothing shows that
        // the file was not consulted and not merely that it was missing.
        fixture.app.writeFile(QStringLiteral("TXT/设备表.TXT"), textLine(7, 3, QStringLiteral("PDA"), 10));
        EXPECT_EQ(fixture.store->get_NWKADD_from_PDAID(DeviceTypePDA, 7), 0);
        EXPECT_FALSE(fixture.store->IsExist(10));
        EXPECT_TRUE(fixture.store->readAll().records.isEmpty());
        EXPECT_FALSE(fixture.store->readAll().failure.has_value());
        // Registering gives no answer at all, and the unchanged table below shows that no line was
        // added for 3/8.
        EXPECT_FALSE(fixture.store->registerDevice(3, 8, 11).answer.has_value());
        EXPECT_EQ(fixture.app.readFile(QStringLiteral("TXT/设备表.TXT")), textLine(7, 3, QStringLiteral("PDA"), 10));
        EXPECT_FALSE(fixture.app.exists(QStringLiteral("PDA.db")));
        EXPECT_TRUE(fixture.app.errorLog().isEmpty());
    }
}

// --- Text back-end ---

TEST(TextDeviceStore, MissingTableIsFileNotFound) {
    // For TXT the fixture does not create the table, so nothing needs to be removed here.
    DeviceFixture fixture(TextBackEnd);
    const devices::DeviceReadResult read = fixture.store->readAll();
    ASSERT_TRUE(read.failure.has_value());
    EXPECT_EQ(read.failure->first, devices::ErrorFileNotFound);
    // Reading must not leave an empty table behind, or the next reading would find no devices
    // instead of reporting the missing file.
    EXPECT_FALSE(fixture.app.exists(QStringLiteral("TXT/设备表.TXT")));
}

TEST(TextDeviceStore, ABadLineEndsTheScanThere) {
    DeviceFixture fixture(TextBackEnd);
    // The middle line has xx where the number belongs. The good line for PDA 7 after it shows
    // whether the scan goes on.
    fixture.app.writeFile(QStringLiteral("TXT/设备表.TXT"), textLine(5, 3, QStringLiteral("PDA"), 50) +
                                                                "xx  3   PDA   60    1 \r\n" +
                                                                textLine(7, 3, QStringLiteral("PDA"), 10));
    // Before the bad line: found, nothing reported.
    EXPECT_EQ(fixture.store->get_NWKADD_from_PDAID(DeviceTypePDA, 5), 50);
    EXPECT_TRUE(fixture.app.errorLog().isEmpty());
    // Behind it: 0 and a type mismatch.
    EXPECT_EQ(fixture.store->get_NWKADD_from_PDAID(DeviceTypePDA, 7), 0);
    EXPECT_TRUE(
        errorLogHas(fixture.app, QStringLiteral("mdl_Function.get_NWKADD_from_PDAID"), devices::ErrorTypeMismatch));
    const devices::DeviceReadResult read = fixture.store->readAll();
    // The result carries both: the record of PDA 5 read before the bad line, and the failure.
    // Records in the result therefore do not mean that the reading was complete.
    ASSERT_EQ(read.records.size(), 1);
    ASSERT_TRUE(read.failure.has_value());
    EXPECT_EQ(read.failure->first, devices::ErrorTypeMismatch);
}

TEST(TextDeviceStore, AcceptsLinesEndedByLfAndALastLineWithoutLineEnd) {
    DeviceFixture fixture(TextBackEnd);
    QByteArray first = textLine(5, 3, QStringLiteral("PDA"), 50);
    // textLine ends its lines with CR and LF; this leaves the LF alone.
    first.replace("\r\n", "\n");
    // trimmed takes off more than the line end: the blank login user and the state's second column
    // go too, so the line stops right after the state. It must still count as a whole record.
    fixture.app.writeFile(QStringLiteral("TXT/设备表.TXT"),
                          first + textLine(7, 3, QStringLiteral("PDA"), 10).trimmed());
    EXPECT_EQ(fixture.store->get_NWKADD_from_PDAID(DeviceTypePDA, 7), 10);
    EXPECT_EQ(fixture.records().size(), 2);
}

// The text back-end takes the three updates silently: the table stays the same byte for byte and
// no error is logged. Callers cannot tell from the log that nothing was stored.
TEST(TextDeviceStore, UpdatesChangeNothing) {
    DeviceFixture fixture(TextBackEnd);
    fixture.seed({{3, 7, 10}});
    const QByteArray before = fixture.app.readFile(QStringLiteral("TXT/设备表.TXT"));
    fixture.store->UpdateDeviceState(DeviceTypePDA, 7, QStringLiteral("0"));
    fixture.store->UpdateDeviceLoginUser(DeviceTypePDA, 7, QStringLiteral("u1"));
    fixture.store->UpdateDeviceVolt(DeviceTypePDA, 7, 3);
    EXPECT_EQ(fixture.app.readFile(QStringLiteral("TXT/设备表.TXT")), before);
    EXPECT_TRUE(fixture.app.errorLog().isEmpty());
}

// --- Database back-end ---

TEST(SqliteDeviceStore, UpdatesSetOneColumnOfTheFirstRow) {
    DeviceFixture fixture(DatabaseBackEnd);
    // Two rows share type 3 and number 7, and a third has the same number under type 1. Only the
    // first row may change.
    fixture.seed({{3, 7, 10}, {3, 7, 20}, {1, 7, 30}});
    // The quote and the semicolon must arrive as plain text. Pasted into the statement, the quote
    // would end the string early; the value has to be passed apart from the SQL.
    fixture.store->UpdateDeviceLoginUser(DeviceTypePDA, 7, QStringLiteral("O'Brien; DROP TABLE I_iDevice"));
    fixture.store->UpdateDeviceState(DeviceTypePDA, 7, QStringLiteral("0"));
    fixture.store->UpdateDeviceVolt(DeviceTypePDA, 7, 42);
    const QList<devices::DeviceRecord> records = fixture.records();
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].loginUser, QStringLiteral("O'Brien; DROP TABLE I_iDevice"));
    EXPECT_EQ(records[0].state, 0);
    EXPECT_EQ(records[0].voltState, 42);
    // The second row has the same key as the first and must be untouched, so an update that goes
    // by type and number alone would fail here.
    EXPECT_TRUE(records[1].loginUser.isEmpty());
    EXPECT_EQ(records[1].state, 1);
    EXPECT_TRUE(records[2].loginUser.isEmpty());
    EXPECT_EQ(records[2].state, 1);
    EXPECT_TRUE(fixture.app.errorLog().isEmpty());
}

// One update misses by number (3/8) and one by type (1/7). Neither may fall back on the stored
// 3/7, and neither counts as a failure.
TEST(SqliteDeviceStore, UpdateOfADeviceNotStoredDoesNothingAndReportsNothing) {
    DeviceFixture fixture(DatabaseBackEnd);
    fixture.seed({{3, 7, 10}});
    fixture.store->UpdateDeviceLoginUser(DeviceTypePDA, 8, QStringLiteral("u1"));
    fixture.store->UpdateDeviceState(1, 7, QStringLiteral("0"));
    EXPECT_EQ(fixture.records()[0].state, 1);
    EXPECT_TRUE(fixture.records()[0].loginUser.isEmpty());
    EXPECT_TRUE(fixture.app.console.messages.isEmpty());
    EXPECT_TRUE(fixture.app.errorLog().isEmpty());
}

TEST(SqliteDeviceStore, UpdateFailuresAreReportedUnderTheirOwnNames) {
    DeviceFixture fixture(DatabaseBackEnd);
    fixture.seed({{3, 7, 10}});
    // The state comes in as text but is stored as a number, so x is refused and the row keeps its
    // 1.
    fixture.store->UpdateDeviceState(DeviceTypePDA, 7, QStringLiteral("x"));
    EXPECT_TRUE(errorLogHas(fixture.app, QStringLiteral("frmMain.UpdateDeviceState"), devices::ErrorTypeMismatch));
    EXPECT_EQ(fixture.records()[0].state, 1);
    // The records are read before this close; afterwards the remaining two updates fail for want
    // of a connection.
    fixture.store->Close_Access_DB();
    fixture.store->UpdateDeviceLoginUser(DeviceTypePDA, 7, QStringLiteral("u"));
    fixture.store->UpdateDeviceVolt(DeviceTypePDA, 7, 1);
    EXPECT_TRUE(errorLogHas(fixture.app, QStringLiteral("frmMain.UpdateDeviceLoginUser"), devices::ErrorObjectClosed));
    EXPECT_TRUE(errorLogHas(fixture.app, QStringLiteral("frmMain.UpdateDeviceVolt"), devices::ErrorObjectClosed));
    // One message box for each failed update: the state, the login user and the voltage.
    EXPECT_EQ(fixture.app.console.messages.size(), 3);
}

// SQLite by default creates a database file that does not exist when it is opened. The store must
// prevent that, or a wrong path would look like an empty database.
TEST(SqliteDeviceStore, MissingDatabaseFailsSilentlyAndIsNotCreated) {
    TempAppFolder app;
    devices::SqliteDeviceStore store(*app.foundation, app.path(QStringLiteral("PDA.db")));
    EXPECT_FALSE(store.Open_Access_DB());
    EXPECT_FALSE(app.exists(QStringLiteral("PDA.db")));
    EXPECT_TRUE(app.errorLog().isEmpty());
    EXPECT_TRUE(app.console.messages.isEmpty());
    // Using it afterwards: the closed-connection failure, and still no file.
    EXPECT_EQ(store.get_NWKADD_from_PDAID(DeviceTypePDA, 1), 0);
    EXPECT_FALSE(app.exists(QStringLiteral("PDA.db")));
}

// SQLite does not look at the file's contents until the first access, so a plain open would
// succeed on this text. Opening the store has to go far enough to meet the error.
TEST(SqliteDeviceStore, AFileThatIsNoDatabaseIsReported) {
    TempAppFolder app;
    app.writeFile(QStringLiteral("PDA.db"), QByteArray("this is not a database, just some text that is long enough"));
    devices::SqliteDeviceStore store(*app.foundation, app.path(QStringLiteral("PDA.db")));
    EXPECT_FALSE(store.Open_Access_DB());
    const QStringList errors = app.errorLog();
    ASSERT_EQ(errors.size(), 2); // banner and one line
    // 26 is SQLite's own code for a file that is not a database; it is passed on unchanged.
    EXPECT_TRUE(errors[1].contains(QStringLiteral("Error Module:mdl_DataBase.Open_Access_DB      Error Number: 26")));
    EXPECT_TRUE(app.console.messages.isEmpty()); // error log only
}

// In an SQLite URI the # and ? end the path and %20 stands for a blank. A path put into a URI
// without escaping would therefore lead to another file.
TEST(SqliteDeviceStore, PathWithBlanksAndUriCharactersOpens) {
    TempAppFolder app;
    const QString path = app.path(QStringLiteral("a b#c?d%20/PDA.db"));
    // SQLite creates files but no folders, so the folder has to exist before the database is made.
    QDir().mkpath(QFileInfo(path).path());
    QString error;
    ASSERT_TRUE(devices::createDeviceDatabase(path, error)) << error.toStdString();
    devices::SqliteDeviceStore store(*app.foundation, path);
    EXPECT_TRUE(store.Open_Access_DB());
    // False proves that the table was really queried, since IsExist returns true when it cannot
    // read the store.
    EXPECT_FALSE(store.IsExist(1));
    EXPECT_TRUE(store.Close_Access_DB());
}

// Closing a store that was not opened is allowed. False says that there was nothing to close, and
// no error is logged for it.
TEST(SqliteDeviceStore, CloseWithoutOpenIsFalseAndSilent) {
    TempAppFolder app;
    devices::SqliteDeviceStore store(*app.foundation, app.path(QStringLiteral("PDA.db")));
    EXPECT_FALSE(store.Close_Access_DB());
    EXPECT_TRUE(app.errorLog().isEmpty());
}

// Qt keeps its database connections in one list under their names. If two stores used the same
// name, the second would replace the first one's connection.
TEST(SqliteDeviceStore, TwoStoresKeepTheirOwnConnections) {
    DeviceFixture first(DatabaseBackEnd);
    DeviceFixture second(DatabaseBackEnd);
    first.seed({{3, 1, 100}});
    second.seed({{3, 1, 200}});
    EXPECT_TRUE(second.store->Close_Access_DB());
    // The second store is closed by now. The first must still answer, and with its own 100, not
    // the 200 of the other file.
    EXPECT_EQ(first.store->get_NWKADD_from_PDAID(DeviceTypePDA, 1), 100);
    EXPECT_TRUE(first.store->Close_Access_DB());
}

TEST(SqliteDeviceStore, NullColumnsFailTheReadingAtThatRow) {
    DeviceFixture fixture(DatabaseBackEnd);
    fixture.seed({{3, 1, 100}});
    // Written as SQL because seed cannot leave a column NULL; the last two columns of this row
    // are.
    fixture.queryDatabase(QStringLiteral("INSERT INTO I_iDevice VALUES (3, 2, 'PDA', 200, 1, NULL, NULL)"));
    // A good row behind the bad one. It must be missing from the result, which shows that the
    // reading stops at the NULL and does not skip it.
    fixture.seed({{3, 3, 300}});
    const devices::DeviceReadResult read = fixture.store->readAll();
    ASSERT_EQ(read.records.size(), 1);
    ASSERT_TRUE(read.failure.has_value());
    EXPECT_EQ(read.failure->first, devices::ErrorInvalidUseOfNull);
}

TEST(SqliteDeviceStore, MissingTableIsReportedWithSqlitesCode) {
    TempAppFolder app;
    {
        QString error;
        ASSERT_TRUE(devices::createDeviceDatabase(app.path(QStringLiteral("PDA.db")), error));
    }
    devices::SqliteDeviceStore store(*app.foundation, app.path(QStringLiteral("PDA.db")));
    // The store is opened while the table still exists, so the failure comes from the query and
    // not from the opening.
    ASSERT_TRUE(store.Open_Access_DB());
    // Drop the table through a connection of our own.
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dropper"));
        database.setDatabaseName(app.path(QStringLiteral("PDA.db")));
        ASSERT_TRUE(database.open());
        // The query object is a temporary and is gone at the end of this statement, before the
        // connection is closed.
        QSqlQuery(database).exec(QStringLiteral("DROP TABLE I_iDevice"));
        database.close();
    }
    // The database handle has to be out of scope here, hence the block above; Qt warns that a
    // connection is still in use when it is removed while a handle exists.
    QSqlDatabase::removeDatabase(QStringLiteral("dropper"));
    // A failed check counts as taken, so the answer is true although no row holds address 5.
    EXPECT_TRUE(store.IsExist(5));
    const QStringList errors = app.errorLog();
    ASSERT_EQ(errors.size(), 2);
    // 1 is SQLite's general error code, so the blank after it and the text checked next are needed
    // to pin down this failure.
    EXPECT_TRUE(errors[1].contains(QStringLiteral("Error Module:frmMain.IsExist      Error Number: 1 ")));
    EXPECT_TRUE(errors[1].contains(QStringLiteral("no such table")));
}
