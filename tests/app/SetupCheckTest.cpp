// `relvano --check-setup` run as a child process on a folder that has everything, then on a table
// of folders that each lack one thing: each gives its one problem line and exit status 1. The ODBC
// driver is registered in a private ODBCSYSINI folder, as the SQLite ODBC driver.
#include "devices/DeviceDatabase.h"
#include "foundation/Gbk.h"
#include "support/TempAppFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/file.h>
#include <functional>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

using namespace relvano;
using namespace Qt::StringLiterals;

namespace {

constexpr int Patience = 60000; // ms; a loaded machine
// The fixture registers this library under the name the program asks for. On a machine without a
// file at this path the good-folder test fails, because a registered driver whose library does not
// exist is itself a problem line (see DriverLibraryMissing).
constexpr char SqliteOdbcDriver[] = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
// Both odd characters have a meaning in an ODBC connection string: a semicolon ends an attribute
// and a closing brace ends a braced value. A plain word here would no longer exercise that
// quoting.
constexpr char Password[] = "pw;se}cret";

// Port 0 lets the system pick a free port. The probe closes when the function returns, so the
// child process can bind the number itself. Gives 0 if listening fails.
quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

struct ProgramRun {
    // Stays -1 when the process does not finish in time or crashes, so a test that expects 0 or 1
    // fails in both cases.
    int exitCode = -1;
    QStringList lines; // standard output
    QString errors;    // standard error

    // The pattern is anchored, so a line counts only if it begins with the prefix, not if the word
    // turns up later in an "ok:" line.
    QStringList problems() const { return lines.filter(QRegularExpression(u"^problem: "_s)); }
};

// Public: the table of broken folders below changes the folder through it.
class SetupCheckTest : public ::testing::Test {
public:
    // Builds the complete folder that each test starts from; a test then spoils one part of it
    // before calling check(). Checks here are EXPECT, since a fatal ASSERT cannot be used in a
    // constructor.
    SetupCheckTest() {
        const QDir source(QStringLiteral(RELVANO_SOURCE_DIR "/appdir"));
        // The files are copied, so a test may delete or overwrite its own copy without touching
        // the source tree.
        for (const QString& folder : {u"PIC"_s, u"SQL"_s}) {
            for (const QString& name : QDir(source.filePath(folder)).entryList(QDir::Files)) {
                QFile file(source.filePath(folder + u'/' + name));
                EXPECT_TRUE(file.open(QIODevice::ReadOnly));
                app.writeFile(folder + u'/' + name, file.readAll());
            }
        }
        // Nothing accepts on this socket: the kernel completes connections to a listening socket
        // by itself, which is enough for the child to find the coordinator port reachable.
        EXPECT_TRUE(coordinator.listen(QHostAddress::LocalHost, 0));
        hostPort = freePort();
        // One entry per line of MainSet.ini. The order matters: the table of broken folders
        // changes the three Mode lines by index (1, 3 and 5) and reads the Port line as the last
        // entry, so a line inserted here shifts those cases.
        mainSet = {u"[NotifyMode]"_s,
                   u"Mode=SCK"_s,
                   u"[Protocol]"_s,
                   u"Mode=TCP"_s,
                   u"[DeviceSave]"_s,
                   u"Mode=MDB"_s,
                   u"[TCP]"_s,
                   u"LocalHost=127.0.0.1"_s,
                   u"LocalPort="_s + QString::number(hostPort),
                   u"[Radio]"_s,
                   u"Port=tcp:127.0.0.1:"_s + QString::number(coordinator.serverPort())};
        QString error;
        EXPECT_TRUE(devices::createDeviceDatabase(app.path(u"PDA.db"_s), error)) << error.toStdString();
        app.writeFile(u"restaurant.db"_s, {});
        // With the SQLite driver the database is a file path, and SQLite opens an empty file as an
        // empty database, so no server is needed for the connection test.
        writeDbSet({u"SQLServer=localhost"_s, u"Database="_s + app.path(u"restaurant.db"_s), u"UID=relvano"_s,
                    u"PWD="_s + QLatin1String(Password)});
        registerDriver("[SQL Server]\nDriver="_ba + SqliteOdbcDriver + "\n");
    }

    void writeMainSet() const { relvano::testing::writeMainSet(app, mainSet); }
    // Replaces the whole line of each entry that begins with the key and an equals sign, so "Port"
    // leaves "LocalPort=" alone, but "Mode" would change all three sections. A key that is not
    // there changes nothing. The file itself follows at the next check().
    void setMainSet(const QString& key, const QString& line) {
        for (QString& entry : mainSet) {
            if (entry.startsWith(key + u'='))
                entry = line;
        }
    }
    void writeDbSet(const QStringList& entries) const {
        app.writeFile(u"DBSet.ini"_s, foundation::toGbk(u"[DB]\r\n"_s + entries.join(u"\r\n"_s) + u"\r\n"_s));
        // Others get no read permission, because the check reports a password file that every user
        // can read; without this step the result could depend on the umask of whoever runs the
        // tests.
        QFile::setPermissions(app.path(u"DBSet.ini"_s),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    }
    // Replaces the whole registration, so a driver registered earlier is gone afterwards. A failed
    // ASSERT leaves only this function; the calling test runs on, marked as failed.
    void registerDriver(const QByteArray& odbcinst) const {
        QFile file(odbc.filePath(u"odbcinst.ini"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(odbcinst);
    }

    // Writes the current mainSet to disk, runs the program to its end and collects its output.
    // Changes to mainSet therefore need no separate write, but must be made before this call.
    ProgramRun check(const QStringList& options = {u"--check-setup"_s}, const QString& folder = {}) {
        // An empty list stands for a missing file, not for a file without lines.
        if (mainSet.isEmpty())
            QFile::remove(app.path(u"MainSet.ini"_s));
        else
            writeMainSet();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"ODBCSYSINI"_s, odbc.path());
        // unixODBC takes the name of the driver file from this variable, so a value set on the
        // developer's machine could lead the child past the private odbcinst.ini.
        environment.remove(u"ODBCINSTINI"_s);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(RELVANO_EXECUTABLE),
                      QStringList{u"--app-dir"_s, folder.isEmpty() ? app.dir.path() : folder} + options);
        ProgramRun run;
        if (!process.waitForFinished(Patience)) {
            // The second wait reaps the killed child before the QProcess is destroyed. The result
            // goes back with its defaults: exit code -1 and no lines.
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Skipping empty parts drops the empty string after the final newline, which would
        // otherwise upset the comparisons of whole lists and line counts.
        run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        run.errors = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    relvano::testing::TempAppFolder app;
    QTemporaryDir odbc;
    QTcpServer coordinator;
    // Idle until a test lets it listen. It is a member so that the port stays taken after breakIt
    // returns, while the child runs.
    QTcpServer portTaker;
    // The constructor copies this number into the LocalPort line once; a test that changes it
    // later must also call setMainSet.
    quint16 hostPort = 0;
    QStringList mainSet;
};

TEST_F(SetupCheckTest, AGoodFolderIsOkThroughout) {
    const ProgramRun run = check();
    const QString port = QString::number(hostPort);
    // The whole output is compared, in order, so a check added to or moved within the program
    // needs the same change here.
    const QStringList expected = {
        u"ok: application folder "_s + app.dir.path(),
        u"ok: TXT folder"_s,
        u"ok: Log folder"_s,
        u"ok: MainSet.ini [NotifyMode] Mode"_s,
        u"ok: MainSet.ini [Protocol] Mode"_s,
        u"ok: MainSet.ini [DeviceSave] Mode"_s,
        u"ok: MainSet.ini [TCP] LocalPort"_s,
        u"ok: MainSet.ini [TCP] LocalHost"_s,
        u"ok: MainSet.ini [Radio] Port"_s,
        u"ok: host port TCP 127.0.0.1:"_s + port,
        u"ok: coordinator port tcp:127.0.0.1:"_s + QString::number(coordinator.serverPort()),
        u"ok: device store PDA.db"_s,
        u"ok: DBSet.ini"_s,
        u"ok: ODBC driver \"SQL Server\""_s,
        u"ok: query files SQL/"_s,
        u"ok: icons PIC/"_s,
        u"ok: web console"_s,
        u"ok: Chinese font"_s,
    };
    EXPECT_EQ(run.lines, expected) << run.errors.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains(u"nothing wrong"_s)) << run.errors.toStdString();
    // The check writes nothing in the folder, not even the server's lock file.
    EXPECT_FALSE(QFile::exists(app.path(u".relvano.lock"_s)));
}

TEST_F(SetupCheckTest, WhileTheServerRunsItsHostPortIsItsOwn) {
    // A server's lock on the folder, as a running server holds it, and its port taken.
    const QByteArray lockPath = QFile::encodeName(app.path(u".relvano.lock"_s));
    // Close-on-exec keeps the descriptor out of the child. An flock belongs to the open file, so
    // the child, opening the file anew, meets the lock as one held by somebody else.
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    // The process number is made up; the test expects it back in both output streams. Five bytes
    // are four digits and the newline.
    ASSERT_EQ(::write(lock, "4242\n", 5), 5);
    // The same taken port without the lock is a problem line, as the TakenPort case shows; the
    // held lock makes the difference.
    ASSERT_TRUE(portTaker.listen(QHostAddress::LocalHost, 0));
    hostPort = portTaker.serverPort();
    setMainSet(u"LocalPort"_s, u"LocalPort="_s + QString::number(hostPort));
    const ProgramRun run = check();
    ::close(lock);
    EXPECT_TRUE(run.lines.contains(u"ok: host port TCP 127.0.0.1:"_s + QString::number(hostPort) +
                                   u" (in use by the running server, process 4242)"_s))
        << run.lines.join(u'\n').toStdString();
    EXPECT_TRUE(run.errors.contains(u"while the server runs (process 4242)"_s)) << run.errors.toStdString();
    EXPECT_EQ(run.exitCode, 0);
}

TEST_F(SetupCheckTest, ConnectOpensTheRestaurantDatabase) {
    const ProgramRun run = check({u"--check-setup"_s, u"--connect"_s});
    EXPECT_EQ(run.lines.last(), u"ok: restaurant database"_s) << run.lines.join(u'\n').toStdString();
    EXPECT_EQ(run.exitCode, 0);
}

TEST_F(SetupCheckTest, AFailedConnectionIsAProblemThatNeverShowsThePassword) {
    registerDriver("[SQL Server]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so\n");
    writeDbSet(
        {u"SQLServer=127.0.0.1"_s, u"Database=restaurant"_s, u"UID=relvano"_s, u"PWD="_s + QLatin1String(Password)});
    // PGPORT is the default port of the PostgreSQL client library. It must be set before check(),
    // which copies this process's environment for the child, and is removed afterwards so that
    // later tests do not inherit it.
    qputenv("PGPORT", QByteArray::number(freePort())); // nothing listens there
    const ProgramRun run = check({u"--check-setup"_s, u"--connect"_s});
    qunsetenv("PGPORT");
    ASSERT_EQ(run.problems().size(), 1) << run.lines.join(u'\n').toStdString();
    EXPECT_TRUE(run.problems().first().startsWith(u"problem: restaurant database: no connection"_s));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.lines.join(u'\n').contains(u"se}cret"_s));
    EXPECT_FALSE(run.errors.contains(u"se}cret"_s));
}

TEST_F(SetupCheckTest, ASerialCoordinatorOnAPseudoTerminalIsOk) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The terminal side of a new pair cannot be opened until it has been granted and unlocked. The
    // master stays open until the child has ended, since closing it hangs up the device.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString device = QString::fromLocal8Bit(::ptsname(master));
    setMainSet(u"Port"_s, u"Port="_s + device);
    const ProgramRun run = check();
    ::close(master);
    EXPECT_TRUE(run.lines.contains(u"ok: coordinator port "_s + device)) << run.lines.join(u'\n').toStdString();
    EXPECT_EQ(run.exitCode, 0);
}

TEST_F(SetupCheckTest, AMissingFolderIsTheOneProblem) {
    const QString missing = app.path(u"nowhere"_s);
    const ProgramRun run = check({u"--check-setup"_s}, missing);
    // A single line in all, not just a single problem: without a folder the remaining checks are
    // not reported.
    ASSERT_EQ(run.lines.size(), 1);
    EXPECT_TRUE(run.lines.first().startsWith(u"problem: application folder "_s + missing + u": does not exist"_s));
    EXPECT_EQ(run.exitCode, 1);
}

// A folder that lacks one thing: the one problem line it gives starts with `expected`.
struct BrokenFolder {
    const char* name;
    std::function<void(SetupCheckTest&)> breakIt;
    // Called after the run, so it can use ports and paths that are known only then.
    std::function<QString(const SetupCheckTest&)> expected;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of BrokenFolder.
// Without it a failing case is printed as raw bytes.
void PrintTo(const BrokenFolder& folder, std::ostream* out) {
    *out << folder.name;
}

class BrokenFolderTest : public SetupCheckTest, public ::testing::WithParamInterface<BrokenFolder> {};

QString fixed(const char* text) {
    return QString::fromUtf8(text);
}

const BrokenFolder brokenFolders[] = {
    {"BadMode", [](SetupCheckTest& t) { t.mainSet[1] = u"Mode=sck"_s; },
     [](const SetupCheckTest&) -> QString {
         return fixed("problem: MainSet.ini [NotifyMode] Mode: \"sck\" selects nothing");
     }},
    {"BadProtocol", [](SetupCheckTest& t) { t.mainSet[3] = u"Mode=tcp"_s; },
     [](const SetupCheckTest&) -> QString { return fixed("problem: MainSet.ini [Protocol] Mode: "); }},
    {"EmptyDeviceSave", [](SetupCheckTest& t) { t.mainSet[5] = u"Mode="_s; },
     [](const SetupCheckTest&) -> QString { return fixed("problem: MainSet.ini [DeviceSave] Mode: empty"); }},
    {"MissingDriver", [](SetupCheckTest& t) { t.registerDriver("[PostgreSQL]\nDriver=/usr/lib/psqlodbcw.so\n"); },
     [](const SetupCheckTest&) -> QString { return fixed("problem: ODBC driver \"SQL Server\": not registered"); }},
    {"DriverLibraryMissing",
     [](SetupCheckTest& t) { t.registerDriver("[SQL Server]\nDriver=/nonexistent/libtdsodbc.so\n"); },
     [](const SetupCheckTest&) -> QString {
         return fixed("problem: ODBC driver \"SQL Server\": its library /nonexistent/libtdsodbc.so does not exist");
     }},
    {"UnreadableDeviceTable",
     [](SetupCheckTest& t) {
         // Switches the device store from PDA.db to the text table, so that the file written next
         // is the one examined.
         t.mainSet[5] = u"Mode=TXT"_s;
         t.app.writeFile(u"TXT/设备表.TXT"_s, "3   3   PDA   30    1                     \r\nnot a device line\r\n");
     },
     [](const SetupCheckTest&) -> QString { return fixed("problem: device store TXT/设备表.TXT: cannot be read"); }},
    {"NoTxtFolder", [](SetupCheckTest& t) { QDir(t.app.path(u"TXT"_s)).removeRecursively(); },
     [](const SetupCheckTest&) -> QString { return fixed("problem: TXT folder: missing"); }},
    {"TakenPort",
     [](SetupCheckTest& t) {
         ASSERT_TRUE(t.portTaker.listen(QHostAddress::LocalHost, 0));
         t.hostPort = t.portTaker.serverPort();
         t.setMainSet(u"LocalPort"_s, u"LocalPort="_s + QString::number(t.hostPort));
     },
     [](const SetupCheckTest& t) -> QString {
         return u"problem: host port TCP 127.0.0.1:"_s + QString::number(t.hostPort) + u": cannot listen"_s;
     }},
    {"MissingSerialDevice", [](SetupCheckTest& t) { t.setMainSet(u"Port"_s, u"Port=/nonexistent/ttyUSB7"_s); },
     [](const SetupCheckTest&) -> QString {
         return fixed("problem: coordinator port /nonexistent/ttyUSB7: does not exist");
     }},
    {"UnreachableCoordinator", [](SetupCheckTest& t) { t.coordinator.close(); },
     [](const SetupCheckTest& t) -> QString {
         return u"problem: coordinator port tcp:127.0.0.1:"_s + t.mainSet.last().section(u':', 2) +
                u": no connection"_s;
     }},
    {"EmptyRadioPort", [](SetupCheckTest& t) { t.setMainSet(u"Port"_s, u"Port="_s); },
     [](const SetupCheckTest&) -> QString { return fixed("problem: MainSet.ini [Radio] Port: empty"); }},
    {"PortZero", [](SetupCheckTest& t) { t.setMainSet(u"LocalPort"_s, u"LocalPort=0"_s); },
     [](const SetupCheckTest&) -> QString {
         return fixed("problem: MainSet.ini [TCP] LocalPort: 0 is no usable port");
     }},
    {"UdpBindPortAbove32767",
     [](SetupCheckTest& t) {
         t.mainSet[3] = u"Mode=UDP"_s;
         // After this the Port line is no longer the last entry of mainSet.
         t.mainSet += {u"[UDP]"_s, u"BindPort=40000"_s, u"RemoteHost=127.0.0.1"_s, u"RemotePort=9502"_s};
     },
     [](const SetupCheckTest&) -> QString {
         return fixed("problem: MainSet.ini [UDP] BindPort: \"40000\" is no port number");
     }},
    {"MissingMainSet", [](SetupCheckTest& t) { t.mainSet.clear(); },
     [](const SetupCheckTest&) -> QString { return fixed("problem: MainSet.ini: missing"); }},
    {"MissingDeviceDatabase", [](SetupCheckTest& t) { QFile::remove(t.app.path(u"PDA.db"_s)); },
     [](const SetupCheckTest& t) -> QString {
         return u"problem: device store PDA.db: missing: start-up would stop with 打开MDB数据库错误！; make it with "
                u"relvano --app-dir "_s +
                t.app.dir.path() + u" --init-device-db"_s;
     }},
    {"DeviceDatabaseWithoutTable", [](SetupCheckTest& t) { t.app.writeFile(u"PDA.db"_s, {}); },
     [](const SetupCheckTest&) -> QString { return fixed("problem: device store PDA.db: unusable"); }},
    {"IncompleteDbSet",
     [](SetupCheckTest& t) {
         t.writeDbSet({u"SQLServer=localhost"_s, u"Database=x"_s});
     },
     [](const SetupCheckTest&) -> QString { return fixed("problem: DBSet.ini: [DB] UID is empty"); }},
    {"PasswordReadableByAll",
     [](SetupCheckTest& t) {
         // The same permissions as writeDbSet gives, plus reading by others, which alone brings on
         // the problem.
         QFile::setPermissions(t.app.path(u"DBSet.ini"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                               QFileDevice::ReadGroup | QFileDevice::ReadOther);
     },
     [](const SetupCheckTest&) -> QString {
         return fixed("problem: DBSet.ini: every user of this machine may read the password");
     }},
    {"MissingQueryFile", [](SetupCheckTest& t) { QFile::remove(t.app.path(u"SQL/菜品表.sql"_s)); },
     [](const SetupCheckTest&) -> QString {
         return fixed("problem: query files SQL/: missing or unreadable 菜品表.sql;");
     }},
    {"BrokenIcon", [](SetupCheckTest& t) { t.app.writeFile(u"PIC/4.ICO"_s, "no icon"); },
     [](const SetupCheckTest&) -> QString { return fixed("problem: icons PIC/: missing or no icon: 4.ICO;"); }},
};

TEST_P(BrokenFolderTest, GivesItsProblemLineAndExitOne) {
    GetParam().breakIt(*this);
    const ProgramRun run = check();
    if (mainSet.isEmpty()) {
        EXPECT_FALSE(QFile::exists(app.path(u"MainSet.ini"_s))) << "the check must not create MainSet.ini";
    }
    const QStringList problems = run.problems();
    // Exactly one problem also shows that the fault does not spill over into the other checks.
    // Being fatal, it guards the first() below.
    ASSERT_EQ(problems.size(), 1) << run.lines.join(u'\n').toStdString();
    const QString expected = GetParam().expected(*this);
    // Only the start is compared, which leaves the rest of the line, such as a reason given by the
    // system, free to vary.
    EXPECT_TRUE(problems.first().startsWith(expected)) << problems.first().toStdString() << "\ndoes not start with\n"
                                                       << expected.toStdString();
    EXPECT_EQ(run.exitCode, 1);
}

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Folders, BrokenFolderTest, ::testing::ValuesIn(brokenFolders),
                         [](const ::testing::TestParamInfo<BrokenFolder>& info) { return info.param.name; });

} // namespace
