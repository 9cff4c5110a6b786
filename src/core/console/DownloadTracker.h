// Download tracking: follows every table file that SendFile sends to a PDA or broadcasts, chunk by
// chunk through the send-status events, and shows each change of a cell on the console's grid.
#pragma once

#include "console/DownloadCell.h"
#include "radio/DownloadObserver.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <functional>
#include <memory>

class QCryptographicHash;

namespace relvano::console {

class Console;

class DownloadTracker : public radio::DownloadObserver {
public:
    // The console must outlive the tracker.
    explicit DownloadTracker(Console& console);
    ~DownloadTracker() override;

    // Told once each time a cell becomes sent (broadcast cells included), with the SHA-256 of the
    // bytes its download sent.
    using SentHandler = std::function<void(const DownloadCell& cell, const QByteArray& sha256)>;
    void setSentHandler(SentHandler handler) { m_sentHandler = std::move(handler); }

    void downloadRefused(qint16 pdaId, qint16 mode, const QString& filePath, const QString& reason) override;
    // A new SendFile of a table to a row starts its cell afresh at queued 0/n (sent 0/0 for an
    // empty file); chunks of the earlier send of that cell no longer count.
    DownloadId downloadStarted(qint16 pdaId, qint16 mode, const QString& filePath, qint32 chunkCount) override;
    // Chunks of a superseded download are ignored.
    void chunkRead(DownloadId download, QByteArrayView bytes) override;
    void chunkQueued(DownloadId download, qint32 chunkNumber, qint32 queueId) override;
    void downloadFailed(DownloadId download, const QString& reason) override;

    // The control's send-status event. A queue ID that is no outstanding chunk's is ignored.
    void statusReported(qint32 queueId, qint32 status);
    // The coordinator link broke: every cell with chunks outstanding fails.
    void linkLost();

    // Every cell: rows in the order they first appeared, in a row the tables in the order they
    // were first sent.
    QList<DownloadCell> cells() const;
    // The cells that failed, in the same order, whose row the filter accepts (all without one).
    QList<DownloadCell> failedCells(const std::function<bool(const DownloadCell&)>& rowFilter = {}) const;

private:
    struct TrackedCell {
        DownloadCell cell;
        DownloadId download = 0; // the SendFile the cell follows now
        int outstandingChunks = 0;
        // The bytes read for the download so far; shared only because cells are copied.
        std::shared_ptr<QCryptographicHash> digest;
    };
    struct OutstandingChunk {
        int cell = 0;
        DownloadId download = 0;
        qint32 chunkNumber = 0;
    };

    // Starts the cell of the row and table afresh (making it if new) for a new download.
    int startCell(qint16 pdaId, qint16 mode, const QString& filePath, qint32 chunkCount, DownloadId download);
    // The cell that follows the download now; -1 when it follows a newer one.
    int cellOf(DownloadId download) const;
    void fail(int cell, const QString& reason);
    void show(int cell);
    void tellSent(int cell);

    Console& m_console;
    QList<TrackedCell> m_cells;                    // in the order they were made
    QHash<QString, int> m_cellIndex;               // by row and table
    QHash<qint32, OutstandingChunk> m_outstanding; // by queue ID, until its final status
    DownloadId m_lastDownload = 0;
    SentHandler m_sentHandler;
};

} // namespace relvano::console
