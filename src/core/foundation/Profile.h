// Profile (INI) files with the Windows profile rules: GBK, CRLF, names without case, first
// match wins, values unquoted and cut to 254 bytes. Nothing is cached between calls.
// The reader also takes files an editor may leave: LF line ends, a UTF-8 byte order mark, ';' comments.
#pragma once

#include <QString>
#include <QStringView>

namespace relvano::foundation {

class AppFolder;
class Reporter;

// Reads a profile file directly (no application folder, no creation): the value or empty text.
QString readProfileString(const QString& filePath, QStringView section, QStringView key);
// Writes an entry: in place, at the end of its section, in a new section at the end, or in a new
// file. Returns false when the file system refuses (a missing folder, a read-only file).
bool writeProfileString(const QString& filePath, QStringView section, QStringView key, const QString& value);

// The server's settings access over files relative to the application folder.
class Profile {
public:
    Profile(const AppFolder& folder, const Reporter& reporter);

    // A missing file is first created holding the section with the key set to empty text.
    QString GetFromINI(QStringView file, QStringView section, QStringView key) const;
    // A refused write changes nothing and is not reported.
    void WriteToINI(QStringView file, QStringView section, QStringView key, const QString& value) const;

private:
    const AppFolder& m_folder;
    const Reporter& m_reporter;
};

} // namespace relvano::foundation
