#include "Gbk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace relvano::foundation {

namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr char Utf16[] = "UTF-16LE";
#else
constexpr char Utf16[] = "UTF-16BE";
#endif

constexpr char CodePage[] = "CP936";

// One iconv descriptor per direction and thread, opened on first use and closed with the thread.
class Converter {
public:
    Converter(const char* to, const char* from)
        : m_handle(iconv_open(to, from)) {}
    ~Converter() {
        if (valid())
            iconv_close(m_handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return m_handle; }
    void reset() const { iconv(m_handle, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t m_handle;
};

const Converter& encoder() {
    thread_local const Converter converter(CodePage, Utf16);
    return converter;
}

const Converter& decoder() {
    thread_local const Converter converter(Utf16, CodePage);
    return converter;
}

bool isAscii(const QString& text) {
    for (const QChar character : text) {
        if (character.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool isAscii(const QByteArray& bytes) {
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QByteArray toGbk(const QString& text) {
    if (isAscii(text))
        return text.toLatin1();
    const Converter& converter = encoder();
    if (!converter.valid())
        return QByteArray(text.size(), '?');
    converter.reset();

    // A GBK character takes at most two bytes, a UTF-16 unit is two bytes: the output never outgrows it.
    QByteArray result(text.size() * 2, Qt::Uninitialized);
    char* input = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
    size_t inputLeft = static_cast<size_t>(text.size()) * 2;
    char* output = result.data();
    size_t outputLeft = static_cast<size_t>(result.size());
    while (inputLeft > 0) {
        if (iconv(converter.handle(), &input, &inputLeft, &output, &outputLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG || outputLeft == 0)
            break;
        // An unrepresentable character (or a lone surrogate) becomes one '?'; a surrogate pair is one character.
        const auto* unit = reinterpret_cast<const QChar*>(input);
        size_t skip = 2;
        if (inputLeft >= 4 && unit[0].isHighSurrogate() && unit[1].isLowSurrogate())
            skip = 4;
        skip = std::min(skip, inputLeft);
        input += skip;
        inputLeft -= skip;
        *output++ = '?';
        --outputLeft;
        converter.reset();
    }
    result.truncate(output - result.data());
    return result;
}

QString fromGbk(const QByteArray& bytes) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    const Converter& converter = decoder();
    if (!converter.valid())
        return QString(bytes.size(), QChar::ReplacementCharacter);
    converter.reset();

    // Every byte gives at most one UTF-16 unit.
    QString result(bytes.size(), Qt::Uninitialized);
    char* input = const_cast<char*>(bytes.constData());
    size_t inputLeft = static_cast<size_t>(bytes.size());
    char* output = reinterpret_cast<char*>(result.data());
    size_t outputLeft = static_cast<size_t>(result.size()) * 2;
    while (inputLeft > 0) {
        if (iconv(converter.handle(), &input, &inputLeft, &output, &outputLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG || outputLeft < 2)
            break;
        // A byte that does not start a complete character (an invalid byte, a lead byte without a
        // valid second byte, a lead byte at the end) stands for itself as U+FFFD.
        ++input;
        --inputLeft;
        const char16_t replacement = QChar::ReplacementCharacter;
        std::memcpy(output, &replacement, 2);
        output += 2;
        outputLeft -= 2;
        converter.reset();
    }
    result.truncate((output - reinterpret_cast<char*>(result.data())) / 2);
    return result;
}

qsizetype gbkLength(const QString& text) {
    if (isAscii(text))
        return text.size();
    return toGbk(text).size();
}

} // namespace relvano::foundation
