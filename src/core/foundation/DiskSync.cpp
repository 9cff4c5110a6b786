/*
 * Wraps the Linux flush calls in overridable methods: startFlush only begins the write-out, while
 * flushFile and flushFolder wait and return an error number.
 */
#include "DiskSync.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace relvano::foundation {

void DiskSync::startFlush(int descriptor) const {
    (void)::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int DiskSync::flushFile(int descriptor) const {
    while (::fdatasync(descriptor) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int DiskSync::flushFolder(const QByteArray& folder) const {
    // An empty folder name stands for the working folder.
    const int descriptor = ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    int error = 0;
    while (::fsync(descriptor) != 0) {
        if (errno != EINTR) {
            // Saved before close(), which may overwrite errno.
            error = errno;
            break;
        }
    }
    ::close(descriptor);
    return error;
}

} // namespace relvano::foundation
