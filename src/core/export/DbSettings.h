// The four database settings of DBSet.ini, section DB, read at the start of every export run.
#pragma once

#include <QString>

namespace relvano::exports {

struct DbSettings {
    QString SQLServer;
    QString Database;
    QString UID;
    QString PWD; // only ever put into the connection text; never shown, logged or printed
};

} // namespace relvano::exports
