/*
 * Builds a device store with its views on a temporary application folder, in text or database mode
 * depending on the deviceSave argument. Tests seed records behind the store's back, by appending
 * fixed-width lines to the table file or by inserting over a second SQLite connection, and then
 * read them through the store. The database has to be created before the store opens it.
 */
#include "DeviceFixture.h"

#include "devices/DeviceDatabase.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>

namespace relvano::testing {

// Fixed widths 4 + 4 + 6 + 6 + 2 + 20 = 42 characters, plus CR LF. Number 7, type 3, PDA, address
// 10 gives "7   3   PDA   10    " before the state. leftJustified pads but does not cut, so a
// longer value would shift the fields after it.
QByteArray textLine(int deviceNumber, int deviceType, const QString& name, int networkAddress, const QString& state,
                    const QString& loginUser) {
    const QString line = QString::number(deviceNumber).leftJustified(4) + QString::number(deviceType).leftJustified(4) +
                         name.leftJustified(6) + QString::number(networkAddress).leftJustified(6) +
                         state.leftJustified(2) + loginUser.leftJustified(20);
    return line.toLatin1() + "\r\n";
}

DeviceFixture::DeviceFixture(const QString& deviceSave)
    : m_connectionName(u"test-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    modes.g_DeviceSave = deviceSave;
    if (isDatabase()) {
        QString error;
        EXPECT_TRUE(devices::createDeviceDatabase(databasePath(), error)) << error.toStdString();
    }
    store = devices::makeDeviceStore(modes, *app.foundation);
    views = std::make_unique<devices::DeviceViews>(*app.foundation, *store, modes, app.console);
    if (isDatabase()) {
        EXPECT_TRUE(store->Open_Access_DB());
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        database.setDatabaseName(databasePath());
        EXPECT_TRUE(database.open());
    }
}

DeviceFixture::~DeviceFixture() {
    // The views were built on a reference to the store, so they go first.
    views.reset();
    store.reset();
    // Text mode adds no connection, hence the check. The handle returned by database() is a
    // temporary that ends with its statement, leaving none when the connection is removed.
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void DeviceFixture::seed(const QList<SeedRecord>& records) {
    if (isText()) {
        QFile file(tablePath());
        // Append lets several seed calls add up. The file closes when it leaves scope, so the
        // lines are on disk before the store reads them.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        for (const SeedRecord& record : records)
            file.write(textLine(record.deviceNumber, record.deviceType,
                                devices::deviceTypeName(quint8(record.deviceType)), record.networkAddress,
                                QStringLiteral("1"), record.loginUser));
        return;
    }
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    for (const SeedRecord& record : records) {
        ASSERT_TRUE(query.prepare(QStringLiteral("INSERT INTO I_iDevice VALUES (?, ?, ?, ?, 1, ?, 0)")));
        // Bound by position: here the type comes before the number, the reverse of the text line.
        query.addBindValue(record.deviceType);
        query.addBindValue(record.deviceNumber);
        query.addBindValue(devices::deviceTypeName(quint8(record.deviceType)));
        query.addBindValue(record.networkAddress);
        // A null QString would be bound as SQL NULL, so it is swapped for a non-null one.
        query.addBindValue(record.loginUser.isNull() ? QStringLiteral("") : record.loginUser);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }
}

// Gives the first column of the first row, or an invalid QVariant when there is no row.
QVariant DeviceFixture::queryDatabase(const QString& statement) const {
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    EXPECT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
    return query.next() ? query.value(0) : QVariant();
}

QList<devices::DeviceRecord> DeviceFixture::records() {
    const devices::DeviceReadResult read = store->readAll();
    // The reason is read only if there is a failure, since dereferencing an empty optional is
    // undefined.
    EXPECT_FALSE(read.failure.has_value()) << (read.failure ? read.failure->second.toStdString() : std::string());
    return read.records;
}

} // namespace relvano::testing
