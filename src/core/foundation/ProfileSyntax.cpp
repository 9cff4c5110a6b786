/*
 * Cuts profile bytes into lines and sorts them into headings, entries and the rest. The line
 * reader yields offsets, its content view goes to classifyProfileLine, and profileValue finishes
 * an entry's raw value. Results are views, so the underlying bytes must stay alive and unchanged
 * while they are used.
 */
#include "ProfileSyntax.h"

#include <algorithm>

namespace relvano::foundation {

namespace {

// The reader's buffer of 255 bytes keeps at most 254 bytes of a value.
constexpr qsizetype ValueLimit = 254;

} // namespace

bool holdsLineBreak(QByteArrayView bytes) {
    for (const char byte : bytes) {
        if (byte == '\n' || byte == '\r')
            return true;
    }
    return false;
}

bool isAsciiOnly(QByteArrayView bytes) {
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return false;
    }
    return true;
}

ProfileLineKind classifyProfileLine(QByteArrayView content, QByteArrayView& name, QByteArrayView& value) {
    const QByteArrayView text = trimmed(content);
    if (text.isEmpty() || text.front() == ';')
        return ProfileLineKind::Other;
    if (text.front() == '[') {
        // The last bracket closes the heading: "[a]b] c" names the section "a]b", and what follows
        // is ignored.
        const qsizetype close = text.lastIndexOf(']');
        if (close < 0)
            return ProfileLineKind::Other;
        name = trimmed(text.sliced(1, close - 1));
        return ProfileLineKind::Section;
    }
    // Splitting at the first '=' leaves later ones in the value: "a=b=c" gives key "a" and value
    // "b=c".
    const qsizetype equals = text.indexOf('=');
    if (equals < 0) {
        name = text;
        value = {};
    } else {
        name = trimmed(text.first(equals));
        value = trimmed(text.sliced(equals + 1));
    }
    return ProfileLineKind::Entry;
}

QByteArrayView profileValue(QByteArrayView rawValue) {
    QByteArrayView value = rawValue;
    // The size test keeps a lone quote, which is both front and back, from being sliced to a
    // negative length.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    if (value.size() <= ValueLimit)
        return value;
    qsizetype end = 0;
    while (end < ValueLimit) {
        const auto byte = static_cast<unsigned char>(value[end]);
        // Bytes are stepped through from the start because a GBK trail byte can look like a lead
        // byte. After 253 single bytes, a two-byte character would reach 255, so the cut falls at
        // 253.
        const qsizetype width = byte >= 0x81 && byte <= 0xFE ? 2 : 1;
        if (end + width > ValueLimit)
            break;
        end += width;
    }
    return value.first(end);
}

ProfileLineReader::ProfileLineReader(const QByteArray& bytes)
    : m_bytes(bytes)
    , m_position(bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0) {}

bool ProfileLineReader::read(ProfileLine& line) {
    if (m_position >= m_bytes.size())
        return false;
    line.begin = m_position;
    qsizetype newline = m_bytes.indexOf('\n', m_position);
    if (newline < 0)
        newline = m_bytes.size();
    // Without a final newline, newline + 1 would pass the end of the bytes.
    line.next = std::min(newline + 1, m_bytes.size());
    line.end = newline;
    if (line.end > line.begin && m_bytes[line.end - 1] == '\r')
        --line.end;
    m_position = line.next;
    return true;
}

QByteArrayView ProfileLineReader::content(const ProfileLine& line) const {
    return QByteArrayView(m_bytes).sliced(line.begin, line.end - line.begin);
}

QByteArrayView ProfileLineReader::ending(const ProfileLine& line) const {
    return QByteArrayView(m_bytes).sliced(line.end, line.next - line.end);
}

} // namespace relvano::foundation
