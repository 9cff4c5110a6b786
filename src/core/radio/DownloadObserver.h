// What SendFile tells about a download as it queues it, so that the operator can follow it.
// Chunks are told by queue ID, the value the control's send-status event reports them under.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace relvano::radio {

class DownloadObserver {
public:
    // Names one SendFile call in the calls that follow it.
    using DownloadId = quint64;

    virtual ~DownloadObserver() = default;

    // SendFile cannot send the file at all (it cannot be read, needs too many chunks, or the PDA
    // number does not fit the frame); no chunk was queued.
    virtual void downloadRefused(qint16 pdaId, qint16 mode, const QString& filePath, const QString& reason) = 0;
    // SendFile starts queueing the file's chunkCount chunks (0 for an empty file: nothing to send).
    virtual DownloadId downloadStarted(qint16 pdaId, qint16 mode, const QString& filePath, qint32 chunkCount) = 0;
    // The bytes of the download's next chunk, read from the file before the chunk is queued: in
    // order, every chunk's bytes make up exactly the bytes the download sends.
    virtual void chunkRead(DownloadId /*download*/, QByteArrayView /*bytes*/) {}
    // Chunk chunkNumber (1..chunkCount) was queued under the queue ID.
    virtual void chunkQueued(DownloadId download, qint32 chunkNumber, qint32 queueId) = 0;
    // A chunk was refused, or the file could not be read to its end; the reason is for the operator.
    virtual void downloadFailed(DownloadId download, const QString& reason) = 0;
};

} // namespace relvano::radio
