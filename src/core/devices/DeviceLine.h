// One line of the text table TXT/设备表.TXT: 42 ASCII characters in six left-aligned fields
// (number 4, type 4, name 6, address 6, state 2, login user 20). Readers take each field without
// its last column, so numbers above 999 and addresses above 99999 do not read back.
#pragma once

#include "DeviceStore.h"

#include <QByteArray>
#include <QStringView>
#include <variant>

namespace relvano::devices {

inline constexpr int DeviceLineLength = 42;

// The line of a newly registered device, state "1" and no login user, without the line end.
// Fields that are longer than their width are written whole (the line is then longer than 42).
QByteArray formatDeviceLine(quint8 deviceType, qint32 deviceNumber, qint32 networkAddress);

// The fields every lookup reads: number (columns 1-3), type (5-7), address (15-19).
struct DeviceLineKey {
    qint32 deviceNumber = 0;
    quint8 deviceType = 0;
    qint32 networkAddress = 0;
};

// Reads the number, type and address of a line; an empty or non-decimal field is a type
// mismatch, a value too large for its column an overflow. lineNumber (1-based) goes into the
// failure's description.
std::variant<DeviceLineKey, DeviceFailure> parseDeviceLineKey(QStringView line, int lineNumber);

// Reads the whole record of a line: the key fields, then the name (9-13), the state (21) and the
// login user (23-42). The number field's first three columns are kept as stored.
std::variant<DeviceRecord, DeviceFailure> parseDeviceLine(QStringView line, int lineNumber);

} // namespace relvano::devices
