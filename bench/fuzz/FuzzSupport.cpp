/*
 * Gives fuzz targets one scratch folder per process, ways to put it back between runs, and ways to
 * see what a run changed on disk. initialise() sets up the application before the folder. From
 * then on the same ScratchFolder serves later inputs, so files persist until reset() is called.
 * strayEntries() looks only at the root's own entries, while folderState() walks the whole tree
 * into text that can be compared before and after a run.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace relvano::fuzzing {

ScratchFolder::ScratchFolder() {
    QDir root(m_dir.path());
    root.mkpath(QStringLiteral("TXT"));
    root.mkpath(QStringLiteral("Log"));
    // Built here rather than in an initialiser list because m_dir is declared after this member
    // and would not exist yet.
    foundation = std::make_unique<foundation::Foundation>(foundation::AppFolder(m_dir.path()), clock, console,
                                                          foundation::EventPump());
}

void ScratchFolder::writeFile(const QString& relative, const QByteArray& bytes) const {
    QFile file(path(relative));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

void ScratchFolder::reset() {
    QDir txt(path(QStringLiteral("TXT")));
    // Hidden and System make dot files and dangling links count as content; an empty folder is
    // spared the delete and re-create.
    if (!txt.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        txt.removeRecursively();
        QDir(m_dir.path()).mkpath(QStringLiteral("TXT"));
    }
    // The counter rises first, so the logs go on calls 2000, 4000 and so on.
    if (++m_runs % 2000 == 0) {
        QDir(path(QStringLiteral("Log"))).removeRecursively();
        QDir(m_dir.path()).mkpath(QStringLiteral("Log"));
    }
}

QStringList ScratchFolder::strayEntries(const QStringList& allowed) const {
    QStringList stray;
    const QStringList entries =
        QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (entry != u"TXT" && entry != u"Log" && !allowed.contains(entry))
            stray.append(entry);
    }
    return stray;
}

namespace {

void addFolderState(const QByteArray& folder, QByteArrayList& state) {
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        state.append(folder + " unreadable");
        return;
    }
    // Read with getdents64 into a buffer on the stack: under AddressSanitizer the 32 KB that
    // opendir allocates for each folder cost more than the command whose effects are looked for.
    alignas(dirent64) char buffer[4096];
    QList<QByteArray> folders;
    ssize_t count;
    while ((count = ::getdents64(descriptor, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < count;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            // Records vary in length, so the step comes before any continue, which would otherwise
            // loop on the same entry.
            at += entry->d_reclen;
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            struct stat status {};
            // Links are described, not followed, so a link to a parent folder cannot cause endless
            // recursion.
            if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone in between
            const QByteArray path = folder + '/' + name;
            // The change time moves with every write, also one that keeps the size.
            state.append(path + ' ' + QByteArray::number(status.st_mode, 8) + ' ' + QByteArray::number(status.st_size) +
                         ' ' + QByteArray::number(status.st_ctim.tv_sec) + '.' +
                         QByteArray::number(status.st_ctim.tv_nsec));
            if (S_ISDIR(status.st_mode))
                folders.append(path);
        }
    }
    ::close(descriptor);
    // Recursing after the close keeps one descriptor open at a time, however deep the tree.
    for (const QByteArray& inner : std::as_const(folders))
        addFolderState(inner, state);
}

} // namespace

std::optional<qint64> decimalNumber(const QString& text) {
    const QString digits = text.trimmed();
    qsizetype at = (digits.startsWith(u'+') || digits.startsWith(u'-')) ? 1 : 0;
    if (at == digits.size())
        return std::nullopt;
    qint64 magnitude = 0;
    for (; at < digits.size(); ++at) {
        const char16_t c = digits[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Capping at every digit keeps the product within 64 bits, and later characters are still
        // checked: a long digit run ending in "x" gives no number.
        magnitude = std::min<qint64>(magnitude * 10 + (c - u'0'), qint64(1) << 40);
    }
    return digits.startsWith(u'-') ? -magnitude : magnitude;
}

QByteArray folderState(const QString& folder) {
    QByteArrayList state;
    addFolderState(QFile::encodeName(folder), state);
    // The kernel returns entries in no fixed order, so unsorted states could differ without a
    // change.
    std::sort(state.begin(), state.end());
    return state.join('\n');
}

void deleteLaterObjects() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "relvano-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

ScratchFolder& scratchFolder() {
    static ScratchFolder instance;
    return instance;
}

int initialise() {
    ensureApplication();
    (void)scratchFolder();
    return 0;
}

} // namespace relvano::fuzzing
