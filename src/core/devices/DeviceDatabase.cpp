#include "DeviceDatabase.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace relvano::devices {

bool createDeviceDatabase(const QString& path, QString& error) {
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
        error = QStringLiteral("folder %1 does not exist").arg(QFileInfo(path).absolutePath());
        return false;
    }
    const QString connectionName = u"relvano-init-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool created = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        database.setDatabaseName(path);
        if (!database.isValid()) {
            error = QStringLiteral("the SQLite driver of Qt is not available");
        } else if (!database.open()) {
            error = database.lastError().text();
        } else {
            QSqlQuery query(database);
            // The schema query also proves that an existing file is a database.
            if (!query.exec(QString::fromUtf16(DeviceTableSchema)))
                error = query.lastError().text();
            else
                created = true;
            query.finish();
            database.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName);
    return created;
}

bool checkDeviceDatabase(const QString& path, QString& error) {
    if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("%1 does not exist").arg(path);
        return false;
    }
    const QString connectionName = u"relvano-check-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool usable = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        database.setDatabaseName(path);
        database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!database.isValid()) {
            error = QStringLiteral("the SQLite driver of Qt is not available");
        } else if (!database.open()) {
            error = database.lastError().text();
        } else {
            QSqlQuery query(database);
            if (!query.exec(QStringLiteral("SELECT iDevType, iDevCode, sDevName, iDevNWKAddress, iDevState, "
                                           "sLoginUser, iVoltState FROM I_iDevice LIMIT 1")))
                error = query.lastError().text();
            else
                usable = true;
            query.finish();
            database.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName);
    return usable;
}

} // namespace relvano::devices
