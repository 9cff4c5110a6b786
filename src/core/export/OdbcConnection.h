// A thin owner of unixODBC handles for the export connection: connect with a connection text,
// run a query, fetch its rows and read their columns as text. Handles are freed by the destructors.
#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace relvano::exports {

// What the driver manager or the driver said about a failure (its first diagnostic record).
struct OdbcError {
    QString sqlState;       // five characters, e.g. "08001"; empty when no record was given
    qint32 nativeError = 0; // the driver's own number
    QString message;        // the records' texts, joined by blanks
};

// How a failed connection attempt is put to the operator.
enum class ConnectFailure {
    DataAccessMissing, // the driver manager or the named driver cannot be loaded
    LinkRefused,       // anything else: not running, paused, unreachable, wrong database or login
};

// Sorts a connection error: a driver that cannot be loaded (driver manager states IMxxx, or its
// "Can't open lib"), or a link that could not be made (every other failure: 08xxx, 28xxx, 3D000,
// HYT00, and the HY000 some drivers give for a server that is down).
ConnectFailure classifyConnectFailure(const OdbcError& error);

// The length in characters of a wide text that a driver wrote into a buffer of capacity
// characters and reported as reportedLength characters. Some drivers report some texts two bytes
// short (those with a character whose low byte is 0xD8 to 0xDB): when the buffer holds more text
// after the reported length, up to a terminating zero within the buffer, that whole text is the
// value. Without such a zero the reported length holds.
qsizetype writtenTextLength(const char16_t* buffer, qsizetype reportedLength, qsizetype capacity);

class OdbcStatement;

class OdbcConnection {
public:
    OdbcConnection();
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // Connects without prompting. On failure returns false, fills error and holds no connection;
    // an environment that the driver manager cannot create gives state "IM004".
    [[nodiscard]] bool open(const QString& connectionText, OdbcError& error);
    bool isOpen() const { return m_connected; }
    // Disconnects and frees the handles; false with error when the driver refused to disconnect
    // (the handles are freed all the same).
    [[nodiscard]] bool close(OdbcError& error);

    // Runs the query; nothing (with error) when it is refused or there is no open connection.
    [[nodiscard]] std::unique_ptr<OdbcStatement> execute(const QString& query, OdbcError& error);

private:
    void* m_environment = nullptr;
    void* m_connection = nullptr;
    bool m_connected = false;
    bool m_readsBoundColumns = false; // the driver reads a bound column again through SQLGetData
};

// The result of one query, read row by row; columns are numbered from 0.
class OdbcStatement {
public:
    ~OdbcStatement();
    OdbcStatement(const OdbcStatement&) = delete;
    OdbcStatement& operator=(const OdbcStatement&) = delete;

    enum class Fetch { Row, End, Failed };
    enum class Read { Value, Null, Unconvertible, Failed };

    int columnCount() const { return static_cast<int>(m_columns.size()); }
    // The number of rows of the result when the driver tells it before they are fetched, else -1.
    qint64 rowCountHint() const;
    // Moves to the next row.
    Fetch fetch(OdbcError& error);
    // The column of the current row as text: numbers in plain decimal form without trailing zeros,
    // texts as stored, dates as YYYY-MM-DD (HH:MM:SS), flags as 1 or 0. Columns of a row must be read
    // in rising order, each once. Unconvertible (error.message says why) for binary data or a number
    // that cannot be written; Failed (with error) for a column that does not exist or a driver failure.
    Read readText(int column, QString& text, OdbcError& error);

private:
    friend class OdbcConnection;
    enum class Kind { Text, Number, Real, Double, Flag, Date, Time, Timestamp, Binary };
    // A column bound to a buffer: the fetch converts it with the rest of the row, in one call.
    struct Binding {
        qsizetype offset = 0; // of the value in m_buffer
        qint64 capacity = 0;  // bytes
        qint64 indicator = 0; // the length the driver reports, or NULL
    };
    explicit OdbcStatement(void* statement);
    [[nodiscard]] bool describe(OdbcError& error);
    // Binds every column to a buffer of its own; nothing is bound when the driver refuses one.
    void bindColumns();
    struct BoundType {
        short cType = 0;
        qint64 size = 0; // bytes
    };
    // The C type and buffer size a column of that kind is bound with.
    static BoundType boundType(Kind kind);
    Read readWide(int column, QString& text, OdbcError& error);
    Read readFixed(int column, short type, void* target, qint64 size, OdbcError& error);

    void* m_statement = nullptr;
    std::vector<Kind> m_columns;
    std::vector<Binding> m_bindings; // empty: every value is read through SQLGetData
    std::vector<quint64> m_buffer;   // the bound values, aligned for every C type
};

} // namespace relvano::exports
