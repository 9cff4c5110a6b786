/*
 * Turns the publisher's current state into monitoring text in two steps: takeMetrics counts rows
 * and cells into a plain snapshot, and formatMetrics writes that snapshot out without going back
 * to the publisher. Each metric is announced by family and followed by its samples.
 */
#include "Metrics.h"

#include "console/ConsolePublisher.h"

namespace relvano::web {

namespace {

// The help text is inserted unescaped, so it must hold no line break or backslash.
void family(QByteArray& text, const char* name, const char* type, const char* help) {
    text += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
}

// The labels go between the braces as they stand, quotes included: value 3 with state="active"
// gives relvano_devices{state="active"} 3. Null leaves the braces out.
void sample(QByteArray& text, const char* name, qint64 value, const char* labels = nullptr) {
    text += name;
    if (labels)
        text += QByteArray("{") + labels + '}';
    text += ' ' + QByteArray::number(value) + '\n';
}

} // namespace

MetricsSnapshot takeMetrics(const console::ConsolePublisher& publisher) {
    MetricsSnapshot snapshot;
    for (const devices::DeviceRow& row : publisher.deviceViews().rows) {
        // The rows hold their counts as text; toLongLong gives 0 for text that is no number, so
        // such a row adds nothing.
        snapshot.uploads += row.uploads.toLongLong();
        snapshot.replies += row.replies.toLongLong();
        // The conditional picks the counter to raise, so a PDA row counts in exactly one of the
        // two. Rows of other types add only to the sums above.
        if (row.deviceType == u"PDA")
            ++(row.stale ? snapshot.stalePdas : snapshot.activePdas);
    }
    for (const console::DownloadCell& cell : publisher.downloadCells()) {
        // A state not listed here raises no counter: a new one needs a case, a snapshot field and
        // a sample line.
        switch (cell.state) {
        case console::DownloadState::Queued:
            ++snapshot.queuedCells;
            break;
        case console::DownloadState::Sending:
            ++snapshot.sendingCells;
            break;
        case console::DownloadState::Sent:
            ++snapshot.sentCells;
            break;
        case console::DownloadState::Failed:
            ++snapshot.failedCells;
            break;
        }
    }
    snapshot.waitingNotifications = publisher.waitingNotifications();
    snapshot.lastExportSuccess = publisher.lastExportSuccess();
    snapshot.consoleClients = publisher.subscriberCount();
    return snapshot;
}

QByteArray formatMetrics(const MetricsSnapshot& snapshot) {
    QByteArray text;
    family(text, "relvano_uploads_total", "counter", "Uploads stored, over every device's health record.");
    sample(text, "relvano_uploads_total", snapshot.uploads);
    family(text, "relvano_replies_delivered_total", "counter", "Reply frames the coordinator reported sent.");
    sample(text, "relvano_replies_delivered_total", snapshot.replies);
    family(text, "relvano_notifications_waiting", "gauge", "Upload notifications waiting for the host.");
    sample(text, "relvano_notifications_waiting", snapshot.waitingNotifications);
    family(text, "relvano_devices", "gauge", "PDAs of the device store, stale as the device list shows them.");
    sample(text, "relvano_devices", snapshot.activePdas, "state=\"active\"");
    sample(text, "relvano_devices", snapshot.stalePdas, "state=\"stale\"");
    family(text, "relvano_download_cells", "gauge", "Cells of the download grid by state.");
    // Each state is written even at 0, so that its series does not vanish when no cell is in that
    // state.
    sample(text, "relvano_download_cells", snapshot.queuedCells, "state=\"queued\"");
    sample(text, "relvano_download_cells", snapshot.sendingCells, "state=\"sending\"");
    sample(text, "relvano_download_cells", snapshot.sentCells, "state=\"sent\"");
    sample(text, "relvano_download_cells", snapshot.failedCells, "state=\"failed\"");
    family(text, "relvano_export_last_success_timestamp_seconds", "gauge",
           "When the last export run that wrote every table ended; 0 before the first.");
    sample(text, "relvano_export_last_success_timestamp_seconds", snapshot.lastExportSuccess);
    family(text, "relvano_console_clients", "gauge", "Clients of the console: local socket and web console.");
    sample(text, "relvano_console_clients", snapshot.consoleClients);
    return text;
}

} // namespace relvano::web
