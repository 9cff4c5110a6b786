/*
 * Finds the folder that a new application folder is copied from, and makes that copy. The search
 * yields a path or nothing, and the copy takes such a path as its source. The copy lists all
 * entries first, then goes through the sorted list and gathers what it made, what it left alone
 * and any error in one result. Since existing files are kept, a copy that stopped half way can be
 * run again to make the rest.
 */
#include "AppFolderTemplate.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace relvano::app {

namespace {

// Files of the source tree's appdir/ that an installation does not get: the demo's menu and the
// placeholders that keep empty folders in version control.
bool belongsToTemplate(const QString& relativePath) {
    // Only the whole name "demo" or a path below it is dropped, so "demo2" would stay; a .gitkeep
    // is dropped at any depth.
    return !(relativePath == u"demo" || relativePath.startsWith(u"demo/") || relativePath.endsWith(u".gitkeep"));
}

// Canonical paths have links and ".." resolved and are empty for a path that does not exist, so a
// missing path is inside nothing. The added '/' keeps /a/build2 from counting as inside /a/build.
bool insideFolder(const QString& path, const QString& folder) {
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return !canonicalPath.isEmpty() && !canonicalFolder.isEmpty() &&
           (canonicalPath == canonicalFolder || canonicalPath.startsWith(canonicalFolder + u'/'));
}

constexpr QFileDevice::Permissions FilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions SecretFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;

} // namespace

std::optional<QString> findAppFolderTemplate(const QString& executableFolder, QStringList& searched) {
    const QString installed = QDir::cleanPath(executableFolder + u"/../share/relvano/appdir");
    // Replaces what the caller had in the list.
    searched = {installed};
    if (QFileInfo(installed).isDir())
        return installed;
#if defined(RELVANO_TEMPLATE_SOURCE_DIR) && defined(RELVANO_TEMPLATE_BINARY_DIR)
    // Only a program that was built and not installed takes the source tree's folder: an installed
    // one never depends on where it was built.
    const QString source = QStringLiteral(RELVANO_TEMPLATE_SOURCE_DIR);
    if (insideFolder(executableFolder, QStringLiteral(RELVANO_TEMPLATE_BINARY_DIR))) {
        searched.append(source);
        if (QFileInfo(source).isDir())
            return source;
    }
#endif
    return std::nullopt;
}

AppFolderCopy copyAppFolderTemplate(const QString& templateFolder, const QString& folder) {
    AppFolderCopy copy;
    const QDir from(templateFolder);
    const QDir to(folder);
    // A folder that is there already counts as success but is not listed in made. mkpath also
    // makes missing parents, yet only the path asked for is listed.
    const auto makeFolder = [&copy](const QString& path) {
        if (QFileInfo(path).isDir())
            return true;
        if (!QDir().mkpath(path)) {
            copy.error = u"cannot make the folder " + path;
            return false;
        }
        copy.made.append(path + u'/');
        return true;
    };
    if (!makeFolder(to.absolutePath()))
        return copy;

    QStringList entries;
    QDirIterator walk(templateFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        entries.append(from.relativeFilePath(walk.next()));
    entries.sort(); // a folder before what it holds
    for (const QString& relative : entries) {
        if (!belongsToTemplate(relative))
            continue;
        const QString source = from.filePath(relative);
        const QString target = to.absoluteFilePath(relative);
        if (QFileInfo(source).isDir()) {
            if (!makeFolder(target))
                return copy;
            continue;
        }
        // exists() follows links and is false for a dangling one; the second test keeps such a
        // link too.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            copy.kept.append(target);
            continue;
        }
        if (!makeFolder(QFileInfo(target).absolutePath()))
            return copy;
        QFile file(source);
        if (!file.copy(target)) {
            copy.error = u"cannot copy " + source + u" to " + target + u" (" + file.errorString() + u')';
            return copy;
        }
        // relative is the whole path below the template, so only a DBSet.ini at the top is meant,
        // in any letter case.
        const bool secret = relative.compare(u"DBSet.ini", Qt::CaseInsensitive) == 0;
        // copy() carries the source's permissions over, and a template may be read-only; the new
        // file gets its own.
        QFile::setPermissions(target, secret ? SecretFilePermissions : FilePermissions);
        copy.made.append(target);
    }
    // Uploads and menu data go to TXT/, whatever the template holds.
    makeFolder(to.absoluteFilePath(QStringLiteral("TXT")));
    return copy;
}

} // namespace relvano::app
