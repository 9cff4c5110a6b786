/*
 * Sits between the server and its front end: calls are forwarded, kept as state where a late
 * client needs them, and encoded once for all current subscribers. subscribe hands a newcomer the
 * kept state as ordinary messages, so a client can read state and changes the same way. Deliveries
 * look subscribers up by number, because a callback can remove entries from the map. Some calls
 * also go to a capture sink, worded by LineConsole. Nothing here locks, so calls must not overlap
 * on different threads.
 */
#include "ConsolePublisher.h"

#include "console/ConsoleMessages.h"
#include "console/LineConsole.h"

#include <QDateTime>
#include <vector>

namespace relvano::console {

namespace {

// The tab keeps the two parts apart: without it, row 1 with table 23 and row 12 with table 3 would
// share the key 123.
QString cellKey(const DownloadCell& cell) {
    return cell.row + u'\t' + cell.table;
}

} // namespace

ConsolePublisher::ConsolePublisher(Console& frontEnd, QString folder)
    : m_frontEnd(frontEnd)
    , m_folder(std::move(folder)) {}

// The subscriber is registered before the state is handed over, so a change made by one of its own
// callbacks is published to it in between the state messages. Numbers are not reused, so
// unsubscribing twice with one number removes nobody else.
int ConsolePublisher::subscribe(Subscriber subscriber) {
    const int number = m_nextNumber++;
    m_subscribers.emplace(number, std::move(subscriber));
    QList<QByteArray> messages{message::hello(QStringLiteral("relvano " RELVANO_VERSION), m_folder)};
    messages += stateMessages();
    messages.append(message::ready());
    for (const QByteArray& bytes : messages) {
        const auto found = m_subscribers.find(number);
        if (found == m_subscribers.end())
            break; // dropped while it was handed the state
        found->second(bytes);
    }
    return number;
}

void ConsolePublisher::unsubscribe(int number) {
    m_subscribers.erase(number);
}

QList<QByteArray> ConsolePublisher::stateMessages() const {
    QList<QByteArray> messages{message::devices(m_deviceViews.rows), message::pdas(m_pdaTree)};
    for (const DownloadCell& cell : m_cells)
        messages.append(message::cell(cell));
    for (int panel = 1; panel <= 3; ++panel)
        messages.append(message::status(panel, m_status[panel - 1]));
    messages.append(message::journal(m_waiting));
    for (const QString& line : m_activity)
        messages.append(message::activity(line));
    return messages;
}

template <typename Encode> void ConsolePublisher::publish(Encode encode) {
    if (m_subscribers.empty())
        return;
    const QByteArray bytes = encode();
    // A subscriber may leave (or be dropped) while the message goes round.
    std::vector<int> numbers;
    numbers.reserve(m_subscribers.size());
    for (const auto& [number, subscriber] : m_subscribers)
        numbers.push_back(number);
    // Walks the copied numbers, not the map, whose iterators an erase could invalidate. Whoever
    // joins during the round is not in the copy and is not handed this message by it.
    for (int number : numbers) {
        const auto found = m_subscribers.find(number);
        if (found != m_subscribers.end())
            found->second(bytes);
    }
}

template <typename Call> void ConsolePublisher::capture(Call call) {
    if (!m_capture)
        return;
    LineConsole lines(m_capture);
    call(lines);
}

foundation::MessageAnswer ConsolePublisher::showMessage(const QString& title, const QString& text,
                                                        foundation::MessageIcon icon,
                                                        foundation::MessageButtons buttons) {
    // Clients hear of the box as it opens: a window's box waits for its operator.
    publish([&] { return message::prompt(title, text, icon); });
    capture([&](LineConsole& lines) { lines.showMessage(title, text, icon, buttons); });
    return m_frontEnd.showMessage(title, text, icon, buttons);
}

// The line is kept before it is published, so a client joining during that round finds it in its
// state. With 500 lines kept, the next one pushes out the oldest.
void ConsolePublisher::appendActivity(const QString& line) {
    m_frontEnd.appendActivity(line);
    m_activity.push_back(line);
    if (qsizetype(m_activity.size()) > ActivityKept)
        m_activity.pop_front();
    publish([&] { return message::activity(line); });
}

void ConsolePublisher::clearActivity() {
    m_frontEnd.clearActivity();
    m_activity.clear();
}

void ConsolePublisher::setStatusText(int panel, const QString& text) {
    m_frontEnd.setStatusText(panel, text);
    // Panels count from 1 and the array from 0, so panel 3 lands in m_status[2]. Other numbers
    // reach the front end but are neither kept nor sent.
    if (panel < 1 || panel > 3)
        return;
    m_status[panel - 1] = text;
    publish([&] { return message::status(panel, text); });
}

void ConsolePublisher::showDeviceViews(const devices::DeviceViewModel& model) {
    m_frontEnd.showDeviceViews(model);
    m_deviceViews = model;
    publish([&] { return message::devices(model.rows); });
}

void ConsolePublisher::showPdaTree(const QList<devices::PdaNode>& nodes) {
    m_frontEnd.showPdaTree(nodes);
    m_pdaTree = nodes;
    publish([&] { return message::pdas(m_pdaTree); });
}

// There is no message for a single node: with 1 and 2 in the tree, adding 3 sends [1,2,3].
void ConsolePublisher::appendPdaNode(const devices::PdaNode& node) {
    m_frontEnd.appendPdaNode(node);
    m_pdaTree.append(node);
    publish([&] { return message::pdas(m_pdaTree); });
}

void ConsolePublisher::setImages(const QList<QString>& iconPaths) {
    m_frontEnd.setImages(iconPaths);
}

void ConsolePublisher::applyWindowImages() {
    m_frontEnd.applyWindowImages();
}

void ConsolePublisher::showDownloadCell(const DownloadCell& cell) {
    m_frontEnd.showDownloadCell(cell);
    const QString key = cellKey(cell);
    // A known cell is replaced in place and keeps its position; the stored indexes stay right only
    // as long as nothing is removed from m_cells.
    const auto found = m_cellIndex.constFind(key);
    if (found == m_cellIndex.constEnd()) {
        m_cellIndex.insert(key, m_cells.size());
        m_cells.append(cell);
    } else {
        m_cells[*found] = cell;
    }
    publish([&] { return message::cell(cell); });
    capture([&](LineConsole& lines) { lines.showDownloadCell(cell); });
}

void ConsolePublisher::showWaitingNotifications(qsizetype waiting) {
    m_frontEnd.showWaitingNotifications(waiting);
    m_waiting = waiting;
    publish([&] { return message::journal(waiting); });
}

void ConsolePublisher::exportStarted(int tableCount) {
    m_frontEnd.exportStarted(tableCount);
    m_exportTables = tableCount;
    m_exportWritten = 0;
}

void ConsolePublisher::tableStarted(const QString& stem, int position) {
    m_frontEnd.tableStarted(stem, position);
}

void ConsolePublisher::recordsSoFar(const QString& stem, qint64 records) {
    m_frontEnd.recordsSoFar(stem, records);
}

void ConsolePublisher::tableFinished(const QString& stem, bool written, qint64 records, double seconds) {
    m_frontEnd.tableFinished(stem, written, records, seconds);
    m_exportWritten += written ? 1 : 0;
    publish([&] { return message::exportTable(stem, written, records, seconds); });
    capture([&](LineConsole& lines) { lines.tableFinished(stem, written, records, seconds); });
}

void ConsolePublisher::exportFinished() {
    m_frontEnd.exportFinished();
    // With 3 tables and 2 written the old time stays, and a run of 0 tables does not count as a
    // success. exportStarted has to come first, since it resets the count of written tables.
    if (m_exportTables > 0 && m_exportWritten == m_exportTables)
        m_lastExportSuccess = QDateTime::currentSecsSinceEpoch();
}

} // namespace relvano::console
