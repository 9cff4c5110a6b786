// /metrics in the Prometheus text format: every metric and every label value, zeros included.
#include "web/Metrics.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

using namespace relvano::web;

TEST(MetricsTest, NamesEveryMetricWithItsTypeAndEveryLabelValue) {
    MetricsSnapshot snapshot;
    snapshot.uploads = 21;
    snapshot.stalePdas = 2;
    snapshot.failedCells = 1;
    snapshot.lastExportSuccess = 1797580800;
    const QByteArray text = formatMetrics(snapshot);
    const char* lines[] = {
        "# TYPE relvano_uploads_total counter",
        "relvano_uploads_total 21",
        "# TYPE relvano_replies_delivered_total counter",
        "relvano_replies_delivered_total 0",
        "# TYPE relvano_notifications_waiting gauge",
        "relvano_notifications_waiting 0",
        "# TYPE relvano_devices gauge",
        "relvano_devices{state=\"active\"} 0",
        "relvano_devices{state=\"stale\"} 2",
        "# TYPE relvano_download_cells gauge",
        "relvano_download_cells{state=\"queued\"} 0",
        "relvano_download_cells{state=\"sending\"} 0",
        "relvano_download_cells{state=\"sent\"} 0",
        "relvano_download_cells{state=\"failed\"} 1",
        "# TYPE relvano_export_last_success_timestamp_seconds gauge",
        "relvano_export_last_success_timestamp_seconds 1797580800",
    };
    const QList<QByteArray> written = text.split('\n');
    for (const char* line : lines)
        EXPECT_TRUE(written.contains(QByteArray(line))) << line;
    EXPECT_TRUE(text.endsWith('\n'));
    for (const QByteArray& line : written) {
        if (!line.isEmpty() && !line.startsWith('#')) {
            EXPECT_TRUE(line.startsWith("relvano_")) << line.constData();
        }
    }
}

} // namespace
