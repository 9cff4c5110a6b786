// The device database PDA.db: the SQLite file in the application folder with the table
// I_iDevice, and its creation for `relvano --init-device-db`. The server itself never creates it.
#pragma once

#include <QString>

namespace relvano::devices {

// The database file, relative to the application folder.
inline constexpr char16_t DeviceDatabaseFile[] = u"PDA.db";

// The table and its seven columns, as every query names them.
inline constexpr char16_t DeviceTableSchema[] = u"CREATE TABLE IF NOT EXISTS I_iDevice ("
                                                u"iDevType INTEGER, iDevCode INTEGER, sDevName TEXT, "
                                                u"iDevNWKAddress INTEGER, iDevState INTEGER, "
                                                u"sLoginUser TEXT, iVoltState INTEGER)";

// Creates the database file at path with an empty table I_iDevice. An existing database keeps
// its rows; only a missing table is added. False, with a one-line reason in error, when the
// folder is missing or not writable, or the file exists but is no SQLite database.
[[nodiscard]] bool createDeviceDatabase(const QString& path, QString& error);

// Whether the file at path is a device database the server can use: it opens read-only (a missing
// file is not created) and its table I_iDevice has the seven columns. False, with a one-line reason
// in error, otherwise.
[[nodiscard]] bool checkDeviceDatabase(const QString& path, QString& error);

} // namespace relvano::devices
