// The checks of the settings files for `relvano --check-setup`. MainSet.ini: every setting that
// the chosen modes use, read the way start-up reads it, and judged by what the server would do with
// it. DBSet.ini: what the export needs to connect. Both read their file only; a missing file is not
// created.
#pragma once

#include "SetupItem.h"
#include "export/DbSettings.h"
#include "foundation/Settings.h"
#include "radio/CoordinatorLink.h"

#include <QHostAddress>
#include <optional>

namespace relvano::console {

// What the later checks need of the settings; a member is empty when its setting is unused in the
// chosen modes or has a problem (already among the items).
struct CheckedSettings {
    foundation::Modes modes;
    std::optional<QHostAddress> tcpAddress; // where the host listener binds
    std::optional<quint16> tcpPort;
    std::optional<quint16> udpBindPort; // bound on every address
    std::optional<radio::LinkEndpoint> radio;
};

// Appends one item per setting the modes use ("MainSet.ini [Section] Key"), or one item
// "MainSet.ini" when the file is missing or unreadable.
CheckedSettings checkMainSettings(const QString& mainSetPath, const QString& appFolder, SetupItems& items);

// Appends the item "DBSet.ini": SQLServer, Database and UID of [DB] are set, and a password is not
// readable by every user. No value of the file appears in the item.
void checkDatabaseSettings(const QString& dbSetPath, const QString& appFolder, SetupItems& items);
// [DB] of DBSet.ini as the export reads it.
exports::DbSettings readDatabaseSettings(const QString& dbSetPath);
// The empty keys among those the export needs to connect.
QStringList missingDatabaseKeys(const exports::DbSettings& settings);

} // namespace relvano::console
