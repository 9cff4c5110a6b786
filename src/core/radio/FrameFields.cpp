/*
 * Cuts fields out of a frame's hex text as views into the caller's string, which must outlive
 * them, and formats single bytes for frames being built.
 */
#include "FrameFields.h"

#include "foundation/Numbers.h"

#include <cmath>

namespace relvano::radio {

QStringView frameField(QStringView frame, qsizetype position, qsizetype length) {
    if (position < 1 || length < 1 || position > frame.size())
        return {};
    const qsizetype start = position - 1;
    // With six characters, position 5 and length 4, start is 4 and only two characters are taken.
    return frame.mid(start, qMin(length, frame.size() - start));
}

qint64 frameNumber(QStringView frame, qsizetype position, qsizetype length) {
    // Frame fields are whole numbers; a fraction can only come from hand-made text.
    return static_cast<qint64>(std::nearbyint(foundation::HexToDec(frameField(frame, position, length))));
}

QString hexByte(qint64 value) {
    constexpr char16_t Digits[] = u"0123456789ABCDEF";
    // The mask also settles negative and large values: -1 gives "FF", 300 gives "2C".
    const auto byte = static_cast<unsigned>(value & 0xFF);
    const QChar pair[2] = {QChar(Digits[byte >> 4]), QChar(Digits[byte & 0xF])};
    return QString(pair, 2);
}

QStringView trimSpaces(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace relvano::radio
