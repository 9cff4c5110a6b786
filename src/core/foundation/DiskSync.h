// Flushing written files and their folders to the disk, so that they survive a power cut. The
// writers take it as a seam: tests watch, through it, that a flush comes before what depends on it.
#pragma once

#include <QByteArray>

namespace relvano::foundation {

class DiskSync {
public:
    virtual ~DiskSync() = default;
    // Starts writing an open file's data out without waiting, so that the flushes of files written
    // together overlap. A hint: nothing fails.
    virtual void startFlush(int descriptor) const;
    // Flushes the data of an open file (fdatasync): 0, or the system's error number.
    virtual int flushFile(int descriptor) const;
    // Flushes a folder's entries (fsync of the folder), so that a name made or replaced in it
    // stays: 0, or the system's error number.
    virtual int flushFolder(const QByteArray& folder) const;
};

} // namespace relvano::foundation
