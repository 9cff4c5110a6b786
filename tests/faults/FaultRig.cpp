/*
 * Places the server process between two loopback peers and watches it from outside. Test frames go
 * out through the coordinator's socket; what the server sends back passes the deframer and ends in
 * a list and a callback, while host notifications pile up as raw bytes and are parsed on request.
 * Files and logs are read from the temporary folder. Sockets and process output are handled by
 * signals, so a test has to run the event loop, as waitFor does, for anything to arrive. The
 * settings file needs the ports of both channels and is written before the start.
 */
#include "FaultRig.h"

#include "support/LogEntries.h"

#include "foundation/Gbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace relvano::faults {

// The name length takes one byte and the content length two, high byte first: 300 bytes of content
// give 0x01 0x2C. Names must therefore stay within 255 bytes and contents within 65535.
QByteArray uploadFrame(int pda, int serial, const QByteArray& name, const QByteArray& content) {
    QByteArray frame;
    frame.append(char(0xA0));
    frame.append(char(pda));
    frame.append(char(serial));
    frame.append(char(name.size()));
    frame.append(name);
    frame.append(char((content.size() >> 8) & 0xFF));
    frame.append(char(content.size() & 0xFF));
    frame.append(content);
    return frame;
}

// Listening on port 0 lets the system choose. The probe closes on return, so the port is free but
// not reserved.
quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 1;
}

// --- TestCoordinator ---

TestCoordinator::TestCoordinator() {
    m_server.listen(QHostAddress::LocalHost, 0);
    // Kept in a member because a closed QTcpServer reports port 0, and restore() has to listen on
    // the same port again.
    m_port = m_server.serverPort();
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
}

void TestCoordinator::accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_socket) { // one coordinator link at a time; the newest wins
            // Disconnected first because abort() emits disconnected at once, and the handler below
            // would then clear m_socket in the middle of the replacement.
            m_socket->disconnect(this);
            m_socket->abort();
            m_socket->deleteLater();
        }
        m_socket = socket;
        ++m_connections;
        // Half a message left from the old link would otherwise be joined to the first bytes of
        // the new one.
        m_deframer.clear();
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this] { read(); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (m_socket == socket) {
                m_socket = nullptr;
                socket->deleteLater();
            }
        });
    }
}

void TestCoordinator::read() {
    if (!m_socket)
        return;
    m_deframer.append(m_socket->readAll());
    // One read may bring several messages or part of one; an unfinished message waits in the
    // deframer for the next read.
    while (const auto message = m_deframer.next()) {
        if (message->type == quint8(radio::LinkType::Init)) {
            ++m_inits;
            if (m_socket)
                m_socket->write(radio::encodeMessage(radio::LinkType::InitResult, radio::initResultBody(1)));
        } else if (message->type == quint8(radio::LinkType::Send)) {
            if (const auto body = radio::parseSendBody(message->body)) {
                sent.append(*body);
                if (onSend)
                    onSend(*body);
            }
        }
        // If three SENDs arrive in one read and the callback cuts the link at the first, sent
        // grows by one, not three.
        if (!m_socket) // cut by onSend
            return;
    }
}

// Without a link the frame is dropped, not queued, so wait for connected() first. The given number
// does not advance m_sequence: after deliver(0, ...) the first deliverFresh() uses 0 as well.
void TestCoordinator::deliver(quint8 sequence, const QByteArray& frame) {
    if (m_socket)
        m_socket->write(radio::encodeMessage(radio::LinkType::UserData, radio::userDataBody(0x1234, sequence, frame)));
}

void TestCoordinator::deliverRaw(const QByteArray& bytes) {
    if (m_socket)
        m_socket->write(bytes);
}

void TestCoordinator::cut() {
    // Closed before the socket is aborted, so that the server program cannot reconnect in between.
    m_server.close();
    if (m_socket) {
        QTcpSocket* socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        // Not deleted directly, since cut() may run inside onSend, which is called from this
        // socket's own readyRead signal.
        socket->deleteLater();
    }
}

bool TestCoordinator::restore() {
    // Succeeds without doing anything when the link was not cut.
    return m_server.isListening() || m_server.listen(QHostAddress::LocalHost, m_port);
}

// --- HostClient ---

void HostClient::connectTo(quint16 port) {
    m_socket.abort();
    // Without this each reconnect would add another handler. m_received is kept, so notifications
    // from earlier connections still count.
    QObject::disconnect(&m_socket, nullptr, this, nullptr);
    QObject::connect(&m_socket, &QTcpSocket::readyRead, this, [this] { m_received += m_socket.readAll(); });
    m_socket.connectToHost(QHostAddress::LocalHost, port);
}

void HostClient::drop() {
    m_socket.abort();
}

QList<HostClient::Notification> HostClient::notifications() const {
    // The name match stops at the first ".TXT", which separates joined messages:
    // "1|5|A.TXT2|6|B.TXT" gives 1, 5, A.TXT and 2, 6, B.TXT.
    static const QRegularExpression pattern(QStringLiteral("(\\d+)\\|(\\d+)\\|(.*?\\.TXT)"));
    QList<Notification> result;
    // The whole buffer is decoded on each call, so a character split between two reads comes out
    // right once its second byte is there.
    const QString text = foundation::fromGbk(m_received);
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        result.append(Notification{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3)});
    }
    return result;
}

int HostClient::countFor(const QString& fileName) const {
    int count = 0;
    for (const Notification& notification : notifications())
        count += notification.fileName == fileName ? 1 : 0;
    return count;
}

// --- ServerRun ---

ServerRun::ServerRun() {
    QDir root(dir.path());
    root.mkpath(QStringLiteral("TXT"));
    root.mkpath(QStringLiteral("Log"));
    // The device table: PDAs 1 to 50 at network addresses 101 to 150.
    QByteArray table;
    // Each record has 42 bytes before CR LF: columns of 4, 4, 6, 6, 2 and 20. PDA 7 gives "7   3
    // PDA7  107   1 " and 20 blanks.
    for (int pda = 1; pda <= 50; ++pda)
        table += QByteArray::number(pda).leftJustified(4, ' ') + "3   " +
                 QByteArray("PDA" + QByteArray::number(pda)).leftJustified(6, ' ') +
                 QByteArray::number(100 + pda).leftJustified(6, ' ') + "1 " + QByteArray(20, ' ') + "\r\n";
    writeFile(QStringLiteral("TXT/设备表.TXT"), table);
    // A server that has run here before: its device health file holds no device yet.
    writeFile(QStringLiteral("DeviceHealth.txt"), "relvano device health 1\n");
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, this,
                     [this] { out += QString::fromUtf8(m_process.readAllStandardOutput()); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, this,
                     [this] { err += QString::fromUtf8(m_process.readAllStandardError()); });
}

ServerRun::~ServerRun() {
    if (running()) {
        m_process.kill();
        // The process must be gone before dir removes the folder it writes to.
        m_process.waitForFinished(Patience);
    }
}

QString ServerRun::path(const QString& relative) const {
    return dir.path() + u'/' + relative;
}

void ServerRun::writeFile(const QString& relative, const QByteArray& bytes) const {
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// A missing file and an empty one both give an empty array.
QByteArray ServerRun::readFile(const QString& relative) const {
    QFile file(path(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ServerRun::writeMainSet(quint16 hostPort, quint16 radioPort) {
    const QString text =
        QStringLiteral("[NotifyMode]\r\nMode=SCK\r\n[Protocol]\r\nMode=TCP\r\n[DeviceSave]\r\nMode=TXT\r\n"
                       "[TCP]\r\nLocalHost=127.0.0.1\r\nLocalPort=%1\r\n[Radio]\r\nPort=tcp:127.0.0.1:%2\r\n"
                       "[Web]\r\nListen=off\r\n")
            .arg(hostPort)
            .arg(radioPort);
    writeFile(QStringLiteral("MainSet.ini"), foundation::toGbk(text));
}

QString ServerRun::program() const {
    return QStringLiteral(RELVANO_BINARY_DIR "/src/app/relvano");
}

bool ServerRun::start(const QStringList& wrapper) {
    const QStringList arguments{QStringLiteral("--headless"), QStringLiteral("--app-dir"), dir.path()};
    if (wrapper.isEmpty()) {
        m_process.setProgram(program());
        m_process.setArguments(arguments);
    } else {
        m_process.setProgram(wrapper.first());
        m_process.setArguments(wrapper.mid(1) + QStringList{program()} + arguments);
    }
    m_process.start();
    // The wait ends at the start entry in the log or when the process exits; the last running()
    // turns an early exit into false.
    return m_process.waitForStarted(Patience) && waitFor([this] { return started() || !running(); }) && running();
}

bool ServerRun::quit() {
    m_process.write("quit\n");
    // On a timeout the process is left running, and the destructor kills it.
    return waitFor([this] { return !running(); }, 30000) && m_process.exitStatus() == QProcess::NormalExit &&
           m_process.exitCode() == 0;
}

void ServerRun::kill() {
    m_process.kill();
    // Waiting lets running() report the end as soon as kill() returns.
    m_process.waitForFinished(Patience);
}

bool ServerRun::started() const {
    return events().contains(QStringLiteral("frmMain.Form_Load|启动 Relvano"));
}

QStringList ServerRun::logLines(const QString& kind) const {
    // Read from disk on each call, so a waitFor condition sees new entries.
    return testing::readLogEntries(path(QStringLiteral("Log/") + kind));
}

QStringList ServerRun::txtFiles(const QString& pattern) const {
    // Hidden files are included, or names starting with a dot would go unnoticed.
    return QDir(path(QStringLiteral("TXT"))).entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
}

namespace {

bool chownTree(const QString& path, uid_t user, gid_t group) {
    // lchown changes a link itself, not its target. The isSymLink test below is needed too,
    // because isDir follows links and the walk could leave the folder.
    if (::lchown(QFile::encodeName(path).constData(), user, group) != 0)
        return false;
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        for (const QString& entry : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (!chownTree(path + u'/' + entry, user, group))
                return false;
        }
    }
    return true;
}

} // namespace

// True with an empty wrapper means no change of user is needed. Call it once the folder is
// prepared: files that the test creates later belong to root.
bool ServerRun::handToUnprivilegedUser(QStringList& wrapper) {
    wrapper.clear();
    if (::geteuid() != 0)
        return true;
    const passwd* user = ::getpwnam("nobody");
    if (!user || !QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
        return false;
    if (!chownTree(dir.path(), user->pw_uid, user->pw_gid))
        return false;
    // The temporary folder's parents must let nobody through.
    if (!QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadOther | QFileDevice::ExeOther))
        return false;
    wrapper = QStringList{QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--reuid=%1").arg(user->pw_uid),
                          QStringLiteral("--regid=%1").arg(user->pw_gid), QStringLiteral("--clear-groups")};
    // The build folder may lie where nobody cannot reach the program.
    QProcess check;
    // Runs under the same wrapper, so the answer holds for nobody's rights and not for root's.
    check.start(wrapper.first(),
                wrapper.mid(1) + QStringList{QStringLiteral("/usr/bin/test"), QStringLiteral("-x"), program()});
    if (!check.waitForFinished(Patience) || check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0) {
        wrapper.clear();
        return false;
    }
    return true;
}

} // namespace relvano::faults
