/*
 * Builds the bytes of an INI file from single writes, in one of two modes. While the entries are
 * plain, the text of each is appended to one buffer and its offsets go to the section it belongs
 * to; repeated keys wait there until bytes() merges them. The first write that does not fit passes
 * the bytes so far to a ProfileImage, which takes that write and the later ones, and there is no
 * way back to the plain mode.
 */
#include "IndexImage.h"

#include "ProfileKeyTable.h"
#include "foundation/ProfileSyntax.h"

#include <algorithm>
#include <cstring>

namespace relvano::exports {

namespace {

bool blankEdged(QByteArrayView name) {
    return foundation::trimmed(name).size() != name.size();
}

// "key=value" reads back as an entry of exactly that key: no '=', no blanks around it, and no start
// that makes the line a comment or a section heading.
bool plainEntry(QByteArrayView key, QByteArrayView value) {
    // An '=' inside the key would end it early on reading: key "a=b" with value "c" gives the line
    // "a=b=c", which reads back as key "a".
    for (const char byte : key) {
        if (byte == '=' || byte == '\n' || byte == '\r')
            return false;
    }
    if (foundation::holdsLineBreak(value) || blankEdged(key))
        return false;
    // An empty key passes as plain; testing for it first keeps front() off an empty view.
    return key.isEmpty() || (key.front() != ';' && key.front() != '[');
}

} // namespace

IndexImage::IndexImage(const QByteArray& fileBytes) {
    // Empty bytes leave m_general unset, so a new file starts in the plain mode.
    if (!fileBytes.isEmpty())
        m_general = ProfileImage::fromBytes(fileBytes);
}

void IndexImage::expectEntries(qsizetype entries) {
    // Kept in the plain mode too: sections added later and a general image made later by write()
    // take their room from it.
    m_expectedEntries = entries;
    if (m_general)
        m_general->expectEntries(entries);
}

void IndexImage::write(QByteArrayView section, QByteArrayView key, QByteArrayView value) {
    if (!m_general) {
        if (writePlain(section, key, value))
            return;
        // m_general is still unset here, so bytes() builds the file from the sections and the
        // text; both may be dropped only after that.
        m_general = ProfileImage::fromBytes(bytes());
        m_general->expectEntries(m_expectedEntries);
        m_sections = {};
        m_text = {};
    }
    m_general->write(section.toByteArray(), key.toByteArray(), value.toByteArray());
}

IndexImage::Section* IndexImage::findSection(QByteArrayView section) {
    // An exporter names its two sections the same way every time.
    for (Section& known : m_sections) {
        if (known.name == section)
            return &known;
    }
    // No section is spelled exactly so: compare by lookup name, which finds a section that the
    // profile rules take for the same one.
    const ProfileName wanted = profileName(section);
    for (Section& known : m_sections) {
        if (known.lookupName == wanted)
            return &known;
    }
    return nullptr;
}

bool IndexImage::writePlain(QByteArrayView sectionName, QByteArrayView key, QByteArrayView value) {
    // Lines are found by 32-bit offsets: a text beyond a gigabyte goes to the general image.
    constexpr qsizetype TextLimit = qsizetype(1) << 30;
    // A refusal has to come before anything is changed, because write() then gives the same entry
    // to the general image.
    if (!plainEntry(key, value) || m_text.size() + key.size() + value.size() > TextLimit)
        return false;
    Section* section = findSection(sectionName);
    if (!section) {
        // The heading "[name]" must read back as that name.
        if (foundation::holdsLineBreak(sectionName) || blankEdged(sectionName))
            return false;
        Section added;
        added.name = sectionName.toByteArray();
        added.lookupName = profileName(sectionName);
        // The section outlives this call, so its lookup name gets bytes of its own and does not
        // lean on the caller's view.
        added.lookupName.bytes.detach();
        added.lines.reserve(size_t(m_expectedEntries));
        // An index line is some 16 bytes: room for both sections' lines at once.
        if (m_text.isEmpty())
            m_text.reserve(m_expectedEntries * 2 * 16);
        m_sections.push_back(std::move(added));
        section = &m_sections.back();
    }

    const qsizetype size = m_text.size();
    const qsizetype length = key.size() + 1 + value.size();
    // Growing by doubling keeps copies rare: a full buffer of 1000 bytes that needs 20 more gets
    // room for 2000.
    if (size + length > m_text.capacity())
        m_text.reserve(std::max(2 * m_text.capacity(), size + length));
    m_text.resize(size + length);
    char* text = m_text.data() + size;
    std::memcpy(text, key.data(), size_t(key.size()));
    text[key.size()] = '=';
    std::memcpy(text + key.size() + 1, value.data(), size_t(value.size()));
    // With 10 bytes in the buffer, key "ab" and value "7" give the line {10, 2, 13, 1}; the '='
    // sits at 12.
    section->lines.push_back(
        Line{quint32(size), quint32(key.size()), quint32(size + key.size() + 1), quint32(value.size())});
    // The key was not looked up, so it may repeat an earlier one until merge() has run.
    section->merged = false;
    return true;
}

// The lines a=1, b=2, a=3 become a=3, b=2: the first line keeps its place and takes the offsets of
// the last value. The text of the replaced value stays in m_text, where no line points to it.
void IndexImage::merge(Section& section) {
    if (section.merged)
        return;
    ProfileKeyTable keys;
    keys.reserve(qsizetype(section.lines.size()));
    std::vector<Line> kept;
    kept.reserve(section.lines.size());
    for (const Line& line : section.lines) {
        const ProfileName name = profileName(slice(line.keyOffset, line.keyLength));
        const qsizetype found = keys.find(name.hash, [&](qsizetype entry) {
            const Line& earlier = kept[size_t(entry)];
            return isProfileName(slice(earlier.keyOffset, earlier.keyLength), name);
        });
        if (found < 0) {
            // The table stores positions in kept, so the entry number is the size before the line
            // is added.
            keys.insert(name.hash, qsizetype(kept.size()));
            kept.push_back(line);
            continue;
        }
        // In place, keeping the key as the file spells it.
        kept[size_t(found)].valueOffset = line.valueOffset;
        kept[size_t(found)].valueLength = line.valueLength;
    }
    section.lines.swap(kept);
    section.merged = true;
}

QByteArray IndexImage::bytes() {
    if (m_general)
        return m_general->bytes();
    qsizetype size = 0;
    for (Section& section : m_sections) {
        merge(section);
        // The four bytes are '[', ']', CR and LF. The total must match what put() writes below,
        // because the result starts uninitialized and put() checks no bounds.
        size += section.name.size() + 4;
        for (const Line& line : section.lines)
            size += line.keyLength + 1 + line.valueLength + 2;
    }
    QByteArray result(size, Qt::Uninitialized);
    char* out = result.data();
    const auto put = [&out](const char* bytes, qsizetype count) {
        std::memcpy(out, bytes, size_t(count));
        out += count;
    };
    for (const Section& section : m_sections) {
        put("[", 1);
        put(section.name.constData(), section.name.size());
        put("]\r\n", 3);
        for (const Line& line : section.lines) {
            put(m_text.constData() + line.keyOffset, line.keyLength);
            put("=", 1);
            put(m_text.constData() + line.valueOffset, line.valueLength);
            put("\r\n", 2);
        }
    }
    return result;
}

} // namespace relvano::exports
