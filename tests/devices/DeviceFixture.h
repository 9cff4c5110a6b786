// A temporary application folder with a device store of one back-end over it, the device views,
// and helpers that put records straight into the text table or the database.
#pragma once

#include "devices/DeviceStore.h"
#include "devices/DeviceViews.h"
#include "foundation/Settings.h"
#include "support/TempAppFolder.h"

#include <QString>
#include <QVariant>
#include <memory>

namespace relvano::testing {

// The back-ends as DeviceSave/Mode names them.
inline const QString TextBackEnd = QStringLiteral("TXT");
inline const QString DatabaseBackEnd = QStringLiteral("MDB");

// One record as a test writes it; state 1 and no login user unless set.
struct SeedRecord {
    SeedRecord(int type, int number, int address, QString user = QString())
        : deviceType(type)
        , deviceNumber(number)
        , networkAddress(address)
        , loginUser(std::move(user)) {}
    int deviceType;
    int deviceNumber;
    int networkAddress;
    QString loginUser;
};

class DeviceFixture {
public:
    // "MDB" creates PDA.db and opens the store on it; "TXT" leaves the text table missing.
    explicit DeviceFixture(const QString& deviceSave);
    ~DeviceFixture();

    bool isText() const { return modes.g_DeviceSave == TextBackEnd; }
    bool isDatabase() const { return modes.g_DeviceSave == DatabaseBackEnd; }

    // Appends the records to the text table (creating it) or inserts them as database rows.
    void seed(const QList<SeedRecord>& records);
    // Runs one statement on the database through a connection of the test's own.
    QVariant queryDatabase(const QString& statement) const;
    // Every record, read through the store; fails the test when reading fails.
    QList<devices::DeviceRecord> records();

    QString tablePath() const { return app.path(QStringLiteral("TXT/设备表.TXT")); }
    QString databasePath() const { return app.path(QStringLiteral("PDA.db")); }

    TempAppFolder app;
    foundation::Modes modes;
    std::unique_ptr<devices::DeviceStore> store;
    std::unique_ptr<devices::DeviceViews> views;

private:
    QString m_connectionName;
};

// A text table line as the format has it: left-aligned fields of 4, 4, 6, 6, 2 and 20 columns.
QByteArray textLine(int deviceNumber, int deviceType, const QString& name, int networkAddress,
                    const QString& state = QStringLiteral("1"), const QString& loginUser = QString());

} // namespace relvano::testing
