// Error numbers the device registry reports, and modules its stores report them under. Qt and
// SQLite failures carry no numbers of the kind the error log shows, so the registry uses the classic
// runtime numbers for its own failures and SQLite's result code for database failures.
#pragma once

#include <QtGlobal>

namespace relvano::devices {

inline constexpr qint32 ErrorOverflow = 6;          // a number field that does not fit its column
inline constexpr qint32 ErrorTypeMismatch = 13;     // a number field that is empty or not decimal
inline constexpr qint32 ErrorFileNotFound = 53;     // the text table is missing
inline constexpr qint32 ErrorFileAccess = 75;       // the text table cannot be opened, created or written
inline constexpr qint32 ErrorInvalidUseOfNull = 94; // a database column without a value
inline constexpr qint32 ErrorObjectClosed = 3704;   // the device database is not open
inline constexpr qint32 ErrorDriverMissing = 3706;  // the SQLite driver of Qt cannot be loaded
inline constexpr qint32 ErrorKeyNotUnique = 35602;  // a second record with the same type and number
// A database failure without a SQLite result code.
inline constexpr qint32 ErrorDatabase = 1;

// The modules both back-ends report a failed address lookup and a failed device check under.
inline constexpr char16_t LookupModule[] = u"mdl_Function.get_NWKADD_from_PDAID";
inline constexpr char16_t IsExistModule[] = u"frmMain.IsExist";

} // namespace relvano::devices
