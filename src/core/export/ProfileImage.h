// Profile files held in memory, read and written with the foundation's profile rules, byte for
// byte, at O(1) per entry: an exporter builds its whole index file in memory and writes it once,
// and the linked tables read the CODE section of an earlier table's index file once.
#pragma once

#include "ProfileKeyTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>
#include <array>
#include <vector>

namespace relvano::exports {

// A section or key name as the lookup tables hold it: ASCII names as written (they compare without
// case), other names as the UTF-8 of their case-folded text.
struct ProfileName {
    QByteArray bytes;
    size_t hash = 0; // of the bytes with ASCII letters in lower case, kept so tables rehash cheaply
    friend bool operator==(const ProfileName& left, const ProfileName& right);
};
size_t qHash(const ProfileName& name, size_t seed = 0) noexcept;
// The lookup name of a section or key name; an ASCII name views the given bytes, without a copy.
ProfileName profileName(QByteArrayView bytes);
// Whether the bytes have that lookup name: profileName(bytes) == name, without hashing ASCII bytes.
bool isProfileName(QByteArrayView bytes, const ProfileName& name);

// A whole profile file: writes leave it as writeProfileString would leave the file.
class ProfileImage {
public:
    ProfileImage() = default;

    // The image of a file's bytes (GBK, LF or CR LF, an optional UTF-8 byte order mark).
    static ProfileImage fromBytes(const QByteArray& bytes);

    // As readProfileString: the value of the first matching key in the first matching section
    // (names without case), unquoted and cut to 254 bytes; empty when either is missing.
    QString value(QStringView section, QStringView key);
    QByteArray value(const QByteArray& section, const QByteArray& key);
    // As writeProfileString: replaces the value in place, adds the key at the end of its section,
    // or adds the section at the end of the file.
    void write(QStringView section, QStringView key, const QString& value);
    void write(const QByteArray& section, const QByteArray& key, const QByteArray& value);

    QByteArray bytes() const;
    // Sections added from now on make room for this many entries at once.
    void expectEntries(qsizetype entries) { m_expectedEntries = entries; }

private:
    enum class Ending : quint8 { None, Lf, CrLf, Cr, CrCrLf };
    struct Line {
        QByteArray content; // without the line end
        Ending ending = Ending::CrLf;
    };
    struct Block {
        bool hasHeading = false;
        Line heading;
        QByteArray name; // the section name as parsed from the heading
        std::vector<Line> body;
        qsizetype lastNonBlank = -1;        // index into body; -1 when the section has no non-blank line
        QHash<ProfileName, qsizetype> keys; // key name -> first entry line + 1, built on first use
        bool keysBuilt = false;
    };
    struct SectionMatch {
        QByteArray section; // the name as asked for
        qsizetype block = -1;
    };

    static QByteArrayView endingBytes(Ending ending);
    Block* findSection(const QByteArray& section);
    static void buildKeys(Block& block);
    Line* lastLine();

    QByteArray m_prefix; // a byte order mark, kept as it was
    std::vector<Block> m_blocks{Block()};
    // The last sections asked for: an index file alternates between two.
    std::array<SectionMatch, 2> m_sectionMatches;
    size_t m_nextMatch = 0;
    qsizetype m_expectedEntries = 0;
};

// One section of a profile file, read once for many lookups (the CODE section of an index file).
class ProfileSection {
public:
    ProfileSection() = default;
    ProfileSection(const QByteArray& fileBytes, const QByteArray& section);

    // As readProfileString on the file for this section; empty when the key is missing. The view
    // stays valid as long as this section.
    QByteArrayView value(QByteArrayView key) const;

private:
    struct Entry {
        quint32 nameOffset = 0; // in m_bytes
        quint32 nameLength = 0;
        quint32 valueOffset = 0;
        quint32 valueLength = 0;
    };

    qsizetype find(const ProfileName& name) const;
    QByteArrayView slice(quint32 offset, quint32 length) const { return {m_bytes.constData() + offset, length}; }

    QByteArray m_bytes;
    std::vector<Entry> m_entries; // the first entry of each key
    ProfileKeyTable m_keys;
};

} // namespace relvano::exports
