// The ODBC drivers registered with unixODBC (odbcinst.ini, found the driver manager's way, so
// ODBCSYSINI counts), for the setup check: is "SQL Server" there, and which library it names.
#pragma once

#include "OdbcConnection.h"

#include <QList>
#include <QString>
#include <optional>

namespace relvano::exports {

struct RegisteredDriver {
    QString name;    // the section name, e.g. "SQL Server"
    QString library; // its Driver= value; empty when the registration names none
};

// Every registered driver in registration order. Nothing, with error, when the driver manager
// cannot be set up; an empty list when nothing is registered.
std::optional<QList<RegisteredDriver>> registeredDrivers(OdbcError& error);

} // namespace relvano::exports
