/*
 * Replays a stream of JSON messages on a Console, so that it shows what the sender reports.
 * receive() picks the branch by the "type" text, reads the fields and makes the matching call; a
 * type it does not know changes nothing. Between messages it remembers m_ready and the PDA numbers
 * last shown: "hello" resets both, "ready" marks the start of live changes, and showPdas() needs
 * both to choose between adding to the tree and building it anew.
 */
#include "ConsoleFeed.h"

#include "console/ConsoleMessages.h"
#include "devices/DeviceViews.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace relvano::console {

namespace {

// Searches by the names downloadStateName() gives, so the spelling is kept in one place. A state
// missing from this list is not recognised, and its cells are dropped by receive().
std::optional<DownloadState> stateNamed(const QString& name) {
    for (DownloadState state :
         {DownloadState::Queued, DownloadState::Sending, DownloadState::Sent, DownloadState::Failed}) {
        if (downloadStateName(state) == name)
            return state;
    }
    return std::nullopt;
}

// A count or number as the device list shows it: empty text for none.
QString textOf(const QJsonValue& value) {
    // A number 0 is shown as "0"; a missing field, a null or a text gives the empty text.
    return value.isDouble() ? QString::number(value.toInteger()) : QString();
}

devices::DeviceRow rowOf(const QJsonObject& device) {
    devices::DeviceRow row;
    row.device = device.value(u"device").toString();
    row.deviceType = device.value(u"deviceType").toString();
    row.deviceNumber = textOf(device.value(u"number"));
    row.address = device.value(u"address").toString();
    row.state = device.value(u"status").toString();
    row.loginUser = device.value(u"user").toString();
    row.lastHeard = device.value(u"lastHeard").toString();
    row.uploads = textOf(device.value(u"uploads"));
    row.replies = textOf(device.value(u"replies"));
    row.stale = device.value(u"stale").toBool();
    return row;
}

} // namespace

ConsoleFeed::ConsoleFeed(Console& console)
    : m_console(console) {}

void ConsoleFeed::receive(const QByteArray& message) {
    // Bytes that are not a JSON object give an empty object here, hence an empty type that matches
    // no branch, and the message is ignored.
    const QJsonObject object = QJsonDocument::fromJson(message).object();
    const QString type = object.value(u"type").toString();
    if (type == u"hello") {
        // With the flag and the numbers cleared, the next PDA list rebuilds the tree instead of
        // adding to that of the previous session.
        m_ready = false;
        m_pdas.clear();
        m_console.clearActivity();
    } else if (type == u"ready") {
        m_ready = true;
    } else if (type == u"devices") {
        QList<devices::DeviceRow> rows;
        for (const QJsonValue& device : object.value(u"devices").toArray())
            rows.append(rowOf(device.toObject()));
        m_console.showDeviceViews(devices::DeviceViews::modelOfRows(rows));
    } else if (type == u"pdas") {
        QList<qint32> numbers;
        for (const QJsonValue& number : object.value(u"pdas").toArray())
            numbers.append(qint32(number.toInteger()));
        showPdas(numbers);
    } else if (type == u"cell") {
        // Checked before the cell is filled: a cell with an unknown state is skipped whole rather
        // than shown with a wrong one.
        const std::optional<DownloadState> state = stateNamed(object.value(u"state").toString());
        if (!state)
            return;
        DownloadCell cell;
        cell.row = object.value(u"row").toString();
        cell.table = object.value(u"table").toString();
        cell.state = *state;
        cell.sentChunks = object.value(u"done").toInt();
        cell.chunkCount = object.value(u"total").toInt();
        cell.reason = object.value(u"reason").toString();
        m_console.showDownloadCell(cell);
    } else if (type == u"status") {
        const int panel = object.value(u"panel").toInt();
        // A missing or non-numeric panel reads as 0 and is ignored like other numbers outside 1 to
        // 3.
        if (panel >= 1 && panel <= 3)
            m_console.setStatusText(panel, object.value(u"text").toString());
    } else if (type == u"journal") {
        m_console.showWaitingNotifications(qsizetype(object.value(u"waiting").toInteger()));
    } else if (type == u"activity") {
        m_console.appendActivity(object.value(u"line").toString());
    } else if (type == u"prompt") {
        if (m_prompt)
            m_prompt(object.value(u"title").toString(), object.value(u"text").toString(),
                     iconNamed(object.value(u"icon").toString()));
    } else if (type == u"export") {
        // A message without "failed" counts as a success, since a missing value reads as false.
        const bool failed = object.value(u"failed").toBool();
        m_console.tableFinished(object.value(u"table").toString(), !failed, object.value(u"rows").toInteger(),
                                object.value(u"seconds").toDouble());
    }
}

// After "ready" with 1, 2 shown, the list 1, 2, 5 appends only 5. The lists 1, 5 and 2, 1, 5
// rebuild the tree, because the old numbers are no longer the beginning of a longer list; before
// "ready" every list rebuilds it.
void ConsoleFeed::showPdas(const QList<qint32>& numbers) {
    // A PDA that joined late is appended, so that the ticks of the others stay.
    const bool grown = m_ready && numbers.size() > m_pdas.size() && numbers.mid(0, m_pdas.size()) == m_pdas;
    const auto nodeOf = [](qint32 number) {
        const QString text = devices::DeviceViews::pdaNodeText(number);
        return devices::PdaNode{u"3_" + text, text};
    };
    if (grown) {
        for (qint32 number : numbers.mid(m_pdas.size()))
            m_console.appendPdaNode(nodeOf(number));
    } else {
        QList<devices::PdaNode> nodes;
        for (qint32 number : numbers)
            nodes.append(nodeOf(number));
        m_console.showPdaTree(nodes);
    }
    // Stored last, because the comparison and the appending above need the previous list.
    m_pdas = numbers;
}

} // namespace relvano::console
