/*
 * Turns number text from outside into a range-checked integer or a described failure. readDecimal
 * trims the text, takes one sign, gathers the digits and checks the range last; both of its
 * failures quote the untrimmed text through quotedForReport.
 */
#include "DecimalText.h"

#include "foundation/Blanks.h"

namespace relvano::host {

std::variant<qint64, HostFailure> readDecimal(QStringView text, qint64 minimum, qint64 maximum, QStringView what) {
    const QStringView number = foundation::trimmed(text);
    qsizetype begin = 0;
    const qsizetype end = number.size();

    const auto notANumber = [&] {
        return HostFailure{FailureTypeMismatch,
                           u"Type mismatch: " + what + u" " + quotedForReport(text) + u" is not a number"};
    };
    bool negative = false;
    if (begin < end && (number[begin] == u'+' || number[begin] == u'-')) {
        negative = number[begin] == u'-';
        ++begin;
    }
    // Empty text and a lone sign such as "-" both end here.
    if (begin == end)
        return notANumber();

    // Digits beyond any 32-bit value only need to be known as "too large"; the cap keeps the
    // accumulation far from overflowing whatever the length of the text.
    constexpr qint64 cap = qint64(1) << 40;
    qint64 magnitude = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t character = number[i].unicode();
        if (character < u'0' || character > u'9')
            return notANumber();
        // Digits past the cap are still checked but not added, so magnitude stays below ten times
        // the cap, and a long text ending in a letter is still a type mismatch.
        if (magnitude < cap)
            magnitude = magnitude * 10 + (character - u'0');
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value < minimum || value > maximum)
        return HostFailure{FailureOverflow, u"Overflow: " + what + u" " + quotedForReport(text) + u" is out of range"};
    return value;
}

QString quotedForReport(QStringView text) {
    constexpr qsizetype limit = 40;
    QString shown = text.left(limit).toString();
    for (QChar& character : shown) {
        if (character.category() == QChar::Other_Control || character == QChar::LineSeparator ||
            character == QChar::ParagraphSeparator)
            character = u'?';
    }
    // The dots come on top of the limit: 41 characters show as 40 and three dots.
    if (text.size() > limit)
        shown += QStringLiteral("...");
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

} // namespace relvano::host
