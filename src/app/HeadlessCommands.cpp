/*
 * Reads command lines from a file descriptor on the event loop and runs them against the server,
 * answering through the console. readAvailable gathers bytes in m_pending, cuts them into lines
 * and hands each to execute, which picks the command by its first word and its word count. Number
 * lists are checked in full before anything is sent, so a bad list has no partial effect. While a
 * command runs the notifier is switched off, which keeps commands in order even if the server
 * processes events.
 */
#include "HeadlessCommands.h"

#include "HeadlessConsole.h"
#include "console/DownloadConsole.h"
#include "console/Server.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace relvano::app {

// Keeps references only, so the console and the server must outlive this object. Nothing is read
// until listen is called.
HeadlessCommands::HeadlessCommands(HeadlessConsole& console, console::Server& server, QObject* parent)
    : QObject(parent)
    , m_console(console)
    , m_server(server) {}

// Stops any earlier listening first, so there is at most one active notifier.
void HeadlessCommands::listen(int fileDescriptor) {
    stopListening();
    if (fcntl(fileDescriptor, F_GETFD) == -1)
        return; // closed: no commands, the server runs on
    m_fileDescriptor = fileDescriptor;
    m_notifier = new QSocketNotifier(fileDescriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HeadlessCommands::readAvailable);
}

// Can be reached from inside the notifier's own signal, through readAvailable, so the notifier is
// deleted later and not on the spot. Calling it again when nothing is listened to does no harm.
void HeadlessCommands::stopListening() {
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    m_fileDescriptor = -1;
}

void HeadlessCommands::readAvailable() {
    if (!m_notifier)
        return;
    char buffer[4096];
    // One read per activation: the descriptor may be a blocking one, and a second read could wait
    // for input and hold up the event loop. What does not fit in the buffer activates the notifier
    // again.
    const ssize_t count = ::read(m_fileDescriptor, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // Read errors other than the two above end the listening as the end of input does. It must
    // stop, since a descriptor at its end stays readable and would activate the notifier without
    // pause. Both the pending text and the notifier are put away before the last command runs.
    if (count <= 0) {
        // The end of the input is no command: a last unterminated line still counts.
        const QByteArray last = std::exchange(m_pending, QByteArray());
        stopListening();
        if (!last.trimmed().isEmpty())
            execute(QString::fromUtf8(last));
        return;
    }
    m_pending.append(buffer, count);
    // Commands run one at a time: the server may let waiting events through while one runs.
    m_notifier->setEnabled(false);
    // Remembered to notice a command that stops the listening or starts a new one. The loop then
    // ends, and the switching on below is not applied to a notifier this call did not switch off.
    QSocketNotifier* notifier = m_notifier;
    qsizetype end;
    // Input of "devices", a newline and "down" runs devices and keeps "down" until the rest
    // arrives. Each line is taken out of m_pending before it runs.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        execute(QString::fromUtf8(line));
        if (m_notifier != notifier)
            return;
    }
    if (m_notifier)
        m_notifier->setEnabled(true);
}

// All or nothing: "3,7" gives 3 and 7, while "3,,7" and an empty text fail on their empty entry.
// Order and duplicates are kept, and ranges are left to the callers.
std::optional<QList<int>> HeadlessCommands::parseNumberList(const QString& text) {
    QList<int> numbers;
    for (const QString& entry : text.split(u',')) {
        const QString digits = entry.trimmed();
        // A sign and ASCII digits only: toInt alone stops at a NUL, and would read "7", a NUL and
        // anything after it as 7.
        const qsizetype first = digits.startsWith(u'+') || digits.startsWith(u'-') ? 1 : 0;
        if (first == digits.size() ||
            !std::all_of(digits.begin() + first, digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        bool ok = false;
        const int number = digits.toInt(&ok, 10);
        // Digits alone can still be too large for an int, such as 2147483648.
        if (!ok)
            return std::nullopt;
        numbers.append(number);
    }
    return numbers;
}

// Returns whether the command was carried out; an empty line counts as done. The word count is
// part of each match, so "generate now" is reported as unknown. Since words are split at spaces, a
// list must be written without them: "3,7", not "3, 7".
bool HeadlessCommands::execute(const QString& line) {
    const QStringList words = line.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return true;
    const QString& command = words.first();
    if (command == u"generate" && words.size() == 1) {
        const bool written = m_server.runExport();
        m_console.writeOut(written ? QStringLiteral("generate: done") : QStringLiteral("generate: failed"));
        return written;
    }
    if (command == u"download" && words.size() == 3)
        return download(words.at(1), words.at(2));
    if (command == u"broadcast" && words.size() == 2)
        return broadcast(words.at(1));
    if (command == u"devices" && words.size() == 1) {
        printDevices();
        return true;
    }
    if (command == u"downloads" && words.size() == 1) {
        printDownloads();
        return true;
    }
    if (command == u"resend" && words.size() <= 2)
        return resend(words.mid(1));
    if (command == u"quit" && words.size() == 1) {
        Q_EMIT quitRequested();
        return true;
    }
    m_console.writeError(u"Unknown command: " + line.simplified() +
                         u" (commands: generate, download PDAS TABLES, broadcast TABLES, devices, downloads, "
                         u"resend [PDAS], quit)");
    return false;
}

// The command's name is passed in only to open the error message. One index out of range refuses
// the whole list.
std::optional<QList<int>> HeadlessCommands::parseTables(const QString& command, const QString& text) {
    const auto tables = parseNumberList(text);
    if (!tables) {
        m_console.writeError(command + u": table boxes must be a comma-separated list of 0 to 7");
        return std::nullopt;
    }
    for (int index : *tables) {
        if (index < 0 || index >= console::DownloadConsole::TableCount) {
            m_console.writeError(command + u": there is no table box " + QString::number(index) + u" (boxes 0 to 7)");
            return std::nullopt;
        }
    }
    return tables;
}

bool HeadlessCommands::download(const QString& pdaList, const QString& tableList) {
    const auto pdas = parseNumberList(pdaList);
    if (!pdas) {
        m_console.writeError(QStringLiteral("download: PDAs must be a comma-separated list of PDA numbers"));
        return false;
    }
    const auto tables = parseTables(QStringLiteral("download"), tableList);
    if (!tables)
        return false;
    // The PDAs are checked in the console's tree, so they go out in tree order.
    QList<QString> checkedNodes;
    QList<int> found;
    // Compares numbers, not texts, so a node "007" matches 7. For "7,3" with node 3 above node 7,
    // the nodes are collected as 3, 7.
    for (const devices::PdaNode& node : m_console.pdaTree()) {
        bool ok = false;
        const int number = node.text.trimmed().toInt(&ok, 10);
        if (ok && pdas->contains(number)) {
            checkedNodes.append(node.text);
            found.append(number);
        }
    }
    // Checked before the click, so one missing PDA means that none of the listed ones is sent
    // anything.
    for (int number : *pdas) {
        if (!found.contains(number)) {
            m_console.writeError(u"download: PDA " + QString::number(number) + u" is not in the PDA tree");
            return false;
        }
    }
    m_server.downloadConsole().cmd_Download_Click(checkedNodes, *tables);
    return true;
}

bool HeadlessCommands::broadcast(const QString& tableList) {
    const auto tables = parseTables(QStringLiteral("broadcast"), tableList);
    if (!tables)
        return false;
    m_server.downloadConsole().cmd_Broadcast_Click(*tables);
    return true;
}

void HeadlessCommands::printDownloads() {
    const QList<console::DownloadCell> cells = m_server.downloads().cells();
    m_console.writeOut(u"downloads: " + QString::number(cells.size()));
    for (const console::DownloadCell& cell : cells)
        m_console.writeOut(console::downloadLine(cell));
}

bool HeadlessCommands::resend(const QStringList& arguments) {
    // Stays an empty function when no list is given. That differs from a filter over an empty row
    // list, which refuses each cell.
    std::function<bool(const console::DownloadCell&)> rowFilter;
    if (!arguments.isEmpty()) {
        const auto pdas = parseNumberList(arguments.first());
        if (!pdas) {
            m_console.writeError(QStringLiteral("resend: PDAs must be a comma-separated list of PDA numbers"));
            return false;
        }
        QStringList rows;
        for (int number : *pdas) {
            // Without the range test the cast would wrap: 65543 would become 7 and resend another
            // PDA's tables.
            if (number >= -32768 && number <= 32767) // no row holds a PDA number beyond SendFile's
                rows.append(console::downloadRowLabel(qint16(number), 1));
        }
        rowFilter = [rows](const console::DownloadCell& cell) { return rows.contains(cell.row); };
    }
    // Counted before resendFailed, which may change the cells' states. A count of 0 is reported
    // too and is not an error.
    const qsizetype count = m_server.downloads().failedCells(rowFilter).size();
    m_console.writeOut(u"resend: " + QString::number(count) + u" failed tables");
    m_server.resendFailed(rowFilter);
    return true;
}

// Prints the number of rows, then one line per device with its nine fields separated by tabs.
void HeadlessCommands::printDevices() {
    // The health columns as they are now, not as the last refresh left them.
    m_server.showDeviceHealth();
    const QList<devices::DeviceRow>& rows = m_console.deviceViews().rows;
    m_console.writeOut(u"devices: " + QString::number(rows.size()));
    for (const devices::DeviceRow& row : rows) {
        m_console.writeOut(u"device: " + QStringList{row.device, row.deviceType, row.deviceNumber, row.address,
                                                     row.state, row.loginUser, row.lastHeard, row.uploads, row.replies}
                                             .join(u'\t'));
    }
}

} // namespace relvano::app
