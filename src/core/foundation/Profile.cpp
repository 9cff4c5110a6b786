#include "Profile.h"

#include "AppFolder.h"
#include "Gbk.h"
#include "ProfileSyntax.h"
#include "Reporter.h"
#include "WholeFile.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace relvano::foundation {

namespace {

// A section or key name asked for, in both forms the comparison needs.
struct Name {
    explicit Name(QStringView name)
        : text(name.toString())
        , bytes(toGbk(text))
        , ascii(isAsciiOnly(bytes)) {}

    QString text;
    QByteArray bytes;
    bool ascii;
};

// Section and key names are compared without case, as the operator may have typed them.
bool sameName(QByteArrayView stored, const Name& wanted) {
    if (wanted.ascii && isAsciiOnly(stored))
        return stored.compare(wanted.bytes, Qt::CaseInsensitive) == 0;
    return fromGbk(stored.toByteArray()).compare(wanted.text, Qt::CaseInsensitive) == 0;
}

// Where a section and its key lie in a file; -1 where they were not found.
struct Location {
    qsizetype sectionLine = -1; // start of the section's heading line
    qsizetype sectionEnd = -1;  // just past the section's last non-blank line
    qsizetype entryBegin = -1;  // the key's line
    qsizetype entryNext = -1;   // the line after it
    QByteArrayView storedKey;   // the key as the file spells it
    QByteArrayView value;       // raw value, blanks trimmed
};

Location locate(const QByteArray& bytes, const Name& section, const Name& key) {
    Location location;
    ProfileLineReader reader(bytes);
    ProfileLine line;
    bool inSection = false;
    while (reader.read(line)) {
        QByteArrayView name;
        QByteArrayView value;
        const ProfileLineKind kind = classifyProfileLine(reader.content(line), name, value);
        if (kind == ProfileLineKind::Section) {
            // Only the first section of that name counts.
            if (inSection)
                break;
            if (location.sectionLine < 0 && sameName(name, section)) {
                inSection = true;
                location.sectionLine = line.begin;
                location.sectionEnd = line.next;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!trimmed(reader.content(line)).isEmpty())
            location.sectionEnd = line.next;
        if (kind == ProfileLineKind::Entry && location.entryBegin < 0 && sameName(name, key)) {
            location.entryBegin = line.begin;
            location.entryNext = line.next;
            location.storedKey = name;
            location.value = value;
        }
    }
    return location;
}

bool hasBadCharacter(QStringView text) {
    return text.contains(QChar(u'\0'));
}

} // namespace

QString readProfileString(const QString& filePath, QStringView section, QStringView key) {
    QByteArray bytes;
    if (!readWholeFile(filePath, bytes))
        return {};
    const Location location = locate(bytes, Name(section), Name(key));
    if (location.entryBegin < 0)
        return {};
    return fromGbk(profileValue(location.value).toByteArray());
}

bool writeProfileString(const QString& filePath, QStringView section, QStringView key, const QString& value) {
    const QFileInfo info(filePath);
    QByteArray bytes;
    if (info.exists() && !readWholeFile(filePath, bytes))
        return false;

    const Name sectionName(section);
    const Name keyName(key);
    const QByteArray& sectionBytes = sectionName.bytes;
    const QByteArray& keyBytes = keyName.bytes;
    const QByteArray valueBytes = toGbk(value);
    const Location location = locate(bytes, sectionName, keyName);

    QByteArray updated;
    if (location.entryBegin >= 0) {
        // In place, keeping the key as the file spells it.
        updated = bytes.first(location.entryBegin) + location.storedKey.toByteArray() + '=' + valueBytes + "\r\n" +
                  bytes.sliced(location.entryNext);
    } else if (location.sectionLine >= 0) {
        QByteArray head = bytes.first(location.sectionEnd);
        if (!head.endsWith('\n'))
            head += "\r\n";
        updated = head + keyBytes + '=' + valueBytes + "\r\n" + bytes.sliced(location.sectionEnd);
    } else {
        updated = bytes;
        if (!updated.isEmpty() && !updated.endsWith('\n'))
            updated += "\r\n";
        updated += '[' + sectionBytes + "]\r\n" + keyBytes + '=' + valueBytes + "\r\n";
    }

    // A missing folder is never created, and a read-only file stays as it is.
    if (!info.dir().exists() || (info.exists() && !info.isWritable()))
        return false;
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(updated) == updated.size();
}

Profile::Profile(const AppFolder& folder, const Reporter& reporter)
    : m_folder(folder)
    , m_reporter(reporter) {}

QString Profile::GetFromINI(QStringView file, QStringView section, QStringView key) const {
    if (hasBadCharacter(file)) {
        m_reporter.ReportError(u"mdl_Function.GetFromINI", 52, u"Bad file name or number", ReportBoxAndLog);
        return {};
    }
    const QString filePath = m_folder.path(file);
    if (!QFileInfo::exists(filePath))
        WriteToINI(file, section, key, QString());
    return readProfileString(filePath, section, key);
}

void Profile::WriteToINI(QStringView file, QStringView section, QStringView key, const QString& value) const {
    if (hasBadCharacter(file)) {
        m_reporter.ReportError(u"mdl_Function.WriteToINI", 52, u"Bad file name or number", ReportBoxAndLog);
        return;
    }
    // A refused write is no failure of the caller: the setting simply stays as it was.
    (void)writeProfileString(m_folder.path(file), section, key, value);
}

} // namespace relvano::foundation
