/*
 * Reads the two health settings from the main settings file and checks the stale limit. read takes
 * both texts and leaves the number's rules to staleMinutesOf; a refused text is logged and the
 * default stays.
 */
#include "DeviceHealthSettings.h"

#include "DeviceErrors.h"
#include "foundation/Foundation.h"
#include "foundation/Profile.h"
#include "foundation/Settings.h"

#include <algorithm>

namespace relvano::devices {

namespace {

constexpr char16_t SettingsModule[] = u"DeviceHealth.Settings";

} // namespace

std::optional<qint32> DeviceHealthSettings::staleMinutesOf(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return DefaultStaleMinutes;
    // Six digits are enough for the maximum 525600 and keep toInt within range. Length counts, not
    // value: "0000030" is refused.
    if (trimmed.size() > 6 ||
        !std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const qint32 minutes = trimmed.toInt();
    if (minutes > MaxStaleMinutes)
        return std::nullopt;
    return minutes;
}

DeviceHealthSettings DeviceHealthSettings::read(foundation::Foundation& foundation) {
    const QString path = foundation.folder.path(foundation::MainSetFile);
    DeviceHealthSettings settings;
    settings.tracking = foundation::readProfileString(path, u"Devices", u"Health").trimmed() != u"0";
    const QString staleText = foundation::readProfileString(path, u"Devices", u"StaleMinutes");
    // Tests whether a value is present, not whether it is zero, so a valid 0 is stored. Otherwise
    // staleMinutes keeps its initial DefaultStaleMinutes, which the message below spells out as 30
    // and must follow.
    if (const auto minutes = staleMinutesOf(staleText)) {
        settings.staleMinutes = *minutes;
    } else {
        foundation.reporter.ReportError(SettingsModule, ErrorTypeMismatch,
                                        QString(u"[Devices] StaleMinutes=" + staleText +
                                                u" is not a whole number of minutes from 0 to " +
                                                QString::number(MaxStaleMinutes) + u"; 30 is used"),
                                        foundation::ReportLogOnly);
    }
    return settings;
}

} // namespace relvano::devices
