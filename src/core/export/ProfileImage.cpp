#include "ProfileImage.h"

#include "foundation/Gbk.h"
#include "foundation/ProfileSyntax.h"

#include <cstring>
#include <limits>
#include <optional>

namespace relvano::exports {

using foundation::classifyProfileLine;
using foundation::ProfileLineKind;

namespace {

char asciiLower(char byte) {
    return byte >= 'A' && byte <= 'Z' ? char(byte + ('a' - 'A')) : byte;
}

constexpr quint64 HighBits = 0x8080808080808080ULL;
constexpr quint64 Ones = 0x0101010101010101ULL;

// Eight bytes with their ASCII capitals in lower case, all at once.
quint64 lowerWord(quint64 word) {
    const quint64 low = word & ~HighBits;
    const quint64 fromA = low + Ones * (0x80 - 'A');     // top bit set where the byte is 'A' or above
    const quint64 pastZ = low + Ones * (0x80 - 'Z' - 1); // top bit set where it is past 'Z'
    const quint64 capitals = fromA & ~pastZ & ~word & HighBits;
    return word | (capitals >> 2); // 0x80 >> 2 is the bit between capital and small letter
}

quint64 mixWord(quint64 hash, quint64 word) {
    hash = (hash ^ lowerWord(word)) * 0x9E3779B97F4A7C15ULL;
    return hash ^ (hash >> 29);
}

// The hash of a name with its ASCII letters in lower case, eight bytes at a time, so that names
// equal without case hash alike. With asciiOnly, nothing for a name with any other byte.
std::optional<size_t> nameHash(QByteArrayView bytes, bool asciiOnly) {
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    quint64 hash = 14695981039346656037ULL ^ quint64(size);
    qsizetype at = 0;
    for (; at + 8 <= size; at += 8) {
        quint64 word = 0;
        std::memcpy(&word, data + at, 8);
        if (asciiOnly && (word & HighBits) != 0)
            return std::nullopt;
        hash = mixWord(hash, word);
    }
    if (at < size) {
        quint64 word = 0;
        std::memcpy(&word, data + at, size_t(size - at));
        if (asciiOnly && (word & HighBits) != 0)
            return std::nullopt;
        hash = mixWord(hash, word);
    }
    return size_t(hash);
}

// Names match without case, as the profile reader compares them: ASCII names byte by byte
// ignoring case (kept as they are, no copy when given whole), others decoded and case-folded.
ProfileName nameOf(QByteArrayView bytes, const QByteArray* whole = nullptr) {
    if (const std::optional<size_t> hash = nameHash(bytes, true)) {
        if (whole && whole->size() == bytes.size())
            return {*whole, *hash};
        return {QByteArray::fromRawData(bytes.data(), bytes.size()), *hash};
    }
    QString text = foundation::fromGbk(bytes.toByteArray());
    for (QChar& character : text)
        character = character.toCaseFolded();
    QByteArray folded = text.toUtf8();
    const size_t foldedHash = *nameHash(folded, false);
    return {std::move(folded), foldedHash};
}

} // namespace

bool operator==(const ProfileName& left, const ProfileName& right) {
    const qsizetype size = left.bytes.size();
    if (left.hash != right.hash || size != right.bytes.size())
        return false;
    const char* a = left.bytes.constData();
    const char* b = right.bytes.constData();
    for (qsizetype index = 0; index < size; ++index) {
        if (asciiLower(a[index]) != asciiLower(b[index]))
            return false;
    }
    return true;
}

ProfileName profileName(QByteArrayView bytes) {
    return nameOf(bytes);
}

bool isProfileName(QByteArrayView bytes, const ProfileName& name) {
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return nameOf(bytes) == name;
    }
    // ASCII bytes are their own lookup name.
    if (bytes.size() != name.bytes.size())
        return false;
    const char* other = name.bytes.constData();
    for (qsizetype index = 0; index < bytes.size(); ++index) {
        if (asciiLower(bytes[index]) != asciiLower(other[index]))
            return false;
    }
    return true;
}

size_t qHash(const ProfileName& name, size_t seed) noexcept {
    // Mixed with the seed so that the low bits the table uses depend on every byte.
    quint64 hash = quint64(name.hash) ^ seed;
    hash ^= hash >> 31;
    hash *= 0x7fb5d329728ea185ULL;
    hash ^= hash >> 27;
    return size_t(hash);
}

QByteArrayView ProfileImage::endingBytes(Ending ending) {
    switch (ending) {
    case Ending::None:
        return {};
    case Ending::Lf:
        return "\n";
    case Ending::CrLf:
        return "\r\n";
    case Ending::Cr:
        return "\r";
    case Ending::CrCrLf:
        return "\r\r\n";
    }
    return {};
}

ProfileImage ProfileImage::fromBytes(const QByteArray& bytes) {
    ProfileImage image;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        image.m_prefix = bytes.first(3);
    foundation::ProfileLineReader reader(bytes);
    foundation::ProfileLine fileLine;
    while (reader.read(fileLine)) {
        const QByteArrayView ending = reader.ending(fileLine);
        Line line{reader.content(fileLine).toByteArray(), Ending::None};
        if (ending == "\r\n")
            line.ending = Ending::CrLf;
        else if (ending == "\n")
            line.ending = Ending::Lf;
        else if (ending == "\r")
            line.ending = Ending::Cr;

        QByteArrayView name;
        QByteArrayView value;
        if (classifyProfileLine(line.content, name, value) == ProfileLineKind::Section) {
            Block block;
            block.hasHeading = true;
            block.name = name.toByteArray();
            block.heading = std::move(line);
            image.m_blocks.push_back(std::move(block));
            continue;
        }
        Block& block = image.m_blocks.back();
        if (!foundation::trimmed(line.content).isEmpty())
            block.lastNonBlank = static_cast<qsizetype>(block.body.size());
        block.body.push_back(std::move(line));
    }
    return image;
}

ProfileImage::Block* ProfileImage::findSection(const QByteArray& section) {
    for (const SectionMatch& match : m_sectionMatches) {
        if (match.block >= 0 && match.section == section)
            return &m_blocks[size_t(match.block)];
    }
    const ProfileName wanted = nameOf(section, &section);
    for (size_t index = 0; index < m_blocks.size(); ++index) {
        Block& block = m_blocks[index];
        if (block.hasHeading && nameOf(block.name, &block.name) == wanted) {
            m_sectionMatches[m_nextMatch] = SectionMatch{section, qsizetype(index)};
            m_nextMatch = (m_nextMatch + 1) % m_sectionMatches.size();
            return &block;
        }
    }
    return nullptr;
}

void ProfileImage::buildKeys(Block& block) {
    if (block.keysBuilt)
        return;
    block.keys.clear();
    for (qsizetype index = 0; index < static_cast<qsizetype>(block.body.size()); ++index) {
        const QByteArray& content = block.body[size_t(index)].content;
        QByteArrayView name;
        QByteArrayView value;
        if (classifyProfileLine(content, name, value) != ProfileLineKind::Entry)
            continue;
        // The first line with a key counts. The name is copied: lines may be replaced later.
        ProfileName key = nameOf(name);
        key.bytes.detach();
        if (!block.keys.contains(key))
            block.keys.insert(std::move(key), index + 1);
    }
    block.keysBuilt = true;
}

ProfileImage::Line* ProfileImage::lastLine() {
    for (auto block = m_blocks.rbegin(); block != m_blocks.rend(); ++block) {
        if (!block->body.empty())
            return &block->body.back();
        if (block->hasHeading)
            return &block->heading;
    }
    return nullptr;
}

QString ProfileImage::value(QStringView section, QStringView key) {
    return foundation::fromGbk(value(foundation::toGbk(section.toString()), foundation::toGbk(key.toString())));
}

QByteArray ProfileImage::value(const QByteArray& section, const QByteArray& key) {
    Block* block = findSection(section);
    if (!block)
        return {};
    buildKeys(*block);
    const qsizetype index = block->keys.value(nameOf(key, &key), 0) - 1;
    if (index < 0)
        return {};
    QByteArrayView name;
    QByteArrayView value;
    classifyProfileLine(block->body[size_t(index)].content, name, value);
    return foundation::profileValue(value).toByteArray();
}

void ProfileImage::write(QStringView section, QStringView key, const QString& value) {
    write(foundation::toGbk(section.toString()), foundation::toGbk(key.toString()), foundation::toGbk(value));
}

void ProfileImage::write(const QByteArray& sectionBytes, const QByteArray& keyBytes, const QByteArray& valueBytes) {
    // Line breaks in a name or value change how the file reads back: such a write is made to the
    // text and the image is read afresh from it.
    bool reread = foundation::holdsLineBreak(sectionBytes) || foundation::holdsLineBreak(keyBytes) ||
                  foundation::holdsLineBreak(valueBytes);

    const auto endLineBeforeNewOne = [&](Line& line) {
        if (line.ending == Ending::Lf || line.ending == Ending::CrLf)
            return;
        if (line.ending == Ending::Cr) {
            line.ending = Ending::CrCrLf;
            reread = true; // the lone CR becomes part of the line
        } else {
            line.ending = Ending::CrLf;
        }
    };

    Line entry{keyBytes + '=' + valueBytes, Ending::CrLf};
    QByteArrayView entryName;
    QByteArrayView entryValue;
    const ProfileLineKind entryKind = classifyProfileLine(entry.content, entryName, entryValue);
    if (entryKind == ProfileLineKind::Section)
        reread = true;

    if (Block* block = findSection(sectionBytes)) {
        buildKeys(*block);
        // One look into the table: the slot holds the entry line + 1, or 0 for a key not there yet.
        qsizetype& slot = block->keys[nameOf(keyBytes, &keyBytes)];
        const qsizetype index = slot - 1;
        if (index >= 0) {
            // In place, keeping the key as the file spells it.
            Line& line = block->body[size_t(index)];
            QByteArrayView storedName;
            QByteArrayView storedValue;
            classifyProfileLine(line.content, storedName, storedValue);
            line = Line{storedName.toByteArray() + '=' + valueBytes, Ending::CrLf};
        } else {
            const qsizetype position = block->lastNonBlank + 1;
            endLineBeforeNewOne(position == 0 ? block->heading : block->body[size_t(position - 1)]);
            if (position == qsizetype(block->body.size()))
                block->body.push_back(std::move(entry));
            else
                block->body.insert(block->body.begin() + position, std::move(entry));
            block->lastNonBlank = position;
            if (entryKind == ProfileLineKind::Entry && entryName.size() == keyBytes.size()) {
                slot = position + 1; // the key as given
            } else {
                // The line reads back under another name (blanks, '='), or none.
                block->keys.remove(nameOf(keyBytes, &keyBytes));
                if (entryKind == ProfileLineKind::Entry) {
                    ProfileName name = nameOf(entryName);
                    name.bytes.detach();
                    if (!block->keys.contains(name))
                        block->keys.insert(std::move(name), position + 1);
                }
            }
        }
    } else {
        if (Line* last = lastLine())
            endLineBeforeNewOne(*last);
        else if (!m_prefix.isEmpty())
            m_blocks.front().body.push_back(Line{QByteArray(), Ending::CrLf});
        Block added;
        added.hasHeading = true;
        added.heading = Line{'[' + sectionBytes + ']', Ending::CrLf};
        QByteArrayView headingName;
        QByteArrayView unused;
        if (classifyProfileLine(added.heading.content, headingName, unused) != ProfileLineKind::Section)
            reread = true;
        added.name = headingName.toByteArray();
        if (m_expectedEntries > 0) {
            added.body.reserve(size_t(m_expectedEntries));
            added.keys.reserve(m_expectedEntries);
        }
        added.body.push_back(std::move(entry));
        added.lastNonBlank = 0;
        m_blocks.push_back(std::move(added));
    }

    if (reread)
        *this = fromBytes(bytes());
}

QByteArray ProfileImage::bytes() const {
    qsizetype size = m_prefix.size();
    for (const Block& block : m_blocks) {
        size += block.heading.content.size() + 3;
        for (const Line& line : block.body)
            size += line.content.size() + 3;
    }
    QByteArray result;
    result.reserve(size);
    result += m_prefix;
    for (const Block& block : m_blocks) {
        if (block.hasHeading) {
            result += block.heading.content;
            result += endingBytes(block.heading.ending);
        }
        for (const Line& line : block.body) {
            result += line.content;
            result += endingBytes(line.ending);
        }
    }
    return result;
}

ProfileSection::ProfileSection(const QByteArray& fileBytes, const QByteArray& section)
    : m_bytes(fileBytes) {
    // Offsets are 32-bit: a file beyond that is no index file an export wrote; only its start is read.
    if (m_bytes.size() > qsizetype(std::numeric_limits<quint32>::max()))
        m_bytes.truncate(std::numeric_limits<quint32>::max());
    // An index file has a section of codes and one of indexes: room for half its lines at once.
    m_entries.reserve(size_t(m_bytes.count('\n') / 2 + 1));
    m_keys.reserve(qsizetype(m_entries.capacity()));
    const ProfileName wanted = nameOf(section, &section);
    foundation::ProfileLineReader reader(m_bytes);
    foundation::ProfileLine line;
    bool inSection = false;
    while (reader.read(line)) {
        QByteArrayView name;
        QByteArrayView value;
        const ProfileLineKind kind = classifyProfileLine(reader.content(line), name, value);
        if (kind == ProfileLineKind::Section) {
            // Only the first section of that name counts.
            if (inSection)
                break;
            inSection = nameOf(name) == wanted;
            continue;
        }
        if (!inSection || kind != ProfileLineKind::Entry)
            continue;
        const ProfileName key = nameOf(name);
        if (find(key) < 0) {
            m_keys.insert(key.hash, qsizetype(m_entries.size()));
            const auto offsetOf = [&](QByteArrayView part) { return quint32(part.data() - m_bytes.constData()); };
            m_entries.push_back(Entry{offsetOf(name), quint32(name.size()), offsetOf(value), quint32(value.size())});
        }
    }
}

qsizetype ProfileSection::find(const ProfileName& name) const {
    return m_keys.find(name.hash, [&](qsizetype entry) {
        const Entry& found = m_entries[size_t(entry)];
        return isProfileName(slice(found.nameOffset, found.nameLength), name);
    });
}

QByteArrayView ProfileSection::value(QByteArrayView key) const {
    const qsizetype entry = find(nameOf(key));
    if (entry < 0)
        return {};
    const Entry& found = m_entries[size_t(entry)];
    return foundation::profileValue(slice(found.valueOffset, found.valueLength));
}

} // namespace relvano::exports
