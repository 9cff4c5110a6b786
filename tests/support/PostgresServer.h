// A private PostgreSQL server for the export tests and benchmark: its own cluster in a temporary
// folder, reached only through a Unix socket in that folder, password login, stopped on destruction.
// Also provides the private ODBC driver registration that names psqlODBC "SQL Server".
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace relvano::testing {

class PostgresServer {
public:
    // The login of the cluster's superuser and its password; the password holds ';' and '}' so
    // that the connection text must brace it.
    static constexpr char16_t User[] = u"relvano";
    static constexpr char16_t Password[] = u"pg;pa}ss=1";

    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // initdb (as "nobody" when running as root), then pg_ctl start. False with error on failure,
    // e.g. when the PostgreSQL binaries are missing.
    [[nodiscard]] bool start(QString& error);
    void stop();
    bool isRunning() const { return m_running; }

    // Runs SQL through psql on the database (ON_ERROR_STOP); false with psql's output on failure.
    [[nodiscard]] bool runSql(const QString& database, const QByteArray& sql, QString& error) const;
    [[nodiscard]] bool createDatabase(const QString& database, QString& error) const;

    // The folder of the server's socket: the "Server" of the connection text.
    QString socketFolder() const;
    int port() const { return m_port; }
    // A folder for ODBCSYSINI whose odbcinst.ini registers "SQL Server" as psqlODBC.
    QString odbcFolder() const;
    // Sets ODBCSYSINI, PGPORT and PGHOST in this process, so that connection texts reach the server.
    void exportEnvironment() const;

    // The psqlODBC Unicode driver this fixture registers.
    static QString psqlOdbcDriver();

private:
    [[nodiscard]] bool runTool(const QString& tool, const QStringList& arguments, bool asServerUser,
                               const QByteArray& input, QString& output) const;

    QTemporaryDir m_folder;
    QString m_binaries;
    int m_port = 5432;
    bool m_running = false;
};

} // namespace relvano::testing
