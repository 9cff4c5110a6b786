// The device registry's store, behind one interface with two back-ends (the SQLite database
// PDA.db and the text table TXT/设备表.TXT) and a third that holds nothing. The back-end is
// chosen once, from DeviceSave/Mode.
#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace relvano::foundation {
class Foundation;
struct Modes;
} // namespace relvano::foundation

namespace relvano::devices {

// Device type codes.
inline constexpr quint8 DeviceTypeCD = 0;
inline constexpr quint8 DeviceTypeRD = 1;
inline constexpr quint8 DeviceTypePDA = 3;

struct DeviceRecord {
    quint8 deviceType = 0;
    qint32 deviceNumber = 0;
    QString deviceName; // "CD", "RD", "PDA" or empty
    qint32 networkAddress = 0;
    qint16 state = 0;
    QString loginUser;
    qint16 voltState = 0;
    QString numberField; // text table: the first three columns of the number field as stored
};

// Records read in store order; on a failure, the records before it and the failure's description
// (the caller reports it under its own module name).
struct DeviceReadResult {
    QList<DeviceRecord> records;
    std::optional<std::pair<qint32, QString>> failure; // error number and description
};

enum class RegistrationAnswer : qint32 { Accepted = 0, NumberInUse = 1, AddressInUse = 2 };

class DeviceStore {
public:
    virtual ~DeviceStore() = default;

    // Database back-end only (others: true, nothing done).
    virtual bool Open_Access_DB() = 0;
    virtual bool Close_Access_DB() = 0;

    // The network address of a device; 0 when the store does not hold it or after a failure
    // (reported under "mdl_Function.get_NWKADD_from_PDAID", mode 0).
    virtual qint32 get_NWKADD_from_PDAID(qint16 deviceType, qint16 deviceNumber) = 0;
    // Whether any device holds the address; true after a failure ("frmMain.IsExist", mode 0).
    virtual bool IsExist(qint32 networkAddress) = 0;
    virtual void UpdateDeviceState(qint16 deviceType, qint32 deviceNumber, const QString& state) = 0;
    virtual void UpdateDeviceLoginUser(qint16 deviceType, qint16 deviceNumber, const QString& userId) = 0;
    virtual void UpdateDeviceVolt(qint16 deviceType, qint16 deviceNumber, qint16 volt) = 0;

    virtual DeviceReadResult readAll() = 0;
};

// The store that DeviceSave/Mode selects: "MDB", "TXT", or the empty store for anything else.
std::unique_ptr<DeviceStore> makeDeviceStore(const foundation::Modes& modes, foundation::Foundation& foundation);

} // namespace relvano::devices
