// The database back-end of the device store: the table I_iDevice in the SQLite file PDA.db,
// one connection from start-up (Open_Access_DB) to shut-down (Close_Access_DB). Every value
// reaches a query as a bound parameter.
#pragma once

#include "DeviceStore.h"

#include <QSqlDatabase>
#include <QVariant>
#include <variant>

class QSqlError;
class QSqlQuery;

namespace relvano::devices {

class SqliteDeviceStore final : public DeviceStore {
public:
    // databasePath: the full path of PDA.db. Nothing is opened until Open_Access_DB.
    SqliteDeviceStore(foundation::Foundation& foundation, QString databasePath);
    ~SqliteDeviceStore() override;
    SqliteDeviceStore(const SqliteDeviceStore&) = delete;
    SqliteDeviceStore& operator=(const SqliteDeviceStore&) = delete;

    // Opens the existing file read-write; a missing or unopenable file is never created and
    // returns false without a report. Any other failure is reported (mode 1). Opening again
    // first closes the connection.
    bool Open_Access_DB() override;
    // Closes and releases the connection; false, without a report, when none was ever opened.
    bool Close_Access_DB() override;

    qint32 get_NWKADD_from_PDAID(qint16 deviceType, qint16 deviceNumber) override;
    bool IsExist(qint32 networkAddress) override;
    // Each changes the first row with the type and number; no such row: nothing happens.
    void UpdateDeviceState(qint16 deviceType, qint32 deviceNumber, const QString& state) override;
    void UpdateDeviceLoginUser(qint16 deviceType, qint16 deviceNumber, const QString& userId) override;
    void UpdateDeviceVolt(qint16 deviceType, qint16 deviceNumber, qint16 volt) override;

    // Every row in the order the table gives them (no sort). A column without a value, or a
    // value out of its range, ends the reading with a failure; so does a closed connection.
    DeviceReadResult readAll() override;
    DeviceReadResult readAll(const std::function<void()>& beforeEachRecord) override;

    // No row with the type and number: a new row, unless IsExist finds the address (or cannot
    // check it: address in use). A row at the same address is refreshed: type name, state 1, no
    // login user. A row at another address: number in use.
    RegistrationOutcome registerDevice(quint8 deviceType, qint32 deviceNumber, qint32 networkAddress) override;

private:
    // The open connection, or the failure "not open".
    [[nodiscard]] std::optional<DeviceFailure> openConnection(QSqlDatabase& database) const;
    // Runs a prepared statement with its values bound in order.
    [[nodiscard]] std::optional<DeviceFailure> run(QSqlQuery& query, const QString& statement,
                                                   const QVariantList& values) const;
    // The rowid of the first row with the type and number (nullopt when there is none).
    std::variant<std::optional<qint64>, DeviceFailure> findRow(qint16 deviceType, qint32 deviceNumber) const;
    // Sets one column of the first row with the type and number.
    [[nodiscard]] std::optional<DeviceFailure> updateColumn(qint16 deviceType, qint32 deviceNumber,
                                                            const QString& column, const QVariant& value) const;
    void closeConnection();

    foundation::Foundation& m_foundation;
    QString m_databasePath;
    QString m_connectionName;
    bool m_connectionCreated = false;
};

// The failure of a SQLite query or connection: SQLite's result code and Qt's text.
DeviceFailure databaseFailure(const QSqlError& error);

} // namespace relvano::devices
