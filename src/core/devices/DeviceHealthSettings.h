// The device health's settings in MainSet.ini, section [Devices], read once at start-up:
//   StaleMinutes  a PDA not heard for this many minutes is shown stale; 0: never; missing or empty: 30
//   Health        0: no health tracking (no file, empty columns); missing or anything else: tracking
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace relvano::foundation {
class Foundation;
}

namespace relvano::devices {

inline constexpr qint32 DefaultStaleMinutes = 30;
inline constexpr qint32 MaxStaleMinutes = 525600; // a year

struct DeviceHealthSettings {
    bool tracking = true;
    qint32 staleMinutes = DefaultStaleMinutes; // 0: no PDA is ever shown stale

    // Reads the section without creating MainSet.ini or the section. A StaleMinutes that is not a
    // whole number from 0 to 525,600 counts as 30 and writes an error line under
    // "DeviceHealth.Settings".
    static DeviceHealthSettings read(foundation::Foundation& foundation);

    // The stale minutes a setting's text gives; nothing for a text that is not a valid value.
    static std::optional<qint32> staleMinutesOf(const QString& text);
};

} // namespace relvano::devices
