#include "Numbers.h"

#include <cmath>

namespace relvano::foundation {

namespace {

// Value of a digit of base 2..16, or -1 for any other character (points, signs, letters past F,
// anything outside ASCII): such text is never a number here.
int digitOfBase(QChar character, int base) {
    const char16_t code = character.unicode();
    int value = -1;
    if (code >= u'0' && code <= u'9')
        value = code - u'0';
    else if (code >= u'A' && code <= u'Z')
        value = code - u'A' + 10;
    else if (code >= u'a' && code <= u'z')
        value = code - u'a' + 10;
    return value >= 0 && value < base ? value : -1;
}

// Largest integer part the fixed-point sum holds.
constexpr std::int64_t FixedPointIntegerLimit = INT64_MAX / FixedPointScale;

} // namespace

std::int16_t DigitValue(QChar character) {
    const char16_t code = character.unicode();
    if (code >= u'0' && code <= u'9')
        return static_cast<std::int16_t>(code - u'0');
    return static_cast<std::int16_t>(code - 55);
}

QChar DigitChar(int value) {
    if (value >= 0 && value <= 9)
        return QChar(u'0' + value);
    return QChar(static_cast<char16_t>(value + 55));
}

bool IsValidNumber(QStringView text, std::int16_t base) {
    if (text.isEmpty())
        return false;
    const qsizetype point = text.indexOf(u'.');
    if (point >= 0) {
        if (text.indexOf(u'.', point + 1) >= 0 || text.startsWith(u'.') || text.endsWith(u'.'))
            return false;
    }
    for (const QChar character : text) {
        if (character == u'.')
            continue;
        if (digitOfBase(character, base) < 0)
            return false;
    }
    return true;
}

std::pair<QString, QString> SplitNumber(QStringView text) {
    const qsizetype point = text.indexOf(u'.');
    if (point < 0)
        return {text.toString(), QString()};
    return {text.left(point).toString(), text.mid(point + 1).toString()};
}

QString TrimTrailingZeros(QStringView binaryDigits) {
    qsizetype end = binaryDigits.size();
    while (end > 0 && binaryDigits[end - 1] == u'0')
        --end;
    return binaryDigits.left(end).toString();
}

QString DecToBase(FixedPoint value, std::int16_t base, std::int16_t fractionDigits) {
    if (base < 2 || base > 16)
        return {};
    QString integerDigits;
    for (std::int64_t rest = value / FixedPointScale; rest > 0; rest /= base)
        integerDigits.prepend(DigitChar(static_cast<int>(rest % base)));

    // The fraction is carried in single precision; a negative value gives the digits of its magnitude.
    float fraction = static_cast<float>(std::abs(value % FixedPointScale)) / static_cast<float>(FixedPointScale);
    QString fractionText;
    for (int i = 0; i < fractionDigits; ++i) {
        fraction *= static_cast<float>(base);
        const int digit = static_cast<int>(fraction);
        fractionText.append(DigitChar(digit));
        fraction -= static_cast<float>(digit);
    }
    if (fractionText.isEmpty())
        return integerDigits;
    return integerDigits + u'.' + fractionText;
}

QString HexDigitToBin(QChar hexDigit) {
    const std::int16_t value = DigitValue(hexDigit.toUpper());
    if (value < 0)
        return {};
    return DecToBase(FixedPoint(value) * FixedPointScale, 2, 0);
}

QString HexToBin(QStringView hexText) {
    if (!IsValidNumber(hexText, 16))
        return {};
    const auto appendBits = [](QString& bits, QStringView digits) {
        for (const QChar digit : digits)
            bits += HexDigitToBin(digit.toUpper()).rightJustified(4, u'0');
    };
    const auto [integerPart, fractionPart] = SplitNumber(hexText);
    QString result;
    appendBits(result, integerPart);
    if (!fractionPart.isEmpty()) {
        QString fractionBits;
        appendBits(fractionBits, fractionPart);
        result += u'.' + TrimTrailingZeros(fractionBits);
    }
    return result;
}

double BinToDec(QStringView binaryText) {
    if (!IsValidNumber(binaryText, 2))
        return 0;
    const qsizetype point = binaryText.indexOf(u'.');
    const QStringView integerPart = point < 0 ? binaryText : binaryText.left(point);
    const QStringView fractionPart = point < 0 ? QStringView() : binaryText.mid(point + 1);

    // The integer part is exact in the fixed-point range; past it, the value is kept as a double so
    // that the caller sees a number too large for its field rather than a wrapped one.
    std::int64_t integerSum = 0;
    double largeSum = 0;
    bool large = false;
    for (const QChar digit : integerPart) {
        const int bit = digit == u'1' ? 1 : 0;
        if (!large && integerSum > (FixedPointIntegerLimit - bit) / 2) {
            large = true;
            largeSum = static_cast<double>(integerSum);
        }
        if (large)
            largeSum = largeSum * 2 + bit;
        else
            integerSum = integerSum * 2 + bit;
    }

    float fractionSum = 0;
    float weight = 0.5F;
    for (const QChar digit : fractionPart) {
        if (digit == u'1')
            fractionSum += weight;
        weight /= 2;
    }
    return (large ? largeSum : static_cast<double>(integerSum)) + static_cast<double>(fractionSum);
}

double HexToDec(QStringView hexText) {
    // Every field of every frame passes through here: whole hex numbers are read directly, which
    // gives exactly what the binary digit route gives. Fractions take that route.
    const qsizetype size = hexText.size();
    if (size == 0)
        return 0;
    if (size <= 12) {
        std::int64_t value = 0;
        qsizetype i = 0;
        for (; i < size; ++i) {
            const int digit = digitOfBase(hexText[i], 16);
            if (digit < 0)
                break;
            value = value * 16 + digit;
        }
        if (i == size)
            return static_cast<double>(value);
    }
    if (!IsValidNumber(hexText, 16))
        return 0;
    // A fraction of zeros leaves "1010." behind; the value of "A.0" is still 10, not invalid text.
    QString bits = HexToBin(hexText);
    if (bits.endsWith(u'.'))
        bits.chop(1);
    return BinToDec(bits);
}

} // namespace relvano::foundation
