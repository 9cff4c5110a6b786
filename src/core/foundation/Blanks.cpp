/*
 * Both overloads share one template that narrows a view from each end, so nothing is copied and
 * the result still points into the caller's buffer.
 */
#include "Blanks.h"

namespace relvano::foundation {

namespace {

template <typename View> View trimmedView(View view) {
    const auto isBlank = [](auto character) { return character == ' ' || character == '\t'; };
    qsizetype begin = 0;
    qsizetype end = view.size();
    while (begin < end && isBlank(view[begin]))
        ++begin;
    // The begin bound stops an all-blank view at length zero.
    while (end > begin && isBlank(view[end - 1]))
        --end;
    return view.sliced(begin, end - begin);
}

} // namespace

QByteArrayView trimmed(QByteArrayView bytes) {
    return trimmedView(bytes);
}

QStringView trimmed(QStringView text) {
    return trimmedView(text);
}

} // namespace relvano::foundation
