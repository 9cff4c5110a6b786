/*
 * Turns the row, state and progress of a download cell into text, keeping no state of its own.
 */
#include "DownloadCell.h"

namespace relvano::console {

QString downloadStateName(DownloadState state) {
    switch (state) {
    case DownloadState::Queued:
        return QStringLiteral("queued");
    case DownloadState::Sending:
        return QStringLiteral("sending");
    case DownloadState::Sent:
        return QStringLiteral("sent");
    case DownloadState::Failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the four enumerators.
    return {};
}

QString downloadRowLabel(qint16 pdaId, qint16 mode) {
    return mode == 0 ? QStringLiteral("广播") : u"PDA " + QString::number(pdaId);
}

QString downloadLine(const DownloadCell& cell) {
    // A cell of 菜品表 to PDA 7, sending with 3 of 12 chunks sent, reads "download: PDA 7 菜品表 sending
    // 3/12".
    QString line = u"download: " + cell.row + u' ' + cell.table + u' ' + downloadStateName(cell.state) + u' ' +
                   QString::number(cell.sentChunks) + u'/' + QString::number(cell.chunkCount);
    if (cell.state == DownloadState::Failed)
        line += u' ' + cell.reason;
    return line;
}

} // namespace relvano::console
