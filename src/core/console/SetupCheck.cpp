/*
 * Tries what a server start would depend on and turns each finding into a SetupItem whose empty
 * problem text means it is fine. SetupCheck::run() drives the private checks over one shared item
 * list. The settings read from MainSet.ini come first, because the host port, coordinator and
 * device store checks take their inputs from that result and stay silent about what it leaves
 * empty. A known running server changes the port checks, since its own hold on a port is no
 * problem. connectToRestaurantDatabase() stands apart from run(), so a caller decides whether the
 * database server is contacted.
 */
#include "SetupCheck.h"

#include "SettingsCheck.h"
#include "devices/DeviceDatabase.h"
#include "devices/TextDeviceStore.h"
#include "export/ConnectionText.h"
#include "export/ExportTables.h"
#include "export/OdbcDrivers.h"
#include "export/TableExporter.h"
#include "foundation/Profile.h"
#include "foundation/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <pwd.h>
#include <unistd.h>

namespace relvano::console {

namespace {

// checkOdbcDriver compares this with the registered names without regard to case.
constexpr char16_t DriverName[] = u"SQL Server";
// The icons are numbered from 1, so 8 stands for 1.ICO to 8.ICO.
constexpr int IconCount = 8;

// Creating a file in a folder takes both write and search permission, hence the two flags. Asking
// the system also covers group rights and read-only mounts, which the mode bits alone would not
// show.
bool writableFolder(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

// Names the driver registration file for the advice in checkOdbcDriver; the file is not opened
// here. With ODBCSYSINI=/opt/odbc and ODBCINSTINI unset the result is /opt/odbc/odbcinst.ini.
QString odbcRegistrationFile() {
    const QString folder = qEnvironmentVariable("ODBCSYSINI");
    if (folder.isEmpty())
        return QStringLiteral("/etc/odbcinst.ini");
    const QString file = qEnvironmentVariable("ODBCINSTINI", QStringLiteral("odbcinst.ini"));
    // An absolute name stands by itself; joining it to the folder would give a path that does not
    // exist.
    return file.startsWith(u'/') ? file : folder + u'/' + file;
}

} // namespace

// runningServer has three states: no value means no server is known, 0 means one runs with an
// unknown process number, and a positive value is that number.
SetupCheck::SetupCheck(foundation::AppFolder folder, std::optional<qint64> runningServer)
    : m_folder(std::move(folder))
    , m_runningServer(runningServer) {}

// Call this only after testing that m_runningServer has a value, as the callers do: it is
// dereferenced unchecked, and 0 selects the text without a number.
QString SetupCheck::heldByServer() const {
    if (*m_runningServer > 0)
        return u" (in use by the running server, process " + QString::number(*m_runningServer) + u')';
    return QStringLiteral(" (in use by the running server)");
}

// The colon after the user name makes chown set the user's login group as well as the owner.
QString SetupCheck::ownedByUser(const QString& path) {
    return u"make it writable for " + userName() + u" (sudo chown -R " + userName() + u": " + path + u')';
}

// Asks for the effective user. getpwuid returns storage that a later call may overwrite, so the
// name is copied into a QString at once.
QString SetupCheck::userName() {
    if (const passwd* entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    // A user id without a passwd entry, as in some containers, still gets a usable text such as
    // "user 1234".
    return u"user " + QString::number(::geteuid());
}

SetupItems SetupCheck::run() const {
    SetupItems items;
    const QString root = m_folder.root();
    const QString folderItem = u"application folder " + root;
    // Every later check looks below this folder, so going on would only repeat the same cause
    // under many names.
    if (!QFileInfo(root).isDir()) {
        items.append({folderItem, u"does not exist; make it with relvano --init-app-dir " + root});
        return items;
    }
    // A folder that exists but is not writable does not end the run; the remaining checks can
    // still report their own findings.
    items.append(
        {folderItem, writableFolder(root) ? QString() : u"this user may not write in it; " + ownedByUser(root)});
    checkFolders(items);
    // Must precede the three checks that take settings. A faulty setting is already an item and
    // arrives here as an empty member, so one mistake does not produce a second item later.
    const CheckedSettings settings = checkMainSettings(m_folder.path(foundation::MainSetFile), root, items);
    checkHostPort(settings, items);
    checkCoordinator(settings, items);
    checkDeviceStore(settings, items);
    checkDatabaseSettings(m_folder.path(foundation::DbSetFile), root, items);
    checkOdbcDriver(items);
    checkQueryFiles(items);
    checkIcons(items);
    return items;
}

void SetupCheck::checkFolders(SetupItems& items) const {
    // TXT/ holds the uploads and the menu data; Log/ is made at start-up when it is missing.
    const QString txt = m_folder.path(u"TXT");
    if (!QFileInfo(txt).isDir())
        items.append({QStringLiteral("TXT folder"), u"missing: uploads and menu data could not be stored; make it "
                                                    u"(mkdir " +
                                                        txt + u") or run relvano --init-app-dir " + m_folder.root()});
    else
        items.append({QStringLiteral("TXT folder"),
                      writableFolder(txt) ? QString() : u"this user may not write in it; " + ownedByUser(txt)});

    const QString log = m_folder.path(u"Log");
    // An absent Log gives no item at all. Testing for existence first, and for a folder
    // afterwards, makes a plain file named Log show up as a problem.
    if (QFileInfo::exists(log)) {
        const bool usable = QFileInfo(log).isDir() && writableFolder(log);
        items.append({QStringLiteral("Log folder"),
                      usable ? QString() : u"this user may not write the logs in it; " + ownedByUser(log)});
    }
}

// Finds out whether the port is free by really binding it for a moment. Adds one item at most, and
// none when the settings hold neither a complete TCP address and port nor a UDP port.
void SetupCheck::checkHostPort(const CheckedSettings& settings, SetupItems& items) const {
    const QString busy = QStringLiteral(
        "; another program uses it (a Relvano already running on this folder? stop it first: sudo systemctl stop "
        "relvano) or choose another port");
    if (settings.tcpPort && settings.tcpAddress) {
        // An IPv6 address contains colons itself, so brackets keep the port apart: ::1 with port
        // 5000 reads [::1]:5000.
        const QString address = settings.tcpAddress->protocol() == QAbstractSocket::IPv6Protocol
                                    ? u'[' + settings.tcpAddress->toString() + u']'
                                    : settings.tcpAddress->toString();
        const QString item = u"host port TCP " + address + u':' + QString::number(*settings.tcpPort);
        // The running server holds this port, so a trial would fail and blame another program. The
        // item counts as fine and carries the reason in its name.
        if (m_runningServer) {
            items.append({item + heldByServer(), {}});
            return;
        }
        // A local object: its destructor closes the listener, so the port is free again when the
        // function returns.
        QTcpServer server;
        if (server.listen(*settings.tcpAddress, *settings.tcpPort)) {
            items.append({item, {}});
            return;
        }
        // A refusal for lack of rights needs different advice from an occupied port, so the two
        // are told apart by the error code.
        const QString hint = server.serverError() == QAbstractSocket::SocketAccessError
                                 ? QStringLiteral("; ports below 1024 need privileges: choose 1024 or above")
                                 : busy;
        items.append({item, u"cannot listen (" + server.errorString() + u')' + hint});
    } else if (settings.udpBindPort) {
        const QString item = u"host port UDP " + QString::number(*settings.udpBindPort);
        if (m_runningServer) {
            items.append({item + heldByServer(), {}});
            return;
        }
        // DontShareAddress asks for sole use of the port, so that a port another program has bound
        // makes the bind fail instead of being shared.
        QUdpSocket socket;
        if (socket.bind(QHostAddress::Any, *settings.udpBindPort, QAbstractSocket::DontShareAddress))
            items.append({item, {}});
        else
            items.append({item, u"cannot bind (" + socket.errorString() + u')' + busy});
    }
}

// Without a usable radio setting there is nothing to try and no item. A TCP endpoint is judged by
// connecting, a serial one by existence, access rights and then a trial opening, so that each
// failure gets its own advice.
void SetupCheck::checkCoordinator(const CheckedSettings& settings, SetupItems& items) const {
    if (!settings.radio)
        return;
    const radio::LinkEndpoint& endpoint = *settings.radio;
    const QString item = u"coordinator port " + endpoint.text;
    if (endpoint.kind == radio::LinkEndpoint::Kind::Tcp) {
        QTcpSocket socket;
        socket.connectToHost(endpoint.host, endpoint.port);
        // Blocks for up to ReachTimeoutMs, 3 seconds, and works without an event loop. The
        // connection is dropped at once afterwards, as no data is exchanged.
        if (socket.waitForConnected(ReachTimeoutMs)) {
            socket.abort();
            items.append({item, {}});
        } else {
            items.append({item, u"no connection (" + socket.errorString() +
                                    u"); switch the coordinator or its "
                                    u"serial-to-network converter on, or "
                                    u"correct [Radio] Port"});
        }
        return;
    }
    const QByteArray device = QFile::encodeName(endpoint.device);
    if (!QFileInfo::exists(endpoint.device)) {
        items.append({item, QStringLiteral("does not exist; plug the coordinator in, or set [Radio] Port to its "
                                           "device (ls /dev/serial/by-id/)")});
        return;
    }
    // Tested before opening, so that missing group membership is named as such rather than as a
    // general open failure.
    if (::access(device.constData(), R_OK | W_OK) != 0) {
        const QString user = userName();
        items.append({item, u"this user may not open it; add " + user +
                                u" to the group of the device (sudo usermod "
                                u"-aG dialout " +
                                user + u"), then start it anew"});
        return;
    }
    // Placed after the existence and access tests, which do not open the device and so hold even
    // while the server uses it. Only the trial opening below would collide with the server.
    if (m_runningServer) {
        items.append({item + heldByServer(), {}});
        return;
    }
    QSerialPort port(endpoint.device);
    if (!port.open(QIODevice::ReadWrite)) {
        items.append({item, u"cannot be opened (" + port.errorString() +
                                u"); is it a serial device, and does no other program (a running Relvano?) hold it"});
        return;
    }
    port.close();
    items.append({item, {}});
}

// One item for the store the modes select, database or text table; none when neither is selected.
void SetupCheck::checkDeviceStore(const CheckedSettings& settings, SetupItems& items) const {
    if (settings.modes.storeInDatabase()) {
        const QString path = m_folder.path(devices::DeviceDatabaseFile);
        const QString item = QStringLiteral("device store PDA.db");
        QString error;
        // The order matters: existence, then content, then write permission, and the first failure
        // is the one reported. checkDeviceDatabase opens the file read-only, so a database that
        // passes it may still be unwritable and needs the separate test.
        if (!QFileInfo::exists(path))
            items.append(
                {item, u"missing: start-up would stop with 打开MDB数据库错误！; make it with relvano --app-dir " +
                           m_folder.root() + u" --init-device-db"});
        else if (!devices::checkDeviceDatabase(path, error))
            items.append({item, u"unusable (" + error + u"); restore it, or move it away and run relvano --app-dir " +
                                    m_folder.root() + u" --init-device-db"});
        else if (!QFileInfo(path).isWritable())
            items.append({item, u"this user may not write it; " + ownedByUser(path)});
        else
            items.append({item, {}});
    } else if (settings.modes.storeInText()) {
        const QString path = m_folder.path(u"TXT/设备表.TXT");
        const QString item = QStringLiteral("device store TXT/设备表.TXT");
        // A missing table is made at the first registration.
        if (!QFileInfo::exists(path)) {
            items.append({item, {}});
            return;
        }
        // Reads the whole table through the device code's own reader and passes on the text of its
        // failure.
        const devices::DeviceReadResult table = devices::readDeviceTable(path);
        if (table.failure)
            items.append({item, u"cannot be read (" + table.failure->second +
                                    u"); correct or remove the bad line (42-character lines) or move the file away"});
        else
            items.append({item, {}});
    }
}

// Ends in exactly one item, whichever way the lookup goes.
void SetupCheck::checkOdbcDriver(SetupItems& items) const {
    const QString item = u"ODBC driver \"" + QString::fromUtf16(DriverName) + u'"';
    exports::OdbcError error;
    // No value means the driver manager itself failed. An empty list is a valid answer and falls
    // through to the "not registered" item at the end.
    const auto drivers = exports::registeredDrivers(error);
    if (!drivers) {
        items.append(
            {item, u"the ODBC driver manager does not work (" + error.message + u"); install unixodbc and odbcinst"});
        return;
    }
    for (const exports::RegisteredDriver& driver : *drivers) {
        if (driver.name.compare(QString::fromUtf16(DriverName), Qt::CaseInsensitive) != 0)
            continue;
        // Only an absolute library path can be checked as a file. A bare name such as
        // libtdsodbc.so is found by the dynamic loader's own search, so it is accepted as it
        // stands.
        if (driver.library.isEmpty())
            items.append({item, u"registered without Driver= in " + odbcRegistrationFile() +
                                    u"; name the driver's library (FreeTDS: libtdsodbc.so of package tdsodbc)"});
        else if (driver.library.startsWith(u'/') && !QFileInfo::exists(driver.library))
            items.append({item, u"its library " + driver.library +
                                    u" does not exist; install the driver "
                                    u"(FreeTDS: package tdsodbc) or correct "
                                    u"Driver= in " +
                                    odbcRegistrationFile()});
        else
            items.append({item, {}});
        // The first entry with a matching name decides; further ones are not looked at.
        return;
    }
    items.append({item, u"not registered with unixODBC; add [SQL Server] with Driver=/usr/lib/x86_64-linux-gnu/odbc/"
                        u"libtdsodbc.so (package tdsodbc) to " +
                            odbcRegistrationFile() + u" (installation.md of the documentation)"});
}

// Gathers the findings for all tables into a single item, so a folder without queries gives one
// line instead of one per table.
void SetupCheck::checkQueryFiles(SetupItems& items) const {
    QStringList missing;
    QStringList empty;
    for (const exports::TableDescriptor& table : exports::exportTables()) {
        const QString name = QString::fromUtf16(table.stem) + u".sql";
        const std::optional<QString> query = exports::readQueryFile(m_folder.path(QString(u"SQL/" + name)));
        // No value and a blank text are kept apart, because the first concerns the file and the
        // second its content.
        if (!query)
            missing.append(name);
        else if (query->trimmed().isEmpty())
            empty.append(name);
    }
    // Both kinds can occur together. With a.sql missing and b.sql blank the text begins "missing
    // or unreadable a.sql; no query on the first line of b.sql".
    QStringList problems;
    if (!missing.isEmpty())
        problems.append(u"missing or unreadable " + missing.join(u", "));
    if (!empty.isEmpty())
        problems.append(u"no query on the first line of " + empty.join(u", "));
    if (problems.isEmpty()) {
        items.append({QStringLiteral("query files SQL/"), {}});
        return;
    }
    items.append(
        {QStringLiteral("query files SQL/"), problems.join(u"; ") +
                                                 u"; those tables would not be generated: write their queries (relvano "
                                                 u"--init-app-dir " +
                                                 m_folder.root() + u" restores the example ones)"});
}

void SetupCheck::checkIcons(SetupItems& items) const {
    QStringList bad;
    for (int number = 1; number <= IconCount; ++number) {
        const QString name = QString::number(number) + u".ICO";
        // The length 4 is given explicitly because the bytes include zeros, which would otherwise
        // end the string. A file shorter than that returns fewer bytes and so fails the comparison
        // too.
        QFile file(m_folder.path(QString(u"PIC/" + name)));
        // An icon file starts with a zero word and the resource type 1.
        if (!file.open(QIODevice::ReadOnly) || file.read(4) != QByteArray::fromRawData("\0\0\1\0", 4))
            bad.append(name);
    }
    // One item for all icons: if 3 and 7 fail, it lists "3.ICO, 7.ICO".
    items.append({QStringLiteral("icons PIC/"),
                  bad.isEmpty() ? QString()
                                : u"missing or no icon: " + bad.join(u", ") +
                                      u"; the window would show blanks there; relvano --init-app-dir " +
                                      m_folder.root() + u" restores them"});
}

SetupItem SetupCheck::connectToRestaurantDatabase() const {
    const QString item = QStringLiteral("restaurant database");
    const QString path = m_folder.path(foundation::DbSetFile);
    const exports::DbSettings settings = readDatabaseSettings(path);
    // Without a complete file an attempt would only yield a driver message that hides the real
    // cause, so the reader is sent to the DBSet.ini item instead.
    if (!QFileInfo(path).isFile() || !missingDatabaseKeys(settings).isEmpty())
        return {item, QStringLiteral("not tried: DBSet.ini is incomplete (see its item)")};
    exports::OdbcConnection connection;
    exports::OdbcError error;
    if (!connection.open(exports::connectionText(settings), error)) {
        QString said = error.message;
        // The SQLSTATE goes in front when there is one, for example "[08001] " followed by the
        // driver's message.
        if (!error.sqlState.isEmpty())
            said = u'[' + error.sqlState + u"] " + said;
        // A driver message may repeat parts of the connection text. This must stay ahead of both
        // returns below, since each puts the message into the item.
        said = exports::withoutPassword(said, settings);
        // Classifies the untouched error, not the edited text, so removing the password cannot
        // change the outcome. A driver that fails to load needs other advice than a server that
        // refuses.
        if (exports::classifyConnectFailure(error) == exports::ConnectFailure::DataAccessMissing)
            return {item, u"the driver \"SQL Server\" cannot be loaded (" + said +
                              u"); install it and check its registration"};
        return {item, u"no connection (" + said +
                          u"); check SQLServer, Database, UID and PWD in DBSet.ini and that the database server runs"};
    }
    (void)connection.close(error);
    // Opening was the test; the result of closing is ignored on purpose and cannot turn the item
    // into a problem.
    return {item, {}};
}

} // namespace relvano::console
