/*
 * Maps type codes to their names and creates the store back-end that the modes select. The
 * database is asked for first, then the text table; with neither, an empty store is returned, so
 * the caller gets a usable object in each case.
 */
#include "DeviceDatabase.h"
#include "DeviceStore.h"
#include "EmptyDeviceStore.h"
#include "SqliteDeviceStore.h"
#include "TextDeviceStore.h"
#include "foundation/Foundation.h"
#include "foundation/Settings.h"

namespace relvano::devices {

// formatDeviceLine writes this name into the table, so changing a name changes what is stored.
QString deviceTypeName(quint8 deviceType) {
    switch (deviceType) {
    case DeviceTypeCD:
        return QStringLiteral("CD");
    case DeviceTypeRD:
        return QStringLiteral("RD");
    case DeviceTypePDA:
        return QStringLiteral("PDA");
    default:
        // Not a null string: the database stores '' for it, never NULL.
        return QStringLiteral("");
    }
}

std::unique_ptr<DeviceStore> makeDeviceStore(const foundation::Modes& modes, foundation::Foundation& foundation) {
    if (modes.storeInDatabase())
        return std::make_unique<SqliteDeviceStore>(foundation, foundation.folder.path(DeviceDatabaseFile));
    if (modes.storeInText())
        return std::make_unique<TextDeviceStore>(foundation, foundation.folder.path(u"TXT/设备表.TXT"));
    return std::make_unique<EmptyDeviceStore>();
}

} // namespace relvano::devices
