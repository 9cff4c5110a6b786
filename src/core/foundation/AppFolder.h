// The application folder: everything the server reads or writes lies below it.
#pragma once

#include <QString>
#include <QStringView>

namespace relvano::foundation {

class AppFolder {
public:
    explicit AppFolder(QString root);

    // The folder of the running executable; used when no --app-dir is given.
    static AppFolder ofExecutable();

    const QString& root() const { return m_root; }

    // Joins a relative path written the server's way ("MainSet.ini", "\TXT\菜品表.ini",
    // "TXT/设备表.TXT") to the folder. Backslashes become '/', and leading or doubled
    // separators count as one, so every spelling names the same file.
    QString path(QStringView relative) const;

private:
    QString m_root;
};

} // namespace relvano::foundation
