/*
 * Keeps device records in the SQLite table I_iDevice through one named Qt connection, which each
 * operation looks up afresh instead of holding a database object. Open_Access_DB has to succeed
 * first; until then the operations get the "closed" failure from openConnection. Statements go
 * through run, and rows are copied into RawRow and checked column by column before a value is
 * used. Failures travel as DeviceFailure values inside the class. The lookups and updates turn
 * them into a report with a message box, while readAll and registerDevice hand them to the caller.
 */
#include "SqliteDeviceStore.h"

#include "DeviceErrors.h"
#include "foundation/Foundation.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <array>
#include <limits>

namespace relvano::devices {

namespace {

constexpr char16_t OpenModule[] = u"mdl_DataBase.Open_Access_DB";
constexpr char16_t UpdateStateModule[] = u"frmMain.UpdateDeviceState";
constexpr char16_t UpdateLoginUserModule[] = u"frmMain.UpdateDeviceLoginUser";
constexpr char16_t UpdateVoltModule[] = u"frmMain.UpdateDeviceVolt";

// SQLite's primary result code for a file that cannot be opened (missing, a folder, no access).
constexpr int SqliteCannotOpen = 14;

// The enumerator values serve as positions in ColumnNames, in RawRow and in the SELECT list of
// readAll. A new or moved column has to change in all of these together, or values land under the
// wrong name.
constexpr int ColumnCount = 7;
enum Column { Type, Code, Name, Address, State, LoginUser, Volt };
constexpr const char* ColumnNames[ColumnCount] = {"iDevType",  "iDevCode",   "sDevName",  "iDevNWKAddress",
                                                  "iDevState", "sLoginUser", "iVoltState"};

// A copy of one row that no longer depends on its query, so it stays usable after the query is
// gone. Null is kept in its own flag because the checks must tell a column without a value from an
// empty text or a zero. The single-address lookups fill the Address slot alone.
struct RawRow {
    std::array<QVariant, ColumnCount> values;
    std::array<bool, ColumnCount> isNull{};
};

// Tests in the order Null, not a number, out of range, so each bad value gets its own error code
// and the column's name in the text. Both limits are inclusive: with 0 to 255 for iDevType, 255
// passes and 300 gives "Overflow (iDevType 300)".
std::variant<qint64, DeviceFailure> integerValue(const RawRow& row, Column column, qint64 minimum, qint64 maximum) {
    const QString name = QLatin1String(ColumnNames[column]);
    if (row.isNull[column])
        return DeviceFailure{ErrorInvalidUseOfNull, QStringLiteral("Invalid use of Null (%1)").arg(name)};
    bool ok = false;
    const qint64 value = row.values[column].toLongLong(&ok);
    if (!ok)
        return DeviceFailure{ErrorTypeMismatch,
                             QStringLiteral("Type mismatch (%1 \"%2\")").arg(name, row.values[column].toString())};
    if (value < minimum || value > maximum)
        return DeviceFailure{ErrorOverflow, QStringLiteral("Overflow (%1 %2)").arg(name).arg(value)};
    return value;
}

// An empty text is a valid value here; Null alone fails. Code that writes a text column therefore
// has to store '' for "nothing", or the row fails the next time it is read.
std::variant<QString, DeviceFailure> textValue(const RawRow& row, Column column) {
    if (row.isNull[column])
        return DeviceFailure{ErrorInvalidUseOfNull,
                             QStringLiteral("Invalid use of Null (%1)").arg(QLatin1String(ColumnNames[column]))};
    return row.values[column].toString();
}

// The first bad column decides the failure, in the order of the checks and not of the table: a row
// with a Null iDevCode and an iDevType of 300 reports the Null. The voltage is the one column that
// cannot fail the record.
std::variant<DeviceRecord, DeviceFailure> recordOf(const RawRow& row) {
    constexpr qint64 int32Min = std::numeric_limits<qint32>::min();
    constexpr qint64 int32Max = std::numeric_limits<qint32>::max();
    constexpr qint64 int16Min = std::numeric_limits<qint16>::min();
    constexpr qint64 int16Max = std::numeric_limits<qint16>::max();
    DeviceRecord record;
    const auto number = integerValue(row, Code, int32Min, int32Max);
    if (const auto* failure = std::get_if<DeviceFailure>(&number))
        return *failure;
    const auto type = integerValue(row, Type, 0, 255);
    if (const auto* failure = std::get_if<DeviceFailure>(&type))
        return *failure;
    const auto name = textValue(row, Name);
    if (const auto* failure = std::get_if<DeviceFailure>(&name))
        return *failure;
    const auto address = integerValue(row, Address, int32Min, int32Max);
    if (const auto* failure = std::get_if<DeviceFailure>(&address))
        return *failure;
    const auto state = integerValue(row, State, int16Min, int16Max);
    if (const auto* failure = std::get_if<DeviceFailure>(&state))
        return *failure;
    const auto loginUser = textValue(row, LoginUser);
    if (const auto* failure = std::get_if<DeviceFailure>(&loginUser))
        return *failure;
    // The casts below lose nothing, because every value has passed the range check for its target
    // type.
    record.deviceNumber = qint32(std::get<qint64>(number));
    record.deviceType = quint8(std::get<qint64>(type));
    record.deviceName = std::get<QString>(name);
    record.networkAddress = qint32(std::get<qint64>(address));
    record.state = qint16(std::get<qint64>(state));
    record.loginUser = std::get<QString>(loginUser);
    // The voltage is shown nowhere: a missing or odd value reads as 0 instead of failing the views.
    const auto volt = integerValue(row, Volt, int16Min, int16Max);
    // A stored 40000 is above the 16-bit limit of 32767 and so reads as 0. The INSERT in
    // registerDevice does not name iVoltState, so a new row gets whatever the table gives that
    // column by default.
    record.voltState = std::holds_alternative<qint64>(volt) ? qint16(std::get<qint64>(volt)) : qint16(0);
    return record;
}

// Empty text that binds as '' and not as NULL (Qt binds a null QString as NULL).
QString emptyText() {
    return QStringLiteral("");
}

// The number a state text holds, as the 16-bit state column takes it.
std::variant<qint16, DeviceFailure> stateNumber(const QString& text) {
    // Blanks around the number are accepted, so " 2 " gives 2. An empty text or "2.5" is a type
    // mismatch, and "40000" converts but is then rejected as an overflow.
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return DeviceFailure{ErrorTypeMismatch, QStringLiteral("Type mismatch (state \"%1\")").arg(text)};
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        return DeviceFailure{ErrorOverflow, QStringLiteral("Overflow (state %1)").arg(value)};
    return qint16(value);
}

} // namespace

// SQLite's code arrives as text. A code that is empty, not a number or 0 is replaced by
// ErrorDatabase, so the failure does not carry a 0 taken from the driver. The driver's own text is
// used only when the database gave none.
DeviceFailure databaseFailure(const QSqlError& error) {
    bool ok = false;
    const qint32 code = error.nativeErrorCode().toInt(&ok);
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return {ok && code != 0 ? code : ErrorDatabase, text};
}

// Qt keeps connections in one process-wide list by name, and adding a name a second time replaces
// the first connection. The random part of the name keeps two stores from taking over each other's
// connection.
SqliteDeviceStore::SqliteDeviceStore(foundation::Foundation& foundation, QString databasePath)
    : m_foundation(foundation)
    , m_databasePath(std::move(databasePath))
    , m_connectionName(u"relvano-devices-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

SqliteDeviceStore::~SqliteDeviceStore() {
    if (m_connectionCreated)
        closeConnection();
}

bool SqliteDeviceStore::Open_Access_DB() {
    if (m_connectionCreated)
        closeConnection();
    // Set before anything can fail: the name is registered with Qt from the next step on, even if
    // the driver or the file then turns out unusable. Close_Access_DB, the destructor and a
    // repeated open rely on the flag to remove that name. It does not say that the database is
    // open; openConnection tests that separately.
    m_connectionCreated = true;
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    if (!database.isValid()) {
        m_foundation.reporter.ReportError(OpenModule, ErrorDriverMissing,
                                          QStringLiteral("Provider cannot be found (Qt SQLite driver)"),
                                          foundation::ReportLogOnly);
        return false;
    }
    // mode=rw: SQLite opens an existing file only, so a missing PDA.db is never created empty.
    database.setDatabaseName(
        QUrl::fromLocalFile(QFileInfo(m_databasePath).absoluteFilePath()).toString(QUrl::FullyEncoded) + u"?mode=rw");
    // Without this option SQLite would take the whole URL, "?mode=rw" included, as a plain file
    // name. The full encoding of the path keeps a "?" or "#" in a folder name from being read as
    // the start of the URL's query or fragment.
    database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!database.open()) {
        // SQLite may answer with an extended result code, which holds the primary code in its low
        // byte. The mask below reduces it: 526 (a folder instead of a file) becomes 14 and counts
        // as "cannot open".
        const DeviceFailure failure = databaseFailure(database.lastError());
        // A database that cannot be opened at all is the start-up's own message; nothing to log.
        if ((failure.first & 0xff) != SqliteCannotOpen)
            m_foundation.reporter.ReportError(OpenModule, failure.first, failure.second, foundation::ReportLogOnly);
        return false;
    }
    // SQLite reads the file only on the first statement: a file that is no database fails here.
    QSqlQuery probe(database);
    if (!probe.exec(QStringLiteral("PRAGMA schema_version"))) {
        const DeviceFailure failure = databaseFailure(probe.lastError());
        // The failure has been copied already, so the statement can be ended here, before the
        // connection closes under it. The connection stays registered but closed, and later
        // operations get the "closed" failure.
        probe.finish();
        database.close();
        m_foundation.reporter.ReportError(OpenModule, failure.first, failure.second, foundation::ReportLogOnly);
        return false;
    }
    return true;
}

// The result follows the registration and not the open state: after an open that failed on the
// file this still returns true. A second call in a row returns false.
bool SqliteDeviceStore::Close_Access_DB() {
    if (!m_connectionCreated)
        return false;
    closeConnection();
    return true;
}

// The inner block matters: Qt requires that no QSqlDatabase object for the name is left when
// removeDatabase runs, so the local handle has to be destroyed first. The argument false fetches
// the connection without opening it.
void SqliteDeviceStore::closeConnection() {
    {
        QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionCreated = false;
}

// Fills the caller's handle on success. The lookup passes false so that Qt does not quietly reopen
// a closed connection; a closed one has to come back as a failure.
std::optional<DeviceFailure> SqliteDeviceStore::openConnection(QSqlDatabase& database) const {
    if (m_connectionCreated)
        database = QSqlDatabase::database(m_connectionName, false);
    if (!m_connectionCreated || !database.isOpen())
        return DeviceFailure{ErrorObjectClosed,
                             QStringLiteral("Operation is not allowed when the object is closed (device database)")};
    return std::nullopt;
}

// The values must match the question marks in number and order. The query belongs to the caller,
// who reads the rows from it afterwards, so it has to outlive that reading.
std::optional<DeviceFailure> SqliteDeviceStore::run(QSqlQuery& query, const QString& statement,
                                                    const QVariantList& values) const {
    if (!query.prepare(statement))
        return databaseFailure(query.lastError());
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        return databaseFailure(query.lastError());
    return std::nullopt;
}

std::variant<std::optional<qint64>, DeviceFailure> SqliteDeviceStore::findRow(qint16 deviceType,
                                                                              qint32 deviceNumber) const {
    QSqlDatabase database;
    if (auto failure = openConnection(database))
        return *failure;
    QSqlQuery query(database);
    if (auto failure = run(query, QStringLiteral("SELECT rowid FROM I_iDevice WHERE iDevType = ? AND iDevCode = ?"),
                           {deviceType, deviceNumber}))
        return *failure;
    // next() returns false both at the end of the rows and on an error, and only lastError tells
    // them apart. An empty optional means "no such row", which is not a failure.
    if (!query.next())
        return query.lastError().isValid()
                   ? std::variant<std::optional<qint64>, DeviceFailure>(databaseFailure(query.lastError()))
                   : std::optional<qint64>();
    return std::optional<qint64>(query.value(0).toLongLong());
}

// Finds the row first and then updates by rowid, so that of several rows with the same type and
// number just one changes. A missing row returns nullopt like a success, and the callers report
// nothing.
std::optional<DeviceFailure> SqliteDeviceStore::updateColumn(qint16 deviceType, qint32 deviceNumber,
                                                             const QString& column, const QVariant& value) const {
    const auto row = findRow(deviceType, deviceNumber);
    if (const auto* failure = std::get_if<DeviceFailure>(&row))
        return *failure;
    const std::optional<qint64> rowId = std::get<std::optional<qint64>>(row);
    if (!rowId)
        return std::nullopt;
    QSqlDatabase database;
    if (auto failure = openConnection(database))
        return failure;
    QSqlQuery query(database);
    // column is one of this file's fixed names, never outside text.
    return run(query, u"UPDATE I_iDevice SET " + column + u" = ? WHERE rowid = ?", {value, *rowId});
}

// A result of 0 can mean that no row matches, that the lookup failed or that 0 is stored. Only the
// failure is reported, with a message box.
qint32 SqliteDeviceStore::get_NWKADD_from_PDAID(qint16 deviceType, qint16 deviceNumber) {
    const auto fail = [this](const DeviceFailure& failure) {
        m_foundation.reporter.ReportError(LookupModule, failure.first, failure.second, foundation::ReportBoxAndLog);
        return 0;
    };
    QSqlDatabase database;
    if (auto failure = openConnection(database))
        return fail(*failure);
    QSqlQuery query(database);
    if (auto failure =
            run(query, QStringLiteral("SELECT iDevNWKAddress FROM I_iDevice WHERE iDevType = ? AND iDevCode = ?"),
                {deviceType, deviceNumber}))
        return fail(*failure);
    if (!query.next())
        return query.lastError().isValid() ? fail(databaseFailure(query.lastError())) : 0;
    // One slot is filled so that integerValue can apply the same checks, and the same failure
    // texts, as a full reading.
    RawRow row;
    row.values[Address] = query.value(0);
    row.isNull[Address] = query.isNull(0);
    const auto address =
        integerValue(row, Address, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    if (const auto* failure = std::get_if<DeviceFailure>(&address))
        return fail(*failure);
    return qint32(std::get<qint64>(address));
}

// Looks at the address alone, whatever the type of the device holding it. A failed check answers
// true, so registerDevice refuses a new device when it cannot tell whether the address is free.
bool SqliteDeviceStore::IsExist(qint32 networkAddress) {
    const auto fail = [this](const DeviceFailure& failure) {
        m_foundation.reporter.ReportError(IsExistModule, failure.first, failure.second, foundation::ReportBoxAndLog);
        return true;
    };
    QSqlDatabase database;
    if (auto failure = openConnection(database))
        return fail(*failure);
    QSqlQuery query(database);
    if (auto failure =
            run(query, QStringLiteral("SELECT 1 FROM I_iDevice WHERE iDevNWKAddress = ? LIMIT 1"), {networkAddress}))
        return fail(*failure);
    if (query.next())
        return true;
    return query.lastError().isValid() ? fail(databaseFailure(query.lastError())) : false;
}

// The text is converted before the database is touched, so a bad state text leaves the row
// unchanged and is reported as a conversion failure even when the connection is closed.
void SqliteDeviceStore::UpdateDeviceState(qint16 deviceType, qint32 deviceNumber, const QString& state) {
    const auto number = stateNumber(state);
    std::optional<DeviceFailure> failure;
    if (const auto* conversion = std::get_if<DeviceFailure>(&number))
        failure = *conversion;
    else
        failure = updateColumn(deviceType, deviceNumber, QStringLiteral("iDevState"), std::get<qint16>(number));
    if (failure)
        m_foundation.reporter.ReportError(UpdateStateModule, failure->first, failure->second,
                                          foundation::ReportBoxAndLog);
}

// A null user id is stored as ''. Bound as it is, it would become NULL, and textValue would then
// end every readAll at this row.
void SqliteDeviceStore::UpdateDeviceLoginUser(qint16 deviceType, qint16 deviceNumber, const QString& userId) {
    if (auto failure = updateColumn(deviceType, deviceNumber, QStringLiteral("sLoginUser"),
                                    userId.isNull() ? emptyText() : userId))
        m_foundation.reporter.ReportError(UpdateLoginUserModule, failure->first, failure->second,
                                          foundation::ReportBoxAndLog);
}

void SqliteDeviceStore::UpdateDeviceVolt(qint16 deviceType, qint16 deviceNumber, qint16 volt) {
    if (auto failure = updateColumn(deviceType, deviceNumber, QStringLiteral("iVoltState"), volt))
        m_foundation.reporter.ReportError(UpdateVoltModule, failure->first, failure->second,
                                          foundation::ReportBoxAndLog);
}

DeviceReadResult SqliteDeviceStore::readAll() {
    return readAll(std::function<void()>());
}

// Works in two passes: all rows are copied and the query is destroyed, then each row is converted,
// with the callback run before it. If the third of five rows is bad, the result holds two records
// and the failure, and the callback has run three times.
DeviceReadResult SqliteDeviceStore::readAll(const std::function<void()>& beforeEachRecord) {
    DeviceReadResult result;
    QList<RawRow> rows;
    {
        QSqlDatabase database;
        if (auto failure = openConnection(database)) {
            result.failure = failure;
            return result;
        }
        QSqlQuery query(database);
        // Rows are read once from first to last, so Qt need not cache them for moving back.
        query.setForwardOnly(true);
        if (auto failure = run(query,
                               QStringLiteral("SELECT iDevType, iDevCode, sDevName, iDevNWKAddress, iDevState, "
                                              "sLoginUser, iVoltState FROM I_iDevice"),
                               {})) {
            result.failure = failure;
            return result;
        }
        while (query.next()) {
            RawRow row;
            for (int column = 0; column < ColumnCount; ++column) {
                row.values[column] = query.value(column);
                row.isNull[column] = query.isNull(column);
            }
            rows.append(std::move(row));
        }
        // An error in the middle of the reading does not drop the rows already copied. They are
        // still converted below, and the result carries both the records and this failure, unless
        // a bad record replaces it.
        if (query.lastError().isValid())
            result.failure = databaseFailure(query.lastError());
    }
    // The rows are taken before anything else may run, so a nested handler that writes to or
    // closes the database cannot pull them from under this reading.
    for (const RawRow& row : std::as_const(rows)) {
        if (beforeEachRecord)
            beforeEachRecord();
        auto record = recordOf(row);
        if (auto* failure = std::get_if<DeviceFailure>(&record)) {
            result.failure = std::move(*failure);
            return result;
        }
        result.records.append(std::move(std::get<DeviceRecord>(record)));
    }
    return result;
}

// Looks the device up by type and number, then takes one of two paths: an unknown device is
// inserted if its address is free, a known one is refreshed if its address is unchanged. On a
// database failure the outcome's failure is set and its answer is left untouched.
RegistrationOutcome SqliteDeviceStore::registerDevice(quint8 deviceType, qint32 deviceNumber, qint32 networkAddress) {
    RegistrationOutcome outcome;
    QSqlDatabase database;
    if (auto failure = openConnection(database)) {
        outcome.failure = failure;
        return outcome;
    }
    // Both are set together or not at all, so a rowId found below guarantees that storedAddress
    // can be read. The block ends the lookup query before IsExist or a write uses the connection.
    std::optional<qint64> rowId;
    std::optional<qint64> storedAddress;
    {
        QSqlQuery query(database);
        if (auto failure = run(query,
                               QStringLiteral("SELECT rowid, iDevNWKAddress FROM I_iDevice "
                                              "WHERE iDevType = ? AND iDevCode = ? LIMIT 1"),
                               {int(deviceType), deviceNumber})) {
            outcome.failure = failure;
            return outcome;
        }
        if (query.next()) {
            RawRow row;
            row.values[Address] = query.value(1);
            row.isNull[Address] = query.isNull(1);
            const auto address =
                integerValue(row, Address, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
            if (const auto* failure = std::get_if<DeviceFailure>(&address)) {
                outcome.failure = *failure;
                return outcome;
            }
            rowId = query.value(0).toLongLong();
            storedAddress = std::get<qint64>(address);
        } else if (query.lastError().isValid()) {
            outcome.failure = databaseFailure(query.lastError());
            return outcome;
        }
    }

    QSqlQuery write(database);
    if (!rowId) {
        // An address that cannot be checked counts as taken; IsExist reports its own failure.
        if (IsExist(networkAddress)) {
            outcome.answer = RegistrationAnswer::AddressInUse;
            return outcome;
        }
        if (auto failure =
                run(write,
                    QStringLiteral("INSERT INTO I_iDevice (iDevCode, iDevType, sDevName, iDevNWKAddress, "
                                   "iDevState, sLoginUser) VALUES (?, ?, ?, ?, 1, ?)"),
                    {deviceNumber, int(deviceType), deviceTypeName(deviceType), networkAddress, emptyText()})) {
            outcome.failure = failure;
            return outcome;
        }
        outcome.answer = RegistrationAnswer::Accepted;
        return outcome;
    }
    // A known device keeps its stored address. If it is stored at 100 and registers from 101, the
    // answer is NumberInUse and the row stays as it was; from 100 the row is refreshed.
    if (*storedAddress != networkAddress) {
        outcome.answer = RegistrationAnswer::NumberInUse;
        return outcome;
    }
    // A node that registers again starts afresh: nobody is logged in on it any more.
    if (auto failure = run(write,
                           QStringLiteral("UPDATE I_iDevice SET sDevName = ?, iDevState = 1, sLoginUser = ? "
                                          "WHERE rowid = ?"),
                           {deviceTypeName(deviceType), emptyText(), *rowId})) {
        outcome.failure = failure;
        return outcome;
    }
    outcome.answer = RegistrationAnswer::Accepted;
    return outcome;
}

} // namespace relvano::devices
