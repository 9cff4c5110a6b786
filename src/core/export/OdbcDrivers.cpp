/*
 * Lists the ODBC drivers known to the driver manager, each with the library its attributes name.
 * registeredDrivers opens an environment, steps through SQLDrivers from the first entry on and
 * frees the environment before it returns the list; attributeValue picks the Driver value out of
 * the NUL-separated pairs that come with each name. Only a failed environment allocation sets
 * error.
 */
#include "OdbcDrivers.h"

#include <sql.h>
#include <sqlext.h>

#include <iterator>

namespace relvano::exports {

namespace {

// "Driver=/usr/lib/…\0Setup=…\0\0": the value of the key, empty when it is not there.
QString attributeValue(const SQLCHAR* attributes, qsizetype capacity, QByteArrayView key) {
    const char* text = reinterpret_cast<const char*>(attributes);
    qsizetype position = 0;
    // An empty string where a pair would start ends the list; the capacity bounds the walk if no
    // such end is met.
    while (position < capacity && text[position] != '\0') {
        const QByteArrayView pair(text + position, qstrnlen(text + position, size_t(capacity - position)));
        const qsizetype equals = pair.indexOf('=');
        if (equals > 0 && pair.first(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(pair.sliced(equals + 1)).trimmed();
        // The 1 steps over the NUL that closes the pair.
        position += pair.size() + 1;
    }
    return {};
}

} // namespace

std::optional<QList<RegisteredDriver>> registeredDrivers(OdbcError& error) {
    SQLHENV environment = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) {
        error = OdbcError{QStringLiteral("IM004"), 0, QStringLiteral("the ODBC driver manager cannot be set up")};
        return std::nullopt;
    }
    // The version must be set before SQLDrivers, which the driver manager otherwise refuses as a
    // call out of sequence.
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);

    QList<RegisteredDriver> drivers;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        // Both buffers start zeroed in each round, so nothing of the previous driver can be read
        // as part of this one.
        SQLCHAR name[256] = {};
        SQLCHAR attributes[4096] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT attributesLength = 0;
        const SQLRETURN result = SQLDrivers(environment, direction, name, SQLSMALLINT(std::size(name)), &nameLength,
                                            attributes, SQLSMALLINT(std::size(attributes)), &attributesLength);
        if (!SQL_SUCCEEDED(result))
            break; // SQL_NO_DATA after the last one
        direction = SQL_FETCH_NEXT;
        drivers.append(RegisteredDriver{QString::fromUtf8(reinterpret_cast<const char*>(name)).trimmed(),
                                        attributeValue(attributes, qsizetype(std::size(attributes)), "Driver")});
    }
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return drivers;
}

} // namespace relvano::exports
