// Hex text: every byte as two hexadecimal digits (uppercase when written, either case when read).
// Radio frames travel through the server as hex text; their text fields are GBK bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace relvano::foundation {

class Reporter;

// Byte-exact paths: bytes to uppercase hex text and back. hexToBytes reads pairs of digits
// with HexToDec (an invalid pair gives 0); a last odd digit is ignored.
QString bytesToHex(const QByteArray& bytes);
QByteArray hexToBytes(QStringView hexText);

// The value of one hex digit, either case; -1 for any other character.
inline int hexDigitValue(QChar digit) {
    const char16_t code = digit.unicode();
    if (code >= u'0' && code <= u'9')
        return code - u'0';
    if (code >= u'A' && code <= u'F')
        return code - u'A' + 10;
    if (code >= u'a' && code <= u'f')
        return code - u'a' + 10;
    return -1;
}

// Decodes hex text into text: a byte of 0x81..0xFE leads a two-byte GBK character.
QString AsciiToString(QStringView hexText, const Reporter& reporter);
// One character: two digits are one byte; other lengths are "000"-prefixed, cut to the last four.
QString AsciiToGB(QStringView digits, const Reporter& reporter);
// Encodes text as the hex text of its GBK bytes. More than 32,767 characters is an overflow:
// reported under "mdl_Function.StringToAscii" in mode 0, and the result is empty.
QString StringToAscii(const QString& text, const Reporter& reporter);
// One double-byte character as four hex digits; empty for an empty argument.
QString GBToAscii(const QString& character, const Reporter& reporter);
// One single-byte character as two hex digits.
QString NGBToAscii(const QString& character, const Reporter& reporter);

} // namespace relvano::foundation
