/*
 * Turns numbers and texts into the forms that export records hold. Number text is parsed into a
 * Decimal, which keeps digits and point apart, so that rounding and plain notation work on decimal
 * digits and not on binary values; the float and double versions join this path through
 * shortestPlainText. Record collects the fields of a line in m_bytes: each add method grows it
 * through extend and fills the new bytes in place. AlignString and zeroPadded use a temporary
 * Record to make a single field.
 */
#include "RecordFormat.h"

#include "GbkEncoder.h"
#include "foundation/Blanks.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace relvano::exports {

namespace {

// Numbers longer than this (an absurd exponent) are taken as no number rather than spelled out.
constexpr qsizetype LongestNumber = 1000;

// A decimal number as its significant digits and the place of the point: value = 0.digits × 10^point.
struct Decimal {
    bool negative = false;
    std::string digits; // no leading or trailing zeros; empty for zero
    // 12.5 is digits "125" with point 2, 0.005 is digits "5" with point -2, and 1200 is digits
    // "12" with point 4.
    int point = 0;      // digits before the decimal point (may be negative or beyond the digits)
};

// Reads an optional sign, digits with at most one point, and an optional exponent; blanks around
// them are trimmed. ".5" and "5." are numbers, while a text without a digit is none. The result is
// normalized: no zeros at either end of the digits, and zero has no digits, point 0 and no sign.
std::optional<Decimal> parseDecimal(QStringView text) {
    text = foundation::trimmed(text);
    const qsizetype end = text.size();

    Decimal number;
    qsizetype position = 0;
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
        // An "e" with nothing after it, or only a sign, is refused rather than read as exponent 0.
        if (position >= end)
            return std::nullopt;
        for (; position < end && text[position] >= u'0' && text[position] <= u'9'; ++position) {
            exponent = exponent * 10 + (text[position].unicode() - u'0');
            // Checked after each digit, so the exponent cannot overflow however many digits
            // follow.
            if (exponent > LongestNumber)
                return std::nullopt;
        }
        if (exponentNegative)
            exponent = -exponent;
    }
    // Anything left over, such as a second point, a unit or a thousands separator, makes the whole
    // text no number.
    if (position != end)
        return std::nullopt;

    const size_t firstSignificant = digits.find_first_not_of('0');
    if (firstSignificant == std::string::npos) {
        number.negative = false;
        return number;
    }
    // For "0012.50e1" the digits are "001250", 4 of them before the point and the first
    // significant one at 2, so point = 4 - 2 + 1 = 3; with the zeros cut the digits are "125",
    // which is 125.
    number.point = integerDigits - static_cast<int>(firstSignificant) + static_cast<int>(exponent);
    digits.erase(0, firstSignificant);
    digits.erase(digits.find_last_not_of('0') + 1);
    number.digits = std::move(digits);
    // The exponent was limited above, but a long row of digits or of zeros after the point can
    // move the point too far as well.
    if (std::abs(number.point) > LongestNumber)
        return std::nullopt;
    return number;
}

// Plain notation with at least one integer digit and at least minimumDecimals decimals.
std::string plainDigits(const Decimal& number, int minimumDecimals) {
    std::string text;
    if (number.negative && !number.digits.empty())
        text.push_back('-');
    const int count = static_cast<int>(number.digits.size());
    if (number.point <= 0) {
        text.push_back('0');
    } else {
        // With digits "12", point 1 gives "1" here and leaves "2" for the decimals; point 4 gives
        // "12" and then two zeros, "1200".
        text.append(number.digits, 0, static_cast<size_t>(std::min(number.point, count)));
        if (number.point > count)
            text.append(static_cast<size_t>(number.point - count), '0');
    }
    std::string decimals;
    // A negative point stands for zeros between the decimal point and the first digit: digits "5"
    // with point -2 become "0.005".
    if (number.point < 0)
        decimals.append(static_cast<size_t>(std::min<qsizetype>(-number.point, LongestNumber)), '0');
    if (count > std::max(number.point, 0))
        decimals.append(number.digits, static_cast<size_t>(std::max(number.point, 0)), std::string::npos);
    if (static_cast<int>(decimals.size()) < minimumDecimals)
        decimals.append(static_cast<size_t>(minimumDecimals - static_cast<int>(decimals.size())), '0');
    if (!decimals.empty())
        text += '.' + decimals;
    return text;
}

QString plainText(const Decimal& number, int minimumDecimals) {
    const std::string text = plainDigits(number, minimumDecimals);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Rounds half away from zero to the given number of decimals.
Decimal rounded(Decimal number, int decimals) {
    const int keep = number.point + decimals; // significant digits that stay
    // No digit lies beyond the wanted decimals, so there is nothing to round; plainDigits adds the
    // missing zeros.
    if (keep >= static_cast<int>(number.digits.size()))
        return number;
    // The first digit lies at least two places past the last decimal kept, so the value is below a
    // tenth of that unit and becomes zero: 0.0009 to 2 decimals has keep = -3 + 2 = -1.
    if (keep < 0) {
        number.digits.clear();
        number.negative = false;
        number.point = 0;
        return number;
    }
    const bool up = number.digits[static_cast<size_t>(keep)] >= '5';
    number.digits.resize(static_cast<size_t>(keep));
    if (up) {
        // Carries through the nines. 1.995 to 2 decimals keeps "199" and becomes "200", that is 2.
        // When every kept digit is a nine, or none is kept, a new 1 goes in front and the point
        // moves: 9.996 becomes 10, and 0.005 with keep 0 becomes 0.01.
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
    // The carry leaves zeros at the end, which a Decimal must not have. If no digit is left, the
    // sign goes too, so -0.004 ends as 0 and not as -0.
    const size_t last = number.digits.find_last_not_of('0');
    number.digits.erase(last == std::string::npos ? 0 : last + 1);
    if (number.digits.empty()) {
        number.negative = false;
        number.point = 0;
    }
    return number;
}

template <typename Number> QString shortestPlainText(Number value) {
    // Room for any double in fixed notation: the largest has 309 integer digits, and the smallest
    // need fewer than 330 characters.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return {};
    const QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    const std::optional<Decimal> number = parseDecimal(text);
    // Infinity and NaN are no Decimal, so they come back as to_chars spells them.
    return number ? plainText(*number, 0) : text;
}

// Expects text from plainText, which has a digit before any point. from_chars reports too large
// and too small alike as out of range; the two are told apart by the first character that is
// neither '-' nor '0': in "0.00…1" it is the point right after a single zero.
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
    Record field;
    GbkEncoder encoder;
    field.addAligned(text, alignment, width, encoder);
    return field.bytes().toByteArray();
}

// The pointer leads into m_bytes and holds only until the next growth. The new bytes have no set
// content, so the caller must fill every one.
char* Record::extend(qsizetype bytes) {
    const qsizetype start = m_bytes.size();
    m_bytes.resize(start + bytes);
    return m_bytes.data() + start;
}

// Width counts GBK bytes, not characters. The text is written from the left first and moved
// afterwards if it is to stand right, so one pass both encodes and measures it.
void Record::addAligned(QStringView text, Alignment alignment, int width, GbkEncoder& encoder) {
    if (width <= 0)
        return;
    // The field is exactly width bytes: make room once and fill it in place.
    char* field = extend(width);
    qsizetype length = 0; // GBK bytes written so far
    bool cut = false;
    char bytes[2];
    int count = 0;
    for (qsizetype index = 0; index < text.size();) {
        const char16_t character = text[index].unicode();
        if (character == u'\r' && index + 1 < text.size() && text[index + 1] == u'\n') {
            index += 2; // a CR LF pair never reaches the record
            continue;
        }
        if (character < 0x80 && length < width) {
            field[length++] = char(character);
            ++index;
            continue;
        }
        const qsizetype units = encoder.encode(text, index, bytes, count);
        // Whole characters only: one that would cross the field's end ends the text.
        if (length + count > width) {
            cut = true;
            break;
        }
        field[length++] = bytes[0];
        if (count == 2)
            field[length++] = bytes[1];
        index += units;
    }
    const qsizetype blanks = width - length;
    if (blanks == 0)
        return;
    // A cut text stays at the left even in a right-aligned field: two double-byte characters in
    // width 3 give the first one and a blank. The move needs memmove, as the old and new places
    // may overlap.
    if (alignment == Alignment::Right && !cut) {
        std::memmove(field + blanks, field, size_t(length));
        std::memset(field, ' ', size_t(blanks));
    } else {
        std::memset(field + length, ' ', size_t(blanks));
    }
}

void Record::addAligned(std::string_view ascii, Alignment alignment, int width) {
    if (width <= 0)
        return;
    // Text longer than the field loses its end under either alignment, since blanks is then 0.
    const qsizetype length = std::min<qsizetype>(qsizetype(ascii.size()), width);
    const qsizetype blanks = width - length;
    char* field = extend(width);
    std::memset(field, ' ', size_t(width));
    std::memcpy(field + (alignment == Alignment::Right ? blanks : 0), ascii.data(), size_t(length));
}

// The width is a minimum: 7 in width 3 gives "007", while 1234 gives "1234" and is not cut.
void Record::addZeroPadded(int counter, int width) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, counter);
    const qsizetype length = result.ptr - digits;
    const qsizetype zeros = std::max<qsizetype>(width - length, 0);
    char* field = extend(zeros + length);
    std::memset(field, '0', size_t(zeros));
    std::memcpy(field + zeros, digits, size_t(length));
}

QByteArray zeroPadded(int counter, int width) {
    Record field;
    field.addZeroPadded(counter, width);
    return field.bytes().toByteArray();
}

// Rewrites the text without needless zeros, sign or exponent; when it returns false the text is as
// it came.
bool normalizeNumberText(QString& text) {
    // Most drivers write numbers as -?digits(.digits)?: trim the zeros in place.
    const qsizetype size = text.size();
    qsizetype position = size > 0 && text[0] == u'-' ? 1 : 0;
    const qsizetype firstDigit = position;
    qsizetype point = -1;
    for (; position < size; ++position) {
        const QChar character = text[position];
        if (character == u'.' && point < 0)
            point = position;
        else if (character < u'0' || character > u'9')
            break;
    }
    // Plain means at least one digit, digits on both sides of any point, and no needless leading
    // zero: "0" and "0.5" pass, while "007", ".5", "5." and "+5" go through parseDecimal below.
    const bool plain = position == size && size > firstDigit && point != firstDigit && point != size - 1 &&
                       (text[firstDigit] != u'0' || firstDigit + 1 == size || firstDigit + 1 == point);
    if (plain) {
        if (point >= 0) {
            qsizetype end = size;
            // The point stops this loop at the latest: "12.500" ends as "12.5", and "12.00" ends
            // at the point, which the next step drops to leave "12".
            while (text[end - 1] == u'0')
                --end;
            if (end - 1 == point)
                --end;
            text.truncate(end);
        }
        if (text == u"-0")
            text = QStringLiteral("0");
        return true;
    }
    const std::optional<Decimal> number = parseDecimal(text);
    if (!number)
        return false;
    text = plainText(*number, 0);
    return true;
}

std::optional<QString> normalizedNumberText(QString text) {
    if (!normalizeNumberText(text))
        return std::nullopt;
    return text;
}

QString shortestText(float value) {
    return shortestPlainText(value);
}

QString shortestText(double value) {
    return shortestPlainText(value);
}

// Gives the amount with two decimals as the single or double value would show it; formatted is set
// only on success.
bool formatAmount(QStringView text, AmountPrecision precision, std::string& formatted) {
    std::optional<Decimal> number = parseDecimal(text);
    if (!number)
        return false;
    // A decimal of up to 6 (single) or 15 (double) significant digits within the range reads back
    // from the binary value as itself, so only other ones need the trip through the binary value.
    const bool single = precision == AmountPrecision::Single;
    const size_t exactDigits = single ? 6 : 15;
    const int largestPoint = single ? 38 : 308;
    // In single precision 16777217 has 8 digits, so it takes the trip and comes back as 16777216.
    // Tiny values need no lower limit, because they round to 0.00 either way.
    if (number->digits.size() > exactDigits || number->point > largestPoint) {
        const QString plain = plainText(*number, 0);
        QString shortest;
        if (single) {
            if (const std::optional<float> value = valueOf<float>(plain))
                shortest = shortestText(*value);
        } else {
            if (const std::optional<double> value = valueOf<double>(plain))
                shortest = shortestText(*value);
        }
        // A value beyond the range of the type has left shortest empty, which parseDecimal
        // refuses, so the amount fails.
        number = parseDecimal(shortest);
        if (!number)
            return false;
    }
    // Rounding the decimal digits makes 2.675 come out as 2.68, although the nearest double lies
    // slightly below 2.675.
    formatted = plainDigits(rounded(*number, 2), 2);
    return true;
}

std::optional<QString> formatAmount(const QString& text, AmountPrecision precision) {
    std::string formatted;
    if (!formatAmount(text, precision, formatted))
        return std::nullopt;
    return QString::fromLatin1(formatted.data(), qsizetype(formatted.size()));
}

} // namespace relvano::exports
