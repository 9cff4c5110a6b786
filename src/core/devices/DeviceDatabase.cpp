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

} // namespace relvano::devices
