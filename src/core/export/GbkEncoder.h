// GBK bytes of record texts, one character at a time: each character is converted once by the
// foundation's converter and remembered, so that a run over thousands of names converts each
// distinct character once. The bytes are those of foundation::toGbk.
#pragma once

#include <QByteArray>
#include <QStringView>
#include <vector>

namespace relvano::exports {

class GbkEncoder {
public:
    // The GBK bytes of the character at text[index] (index < text.size()) in bytes[0..count), count
    // being 1 or 2; returns how many UTF-16 units the character took (2 for a surrogate pair, which,
    // like a lone surrogate, becomes one '?').
    qsizetype encode(QStringView text, qsizetype index, char bytes[2], int& count);
    // The whole text appended to out.
    void append(QByteArray& out, QStringView text);

private:
    quint16 code(char16_t character);

    // Per UTF-16 unit: 0 not converted yet, below 0x100 one byte, otherwise lead and trail byte.
    std::vector<quint16> m_codes;
};

} // namespace relvano::exports
