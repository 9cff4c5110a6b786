#include "RecordFormat.h"

#include "foundation/Gbk.h"

#include <charconv>
#include <cmath>
#include <string>

namespace relvano::exports {

namespace {

// Numbers longer than this (an absurd exponent) are taken as no number rather than spelled out.
constexpr qsizetype LongestNumber = 1000;

// A decimal number as its significant digits and the place of the point: value = 0.digits × 10^point.
struct Decimal {
    bool negative = false;
    std::string digits; // no leading or trailing zeros; empty for zero
    int point = 0;      // digits before the decimal point (may be negative or beyond the digits)
};

bool isBlank(QChar character) {
    return character == u' ' || character == u'\t';
}

std::optional<Decimal> parseDecimal(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;

    Decimal number;
    qsizetype position = begin;
    if (position < end && (text[position] == u'-' || text[position] == u'+')) {
        number.negative = text[position] == u'-';
        ++position;
    }
    std::string digits;
    int integerDigits = 0;
    bool seenPoint = false;
    for (; position < end; ++position) {
        const QChar character = text[position];
        if (character >= u'0' && character <= u'9') {
            digits.push_back(static_cast<char>(character.unicode()));
            if (!seenPoint)
                ++integerDigits;
        } else if (character == u'.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (digits.empty())
        return std::nullopt;
    long exponent = 0;
    if (position < end && (text[position] == u'e' || text[position] == u'E')) {
        ++position;
        bool exponentNegative = false;
        if (position < end && (text[position] == u'-' || text[position] == u'+')) {
            exponentNegative = text[position] == u'-';
            ++position;
        }
        if (position >= end)
            return std::nullopt;
        for (; position < end && text[position] >= u'0' && text[position] <= u'9'; ++position) {
            exponent = exponent * 10 + (text[position].unicode() - u'0');
            if (exponent > LongestNumber)
                return std::nullopt;
        }
        if (exponentNegative)
            exponent = -exponent;
    }
    if (position != end)
        return std::nullopt;

    const size_t firstSignificant = digits.find_first_not_of('0');
    if (firstSignificant == std::string::npos) {
        number.negative = false;
        return number;
    }
    number.point = integerDigits - static_cast<int>(firstSignificant) + static_cast<int>(exponent);
    digits.erase(0, firstSignificant);
    digits.erase(digits.find_last_not_of('0') + 1);
    number.digits = std::move(digits);
    if (std::abs(number.point) > LongestNumber)
        return std::nullopt;
    return number;
}

// Plain notation with at least one integer digit and at least minimumDecimals decimals.
QString plainText(const Decimal& number, int minimumDecimals) {
    std::string text;
    if (number.negative && !number.digits.empty())
        text.push_back('-');
    const int count = static_cast<int>(number.digits.size());
    if (number.point <= 0) {
        text.push_back('0');
    } else {
        text.append(number.digits, 0, static_cast<size_t>(std::min(number.point, count)));
        if (number.point > count)
            text.append(static_cast<size_t>(number.point - count), '0');
    }
    std::string decimals;
    if (number.point < 0)
        decimals.append(static_cast<size_t>(std::min<qsizetype>(-number.point, LongestNumber)), '0');
    if (count > std::max(number.point, 0))
        decimals.append(number.digits, static_cast<size_t>(std::max(number.point, 0)), std::string::npos);
    if (static_cast<int>(decimals.size()) < minimumDecimals)
        decimals.append(static_cast<size_t>(minimumDecimals - static_cast<int>(decimals.size())), '0');
    if (!decimals.empty())
        text += '.' + decimals;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Rounds half away from zero to the given number of decimals.
Decimal rounded(Decimal number, int decimals) {
    const int keep = number.point + decimals; // significant digits that stay
    if (keep >= static_cast<int>(number.digits.size()))
        return number;
    if (keep < 0) {
        number.digits.clear();
        number.negative = false;
        return number;
    }
    const bool up = number.digits[static_cast<size_t>(keep)] >= '5';
    number.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int position = keep - 1;
        while (position >= 0 && number.digits[static_cast<size_t>(position)] == '9') {
            number.digits[static_cast<size_t>(position)] = '0';
            --position;
        }
        if (position < 0) {
            number.digits.insert(number.digits.begin(), '1');
            ++number.point;
        } else {
            ++number.digits[static_cast<size_t>(position)];
        }
    }
    const size_t last = number.digits.find_last_not_of('0');
    number.digits.erase(last == std::string::npos ? 0 : last + 1);
    if (number.digits.empty())
        number.negative = false;
    return number;
}

template <typename Number> QString shortestPlainText(Number value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return {};
    const QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    const std::optional<Decimal> number = parseDecimal(text);
    return number ? plainText(*number, 0) : text;
}

template <typename Number> std::optional<Number> valueOf(const QString& plain) {
    const std::string text = plain.toStdString();
    Number value{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ptr != text.data() + text.size())
        return std::nullopt;
    // A value too small for the precision is zero; one too large cannot be converted.
    if (result.ec == std::errc::result_out_of_range && text.find_first_not_of("-0") == 1 + (text[0] == '-'))
        return Number{0};
    if (result.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

QString RepeatString(const QString& text, int count) {
    return count > 0 ? text.repeated(count) : QString();
}

QByteArray RepeatString(const QByteArray& text, int count) {
    return count > 0 ? text.repeated(count) : QByteArray();
}

QByteArray AlignString(const QString& text, Alignment alignment, int width) {
    if (width <= 0)
        return {};
    QString cleaned = text;
    cleaned.replace(QStringLiteral("\r\n"), QString());
    QByteArray bytes = foundation::toGbk(cleaned);
    const qsizetype length = bytes.size();
    if (length < width) {
        const QByteArray blanks = RepeatString(QByteArrayLiteral(" "), static_cast<int>(width - length));
        return alignment == Alignment::Left ? bytes + blanks : blanks + bytes;
    }
    // Keep whole characters only: a lead byte 0x81..0xFE starts a two-byte character.
    qsizetype end = 0;
    while (end < width) {
        const auto byte = static_cast<unsigned char>(bytes[end]);
        const qsizetype characterWidth = byte >= 0x81 && byte <= 0xFE ? 2 : 1;
        if (end + characterWidth > width)
            break;
        end += characterWidth;
    }
    bytes.truncate(end);
    return bytes + RepeatString(QByteArrayLiteral(" "), static_cast<int>(width - end));
}

QByteArray zeroPadded(int counter, int width) {
    QByteArray digits = QByteArray::number(counter);
    if (digits.size() < width)
        digits.prepend(QByteArray(width - digits.size(), '0'));
    return digits;
}

std::optional<QString> normalizedNumberText(QString text) {
    const std::optional<Decimal> number = parseDecimal(text);
    if (!number)
        return std::nullopt;
    return plainText(*number, 0);
}

QString shortestText(float value) {
    return shortestPlainText(value);
}

QString shortestText(double value) {
    return shortestPlainText(value);
}

std::optional<QString> formatAmount(const QString& text, AmountPrecision precision) {
    const std::optional<QString> plain = normalizedNumberText(text);
    if (!plain)
        return std::nullopt;
    QString shortest;
    if (precision == AmountPrecision::Single) {
        const std::optional<float> value = valueOf<float>(*plain);
        if (!value)
            return std::nullopt;
        shortest = shortestText(*value);
    } else {
        const std::optional<double> value = valueOf<double>(*plain);
        if (!value)
            return std::nullopt;
        shortest = shortestText(*value);
    }
    const std::optional<Decimal> number = parseDecimal(shortest);
    if (!number)
        return std::nullopt;
    return plainText(rounded(*number, 2), 2);
}

} // namespace relvano::exports
