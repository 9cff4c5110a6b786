/*
 * Converts UTF-16 text to GBK and remembers each converted unit in a table indexed by its value.
 * ASCII and surrogates are settled in encode and never reach that table.
 */
#include "GbkEncoder.h"

#include "foundation/Gbk.h"

#include <QChar>
#include <QString>

namespace relvano::exports {

quint16 GbkEncoder::code(char16_t character) {
    // 65,536 entries of two bytes, 128 KiB, allocated only when the first non-ASCII character
    // arrives.
    if (m_codes.empty())
        m_codes.assign(0x10000, 0);
    quint16& code = m_codes[character];
    if (code == 0) {
        const QByteArray bytes = foundation::toGbk(QString(QChar(character)));
        // U+4E2D gives the bytes D6 D0, stored as 0xD6D0. An empty conversion is stored as '?', so
        // that 0 keeps meaning not converted yet.
        code = bytes.size() == 2 ? quint16((quint8(bytes[0]) << 8) | quint8(bytes[1]))
                                 : quint16(bytes.isEmpty() ? '?' : quint8(bytes[0]));
    }
    return code;
}

qsizetype GbkEncoder::encode(QStringView text, qsizetype index, char bytes[2], int& count) {
    const char16_t character = text[index].unicode();
    count = 1;
    if (character < 0x80) {
        bytes[0] = char(character);
        return 1;
    }
    if (QChar::isSurrogate(character)) {
        bytes[0] = '?';
        const bool pair = QChar::isHighSurrogate(character) && index + 1 < text.size() &&
                          QChar::isLowSurrogate(text[index + 1].unicode());
        return pair ? 2 : 1;
    }
    const quint16 code = this->code(character);
    if (code >= 0x100) {
        bytes[0] = char(code >> 8);
        bytes[1] = char(code & 0xFF);
        count = 2;
    } else {
        bytes[0] = char(code);
    }
    return 1;
}

void GbkEncoder::append(QByteArray& out, QStringView text) {
    // Codes are mostly ASCII: one byte per character, written in place.
    const qsizetype start = out.size();
    // Makes room for an all-ASCII text and cuts it back at the first other character. "A中"
    // reserves 2 bytes, keeps 1, then the loop appends D6 D0, 3 in all.
    out.resize(start + text.size());
    char* ascii = out.data() + start;
    qsizetype done = 0;
    while (done < text.size() && text[done].unicode() < 0x80) {
        ascii[done] = char(text[done].unicode());
        ++done;
    }
    out.truncate(start + done);
    if (done == text.size())
        return;
    text = text.sliced(done);
    char bytes[2];
    int count = 0;
    for (qsizetype index = 0; index < text.size();) {
        index += encode(text, index, bytes, count);
        out.append(bytes, count);
    }
}

} // namespace relvano::exports
