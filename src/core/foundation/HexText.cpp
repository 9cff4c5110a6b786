#include "HexText.h"

#include "Gbk.h"
#include "Numbers.h"
#include "Reporter.h"

namespace relvano::foundation {

namespace {

constexpr char UpperDigits[] = "0123456789ABCDEF";

int hexDigit(QChar character) {
    const char16_t code = character.unicode();
    if (code >= u'0' && code <= u'9')
        return code - u'0';
    if (code >= u'A' && code <= u'F')
        return code - u'A' + 10;
    if (code >= u'a' && code <= u'f')
        return code - u'a' + 10;
    return -1;
}

// Value of a pair of digits as HexToDec reads it: 0 when either is not a hexadecimal digit.
unsigned char byteOfPair(QChar high, QChar low) {
    const int highValue = hexDigit(high);
    const int lowValue = hexDigit(low);
    if (highValue < 0 || lowValue < 0)
        return 0;
    return static_cast<unsigned char>(highValue * 16 + lowValue);
}

void appendByteDigits(QString& text, unsigned value) {
    text.append(QChar(UpperDigits[(value >> 4) & 0xF]));
    text.append(QChar(UpperDigits[value & 0xF]));
}

// A lead byte of a two-byte character of code page 936.
bool isLeadByte(double value) {
    return value >= 0x81 && value <= 0xFE;
}

// Text of one or two bytes taken as one unit: a byte below 0x80 needs no converter.
void appendDecoded(QString& text, const QByteArray& bytes) {
    if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) < 0x80)
        text.append(QChar(static_cast<char16_t>(bytes[0])));
    else
        text.append(fromGbk(bytes));
}

QByteArray bytesOfCharacter(QStringView digits) {
    if (digits.size() == 2)
        return QByteArray(1, static_cast<char>(static_cast<int>(HexToDec(digits))));
    // Other lengths: "000" in front, the last four digits are the lead byte and the second byte.
    const QString padded = QString(u"000" + digits.toString().toUpper()).right(4);
    QByteArray bytes(2, '\0');
    bytes[0] = static_cast<char>(static_cast<int>(HexToDec(QStringView(padded).left(2))));
    bytes[1] = static_cast<char>(static_cast<int>(HexToDec(QStringView(padded).mid(2))));
    return bytes;
}

} // namespace

QString bytesToHex(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes)
        appendByteDigits(text, static_cast<unsigned char>(byte));
    return text;
}

QByteArray hexToBytes(QStringView hexText) {
    QByteArray bytes;
    bytes.reserve(hexText.size() / 2);
    for (qsizetype i = 0; i + 1 < hexText.size(); i += 2)
        bytes.append(static_cast<char>(byteOfPair(hexText[i], hexText[i + 1])));
    return bytes;
}

QString AsciiToString(QStringView hexText, const Reporter& reporter) {
    Q_UNUSED(reporter); // decoding has no failure path: any digits give some text
    QString text;
    text.reserve(hexText.size() / 2);
    qsizetype position = 0;
    while (position < hexText.size()) {
        const double value = HexToDec(hexText.mid(position, 2));
        // Each character is decoded on its own, so a broken pair never swallows the next character.
        const qsizetype width = isLeadByte(value) ? 4 : 2;
        appendDecoded(text, bytesOfCharacter(hexText.mid(position, width)));
        position += width;
    }
    return text;
}

QString AsciiToGB(QStringView digits, const Reporter& reporter) {
    Q_UNUSED(reporter); // no failure path: invalid digits read as 0
    QString text;
    appendDecoded(text, bytesOfCharacter(digits));
    return text;
}

QString StringToAscii(const QString& text, const Reporter& reporter) {
    if (text.size() > 32767) {
        reporter.ReportError(u"mdl_Function.StringToAscii", 6, u"Overflow", ReportBoxAndLog);
        return {};
    }
    // Every byte of the text's GBK form, in order: single bytes as two digits, double-byte
    // characters as the four digits of their code.
    return bytesToHex(toGbk(text));
}

QString GBToAscii(const QString& character, const Reporter& reporter) {
    Q_UNUSED(reporter);
    if (character.isEmpty())
        return {};
    const qsizetype units = character.at(0).isHighSurrogate() && character.size() > 1 ? 2 : 1;
    const QByteArray bytes = toGbk(character.left(units));
    unsigned code = 0;
    for (const char byte : bytes)
        code = (code << 8) | static_cast<unsigned char>(byte);
    QString digits;
    appendByteDigits(digits, code >> 8);
    appendByteDigits(digits, code);
    return digits;
}

QString NGBToAscii(const QString& character, const Reporter& reporter) {
    if (character.isEmpty()) {
        reporter.ReportError(u"mdl_Function.NGBToAscii", 5, u"Invalid procedure call or argument", ReportBoxAndLog);
        return {};
    }
    const qsizetype units = character.at(0).isHighSurrogate() && character.size() > 1 ? 2 : 1;
    // A double-byte character given here keeps both of its bytes.
    return bytesToHex(toGbk(character.left(units)));
}

} // namespace relvano::foundation
