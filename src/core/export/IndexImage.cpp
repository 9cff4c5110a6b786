#include "IndexImage.h"

#include "foundation/ProfileSyntax.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace relvano::exports {

namespace {

bool holdsLineBreak(QByteArrayView bytes) {
    for (const char byte : bytes) {
        if (byte == '\n' || byte == '\r')
            return true;
    }
    return false;
}

bool isBlank(char byte) {
    return byte == ' ' || byte == '\t';
}

bool blankEdged(QByteArrayView name) {
    return foundation::trimmed(name).size() != name.size();
}

// "key=value" reads back as an entry of exactly that key: no '=', no blanks around it, and no start
// that makes the line a comment or a section heading.
bool plainEntry(QByteArrayView key, QByteArrayView value) {
    for (const char byte : key) {
        if (byte == '=' || byte == '\n' || byte == '\r')
            return false;
    }
    if (holdsLineBreak(value))
        return false;
    if (key.isEmpty())
        return true;
    return key.front() != ';' && key.front() != '[' && !isBlank(key.front()) && !isBlank(key.back());
}

// Grows the bytes by count and returns where the new ones start, doubling the room when short.
char* extend(QByteArray& bytes, qsizetype count) {
    const qsizetype size = bytes.size();
    if (size + count > bytes.capacity())
        bytes.reserve(std::max(2 * bytes.capacity(), size + count));
    bytes.resize(size + count);
    return bytes.data() + size;
}

} // namespace

IndexImage::IndexImage(const QByteArray& fileBytes) {
    if (!fileBytes.isEmpty())
        m_general = ProfileImage::fromBytes(fileBytes);
}

void IndexImage::expectEntries(qsizetype entries) {
    m_expectedEntries = entries;
    if (m_general)
        m_general->expectEntries(entries);
}

void IndexImage::write(QByteArrayView section, QByteArrayView key, QByteArrayView value) {
    if (!m_general) {
        if (writePlain(section, key, value))
            return;
        m_general = ProfileImage::fromBytes(bytes());
        m_general->expectEntries(m_expectedEntries);
        m_sections = {};
        m_text = {};
        m_names = {};
    }
    m_general->write(section.toByteArray(), key.toByteArray(), value.toByteArray());
}

IndexImage::Section* IndexImage::findSection(QByteArrayView section) {
    // An exporter names its two sections the same way every time.
    for (Section& known : m_sections) {
        if (known.name == section)
            return &known;
    }
    const ProfileName wanted = profileName(section);
    for (Section& known : m_sections) {
        if (known.lookupName == wanted)
            return &known;
    }
    return nullptr;
}

bool IndexImage::writePlain(QByteArrayView sectionName, QByteArrayView key, QByteArrayView value) {
    if (!plainEntry(key, value))
        return false;
    Section* section = findSection(sectionName);
    if (!section) {
        // The heading "[name]" must read back as that name.
        if (holdsLineBreak(sectionName) || blankEdged(sectionName))
            return false;
        Section added;
        added.name = sectionName.toByteArray();
        added.lookupName = profileName(sectionName);
        added.lookupName.bytes.detach();
        added.lines.reserve(size_t(m_expectedEntries));
        grow(added, m_expectedEntries);
        m_sections.push_back(std::move(added));
        section = &m_sections.back();
    }

    const ProfileName name = profileName(key);
    Slot& slot = findSlot(*section, name);
    if (slot.line >= 0) {
        // In place, keeping the key as the file spells it.
        Line& line = section->lines[size_t(slot.line)];
        const qsizetype offset = m_text.size();
        char* text = extend(m_text, line.keyLength + 1 + value.size());
        std::memcpy(text, m_text.constData() + line.offset, size_t(line.keyLength));
        text[line.keyLength] = '=';
        std::memcpy(text + line.keyLength + 1, value.data(), size_t(value.size()));
        line.offset = offset;
        line.length = line.keyLength + 1 + value.size();
        return true;
    }

    const qsizetype offset = m_text.size();
    char* text = extend(m_text, key.size() + 1 + value.size());
    std::memcpy(text, key.data(), size_t(key.size()));
    text[key.size()] = '=';
    std::memcpy(text + key.size() + 1, value.data(), size_t(value.size()));
    slot = Slot{name.hash, qsizetype(section->lines.size()), m_names.size(), name.bytes.size()};
    std::memcpy(extend(m_names, name.bytes.size()), name.bytes.constData(), size_t(name.bytes.size()));
    section->lines.push_back(Line{offset, key.size() + 1 + value.size(), key.size()});
    if (++section->used * 2 > qsizetype(section->slots.size()))
        grow(*section, section->used);
    return true;
}

IndexImage::Slot& IndexImage::findSlot(Section& section, const ProfileName& name) {
    const size_t mask = section.slots.size() - 1;
    for (size_t index = qHash(name) & mask;; index = (index + 1) & mask) {
        Slot& slot = section.slots[index];
        if (slot.line < 0)
            return slot;
        if (slot.hash == name.hash && slot.nameLength == name.bytes.size() &&
            ProfileName{QByteArray::fromRawData(m_names.constData() + slot.nameOffset, slot.nameLength), slot.hash} ==
                name)
            return slot;
    }
}

// Room for at least twice the entries, so that a probe ends soon at an empty slot.
void IndexImage::grow(Section& section, qsizetype entries) {
    size_t size = 16;
    while (size < size_t(entries) * 2 + 2)
        size *= 2;
    if (size <= section.slots.size())
        return;
    std::vector<Slot> old = std::exchange(section.slots, std::vector<Slot>(size));
    const size_t mask = size - 1;
    for (const Slot& slot : old) {
        if (slot.line < 0)
            continue;
        size_t index = qHash(ProfileName{QByteArray(), slot.hash}) & mask;
        while (section.slots[index].line >= 0)
            index = (index + 1) & mask;
        section.slots[index] = slot;
    }
}

QByteArray IndexImage::bytes() const {
    if (m_general)
        return m_general->bytes();
    qsizetype size = 0;
    for (const Section& section : m_sections) {
        size += section.name.size() + 4;
        for (const Line& line : section.lines)
            size += line.length + 2;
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
            put(m_text.constData() + line.offset, line.length);
            put("\r\n", 2);
        }
    }
    return result;
}

} // namespace relvano::exports
