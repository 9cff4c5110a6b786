#include "FolderLock.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace relvano::app {

FolderLock::~FolderLock() {
    if (m_descriptor >= 0)
        ::close(m_descriptor); // lets go of the lock; the file stays, with nothing to clean up
}

FolderLock::Outcome FolderLock::acquire(const QString& folder) {
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(LockFileName)));
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return {false, std::nullopt, QString::fromLocal8Bit(std::strerror(errno))};
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        Outcome outcome{false, std::nullopt, QString()};
        if (error == EWOULDBLOCK) {
            char text[32] = {};
            const ssize_t count = ::pread(descriptor, text, sizeof text - 1, 0);
            bool isNumber = false;
            const qint64 pid = QByteArray(text, count > 0 ? count : 0).trimmed().toLongLong(&isNumber);
            if (isNumber)
                outcome.holder = pid;
        } else {
            outcome.error = QString::fromLocal8Bit(std::strerror(error));
        }
        ::close(descriptor);
        return outcome;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(descriptor, 0) != 0 || ::pwrite(descriptor, pid.constData(), size_t(pid.size()), 0) != pid.size()) {
        // The lock holds all the same: only the number shown to a second server is missing.
    }
    m_descriptor = descriptor;
    return {true, std::nullopt, QString()};
}

std::optional<qint64> FolderLock::holder(const QString& folder) {
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(LockFileName)));
    const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    // A shared lock is refused only while a server holds its exclusive one; it is let go at once.
    std::optional<qint64> pid;
    if (::flock(descriptor, LOCK_SH | LOCK_NB) != 0) {
        char text[32] = {};
        const ssize_t count = ::pread(descriptor, text, sizeof text - 1, 0);
        bool isNumber = false;
        const qint64 number = QByteArray(text, count > 0 ? count : 0).trimmed().toLongLong(&isNumber);
        pid = isNumber ? number : 0;
    }
    ::close(descriptor);
    return pid;
}

} // namespace relvano::app
