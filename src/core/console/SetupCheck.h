// `relvano --check-setup`: what an installation needs, item by item, checked without starting the
// server and without writing anything in the application folder. The window's font is checked by
// the program itself (it needs the GUI library).
#pragma once

#include "SetupItem.h"
#include "foundation/AppFolder.h"

#include <optional>

namespace relvano::console {

struct CheckedSettings;

class SetupCheck {
public:
    // How long the coordinator's tcp address may take to accept a connection.
    static constexpr int ReachTimeoutMs = 3000;

    // runningServer: the process of a server that runs on the folder (0 when its number is not
    // known); its host port and serial port are then in use by it and are not tried.
    explicit SetupCheck(foundation::AppFolder folder, std::optional<qint64> runningServer = std::nullopt);

    // In this order: the application folder, TXT/ and Log/, every setting of MainSet.ini that the
    // modes use, the host port, the coordinator's port, the device store, DBSet.ini, the ODBC
    // driver "SQL Server", the thirteen query files, the icons. A missing application folder is
    // the one item.
    SetupItems run() const;
    // Opens the restaurant database with DBSet.ini and closes it again; runs no query. The
    // password never appears in the item.
    SetupItem connectToRestaurantDatabase() const;

    // The name of the user this process runs as, for the texts that say who needs access.
    static QString userName();
    // What to do about a path this user may not use: "make it writable for <user> (sudo chown ...)".
    static QString ownedByUser(const QString& path);

private:
    void checkFolders(SetupItems& items) const;
    void checkHostPort(const CheckedSettings& settings, SetupItems& items) const;
    void checkCoordinator(const CheckedSettings& settings, SetupItems& items) const;
    void checkDeviceStore(const CheckedSettings& settings, SetupItems& items) const;
    void checkOdbcDriver(SetupItems& items) const;
    void checkQueryFiles(SetupItems& items) const;
    void checkIcons(SetupItems& items) const;

    QString heldByServer() const;

    foundation::AppFolder m_folder;
    std::optional<qint64> m_runningServer;
};

} // namespace relvano::console
