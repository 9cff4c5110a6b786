// One cell of the download grid: one table file sent to one PDA (row "PDA n") or broadcast
// (row "广播"), and how far its chunks have got.
#pragma once

#include <QString>
#include <QtGlobal>

namespace relvano::console {

// queued: chunks queued, none reported; sending: a chunk reported with status 1 or 2, not all
// with 2; sent: every chunk reported with status 2; failed: a chunk refused or failed, or the
// link lost with chunks outstanding (until the table is sent again).
enum class DownloadState { Queued, Sending, Sent, Failed };

struct DownloadCell {
    QString row;   // "PDA 7" or "广播"
    QString table; // the data file's stem: "菜品表"
    DownloadState state = DownloadState::Queued;
    int sentChunks = 0; // chunks reported with status 2
    int chunkCount = 0;
    QString reason; // why it failed; empty otherwise

    // How to send it again: SendFile's PDA number, mode (1 one PDA, 0 broadcast) and file.
    qint16 pdaId = 0;
    qint16 mode = 1;
    QString filePath;
};

// "queued", "sending", "sent" or "failed".
QString downloadStateName(DownloadState state);
// The row label of a SendFile: "广播" for mode 0, otherwise "PDA " and the number.
QString downloadRowLabel(qint16 pdaId, qint16 mode);
// The cell as one line: "download: <row> <table> <state> <k>/<n>", a failed one followed by
// " <reason>".
QString downloadLine(const DownloadCell& cell);

} // namespace relvano::console
