#include "DeviceDatabase.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace relvano::devices {

namespace {

// Opens the file on a connection of its own (read-only when asked), runs the statement, and
// closes it again. False, with a one-line reason in error, when any step fails.
bool runStatement(const QString& path, bool readOnly, const QString& statement, QString& error) {
    const QString connectionName = u"relvano-device-db-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ran = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        database.setDatabaseName(path);
        if (readOnly)
            database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!database.isValid()) {
            error = QStringLiteral("the SQLite driver of Qt is not available");
        } else if (!database.open()) {
            error = database.lastError().text();
        } else {
            QSqlQuery query(database);
            if (!query.exec(statement))
                error = query.lastError().text();
            else
                ran = true;
            query.finish();
            database.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName);
    return ran;
}

} // namespace

bool createDeviceDatabase(const QString& path, QString& error) {
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
        error = QStringLiteral("folder %1 does not exist").arg(QFileInfo(path).absolutePath());
        return false;
    }
    // The schema statement also proves that an existing file is a database.
    return runStatement(path, false, QString::fromUtf16(DeviceTableSchema), error);
}

bool checkDeviceDatabase(const QString& path, QString& error) {
    if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("%1 does not exist").arg(path);
        return false;
    }
    return runStatement(path, true,
                        QStringLiteral("SELECT iDevType, iDevCode, sDevName, iDevNWKAddress, iDevState, sLoginUser, "
                                       "iVoltState FROM I_iDevice LIMIT 1"),
                        error);
}

} // namespace relvano::devices
