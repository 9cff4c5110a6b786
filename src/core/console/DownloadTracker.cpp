/*
 * Follows each download from its start to the last status of its chunks and passes cell changes to
 * the console. Starting a download resets the cell of its row and table; reading a chunk feeds the
 * cell's digest, and queueing it files the chunk under its queue ID, by which a later status finds
 * the cell again. The download number, held both in the cell and in each outstanding chunk, tells
 * current chunks from those of a superseded send. Cells are added but never removed, so an index
 * into m_cells stays valid where a reference may not.
 */
#include "DownloadTracker.h"

#include "console/Console.h"
#include "radio/RadioControl.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QStringList>

namespace relvano::console {

namespace {

// The line break keeps the two parts apart; joined directly, row "PDA 1" with table "2A" would
// equal row "PDA 12" with table "A".
QString cellKey(const QString& row, const QString& table) {
    return row + u'\n' + table;
}

} // namespace

DownloadTracker::DownloadTracker(Console& console)
    : m_console(console) {}

DownloadTracker::~DownloadTracker() = default;

int DownloadTracker::startCell(qint16 pdaId, qint16 mode, const QString& filePath, qint32 chunkCount,
                               DownloadId download) {
    const QString row = downloadRowLabel(pdaId, mode);
    // Only the last suffix is cut: "A.B.TXT" gives table "A.B".
    const QString table = QFileInfo(filePath).completeBaseName();
    const QString key = cellKey(row, table);
    int index = m_cellIndex.value(key, -1);
    if (index < 0) {
        index = int(m_cells.size());
        m_cells.append(TrackedCell{});
        m_cellIndex.insert(key, index);
    }
    // Chunks of the earlier send stay in the outstanding table until their final status, but no
    // longer count: their download is not the cell's any more.
    TrackedCell& tracked = m_cells[index];
    // Replacing the whole entry clears the sent count, reason, outstanding count and digest
    // together, while the cell keeps its place in the list.
    tracked =
        TrackedCell{DownloadCell{row, table, DownloadState::Queued, 0, chunkCount, QString(), pdaId, mode, filePath},
                    download, 0, std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256)};
    return index;
}

void DownloadTracker::downloadRefused(qint16 pdaId, qint16 mode, const QString& filePath, const QString& reason) {
    // A refused send takes a download number too, so that chunks still under way from the cell's
    // earlier send stop counting.
    const int cell = startCell(pdaId, mode, filePath, 0, ++m_lastDownload);
    m_cells[cell].cell.state = DownloadState::Failed;
    m_cells[cell].cell.reason = reason;
    show(cell);
}

radio::DownloadObserver::DownloadId DownloadTracker::downloadStarted(qint16 pdaId, qint16 mode, const QString& filePath,
                                                                     qint32 chunkCount) {
    const DownloadId download = ++m_lastDownload;
    const int cell = startCell(pdaId, mode, filePath, chunkCount, download);
    // No chunk means no status event will ever come, so the cell has to become sent here.
    if (chunkCount == 0)
        m_cells[cell].cell.state = DownloadState::Sent; // an empty file has nothing to send
    show(cell);
    if (chunkCount == 0)
        tellSent(cell);
    return download;
}

int DownloadTracker::cellOf(DownloadId download) const {
    // Numbers start at 1 and are not shared between cells, so at most one cell matches; a
    // superseded number matches none.
    for (int index = int(m_cells.size()) - 1; index >= 0; --index) {
        if (m_cells[index].download == download)
            return index;
    }
    return -1;
}

void DownloadTracker::chunkRead(DownloadId download, QByteArrayView bytes) {
    const int cell = cellOf(download);
    // The digest depends on the order of the bytes, so chunks must be handed over in file order.
    if (cell >= 0)
        m_cells[cell].digest->addData(bytes);
}

void DownloadTracker::chunkQueued(DownloadId download, qint32 chunkNumber, qint32 queueId) {
    const int cell = cellOf(download);
    if (cell < 0)
        return;
    // The queue ID was given for this frame just now: a chunk still listed under it will never be
    // reported, so it no longer counts as outstanding.
    const auto stale = m_outstanding.constFind(queueId);
    // Only a chunk of the cell's current download is taken off the count, because startCell has
    // already reset the count for older ones. If ID 5 moves from chunk 2 to chunk 9 of the same
    // download, the count goes down and up again by one.
    if (stale != m_outstanding.cend() && m_cells[stale->cell].download == stale->download)
        --m_cells[stale->cell].outstandingChunks;
    m_outstanding.insert(queueId, OutstandingChunk{cell, download, chunkNumber});
    ++m_cells[cell].outstandingChunks;
}

void DownloadTracker::downloadFailed(DownloadId download, const QString& reason) {
    const int cell = cellOf(download);
    if (cell >= 0)
        fail(cell, reason);
}

void DownloadTracker::statusReported(qint32 queueId, qint32 status) {
    const auto found = m_outstanding.constFind(queueId);
    if (found == m_outstanding.cend())
        return;
    // Copied because the entry may be erased below, while its cell and chunk number are still
    // needed.
    const OutstandingChunk chunk = *found;
    const bool final = status == qint32(radio::SendStatus::Sent) || status == qint32(radio::SendStatus::Failed) ||
                       status == qint32(radio::SendStatus::NoRecord);
    if (final)
        m_outstanding.erase(found);
    TrackedCell& tracked = m_cells[chunk.cell];
    // The entry is gone by now if the status was final, but the count stays untouched: it belongs
    // to the newer download.
    if (tracked.download != chunk.download)
        return; // a chunk of an earlier send of this cell
    if (final)
        --tracked.outstandingChunks;

    DownloadCell& cell = tracked.cell;
    const bool wasSent = cell.state == DownloadState::Sent;
    switch (static_cast<radio::SendStatus>(status)) {
    case radio::SendStatus::Sending:
        // Only the first chunk to be sending changes the state; a late report must not pull a sent
        // or failed cell back.
        if (cell.state != DownloadState::Queued)
            return;
        cell.state = DownloadState::Sending;
        break;
    case radio::SendStatus::Sent:
        // Counted even in a failed cell: with 3 chunks of which the second fails and the others
        // arrive, the cell ends as failed 2/3. Without a failure it goes sending 1/3, sending 2/3,
        // sent 3/3.
        ++cell.sentChunks;
        if (cell.state != DownloadState::Failed)
            cell.state = cell.sentChunks >= cell.chunkCount ? DownloadState::Sent : DownloadState::Sending;
        break;
    case radio::SendStatus::Failed:
        // fail() shows the cell itself, hence the return instead of a break.
        fail(chunk.cell, u"第" + QString::number(chunk.chunkNumber) + u"块发送失败");
        return;
    case radio::SendStatus::NoRecord:
        fail(chunk.cell, u"第" + QString::number(chunk.chunkNumber) + u"块无记录");
        return;
    default:
        return; // not sent yet: nothing changes
    }
    show(chunk.cell);
    // Comparing with the state before this status tells the handler once per change to sent. The
    // call comes last because the handler may start new cells, which can move m_cells and leave
    // the references above dangling.
    if (!wasSent && cell.state == DownloadState::Sent)
        tellSent(chunk.cell);
}

void DownloadTracker::linkLost() {
    // The coordinator forgets its queue with the link: no outstanding chunk will be reported.
    m_outstanding.clear();
    for (int index = 0; index < int(m_cells.size()); ++index) {
        TrackedCell& tracked = m_cells[index];
        // A cell whose queued chunks all have their final status loses nothing with the link and
        // keeps its state.
        if (tracked.outstandingChunks == 0)
            continue;
        tracked.outstandingChunks = 0;
        fail(index, QStringLiteral("与协调器的连接已断开"));
    }
}

void DownloadTracker::fail(int cell, const QString& reason) {
    DownloadCell& failed = m_cells[cell].cell;
    // The first reason stays: it is the one that made the cell fail.
    if (failed.state == DownloadState::Failed)
        return;
    failed.state = DownloadState::Failed;
    failed.reason = reason;
    show(cell);
}

void DownloadTracker::show(int cell) {
    m_console.showDownloadCell(m_cells[cell].cell);
}

void DownloadTracker::tellSent(int cell) {
    // Every chunk was read before it could be reported sent: the digest is complete.
    if (!m_sentHandler)
        return;
    const DownloadCell sent = m_cells[cell].cell; // the handler may start new cells
    // The digest is taken before the handler runs, so new cells made inside it cannot disturb
    // either argument.
    m_sentHandler(sent, m_cells[cell].digest->result());
}

QList<DownloadCell> DownloadTracker::cells() const {
    QStringList rows;
    for (const TrackedCell& tracked : m_cells) {
        if (!rows.contains(tracked.cell.row))
            rows.append(tracked.cell.row);
    }
    QList<DownloadCell> ordered;
    ordered.reserve(m_cells.size());
    for (const QString& row : std::as_const(rows)) {
        // Collects one row at a time: cells made as PDA 7 A, PDA 9 A, PDA 7 B come out as PDA 7 A,
        // PDA 7 B, PDA 9 A.
        for (const TrackedCell& tracked : m_cells) {
            if (tracked.cell.row == row)
                ordered.append(tracked.cell);
        }
    }
    return ordered;
}

QList<DownloadCell> DownloadTracker::failedCells(const std::function<bool(const DownloadCell&)>& rowFilter) const {
    QList<DownloadCell> failed;
    // The result holds copies, so it stays as it is when cells are restarted while a caller walks
    // through it.
    for (const DownloadCell& cell : cells()) {
        if (cell.state == DownloadState::Failed && (!rowFilter || rowFilter(cell)))
            failed.append(cell);
    }
    return failed;
}

} // namespace relvano::console
