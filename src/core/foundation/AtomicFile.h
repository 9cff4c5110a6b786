// Replacing a file as a whole: the bytes go to a temporary file in the same folder, which is then
// renamed over the target, so a crash or a full disk never leaves a truncated file behind.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

#include "DiskSync.h"
#include "Reporter.h"

namespace relvano::foundation {

// Why a write failed: the system's error number (errno) and its text.
struct FileWriteFailure {
    qint32 number = 0;
    QString description;
};

// Writes bytes to path, replacing any file there. The temporary name starts with a point and ends
// in ".relvano-tmp-<n>", so it never matches "*.TXT" or "*.ini"; on failure it is removed and the
// old file (if any) is left as it was. Returns false and fills failure (when given) on any error,
// e.g. a missing folder, a path naming a folder, or a full disk. A name not yet taken is given to an
// unnamed file once it is complete (O_TMPFILE), which saves the rename. Without sync the rename is
// atomic against a crash of the process, not against a power loss. With sync the file's data is
// flushed before it gets its name and the folder after, so that once this returns true the new
// file survives a power cut; a failed flush is a failed write.
[[nodiscard]] bool writeFileAtomically(const QString& path, const QByteArray& bytes,
                                       FileWriteFailure* failure = nullptr, const DiskSync* sync = nullptr);

// writeFileAtomically for a file the server keeps for itself: a failure goes to the error log
// under the module as "<path>: <the system's text>" with the system's error number, unless report
// is false (a failure that was reported already and repeats).
[[nodiscard]] bool writeFileAtomicallyOrReport(const QString& path, const QByteArray& bytes, const Reporter& reporter,
                                               QStringView module, bool report = true);

// Files stored together so that a power cut cannot take them back once commit() has returned, at
// the cost of about one flush for the whole group: add() writes each to a temporary file and
// starts writing it out; commit() waits for every file's data, gives each its name (replacing any
// file there) and flushes each folder once. Temporary files that were never committed are removed
// with the group.
class FileGroup {
public:
    // sync must outlive the group.
    explicit FileGroup(const DiskSync& sync);
    ~FileGroup();
    FileGroup(const FileGroup&) = delete;
    FileGroup& operator=(const FileGroup&) = delete;

    // Writes bytes for path; false and failure (when given) when they cannot be written. The
    // file gets its name only at commit().
    [[nodiscard]] bool add(const QString& path, const QByteArray& bytes, FileWriteFailure* failure = nullptr);
    // For each file added since the last commit, in order: nothing when it is on the disk under
    // its name, otherwise why not. Files that fail keep no temporary behind.
    QList<std::optional<FileWriteFailure>> commit();
    bool isEmpty() const { return m_files.isEmpty(); }

private:
    struct File {
        QByteArray temporary;
        QByteArray target;
        QByteArray folder;
        int descriptor = -1;
    };

    const DiskSync& m_sync;
    QList<File> m_files;
};

} // namespace relvano::foundation
