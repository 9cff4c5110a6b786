// The template application folder that `relvano --init-app-dir` copies, and the copy itself.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace relvano::app {

// Where the template is for the executable in executableFolder: ../share/relvano/appdir (an
// installation, whatever its prefix), else, for a program in the build tree, appdir/ of the source
// tree. Nothing when neither is there; searched then lists the folders looked at.
std::optional<QString> findAppFolderTemplate(const QString& executableFolder, QStringList& searched);

struct AppFolderCopy {
    QStringList made; // paths made, folders with a trailing '/'
    QStringList kept; // files that were there already and were left as they are
    QString error;    // empty when everything was made
};

// Copies the template into folder: missing folders and files are made, existing files are left as
// they are. The demo's files are no part of it. DBSet.ini, which will hold the database password,
// is readable by its owner and group only. Stops at the first failure, with error set.
AppFolderCopy copyAppFolderTemplate(const QString& templateFolder, const QString& folder);

} // namespace relvano::app
