// The health file DeviceHealth.txt in the application folder: the device health book across
// restarts. UTF-8 text, LF line ends. The first line is "relvano device health 1"; then one line
// per device, five fields separated by tabs: type, number, last heard (UTC, "YYYY-MM-DDTHH:MM:SSZ",
// empty when never heard), uploads stored, replies delivered. Lines are sorted by type and number.
#pragma once

#include "DeviceHealth.h"
#include "DeviceStore.h"

#include <QByteArray>
#include <optional>

namespace relvano::foundation {
class Foundation;
}

namespace relvano::devices {

inline constexpr char16_t DeviceHealthFileName[] = u"DeviceHealth.txt";
inline constexpr char DeviceHealthHeader[] = "relvano device health 1";

// The whole file's bytes for the book.
QByteArray formatDeviceHealth(const DeviceHealth::Records& records);

// The book the bytes hold, or a failure for empty bytes and for any line that is not as written by
// formatDeviceHealth (another header, a field missing or not a number, a negative count, a device
// twice): a damaged file is not trusted in part.
struct DeviceHealthReadResult {
    DeviceHealth::Records records;
    std::optional<DeviceFailure> failure;
};
DeviceHealthReadResult parseDeviceHealth(const QByteArray& bytes);

// Reads the health file into the book. A missing file (a folder's first start) leaves the book
// empty without a word; an unreadable, empty or damaged one leaves it empty and writes one error
// line under "DeviceHealth.Load". False in all these cases.
bool loadDeviceHealth(foundation::Foundation& foundation, DeviceHealth& health);
// Replaces the health file as a whole (through a temporary file); false when it cannot be written,
// with an error line under "DeviceHealth.Save" when reportFailure is set. The old file then stays.
bool saveDeviceHealth(foundation::Foundation& foundation, const DeviceHealth& health, bool reportFailure = true);

} // namespace relvano::devices
