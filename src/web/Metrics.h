// The web console's /metrics: the running server's counts in the Prometheus text format 0.0.4,
// for a chain's monitoring.
#pragma once

#include <QByteArray>

namespace relvano::console {
class ConsolePublisher;
}

namespace relvano::web {

inline constexpr char MetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";

struct MetricsSnapshot {
    qint64 uploads = 0;
    qint64 replies = 0;
    qint64 waitingNotifications = 0;
    qint64 activePdas = 0;
    qint64 stalePdas = 0;
    qint64 queuedCells = 0;
    qint64 sendingCells = 0;
    qint64 sentCells = 0;
    qint64 failedCells = 0;
    qint64 lastExportSuccess = 0; // seconds since the epoch, 0 before the first
    qint64 consoleClients = 0;
};

// What the window shows now, counted.
MetricsSnapshot takeMetrics(const console::ConsolePublisher& publisher);
QByteArray formatMetrics(const MetricsSnapshot& snapshot);

} // namespace relvano::web
