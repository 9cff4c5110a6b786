// Reassembles the download frames (command code 04) one PDA receives into whole files,
// checking chunk numbers, the chunk count and the length fields on the way.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace relvano::radiosim {

class DownloadAssembler {
public:
    // What one frame did to the download in progress.
    struct Outcome {
        enum class Kind {
            ChunkTaken, // part of a file, more to come
            Complete,   // the file is whole: see file
            Incomplete, // a download was given up: see problem (the frame may start a new one)
            Rejected,   // the frame itself is bad and was dropped: see problem
        };
        Kind kind = Kind::ChunkTaken;
        int chunkNumber = 0;
        int chunkCount = 0;
        QByteArray file; // Complete
        QString problem; // Incomplete, Rejected
        // A frame can end one download as incomplete and then complete a new one on its own:
        // then kind is Complete and this holds the problem of the earlier one.
        QString earlierProblem;
    };

    static constexpr int ChunkSize = 20000;
    static constexpr int HeaderSize = 7;

    // Takes one download frame (all its bytes, header included).
    Outcome take(const QByteArray& frame);
    // Gives up the download in progress: the problem text, or nothing when none was in progress.
    std::optional<QString> abandon();
    bool inProgress() const { return m_expectedChunk > 1; }

private:
    QByteArray m_file;
    int m_chunkCount = 0;
    int m_expectedChunk = 1;
};

} // namespace relvano::radiosim
