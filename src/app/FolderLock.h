// One server per application folder: a lock on a file in the folder, held for the server's life.
// The kernel lets go of it when the process ends in any way, a crash or SIGKILL included, so it
// never goes stale.
#pragma once

#include <QString>
#include <optional>

namespace relvano::app {

class FolderLock {
public:
    // The lock file's name in the application folder.
    static constexpr char LockFileName[] = ".relvano.lock";

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    struct Outcome {
        bool locked = false;
        std::optional<qint64> holder; // the process that holds it, when another one does and says so
        QString error;                // why the lock file could not be used, when it could not
    };
    // Takes the lock for this process and writes its process number into the file. Another
    // server's lock is not waited for.
    Outcome acquire(const QString& folder);

    // Whether a server holds the folder's lock, and which process it is (0 when its number cannot
    // be read). Nothing when none does or there is no lock file; never creates one.
    static std::optional<qint64> holder(const QString& folder);

private:
    int m_descriptor = -1;
};

} // namespace relvano::app
