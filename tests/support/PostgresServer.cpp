/*
 * Runs a throwaway PostgreSQL cluster by driving the installed command-line tools. start() writes
 * the password and driver files, hands the folder to another user when root, then runs initdb and
 * pg_ctl; SQL goes through psql. These calls share runTool, which supplies the password and
 * collects the output for error texts. m_running makes repeated starts and stops harmless, and SQL
 * needs a started server.
 */
#include "PostgresServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QVersionNumber>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace relvano::testing {

namespace {

// Longer than the 60 seconds pg_ctl is told to wait, so that pg_ctl reports a slow start itself
// before it is killed here.
constexpr int ToolTimeout = 120'000; // ms; initdb on a loaded machine takes a few seconds

// The newest /usr/lib/postgresql/<version>/bin, or RELVANO_PG_BIN when set.
QString findBinaries() {
    // Taken as it stands, even if older than an installed version; start() checks that it holds
    // initdb.
    const QString configured = qEnvironmentVariable("RELVANO_PG_BIN");
    if (!configured.isEmpty())
        return configured;
    QString best;
    QVersionNumber bestVersion;
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber version = QVersionNumber::fromString(entry);
        // Versions compare as numbers, so 10 beats 9.6, which a text comparison would get wrong. A
        // folder without initdb, such as a client-only install, is passed over, and so is a name
        // that does not begin with a number, since its null version is not greater than the null
        // start value.
        if (QFileInfo::exists(root.filePath(entry + u"/bin/initdb")) && version > bestVersion) {
            bestVersion = version;
            best = root.filePath(entry + u"/bin");
        }
    }
    return best;
}

bool runningAsRoot() {
    return ::geteuid() == 0;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Hands the folder and everything below it to "nobody", who runs the server when we are root.
bool giveToServerUser(const QString& path) {
    const passwd* user = ::getpwnam("nobody");
    if (!user)
        return false;
    if (::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) != 0)
        return false;
    const QFileInfo info(path);
    // Linked folders are not entered, which keeps the recursion from leaving the tree or running
    // in a loop.
    if (info.isDir() && !info.isSymLink()) {
        for (const QString& entry : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (!giveToServerUser(path + u'/' + entry))
                return false;
        }
    }
    return true;
}

} // namespace

PostgresServer::PostgresServer()
    : m_folder(QDir::tempPath() + QStringLiteral("/relvano-pg-XXXXXX"))
    , m_binaries(findBinaries()) {}

PostgresServer::~PostgresServer() {
    // Members are destroyed after this body, so the server is down before m_folder deletes the
    // cluster under it.
    stop();
}

QString PostgresServer::socketFolder() const {
    return m_folder.path() + QStringLiteral("/socket");
}

QString PostgresServer::odbcFolder() const {
    return m_folder.path() + QStringLiteral("/odbc");
}

QString PostgresServer::psqlOdbcDriver() {
    return QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so");
}

// True only when the tool ran to its end and exited with 0. The output holds stdout and stderr
// together, or begins with the tool's name when it could not start or ran out of time.
bool PostgresServer::runTool(const QString& tool, const QStringList& arguments, bool asServerUser,
                             const QByteArray& input, QString& output) const {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The server user can enter this folder, while the test's own working directory may be closed
    // to it.
    process.setWorkingDirectory(m_folder.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets psql log in without a prompt, which nobody would answer.
    environment.insert(QStringLiteral("PGPASSWORD"), QString::fromUtf16(Password));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    const QString program = m_binaries + u'/' + tool;
    // initdb and the server refuse to run as root, so runuser switches to nobody; "--" ends its
    // own options, leaving -D and the rest to the tool.
    if (asServerUser && runningAsRoot()) {
        process.setProgram(QStringLiteral("runuser"));
        process.setArguments(
            QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), program} + arguments);
    } else {
        process.setProgram(program);
        process.setArguments(arguments);
    }
    process.start();
    if (!process.waitForStarted(ToolTimeout)) {
        output = tool + u": " + process.errorString();
        return false;
    }
    if (!input.isEmpty())
        process.write(input);
    // psql reads its script until end of input, so without this it would wait until the timeout.
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(ToolTimeout);
    output = QString::fromUtf8(process.readAll());
    if (!finished) {
        process.kill();
        // Reaps the killed process before its QProcess object is destroyed.
        process.waitForFinished();
        output = tool + u" did not finish: " + output;
        return false;
    }
    // The exit code means nothing after a crash, hence both tests.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PostgresServer::start(QString& error) {
    if (m_running)
        return true;
    if (!m_folder.isValid()) {
        error = QStringLiteral("cannot create a temporary folder for PostgreSQL");
        return false;
    }
    if (m_binaries.isEmpty() || !QFileInfo::exists(m_binaries + u"/initdb")) {
        error = QStringLiteral("PostgreSQL server binaries not found (install postgresql; scripts/setup does)");
        return false;
    }
    if (!QFileInfo::exists(psqlOdbcDriver())) {
        error = psqlOdbcDriver() + u" not found (install odbc-postgresql; scripts/setup does)";
        return false;
    }
    const QString root = m_folder.path();
    QDir().mkpath(socketFolder());
    QDir().mkpath(odbcFolder());
    const QString passwordFile = root + QStringLiteral("/password");
    // initdb takes the password from the first line of this file.
    if (!writeFile(passwordFile, QString::fromUtf16(Password).toUtf8() + '\n') ||
        !writeFile(odbcFolder() + QStringLiteral("/odbcinst.ini"),
                   "[SQL Server]\nDescription=psqlODBC standing in for the SQL Server driver\nDriver=" +
                       psqlOdbcDriver().toUtf8() + "\n")) {
        error = QStringLiteral("cannot write the PostgreSQL fixture's files");
        return false;
    }
    // The temporary folder is open to its owner only. This step follows the writing of the files
    // so that the recursive change of owner covers them too; otherwise initdb, running as nobody,
    // could not read the password file.
    if (runningAsRoot() &&
        (!QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther) ||
         !giveToServerUser(root))) {
        error = QStringLiteral("cannot hand the PostgreSQL folder to the user nobody");
        return false;
    }

    const QString data = root + QStringLiteral("/data");
    QString output;
    // A server stopped by a test starts again on its cluster.
    if (!QFileInfo::exists(data + QStringLiteral("/PG_VERSION")) &&
        !runTool(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-U"), QString::fromUtf16(User),
                  QStringLiteral("--pwfile=") + passwordFile, QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--auth=scram-sha-256"), QStringLiteral("-N")},
                 true, {}, output)) {
        error = u"initdb failed: " + output;
        return false;
    }
    // Only the Unix socket in our folder: no TCP port, so no clash with other servers.
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses= -c fsync=off -c synchronous_commit=off "
                                           "-c full_page_writes=off")
                                .arg(m_port)
                                .arg(socketFolder());
    // With -w, success means that the server accepts connections, so SQL can follow at once.
    // Turning fsync off is acceptable for data that is thrown away.
    if (!runTool(QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), data, QStringLiteral("-l"), root + QStringLiteral("/server.log"),
                  QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"), options,
                  QStringLiteral("start")},
                 true, {}, output)) {
        // The server's own messages go to this log and not to pg_ctl's output, so the error
        // carries both.
        QFile log(root + QStringLiteral("/server.log"));
        log.open(QIODevice::ReadOnly);
        error = u"pg_ctl start failed: " + output + QString::fromUtf8(log.readAll());
        return false;
    }
    m_running = true;
    return true;
}

void PostgresServer::stop() {
    if (!m_running)
        return;
    // Immediate mode skips the shutdown checkpoint; a later start() recovers the cluster from its
    // write-ahead log.
    QString output;
    (void)runTool(QStringLiteral("pg_ctl"),
                  {QStringLiteral("-D"), m_folder.path() + QStringLiteral("/data"), QStringLiteral("-m"),
                   QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
                  true, {}, output);
    m_running = false;
}

// The script travels through standard input, so its size is not bound by the limit on arguments.
// -X keeps a personal psqlrc out. Statements before a failing one stay committed unless the script
// opens its own transaction.
bool PostgresServer::runSql(const QString& database, const QByteArray& sql, QString& error) const {
    QString output;
    if (runTool(QStringLiteral("psql"),
                {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                 QStringLiteral("-h"), socketFolder(), QStringLiteral("-p"), QString::number(m_port),
                 QStringLiteral("-U"), QString::fromUtf16(User), QStringLiteral("-d"), database},
                false, sql, output))
        return true;
    error = u"psql failed: " + output;
    return false;
}

// Connects to the "postgres" database, which initdb creates, because the new one does not exist
// yet. template0 allows an encoding to be named whatever template1 uses, and the quotes keep the
// case of the name.
bool PostgresServer::createDatabase(const QString& database, QString& error) const {
    return runSql(QStringLiteral("postgres"),
                  "CREATE DATABASE \"" + database.toUtf8() + "\" ENCODING 'UTF8' TEMPLATE template0;", error);
}

// Call this before the first ODBC connection. The values stay set in the process after the server
// is gone; runSql does not need them, as it passes socket folder and port itself.
void PostgresServer::exportEnvironment() const {
    qputenv("ODBCSYSINI", QFile::encodeName(odbcFolder()));
    qputenv("PGPORT", QByteArray::number(m_port));
    qputenv("PGHOST", QFile::encodeName(socketFolder()));
}

} // namespace relvano::testing
