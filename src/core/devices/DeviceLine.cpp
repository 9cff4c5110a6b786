/*
 * Writes and reads one fixed-width line of the device text table. The column offsets used in
 * parsing (0, 4, 8, 14, 20 and 22) are the running sums of the widths used in formatting, so both
 * must change together. parseDeviceLine reads the key fields through parseDeviceLineKey and then
 * adds the rest; the first bad field ends the parsing with its failure.
 */
#include "DeviceLine.h"

#include "DeviceErrors.h"

#include <limits>

namespace relvano::devices {

namespace {

// leftJustified pads but does not cut: a five-digit device number would push each later field one
// column to the right.
QByteArray field(const QString& value, int width) {
    return value.toLatin1().leftJustified(width, ' ');
}

// Decimal text with an optional sign, blanks trimmed on both sides, within [minimum, maximum].
std::variant<qint64, DeviceFailure> readDecimal(QStringView text, qint64 minimum, qint64 maximum, const char* fieldName,
                                                int lineNumber) {
    const QStringView trimmed = text.trimmed();
    const auto failure = [&](qint32 number, const char* what) {
        return DeviceFailure{number, QStringLiteral("%1 (设备表.TXT line %2, %3 \"%4\")")
                                         .arg(QLatin1String(what))
                                         .arg(lineNumber)
                                         .arg(QLatin1String(fieldName), trimmed.toString())};
    };
    qsizetype position = 0;
    bool negative = false;
    if (!trimmed.isEmpty() && (trimmed.front() == u'-' || trimmed.front() == u'+')) {
        negative = trimmed.front() == u'-';
        position = 1;
    }
    // Catches an empty field as well as a lone sign, since position is 1 after a sign.
    if (position == trimmed.size())
        return failure(ErrorTypeMismatch, "Type mismatch");
    qint64 value = 0;
    for (; position < trimmed.size(); ++position) {
        const QChar digit = trimmed.at(position);
        // Only the outer blanks were trimmed, so a blank between digits, as in "1 2", is a type
        // mismatch.
        if (digit < u'0' || digit > u'9')
            return failure(ErrorTypeMismatch, "Type mismatch");
        // The fields are at most five columns wide, so the value cannot run out of range here.
        value = value * 10 + digit.unicode() - u'0';
    }
    if (negative)
        value = -value;
    // A field can fit its columns and still be too large: type "300" has three digits but exceeds
    // 255.
    if (value < minimum || value > maximum)
        return failure(ErrorOverflow, "Overflow");
    return value;
}

} // namespace

// Type 3, number 12 and address 26 give "12", "3", "PDA", "26" and "1", padded to 4, 4, 6, 6 and 2
// columns; the 20 blanks of the user field bring the line to 42.
QByteArray formatDeviceLine(quint8 deviceType, qint32 deviceNumber, qint32 networkAddress) {
    return field(QString::number(deviceNumber), 4) + field(QString::number(deviceType), 4) +
           field(deviceTypeName(deviceType), 6) + field(QString::number(networkAddress), 6) +
           field(QStringLiteral("1"), 2) + QByteArray(20, ' ');
}

std::variant<DeviceLineKey, DeviceFailure> parseDeviceLineKey(QStringView line, int lineNumber) {
    constexpr qint64 int32Min = std::numeric_limits<qint32>::min();
    constexpr qint64 int32Max = std::numeric_limits<qint32>::max();
    DeviceLineKey key;
    // mid gives a shorter or empty view past the end of the line, so a line cut short ends as a
    // type mismatch. Of a stored 1234 only "123" is read.
    const auto number = readDecimal(line.mid(0, 3), int32Min, int32Max, "device number", lineNumber);
    if (const auto* failure = std::get_if<DeviceFailure>(&number))
        return *failure;
    key.deviceNumber = qint32(std::get<qint64>(number));
    const auto type = readDecimal(line.mid(4, 3), 0, 255, "device type", lineNumber);
    if (const auto* failure = std::get_if<DeviceFailure>(&type))
        return *failure;
    key.deviceType = quint8(std::get<qint64>(type));
    const auto address = readDecimal(line.mid(14, 5), int32Min, int32Max, "network address", lineNumber);
    if (const auto* failure = std::get_if<DeviceFailure>(&address))
        return *failure;
    key.networkAddress = qint32(std::get<qint64>(address));
    return key;
}

std::variant<DeviceRecord, DeviceFailure> parseDeviceLine(QStringView line, int lineNumber) {
    const auto key = parseDeviceLineKey(line, lineNumber);
    if (const auto* failure = std::get_if<DeviceFailure>(&key))
        return *failure;
    const auto state = readDecimal(line.mid(20, 1), std::numeric_limits<qint16>::min(),
                                   std::numeric_limits<qint16>::max(), "state", lineNumber);
    if (const auto* failure = std::get_if<DeviceFailure>(&state))
        return *failure;

    const DeviceLineKey& fields = std::get<DeviceLineKey>(key);
    DeviceRecord record;
    record.deviceType = fields.deviceType;
    record.deviceNumber = fields.deviceNumber;
    record.networkAddress = fields.networkAddress;
    // The name is taken from the line as stored, not derived from the type code.
    record.deviceName = line.mid(8, 5).trimmed().toString();
    record.state = qint16(std::get<qint64>(state));
    record.loginUser = line.mid(22, 20).trimmed().toString();
    // Left untrimmed on purpose of the PDA tree, whose node text and key use the stored blanks.
    record.numberField = line.mid(0, 3).toString();
    return record;
}

} // namespace relvano::devices
