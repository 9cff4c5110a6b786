/*
 * Builds a file strictly in chunk order: a frame starts a file, extends it or ends it. take()
 * checks the frame by itself first and then against the file in progress. m_expectedChunk holds
 * that progress: 1 means nothing is under way, otherwise it is one above the last chunk taken.
 * When a file ends, whole or not, the bytes, the count and the expected number are reset together.
 */
#include "DownloadAssembler.h"

namespace relvano::radiosim {

DownloadAssembler::Outcome DownloadAssembler::take(const QByteArray& frame) {
    using Kind = Outcome::Kind;
    Outcome outcome;
    if (frame.size() < HeaderSize) {
        outcome.kind = Kind::Rejected;
        outcome.problem = QStringLiteral("frame of %1 bytes is shorter than its header").arg(frame.size());
        return outcome;
    }
    // The casts matter where char is signed: a count of 200 would otherwise be read as -56.
    const int chunkCount = quint8(frame.at(3));
    const int chunkNumber = quint8(frame.at(4));
    // High byte first, and the field counts the header too: 0x4E 0x27 is 20007, a full chunk of
    // 20000 bytes plus 7.
    const int lengthField = (quint8(frame.at(5)) << 8) | quint8(frame.at(6));
    const QByteArray chunk = frame.mid(HeaderSize);
    outcome.chunkNumber = chunkNumber;
    outcome.chunkCount = chunkCount;

    if (lengthField != frame.size()) {
        outcome.kind = Kind::Rejected;
        outcome.problem = QStringLiteral("chunk %1: length field %2 but the frame has %3 bytes")
                              .arg(chunkNumber)
                              .arg(lengthField)
                              .arg(frame.size());
    } else if (chunkCount == 0 || chunkNumber == 0 || chunkNumber > chunkCount) {
        outcome.kind = Kind::Rejected;
        outcome.problem = QStringLiteral("chunk %1 of %2 cannot be placed").arg(chunkNumber).arg(chunkCount);
    } else if (chunk.size() > ChunkSize || (chunkNumber < chunkCount && chunk.size() != ChunkSize) || chunk.isEmpty()) {
        // Only the last chunk may be shorter than ChunkSize, and none may be empty: 45000 bytes
        // travel as 20000, 20000 and 5000.
        outcome.kind = Kind::Rejected;
        outcome.problem =
            QStringLiteral("chunk %1 of %2 holds %3 bytes").arg(chunkNumber).arg(chunkCount).arg(chunk.size());
    }
    if (outcome.kind == Kind::Rejected) {
        // A bad chunk spoils the file in progress.
        if (const std::optional<QString> earlier = abandon())
            outcome.problem = *earlier + QStringLiteral("; ") + outcome.problem;
        return outcome;
    }

    QString earlierProblem;
    // Chunk 1 starts a new file whatever was in progress; the text about the unfinished one is
    // kept for the outcome.
    if (chunkNumber == 1) {
        if (const std::optional<QString> earlier = abandon())
            earlierProblem = *earlier;
        m_chunkCount = chunkCount;
    } else if (chunkNumber != m_expectedChunk || chunkCount != m_chunkCount) {
        // A gap, a repeated chunk or a changed count gives up the file. This chunk is not kept
        // either, so the following ones are refused until a chunk 1 arrives. The text needs the
        // old state and is therefore built before the reset.
        outcome.kind = Kind::Incomplete;
        outcome.problem = m_expectedChunk == 1
                              ? QStringLiteral("chunk %1 of %2 came without chunk 1").arg(chunkNumber).arg(chunkCount)
                              : QStringLiteral("chunk %1 of %2 came where chunk %3 of %4 was expected")
                                    .arg(chunkNumber)
                                    .arg(chunkCount)
                                    .arg(m_expectedChunk)
                                    .arg(m_chunkCount);
        m_file.clear();
        m_expectedChunk = 1;
        m_chunkCount = 0;
        return outcome;
    }

    m_file += chunk;
    m_expectedChunk = chunkNumber + 1;
    if (chunkNumber < m_chunkCount) {
        // Incomplete here speaks of the file that this chunk 1 pushed out; the chunk itself was
        // taken and the new file goes on.
        outcome.kind = earlierProblem.isEmpty() ? Kind::ChunkTaken : Kind::Incomplete;
        outcome.problem = earlierProblem;
        return outcome;
    }
    outcome.kind = Kind::Complete;
    outcome.file = m_file;
    outcome.earlierProblem = earlierProblem;
    m_file.clear();
    m_expectedChunk = 1;
    m_chunkCount = 0;
    return outcome;
}

std::optional<QString> DownloadAssembler::abandon() {
    if (!inProgress())
        return std::nullopt;
    // With chunks 1 and 2 of 3 taken, m_expectedChunk is 3 and the text reads "got 2 of 3 chunks
    // (40000 bytes)".
    const QString problem =
        QStringLiteral("got %1 of %2 chunks (%3 bytes)").arg(m_expectedChunk - 1).arg(m_chunkCount).arg(m_file.size());
    m_file.clear();
    m_expectedChunk = 1;
    m_chunkCount = 0;
    return problem;
}

} // namespace relvano::radiosim
