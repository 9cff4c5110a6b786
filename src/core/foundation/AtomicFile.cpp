#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace relvano::foundation {

namespace {

bool fail(FileWriteFailure* failure, int error) {
    if (failure) {
        failure->number = error;
        failure->description = QString::fromLocal8Bit(std::strerror(error));
    }
    return false;
}

// Numbers temporary files within this process; the process ID keeps two servers apart.
std::atomic<quint64> temporaryCounter{0};

QByteArray temporaryPathFor(const QString& path) {
    const QFileInfo info(path);
    const QString name = u'.' + info.fileName() + u".relvano-tmp-" + QString::number(::getpid()) + u'-' +
                         QString::number(temporaryCounter.fetch_add(1));
    return QFile::encodeName(info.path() + u'/' + name);
}

bool writeAll(int descriptor, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype remaining = bytes.size();
    while (remaining > 0) {
        const ssize_t written = ::write(descriptor, data, static_cast<size_t>(remaining));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        remaining -= written;
    }
    return true;
}

// A temporary file beside path holding the bytes: its open descriptor, or -1 with failure filled
// and nothing left behind.
int writeTemporary(const QString& path, const QByteArray& bytes, QByteArray& temporary, FileWriteFailure* failure) {
    int descriptor = -1;
    // A stale temporary of an earlier process with the same ID may be in the way: take the next name.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = temporaryPathFor(path);
        descriptor = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) {
            fail(failure, errno);
            return -1;
        }
    }
    if (descriptor < 0) {
        fail(failure, EEXIST);
        return -1;
    }
    if (!writeAll(descriptor, bytes)) {
        const int error = errno;
        ::close(descriptor);
        ::unlink(temporary.constData());
        fail(failure, error);
        return -1;
    }
    return descriptor;
}

// The common case, a name not yet taken: an unnamed file in the folder, filled, then given the
// name in one step. Nothing with a name exists before the content is complete. False when the file
// system has no unnamed files, the name exists already, or anything else fails: the caller then
// takes the temporary-name route, which reports its own failures.
bool writeNewFileUnnamedFirst(const QString& path, const QByteArray& target, const QByteArray& bytes,
                              const DiskSync* sync) {
#ifdef O_TMPFILE
    // A file that is there already can only be replaced by renaming: do not write the bytes twice.
    if (::access(target.constData(), F_OK) == 0)
        return false;
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    const int descriptor = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return false;
    bool named = false;
    if (writeAll(descriptor, bytes) && (!sync || sync->flushFile(descriptor) == 0)) {
        char procPath[64];
        std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", descriptor);
        named = ::linkat(AT_FDCWD, procPath, AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0;
    }
    // Unnamed, the file vanishes with its descriptor; named, close() may still report a delayed
    // write error, and then the new name holds a damaged file: remove it again.
    if (::close(descriptor) != 0 && named) {
        ::unlink(target.constData());
        return false;
    }
    // A name that may not survive a power cut is taken back: the caller's route reports why.
    if (named && sync && sync->flushFolder(folder) != 0) {
        ::unlink(target.constData());
        return false;
    }
    return named;
#else
    (void)path;
    (void)target;
    (void)bytes;
    (void)sync;
    return false;
#endif
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, FileWriteFailure* failure,
                         const DiskSync* sync) {
    if (path.isEmpty())
        return fail(failure, ENOENT);
    const QByteArray target = QFile::encodeName(path);
    if (writeNewFileUnnamedFirst(path, target, bytes, sync))
        return true;

    QByteArray temporary;
    const int descriptor = writeTemporary(path, bytes, temporary, failure);
    if (descriptor < 0)
        return false;
    if (sync) {
        if (const int error = sync->flushFile(descriptor); error != 0) {
            ::close(descriptor);
            ::unlink(temporary.constData());
            return fail(failure, error);
        }
    }
    // close() reports delayed write errors of some file systems (e.g. a full network share).
    if (::close(descriptor) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return fail(failure, error);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return fail(failure, error);
    }
    // The old file is gone already; a folder that cannot be flushed still fails the write, so
    // that nobody is told the file is safe.
    if (sync) {
        if (const int error = sync->flushFolder(QFile::encodeName(QFileInfo(path).path())); error != 0)
            return fail(failure, error);
    }
    return true;
}

bool writeFileAtomicallyOrReport(const QString& path, const QByteArray& bytes, const Reporter& reporter,
                                 QStringView module, bool report) {
    FileWriteFailure failure;
    if (writeFileAtomically(path, bytes, &failure))
        return true;
    if (report)
        reporter.ReportError(module, failure.number, QString(path + u": " + failure.description), ReportLogOnly);
    return false;
}

FileGroup::FileGroup(const DiskSync& sync)
    : m_sync(sync) {}

FileGroup::~FileGroup() {
    for (const File& file : m_files) {
        ::close(file.descriptor);
        ::unlink(file.temporary.constData());
    }
}

bool FileGroup::add(const QString& path, const QByteArray& bytes, FileWriteFailure* failure) {
    if (path.isEmpty())
        return fail(failure, ENOENT);
    File file;
    file.descriptor = writeTemporary(path, bytes, file.temporary, failure);
    if (file.descriptor < 0)
        return false;
    file.target = QFile::encodeName(path);
    file.folder = QFile::encodeName(QFileInfo(path).path());
    m_sync.startFlush(file.descriptor);
    m_files.append(std::move(file));
    return true;
}

QList<std::optional<FileWriteFailure>> FileGroup::commit() {
    QList<std::optional<FileWriteFailure>> results(m_files.size());
    // The data first: the flushes after the first find most of their work done.
    for (qsizetype index = 0; index < m_files.size(); ++index) {
        File& file = m_files[index];
        int error = m_sync.flushFile(file.descriptor);
        if (::close(file.descriptor) != 0 && error == 0)
            error = errno;
        file.descriptor = -1;
        if (error == 0 && ::rename(file.temporary.constData(), file.target.constData()) != 0)
            error = errno;
        if (error != 0) {
            ::unlink(file.temporary.constData());
            results[index] = FileWriteFailure{};
            fail(&*results[index], error);
        }
    }
    // Then each folder once, for every name given in it.
    QList<QByteArray> flushed;
    for (qsizetype index = 0; index < m_files.size(); ++index) {
        const QByteArray& folder = m_files[index].folder;
        if (results[index] || flushed.contains(folder))
            continue;
        flushed.append(folder);
        if (const int error = m_sync.flushFolder(folder); error != 0) {
            for (qsizetype other = index; other < m_files.size(); ++other) {
                if (!results[other] && m_files[other].folder == folder) {
                    results[other] = FileWriteFailure{};
                    fail(&*results[other], error);
                }
            }
        }
    }
    m_files.clear();
    return results;
}

} // namespace relvano::foundation
