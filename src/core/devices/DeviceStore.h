// The device registry's store, behind one interface with two back-ends (the SQLite database
// PDA.db and the text table TXT/设备表.TXT) and a third that holds nothing. The back-end is
// chosen once, from DeviceSave/Mode.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace relvano::foundation {
class Foundation;
struct Modes;
} // namespace relvano::foundation

namespace relvano::devices {

// Device type codes.
inline constexpr quint8 DeviceTypeCD = 0;
inline constexpr quint8 DeviceTypeRD = 1;
inline constexpr quint8 DeviceTypePDA = 3;

// The type name a record carries: "CD", "RD", "PDA", empty for any other type.
QString deviceTypeName(quint8 deviceType);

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

// A failure inside the store: an error number and its description. The caller reports it under
// its own module name.
using DeviceFailure = std::pair<qint32, QString>;

// Records read in store order; on a failure, the records before it and the failure's description
// (the caller reports it under its own module name).
struct DeviceReadResult {
    QList<DeviceRecord> records;
    std::optional<DeviceFailure> failure; // error number and description
};

enum class RegistrationAnswer : qint32 { Accepted = 0, NumberInUse = 1, AddressInUse = 2 };

// Why a registration was refused when the answer alone does not say it: the text table cannot
// hold device numbers outside 0..999 nor addresses outside 0..65535.
enum class RefusalCause { InUse, NumberOutOfRange, AddressOutOfRange };

// What the store did with a registration.
struct RegistrationOutcome {
    // The answer for the control; empty when the store has no back-end, or when a failure came
    // before any answer was decided (the control's result then stays as it was).
    std::optional<RegistrationAnswer> answer;
    RefusalCause cause = RefusalCause::InUse;
    // Set when the registration failed; the record was then not (or not completely) written.
    std::optional<DeviceFailure> failure;
};

class DeviceStore {
public:
    virtual ~DeviceStore() = default;

    // Database back-end only (others: true, nothing done). Open_Access_DB reports failures under
    // "mdl_DataBase.Open_Access_DB" (mode 1) except a database that cannot be opened at all (a
    // missing PDA.db), which returns false silently. Close_Access_DB returns false, silently, when
    // no connection was ever opened.
    virtual bool Open_Access_DB() = 0;
    virtual bool Close_Access_DB() = 0;

    // The network address of a device; 0 when the store does not hold it or after a failure
    // (reported under "mdl_Function.get_NWKADD_from_PDAID", mode 0).
    virtual qint32 get_NWKADD_from_PDAID(qint16 deviceType, qint16 deviceNumber) = 0;
    // Whether any device holds the address; true after a failure ("frmMain.IsExist", mode 0).
    virtual bool IsExist(qint32 networkAddress) = 0;
    // Database back-end only; the other back-ends change nothing. A device that is not stored is
    // left alone without a report; failures are reported under "frmMain.<operation>", mode 0.
    virtual void UpdateDeviceState(qint16 deviceType, qint32 deviceNumber, const QString& state) = 0;
    virtual void UpdateDeviceLoginUser(qint16 deviceType, qint16 deviceNumber, const QString& userId) = 0;
    virtual void UpdateDeviceVolt(qint16 deviceType, qint16 deviceNumber, qint16 volt) = 0;

    // Every record in store order. Reports nothing: a failure ends the reading and is returned.
    virtual DeviceReadResult readAll() = 0;
    // The same, calling beforeEachRecord before each record is taken (the database back-end lets
    // waiting events run there; the text back-end never calls it).
    virtual DeviceReadResult readAll(const std::function<void()>& beforeEachRecord) {
        (void)beforeEachRecord;
        return readAll();
    }

    // Checks a joining node against the store and adds or refreshes its record. Writes no log
    // and reports nothing: the registration handler does both. The store without a back-end
    // answers nothing.
    virtual RegistrationOutcome registerDevice(quint8 deviceType, qint32 deviceNumber, qint32 networkAddress) {
        (void)deviceType;
        (void)deviceNumber;
        (void)networkAddress;
        return {};
    }
};

// The store that DeviceSave/Mode selects: "MDB", "TXT", or the empty store for anything else.
std::unique_ptr<DeviceStore> makeDeviceStore(const foundation::Modes& modes, foundation::Foundation& foundation);

} // namespace relvano::devices
