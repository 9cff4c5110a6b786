/*
 * Splits the raw bytes of a request head into method, target and headers, and judges from them
 * whether a body may be read. readRequestHead keeps no state between calls, so it can be given the
 * growing buffer again until the result is no longer Incomplete. The header lookups compare names
 * exactly and rely on the parser having lowered them.
 */
#include "RequestHead.h"

#include <algorithm>

namespace relvano::web {

namespace {

bool isTokenCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenCharacter(c))
            return false;
    }
    return true;
}

// A tab passes, while a lone CR or LF, which the split at CR LF leaves inside a line, is caught.
// The unsigned cast keeps bytes from 0x80 up from counting as below 0x20.
bool hasControlCharacter(QByteArrayView text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F)
            return true;
    }
    return false;
}

HeadRead bad() {
    return HeadRead{HeadRead::Status::Bad, {}};
}

} // namespace

// The first of several equal names wins. An absent header and one with an empty value look the
// same here; count tells them apart.
QByteArray RequestHead::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key == name)
            return value;
    }
    return {};
}

qsizetype RequestHead::count(QByteArrayView name) const {
    qsizetype found = 0;
    for (const auto& header : headers)
        found += header.first == name ? 1 : 0;
    return found;
}

bool RequestHead::isWebSocketUpgrade() const {
    return header("upgrade").toLower() == "websocket";
}

std::optional<int> RequestHead::bodyRefusal() const {
    if (count("transfer-encoding") > 0)
        return 411;
    const qsizetype lengths = count("content-length");
    if (lengths == 0)
        return std::nullopt;
    const QByteArray length = header("content-length");
    // A number of at most 18 digits fits a qint64, so the conversion below cannot overflow. "+5"
    // and "5, 5" fail the digit test.
    const bool digits = !length.isEmpty() && length.size() <= 18 &&
                        std::all_of(length.cbegin(), length.cend(), [](char c) { return c >= '0' && c <= '9'; });
    if (lengths > 1 || !digits)
        return 400;
    // 65,536 is still accepted; 65,537 gives 413.
    if (length.toLongLong() > BodyLimit)
        return 413;
    return std::nullopt;
}

HeadRead readRequestHead(QByteArrayView bytes) {
    const QByteArrayView window = bytes.first(std::min(bytes.size(), HeadLimit));
    const qsizetype end = window.indexOf(QByteArrayView("\r\n\r\n"));
    // Once HeadLimit bytes are there without a blank line, more bytes cannot help; with fewer, the
    // caller may wait.
    if (end < 0)
        return bytes.size() >= HeadLimit ? bad() : HeadRead{};

    HeadRead read{HeadRead::Status::Complete, {}};
    const QList<QByteArrayView> lines = [&] {
        QList<QByteArrayView> split;
        const QByteArrayView head = window.first(end);
        qsizetype start = 0;
        // The last line has no CR LF after it, so next becomes the head's size and start moves
        // past it, ending the loop. Even an empty head yields one line, which lines.first() needs.
        while (start <= head.size()) {
            qsizetype next = head.indexOf(QByteArrayView("\r\n"), start);
            if (next < 0)
                next = head.size();
            split.append(head.sliced(start, next - start));
            start = next + 2;
        }
        return split;
    }();

    // Splitting at each single space means a doubled space yields a fourth, empty part and the
    // head is refused.
    const QList<QByteArray> request = lines.first().toByteArray().split(' ');
    if (request.size() != 3 || !isToken(request[0]) || request[1].isEmpty() || hasControlCharacter(request[1]) ||
        !request[2].startsWith("HTTP/1."))
        return bad();
    read.head.method = request[0];
    read.head.target = request[1];

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        // No colon gives -1 and an empty name gives 0; the test below refuses both.
        const qsizetype colon = line.indexOf(':');
        // A folded line (leading white space) or a name with white space would let two readers
        // see different headers: refused.
        if (colon <= 0 || !isToken(line.first(colon)))
            return bad();
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (hasControlCharacter(value))
            return bad();
        read.head.headers.append(qMakePair(line.first(colon).toByteArray().toLower(), value.toByteArray()));
    }
    return read;
}

} // namespace relvano::web
