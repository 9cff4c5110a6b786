/*
 * Connects to a database through unixODBC, runs queries and turns the columns of each row into
 * text. open() allocates the environment and then the connection, and close() takes them down in
 * reverse; execute() puts the statement handle into an OdbcStatement, sorts its columns into kinds
 * and, if the driver allows it, binds them to one shared buffer. After a fetch, readText() chooses
 * the reader by the column's kind, and the value comes from that buffer or, without bindings, from
 * SQLGetData. Diagnostics belong to a handle, so they are collected before the handle is freed.
 */
#include "OdbcConnection.h"

#include "RecordFormat.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

// fromWide() and wide() only cast pointers between the two character types, which needs equal
// sizes.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must use 2-byte wide characters");

namespace relvano::exports {

namespace {

// Seconds a connection attempt may take before the driver gives up.
constexpr SQLULEN LoginTimeout = 15;

// The length counts characters, not bytes; the result is a copy, so the source buffer may be
// reused.
QString fromWide(const SQLWCHAR* text, qsizetype length) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

// Points into the storage of the text itself, so the text must stay alive and unchanged while the
// pointer is in use.
const SQLWCHAR* wide(const QString& text) {
    return reinterpret_cast<const SQLWCHAR*>(text.utf16());
}

// Gathers up to eight diagnostic records of the handle: state and native number come from the
// first, the messages of all are joined. A null handle gives an empty error. It must run before
// another ODBC call on the same handle, since that call replaces the records.
OdbcError diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    OdbcError error;
    if (!handle)
        return error;
    for (SQLSMALLINT record = 1; record <= 8; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[1024];
        SQLSMALLINT length = 0;
        const SQLRETURN result = SQLGetDiagRecW(handleType, handle, record, state, &native, message,
                                                SQLSMALLINT(std::size(message)), &length);
        if (!SQL_SUCCEEDED(result))
            break;
        // For a message that was cut, the driver reports the full length: with 1500 reported, only
        // the 1023 characters in front of the terminating zero are taken.
        const qsizetype kept = std::min<qsizetype>(length, qsizetype(std::size(message)) - 1);
        QString text = fromWide(message, kept).trimmed();
        if (record == 1) {
            error.sqlState = fromWide(state, 5);
            error.nativeError = native;
        }
        if (!text.isEmpty())
            error.message += (error.message.isEmpty() ? QString() : QStringLiteral(" ")) + text;
    }
    return error;
}

// For failures found here and not by a driver: the native number is 0 and the state is chosen by
// the caller.
OdbcError ownError(const char* state, const QString& message) {
    return OdbcError{QString::fromLatin1(state), 0, message};
}

} // namespace

ConnectFailure classifyConnectFailure(const OdbcError& error) {
    // IM states come from the driver manager, and open() uses IM004 itself when there is no
    // environment. A driver library that cannot be loaded comes under the general state 01000, so
    // there the message has to decide.
    const QString& state = error.sqlState;
    if (state.startsWith(u"IM") ||
        (state == u"01000" && error.message.contains(u"[Driver Manager]") && error.message.contains(u"Can't open lib")))
        return ConnectFailure::DataAccessMissing;
    // Drivers differ in how they say the server is down (08001, 08S01, or a plain HY000): once
    // the driver is loaded, every failure to connect is a link that could not be made.
    return ConnectFailure::LinkRefused;
}

// With "ABC" and a zero in the buffer and 2 reported, buffer[2] is 'C', the search finds the zero
// at 3 and 3 is returned. The buffer must be defined up to its capacity or its first zero, as the
// search reads past the reported length.
qsizetype writtenTextLength(const char16_t* buffer, qsizetype reportedLength, qsizetype capacity) {
    // A negative length or one at or beyond the capacity goes back unchanged, before it could be
    // used as an index.
    if (reportedLength < 0 || reportedLength >= capacity || buffer[reportedLength] == u'\0')
        return reportedLength;
    for (qsizetype end = reportedLength + 1; end < capacity; ++end) {
        if (buffer[end] == u'\0')
            return end;
    }
    return reportedLength;
}

OdbcConnection::OdbcConnection() = default;

OdbcConnection::~OdbcConnection() {
    OdbcError ignored;
    (void)close(ignored);
}

bool OdbcConnection::open(const QString& connectionText, OdbcError& error) {
    // A connection still open is given up first; failing to disconnect it does not stop the new
    // attempt.
    OdbcError ignored;
    (void)close(ignored);
    SQLHENV environment = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) {
        error = ownError("IM004", QStringLiteral("The ODBC driver manager could not create its environment"));
        return false;
    }
    // Stored at once, so that close() frees it on each failure path below.
    m_environment = environment;
    // The version must be set before a connection is allocated: ODBC refuses SQL_HANDLE_DBC on an
    // environment without one.
    if (!SQL_SUCCEEDED(
            SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
        error = diagnostics(SQL_HANDLE_ENV, environment);
        (void)close(ignored);
        return false;
    }
    SQLHDBC connection = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection))) {
        // The connection handle does not exist, so the reason is recorded on the environment it
        // was asked from.
        error = diagnostics(SQL_HANDLE_ENV, environment);
        (void)close(ignored);
        return false;
    }
    m_connection = connection;
    // The result is not checked: a driver without this attribute can still connect. It has to be
    // set before connecting to have effect on the attempt.
    SQLSetConnectAttrW(connection, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(LoginTimeout), 0);
    const SQLRETURN result =
        SQLDriverConnectW(connection, nullptr, const_cast<SQLWCHAR*>(wide(connectionText)),
                          SQLSMALLINT(connectionText.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(result)) {
        // Read before close(), which frees the handle that holds the records.
        error = diagnostics(SQL_HANDLE_DBC, connection);
        (void)close(ignored);
        return false;
    }
    // Set only now, so that close() after a failed attempt frees the handles without calling
    // SQLDisconnect.
    m_connected = true;
    SQLUINTEGER extensions = 0;
    // Binding is used only if SQLGetData may read a bound column again, since readWide() does that
    // for long texts. A driver that does not answer the question counts as one that cannot.
    m_readsBoundColumns =
        SQL_SUCCEEDED(SQLGetInfoW(connection, SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr)) &&
        (extensions & SQL_GD_BOUND) != 0;
    return true;
}

// The order is the reverse of open(): ODBC does not free an environment that still has a
// connection. Members are reset on the way, so a second call does nothing and returns true, and
// error is written only when the disconnect fails.
bool OdbcConnection::close(OdbcError& error) {
    bool closed = true;
    if (m_connected) {
        if (!SQL_SUCCEEDED(SQLDisconnect(static_cast<SQLHDBC>(m_connection)))) {
            error = diagnostics(SQL_HANDLE_DBC, m_connection);
            closed = false;
        }
        m_connected = false;
    }
    if (m_connection) {
        SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
        m_connection = nullptr;
    }
    if (m_environment) {
        SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
        m_environment = nullptr;
    }
    return closed;
}

std::unique_ptr<OdbcStatement> OdbcConnection::execute(const QString& query, OdbcError& error) {
    // Without this check the null connection handle would go to the driver manager, and there
    // would be no handle to read a reason from.
    if (!m_connected) {
        error = ownError("08003", QStringLiteral("Operation is not allowed when the object is closed."));
        return nullptr;
    }
    SQLHSTMT handle = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_connection, &handle))) {
        error = diagnostics(SQL_HANDLE_DBC, m_connection);
        return nullptr;
    }
    // The statement owns the handle from here on, so the returns below free it. The constructor is
    // private and open to this class as a friend, which std::make_unique could not use.
    std::unique_ptr<OdbcStatement> statement(new OdbcStatement(handle));
    const SQLRETURN result = SQLExecDirectW(handle, const_cast<SQLWCHAR*>(wide(query)), SQLINTEGER(query.size()));
    // SQL_NO_DATA is no failure here: ODBC 3 gives it for an UPDATE or DELETE that touched no row.
    if (!SQL_SUCCEEDED(result) && result != SQL_NO_DATA) {
        error = diagnostics(SQL_HANDLE_STMT, handle);
        return nullptr;
    }
    // The kinds must be known before bindColumns(), which takes types and sizes from them.
    if (!statement->describe(error))
        return nullptr;
    if (m_readsBoundColumns)
        statement->bindColumns();
    return statement;
}

OdbcStatement::OdbcStatement(void* statement)
    : m_statement(statement) {}

// A statement does not keep its connection alive: it has to be destroyed before the connection is
// closed, because SQLDisconnect frees the statements of the connection as well.
OdbcStatement::~OdbcStatement() {
    if (m_statement) {
        // The result is ignored, since a query without a result has no cursor to close.
        SQLCloseCursor(m_statement);
        SQLFreeHandle(SQL_HANDLE_STMT, m_statement);
    }
}

bool OdbcStatement::describe(OdbcError& error) {
    SQLSMALLINT count = 0;
    // A query that returns no result set gives 0 columns, which leaves m_columns empty and still
    // succeeds.
    if (!SQL_SUCCEEDED(SQLNumResultCols(m_statement, &count))) {
        error = diagnostics(SQL_HANDLE_STMT, m_statement);
        return false;
    }
    m_columns.clear();
    for (SQLUSMALLINT column = 1; column <= count; ++column) {
        // Only the type: asking for a column's size or whether it may be NULL costs some drivers a
        // catalog query on the server for every result. The name is not needed either, but the
        // driver manager insists on a place for it.
        SQLWCHAR name[2];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        // A name longer than one character is cut, which ODBC reports as SQL_SUCCESS_WITH_INFO,
        // and that still counts as success.
        if (!SQL_SUCCEEDED(SQLDescribeColW(m_statement, column, name, SQLSMALLINT(std::size(name)), &nameLength, &type,
                                           nullptr, nullptr, nullptr))) {
            error = diagnostics(SQL_HANDLE_STMT, m_statement);
            return false;
        }
        Kind kind = Kind::Text;
        switch (type) {
        // Exact numbers are read as characters, so a long decimal does not lose digits in a binary
        // floating-point type.
        case SQL_DECIMAL:
        case SQL_NUMERIC:
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_TINYINT:
        case SQL_BIGINT:
            kind = Kind::Number;
            break;
        case SQL_REAL:
            kind = Kind::Real;
            break;
        // SQL_FLOAT is a double precision type in ODBC; only SQL_REAL is single precision.
        case SQL_FLOAT:
        case SQL_DOUBLE:
            kind = Kind::Double;
            break;
        case SQL_BIT:
            kind = Kind::Flag;
            break;
        // Each date and time type is listed with both its ODBC 3 and its ODBC 2 code, as a driver
        // may report either.
        case SQL_TYPE_DATE:
        case SQL_DATE:
            kind = Kind::Date;
            break;
        case SQL_TYPE_TIME:
        case SQL_TIME:
            kind = Kind::Time;
            break;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TIMESTAMP:
            kind = Kind::Timestamp;
            break;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            kind = Kind::Binary;
            break;
        // Character types and types not named above are left to the driver to convert to text.
        default:
            kind = Kind::Text;
        }
        m_columns.push_back(kind);
    }
    return true;
}

namespace {

// Wide characters of a bound text, the terminating zero included; a longer text is read again whole.
constexpr SQLLEN BoundCharacters = 256;

// The room a bound value takes in the buffer: whole 8-byte words, so that every value is aligned.
qsizetype roomFor(SQLLEN size) {
    // Rounds up to the next multiple of 8: 1 and 4 give 8, 16 stays 16, and a text of 512 bytes
    // stays 512.
    return (qsizetype(size) + 7) / 8 * 8;
}

} // namespace

// readFixed() copies bound values without a conversion, so for each kind the type and size here
// must agree with what readText() asks for.
OdbcStatement::BoundType OdbcStatement::boundType(Kind kind) {
    switch (kind) {
    case Kind::Text:
    case Kind::Number:
        return {SQL_C_WCHAR, BoundCharacters * SQLLEN(sizeof(SQLWCHAR))};
    case Kind::Real:
        return {SQL_C_FLOAT, sizeof(float)};
    case Kind::Double:
        return {SQL_C_DOUBLE, sizeof(double)};
    case Kind::Flag:
        return {SQL_C_BIT, sizeof(unsigned char)};
    case Kind::Date:
        return {SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT)};
    case Kind::Time:
        return {SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT)};
    case Kind::Timestamp:
        return {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)};
    case Kind::Binary:
        break;
    }
    return {SQL_C_BINARY, sizeof(quint64)}; // only whether it is NULL matters
}

// The first pass lays out the offsets, the second hands out addresses, since the buffer must have
// its final size before the driver learns where it is. A Text column followed by a Real one gets
// offsets 0 and 512 and a buffer of 520 bytes, that is 65 words.
void OdbcStatement::bindColumns() {
    static_assert(sizeof(SQLLEN) == sizeof(qint64));
    m_bindings.assign(m_columns.size(), Binding{});
    qsizetype room = 0;
    for (size_t column = 0; column < m_columns.size(); ++column) {
        m_bindings[column].offset = room;
        m_bindings[column].capacity = boundType(m_columns[column]).size;
        room += roomFor(m_bindings[column].capacity);
    }
    // Buffers and indicators stay where they are from here on: the driver writes to them on each fetch.
    m_buffer.assign(size_t(room) / sizeof(quint64), 0);
    for (size_t column = 0; column < m_columns.size(); ++column) {
        Binding& binding = m_bindings[column];
        // ODBC numbers columns from 1, the vectors from 0. The indicator's address is kept by the
        // driver too, so m_bindings must not be resized while the columns are bound.
        if (!SQL_SUCCEEDED(SQLBindCol(m_statement, SQLUSMALLINT(column + 1), boundType(m_columns[column]).cType,
                                      reinterpret_cast<char*>(m_buffer.data()) + binding.offset, binding.capacity,
                                      reinterpret_cast<SQLLEN*>(&binding.indicator)))) {
            // Releases the columns bound so far before their buffers go. Empty bindings then make
            // the readers use SQLGetData, so the query itself does not fail.
            SQLFreeStmt(m_statement, SQL_UNBIND);
            m_bindings.clear();
            m_buffer.clear();
            return;
        }
    }
}

// A driver that does not know the count answers -1 itself, so callers see one value for both that
// and a failed call.
qint64 OdbcStatement::rowCountHint() const {
    SQLLEN rows = -1;
    if (!SQL_SUCCEEDED(SQLRowCount(m_statement, &rows)))
        return -1;
    return rows;
}

OdbcStatement::Fetch OdbcStatement::fetch(OdbcError& error) {
    const SQLRETURN result = SQLFetch(m_statement);
    if (result == SQL_NO_DATA)
        return Fetch::End;
    // A bound text too long for its buffer makes the fetch return SQL_SUCCESS_WITH_INFO; it still
    // counts as a row, and readWide() gets the rest.
    if (!SQL_SUCCEEDED(result)) {
        error = diagnostics(SQL_HANDLE_STMT, m_statement);
        return Fetch::Failed;
    }
    return Fetch::Row;
}

// Takes a short text from the bound buffer and otherwise collects it through SQLGetData. Only
// Read::Value makes the text meaningful: a bound NULL leaves in it what the previous read put
// there.
OdbcStatement::Read OdbcStatement::readWide(int column, QString& text, OdbcError& error) {
    static_assert(sizeof(SQLWCHAR) == sizeof(QChar));
    if (!m_bindings.empty()) {
        const Binding& binding = m_bindings[size_t(column)];
        if (binding.indicator == SQL_NULL_DATA)
            return Read::Null;
        // A text that filled its buffer may go on: it is read again, whole.
        if (binding.indicator != SQL_NO_TOTAL && binding.indicator >= 0 &&
            binding.indicator < binding.capacity - SQLLEN(sizeof(SQLWCHAR))) {
            const auto* written =
                reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(m_buffer.data()) + binding.offset);
            const qsizetype length = writtenTextLength(written, qsizetype(binding.indicator / SQLLEN(sizeof(SQLWCHAR))),
                                                       qsizetype(binding.capacity / SQLLEN(sizeof(SQLWCHAR))));
            text.resize(length);
            std::memcpy(static_cast<void*>(text.data()), written, size_t(length) * sizeof(char16_t));
            return Read::Value;
        }
    }
    // Read straight into the text, a piece at a time; the text keeps its storage from row to row.
    constexpr SQLLEN Piece = 256; // characters, the terminating zero included
    qsizetype length = 0;
    for (;;) {
        // Each round makes room for one more piece behind what is there; the final resize removes
        // what was not used.
        text.resize(length + Piece);
        SQLLEN indicator = 0;
        const SQLRETURN result = SQLGetData(m_statement, SQLUSMALLINT(column + 1), SQL_C_WCHAR, text.data() + length,
                                            Piece * SQLLEN(sizeof(SQLWCHAR)), &indicator);
        // SQL_NO_DATA means that the earlier pieces were already the whole value; NULL can show up
        // only in the first round.
        if (result == SQL_NO_DATA || (SQL_SUCCEEDED(result) && indicator == SQL_NULL_DATA)) {
            text.resize(length);
            return result == SQL_NO_DATA ? Read::Value : Read::Null;
        }
        if (!SQL_SUCCEEDED(result)) {
            text.resize(length);
            error = diagnostics(SQL_HANDLE_STMT, m_statement);
            return Read::Failed;
        }
        // SQL_SUCCESS_WITH_INFO alone may be some other warning, so the indicator must also say
        // that the rest did not fit, or that its length is unknown.
        const bool truncated = result == SQL_SUCCESS_WITH_INFO &&
                               (indicator == SQL_NO_TOTAL || indicator / SQLLEN(sizeof(SQLWCHAR)) >= Piece);
        // A cut piece holds 255 characters and a zero, which the next piece overwrites. A text of
        // 600 characters comes as 255, 255 and 90, with indicators of 1200, 690 and 180 bytes.
        length += truncated ? Piece - 1
                            : writtenTextLength(reinterpret_cast<const char16_t*>(text.constData()) + length,
                                                std::min(indicator / SQLLEN(sizeof(SQLWCHAR)), Piece - 1), Piece);
        if (!truncated) {
            text.resize(length);
            return Read::Value;
        }
    }
}

// Column numbers are checked here alone; readWide() and readFixed() index the bindings without a
// check of their own.
OdbcStatement::Read OdbcStatement::readText(int column, QString& text, OdbcError& error) {
    if (column < 0 || column >= columnCount()) {
        error = ownError("07009", QStringLiteral("Item cannot be found in the collection corresponding to the "
                                                 "requested name or ordinal (column %1).")
                                      .arg(column));
        return Read::Failed;
    }
    const auto getFixed = [&](SQLSMALLINT type, void* target, SQLLEN size) {
        return readFixed(column, type, target, size, error);
    };
    const auto unconvertible = [&](const QString& what) {
        error = ownError("22018", QStringLiteral("Type mismatch: %1 in column %2").arg(what).arg(column));
        return Read::Unconvertible;
    };
    // Large enough for the longest form, the timestamp: even with each 16-bit field at its widest
    // it takes 36 characters.
    char formatted[64];
    switch (m_columns[size_t(column)]) {
    case Kind::Text:
        return readWide(column, text, error);
    case Kind::Number: {
        // NULL and failures pass through unchanged; only a value that was really read is
        // normalized.
        const Read read = readWide(column, text, error);
        if (read != Read::Value)
            return read;
        if (!normalizeNumberText(text))
            return unconvertible(QStringLiteral("the number \"%1\"").arg(text));
        return Read::Value;
    }
    case Kind::Real: {
        float value = 0;
        // Read in the column's own precision: 0.1 stored in 4 bytes is 0.10000000149 as a double,
        // so a wider read could bring in digits that the column does not hold.
        const Read read = getFixed(SQL_C_FLOAT, &value, sizeof value);
        if (read != Read::Value)
            return read;
        // Infinity and NaN have no plain decimal form, so they are turned away before formatting.
        if (!std::isfinite(value))
            return unconvertible(QStringLiteral("a number that is not finite"));
        text = shortestText(value);
        return Read::Value;
    }
    case Kind::Double: {
        double value = 0;
        const Read read = getFixed(SQL_C_DOUBLE, &value, sizeof value);
        if (read != Read::Value)
            return read;
        if (!std::isfinite(value))
            return unconvertible(QStringLiteral("a number that is not finite"));
        text = shortestText(value);
        return Read::Value;
    }
    case Kind::Flag: {
        unsigned char value = 0;
        const Read read = getFixed(SQL_C_BIT, &value, sizeof value);
        if (read == Read::Value)
            text = value ? QStringLiteral("1") : QStringLiteral("0");
        return read;
    }
    case Kind::Date: {
        SQL_DATE_STRUCT value{};
        const Read read = getFixed(SQL_C_TYPE_DATE, &value, sizeof value);
        if (read == Read::Value) {
            // Zero padding gives a fixed width: year 2024, month 3, day 5 becomes "2024-03-05".
            std::snprintf(formatted, sizeof formatted, "%04d-%02u-%02u", int(value.year), unsigned(value.month),
                          unsigned(value.day));
            text = QString::fromLatin1(formatted);
        }
        return read;
    }
    case Kind::Time: {
        SQL_TIME_STRUCT value{};
        const Read read = getFixed(SQL_C_TYPE_TIME, &value, sizeof value);
        if (read == Read::Value) {
            std::snprintf(formatted, sizeof formatted, "%02u:%02u:%02u", unsigned(value.hour), unsigned(value.minute),
                          unsigned(value.second));
            text = QString::fromLatin1(formatted);
        }
        return read;
    }
    case Kind::Timestamp: {
        SQL_TIMESTAMP_STRUCT value{};
        const Read read = getFixed(SQL_C_TYPE_TIMESTAMP, &value, sizeof value);
        if (read == Read::Value) {
            // The fraction of a second is not written: 07:08:09.5 gives "07:08:09".
            std::snprintf(formatted, sizeof formatted, "%04d-%02u-%02u %02u:%02u:%02u", int(value.year),
                          unsigned(value.month), unsigned(value.day), unsigned(value.hour), unsigned(value.minute),
                          unsigned(value.second));
            text = QString::fromLatin1(formatted);
        }
        return read;
    }
    case Kind::Binary: {
        // A NULL still counts as NULL; any bytes cannot become text.
        if (!m_bindings.empty()) {
            // Binding stored at most 8 bytes of the value, and the indicator is the only part
            // used.
            if (m_bindings[size_t(column)].indicator == SQL_NULL_DATA)
                return Read::Null;
            return unconvertible(QStringLiteral("binary data"));
        }
        unsigned char probe = 0;
        SQLLEN indicator = 0;
        // A buffer length of 0 asks for the indicator without fetching any of the bytes.
        const SQLRETURN result = SQLGetData(m_statement, SQLUSMALLINT(column + 1), SQL_C_BINARY, &probe, 0, &indicator);
        if (SQL_SUCCEEDED(result) && indicator == SQL_NULL_DATA)
            return Read::Null;
        return unconvertible(QStringLiteral("binary data"));
    }
    }
    return Read::Failed;
}

// For a bound column the type is not used: the fetch has already converted the value, and size
// must not exceed the binding's capacity. On NULL from a binding the target is left as it was.
OdbcStatement::Read OdbcStatement::readFixed(int column, short type, void* target, qint64 size, OdbcError& error) {
    if (!m_bindings.empty()) {
        const Binding& binding = m_bindings[size_t(column)];
        if (binding.indicator == SQL_NULL_DATA)
            return Read::Null;
        std::memcpy(target, reinterpret_cast<const char*>(m_buffer.data()) + binding.offset, size_t(size));
        return Read::Value;
    }
    SQLLEN indicator = 0;
    const SQLRETURN result = SQLGetData(m_statement, SQLUSMALLINT(column + 1), type, target, size, &indicator);
    if (!SQL_SUCCEEDED(result)) {
        error = diagnostics(SQL_HANDLE_STMT, m_statement);
        return Read::Failed;
    }
    // A NULL is a successful call, told apart only by the indicator.
    return indicator == SQL_NULL_DATA ? Read::Null : Read::Value;
}

} // namespace relvano::exports
