// Creating the device database for --init-device-db.
#include "devices/DeviceDatabase.h"
#include "support/TempAppFolder.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace relvano;

namespace {

// The column names of I_iDevice in their order, or the rows' count, through a connection of our own.
QStringList columnsOf(const QString& path, int* rowCount = nullptr) {
    QStringList columns;
    {
        // The inner block makes the database and query objects end before removeDatabase, which Qt
        // requires to run with no handle on the connection left.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
        database.setDatabaseName(path);
        if (database.open()) {
            QSqlQuery query(database);
            if (query.exec(QStringLiteral("SELECT * FROM I_iDevice"))) {
                for (int i = 0; i < query.record().count(); ++i)
                    columns.append(query.record().fieldName(i));
                int rows = 0;
                while (query.next())
                    ++rows;
                // Written only after a successful query, so a caller's starting value survives a
                // failure and gives it away.
                if (rowCount)
                    *rowCount = rows;
            }
            query.finish();
            database.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
    return columns;
}

} // namespace

TEST(DeviceDatabase, CreatesTheTableWithItsSevenColumns) {
    relvano::testing::TempAppFolder app;
    QString error;
    ASSERT_TRUE(devices::createDeviceDatabase(app.path(QStringLiteral("PDA.db")), error)) << error.toStdString();
    // Starts at -1 so that the 0 expected below proves the table was really read.
    int rows = -1;
    EXPECT_EQ(columnsOf(app.path(QStringLiteral("PDA.db")), &rows),
              (QStringList{QStringLiteral("iDevType"), QStringLiteral("iDevCode"), QStringLiteral("sDevName"),
                           QStringLiteral("iDevNWKAddress"), QStringLiteral("iDevState"), QStringLiteral("sLoginUser"),
                           QStringLiteral("iVoltState")}));
    EXPECT_EQ(rows, 0);
}

// Creating over an existing database must succeed without touching it. The row inserted through a
// separate connection is the witness: a recreated table would count 0.
TEST(DeviceDatabase, LeavesAnExistingDatabaseAsItIs) {
    relvano::testing::TempAppFolder app;
    const QString path = app.path(QStringLiteral("PDA.db"));
    QString error;
    ASSERT_TRUE(devices::createDeviceDatabase(path, error));
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        database.setDatabaseName(path);
        ASSERT_TRUE(database.open());
        // Values follow the column order, type before number: type 3, number 7, address 10, state
        // 1. The result is not checked here; a failed insert shows in the row count.
        QSqlQuery(database).exec(QStringLiteral("INSERT INTO I_iDevice VALUES (3, 7, 'PDA', 10, 1, '', 0)"));
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    EXPECT_TRUE(devices::createDeviceDatabase(path, error));
    int rows = 0;
    columnsOf(path, &rows);
    EXPECT_EQ(rows, 1);
}

// Two failures: a parent folder that does not exist and must not be created, and a file of 100 x
// bytes that is no SQLite database and must stay as it is.
TEST(DeviceDatabase, FailsWithAReason) {
    relvano::testing::TempAppFolder app;
    QString error;
    EXPECT_FALSE(devices::createDeviceDatabase(app.path(QStringLiteral("missing/PDA.db")), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(app.exists(QStringLiteral("missing")));

    app.writeFile(QStringLiteral("PDA.db"), QByteArray(100, 'x'));
    // Emptied so that the first failure's text cannot satisfy the second check.
    error.clear();
    EXPECT_FALSE(devices::createDeviceDatabase(app.path(QStringLiteral("PDA.db")), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(app.readFile(QStringLiteral("PDA.db")), QByteArray(100, 'x'));
}
