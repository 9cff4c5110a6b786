#include "Profile.h"

#include "AppFolder.h"
#include "Gbk.h"
#include "Reporter.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace relvano::foundation {

namespace {

// The reader's buffer of 255 bytes keeps at most 254 bytes of a value.
constexpr qsizetype ValueLimit = 254;

struct Line {
    qsizetype begin = 0; // first byte of the line
    qsizetype end = 0;   // end of its content, before CR LF
    qsizetype next = 0;  // first byte of the following line
};

bool isBlank(char byte) {
    return byte == ' ' || byte == '\t';
}

QByteArrayView trimmed(QByteArrayView bytes) {
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return bytes.sliced(begin, end - begin);
}

bool isAsciiOnly(QByteArrayView bytes) {
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return false;
    }
    return true;
}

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

// Walks the lines of a profile file, LF or CR LF, after a UTF-8 byte order mark if there is one.
class LineReader {
public:
    explicit LineReader(const QByteArray& bytes)
        : m_bytes(bytes) {
        if (m_bytes.startsWith("\xEF\xBB\xBF"))
            m_position = 3;
    }

    bool read(Line& line) {
        if (m_position >= m_bytes.size())
            return false;
        line.begin = m_position;
        qsizetype newline = m_bytes.indexOf('\n', m_position);
        if (newline < 0)
            newline = m_bytes.size();
        line.next = std::min(newline + 1, m_bytes.size());
        line.end = newline;
        if (line.end > line.begin && m_bytes[line.end - 1] == '\r')
            --line.end;
        m_position = line.next;
        return true;
    }

    QByteArrayView content(const Line& line) const {
        return QByteArrayView(m_bytes).sliced(line.begin, line.end - line.begin);
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_position = 0;
};

enum class LineKind { Other, Section, Entry };

// What a line holds: a section name, an entry's key and raw value, or nothing that counts.
LineKind classify(QByteArrayView content, QByteArrayView& name, QByteArrayView& value) {
    const QByteArrayView text = trimmed(content);
    if (text.isEmpty() || text.front() == ';')
        return LineKind::Other;
    if (text.front() == '[') {
        const qsizetype close = text.lastIndexOf(']');
        if (close < 0)
            return LineKind::Other;
        name = trimmed(text.sliced(1, close - 1));
        return LineKind::Section;
    }
    const qsizetype equals = text.indexOf('=');
    if (equals < 0) {
        name = text;
        value = {};
    } else {
        name = trimmed(text.first(equals));
        value = trimmed(text.sliced(equals + 1));
    }
    return LineKind::Entry;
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
    LineReader reader(bytes);
    Line line;
    bool inSection = false;
    while (reader.read(line)) {
        QByteArrayView name;
        QByteArrayView value;
        const LineKind kind = classify(reader.content(line), name, value);
        if (kind == LineKind::Section) {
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
        if (kind == LineKind::Entry && location.entryBegin < 0 && sameName(name, key)) {
            location.entryBegin = line.begin;
            location.entryNext = line.next;
            location.storedKey = name;
            location.value = value;
        }
    }
    return location;
}

QByteArray unquoted(QByteArrayView value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value.toByteArray();
}

// The first 254 bytes of a value, without the lead byte of a character that would be cut in two.
QByteArray cutToLimit(const QByteArray& value) {
    if (value.size() <= ValueLimit)
        return value;
    qsizetype end = 0;
    while (end < ValueLimit) {
        const auto byte = static_cast<unsigned char>(value[end]);
        const qsizetype width = byte >= 0x81 && byte <= 0xFE ? 2 : 1;
        if (end + width > ValueLimit)
            break;
        end += width;
    }
    return value.first(end);
}

bool readFile(const QString& filePath, QByteArray& bytes) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

bool hasBadCharacter(QStringView text) {
    return text.contains(QChar(u'\0'));
}

} // namespace

QString readProfileString(const QString& filePath, QStringView section, QStringView key) {
    QByteArray bytes;
    if (!readFile(filePath, bytes))
        return {};
    const Location location = locate(bytes, Name(section), Name(key));
    if (location.entryBegin < 0)
        return {};
    return fromGbk(cutToLimit(unquoted(location.value)));
}

bool writeProfileString(const QString& filePath, QStringView section, QStringView key, const QString& value) {
    const QFileInfo info(filePath);
    QByteArray bytes;
    if (info.exists() && !readFile(filePath, bytes))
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
