// export_bench [ROUNDS]: fills a private PostgreSQL server with a full-size menu (99 categories of
// 100 dishes, 99 set meals and 99 recommendation groups of 100 dishes each, 999 + 899 + 100 list
// rows, 99 areas of 100 dining tables, 10,000 standard portions), then times, alternately, the
// export run and a bare fetch of the same thirteen queries through the same ODBC driver (every
// column of every row read as text, nothing written). Prints the medians and their ratio.
#include "BenchConsole.h"
#include "export/ConnectionText.h"
#include "export/ExportRun.h"
#include "export/ExportTables.h"
#include "export/TableExporter.h"
#include "foundation/Foundation.h"
#include "support/FullSizeMenu.h"
#include "support/PostgresServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace relvano;

// Returns false in every case, so a bool function can report and fail in one statement; in main
// the conditional around it therefore yields exit code 1.
bool fail(const QString& message) {
    std::fprintf(stderr, "export_bench: %s\n", message.toUtf8().constData());
    return false;
}

// Every column of every row of the thirteen queries read as wide text, nothing kept: the floor
// under any export through this driver.
bool bareFetch(const QString& connection, const QStringList& queries, qint64& rows) {
    // ODBC fixes the order here: the environment comes first, its version must be declared before
    // a connection handle is allocated from it, and statements hang off the connection.
    SQLHENV environment = nullptr;
    SQLHDBC database = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment);
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, environment, &database);
    // The connection text's length is given in characters, not bytes, and SQL_DRIVER_NOPROMPT
    // makes an incomplete text an error instead of a dialog.
    const SQLRETURN connected = SQLDriverConnectW(
        database, nullptr, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(connection.utf16())),
        SQLSMALLINT(connection.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(connected))
        return fail(QStringLiteral("bare fetch: cannot connect"));
    // Reset on each call, so the caller's count covers one pass over all queries and doesn't add
    // up over the rounds.
    rows = 0;
    SQLWCHAR buffer[256];
    for (const QString& query : queries) {
        SQLHSTMT statement = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, database, &statement);
        if (!SQL_SUCCEEDED(SQLExecDirectW(statement,
                                          const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(query.utf16())),
                                          SQLINTEGER(query.size()))))
            return fail(u"bare fetch: query refused: " + query);
        SQLSMALLINT columns = 0;
        SQLNumResultCols(statement, &columns);
        // SQL_NO_DATA isn't a success code, so the loop ends after the last row; a query without
        // rows never enters it.
        while (SQL_SUCCEEDED(SQLFetch(statement))) {
            ++rows;
            // ODBC numbers result columns from 1; column 0 is the bookmark. Reading them in
            // ascending order suits drivers that can't go back within a row.
            for (SQLUSMALLINT column = 1; column <= columns; ++column) {
                // Receives the value's length or SQL_NULL_DATA. Without it, a NULL column would
                // make SQLGetData fail. The buffer size passed along is in bytes, hence sizeof and
                // not the element count.
                SQLLEN indicator = 0;
                SQLGetData(statement, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
            }
        }
        // Also closes the cursor, so each query starts with a fresh statement on the same
        // connection.
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
    }
    // Teardown runs backwards: a connection must be disconnected before its handle is freed, and
    // the environment goes last.
    SQLDisconnect(database);
    SQLFreeHandle(SQL_HANDLE_DBC, database);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return true;
}

// CPU seconds of this process so far (user and system).
double processorSeconds() {
    // RUSAGE_SELF covers all threads of this process but not other processes, so the database
    // server's work isn't in the figure. Microseconds are summed before dividing, so no carry is
    // needed: 700000 + 600000 adds 1.3 s.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Takes a copy, so sorting leaves the caller's order alone. With an even count it picks the upper
// middle value: of 4 sorted values, index 2, the third. The list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Text that isn't a number converts to 0 and is raised to 1, so at least one round is recorded
    // and the medians have a value.
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;

    testing::PostgresServer server;
    QString error;
    QFile schema(QStringLiteral(RELVANO_SOURCE_DIR "/docs/restaurant-schema.sql"));
    if (!server.start(error) || !server.createDatabase(QStringLiteral("menu"), error) ||
        !schema.open(QIODevice::ReadOnly) ||
        !server.runSql(QStringLiteral("menu"), schema.readAll() + testing::FullSizeMenuRows, error))
        return fail(error) ? 0 : 1;
    server.exportEnvironment();

    // The application folder: the reference query files and DBSet.ini pointing at the server.
    QTemporaryDir appDir;
    QDir().mkpath(appDir.filePath(QStringLiteral("SQL")));
    QDir().mkpath(appDir.filePath(QStringLiteral("Log")));
    const QDir referenceQueries(QStringLiteral(RELVANO_SOURCE_DIR "/appdir/SQL"));
    QStringList queries;
    // The export's folder and the bare fetch's list are filled from the same reference files, so
    // both sides run the same queries.
    for (const exports::TableDescriptor& table : exports::exportTables()) {
        const QString name = QString::fromUtf16(table.stem) + u".sql";
        QFile::copy(referenceQueries.filePath(name), appDir.filePath(u"SQL/" + name));
        queries.append(exports::readQueryFile(referenceQueries.filePath(name)).value_or(QString()));
    }
    // One settings object feeds both DBSet.ini and the bare fetch's connection text, which keeps
    // the two on the same database.
    exports::DbSettings settings{server.socketFolder(), QStringLiteral("menu"),
                                 QString::fromUtf16(testing::PostgresServer::User),
                                 QString::fromUtf16(testing::PostgresServer::Password)};
    QFile dbSet(appDir.filePath(QStringLiteral("DBSet.ini")));
    dbSet.open(QIODevice::WriteOnly);
    dbSet.write("[DB]\r\nSQLServer=" + settings.SQLServer.toUtf8() +
                "\r\nDatabase=menu\r\nUID=" + settings.UID.toUtf8() + "\r\nPWD=" + settings.PWD.toUtf8() + "\r\n");
    // Closing flushes the buffered text to disk before the export run starts.
    dbSet.close();

    foundation::SystemClock clock;
    bench::BenchConsole console;
    foundation::Foundation foundation(foundation::AppFolder(appDir.path()), clock, console, foundation::EventPump());
    const QString connection = exports::connectionText(settings);

    std::vector<double> exportTimes;
    std::vector<double> fetchTimes;
    std::vector<double> exportProcessor;
    std::vector<double> fetchProcessor;
    qint64 rows = 0;
    // Runs rounds + 1 passes: with 5 rounds, six exports and six fetches, of which five each are
    // recorded.
    for (int round = 0; round <= rounds; ++round) { // round 0 warms the server's caches
        // Leaves only this round's messages to be quoted if the export fails.
        console.messages.clear();
        QElapsedTimer timer;
        // CPU time is sampled outside the wall-clock interval, before the timer starts and after
        // it is read, so the sampling isn't part of the measured seconds.
        double processor = processorSeconds();
        timer.start();
        exports::ExportRun run(foundation);
        const bool written = run.Create_TXT();
        const double exportSeconds = double(timer.nsecsElapsed()) / 1e9;
        const double exportCpu = processorSeconds() - processor;
        if (!written)
            return fail(u"export failed: " + console.messages.join(u" | ")) ? 0 : 1;

        processor = processorSeconds();
        // The fetch's time includes connecting and disconnecting, since bareFetch does both on
        // each call.
        timer.restart();
        if (!bareFetch(connection, queries, rows))
            return 1;
        const double fetchSeconds = double(timer.nsecsElapsed()) / 1e9;
        const double fetchCpu = processorSeconds() - processor;
        if (round > 0) {
            exportTimes.push_back(exportSeconds);
            fetchTimes.push_back(fetchSeconds);
            exportProcessor.push_back(exportCpu);
            fetchProcessor.push_back(fetchCpu);
        }
    }

    qint64 bytes = 0;
    for (const QFileInfo& file : QDir(appDir.filePath(QStringLiteral("TXT"))).entryInfoList(QDir::Files))
        bytes += file.size();
    const double exportSeconds = median(exportTimes);
    const double fetchSeconds = median(fetchTimes);
    std::printf("rows fetched per run:     %lld (13 queries)\n", static_cast<long long>(rows));
    std::printf("files written per run:    %lld bytes (data and index files)\n", static_cast<long long>(bytes));
    std::printf("export run (median of %d): %.3f s\n", rounds, exportSeconds);
    std::printf("bare fetch (median of %d): %.3f s\n", rounds, fetchSeconds);
    std::printf("processor time of this process (median): export %.3f s, fetch %.3f s\n", median(exportProcessor),
                median(fetchProcessor));
    // A quotient of two medians, not a median of per-round ratios: 0.600 s against 0.400 s prints
    // 1.50. The target is only printed; the exit code is 0 whatever the ratio.
    std::printf("ratio export / fetch:     %.2f (target: at most 1.50)\n", exportSeconds / fetchSeconds);
    return 0;
}
