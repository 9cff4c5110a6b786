#include "HexText.h"

#include "Gbk.h"
#include "Numbers.h"
#include "Reporter.h"

#include <algorithm>

namespace relvano::foundation {

namespace {

constexpr char UpperDigits[] = "0123456789ABCDEF";

// Value of a pair of digits as HexToDec reads it: 0 when either is not a hexadecimal digit.
unsigned char byteOfPair(QChar high, QChar low) {
    const int highValue = hexDigitValue(high);
    const int lowValue = hexDigitValue(low);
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

// Appends the bytes of one character's digits: two digits are one byte; any other length is
// "000"-prefixed and cut to its last four digits, a lead byte and a second byte.
void appendCharacterBytes(QByteArray& bytes, QStringView digits) {
    if (digits.size() == 2) {
        bytes.append(static_cast<char>(static_cast<int>(HexToDec(digits))));
        return;
    }
    char16_t padded[4] = {u'0', u'0', u'0', u'0'};
    const qsizetype kept = std::min<qsizetype>(digits.size(), 4);
    for (qsizetype i = 0; i < kept; ++i)
        padded[4 - kept + i] = digits[digits.size() - kept + i].unicode();
    bytes.append(static_cast<char>(static_cast<int>(HexToDec(QStringView(padded, 2)))));
    bytes.append(static_cast<char>(static_cast<int>(HexToDec(QStringView(padded + 2, 2)))));
}

// Calls the function with the digits of each character in turn: four digits where the first two
// give a lead byte (fewer at the end of the text), two otherwise.
template <typename Function> void forEachCharacter(QStringView hexText, Function&& function) {
    qsizetype position = 0;
    while (position < hexText.size()) {
        const qsizetype width = isLeadByte(HexToDec(hexText.mid(position, 2))) ? 4 : 2;
        function(hexText.mid(position, width));
        position += width;
    }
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
    // Decoded in one piece, the bytes give the same characters as one by one unless a character
    // is broken; only then can a broken pair's second byte start a character of its own in the
    // stream, so that case is decoded character by character.
    QByteArray bytes;
    bytes.reserve(hexText.size() / 2 + 1);
    forEachCharacter(hexText, [&bytes](QStringView digits) { appendCharacterBytes(bytes, digits); });
    QString text = fromGbk(bytes);
    if (!text.contains(QChar::ReplacementCharacter))
        return text;

    text.clear();
    forEachCharacter(hexText, [&text](QStringView digits) {
        QByteArray character;
        appendCharacterBytes(character, digits);
        appendDecoded(text, character);
    });
    return text;
}

QString AsciiToGB(QStringView digits, const Reporter& reporter) {
    Q_UNUSED(reporter); // no failure path: invalid digits read as 0
    QByteArray bytes;
    appendCharacterBytes(bytes, digits);
    QString text;
    appendDecoded(text, bytes);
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
