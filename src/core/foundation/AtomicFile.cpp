#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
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

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, FileWriteFailure* failure) {
    if (path.isEmpty())
        return fail(failure, ENOENT);
    const QByteArray target = QFile::encodeName(path);

    QByteArray temporary;
    int descriptor = -1;
    // A stale temporary of an earlier process with the same ID may be in the way: take the next name.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = temporaryPathFor(path);
        descriptor = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            return fail(failure, errno);
    }
    if (descriptor < 0)
        return fail(failure, EEXIST);

    if (!writeAll(descriptor, bytes)) {
        const int error = errno;
        ::close(descriptor);
        ::unlink(temporary.constData());
        return fail(failure, error);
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
    return true;
}

} // namespace relvano::foundation
