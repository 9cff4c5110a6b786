// Number texts between bases: HexToDec reads every hexadecimal field of a radio frame.
// Invalid text is never an error here: the readers give 0, the writers empty text.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <utility>

namespace relvano::foundation {

// Fixed-point value with four decimal places (scaled by 10,000), as the integer sums use.
using FixedPoint = std::int64_t;
inline constexpr FixedPoint FixedPointScale = 10000;

// 0-9 give 0-9; every other character gives its code minus 55 ('A' 10, 'Z' 35).
std::int16_t DigitValue(QChar character);
// 0-9 give the decimal digit, 10-15 'A'-'F'.
QChar DigitChar(int value);
// False for empty text, two points, a leading or trailing point, a digit >= base, or any character
// that is neither a digit (0-9, A-Z in either case) nor the point.
bool IsValidNumber(QStringView text, std::int16_t base);
// Integer part and fraction part, split at the first point.
std::pair<QString, QString> SplitNumber(QStringView text);
// The text without its trailing '0' characters; empty for empty or all-zero text.
QString TrimTrailingZeros(QStringView binaryDigits);
// The value written in the base (2..16, else empty). Zero and negative values have no integer digits.
QString DecToBase(FixedPoint value, std::int16_t base, std::int16_t fractionDigits);
// The binary digits of one hexadecimal digit, no leading zeros ("0" gives empty text).
QString HexDigitToBin(QChar hexDigit);
// Binary digit text of a hexadecimal number, four bits per digit; empty when not valid.
QString HexToBin(QStringView hexText);
// Value of binary digit text; 0 when not valid.
double BinToDec(QStringView binaryText);
// Value of hexadecimal text (either case, one optional fraction point); 0 when not valid or empty.
// A value past the fixed-point range (more than 12 digits) comes back as a large double, never wrapped.
double HexToDec(QStringView hexText);

} // namespace relvano::foundation
